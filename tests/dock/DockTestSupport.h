// Tab records with plain content views and a root dock view of a given size, for the dock's tests.
#pragma once

#include <memory>
#include <string>

#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/Class.h"
#include "platform/ui/View.h"

namespace docktest {

inline std::shared_ptr<dock::ZEUIDockViewInfo> tab(const std::string& key) {
    return dock::ZEUIDockViewInfo::create(&platform::View::staticClass(), key, key, std::string("W1"));
}

inline std::shared_ptr<dock::ZEUIDockView> rootView(double w = 1000, double h = 600) {
    auto root = std::make_shared<dock::ZEUIDockView>();
    root->setFrame({0, 0, w, h});
    return root;
}

}  // namespace docktest
