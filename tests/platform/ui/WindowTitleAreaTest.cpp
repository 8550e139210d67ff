// The pieces of a title area a borderless window draws itself: standard buttons, resize edges, menu bar.
#include <gtest/gtest.h>

#include "UiTestSupport.h"
#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/WindowTitleArea.h"

using namespace platform;
using namespace platform::testing;

namespace {

using WindowTitleAreaTest = HeadlessTest;

TEST(WindowResizeEdge, MovesOnlyTheDraggedEdgesWithinTheLimits) {
    using E = WindowResizeEdge;
    const Rect start(100, 100, 400, 300);
    const Size min{200, 150}, max{1000, 1000};
    struct Case {
        unsigned edges;
        Point travel;
        Rect expected;
    } cases[] = {
        {E::kRight, {50, 30}, {100, 100, 450, 300}},
        {E::kBottom, {50, 30}, {100, 100, 400, 330}},
        {E::kLeft, {-50, 0}, {50, 100, 450, 300}},
        {E::kTop, {0, 40}, {100, 140, 400, 260}},
        {E::kLeft | E::kTop, {20, 20}, {120, 120, 380, 280}},
        {E::kRight | E::kBottom, {-10, 10}, {100, 100, 390, 310}},
        // The minimum holds and the right edge stays where it was.
        {E::kLeft, {350, 0}, {300, 100, 200, 300}},
        {E::kTop, {0, 500}, {100, 250, 400, 150}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(E::resizedFrame(start, c.edges, c.travel, min, max), c.expected) << c.edges;
}

TEST_F(WindowTitleAreaTest, EdgesStayOnTopAndALaterLayoutOnlyMovesThem) {
    auto window = Window::create(Rect(100, 100, 400, 300), kWindowStyleBorderless);
    auto host = window->contentView();
    layoutWindowResizeEdges(*host);
    const auto first = host->subviews();
    ASSERT_EQ(first.size(), 8u);
    host->setFrame(Rect(0, 0, 300, 300));
    layoutWindowResizeEdges(*host);
    EXPECT_EQ(host->subviews(), first);  // the same edges in the same order, none taken out
    EXPECT_EQ(first[1]->frame().x(), 300 - WindowResizeEdge::kThickness);
    // A view added later goes below them again.
    auto later = std::make_shared<View>(Rect(0, 0, 10, 10));
    host->addSubview(later);
    layoutWindowResizeEdges(*host);
    EXPECT_EQ(host->subviews().front(), later);
    EXPECT_EQ(host->subviews().size(), 9u);
}

TEST_F(WindowTitleAreaTest, EdgesResizeAndButtonsCloseAndZoom) {
    auto window = Window::create(Rect(100, 100, 400, 300), kWindowStyleBorderless);
    window->orderFront();
    layoutWindowResizeEdges(*window->contentView());
    auto at = [&](Point screen) { return window->convertPointFromScreen(screen); };
    // The left edge: the right edge stays put.
    backend->mouseDown(*window, at({101, 250}));
    EXPECT_TRUE(window->inLiveResize());
    backend->mouseDragged(*window, at({61, 250}));
    backend->mouseUp(*window, at({61, 250}));
    EXPECT_EQ(window->frame(), Rect(60, 100, 440, 300));
    EXPECT_FALSE(window->inLiveResize());

    auto zoom =
        std::make_shared<StandardWindowButton>(StandardWindowButton::Kind::kZoom, Rect(50, 10, 12, 12));
    auto close =
        std::make_shared<StandardWindowButton>(StandardWindowButton::Kind::kClose, Rect(10, 10, 12, 12));
    window->contentView()->addSubview(zoom);
    window->contentView()->addSubview(close);
    // A press that leaves the button before the release does nothing.
    backend->mouseDown(*window, {55, 15});
    backend->mouseUp(*window, {150, 150});
    EXPECT_FALSE(window->isZoomed());
    backend->click(*window, {55, 15});
    EXPECT_TRUE(window->isZoomed());
    backend->click(*window, {15, 15});
    EXPECT_TRUE(window->isClosed());
}

TEST_F(WindowTitleAreaTest, MenuBarShowsVisibleItemsAndSendsPlainActions) {
    auto window = makeWindow();
    auto menu = std::make_shared<Menu>("main");
    auto file = menu->addItemWithTitle("文件");
    file->setSubmenu(std::make_shared<Menu>("文件"));
    file->submenu()->addItemWithTitle("新建", "newThing:");
    auto hidden = menu->addItemWithTitle("隐藏");
    hidden->setSubmenu(std::make_shared<Menu>("隐藏"));
    hidden->setHidden(true);
    menu->addItemWithTitle("无动作");  // no submenu, no action: no room
    // A submenu whose every item is hidden would open as an empty box: no room either.
    auto develop = menu->addItemWithTitle("开发");
    develop->setSubmenu(std::make_shared<Menu>("开发"));
    develop->submenu()->addItemWithTitle("查询器", "openQueries:")->setHidden(true);
    develop->submenu()->addItem(MenuItem::separatorItem());
    auto plain = menu->addItemWithTitle("刷新", "reloadThing:");
    int runs = 0;
    plain->setHandler([&](MenuItem&) { ++runs; });

    auto bar = std::make_shared<MenuBarView>(Rect(0, 0, 300, 30));
    bar->setMenu(menu);
    window->contentView()->addSubview(bar);
    auto slots = bar->slots();
    ASSERT_EQ(slots.size(), 2u);
    EXPECT_EQ(slots[0].index, 0);
    EXPECT_EQ(slots[1].index, 4);
    EXPECT_EQ(slots[1].rect.x(), slots[0].rect.maxX());
    EXPECT_EQ(bar->intrinsicWidth(), slots[1].rect.maxX());
    EXPECT_FALSE(bar->openItemAtIndex(1)) << "a hidden item";
    bar->openItemAtIndex(4);
    EXPECT_EQ(runs, 1);
    develop->submenu()->itemAtIndex(0)->setHidden(false);
    EXPECT_EQ(bar->slots().size(), 3u) << "shown again once an item shows";
    // Titles measured once are measured again when they or the font change.
    const double width = bar->intrinsicWidth();
    plain->setTitle("刷新全部");
    const double renamed = bar->intrinsicWidth();
    EXPECT_GT(renamed, width);
    bar->fontSize = 20;
    EXPECT_GT(bar->intrinsicWidth(), renamed);
}

}  // namespace

namespace {

// The largest difference of one channel between two bitmaps of the same size.
int largestChannelDifference(const Bitmap& a, const Bitmap& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((a.pixel(x, y) >> shift) & 0xff) -
                                               int((b.pixel(x, y) >> shift) & 0xff)));
    return most;
}

}  // namespace

