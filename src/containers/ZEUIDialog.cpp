#include "containers/ZEUIDialog.h"

#include "containers/PageURL.h"
#include "containers/PinToEdges.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Application.h"
#include "platform/ui/Panel.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"

namespace containers {

namespace {

ZEUIDialog::HostFactory& factorySlot() {
    static ZEUIDialog::HostFactory factory;
    return factory;
}

// The dialog's own properties, which URL parameters may set (matched ignoring letter case).
constexpr const char* kOwnProperties[] = {"hasTitleBar", "resizeAble",   "isModel",
                                          "closeAble",   "centerDialog", "hasShadow",
                                          "returnCode",  "dlgMinSize",   "dlgFrame"};

}  // namespace

HX_CLASS(ZEUIDialog) {
    using D = ZEUIDialog;
    c.property("hasTitleBar", &D::hasTitleBar);
    c.property("resizeAble", &D::resizeAble);
    c.property("isModel", &D::isModel);
    c.property("closeAble", &D::closeAble);
    c.property("centerDialog", &D::centerDialog);
    c.property("hasShadow", &D::hasShadow);
    c.property("returnCode", &D::returnCode);
    c.property("dlgMinSize", &D::dlgMinSize);
    c.property("dlgFrame", &D::dlgFrame);
    c.method("show", &D::show);
    c.method("endShow", &D::endShow);
    c.method("showStatus", &D::showStatus);
    c.method("hiddenDialog", &D::hiddenDialog);
    c.method("showDialog", &D::showDialog);
    c.method("setTitle:", &D::setTitle);
    c.method("_title", [](const D& d) { return d.title(); });
    c.method("setReturnCode:", &D::setReturnCode);
    c.method("setFrameForJs:", &D::setFrameForJs);
    c.method("setMinSizeForJs:", &D::setMinSizeForJs);
    c.method("cacheParamter:forKey:", &D::cacheParamter);
    c.method("getcacheParamter:", &D::getcacheParamter);
    c.method("curPage", [](const D& d) { return d.curPage(); });
}

void ZEUIDialog::setPageHostFactory(HostFactory factory) {
    factorySlot() = std::move(factory);
}

ZEUIDialog::ZEUIDialog() {
    setTagname(std::string("dialog"));
}

ZEUIDialog::~ZEUIDialog() {
    allCacheValues_.clear();
    HXLOG("ZEUIDialog free ... ---> {}", pagePath_);
}

void ZEUIDialog::initDialog(const std::string& url, const std::optional<std::string>& title) {
    setTagname(std::string("dialog"));
    title_ = title;
    pagePath_ = url;
    if (!url.empty()) preprocessURLParam(url);
}

void ZEUIDialog::preprocessURLParam(const std::string& url) {
    if (auto frame = widgets::ZEStyleResources::current().frameWSStyle()) {
        if (auto entry = frame->wssDictionaryForName("dialog"))
            for (const auto& [name, value] : *entry)
                widgets::setPropertyValue(*this, platform::Value(value), name);
    }
    auto params = pageurl::processURLParams(url);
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
        if (it->first != "script")
            for (const char* name : kOwnProperties)
                if (platform::asciiEqualsIgnoreCase(name, it->first)) match = name;
        if (match) {
            widgets::setPropertyValue(*this, platform::Value(it->second), match);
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

void ZEUIDialog::setFrameForJs(const std::string& rect) {
    if (auto r = platform::coding::rect(rect)) dlgFrame = *r;
}

void ZEUIDialog::setMinSizeForJs(const std::string& size) {
    if (auto s = platform::coding::size(size)) dlgMinSize = *s;
}

void ZEUIDialog::setTitle(const std::optional<std::string>& title) {
    title_ = title;
    if (panel_) panel_->setTitle(title.value_or(""));
}

void ZEUIDialog::cacheParamter(const platform::Value& value, const std::string& key) {
    if (!key.empty()) allCacheValues_[key] = value;
}

platform::Value ZEUIDialog::getcacheParamter(const std::string& key) const {
    auto it = allCacheValues_.find(key);
    return it == allCacheValues_.end() ? platform::Value() : it->second;
}

void ZEUIDialog::onInitialize() {
    if (initialized_) return;
    initialized_ = true;
    unsigned style = platform::kWindowStyleTitled;
    if (closeAble) style |= platform::kWindowStyleClosable;
    if (resizeAble) style |= platform::kWindowStyleResizable;
    panel_ = platform::Panel::create(dlgFrame, style);
    panel_->setMinSize(dlgMinSize);
    panel_->setFloatingPanel(!isModel);
    panel_->setTitle(title_.value_or(""));
    panel_->setDelegate(std::shared_ptr<platform::WindowDelegate>(
        sharedView(), static_cast<platform::WindowDelegate*>(this)));
    pinToEdges(*panel_->contentView(), sharedView());
    if (!factorySlot()) {
        HXLOG("no page host for the dialog {}", pagePath_);
        return;
    }
    browser_ = factorySlot()();
    if (!browser_) return;
    pinToEdges(*this, browser_->hostView());
    std::weak_ptr<platform::View> weak = sharedView();
    if (platform::asciiStartsWithIgnoreCase(pagePath_, "localfile://")) {
        // Pages of the application's resources.
        std::string path = pagePath_.substr(std::string("localfile:/").size());
        const std::string resources = widgets::ZEStyleResources::current().resourceFolderPath();
        path = resources + (path.starts_with("/") ? "" : "/") + path;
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
            self->returnCode = -1;
            if (self->panel_) self->panel_->close();
        });
}

void ZEUIDialog::loadPageFromPath(const std::string& url) {
    HXLOG("页面对话框！url：{}", url);
    auto page = browser_ ? browser_->hostedPage() : nullptr;
    if (!page) {
        returnCode = -1;
        if (panel_) panel_->close();
        return;
    }
    showHostedPage(page);
    page->setPageState(page::ZEUIPage::kStateLoaded);
    for (const auto& [key, value] : allCacheValues_) page->setScriptValue(value, key);
    page->executeScript(*page, "if (typeof dlgPageLoad == 'function') dlgPageLoad();");
    if (auto it = paramDic_.find("script"); it != paramDic_.end()) page->executeScript(*page, it->second);
    allCacheValues_.clear();
    if (panel_ && !title_) panel_->setTitle(page->caption().value_or(""));
}

void ZEUIDialog::showHostedPage(const std::shared_ptr<page::ZEUIPage>& page) {
    if (!page) return;
    curPage_ = page;
    page->setPageDefaultFocusWidget();
}

int64_t ZEUIDialog::show() {
    if (!panel_ && !initialized_) onInitialize();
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

void ZEUIDialog::hiddenDialog() {
    if (!panel_) return;
    panel_->orderOut();
    if (auto d = dialogDelegate()) d->hiddenDialog(*this);
}

void ZEUIDialog::showDialog() {
    if (panel_) panel_->orderFront();
}

void ZEUIDialog::webBrowserDidReceiveTitle(const std::string& title) {
    if (!title_ || title_->empty() || *title_ == "web页面") setTitle(title);
}

void ZEUIDialog::windowWillClose(platform::Window& window) {
    (void)window;
    if (closed_) return;
    closed_ = true;
    auto self = sharedView();  // alive through the rest of the close
    if (auto page = curPage()) returnCode = page->returnCode;
    if (auto d = dialogDelegate()) d->dialogWillClose(*this);
    removeFromSuperview();
    auto panel = std::move(panel_);
    panel_.reset();
    if (isModel) {
        auto& app = platform::Application::shared();
        if (app.modalWindow() == panel) app.stopModalWithCode(static_cast<int>(returnCode));
    } else {
        endShow();
    }
}

}  // namespace containers
