// The colour scheme switch (显示 → 配色方案) recolours every shown page, the home page included, both
// ways: the pages take their colours from the frame style sheet of the scheme, not from colours of
// their own.
#include <gtest/gtest.h>

#include <string>

#include "browser/ZEUIBrowser.h"
#include "frame/ZECommonFunction.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "tests/frame/ShellWindowTest.h"

namespace frame {
namespace {

// Dark: every channel below 0x50. Light: every channel above 0xC0.
bool dark(uint32_t p) {
    return (p & 0xFF) < 0x50 && ((p >> 8) & 0xFF) < 0x50 && ((p >> 16) & 0xFF) < 0x50;
}
bool light(uint32_t p) {
    return (p & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) > 0xC0 && ((p >> 16) & 0xFF) > 0xC0;
}

class ColorScheme : public ShellWindowTest {
  protected:
    void choose(long tag) {
        auto schemes = first->menu()->itemWithTag(2)->submenu()->itemWithTitle("配色方案")->submenu();
        ASSERT_TRUE(schemes);
        ASSERT_TRUE(platform::Application::shared().sendAction("doFrameColorScheme:", nullptr, schemes->itemWithTag(tag)));
        kit.waitUntil([] { return false; }, 300);
    }
    // A point of the widget's own area on the window.
    uint32_t pixelOf(const std::string& name, double fx, double fy) {
        auto page = ZECommonFunction::curBrowser() ? ZECommonFunction::curBrowser()->curPage() : nullptr;
        auto view = page ? page->getWidgets(name) : nullptr;
        EXPECT_TRUE(view) << name;
        if (!view) return 0;
        const platform::Rect b = view->bounds();
        return kit::opaquePixel(*first, *view, {b.x() + b.width() * fx, b.y() + b.height() * fy});
    }
};

TEST_F(ColorScheme, TheSwitchRecoloursTheHomePageTheQuoteListAndTheKLineBothWays) {
    ASSERT_TRUE(kit.waitUntil([&] {
        auto host = ZECommonFunction::curBrowser();
        return host && host->curPage() && host->curPage()->getWidgets("userstock");
    })) << "no home page";
    struct Probe {
        const char* widget;
        double x, y;
    };
    const Probe home[] = {{"userstock", 0.5, 0.6}, {"sectors", 0.8, 0.5}};
    for (long tag : {12L, 0L, 12L}) {
        SCOPED_TRACE(tag);
        choose(tag);
        kit::snapshot(*first, "scheme-" + std::to_string(tag) + "-home.png");
        for (const Probe& p : home) {
            const uint32_t px = pixelOf(p.widget, p.x, p.y);
            EXPECT_TRUE(tag == 12 ? dark(px) : light(px)) << p.widget << " " << std::hex << px;
        }
    }
    // Pages opened in this tab follow the scheme as it is, and the switch back: the quote list, and the
    // K-line's period bar.
    const struct {
        const char* url;
        const char* png;
        Probe probe;
    } pages[] = {
        {"etc/pages/f5/quotelist.xml", "quotelist", {"quotes", 0.5, 0.98}},
        {"etc/pages/chart/kline.xml", "kline", {"cycles", 0.97, 0.5}},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.url);
        choose(12);
        ZECommonFunction::getInstance().navigate(std::string(p.url) + "?targetbrowser=curtab");
        ASSERT_TRUE(kit.waitUntil([&] {
            auto host = ZECommonFunction::curBrowser();
            auto page = host ? host->curPage() : nullptr;
            return page && page->getWidgets(p.probe.widget);
        }));
        kit.waitUntil([] { return false; }, 800);
        for (long tag : {12L, 0L}) {
            SCOPED_TRACE(tag);
            if (tag == 0) choose(0);
            kit::snapshot(*first, "scheme-" + std::to_string(tag) + "-" + p.png + ".png");
            const uint32_t px = pixelOf(p.probe.widget, p.probe.x, p.probe.y);
            EXPECT_TRUE(tag == 12 ? dark(px) : light(px)) << std::hex << px;
        }
    }
}

}  // namespace
}  // namespace frame
