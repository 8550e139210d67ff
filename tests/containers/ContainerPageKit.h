// What the container page tests share: widgets found by name, and a layout and display pass.
#pragma once

#include <memory>
#include <string>

#include "page/ZEUIPage.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"

namespace containers::testing {

template <class T>
std::shared_ptr<T> widget(const std::shared_ptr<page::ZEUIPage>& page, const std::string& name) {
    return std::dynamic_pointer_cast<T>(page->getWidgets(name));
}

inline void settle(kit::PageKit& kit) {
    kit.window()->layoutIfNeeded();
    kit.window()->displayIfNeeded();
}

}  // namespace containers::testing
