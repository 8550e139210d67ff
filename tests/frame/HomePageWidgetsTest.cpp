// The home page's two widgets in a page: the two-line tag button (its point, its fonts by size, its
// title split) and the drawn left panel (gradient stops, F1 badge, shade, item clicks), probed in
// renders; and the shipped home page with both.
#include <gtest/gtest.h>

#include <string>

#include "frame/ZEUIHomePageButton.h"
#include "frame/ZEUIHomePageLeftView.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEStyleConfigure.h"

namespace {

kit::PageKitOptions noLogin() {
    kit::PageKitOptions o;
    o.logIn = false;
    return o;
}

std::string homePage(int panelHeight) {
    return R"X(<page name="home"><script>var hits = [];</script>
        <homepageleftview name="left" stringService="hits.push('service')" stringMobileApp="hits.push('app')"
            stringInvest="hits.push('invite')" mousedown="hits.push('down')" click="hits.push('click')"
            mouseup="hits.push('up')"/>
        <homepagebutton name="b" type="0" title="行情报价,沪深全部" backcolor="#2F6DB5" forecolor="#FFFFFF"
            click="hits.push('button')"/>
        <homepagebutton name="plain" type="0" title="一,二,三" upText="上" downText="下"/>
        <constraints>
            <vfl format="H:|-(0)-[left(180)]-(20)-[b(168)]" views="left,b"/>
            <vfl format="H:[left]-(20)-[plain(168)]" views="left,plain"/>
            <vfl format="V:|-(0)-[left()X" + std::to_string(panelHeight) + R"X()]" views="left"/>
            <vfl format="V:|-(20)-[b(52)]-(10)-[plain(52)]" views="b,plain"/>
        </constraints></page>)X";
}

// Red, green and blue of a probe (red in the low byte).
struct Rgb {
    int r, g, b;
};
Rgb rgb(uint32_t p) {
    return {int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)};
}
void expectNear(uint32_t pixel, Rgb want, const std::string& what, int tolerance = 6) {
    const Rgb got = rgb(pixel);
    EXPECT_TRUE(std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
                std::abs(got.b - want.b) <= tolerance)
        << what << ": " << got.r << "," << got.g << "," << got.b;
}

TEST(HomePageWidgets, UpperFontFollowsTheRoundedSize) {
    auto& style = widgets::ZEStyleConfigure::instance();
    struct Case {
        double size;
        const char* font;
    } cases[] = {{14.4, "font14"}, {14.5, "font14"}, {15.5, "font16"}, {16, "font16"}, {11, "font11"},
                 {400, "default"}};
    for (const Case& c : cases)
        EXPECT_EQ(frame::ZEUIHomePageButton::namedFontForSize(c.size), style.fontByName(c.font)) << c.size;
}

TEST(HomePageWidgets, ButtonSplitsItsTitleAndDrawsATag) {
    kit::PageKit kit(noLogin());
    auto page = kit.open(homePage(700), {400, 700});
    ASSERT_TRUE(page);
    auto b = std::dynamic_pointer_cast<frame::ZEUIHomePageButton>(page->getWidgets("b"));
    auto plain = std::dynamic_pointer_cast<frame::ZEUIHomePageButton>(page->getWidgets("plain"));
    ASSERT_TRUE(b && plain);
    EXPECT_EQ(b->upText, "行情报价");
    EXPECT_EQ(b->downText, "沪深全部");
    EXPECT_EQ(b->upFont, widgets::ZEStyleConfigure::instance().fontByName("font16"));
    EXPECT_EQ(plain->upText, "上");  // two commas: the page's own lines stay
    EXPECT_EQ(plain->downText, "下");
    kit.render("home-widgets.png");

    // The button at (200, 20, 168, 52): its body ends at w - 10.5, the point reaches w - 5.5 at mid height.
    const Rgb blue{0x2F, 0x6D, 0xB5};
    expectNear(kit.pixel(200 + 150, 22), blue, "body");
    expectNear(kit.pixel(200 + 168 - 8, 20 + 26), blue, "point");
    const Rgb pageColour = rgb(kit.pixel(390, 22));
    expectNear(kit.pixel(200 + 168 - 8, 22), pageColour, "beside the point, top");
    expectNear(kit.pixel(200 + 168 - 4, 20 + 26), pageColour, "beyond the point");
    // The upper line sits in the top three quarters, the lower one below it: white text on blue.
    auto whiteIn = [&](int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += rgb(kit.pixel(x, y)).r > 200;
        return n;
    };
    const platform::Rect up = b->upperLineRect();
    EXPECT_GT(whiteIn(204, 20 + int(up.y()), 300, 20 + int(up.maxY())), 20);
    EXPECT_GT(b->lowerLinePoint().y, up.y());
}

