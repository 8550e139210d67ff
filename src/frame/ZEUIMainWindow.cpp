#include "frame/ZEUIMainWindow.h"

#include "frame/ZEUIMainView.h"
#include "frame/ZEUIStatusBar.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEUIMainWindow) {
    c.method("windID", [](const ZEUIMainWindow& w) { return w.windID(); });
    c.method("isMainWindow", [](const ZEUIMainWindow& w) { return w.isMainWindow(); });
    c.method("titleBarHeight", [](const ZEUIMainWindow& w) { return w.titleBarHeight(); });
}

namespace {
// Never reset: window ids are not reused within a run.
int64_t windowCounter = 0;
}  // namespace

std::shared_ptr<ZEUIMainWindow> ZEUIMainWindow::create(const platform::Rect& contentRect) {
    std::shared_ptr<ZEUIMainWindow> w(new ZEUIMainWindow(contentRect));
    w->finishCreation();
    return w;
}

ZEUIMainWindow::ZEUIMainWindow(const platform::Rect& contentRect)
    : platform::Window(contentRect, platform::kWindowStyleTitled | platform::kWindowStyleClosable |
                                        platform::kWindowStyleMiniaturizable | platform::kWindowStyleResizable),
      windID_(std::to_string(++windowCounter)) {}

ZEUIMainWindow::~ZEUIMainWindow() = default;

void ZEUIMainWindow::setTitleBarHeight(double h) {
    titleBarHeight_ = h;
}

void ZEUIMainWindow::createContentView() {
    setContentView(std::make_shared<ZEUIMainView>());
}

std::shared_ptr<ZEUIMainView> ZEUIMainWindow::mainView() const {
    return std::dynamic_pointer_cast<ZEUIMainView>(contentView());
}

void ZEUIMainWindow::buildTitleBar() {}

void ZEUIMainWindow::layoutTitleBar() {}

void ZEUIMainWindow::initColorScheme() {}

void ZEUIMainWindow::doShowToolMenuItem(bool show) {
    (void)show;
}

void ZEUIMainWindow::showCheckVersionMenuItem() {}

void ZEUIMainWindow::addMonitorLiveResizeWidget(const std::shared_ptr<platform::View>& view) {
    monitorLiveResizeWidgets_.push_back(view);
}

std::vector<std::shared_ptr<platform::View>> ZEUIMainWindow::monitorLiveResizeWidgets() const {
    std::vector<std::shared_ptr<platform::View>> out;
    for (const auto& w : monitorLiveResizeWidgets_)
        if (auto v = w.lock()) out.push_back(std::move(v));
    return out;
}

}  // namespace frame
