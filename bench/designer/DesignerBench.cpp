// One drag step of a designed object on a design panel of 200 designed labels: the mouse event moves
// the selection, the canvas refreshes the objects tree, then the panel (views and canvas) and the tree
// are drawn; against drawing the same panel's views alone, in interleaved rounds.
// Goal: at most 2 times the reference.
// Selecting the 200 designed objects in turn with the property inspector open (canvas, inspector page
// refill, tree, each drawn) against the canvas's selection and redraw alone (the panel's views under
// the transparent canvas redraw with it, as in a window).
// Goal: at most 3 times the reference.
// Applying one colour row on the data list's inspector page (the row's value written into the list,
// the list laid out again and redrawn, 500 rows in its table) against redrawing the same list alone.
// Goal: at most 1.3 times the reference.
// Switching a designed panel of 200 objects (lists, labels and button strips) from design to run mode
// (the badge's toggle and the first frame of the running panel) against creating the same objects
// through their library entries and pages and drawing them, in interleaved rounds.
// Goal: at most 1.5 times the reference.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "designer/DesignViewColor.h"
#include "designer/XListObjectPropertyView.h"
#include "designer/ZEUIDesignObject.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignPanView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/TestStartUp.h"
#include "tests/xviews/ListFixtures.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/MainFrameColor.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListView.h"

namespace {

constexpr int kObjects = 200;
constexpr double kWidth = 1400, kHeight = 900;

struct Panel {
    std::filesystem::path folder;
    std::unique_ptr<frame::StartUp> startUp;
    std::shared_ptr<dock::ZEUIDesignMainView> panel;
    std::shared_ptr<designer::ZEUIDesignPanView> canvas;
    std::shared_ptr<designer::ZEUIDesignObjectsTreePanelView> tree;
    std::shared_ptr<xbase::ZEUIDesignObjectPacket> selected;
    std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> packets;
    std::shared_ptr<designer::ZEUIDesignedUtility> inspector;
    platform::Bitmap inspectorBitmap{300, 500};
    size_t next = 0;
    platform::Bitmap bitmap{static_cast<int>(kWidth), static_cast<int>(kHeight)};
    platform::Bitmap treeBitmap{300, 600};
    platform::Point grab;
    int steps = 0;

    Panel() {
        folder = std::filesystem::temp_directory_path() / ("bench-designer-" + std::to_string(std::random_device{}()));
        startUp = std::make_unique<frame::StartUp>(kit::testStartUpOptions(folder / "data"));
        shell::ZEAppSession::defaultSession().setSessionItem("onlytab", "NO", false);
        xbase::SetFrameColorScheme(0, 0);
        designer::setDesignViewColorScheme(0);
        auto info = dock::ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(), "DesignedPanel1", "P");
        panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(false));
        panel->setFrame({0, 0, kWidth, kHeight});
        canvas = std::dynamic_pointer_cast<designer::ZEUIDesignPanView>(panel->designView());
        tree = std::make_shared<designer::ZEUIDesignObjectsTreePanelView>();
        tree->setFrame({0, 0, 300, 600});
        auto surface = panel->surface();
        const auto& label = designer::designLibraryEntries()[11];
        for (int i = 0; i < kObjects; ++i) {
            const platform::Point at{100.0 + (i % 10) * 120, 30.0 + (i / 10) * 40};
            auto packet = designer::CreateDesignObjectFromLibraryEntry(label, surface, surface.get(), i + 1, at);
            surface->addObject(packet);
            packets.push_back(packet);
            if (i == 55) selected = packet;
        }
        canvas->setViewDock(surface);
        canvas->createObjectsTree();
        canvas->setSelectedObjectPacket(selected);
        const platform::Rect o = selected->rectPostionInMainFrame;
        grab = {o.x() + 40, o.y() + 10};
        canvas->mouseDown(platform::Event::mouse(platform::EventType::kLeftMouseDown, grab));
    }
    ~Panel() {
        canvas.reset();
        panel.reset();
        tree.reset();
        startUp.reset();
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }

    // The inspector panel: made last, it is the one the canvas tells.
    void openInspector() {
        if (inspector) return;
        inspector = std::make_shared<designer::ZEUIDesignedUtility>();
        inspector->setFrame({0, 0, 300, 500});
    }
    // The transparent canvas redraws over the panel's views, so the views under it redraw too.
    void drawCanvas() { drawPanel(); }
    // The next object selected with the inspector and the tree following; all three drawn.
    void selectNext() {
        designer::ZEUIDesignedUtility::installInspectorHook();
        canvas->setSelectedObjectPacket(packets[next++ % packets.size()]);
        drawCanvas();
        platform::GraphicsContext ctx(inspectorBitmap);
        inspector->displayRectIgnoringOpacity(inspector->bounds(), ctx);
        platform::GraphicsContext tctx(treeBitmap);
        tree->displayRectIgnoringOpacity(tree->bounds(), tctx);
    }
    // The reference: the canvas's selection and drawing with no inspector told.
    void selectNextAlone() {
        designer::ZEUIDesignPanView::setInspectorHook(nullptr);
        canvas->setSelectedObjectPacket(packets[next++ % packets.size()]);
        drawCanvas();
    }

    void drawPanel() {
        platform::GraphicsContext ctx(bitmap);
        panel->displayRectIgnoringOpacity(panel->bounds(), ctx);
    }
    // The drag step: the event, then the redrawn panel with its canvas and the tree.
    void step() {
        const double dx = (++steps & 1) ? 3 : 0;
        canvas->mouseDragged(
            platform::Event::mouse(platform::EventType::kLeftMouseDragged, {grab.x + dx, grab.y + 1}));
        drawPanel();
        platform::GraphicsContext ctx(treeBitmap);
        tree->displayRectIgnoringOpacity(tree->bounds(), ctx);
    }
    // The reference: the panel's surface and its views alone.
    void plain() {
        platform::GraphicsContext ctx(bitmap);
        panel->surface()->displayRectIgnoringOpacity(panel->surface()->bounds(), ctx);
    }
};

