#include "frame/ZEUIMainView.h"

#include "dock/ZEUIDockInfo.h"
#include "frame/ZEUIStatusBar.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEUIMainView) {
    c.method("initDockViews", &ZEUIMainView::initDockViews);
}

ZEUIMainView::ZEUIMainView() = default;

ZEUIMainView::~ZEUIMainView() = default;

void ZEUIMainView::initDockViews() {}

void ZEUIMainView::initDockViewsWithoutHomePage() {}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTabView() {
    return nullptr;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::doNewTabWebView() {
    return nullptr;
}

std::shared_ptr<dock::ZEUIDockViewInfo> ZEUIMainView::findHomePageViewInfo() const {
    return viewInfoHomePage_;
}

}  // namespace frame
