#include "frame/ZEMainController.h"

#include <algorithm>
#include <cstdlib>

#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Application.h"

namespace frame {

namespace {
std::unique_ptr<ZEMainController>& sharedController() {
    static std::unique_ptr<ZEMainController> controller;
    return controller;
}
// Back-most first, front-most last; held strongly while listed.
std::vector<std::shared_ptr<ZEUIMainWindow>>& orderList() {
    static std::vector<std::shared_ptr<ZEUIMainWindow>> list;
    return list;
}
}  // namespace

ZEMainController* SharedMainController() {
    return sharedController().get();
}

void setSharedMainController(std::unique_ptr<ZEMainController> controller) {
    sharedController() = std::move(controller);
}

ZEMainController::ZEMainController() : mainWindowMgr_(std::make_unique<ZEMainWindowMgr>()) {}

ZEMainController::~ZEMainController() = default;

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::mainWindow() {
    if (auto w = mainWindow_.lock()) return w;
    for (const auto& [id, w] : windowdict_)
        if (w->isMainWindow()) {
            mainWindow_ = w;
            return w;
        }
    return nullptr;
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::activeWindow() const {
    for (const auto& [id, w] : windowdict_)
        if (w->isKeyWindow()) return w;
    return nullptr;
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::lastWindow() {
    long best = -1;
    for (const auto& [id, w] : windowdict_) best = std::max(best, std::strtol(id.c_str(), nullptr, 10));
    if (best > 0)
        if (auto w = GetWindowByWindID(std::to_string(best))) return w;
    return mainWindow();
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::createWindow(const std::shared_ptr<platform::WindowDelegate>& delegate,
                                                              const platform::Rect& contentFrame, bool initDockView) {
    (void)delegate;
    (void)contentFrame;
    (void)initDockView;
    return nullptr;
}

void ZEMainWindowMgr::AddWindow(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->initColorScheme();
    windowdict_[window->windID()] = window;
}

void ZEMainWindowMgr::RemoveWindow(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->orderOut();
    windowdict_.erase(window->windID());
}

std::shared_ptr<ZEUIMainWindow> ZEMainWindowMgr::GetWindowByWindID(const std::string& windID) const {
    auto it = windowdict_.find(windID);
    return it == windowdict_.end() ? nullptr : it->second;
}

void addWindowToZOrder(const std::shared_ptr<ZEUIMainWindow>& window) {
    auto& list = orderList();
    if (window && std::find(list.begin(), list.end(), window) == list.end()) list.push_back(window);
}

void removeWindowFromZOrder(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    window->orderOut();
    std::erase(orderList(), window);
}

void bringWindowToZOrderTop(const std::shared_ptr<ZEUIMainWindow>& window) {
    if (!window) return;
    std::erase(orderList(), window);
    orderList().push_back(window);
}

std::shared_ptr<ZEUIMainWindow> firstWindowInZOrder() {
    return orderList().empty() ? nullptr : orderList().front();
}

std::shared_ptr<ZEUIMainWindow> windowAtScreenPoint(const ZEUIMainWindow* skip, const platform::Point& p) {
    const auto& list = orderList();
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (it->get() == skip || (*it)->isClosed() || !(*it)->isVisible()) continue;
        const platform::Rect f = (*it)->frame();
        if (p.x >= f.x() && p.x <= f.x() + f.width() && p.y >= f.y() && p.y <= f.y() + f.height()) return *it;
    }
    return nullptr;
}

std::vector<std::shared_ptr<ZEUIMainWindow>> windowOrderList() {
    return orderList();
}

void registerGlobalEvent() {}

}  // namespace frame
