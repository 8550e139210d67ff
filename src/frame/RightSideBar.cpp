// The main view's right side bar: floating (a borderless dialog sliding in from the right edge under
// the tab strip, hidden when it loses the focus) or docked along the right edge of the view.
#include <algorithm>

#include "browser/ZEFileManager.h"
#include "containers/ZEUIDialog.h"
#include "dock/ZEUIDockTabView.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/ui/Window.h"

namespace frame {

namespace {

constexpr const char* kSideBarPageFile = "pages/rightpop/rightmore.xml";

// The slash is added only to a non-empty folder; without a folder the result is the bare relative
// path.
std::string sideBarPagePath() {
    std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    if (!etc.empty() && etc.back() != '/') etc += '/';
    return etc + kSideBarPageFile;
}

// The first tab strip among the subviews of the view's subviews, in subview order.
dock::ZEUIDockTabView* firstTabStrip(const platform::View& view) {
    for (const auto& sub : view.subviews())
        for (const auto& inner : sub->subviews())
            if (auto* strip = dynamic_cast<dock::ZEUIDockTabView*>(inner.get())) return strip;
    return nullptr;
}

void logRightSideBar(const ZEUIMainView& view, const char* function, const std::string& text) {
    if (platform::AppLog::isRunning()) platform::AppLog::write("ZEUIMainView", &view, function, text);
}

}  // namespace

// Looks only at direct subviews and recognises the page by its name; null means that no side bar
// page is docked in the view.
std::shared_ptr<page::ZEUIPage> ZEUIMainView::dockedSideBarPage() const {
    for (const auto& sub : subviews())
        if (auto page = std::dynamic_pointer_cast<page::ZEUIPage>(sub); page && page->name() == kSideBarPageName)
            return page;
    return nullptr;
}

// Creates the dialog without showing it. popSideBar passes the page file as URL, while
// floatSlideBar passes an empty one and attaches its existing page afterwards.
std::shared_ptr<containers::ZEUIDialog> ZEUIMainView::newSideBarDialog(const std::string& url,
                                                                       const platform::Rect& clickRect) {
    auto dialog = std::make_shared<containers::ZEUIDialog>();
    dialog->initDialog(url, std::nullopt);
    dialog->hasTitleBar = false;
    dialog->isModel = false;
    dialog->setHiddenOnLoseKey(true);
    dialog->centerDialog = false;
    // The pointer shares ownership with the view's own shared pointer but points at its delegate
    // base, so no second owner is created for the same object.
    dialog->setDialogDelegate(std::shared_ptr<containers::ZEDialogDelegate>(
        sharedView(), static_cast<containers::ZEDialogDelegate*>(this)));
    dialog->hidesOnDeactivate = false;
    dialog->hasShadow = true;
    dialog->doNotHiddenWhenHasChild = false;
    dialog->setDialogParentWindow(window());
    dialog->whenEscapeHidden = true;
    dialog->animationCloseAndShow = true;
    dialog->clickRect = clickRect;
    return dialog;
}

// The bar fills the right edge between tab strip and status bar, in the view's coordinates.
// Without a tab strip there is no rectangle. With a view 800 high, a strip of 32.7 and a status
// bar of 20, it starts 32 below the top and is 748 high.
std::optional<platform::Rect> ZEUIMainView::sideBarRect() {
    auto* strip = firstTabStrip(*this);
    if (!strip) return std::nullopt;
    // The cast drops the fraction, and the member tabHeight is updated as a side effect of
    // measuring.
    tabHeight = static_cast<double>(static_cast<int64_t>(strip->bounds().height()));
    const platform::Rect b = bounds();
    return platform::Rect{b.x() + b.width() - kSideBarWidth, b.y() + tabHeight, kSideBarWidth,
                          b.height() - tabHeight - getStatusBarHeight()};
}

namespace {

// Shows the dialog at the 60-point strip at the right edge of `to` (screen coordinates), then moves it
// to `to` with the animation on: it slides in from the right.
void slideIn(containers::ZEUIDialog& dialog, const platform::Rect& to) {
    // Animation is off for the jump to the start position, so only the second move is seen. A
    // target at x 700 with width 300 starts at x 940, 60 wide, and grows leftwards.
    dialog.animationCloseAndShow = false;
    dialog.moveDialog({to.x() + to.width() - ZEUIMainView::kSideBarStartWidth, to.y(),
                       ZEUIMainView::kSideBarStartWidth, to.height()});
    dialog.animationCloseAndShow = true;
    dialog.moveDialog(to);
}

// A null target view converts to window coordinates, and the window then converts to the screen. A
// view without a window gets the window-coordinate result back.
platform::Rect toScreen(const platform::View& view, const platform::Rect& r) {
    const platform::Rect inWindow = view.convertRectToView(r, nullptr);
    auto w = view.window();
    return w ? w->convertRectToScreen(inWindow) : inWindow;
}

}  // namespace

// Returns 0 when the dialog was shown or hidden, 1 when the call was swallowed or the bar is
// docked, and -1 when there is no tab strip to measure from. The shown bit in hideDockStatus is
// not written here.
int64_t ZEUIMainView::popSideBar(bool show, const platform::Rect& clickRect) {
    // The click on the side-bar button took the focus from the bar and so hid it: the same click does
    // not open it again.
    if (rightMoreView_ && rightMoreView_->clickHiddenSlideBar) {
        // Cleared at once, so only this one call is swallowed and the next one works normally.
        rightMoreView_->clickHiddenSlideBar = false;
        return 1;
    }
    if (rightSlideBarDock_) return 1;
    if (!rightMoreView_) rightMoreView_ = newSideBarDialog(sideBarPagePath(), clickRect);
    // Switched on again for each call, because stopSidebarAnimation leaves it off.
    rightMoreView_->animationCloseAndShow = true;
    if (!show) {
        rightMoreView_->hiddenDialog();
        return 0;
    }
    const auto place = sideBarRect();
    if (!place) return -1;
    const platform::Rect P = toScreen(*this, *place);
    logRightSideBar(*this, __func__, "show at " + std::to_string(P.x()) + "," + std::to_string(P.y()));
    rightMoreView_->show();
    rightMoreView_->clickRect = clickRect;
    slideIn(*rightMoreView_, P);
    return 0;
}

void ZEUIMainView::redrawTitleViews() {
    for (const auto& sub : subviews())
        if (dynamic_cast<ZEUIFrameWindowTitleView*>(sub.get())) sub->setNeedsDisplay(true);
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(window().get())) main->redrawTitleBar();
}

