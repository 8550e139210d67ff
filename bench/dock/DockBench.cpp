// One live-resize frame of a window's root dock view with 16 tab groups and 100 tabs: the tree laid
// out again, then its split bars and tab strips drawn; against filling the same tab rectangles and
// drawing the same titles with plain platform paths and text layouts, in interleaved rounds.
// Goal: at most 1.5 times the reference.
// And x-actions routed through a design panel's objects tree: 10,000 key/value actions, each linked to
// three of the panel's 200 query-bound views, sent through the panel root, against calling the same
// receivers directly. Goal: at most 3 times the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/TestStartUp.h"
#include "xbase/MainFrameColor.h"
#include "xbase/XActionPacket.h"
#include "xbase/XView.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace {

// Sixteen groups share 100 tabs round robin, so groups 0 to 3 hold seven tabs each and groups 4 to
// 15 hold six.
constexpr int kGroups = 16;
constexpr int kTabs = 100;
constexpr double kWidth = 1600, kHeight = 1000;

// Holds the docked window and the list of what its strips show, so that frame() and plain() work
// on the same tabs and draw into the same bitmap. The constructor docks the tabs, runs one frame
// and only then reads the tab rectangles.
struct Window {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<dock::ZEUIDockView> root;
    std::vector<std::shared_ptr<dock::ZEUIDockViewInfo>> tabs;
    platform::Bitmap bitmap{static_cast<int>(kWidth), static_cast<int>(kHeight)};
    // What the reference draws: each shown tab's rectangle in the window and its title.
    struct Item {
        platform::Rect rect;
        std::string title;
    };
    // Filled once by the constructor and not refreshed, so the reference keeps the rectangles of
    // the first frame.
    std::vector<Item> items;
    int frames = 0;

