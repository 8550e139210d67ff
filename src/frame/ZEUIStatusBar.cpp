#include "frame/ZEUIStatusBar.h"

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "containers/PinToEdges.h"
#include "data/SystemLog.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEUIStatusBar) {
    c.declare({
        method("docksize", &ZEUIStatusBar::docksize),
        method("curBrowser", [](const ZEUIStatusBar& b) { return b.curBrowser(); }),
    });
}

ZEUIStatusBar::ZEUIStatusBar() {
    setHidden(true);
}

ZEUIStatusBar::~ZEUIStatusBar() = default;

std::shared_ptr<browser::ZEUIBrowser> ZEUIStatusBar::host() {
    if (auto existing = curBrowser_.lock()) return existing;
    auto made = std::make_shared<browser::ZEUIBrowser>();
    containers::pinToEdges(*this, made);
    curBrowser_ = made;
    return made;
}

std::string ZEUIStatusBar::fullPath(const std::string& path) const {
    const std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    return etc + (path.starts_with("/") ? "" : "/") + path;
}

void ZEUIStatusBar::loadPage(const std::string& path) {
    auto h = host();
    h->setBrowserDelegate(std::shared_ptr<browser::ZEUIBrowserDelegate>(
        sharedView(), static_cast<browser::ZEUIBrowserDelegate*>(this)));
    h->allowreplace = false;
    h->downLoadFile(fullPath(path));
}

void ZEUIStatusBar::loadPage(const std::string& path, std::function<void(const std::string&)> block) {
    auto h = host();
    h->setBrowserDelegate(std::shared_ptr<browser::ZEUIBrowserDelegate>(
        sharedView(), static_cast<browser::ZEUIBrowserDelegate*>(this)));
    h->allowreplace = false;
    std::weak_ptr<platform::View> weak = sharedView();
    h->downLoadFile(fullPath(path), [weak, block = std::move(block)](const std::string& url) {
        auto self = std::dynamic_pointer_cast<ZEUIStatusBar>(weak.lock());
        if (!self) return;
        self->setHidden(false);
        auto page = self->curBrowser() ? self->curBrowser()->curPage() : nullptr;
        self->docksize_ = 0;
        if (page && page->xmlNode() && page->xmlNode().hasAttribute("docksize"))
            self->docksize_ = platform::doubleValue(page->xmlNode().attribute("docksize"));
        if (block) block(url);
    });
}

void ZEUIStatusBar::drawRect(const platform::Rect& dirtyRect) {
    (void)dirtyRect;
    auto page = curBrowser() ? curBrowser()->curPage() : nullptr;
    if (!page) return;
    auto color = page->appearance().backcolor;
    if (!color) return;
    platform::GraphicsContext& ctx = *platform::GraphicsContext::current();
    ctx.setFillColor(*color);
    // The page paints its own ground over its part in the same colour.
    fillUnderSubviews(ctx, bounds());
}

void ZEUIStatusBar::willLoadPageFile(browser::ZEUIInnerBrowser&, const std::string&) {
    data::ZESystemLog("页面文件加载前");
}

void ZEUIStatusBar::didLoadPageFile(browser::ZEUIInnerBrowser& host, const std::string&) {
    data::ZESystemLog("页面文件加载后");
    if (onPageLoad_) onPageLoad_(*this, host.curPage());
}

std::string ZEUIStatusBar::description() const {
    auto one = [](const platform::View& v) {
        return fmt::format("{}, {}<{}>:{} {{{{{}, {}}}, {{{}, {}}}}}", v.isHidden() ? 'Y' : 'N',
                           v.className(), static_cast<const void*>(&v), v.identifier(), v.frame().origin.x,
                           v.frame().origin.y, v.frame().size.width, v.frame().size.height);
    };
    auto up = superview();
    return fmt::format("{} supper:{}", one(*this), up ? one(*up) : std::string("(null)"));
}

}  // namespace frame
