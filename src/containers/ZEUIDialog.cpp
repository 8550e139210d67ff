/*
 * Runs a dialog that hosts a page in a panel of its own. initDialog takes the style sheet's and
 * the URL's settings, and show() then builds the panel through onInitialize, which gets the page
 * from a page host or leaves the panel ready for attachPage. loadPageFromPath hands the cached
 * values to the page before its scripts run, and windowWillClose does the teardown. returnCode
 * runs through all of this: -1 marks a page that could not be opened, and a page that did open
 * supplies its own code at the close. The dialog owns the panel, while the panel reaches back
 * through a weak reference for hiding on lost focus or Escape.
 */
#include "containers/ZEUIDialog.h"

#include <filesystem>

#include "containers/PageURL.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUILabel.h"
#include "widgets/ZESerialize.h"
#include "containers/PinToEdges.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Screen.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

namespace containers {

namespace {

// The static lives inside the function, so it exists from the first call on, whatever the order in
// which other static objects are set up. Until a factory is set the slot is empty, which
// onInitialize tests for.
ZEUIDialog::HostFactory& factorySlot() {
    static ZEUIDialog::HostFactory factory;
    return factory;
}

// The dialog's own properties, which URL parameters may set (matched ignoring letter case).
constexpr const char* kOwnProperties[] = {
    "hasTitleBar",       "resizeAble",         "isModel",          "closeAble",       "centerDialog",
    "hasShadow",         "returnCode",         "dlgMinSize",       "dlgFrame",        "backGroundMove",
    "hidesOnDeactivate", "browserMode",        "hiddenOnLoseKey",  "animationCloseAndShow",
    "doNotHiddenWhenHasChild", "whenEscapeHidden", "clickHiddenSlideBar", "childNumber", "clickRect"};

}  // namespace

// Joins the two paths as text and answers only when the result still lies under the folder. With
// the folder "/app/res", "/a/../b.xml" gives "/app/res/b.xml", while "../x" gives "/app/x" and is
// refused. The disk is not consulted, so an answer does not mean that the file exists.
std::optional<std::string> ZEUIDialog::resourceFile(const std::string& folder, const std::string& relative) {
    namespace fs = std::filesystem;
    const fs::path root = fs::path(folder).lexically_normal();
    // Leading slashes go first, because joining a path with an absolute one drops the left side
    // altogether.
    std::string rel = relative;
    while (!rel.empty() && rel.front() == '/') rel.erase(rel.begin());
    const fs::path full = (root / rel).lexically_normal();
    const std::string r = root.string(), f = full.string();
    // The closing slash matters: without it "/app/res2/x" would pass as lying in "/app/res".
    const std::string prefix = r.ends_with("/") ? r : r + "/";
    // Equal length means that the path names the folder itself, as an empty relative path does,
    // and that is no file.
    if (!f.starts_with(prefix) || f.size() == prefix.size()) return std::nullopt;
    return f;
}

HX_CLASS(ZEUIDialogPanel) {}

// These names are what property settings and selectors reach. hiddenOnLoseKey goes through a
// setter because the panel keeps its own copy of it. Values such as closeAble and resizeAble are
// read when the panel is created, so a later change shows only in a panel made afterwards.
HX_CLASS(ZEUIDialog) {
    using D = ZEUIDialog;
    c.declare({
        property("hasTitleBar", &D::hasTitleBar),
        property("resizeAble", &D::resizeAble),
        property("isModel", &D::isModel),
        property("closeAble", &D::closeAble),
        property("centerDialog", &D::centerDialog),
        property("hasShadow", &D::hasShadow),
        property("returnCode", &D::returnCode),
        property("dlgMinSize", &D::dlgMinSize),
        property("dlgFrame", &D::dlgFrame),
        property("backGroundMove", &D::backGroundMove),
        property("hidesOnDeactivate", &D::hidesOnDeactivate),
        property("browserMode", &D::browserMode),
        property(
            "hiddenOnLoseKey", [](const D& d) { return d.hiddenOnLoseKey; }, &D::setHiddenOnLoseKey),
        property("animationCloseAndShow", &D::animationCloseAndShow),
        property("doNotHiddenWhenHasChild", &D::doNotHiddenWhenHasChild),
        property("whenEscapeHidden", &D::whenEscapeHidden),
        property("clickHiddenSlideBar", &D::clickHiddenSlideBar),
        property("childNumber", &D::childNumber),
        property("clickRect", &D::clickRect),
        method("change2KeyWindow", &D::change2KeyWindow),
        method("moveDialogForJs:", &D::moveDialogForJs),
        method("serializePage", &D::serializePage),
        method("slideBarPageSerializePath", [](const D&) { return D::slideBarPageSerializePath(); }),
        method("show", &D::show),
        method("endShow", &D::endShow),
        method("showStatus", &D::showStatus),
        method("hiddenDialog", &D::hiddenDialog),
        method("showDialog", &D::showDialog),
        method("setTitle:", &D::setTitle),
        method("webBrowser:didReceiveTitle:",
               [](D& d, const platform::Value&, const std::string& title) {
                   d.webBrowserDidReceiveTitle(title);
               }),
        method("_title", [](const D& d) { return d.shownTitle(); }),
        method("attachPage:", &D::attachPage),
        method("setReturnCode:", &D::setReturnCode),
        method("setFrameForJs:", &D::setFrameForJs),
        method("setMinSizeForJs:", &D::setMinSizeForJs),
        method("cacheParamter:forKey:", &D::cacheParamter),
        method("getcacheParamter:", &D::getcacheParamter),
        method("curPage", [](const D& d) { return d.curPage(); }),
    });
}

// A new factory serves dialogs initialized from then on; a host already made stays with its
// dialog.
void ZEUIDialog::setPageHostFactory(HostFactory factory) {
    factorySlot() = std::move(factory);
}

const ZEUIDialog::HostFactory& ZEUIDialog::pageHostFactory() {
    return factorySlot();
}

ZEUIDialog::ZEUIDialog() {
    setTagname(std::string("dialog"));
}

ZEUIDialog::~ZEUIDialog() {
    allCacheValues_.clear();
    HXLOG("ZEUIDialog free ... ---> {}", pagePath_);
}

// The title is stored before the URL is parsed, so a "title" parameter replaces the one passed in.
// An empty URL skips preprocessURLParam and with it the style sheet's "dialog" entry.
void ZEUIDialog::initDialog(const std::string& url, const std::optional<std::string>& title) {
    setTagname(std::string("dialog"));
    title_ = title;
    pagePath_ = url;
    if (!url.empty()) preprocessURLParam(url);
}

// The style sheet's "dialog" entry is applied first and the parameters after it, so the URL wins
// where both set a property. Given the parameters frame, hastitlebar and code, the first fills
// dlgFrame, the second sets hasTitleBar, and code is left over for the page.
void ZEUIDialog::preprocessURLParam(const std::string& url) {
    if (auto frame = widgets::ZEStyleResources::current().frameWSStyle()) {
        if (auto entry = frame->wssDictionaryForName("dialog"))
            for (const auto& [name, value] : *entry)
                widgets::setPropertyValue(*this, platform::Value(value), name);
    }
    auto params = pageurl::processURLParams(url);
    // frame, minsize and title have setters of their own, so they are taken before the general
    // matching. Erasing them keeps them out of the values passed on to the page.
    if (auto it = params.find("frame"); it != params.end()) {
        setFrameForJs(it->second);
        params.erase(it);
    }
    if (auto it = params.find("minsize"); it != params.end()) {
        setMinSizeForJs(it->second);
        params.erase(it);
    }
    if (auto it = params.find("title"); it != params.end()) {
        setTitle(it->second);
        params.erase(it);
    }
    for (auto it = params.begin(); it != params.end();) {
        const char* match = nullptr;
        // "script" is never matched against the properties: it has to reach paramDic_, where
        // loadPageFromPath looks for it.
        if (it->first != "script")
            for (const char* name : kOwnProperties)
                if (platform::asciiEqualsIgnoreCase(name, it->first)) match = name;
        if (match) {
            widgets::setPropertyValue(*this, platform::Value(it->second), match);
            // erase returns the following entry, so the loop moves on either here or in the else
            // branch, never in both.
            it = params.erase(it);
        } else {
            ++it;
        }
    }
    // What no property took goes to the page's script context once it has loaded.
    for (const auto& [key, value] : params) {
        paramDic_[key] = value;
        cacheParamter(platform::Value(value), key);
    }
}

// A text that does not parse leaves dlgFrame as it was. A panel that is already open does not
// move; moveDialogForJs does that.
void ZEUIDialog::setFrameForJs(const std::string& rect) {
    if (auto r = platform::coding::rect(rect)) dlgFrame = *r;
}

void ZEUIDialog::setMinSizeForJs(const std::string& size) {
    if (auto s = platform::coding::size(size)) dlgMinSize = *s;
}

// Passing none clears the title, after which showTitleOnBar falls back to the page's caption.
void ZEUIDialog::setTitle(const std::optional<std::string>& title) {
    title_ = title;
    if (panel_) panel_->setTitle(title.value_or(""));
    showTitleOnBar();
}

// The bar's text comes first because it may hold the page's caption while title_ is still none.
std::optional<std::string> ZEUIDialog::shownTitle() const {
    if (titleBarView_) {
        const platform::Value v = titleBarView_->valueForKey("title");
        if (!v.isNil()) return v.stringValue();
    }
    return title_;
}

// The caption is used only when title_ is none. A title set to an empty text stays empty on the
// bar, though the window still gets the application's name.
void ZEUIDialog::showTitleOnBar() {
    std::string text = title_.value_or("");
    if (!title_)
        if (auto page = curPage()) text = page->caption().value_or("");
    // The window system names the dialog too (task bars, switchers): its title, its page's caption,
    // else the application's name.
    if (panel_) panel_->setTitle(text.empty() ? std::string("行情终端") : text);
    if (!titleBarView_) return;
    widgets::setPropertyValue(*titleBarView_, platform::Value(text), "title");
    titleBarView_->setNeedsDisplay(true);
}

// Fills the parent with the view, less a strip of 22 at the top when there is a title bar. That 22
// must stay equal to the bar height in addTitleBar, or the view overlaps the bar or leaves a gap.
void ZEUIDialog::pinBelowTitleBar(platform::View& parent, const std::shared_ptr<platform::View>& view) {
    if (!view) return;
    if (!hasTitleBar) {
        pinToEdges(parent, view);
        return;
    }
    if (view->superview().get() != &parent) parent.addSubview(view);
    view->setTranslatesAutoresizingMaskIntoConstraints(false);
    const platform::LayoutViews views{{"v", view}};
    for (const char* f : {"H:|[v]|", "V:|-(22)-[v]|"})
        parent.addConstraints(platform::constraintsWithVisualFormat(f, 0, {}, views));
}

// A bar already in titleBarView_, such as one that loadPageFromPath found in the page, is taken
// out of its old parent and placed in the dialog. Otherwise a new one is made.
void ZEUIDialog::addTitleBar() {
    if (!hasTitleBar) return;
    std::shared_ptr<widgets::ZEUIView> bar = titleBarView_;
    if (bar) {
        bar->removeFromSuperview();
    } else {
        // The shell's bar when its area registered it; else a centred caption strip.
        bar = std::dynamic_pointer_cast<widgets::ZEUIView>(platform::Class::createNamed("ZEUITitleBarView"));
        if (!bar) {
            auto label = std::make_shared<controls::ZEUILabel>();
            label->appearance().horalign = std::make_shared<widgets::ZETextAlignType>(int8_t(1));
            label->appearance().veralign = std::make_shared<widgets::ZETextAlignType>(int8_t(1));
            bar = label;
        }
    }
    titleBarView_ = bar;
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    addSubview(bar);
    const platform::LayoutViews views{{"_titleBar", bar}};
    for (const char* f : {"H:|[_titleBar]|", "V:|[_titleBar(22)]"})
        addConstraints(platform::constraintsWithVisualFormat(f, 0, {}, views));
    // The default colour is set only where the bar has none, and before the style entry is
    // applied, so the style sheet can still change it. A bar with no tag name uses the entry
    // "dialog.titlebar".
    if (!bar->appearance().backcolor) bar->appearance().setBackcolor(*bar, platform::Color(0.6, 0.7, 1.0, 1.0));
    bar->setHidden(false);
    if (auto frame = widgets::ZEStyleResources::current().frameWSStyle()) {
        if (auto entry = frame->wssDictionaryForName("dialog." + bar->tagname().value_or("titlebar")))
            for (const auto& [name, value] : *entry) widgets::setPropertyValue(*bar, platform::Value(value), name);
    }
}

// Needs the panel from onInitialize. The page goes straight into the panel's content view, unlike
// a hosted page, which sits inside the dialog's own view.
void ZEUIDialog::attachPage(const std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    if (!panel_) {
        HXLOG_AS("ZEUIDialog", this, "attachPage: without a panel; the page is not shown");
        return;
    }
    // The old page is told before and after it is hidden, and only then leaves the window.
    // Attaching the current page again skips this, so it is not torn down just to be shown once
    // more.
    if (auto old = curPage(); old && old != page) {
        old->willUnDisplayAllSubViews();
        old->setHidden(true);
        old->didUnDisplayAllSubViews();
        old->removeFromSuperview();
    }
    curPage_ = page;
    pinBelowTitleBar(*panel_->contentView(), page);
    page->willDisplayAllSubViews();
    page->setHidden(false);
    page->setPageDefaultFocusWidget();
    page->didDisplayAllSubViews();
    showTitleOnBar();
}

// A later value replaces an earlier one under the same key, and an empty key is ignored. Values
// stored before the page loads are copied into its script context by loadPageFromPath.
void ZEUIDialog::cacheParamter(const platform::Value& value, const std::string& key) {
    if (!key.empty()) allCacheValues_[key] = value;
}

platform::Value ZEUIDialog::getcacheParamter(const std::string& key) const {
    auto it = allCacheValues_.find(key);
    return it == allCacheValues_.end() ? platform::Value() : it->second;
}

namespace {

// Centred on the window it is opened from (the key window: the login window for its sign-up dialog),
// else on the screen.
void centreDialogPanel(platform::Window& panel) {
    auto key = platform::Application::shared().keyWindow();
    const platform::Rect over = key && key.get() != &panel && key->isVisible()
                                    ? key->frame()
                                    : platform::Screen::mainScreen().visibleFrame;
    const platform::Rect f = panel.frame();
    // Only the origin changes. Over a window at (100, 100) of 800 by 600, a panel of 400 by 300
    // goes to x = 500 - 200 = 300 and y = 400 - 150 = 250.
    panel.setFrame({over.midX() - f.width() / 2, over.midY() - f.height() / 2, f.width(), f.height()});
}

}  // namespace

// Runs once for each panel: the flag is set before any work, and show() clears it after a close.
// The page then comes in one of three ways: later through attachPage, at once from a resource
// file, or through the download callbacks.
void ZEUIDialog::onInitialize() {
    if (initialized_) return;
    initialized_ = true;
    unsigned style = platform::kWindowStyleTitled;
    if (closeAble) style |= platform::kWindowStyleClosable;
    if (resizeAble) style |= platform::kWindowStyleResizable;
    // A dialog that draws its own title bar has no second one of the window manager's.
    if (hasTitleBar) style |= platform::kWindowStyleFullSizeContentView;
    panel_ = ZEUIDialogPanel::create(dlgFrame, style);
    // When centred, only the size in dlgFrame counts; its origin is replaced.
    if (centerDialog) centreDialogPanel(*panel_);
    panel_->dialog = std::static_pointer_cast<ZEUIDialog>(sharedView());
    panel_->hiddenOnLoseKey = hiddenOnLoseKey;
    panel_->setHidesOnDeactivate(hidesOnDeactivate);
    panel_->setMinSize(dlgMinSize);
    panel_->setFloatingPanel(!isModel);
    panel_->setTitle(title_.value_or(""));
    // This pointer shares the view's ownership count while pointing at its WindowDelegate base. A
    // fresh shared_ptr made from this would start a second count and delete the dialog twice.
    panel_->setDelegate(std::shared_ptr<platform::WindowDelegate>(
        sharedView(), static_cast<platform::WindowDelegate*>(this)));
    pinToEdges(*panel_->contentView(), sharedView());
    // No page file: the page comes later through attachPage.
    if (pagePath_.empty()) return;
    if (!factorySlot()) {
        HXLOG("no page host for the dialog {}", pagePath_);
        return;
    }
    browser_ = factorySlot()();
    if (!browser_) return;
    pinBelowTitleBar(*this, browser_->hostView());
    // The callbacks hold only a weak reference, so a pending download does not keep a dropped
    // dialog alive.
    std::weak_ptr<platform::View> weak = sharedView();
    if (platform::asciiStartsWithIgnoreCase(pagePath_, "localfile://")) {
        // Pages of the application's resources, and nothing outside them.
        const std::string resources = widgets::ZEStyleResources::current().resourceFolderPath();
        const auto file = ZEUIDialog::resourceFile(resources, pagePath_.substr(std::string("localfile://").size()));
        if (!file) {
            HXLOG_AS("ZEUIDialog", this, "page {} lies outside the resource folder; refused", pagePath_);
            // With -1 and no page, a modal show() closes the panel instead of starting a run.
            returnCode = -1;
            return;
        }
        const std::string path = *file;
        // The host must have its page ready when this returns, since loadPageFromPath asks for it
        // straight away.
        browser_->navigateCallBack(path);
        loadPageFromPath(path);
        if (!browser_->hostedPage()) returnCode = -1;
        return;
    }
    browser_->downLoadFile(
        pagePath_,
        [weak](const std::string& url) {
            auto self = std::dynamic_pointer_cast<ZEUIDialog>(weak.lock());
            if (!self) return;
            HXLOG_AS("ZEUIDialog", self.get(), "对话框页面回调！url：{}", url);
            // The dialog has already ended with -1, so a page that arrives late is closed rather
            // than shown.
            if (self->returnCode == -1) {
                if (auto page = self->browser_ ? self->browser_->hostedPage() : nullptr) page->close(0);
                return;
            }
            self->loadPageFromPath(url);
        },
        [weak](const std::string& url) {
            // No page: the dialog ends at once with -1 rather than waiting for a page that will not come.
            auto self = std::dynamic_pointer_cast<ZEUIDialog>(weak.lock());
            if (!self) return;
            HXLOG_AS("ZEUIDialog", self.get(), "page {} can not be opened; the dialog ends", url);
            // Set before the close: windowWillClose replaces the code only when there is a page,
            // so -1 is what show() returns.
            self->returnCode = -1;
            if (self->panel_) self->panel_->close();
        });
}

// Takes the page from the host and prepares it in a fixed order: title bar, loaded state, cached
// values, dlgPageLoad, then the URL's script. The url argument serves only the log. Without a page
// the dialog ends with -1.
void ZEUIDialog::loadPageFromPath(const std::string& url) {
    HXLOG("页面对话框！url：{}", url);
    auto page = browser_ ? browser_->hostedPage() : nullptr;
    if (!page) {
        returnCode = -1;
        if (panel_) panel_->close();
        return;
    }
    showHostedPage(page);
    if (hasTitleBar) {
        // A title bar inside the page becomes the dialog's bar, and addTitleBar moves it out of
        // the page to the top of the dialog.
        const auto bars = page->findWidgetsWithClass("ZEUITitleBarView");
        if (!bars.empty())
            if (auto bar = std::dynamic_pointer_cast<widgets::ZEUIView>(bars.front())) titleBarView_ = bar;
        addTitleBar();
    }
    page->setPageState(page::ZEUIPage::kStateLoaded);
    // The values go in before dlgPageLoad so that it can read them. The typeof test lets pages
    // without that function load as well.
    for (const auto& [key, value] : allCacheValues_) page->setScriptValue(value, key);
    page->executeScript(*page, "if (typeof dlgPageLoad == 'function') dlgPageLoad();");
    // A URL's script runs only in pages of the trusted library, as the page loader's rule has it.
    if (auto it = paramDic_.find("script"); it != paramDic_.end()) {
        if (page->pageFromTrustedLibrary())
            page->executeScript(*page, it->second);
        else
            HXLOG_AS("ZEUIDialog", this, "script parameter of {} ignored: page outside the trusted library", url);
    }
    auto self = std::static_pointer_cast<ZEUIDialog>(sharedView());
    // With the dialog as their delegate, the page's edit fields report keys to editKeyDown, which
    // turns Return into a click on the default button.
    for (const auto& v : page->findWidgetsWithClass("ZEUIEdit"))
        if (auto edit = std::dynamic_pointer_cast<controls::ZEUIEdit>(v))
            edit->setEditDelegate(std::shared_ptr<list::ZEUIEditDelegate>(self, static_cast<list::ZEUIEditDelegate*>(this)));
    // The page's first web page widget names the dialog after its page's title.
    if (const auto webs = page->findWidgetsWithClass("ZEUIWebBrowser"); !webs.empty()) {
        const platform::Value args[] = {platform::Value(std::static_pointer_cast<platform::Object>(self))};
        if (webs.front()->respondsToSelector("setBrowserDelegate:")) webs.front()->performSelector("setBrowserDelegate:", args);
    }
    // The page's script context holds the values now. From here getcacheParamter finds only what
    // is cached later.
    allCacheValues_.clear();
    if (panel_ && !title_) panel_->setTitle(page->caption().value_or(""));
    showTitleOnBar();
}

// Nothing is pinned here, because onInitialize has already placed the host's view in the dialog.
void ZEUIDialog::showHostedPage(const std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    curPage_ = page;
    page->setPageDefaultFocusWidget();
}

// A modal dialog returns when its run ends, with the final code. A modeless one returns at once,
// so its code is the one held at that moment.
int64_t ZEUIDialog::show() {
    if (closed_) {
        // Shown again after its panel closed: a new panel and page, not the dead one.
        closed_ = false;
        initialized_ = false;
        returnCode = 0;
    }
    if (!panel_ && !initialized_) {
        // The parent's child count goes up before the new panel exists and can take the key status
        // from the parent.
        increaseChildWindowNumber();
        onInitialize();
    }
    // onInitialize may already have ended the dialog, for instance when a resource file gave no
    // page. Then there is no panel left to run.
    if (!panel_ || closed_) return returnCode;
    if (isModel) {
        // A page that failed before the run ended the dialog already.
        if (returnCode == -1 && !curPage()) {
            panel_->close();
            return returnCode;
        }
        platform::Application::shared().runModalForWindow(panel_);
    } else {
        panel_->makeKeyAndOrderFront();
    }
    return returnCode;
}

// Releases the host and the page. windowWillClose calls this for modeless dialogs only; after a
// modal run the page stays until the caller does so, and can still be read.
void ZEUIDialog::endShow() {
    if (browser_) {
        browser_->closeBrowser();
        if (auto view = browser_->hostView()) view->removeFromSuperview();
    }
    curPage_.reset();
    browser_.reset();
}

bool ZEUIDialog::showStatus() const {
    return panel_ && panel_->isVisible();
}

// Takes the panel off the screen without closing it, so a later show() brings back the same panel
// and page.
void ZEUIDialog::hiddenDialog() {
    if (!panel_) return;
    panel_->orderOut();
    dialogHidden();
}

void ZEUIDialog::dialogHidden() {
    if (auto d = dialogDelegate()) d->hiddenDialog(*this);
}

// The panel decides by its own copy when it loses the focus, so both copies change together.
void ZEUIDialog::setHiddenOnLoseKey(bool on) {
    hiddenOnLoseKey = on;
    if (panel_) panel_->hiddenOnLoseKey = on;
}

void ZEUIDialog::change2KeyWindow() {
    if (panel_) panel_->makeKeyWindow();
}

void ZEUIDialog::moveDialog(const platform::Rect& frame) {
    if (panel_) panel_->setFrame(frame, true, animationCloseAndShow);
}

void ZEUIDialog::moveDialogForJs(const std::string& rect) {
    if (auto r = platform::coding::rect(rect)) moveDialog(*r);
}

// Counts this dialog with its parent only when the parent asks for it through
// doNotHiddenWhenHasChild. parentDialog_ records that the count was raised, so it is lowered again
// even if that flag changes meanwhile.
void ZEUIDialog::increaseChildWindowNumber() {
    auto parentPanel = std::dynamic_pointer_cast<ZEUIDialogPanel>(dialogParentWindow());
    auto parent = parentPanel ? parentPanel->dialog.lock() : nullptr;
    if (!parent || !parent->doNotHiddenWhenHasChild) return;
    ++parent->childNumber;
    parentDialog_ = parent;
}

void ZEUIDialog::refreshParentDialogStatus() {
    auto parent = parentDialog_.lock();
    if (!parent) return;
    // Dropping the link first makes a second call do nothing. The test for a positive count is
    // needed because childNumber is also a property that can be set from outside.
    parentDialog_.reset();
    if (parent->childNumber > 0) --parent->childNumber;
    parent->change2KeyWindow();
}

// Return or keypad Enter in an edit field runs the click script of the page's default button. If
// the page names no button, the button is not found or it has no click script, the key does
// nothing here.
void ZEUIDialog::editKeyDown(platform::Object& edit, int64_t keyCode) {
    (void)edit;
    constexpr int64_t kReturn = 36, kKeypadEnter = 76;
    if (keyCode != kReturn && keyCode != kKeypadEnter) return;
    auto page = curPage();
    if (!page || !page->defaultButton || page->defaultButton->empty()) return;
    auto button = page->getWidgets(*page->defaultButton);
    if (!button) return;
    const auto& click = button->script(widgets::ZEScript::click);
    if (click && !click->empty()) button->ExecuteEvent(click, "'click'", std::nullopt, nullptr);
}

// None without a folder for the current user. A folder "/u/7" gives
// "/u/7/serialize/slidebarpage_serialize.xml".
std::optional<std::string> ZEUIDialog::slideBarPageSerializePath() {
    auto* files = widgets::ZESerializeFiles::instance();
    auto folder = files ? files->currentUsersPath() : std::nullopt;
    if (!folder) return std::nullopt;
    return (std::filesystem::path(*folder) / "serialize" / "slidebarpage_serialize.xml").string();
}

void ZEUIDialog::serializePage() {
    auto page = curPage();
    if (!page || !page->canSerialize || page->name().value_or("") != "rightpopupview") return;
    if (auto path = slideBarPageSerializePath()) {
        // With an error code argument, create_directories reports a failure there instead of
        // throwing.
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(*path).parent_path(), ec);
        widgets::ZESerialize::serializeForView(*page, *path);
    }
}

