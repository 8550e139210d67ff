/*
 * Shows a page inside a bar view, through a browser made on first use, and can lay a short red
 * notice over it. A load sets the bar as the browser's delegate first, then starts the download,
 * and the delegate calls log the load and pass the finished page to the onPageLoad_ callback. The
 * bar starts hidden; of the two loads, the one with a callback unhides it and reads the page's
 * docksize. Settings-save failures reach the same notice through a watch.
 */
#include "frame/ZEUIStatusBar.h"

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "containers/PinToEdges.h"
#include "data/SystemLog.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "shell/SettingsSaver.h"

namespace frame {

HX_CLASS(ZEUIStatusBar) {
    c.declare({
        method("docksize", &ZEUIStatusBar::docksize),
        method("curBrowser", [](const ZEUIStatusBar& b) { return b.curBrowser(); }),
    });
}

namespace {

constexpr double kNoticeRightMargin = 116;

// A word in red on a pale band; clicks go through to the bar's page.
class Notice : public platform::View {
  public:
    std::string text;
    void drawRect(const platform::Rect&) override {
        platform::GraphicsContext* ctx = platform::GraphicsContext::current();
        if (!ctx) return;
        ctx->setFillColor(platform::Color(1.0, 0.96, 0.8, 1.0));
        ctx->fillRect(bounds());
        ctx->setStrokeColor(platform::Color(0.8, 0.1, 0.1, 1.0));
        // Inset by half a unit because a stroke is centred on its path; on the bare bounds its
        // outer half would be cut off.
        ctx->strokeRect(bounds().insetBy(0.5, 0.5));
        line().drawInRect(*ctx, bounds().insetBy(5, 2));
    }
    // Used both to measure the notice in setNotice and to draw it, so a font change here resizes
    // the box too.
    platform::AttributedString line() const {
        platform::TextAttributes attributes;
        attributes.font = platform::Font::systemFont(12);
        attributes.foreground = platform::Color(0.8, 0.1, 0.1, 1.0);
        return platform::AttributedString(text, attributes);
    }
    std::shared_ptr<platform::View> hitTest(const platform::Point&) override { return nullptr; }
};

}  // namespace

ZEUIStatusBar::ZEUIStatusBar() {
    setHidden(true);
}

ZEUIStatusBar::~ZEUIStatusBar() = default;

// Holds the browser only weakly: while it lives, every load reuses it, and once it is gone the
// next load pins a new one.
std::shared_ptr<browser::ZEUIBrowser> ZEUIStatusBar::host() {
    if (auto existing = curBrowser_.lock()) return existing;
    auto made = std::make_shared<browser::ZEUIBrowser>();
    containers::pinToEdges(*this, made);
    curBrowser_ = made;
    return made;
}

// Both "a.xml" and "/a.xml" give the folder followed by "/a.xml"; without a known folder the
// result is just "/a.xml".
std::string ZEUIStatusBar::fullPath(const std::string& path) const {
    const std::string etc =
        browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath").value_or("");
    return etc + (path.starts_with("/") ? "" : "/") + path;
}

void ZEUIStatusBar::loadPage(const std::string& path) {
    auto h = host();
    // The pointer shares ownership with the view but points at its delegate base, so no second
    // reference count is created for the same object.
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
    // Weak, so a pending download does not keep the bar alive; if the bar is gone, the block is
    // not called.
    std::weak_ptr<platform::View> weak = sharedView();
    h->downLoadFile(fullPath(path), [weak, block = std::move(block)](const std::string& url) {
        auto self = std::dynamic_pointer_cast<ZEUIStatusBar>(weak.lock());
        if (!self) return;
        self->setHidden(false);
        auto page = self->curBrowser() ? self->curBrowser()->curPage() : nullptr;
        // Cleared first so that a page without the attribute does not inherit the previous page's
        // size; set before the block runs, which may read it.
        self->docksize_ = 0;
        if (page && page->xmlNode() && page->xmlNode().hasAttribute("docksize"))
            self->docksize_ = platform::doubleValue(page->xmlNode().attribute("docksize"));
        if (block) block(url);
    });
}

void ZEUIStatusBar::setNotice(const std::string& text) {
    // No notice reads as empty text, so clearing twice stops here and notice_ is non-null in the
    // branch below.
    if (text == notice()) return;
    if (text.empty()) {
        notice_->removeFromSuperview();
        notice_.reset();
        return;
    }
    auto note = std::make_shared<Notice>();
    note->text = text;
    const platform::Size size = note->line().size();
    // The padding covers the insets used in drawing. Text of 100 by 16 gives a box of 112 by 20;
    // in a bar of 800 by 24 it sits at x = 800 - 112 - 116 = 572, y = 2.
    const double width = size.width + 12, height = size.height + 4;
    // Left of the shipped bar's link icon and clock, which stay in sight.
    note->setFrame({bounds().width() - width - kNoticeRightMargin, (bounds().height() - height) / 2, width, height});
    note->setAutoresizingMask(platform::kViewMinXMargin | platform::kViewMinYMargin | platform::kViewMaxYMargin);
    if (notice_) notice_->removeFromSuperview();
    notice_ = note;
    // Last, so above the page host; the margins keep it at the right end, centred, as the bar is laid out.
    addSubview(note);
    setNeedsDisplay(true);
}

std::string ZEUIStatusBar::notice() const {
    auto* note = dynamic_cast<Notice*>(notice_.get());
    return note ? note->text : std::string();
}

// The watcher captures the bar weakly; a failing save puts up the notice, and a later call with
// false clears it through the empty text.
void ZEUIStatusBar::watchSettingsSaves() {
    std::weak_ptr<platform::View> weak = sharedView();
    savesWatch_ = shell::SettingsSaver::shared().watch([weak](bool failing) {
        if (auto self = std::dynamic_pointer_cast<ZEUIStatusBar>(weak.lock()))
            self->setNotice(failing ? kCannotSave : "");
    });
}

// Paints nothing until a page with a back colour is loaded.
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

// Gives the hidden flag, class, address, identifier and frame, as in "N, ...<...>:id {{0, 0},
// {800, 24}}", then the same for the superview, or "(null)" without one. Doubled braces in the
// format print as single ones.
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