TEST(HomePageWidgets, LeftPanelDrawsItsGradientBadgeAndShade) {
    kit::PageKit kit(noLogin());
    for (int height : {700, 500}) {
        SCOPED_TRACE(height);
        auto page = kit.open(homePage(height), {400, 700});
        ASSERT_TRUE(page);
        kit.render("home-left-" + std::to_string(height) + ".png");
        // Stops across x = 0 .. 170 of the top block, and the white strip.
        expectNear(kit.pixel(0, 100), {152, 185, 230}, "stop 0");
        expectNear(kit.pixel(34, 100), {189, 212, 246}, "stop 0.2");
        expectNear(kit.pixel(68, 100), {205, 224, 254}, "stop 0.4");
        expectNear(kit.pixel(110, 100), {187, 211, 245}, "stop 0.65");
        expectNear(kit.pixel(169, 100), {150, 182, 233}, "stop 1", 8);
        expectNear(kit.pixel(175, 100), {255, 255, 255}, "strip");
        if (height == 700) {
            // The F1 badge at (20, h - 152), its orange around the text.
            expectNear(kit.pixel(21, height - 151), {230, 96, 32}, "badge");
            // The invite box's gradient: orange-yellow at the top, darker at the bottom.
            const Rgb top = rgb(kit.pixel(60, height - 79)), bottom = rgb(kit.pixel(60, height - 59));
            EXPECT_GT(top.g, bottom.g + 40);
            // No shade under the top block.
            expectNear(kit.pixel(60, 441), rgb(kit.pixel(60, 460)), "no shade", 3);
        } else {
            // The shade darkens the row under the top block; the top block covers the items above 440.
            EXPECT_LT(rgb(kit.pixel(60, 441)).g + 10, rgb(kit.pixel(60, 439)).g);
            expectNear(kit.pixel(21, height - 151), rgb(kit.pixel(21, 100)), "badge covered", 4);
        }
    }
}

TEST(HomePageWidgets, LeftPanelItemsRunTheirScripts) {
    kit::PageKit kit(noLogin());
    auto page = kit.open(homePage(700), {400, 700});
    ASSERT_TRUE(page);
    kit.render("home-left-clicks.png");
    const int h = 700;
    struct Case {
        platform::Point at;
        const char* hits;
    } cases[] = {
        {{30, h - 144.0}, "service,up"},
        {{40, h - 110.0}, "app,up"},
        {{11, h - 80.0}, "invite,up"},       // the invite box's edge
        {{60, h - 49.0}, "up"},              // the separator between invite and disclaimer
        {{60, h - 16.0}, "up"},              // the disclaimer has no script here
        {{60, 200}, "up"},                   // outside the items: no press or click script
        {{250, 40}, "button"},               // the home button keeps the button's click
    };
    for (const Case& c : cases) {
        page->scriptobj()->evaluate("hits = []");
        kit.click(c.at);
        EXPECT_EQ(page->scriptobj()->evaluate("hits.join(',')").stringValue(), c.hits)
            << c.at.x << "," << c.at.y;
    }
}

// The shipped home page: the panel, its buttons and the watch list.
TEST(HomePageWidgets, TheHomePageShowsThePanelButtonsAndWatchList) {
    kit::PageKit kit;
    auto page = kit.loadFile(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/monitor_06/monitor_06.xml");
    ASSERT_TRUE(page);
    kit.show(page, {1000, 700});
    ASSERT_TRUE(kit.waitUntil([&] { return page->getWidgets("userstock") != nullptr; }));
    kit.render("home-page.png");
    EXPECT_TRUE(std::dynamic_pointer_cast<frame::ZEUIHomePageLeftView>(page->getWidgets("leftpanel")));
    EXPECT_TRUE(std::dynamic_pointer_cast<frame::ZEUIHomePageButton>(page->getWidgets("hbquote")));
    expectNear(kit.pixel(2, 600), {152, 185, 230}, "panel");
    expectNear(kit.pixel(100, 24 + 10), {0x2F, 0x6D, 0xB5}, "first home button");
}

}  // namespace
