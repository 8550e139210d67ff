/*
 * Carries out what page scripts ask of windows, through the operations added to ZECommonFunction
 * at the end. Zoom and row space go to the main view of each main window known to the main
 * controller. The button checks read a market's page item from ZEMarketInfo, and F9 navigation
 * depends on such a check, after an asynchronous look-up when the caller gives no type. Docking
 * moves the side bar's page out of its dialog panel into the main view, and the same call on a
 * main window's view floats the bar again.
 */
#include "frame/WindowHelpers.h"

#include <algorithm>
#include <map>

#include "browser/ZEBrowserController.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEPageInfo.h"
#include "browser/ZEUIInnerBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "containers/ZEUIDialog.h"
#include "controls/ZEUIImage.h"
#include "page/ZEUIPage.h"
#include "platform/graphics/Color.h"
#include "platform/ui/Window.h"
#include "data/ZEDataProvider.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/object/ClassBuilder.h"
#include "shell/ZEAppSession.h"
#include "widgets/ZEMarketInfo.h"

namespace frame {

namespace {

// Does nothing before the main controller exists, and passes over a window entry that is null or
// has no main view, so apply gets a live view by reference and need not test it.
template <class F>
void forEachMainView(F apply) {
    auto* controller = SharedMainController();
    if (!controller) return;
    for (const auto& [id, window] : controller->mainWindowMgr().allMainWindow())
        if (auto view = window ? window->mainView() : nullptr) apply(*view);
}

// The market is looked up by code and type joined with a bar: code "A" and type "B" ask for "A|B".
// An unknown market, or one without a page item, counts as having no button.
bool showsInDepthButton(const std::string& code, const std::string& type) {
    auto market = widgets::ZEMarketInfo::getInstance().getMarketItemByCode(code + "|" + type);
    return market && market->PageItem && market->PageItem->isButtonExist("shenduziliao");
}

}  // namespace

std::shared_ptr<containers::ZEUIDialog> showF7() {
    const std::string url = ZEItemCommand::getInstance()->getUrlByShortcut(std::string("F7"));
    if (url.empty()) return nullptr;
    auto dialog = ZECommonFunction::getInstance().newDialog(url);
    if (!dialog) return nullptr;
    // Size and resizing are set before show, because for a modal dialog show returns only when the
    // dialog has ended.
    dialog->setDlgFrame({0, 0, 930, 570});
    dialog->setResizeAble(true);
    dialog->show();
    // A modal dialog's show returns when it ended: its host goes then. A non-modal one stays up.
    if (dialog->isModel) dialog->endShow();
    return dialog;
}

void zoomAllPages() {
    forEachMainView([](ZEUIMainView& view) { view.zoomPage(); });
}

// As the main view's Command-] key stops: rows at most 100 points over the 13-point system font's
// 1.7-times base row.
int64_t maxRowSpace() { return static_cast<int64_t>(100 - 13 * 1.7); }

// Zero is a valid row space; a negative one is refused before anything is stored.
bool adjustRowSpace(int64_t rowSpace) {
    if (rowSpace < 0) return false;
    // The limit is 100 - 22.1 = 77.9, cut to 77 by the cast: a request for 90 is stored as 77, one
    // for 40 stays 40.
    const int64_t stored = std::min(rowSpace, maxRowSpace());
    // The views' adjustRowSpace takes no value, so the new one has to be in the session before
    // they are called.
    shell::ZEAppSession::defaultSession().setSessionItem("rowspace", std::to_string(stored), true);
    forEachMainView([](ZEUIMainView& view) { view.adjustRowSpace(); });
    return true;
}

// The code goes to the market look-up as it is, with no type joined to it as showsInDepthButton
// does; the second argument is the button's name, whatever the script operation calls it.
bool isCodeHasType(const std::string& code, const std::string& button) {
    if (code.empty() || button.empty()) return false;
    auto market = widgets::ZEMarketInfo::getInstance().getMarketItemByCode(code);
    return market && market->PageItem && market->PageItem->isButtonExist(button);
}

// The result tells that the request was accepted, not that a page opened: with a code whose market
// lacks the button it is still true.
bool navigatef9(const std::string& url, const std::string& code, const std::optional<std::string>& type) {
    if (code.empty()) return false;
    if (type && !type->empty()) {
        if (showsInDepthButton(code, *type)) ZECommonFunction::getInstance().navigate(url);
        return true;
    }
    // Held until answered; a code never answered keeps its small look-up until exit.
    static std::map<const data::ZEDataProvider*, std::shared_ptr<data::ZEDataProvider>> pending;
    // The callback needs the look-up's address to remove it from pending, but that is known only
    // once the look-up has been returned. The shared cell is captured empty and filled in
    // afterwards.
    auto key = std::make_shared<const data::ZEDataProvider*>(nullptr);
    // url and code are captured by value, since the answer can come after navigatef9 has returned.
    // Erasing the entry comes last in the callback because it may drop the last reference to the
    // look-up.
    auto lookUp = browser::findZelktypeWithZelkcode(code, [url, code, key](const std::string& found) {
        if (showsInDepthButton(code, found)) ZECommonFunction::getInstance().navigate(url);
        pending.erase(*key);
    });
    if (lookUp) {
        *key = lookUp.get();
        pending[lookUp.get()] = lookUp;
    }
    return true;
}

namespace {

// The floating bar's page leaves its dialog: the dialog's host forgets it, so that closing the dialog
// does not close the page.
void detachFromDialog(containers::ZEUIDialog& dialog, const std::shared_ptr<page::ZEUIPage>& page) {
    // The cast gives null when the browser is hosted by another kind of view, and then there is no
    // page list to clear.
    auto host = dialog.browser()
                    ? std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(dialog.browser()->hostView())
                    : nullptr;
    if (!host) return;
    for (const auto& info : host->getController().pageInfoArray())
        if (info && info->page == page) info->page.reset();
}

}  // namespace

void dockSlideBar(const std::shared_ptr<platform::View>& view) {
    auto window = view ? view->window() : nullptr;
    if (!window) return;
    if (auto panel = std::dynamic_pointer_cast<containers::ZEUIDialogPanel>(window)) {
        auto dialog = panel->dialog.lock();
        auto delegate = dialog ? dialog->dialogDelegate() : nullptr;
        auto* main = dynamic_cast<ZEUIMainView*>(delegate.get());
        // A panel whose dialog is gone, or whose delegate is not a main view, is left as it is:
        // there is nowhere to dock the bar.
        if (!main) return;
        std::shared_ptr<page::ZEUIPage> page;
        // The page is taken from the panel's direct subviews, the first one found; the dialog's
        // current page serves when none of them is a page.
        for (const auto& sub : panel->contentView()->subviews())
            if ((page = std::dynamic_pointer_cast<page::ZEUIPage>(sub))) break;
        if (!page) page = dialog->curPage();
        if (!page) return;
        // Keeps the main view alive until the move is finished, also past the closing of the
        // panel.
        auto keepMain = std::static_pointer_cast<ZEUIMainView>(main->sharedView());
        // Has to come before the panel closes, or the host would still list the page and close it
        // too. The local shared pointer keeps the page alive while it has no superview.
        detachFromDialog(*dialog, page);
        page->removeFromSuperview();
        // The main view places the docked bar by its frame, not by the panel's constraints.
        page->setTranslatesAutoresizingMaskIntoConstraints(true);
        page->appearance().setBordered(*page, true);
        page->appearance().setBorderwidth(*page, 0.5);
        page->appearance().setBordercolor(*page, platform::Color::fromRGB255(127, 127, 127));
        keepMain->addSubview(page);
        // The frame style from the panel is cleared before it is applied anew, now with the main
        // view as superview.
        if (page->wstylesheet) page->wstylesheet->clearFrameStyle();
        page->applyFrameStyle();
        for (const auto& sub : page->subviews())
            if (auto* w = dynamic_cast<widgets::ZEUIView*>(sub.get()); w && w->name() == "backgroundview") {
                w->hiddenViewWhenDone = false;
                break;
            }
        // The main view is told that the bar is docked before the panel goes and before
        // reflashViews runs.
        keepMain->setRightSlideBarDock(true);
        panel->orderOut();
        panel->close();
        // Closing the panel hides what its host showed: the page is shown once the panel is gone.
        page->willDisplayAllSubViews();
        page->setHidden(false);
        page->didDisplayAllSubViews();
        keepMain->reflashViews();
        return;
    }
    // Reached for a window that is not a dialog panel: a main window floats its bar, any other
    // window is left alone.
    if (auto main = std::dynamic_pointer_cast<ZEUIMainWindow>(window))
        if (auto mainView = main->mainView()) mainView->floatSlideBar();
}

// The cast also gives null for a null window, so a script may pass nothing or a wrong object
// without effect.
void showSlideBar(const std::shared_ptr<platform::Window>& window) {
    if (auto main = std::dynamic_pointer_cast<ZEUIMainWindow>(window)) main->toggleDock(3, {});
}

std::shared_ptr<controls::ZEUIBokehImage> showNewsImage(const std::shared_ptr<platform::Image>& image,
                                                        const std::shared_ptr<platform::Image>& next,
                                                        const std::shared_ptr<platform::View>& view) {
    auto overlay = controls::ZEUIBokehImage::initWithImage(image, next, view);
    // Focus can be given only through a window, so an overlay that is not in one is returned
    // without it.
    if (overlay && overlay->window()) overlay->window()->makeFirstResponder(overlay);
    return overlay;
}

namespace {

// A script names a picture by its file name among the terminal's images.
std::shared_ptr<platform::Image> scriptImage(const platform::Value& v) {
    // Anything but a non-empty string gives no picture, which lets a script leave out the next
    // image.
    if (!v.isString() || v.stringValue().empty()) return nullptr;
    return browser::ZEFileManager::defaultZeFileManager().findImageFile(v.stringValue(), "", nullptr);
}

}  // namespace

// Objects from scripts arrive as plain platform::Object and are cast here; one of the wrong class
// becomes null. Scripts get an answer from isCodeHasType and navigatef9, while the results of
// showF7, adjustRowSpace and showNewsImage are dropped.
HX_EXTENSION(ZECommonFunction, WindowHelpers) {
    c.declare({
        method("dockSlideBar:",
               [](ZECommonFunction&, const std::shared_ptr<platform::Object>& view) {
                   frame::dockSlideBar(std::dynamic_pointer_cast<platform::View>(view));
               }),
        method("showSlideBar:",
               [](ZECommonFunction&, const std::shared_ptr<platform::Object>& window) {
                   frame::showSlideBar(std::dynamic_pointer_cast<platform::Window>(window));
               }),
        method("showNewsImage:withNextImage:with:",
               [](ZECommonFunction&, const platform::Value& image, const platform::Value& next,
                  const std::shared_ptr<platform::Object>& view) {
                   frame::showNewsImage(scriptImage(image), scriptImage(next),
                                        std::dynamic_pointer_cast<platform::View>(view));
               }),
        method("showF7", [](ZECommonFunction&) { frame::showF7(); }),
        method("zoomPage", [](ZECommonFunction&) { frame::zoomAllPages(); }),
        method("adjustRowSpace:", [](ZECommonFunction&, int64_t space) { frame::adjustRowSpace(space); }),
        method("isCodeHasType:type:",
               [](ZECommonFunction&, const std::string& code, const std::string& button) {
                   return frame::isCodeHasType(code, button);
               }),
        method("navigatef9:withZelkcode:andZelktype:",
               [](ZECommonFunction&, const std::string& url, const std::string& code,
                  const platform::Value& type) {
                   // Only a string counts as a type. Any other value becomes none and leads to the
                   // look-up, as an empty string does.
                   return frame::navigatef9(
                       url, code,
                       type.isString() ? std::optional<std::string>(type.stringValue()) : std::nullopt);
               }),
    });
}

}  // namespace frame