// ---- the panel

std::shared_ptr<ZEUIDialogPanel> ZEUIDialogPanel::create(const platform::Rect& contentRect, unsigned styleMask) {
    std::shared_ptr<ZEUIDialogPanel> p(new ZEUIDialogPanel(contentRect, styleMask));
    // Runs after a shared_ptr owns the panel, which is not yet so inside the constructor.
    p->finishCreation();
    return p;
}

ZEUIDialogPanel::~ZEUIDialogPanel() { HXLOG("ZEUIDialogPanel free ... --->> {}", title()); }

// Losing the key status passes true: the dialog may then refuse to hide, and the click position is
// noted. Losing the main status passes false and hides without asking.
void ZEUIDialogPanel::hideForLostKey(bool checkChildren) {
    auto d = dialog.lock();
    // Hiding orders the panel out, which takes its key status again: one hide, one notification.
    if (!hiddenOnLoseKey || !d || !isVisible()) return;
    if (checkChildren) {
        if (!d->shouldHiddenDialog()) return;
        const platform::Point mouse = platform::Application::shared().mouseLocation();
        // The mouse position is compared as it comes, so clickRect must be given in the same
        // coordinates as the application's mouse location.
        d->clickHiddenSlideBar = d->clickRect.contains(mouse);
    }
    // The slide needs a panel that is still on the screen, so it comes before orderOut. The
    // delegate is told last, when the panel is gone.
    closeWithAnimation();
    orderOut();
    d->dialogHidden();
}

