/*
 * Takes a page URL through path resolution, the file request and the controller's load, and puts
 * the resulting page on screen in place of the last one. Pages that are loaded, reloaded or stand
 * in for a missing file all pass through setCurrentPage, which fixes the order of display notices,
 * constraints, focus and removal. Hosts can be nested: the outermost keeps the border layer, and
 * inner ones find it through their superviews. The current page is held weakly, while the
 * placeholder for a missing file is owned here and closed once another page has replaced it.
 */
#include "browser/ZEUIInnerBrowser.h"

#include <sys/stat.h>

#include <utility>

#include "browser/PageFileRule.h"
#include "browser/ZEBrowserController.h"
#include "browser/ZEBrowserRegistry.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowserDelegate.h"
#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUISecurityPage.h"
#include "containers/PageURL.h"
#include "containers/PinToEdges.h"
#include "containers/ZEUIDialog.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZESerialize.h"

namespace browser {

HX_CLASS(ZEUIInnerBrowser) {
    // Assigning "url" goes through setUrl and so navigates, while "defaulturl" is a plain field
    // that is read when the host is shown without a page.
    c.declare({
        property("url", &ZEUIInnerBrowser::url, &ZEUIInnerBrowser::setUrl),
        property("defaulturl", &ZEUIInnerBrowser::defaulturl),
        property("oncurpagechanged", &ZEUIInnerBrowser::oncurpagechanged),
        property("tabID", &ZEUIInnerBrowser::tabID),
        property("windowID", &ZEUIInnerBrowser::windowID),
        method("navigate:", [](ZEUIInnerBrowser& b, const std::string& url) { b.navigate(url); }),
        method("reload", &ZEUIInnerBrowser::reloadPage),
        method("goBack", [](ZEUIInnerBrowser& b) { return b.goBack(); }),
        method("goForward", [](ZEUIInnerBrowser& b) { return b.goForward(); }),
        method("cacheUrl:", [](ZEUIInnerBrowser& b, const std::string& url) { b.cacheUrl(url); }),
        method("focus", &ZEUIInnerBrowser::focus),
        method("closeBrowser", &ZEUIInnerBrowser::closeBrowser),
        method("serializeBrowser", &ZEUIInnerBrowser::serializeBrowser),
        method("CommitGroupRequest", &ZEUIInnerBrowser::CommitGroupRequest),
        method("curPage", [](const ZEUIInnerBrowser& b) { return b.curPage(); }),
    });
}

namespace {

// What a host shows in place of a page file the library does not hold; the file's path goes into the
// "missingfile" label after the load, so no outside text is parsed as page text.
constexpr const char* kMissingPageText = R"(<page name="missingpage" canSerialize="NO" canCacheUrl="NO">
    <style>
        <page><backcolor>#FFFFFF</backcolor></page>
        <label><forecolor>#333333</forecolor></label>
    </style>
    <label name="headline" title="页面不存在"/>
    <label name="missingfile" title=""/>
    <label name="hint" title="页面库中没有这个页面文件，请检查页面库或联系管理员。"/>
    <constraints>
        <vfl format="H:|-(24)-[headline]-(24)-|" views="headline"/>
        <vfl format="H:|-(24)-[missingfile]-(24)-|" views="missingfile"/>
        <vfl format="H:|-(24)-[hint]-(24)-|" views="hint"/>
        <vfl format="V:|-(32)-[headline(28)]-(8)-[missingfile(20)]-(8)-[hint(20)]" views="headline,missingfile,hint"/>
    </constraints>
</page>)";

bool fileExists(const std::string& url) {
    // Asked once per page shown: a plain stat, without splitting the path into its parts first.
    struct stat info {};
    // Only a regular file counts, so a folder of that name is treated as missing.
    return ::stat(pageurl::mainUrlOf(url).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// Gives an empty string when the folder is not known; callers test for that before using it as a
// prefix.
std::string etcFolder() {
    return ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
}

}  // namespace

ZEUIInnerBrowser::ZEUIInnerBrowser() {
    setTagname(std::string("iframe"));
    memberVarInit();
    browser::addBrowser(*this);
}

ZEUIInnerBrowser::ZEUIInnerBrowser(const std::string& tab, const std::string& window)
    : tabID(tab), windowID(window) {
    memberVarInit();
    browser::addBrowser(*this);
}

ZEUIInnerBrowser::~ZEUIInnerBrowser() {
    // The registry was given this object by reference in the constructor, so the entry has to go
    // before the object does.
    browser::deleteBrowser(*this);
    HXLOG("###################{}: {} desc: {} dealloc ...", className(), name().value_or(""), url_);
}

// A constructor has no shared view yet, so the controller gets its host later: the methods that
// load a page call setBorwser first. Each host starts as a main one and is demoted once it turns
// out to be nested.
void ZEUIInnerBrowser::memberVarInit() {
    url_.clear();
    controller_ = std::make_unique<ZEBrowserController>();
    browserLayer_ = std::make_shared<ZEUIBrowserLayer>();
    isMainBrowser_ = true;
}

// ---- request and load

void ZEUIInnerBrowser::navigate(const std::string& requested) {
    HXLOG("====navigate url:{}", requested);
    // The delegate hears the URL as it was asked for, before it is turned into a full path.
    if (auto d = browserDelegate()) d->willNavigateUrl(*this, requested);
    std::string url = requested;
    const std::string etc = etcFolder();
    // A URL already inside the etc folder is left alone. The result can be dereferenced because
    // realPageFile is empty only for an empty optional.
    if (etc.empty() || !url.starts_with(etc)) url = *realPageFile(url);
    // A refused URL ends here: no file is requested, no callback runs and the present page stays.
    if (!browser::confinePageUrl(url)) return;
    controller_->setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    const std::string serializePath = controller_->serializeFilePath(pageurl::mainUrlOf(url));
    std::optional<std::string> serializeFile;
    if (!serializePath.empty()) serializeFile = widgets::ZESerialize::switchFilePath(serializePath);
    HXLOG("navigate: url:{} &serializepath: {}", url, serializeFile.value_or(""));
    // The answer may come after the host is gone. The weak reference lets it be dropped and keeps
    // the request from holding the host alive.
    std::weak_ptr<platform::View> weak = sharedView();
    ZEFileManager::defaultZeFileManager().requestPageFile(
        url, serializeFile, [weak](const std::string& path) {
            if (auto self = std::dynamic_pointer_cast<ZEUIInnerBrowser>(weak.lock()))
                self->navigateCallBack(path);
        });
}

namespace {
// One list serves all hosts. It gains an entry each time a placeholder is shown, so the same file
// can appear more than once.
std::vector<std::string>& shownMissing() {
    static std::vector<std::string> files;
    return files;
}
}  // namespace

const std::vector<std::string>& ZEUIInnerBrowser::missingPageFiles() {
    return shownMissing();
}

bool ZEUIInnerBrowser::showMissingPageFile(const std::string& url) {
    const std::string file = pageurl::mainUrlOf(url);
    shownMissing().push_back(file);
    platform::AppLog::write(isInnerBrowser() ? "ZEUIInnerBrowser" : "ZEUIBrowser", this, "", "page file " + file + " is not in the page library");
    auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPageFromText(kMissingPageText, file, "");
    // On false the caller sends no didLoadPageFile, since nothing was shown.
    if (!page) return false;
    // The page's place in the library, not the user folder's path in front of it.
    const size_t library = file.rfind("etc/pages/");
    // For a path ending in "data/etc/pages/a/b.xml" the label reads "etc/pages/a/b.xml". A path
    // without that folder is shown in full.
    if (auto label = page->getWidgets("missingfile"))
        widgets::setPropertyValue(*label, platform::Value(library == std::string::npos ? file : file.substr(library)),
                                  "title");
    // The URL has to be set before setCurrentPage, which copies it into url_.
    page->url = url;
    controller_->setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    // The earlier placeholder is kept alive in a local and closed only after the new one has taken
    // its place, because setCurrentPage still sends it its hiding notices.
    auto previous = std::exchange(missingPage_, page);
    setCurrentPage(page);
    if (previous && previous != page) previous->closePage();
    return true;
}

void ZEUIInnerBrowser::dropMissingPage() {
    // A placeholder still on screen is left alone. The member is emptied before closePage runs, so
    // it does not point to a page being closed.
    if (missingPage_ && curPage() != missingPage_) std::exchange(missingPage_, nullptr)->closePage();
}

void ZEUIInnerBrowser::navigateCallBack(const std::string& url) {
    HXLOG("url={}", url);
    // A missing file still ends in didLoadPageFile if the placeholder could be shown, but without
    // a willLoadPageFile before it.
    if (!fileExists(url)) {
        if (showMissingPageFile(url))
            if (auto d = browserDelegate()) d->didLoadPageFile(*this, url);
        return;
    }
    showPageFile(url);
}

void ZEUIInnerBrowser::showPageFile(const std::string& url) {
    controller_->setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    if (auto d = browserDelegate()) d->willLoadPageFile(*this, url);
    auto page = controller_->loadUrl(url);
    if (!page) {
        // A URL relative to the data folder (pages of the shipped resources, say).
        const std::string inData = ZEFileManager::zftPath() + "/" + url;
        // The joined path is a new one that has not been checked, so it passes through
        // confinePageUrl before it is loaded.
        if (browser::confinePageUrl(inData)) page = controller_->loadUrl(inData);
    }
    if (!page) {
        // On failure the previous page stays on screen, and the delegate that heard
        // willLoadPageFile gets no didLoadPageFile.
        platform::AppLog::write("", nullptr, "", fmt::format("page \"{}\" can not be opened!", url));
        return;
    }
    setCurrentPage(page);
    // This must follow setCurrentPage, because it closes the placeholder only when it is no longer
    // the current page.
    dropMissingPage();
    if (auto d = browserDelegate()) d->didLoadPageFile(*this, url);
}

void ZEUIInnerBrowser::applyZoomSettings(page::ZEUIPage& page) {
    // The session's zoom and row spacing apply to pages of type 0 alone. A setting the session
    // does not hold leaves the page's own value.
    if (page.pageType != 0) return;
    auto session = shell::ZEAppSession::sharedSession();
    if (auto zoom = session->getSessionItem("zoomstep")) page.zoomtoListView(platform::longLongValue(*zoom));
    if (auto rows = session->getSessionItem("rowspace"))
        page.adjustRowspaceListView(platform::longLongValue(*rows));
}

void ZEUIInnerBrowser::setCurrentPage(const std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    auto previous = curPage_.lock();
    // Showing the current page again skips the attaching and the later removal, but the notices,
    // parameters and script still run.
    if (previous == page) {
        page->willDisplayAllSubViews();
    } else {
        curPage_ = page;
        // This pointer shares ownership with the view itself but points to its delegate base, so
        // no second owner count is created for this object.
        page->pageDelegate =
            std::shared_ptr<page::ZEUIPageDelegate>(sharedView(), static_cast<page::ZEUIPageDelegate*>(this));
        HXLOG("will show page:{}", page->url.value_or(""));
        page->willDisplayAllSubViews();
        if (!page->needsLayout() || page->frame().isEmpty()) ZEUIView::resetSubviewNeedsLayout(*page);
        // The pins of the last page go first, so that pageConstraints_ describes the new page
        // alone.
        removeConstraints(pageConstraints_);
        pageConstraints_ = containers::pinToEdges(*this, page);
        page->setHidden(false);
    }
    // A security page applies its parameters itself, when its host starts it.
    if (!dynamic_cast<ZEUISecurityPage*>(page.get())) page->doLoadPageParams();
    // The new page would otherwise lie above the border layer and cover its borders.
    bringBrowserLayerToFront();
    // Only a main host takes the keyboard and sets the tab's caption; a page loaded in a nested
    // host must not steal either from the page around it.
    if (isInnerBrowser()) {
        setIsMainBrowser(false);
    } else {
        setIsMainBrowser(true);
        page->takeKeyboardFocus();
        setTabDefaultCaption();
    }
    url_ = page->url.value_or("");
    page->didDisplayAllSubViews();
    page->setPageState(page::ZEUIPage::kStateShown);
    // The old page leaves only after the new one is shown. Its notices enclose the hiding, and it
    // is removed from the view tree last.
    if (previous && previous != page) {
        previous->setPageState(page::ZEUIPage::kStateReplaced);
        previous->willUnDisplayAllSubViews();
        previous->setHidden(true);
        previous->didUnDisplayAllSubViews();
        previous->removeFromSuperview();
    }
    // The script runs after the swap, so it finds the new page as the current one.
    if (oncurpagechanged && !oncurpagechanged->empty()) {
        HXLOG("oncurpagechange: {}", *oncurpagechanged);
        if (auto script = addParamForScript(oncurpagechanged)) executeScript(*script);
    }
    applyZoomSettings(*page);
}

void ZEUIInnerBrowser::reloadPage() {
    if (auto page = curPage_.lock()) {
        page->setHidden(true);
        page->removeFromSuperview();
    }
    // With curPage_ emptied, setCurrentPage attaches the page in full even if the controller hands
    // back the same object, which was just hidden and removed from its superview.
    curPage_.reset();
    controller_->setBorwser(std::static_pointer_cast<ZEUIInnerBrowser>(sharedView()));
    if (auto page = controller_->reloadUrl(url_)) setCurrentPage(page);
    platform::AppLog::write("", nullptr, "", "browser->reload");
}

// Tries the page's default widget first, then searches depth first for a nested host that can take
// the focus. The walk does not enter a nested host, whose own focus() looks after its page. False
// means nobody took it.
bool ZEUIInnerBrowser::focus() {
    auto page = curPage_.lock();
    if (!page) return false;
    if (page->setPageDefaultFocusWidget()) return true;
    std::function<bool(platform::View&)> walk = [&](platform::View& v) {
        for (const auto& sub : v.subviews()) {
            if (auto* host = ZEUIInnerBrowser::hostOf(sub.get())) {
                if (host->focus()) return true;
            } else if (walk(*sub)) {
                return true;
            }
        }
        return false;
    };
    return walk(*page);
}

void ZEUIInnerBrowser::CommitGroupRequest() {
    if (auto page = curPage_.lock()) page->CommitPageGroupRequest();
}

namespace {

void closeInnerHosts(platform::View& view) {
    // Closing a host may change the list of subviews, so the loop runs over a copy.
    for (const auto& sub : std::vector<std::shared_ptr<platform::View>>(view.subviews())) {
        if (auto* host = ZEUIInnerBrowser::hostOf(sub.get())) {
            host->closeBrowser();
        } else {
            closeInnerHosts(*sub);
        }
    }
}

}  // namespace

// Nested hosts are closed first, while they can still be reached through this host's pages; after
// that the controller drops the pages themselves.
void ZEUIInnerBrowser::closeBrowser() {
    closeInnerHosts(*this);
    controller_->reomveAllPages();
}

void ZEUIInnerBrowser::serializeBrowser() {
    controller_->serializeAllPages();
}

// ---- main host and layer

bool ZEUIInnerBrowser::isInnerBrowser() const {
    // A false flag settles the question. A true one may only be the starting value, so the
    // superviews are checked for another host as well.
    if (!isMainBrowser_) return true;
    for (platform::View* v = superviewPointer(); v; v = v->superviewPointer())
        if (hostOf(v)) return true;
    return false;
}

namespace {

// Every host inside `view` (not inside those) stops being a main host. Asked of a whole page per page
// shown: a plain walk.
void innerHostsAreNotMain(platform::View& view) {
    // The walk stops at each host it finds, because setIsMainBrowser carries on inside it.
    for (const auto& sub : view.subviews()) {
        if (auto* host = ZEUIInnerBrowser::hostOf(sub.get()))
            host->setIsMainBrowser(false);
        else if (!sub->subviews().empty())
            innerHostsAreNotMain(*sub);
    }
}

}  // namespace

void ZEUIInnerBrowser::setIsMainBrowser(bool main) {
    isMainBrowser_ = main;
    // The flag must be set first, because mainLayer() consults it. The outer layer found is
    // remembered weakly, since the outermost host owns it.
    if (!main) mainLayer_ = mainLayer();
    // Hosts inside this one are nested whichever value was passed.
    innerHostsAreNotMain(*this);
}

std::shared_ptr<ZEUIBrowserLayer> ZEUIInnerBrowser::mainLayer() const {
    if (!isInnerBrowser()) return browserLayer_;
    ZEUIInnerBrowser* outermost = nullptr;
    // The walk does not stop at the first host; the last one found is the outermost. If A holds B
    // and B holds C, then C meets B, then A, and gets A's layer.
    for (platform::View* v = superviewPointer(); v; v = v->superviewPointer())
        if (auto* host = hostOf(v)) outermost = host;
    return outermost ? outermost->getBrowserLayer() : nullptr;
}

std::shared_ptr<ZEUIBrowserLayer> ZEUIInnerBrowser::getBrowserLayer() const {
    // The remembered outer layer comes first. A nested host that has given up its own layer gets
    // null when the outer one is gone.
    if (auto main = mainLayer_.lock()) return main;
    return browserLayer_;
}

std::shared_ptr<ZEUIInnerBrowser> ZEUIInnerBrowser::mainBrowser() {
    // This goes by the flag alone, and the hosts above are asked in turn, so the call climbs until
    // one considers itself main.
    if (isMainBrowser_) return std::static_pointer_cast<ZEUIInnerBrowser>(sharedView());
    for (auto v = superview(); v; v = v->superview())
        if (auto* host = ZEUIInnerBrowser::hostOf(v.get()))
            if (auto main = host->mainBrowser()) return main;
    return nullptr;
}

void ZEUIInnerBrowser::bringBrowserLayerToFront() {
    if (isMainBrowser_) {
        if (!browserLayer_) browserLayer_ = std::make_shared<ZEUIBrowserLayer>();
        removeConstraints(layerConstraints_);
        // Removing the layer and adding it again makes it the last subview, and so the topmost
        // one.
        browserLayer_->removeFromSuperview();
        addSubview(browserLayer_);
        browserLayer_->setHidden(false);
        // The page has to be set before viewDidSetFrameStyle, which takes the style sheet from it.
        browserLayer_->setPage(curPage_.lock());
        browserLayer_->viewDidSetFrameStyle();
        layerConstraints_ = containers::pinToEdges(*this, browserLayer_);
        return;
    }
    // A nested host gives up its layer together with its pins, then asks the main host to raise
    // the one that is left. The comparison with this prevents endless recursion.
    if (browserLayer_) {
        removeConstraints(layerConstraints_);
        layerConstraints_.clear();
        browserLayer_->removeFromSuperview();
        browserLayer_.reset();
    }
    if (auto main = mainBrowser(); main && main.get() != this) main->bringBrowserLayerToFront();
}

// ---- focus notices, styles, caption

void ZEUIInnerBrowser::layerForView(platform::View& view, const std::optional<std::string>& data) {
    auto layer = getBrowserLayer();
    if (!layer) return;
    // The flash is switched on for this single call and off again, so later border updates move
    // without it. Data that is absent or has another value just moves the border.
    if (data == "focus_for_keyevent") {
        layer->focusAnimation = true;
        layer->resetFocusLayerForView(view.sharedView());
        layer->focusAnimation = false;
    } else if (data == "focus_unfocus") {
        // A null view hides the border and forgets the widget it was on.
        layer->resetFocusLayerForView(nullptr);
    } else {
        layer->resetFocusLayerForView(view.sharedView());
    }
}

void ZEUIInnerBrowser::enabledBrowserLayer() {
    if (auto layer = getBrowserLayer()) layer->enabledLayer = true;
}

void ZEUIInnerBrowser::disEnabledBrowserLayer() {
    if (auto layer = getBrowserLayer()) layer->enabledLayer = false;
}

void ZEUIInnerBrowser::hostDidSetFrameStyle() {
    if (auto layer = getBrowserLayer()) layer->viewDidSetFrameStyle();
}

void ZEUIInnerBrowser::setTabDefaultCaption() {
    auto page = curPage_.lock();
    HXLOG("====changecaption:{}", page ? page->caption().value_or("") : std::string());
    if (page) pageCaptionChange(page.get(), page->caption().value_or(""));
}

void ZEUIInnerBrowser::pageCaptionChange(page::ZEUIPage* page, const std::string& caption) {
    (void)page;
    HXLOG("====changecaption:{}", caption);
    if (auto d = browserDelegate()) d->pageCaptionChange(*this, caption);
}

// ---- hiding, showing, live resize

void ZEUIInnerBrowser::viewDidHide() {
    ZEUIView::viewDidHide();
    auto page = curPage_.lock();
    if (!page) return;
    page->willUnDisplayAllSubViews();
    page->setHidden(true);
    page->didUnDisplayAllSubViews();
    // The strip is a dialog that has to be hidden separately. Its state is recorded before that,
    // so viewDidUnhide brings back only a strip that was showing.
    if (auto strip = std::dynamic_pointer_cast<containers::ZEUIDialog>(page->f9NewestPrice)) {
        f9NewestPricShowStatue_ = strip->showStatus();
        strip->hiddenDialog();
    }
}

void ZEUIInnerBrowser::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    if (auto page = curPage_.lock()) {
        page->willDisplayAllSubViews();
        page->setHidden(false);
        page->didDisplayAllSubViews();
    } else if (url_.empty() && defaulturl && !defaulturl->empty()) {
        navigate(*realPageFile(defaulturl));
    }
    bringBrowserLayerToFront();
    // A nested host that reappears leaves the keyboard where it is.
    if (isMainBrowser_) focus();
    auto page = curPage_.lock();
    if (f9NewestPricShowStatue_ && page)
        if (auto strip = std::dynamic_pointer_cast<containers::ZEUIDialog>(page->f9NewestPrice))
            strip->showDialog();
}

void ZEUIInnerBrowser::viewWillStartLiveResize() {
    // The border would lag behind widgets that move during a live resize. It is hidden on the
    // outermost layer and worked out again when the resize ends.
    if (auto layer = mainLayer()) layer->unDisplayFocusLayer();
}

void ZEUIInnerBrowser::viewDidEndLiveResize() {
    if (auto layer = mainLayer()) layer->displayFocusLayer();
}

// ---- URLs

void ZEUIInnerBrowser::setUrl(const std::string& url) {
    // url_ changes at once, before the page arrives, so setting the same URL again while it loads
    // requests nothing. To load the same page again, use reloadPage.
    if (url == url_) return;
    url_ = url;
    if (auto real = realPageFile(url)) navigate(*real);
}

std::optional<std::string> ZEUIInnerBrowser::realPageFile(const std::optional<std::string>& url) {
    if (!url) return std::nullopt;
    std::string etc = etcFolder();
    // Cuts the closing "etc" off the folder path to get the folder above it. With "/u/app/etc"
    // that is "/u/app/", so "/etc/pages/a.xml" loses its leading slash and becomes
    // "/u/app/etc/pages/a.xml". A URL already under "/u/app/" comes back as it is, and with no
    // known etc folder the URL is unchanged.
    const std::string user = etc.size() >= 3 ? etc.substr(0, etc.size() - 3) : std::string();
    std::string rel = *url;
    while (rel.starts_with("/") && !user.empty() && !rel.starts_with(user)) rel.erase(0, 1);
    if (!user.empty() && rel.starts_with(user)) return rel;
    return user + rel;
}

std::string ZEUIInnerBrowser::serializeFilePath(const std::string& url) const {
    return controller_->serializeFilePath(url);
}

std::shared_ptr<page::ZEUIPage> ZEUIInnerBrowser::findCachedFile(const std::string& text) const {
    return controller_->findPageCache(text);
}

std::string ZEUIInnerBrowser::description() const {
    // Doubled braces print as single ones, and the address tells apart hosts of the same class.
    return fmt::format("{{addr = \"{}<{}>\"; windowID = \"{}\"; tabID = \"{}\"; hidden = {}; url = \"{}\"}}",
                       className(), static_cast<const void*>(this), windowID, tabID, isHidden() ? 1 : 0,
                       url_);
}

}  // namespace browser