Panel& panel() {
    static Panel p;
    return p;
}

void BM_DesignerDragStep(benchmark::State& state) {
    for (auto _ : state) panel().step();
}
BENCHMARK(BM_DesignerDragStep)->Unit(benchmark::kMicrosecond);

void BM_PanelViewsAlone(benchmark::State& state) {
    for (auto _ : state) panel().plain();
}
BENCHMARK(BM_PanelViewsAlone)->Unit(benchmark::kMicrosecond);

void BM_DesignerDragStepVsViewsRatio(benchmark::State& state) {
    Panel& p = panel();
    for (auto _ : state)
        bench::Report("one drag step of a designed object on a panel of 200 (event, canvas, tree, redraw)",
                      "the same panel's views redrawn alone", bench::Measure([&] { p.step(); }, [&] { p.plain(); }),
                      bench::AtMost(2));
}
BENCHMARK(BM_DesignerDragStepVsViewsRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_SelectWithInspectorVsCanvasRatio(benchmark::State& state) {
    Panel& p = panel();
    p.openInspector();
    for (auto _ : state)
        bench::Report("selecting designed objects of a panel of 200 in turn (canvas, inspector page refill, tree)",
                      "the canvas selection alone",
                      bench::Measure([&] { p.selectNext(); }, [&] { p.selectNextAlone(); }), bench::AtMost(3));
    designer::ZEUIDesignedUtility::installInspectorHook();
}
BENCHMARK(BM_SelectWithInspectorVsCanvasRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// A designed data list of 500 rows with its inspector page; uses the panel's start-up.
struct ListPage {
    std::shared_ptr<xviews::XListView> list;
    std::shared_ptr<designer::XListObjectPropertyView> page;
    std::shared_ptr<xbase::ZEUIColorWell> well;
    platform::Bitmap bitmap{600, 900};
    int flip = 0;

    ListPage() {
        (void)panel();
        const auto& entry = designer::designLibraryEntries()[6];  // "XList"
        auto host = std::make_shared<platform::View>(platform::Rect{0, 0, 600, 900});
        auto packet = designer::CreateDesignObjectFromLibraryEntry(entry, host, host.get(), 1, {300, 450});
        list = std::dynamic_pointer_cast<xviews::XListView>(packet->object());
        list->setFrame({0, 0, 600, 900});
        list->useSystemColorScheme = false;
        list->setTbDataPacket(xviewstest::quotes(500));
        keep = host;
        page = std::make_shared<designer::XListObjectPropertyView>();
        page->setClass(packet->viewClass, packet->propertyClass);
        page->setObject(packet);
        page->setFrame({0, 0, 300, 1200});
        well = std::static_pointer_cast<xbase::ZEUIColorWell>(page->packetForKey("ListBackground")->control);
    }
    void draw() {
        platform::GraphicsContext ctx(bitmap);
        list->displayRectIgnoringOpacity(list->bounds(), ctx);
    }
    // The colour the user picks lands in the well, which sends its action; then the list redraws.
    void applyColour() {
        well->setColor((++flip & 1) ? 0xffd0e0ff : 0xffffffff);
        page->doSetProperty(well);
        draw();
    }
    std::shared_ptr<platform::View> keep;
};

ListPage& listPage() {
    static ListPage p;
    return p;
}

void BM_ListColourRowVsRedrawRatio(benchmark::State& state) {
    ListPage& p = listPage();
    for (auto _ : state)
        bench::Report("one colour row applied on the list page (write, re-layout, redraw of a 500-row list)",
                      "the same list redrawn alone", bench::Measure([&] { p.applyColour(); }, [&] { p.draw(); }),
                      bench::AtMost(1.3));
}
BENCHMARK(BM_ListColourRowVsRedrawRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

// A panel of 200 designed objects of three kinds, as the designer leaves it, in edit mode; uses the
// panel's start-up.
struct RunSwitch {
    static constexpr int kTitles[] = {6, 11, 15};  // "XList", "XLabel", "XToolbar"
    std::shared_ptr<dock::ZEUIDesignMainView> panel;
    std::vector<std::shared_ptr<designer::ZEUIDesignObjectView>> pages;
    // The reference's panels, let go outside the timing (after each run of the figure).
    std::vector<std::shared_ptr<platform::View>> made;
    platform::Bitmap bitmap{static_cast<int>(kWidth), static_cast<int>(kHeight)};

    RunSwitch() {
        (void)::panel();
        auto info =
            dock::ZEUIDockViewInfo::create(&dock::ZEUIDesignMainView::staticClass(), "DesignedPanel2", "R");
        panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(false));
        panel->setFrame({0, 0, kWidth, kHeight});
        auto canvas = std::dynamic_pointer_cast<designer::ZEUIDesignPanView>(panel->designView());
        auto surface = panel->surface();
        for (const auto& p : create(surface)) surface->addObject(p);
        canvas->setViewDock(surface);
        canvas->createObjectsTree();
        // One page per kind, made as the inspector makes it.
        for (int i = 0; i < 3; ++i) {
            const auto& p = surface->getObjectsArray()[static_cast<size_t>(i)];
            auto page = std::dynamic_pointer_cast<designer::ZEUIDesignObjectView>(p->propertyClass->create());
            page->setClass(p->viewClass, p->propertyClass);
            pages.push_back(page);
        }
        draw(*panel);
    }
    // The 200 objects made from their library entries on the target, as drops at their places.
    static std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> create(
        const std::shared_ptr<platform::View>& target) {
        std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> out;
        const auto& entries = designer::designLibraryEntries();
        for (int i = 0; i < kObjects; ++i) {
            const auto& entry = entries[static_cast<size_t>(kTitles[i % 3])];
            const platform::Point at{100.0 + (i % 10) * 120, 30.0 + (i / 10) * 40};
            out.push_back(
                designer::CreateDesignObjectFromLibraryEntry(entry, target, target.get(), i + 1, at));
        }
        return out;
    }
    void draw(platform::View& view) {
        platform::GraphicsContext ctx(bitmap);
        view.displayRectIgnoringOpacity(view.bounds(), ctx);
    }
    // The badge's toggle into run mode and the running panel's first frame.
    void run() {
        panel->mouseDownOnAuxiliaryMainTab({});
        draw(*panel);
    }
    // Back to edit mode, and the reference's panels let go: both outside the timing.
    void settle() {
        panel->mouseDownOnAuxiliaryMainTab({});
        draw(*panel);
        made.clear();
    }
    // The reference: the same objects made from their entries on a plain view, each loaded into its
    // class's page, then drawn.
    void createDirectly() {
        auto host = std::make_shared<platform::View>(platform::Rect{0, 0, kWidth, kHeight});
        const auto packets = create(host);
        for (size_t i = 0; i < packets.size(); ++i) pages[i % 3]->setObject(packets[i]);
        draw(*host);
        made.push_back(host);
    }
};

RunSwitch& runSwitch() {
    static RunSwitch r;
    return r;
}

void BM_DesignToRunVsCreatingRatio(benchmark::State& state) {
    RunSwitch& r = runSwitch();
    for (auto _ : state)
        bench::Report(
            "switching a designed panel of 200 objects from design to run mode (toggle, first frame)",
            "the same objects made from their library entries and pages, drawn",
            bench::MeasureSettled([&] { r.run(); }, [&] { r.createDirectly(); }, [&] { r.settle(); }),
            bench::AtMost(1.5));
}
BENCHMARK(BM_DesignToRunVsCreatingRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