void ZEUIDialogPanel::resignKeyWindow() { hideForLostKey(true); }

void ZEUIDialogPanel::resignMainWindow() { hideForLostKey(false); }

void ZEUIDialogPanel::keyDown(const platform::Event& e) {
    auto d = dialog.lock();
    if (e.keyCode == kEscapeKey && d && d->whenEscapeHidden) {
        d->animationCloseAndShow = true;
        // Escape takes the same path as a lost focus, so it hides the panel only if
        // hiddenOnLoseKey is set and the dialog agrees.
        resignKeyWindow();
        return;
    }
    platform::Panel::keyDown(e);
}

void ZEUIDialogPanel::closeWithAnimation() {
    auto d = dialog.lock();
    if (!d || !d->animationCloseAndShow) return;
    const platform::Rect f = frame();
    // The strip is narrower than a dialog's usual minimum size.
    setMinSize({kStripWidth, d->dlgMinSize.height});
    // The right edge stays in place: a panel at x = 1000 and 400 wide ends with its left side at
    // 1400 less the strip's width. The panel keeps this narrow frame until it is given another.
    setFrame({f.x() + f.width() - kStripWidth, f.y(), kStripWidth, f.height()}, true, true);
    // The flag serves one slide; the next hide is plain unless it is set again.
    d->animationCloseAndShow = false;
}