    Window() {
        // The random number gives each run its own data folder, so runs at the same time do not
        // share one.
        folder =
            std::filesystem::temp_directory_path() / ("bench-dock-" + std::to_string(std::random_device{}()));
        startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
        shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
        xbase::SetFrameColorScheme(0, 0);
        root = std::make_shared<dock::ZEUIDockView>();
        root->setFrame({0, 0, kWidth, kHeight});
        const char* titles[] = {"行情报价", "个股资讯", "新标签页", "F10 资料", "自选股", "板块监控"};
        for (int i = 0; i < kTabs; ++i)
            tabs.push_back(dock::ZEUIDockViewInfo::create(&platform::View::staticClass(),
                                                          "Tab" + std::to_string(i),
                                                          titles[i % 6] + std::to_string(i)));
        // Tab 0 has to go in first, because docking needs a tab that is already in the tree. The
        // loop below docks tab g beside tab g / 2, which is below g and so already placed: tab 5
        // goes beside tab 2, with side code 2 + 5 % 4 = 3.
        root->addViewInfo(tabs[0]);
        // Each new group beside an earlier one, on alternating sides.
        for (int g = 1; g < kGroups; ++g)
            root->dockHead->dockViewInfo(tabs[static_cast<size_t>(g)], tabs[static_cast<size_t>(g / 2)].get(),
                                         static_cast<uint64_t>(2 + g % 4), 0.5);
        // The remaining tabs join the group started by tab i % 16: tab 37 joins tab 5.
        for (int i = kGroups; i < kTabs; ++i)
            root->dockHead->tabViewInfo(tabs[static_cast<size_t>(i)],
                                        tabs[static_cast<size_t>(i % kGroups)].get());
        // Must run before the items are gathered, since the rectangles read below are those of the
        // laid-out strips. It is frame 1, so the width is 1599.
        frame();
        for (const auto& view : root->subviews()) {
            auto group = std::dynamic_pointer_cast<dock::ZEUIDockView>(view);
            if (!group || !group->viewTab || !group->dockInfo()) continue;
            const auto& strip = group->viewTab;
            // Takes only the tabs the strip shows: at most showTabCount of them from firstTabIndex
            // on, and none past the last tab.
            for (int64_t i = strip->firstTabIndex; i - strip->firstTabIndex < strip->showTabCount &&
                                                   i < static_cast<int64_t>(strip->tabNumber());
                 ++i) {
                auto info = strip->getDockViewInfoByTabIndex(i);
                platform::Rect r = info->rectTabItem;
                // The tab rectangle is relative to its strip, and the strip to its group. Adding
                // both origins gives the position in the root view, which is where frame() draws
                // it.
                r.origin.x += group->frame().x() + strip->frame().x();
                r.origin.y += group->frame().y() + strip->frame().y();
                items.push_back({r, info->title()});
            }
        }
    }
    // The views, the tabs and then the services are released by hand because the folder is removed
    // in this body, before members are destroyed on their own. Otherwise the services would still
    // be alive while their data folder disappears. The error_code overload reports a failed
    // removal instead of throwing from a destructor.
    ~Window() {
        root.reset();
        tabs.clear();
        startUp.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // A live-resize step: the width changes by a point, the tree lays out, bars and strips draw.
    void frame() {
        // The width alternates between 1599 on odd frames and 1600 on even ones, so no frame
        // repeats the size of the one before and the layout has work to do each time.
        root->setFrame({0, 0, kWidth - (++frames & 1), kHeight});
        platform::GraphicsContext ctx(bitmap);
        // drawRect is handed no context, so this scope is what leads the views to the bitmap.
        // plain() sets up the same two objects, which keeps that cost on both sides.
        platform::GraphicsContext::Scope scope(ctx);
        for (const auto& view : root->subviews()) {
            if (auto bar = std::dynamic_pointer_cast<dock::ZEUIDockSplitView>(view)) {
                ctx.save();
                // Each view draws in its own coordinates. The save and restore around the shift
                // keep one view's offset from adding to the next one's.
                ctx.translate(bar->frame().x(), bar->frame().y());
                bar->drawRect(bar->bounds());
                ctx.restore();
            } else if (auto group = std::dynamic_pointer_cast<dock::ZEUIDockView>(view);
                       group && group->viewTab) {
                const auto& strip = group->viewTab;
                ctx.save();
                ctx.translate(group->frame().x() + strip->frame().x(),
                              group->frame().y() + strip->frame().y());
                strip->drawRect(strip->bounds());
                ctx.restore();
            }
        }
    }

    // Fills each recorded rectangle and draws its title 18 points in from the left, ending 6
    // points before the right edge: a tab 100 wide at x 200 has its title from 218 to 294. Longer
    // titles are cut with an ellipsis, so the text layout has truncation to do.
    void plain() {
        platform::GraphicsContext ctx(bitmap);
        platform::GraphicsContext::Scope scope(ctx);
        platform::TextAttributes attrs;
        attrs.font = platform::Font::fontWithName("Helvetica Neue", 13);
        attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
        ctx.setFillColor(platform::Color::fromInt(0xFFFFFFFF));
        for (const Item& item : items) {
            ctx.fillPath(platform::BezierPath::rect(item.rect));
            platform::AttributedString(item.title, attrs)
                .drawInRect(ctx, {item.rect.x() + 18, item.rect.y() + 4, item.rect.width() - 24, 16});
        }
    }
};

// Built on first use and then shared, so the benchmarks can run alone or in any order, and later
// ones carry on with the same frame count.
Window& window() {
    static Window w;
    return w;
}

void BM_DockLiveResizeFrame(benchmark::State& state) {
    for (auto _ : state) window().frame();
}
BENCHMARK(BM_DockLiveResizeFrame)->Unit(benchmark::kMicrosecond);

void BM_PlainTabRectanglesAndTitles(benchmark::State& state) {
    for (auto _ : state) window().plain();
}
BENCHMARK(BM_PlainTabRectanglesAndTitles)->Unit(benchmark::kMicrosecond);

void BM_DockFrameVsPlainRatio(benchmark::State& state) {
    Window& w = window();
    for (auto _ : state)
        bench::Report(
            "a live-resize frame of a root dock view, 16 groups and 100 tabs (layout, bars, strips)",
            "the same tab rectangles and titles drawn with plain paths and text layouts",
            bench::Measure([&] { w.frame(); }, [&] { w.plain(); }), bench::AtMost(1.5));
}
// One iteration is enough, because bench::Measure repeats both sides in its own rounds.
BENCHMARK(BM_DockFrameVsPlainRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// ---- routing through a panel's objects tree

constexpr int kObjects = 200;
constexpr int kActions = 10000;
// One pass makes 10,000 * 3 = 30,000 deliveries. This must stay well below kObjects, as the
// constructor keeps drawing until it has this many accepted receivers.
constexpr int kReceivers = 3;

// Builds one set of actions and receivers for two ways of delivery: route() sends each action in
// at the panel root, call() goes straight to the views noted for it. actions and direct run in
// parallel, so direct[a] belongs to actions[a]. The raw pointers in direct stay valid because
// views owns what they point to.
struct RoutingPanel {
    std::shared_ptr<dock::ZEUIDockView> root = std::make_shared<dock::ZEUIDockView>();
    std::vector<std::shared_ptr<xbase::XView>> views;
    std::vector<std::shared_ptr<xbase::XActionPacket>> actions;
    // Each action's receivers, resolved once, for the direct calls.
    std::vector<std::vector<xbase::XView*>> direct;

    RoutingPanel() {
        window();  // the terminal's services
        root->setFrame({0, 0, 800, 600});
        // The tab is created with the dock view class, so the view it yields can be cast to a dock
        // view and take the objects.
        auto tab = dock::ZEUIDockViewInfo::create(&dock::ZEUIDockView::staticClass(), "Dock", "Dock");
        root->addViewInfo(tab);
        auto surface = std::dynamic_pointer_cast<dock::ZEUIDockView>(tab->getAppView(false));
        std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> packets;
        for (int i = 0; i < kObjects; ++i) {
            auto view = std::make_shared<xbase::XView>();
            // Each view registers the same type, value and key that the actions below carry, so a
            // view is ready for whichever action picks it.
            view->registerReciveXAction(
                xbase::kXActionKeyValue,
                std::make_shared<xbase::XActionPacket_StringForKey>("600000.SH", "ZelkCode"), "代码");
            // Packet and view are linked both ways: the packet holds the view it stands for, and
            // the view leads back to the packet, whose ID the sort below reads.
            auto packet = std::make_shared<xbase::ZEUIDesignObjectPacket>();
            packet->setObject(view);
            packet->stringObjectID = packet->stringObjectName = "对象-" + std::to_string(i);
            // A grid of 20 columns with 40 point cells: object 47 is in column 7, row 2, at (280,
            // 80). The 200 objects cover 800 by 400 points and fit the root.
            packet->rectFrame = {static_cast<double>(i % 20) * 40, static_cast<double>(i / 20) * 40, 40, 40};
            view->setObjectPacket(packet);
            surface->addObject(packet);
            views.push_back(view);
            packets.push_back(packet);
        }
        // Comes after the loop so that the tree is made from all the objects.
        root->createObjectsTree();
        // The fixed seed picks the same receivers in every run, which keeps results comparable.
        std::mt19937 random(7);
        for (int a = 0; a < kActions; ++a) {
            auto action = std::make_shared<xbase::XActionPacket>(
                xbase::kXActionKeyValue,
                std::make_shared<xbase::XActionPacket_StringForKey>("600000.SH", "ZelkCode"), std::nullopt);
            std::vector<xbase::XView*> receivers;
            while (receivers.size() < kReceivers) {
                // Gives 1 to 199 and so leaves out view 0, which route() uses as the sender.
                const size_t k = 1 + random() % (kObjects - 1);
                // A view is noted only when the action accepts its packet; a refused draw is
                // repeated. This keeps the direct list equal to the action's own receivers.
                if (action->addReceiveObject(packets[k])) receivers.push_back(views[k].get());
            }
            // Delivered in the order of the panel, as routing does.
            std::sort(receivers.begin(), receivers.end(), [&](xbase::XView* x, xbase::XView* y) {
                // Compares the numbers after the prefix, not the texts, which would put object 10
                // before object 9. The conversion relies on every ID being the prefix followed by
                // digits, as set above.
                return std::stoi(x->objectPacket()->stringObjectID->substr(std::string("对象-").size())) <
                       std::stoi(y->objectPacket()->stringObjectID->substr(std::string("对象-").size()));
            });
            actions.push_back(std::move(action));
            direct.push_back(std::move(receivers));
        }
    }
    void route() {
        const platform::Object* sender = views[0].get();
        for (const auto& action : actions) root->doXAction(action, sender);
    }
    // Passes the same action objects to the same receivers in the same order as route(), so what
    // differs is the way through the tree.
    void call() {
        for (size_t a = 0; a < actions.size(); ++a)
            for (xbase::XView* view : direct[a]) view->receiveXAction(actions[a]);
    }
};

// The constructor calls window(), so the window is complete before the panel is. Statics are
// destroyed in reverse order, so the panel goes first, while the services still exist.
RoutingPanel& routingPanel() {
    static RoutingPanel p;
    return p;
}

// One iteration is a whole pass over the 10,000 actions, so the time shown is per pass and not per
// action.
void BM_RouteXActionsThroughPanel(benchmark::State& state) {
    for (auto _ : state) routingPanel().route();
}
BENCHMARK(BM_RouteXActionsThroughPanel)->Unit(benchmark::kMillisecond);

void BM_CallXActionReceiversDirectly(benchmark::State& state) {
    for (auto _ : state) routingPanel().call();
}
BENCHMARK(BM_CallXActionReceiversDirectly)->Unit(benchmark::kMillisecond);

void BM_RoutingVsDirectRatio(benchmark::State& state) {
    RoutingPanel& p = routingPanel();
    for (auto _ : state)
        bench::Report("10,000 x-actions routed through a 200-object panel's objects tree",
                      "the same receivers called directly",
                      bench::Measure([&] { p.route(); }, [&] { p.call(); }), bench::AtMost(3));
}
BENCHMARK(BM_RoutingVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