// The buttons keep a picture of each look: drawn from it on whole pixels, at two scales, for every kind
// and pressed, they look as their paths drawn straight onto the same ground.
TEST(StandardWindowButton, KeptPicturesLookAsTheirPaths) {
    using K = StandardWindowButton::Kind;
    const Color ground = Color::fromRGB255(236, 236, 236);
    for (double scale : {1.0, 2.0})
        for (double offset : {3.0, 7.0})
            for (K kind : {K::kClose, K::kMiniaturize, K::kZoom})
                for (bool pressed : {false, true}) {
                    auto button = std::make_shared<StandardWindowButton>(kind, Rect(0, 0, 12, 12));
                    if (pressed) button->mouseDown(Event{});
                    Bitmap viewDrawn(40, 40), pathsDrawn(40, 40);
                    // The ground, then the button's place on it.
                    auto paint = [&](Bitmap& bitmap, const std::function<void(GraphicsContext&)>& button) {
                        GraphicsContext ctx(bitmap);
                        GraphicsContext::Scope scope(ctx);
                        ctx.setFillColor(ground);
                        ctx.fillRect(Rect(0, 0, 40, 40));
                        ctx.translate(offset, offset);
                        ctx.scale(scale, scale);
                        button(ctx);
                    };
                    // Twice: the first draw keeps the picture, the second draws from it.
                    for (int pass = 0; pass < 2; ++pass)
                        paint(viewDrawn, [&](GraphicsContext& ctx) {
                            button->displayRectIgnoringOpacity(button->bounds(), ctx);
                        });
                    paint(pathsDrawn, [&](GraphicsContext& ctx) {
                        ctx.concat(AffineTransform{1, 0, 0, -1, 0, 12});
                        ctx.clipToRect(Rect(0, 0, 12, 12));  // as a view's drawing is clipped to its frame
                        StandardWindowButton::drawDot(ctx, kind, pressed, Rect(0, 0, 12, 12));
                    });
                    const std::string where = "scale " + std::to_string(scale) + " offset " +
                                              std::to_string(offset) + " kind " +
                                              std::to_string(int(kind)) + (pressed ? " pressed" : "");
                    // The picture holds fill and outline blended at 8 bits, then blended once more: at most
                    // two steps of rounding apart.
                    EXPECT_LE(largestChannelDifference(viewDrawn, pathsDrawn), 2) << where;
                    // Not the ground alone: the dot is there.
                    EXPECT_NE(viewDrawn.pixel(int(offset + 6 * scale), int(offset + 6 * scale)), ground.toInt())
                        << where;
                }
}