// Reached through the delegate set in newSideBarDialog. It clears the shown bit and repaints the
// title views, but does nothing when the bit is already clear or the bar is docked, since a docked
// bar does not depend on the dialog being visible.
void ZEUIMainView::hiddenDialog(containers::ZEUIDialog& dialog) {
    (void)dialog;
    if (!(hideDockStatus & kSideBarShown) || rightSlideBarDock_) return;
    hideDockStatus &= ~int64_t{kSideBarShown};
    redrawTitleViews();
}

// Changes only the side bar's bit; the other bits of hideDockStatus keep their values.
void ZEUIMainView::refreshSlideBarStatus(bool shown) {
    if (shown)
        hideDockStatus |= kSideBarShown;
    else
        hideDockStatus &= ~int64_t{kSideBarShown};
    redrawTitleViews();
}

// Hides a visible dialog at once, without the slide; a missing or already hidden one is left
// alone.
void ZEUIMainView::stopSidebarAnimation() {
    if (!rightMoreView_ || !rightMoreView_->showStatus()) return;
    rightMoreView_->animationCloseAndShow = false;
    rightMoreView_->hiddenDialog();
}

// Turns the docked page into a floating one by moving the same page object into a new dialog, so
// the page is not loaded again. It needs both an earlier dialog and a docked page.
void ZEUIMainView::floatSlideBar() {
    auto page = dockedSideBarPage();
    if (!rightMoreView_ || !page) return;
    // The local shared pointer keeps the page alive between leaving the view and being attached to
    // the dialog. The layout is refreshed before sideBarRect measures it, so the place is computed
    // without the docked page.
    page->removeFromSuperview();
    reflashViews();
    platform::Rect clickRect;
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(window().get())) clickRect = main->slideDockRect();
    rightMoreView_ = newSideBarDialog("", clickRect);
    const auto place = sideBarRect();
    if (!place) return;
    rightMoreView_->show();
    page->appearance().setBordered(*page, false);
    rightMoreView_->attachPage(page);
    if (auto background = std::dynamic_pointer_cast<widgets::ZEUIView>(page->getWidgets("backgroundview")))
        background->hiddenViewWhenDone = true;
    // The old frame style is cleared before "white" is loaded, and applyFrameStyle then puts the
    // result on the page.
    if (page->wstylesheet) {
        page->wstylesheet->clearFrameStyle();
        page->wstylesheet->loadFrameStyle("white");
    }
    page->applyFrameStyle();
    slideIn(*rightMoreView_, toScreen(*this, *place));
    // While this flag is set, hiddenDialog ignores notifications, so it is cleared only after the
    // new dialog is in place; then the shown bit is set.
    rightSlideBarDock_ = false;
    refreshSlideBarStatus(true);
}

void ZEUIMainView::serializeSlideBar() {
    if (rightMoreView_) rightMoreView_->serializePage();
}

}  // namespace frame