void ZEUIDialog::showDialog() {
    if (panel_) panel_->orderFront();
}

// A web page's title is used only while the dialog has none, an empty one or the placeholder. Once
// a real title is in place, later ones do not replace it.
void ZEUIDialog::webBrowserDidReceiveTitle(const std::string& title) {
    if (!title_ || title_->empty() || *title_ == "web页面") setTitle(title);
}

// Does the teardown once, however often the close is reported. The delegate is told while the page
// and the panel are still in place; after that the parent gets its focus back and the views are
// released.
void ZEUIDialog::windowWillClose(platform::Window& window) {
    (void)window;
    if (closed_) return;
    closed_ = true;
    auto self = sharedView();  // alive through the rest of the close
    // A page's own code wins; without a page the code already set, such as -1, stands.
    if (auto page = curPage()) returnCode = page->returnCode;
    if (auto d = dialogDelegate()) d->dialogWillClose(*this);
    refreshParentDialogStatus();
    if (titleBarView_) titleBarView_->removeFromSuperview();
    titleBarView_.reset();
    removeFromSuperview();
    // The local pointer keeps the panel alive for the comparison below, while the dialog already
    // counts as having none.
    auto panel = std::move(panel_);
    panel_.reset();
    if (isModel) {
        auto& app = platform::Application::shared();
        // Only a run that belongs to this panel is stopped. A dialog that failed before its run
        // began must not end the run of another one.
        if (app.modalWindow() == panel) app.stopModalWithCode(static_cast<int>(returnCode));
    } else {
        endShow();
    }
}

}  // namespace containers