namespace {

// The bar's pixels over an opaque ground.
std::vector<uint32_t> drawnBar(MenuBarView& bar) {
    Bitmap bitmap(200, 30);
    {
        GraphicsContext ctx(bitmap);
        GraphicsContext::Scope scope(ctx);
        ctx.setFillColor(Color::fromRGB255(236, 236, 236));
        ctx.fillRect(Rect(0, 0, 200, 30));
        bar.displayRectIgnoringOpacity(bar.bounds(), ctx);
    }
    std::vector<uint32_t> out;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) out.push_back(bitmap.pixel(x, y));
    return out;
}

std::shared_ptr<MenuBarView> barWithItems(const std::vector<std::string>& titles) {
    auto menu = std::make_shared<Menu>("main");
    for (const auto& t : titles) menu->addItemWithTitle(t, "act:");
    auto bar = std::make_shared<MenuBarView>(Rect(0, 0, 200, 30));
    bar->setMenu(menu);
    return bar;
}

}  // namespace

// A bar drawn again at the same size after its title, colour or font changed shows the change: what it
// keeps from the last draw is never drawn stale. A bar told its ground paints it itself and draws
// through a kept picture: the same pixels as the bar drawn over that ground.
TEST_F(WindowTitleAreaTest, MenuBarDrawnAgainShowsChangedTitles) {
    struct Case {
        const char* what;
        std::function<void(MenuBarView&)> change;
    };
    const Color ground = Color::fromRGB255(236, 236, 236);
    const Case cases[] = {
        {"title", [](MenuBarView& b) { b.menu()->itemAtIndex(1)->setTitle("Edit"); }},
        {"colour", [](MenuBarView& b) { b.textColor = Color::fromRGB255(200, 20, 20); }},
        {"font size", [](MenuBarView& b) { b.fontSize = 15; }},
        {"item hidden", [](MenuBarView& b) { b.menu()->itemAtIndex(0)->setHidden(true); }},
        {"ground",
         [](MenuBarView& b) {
             if (b.groundColor) b.groundColor = Color::fromRGB255(40, 40, 48);
             else b.textColor = Color::fromRGB255(20, 20, 200);
         }},
    };
    for (bool grounded : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (grounded ? " on its own ground" : ""));
            auto make = [&] {
                auto bar = barWithItems({"File", "View"});
                if (grounded) bar->groundColor = ground;
                return bar;
            };
            auto bar = make();
            const auto before = drawnBar(*bar);
            EXPECT_EQ(bar->opaqueRect(), grounded ? bar->bounds() : Rect());
            EXPECT_EQ(before, drawnBar(*barWithItems({"File", "View"})));
            EXPECT_EQ(drawnBar(*bar), before) << "drawn again unchanged";
            c.change(*bar);
            const auto after = drawnBar(*bar);
            EXPECT_NE(after, before);
            // The same as a bar drawn the first time in the changed state.
            auto fresh = make();
            c.change(*fresh);
            EXPECT_EQ(after, drawnBar(*fresh));
        }
}
