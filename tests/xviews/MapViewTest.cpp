// The map view over shapefiles the test writes (points, lines, polygons with holes): opened through the
// open panel as a sheet, fitted and centred, zoomed about the pointer within its limits, the reversed
// wheel ignored for a quarter second, the coordinate strip's text, clicks marking polygons, drags
// panning, holes left open when drawn, and map files saved at the ten accuracies read back.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "formula/HHFormulaInterface.h"
#include "formula/run/map/XChartMap.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/Window.h"
#include "tests/formula/MapFixture.h"
#include "xviews/XMapView.h"

namespace xviewstest {
namespace {

using map_test::Part;
using map_test::Shape;
using platform::Point;
using platform::Rect;
using xviews::XMapView;

// A 2 x 1 ring with a 0.5 x 0.5 hole in its left half.
const std::vector<Shape> kPolygons = {{
    {{0, 0}, {0, 1}, {2, 1}, {2, 0}, {0, 0}},
    {{0.25, 0.25}, {0.75, 0.25}, {0.75, 0.75}, {0.25, 0.75}, {0.25, 0.25}},
}};

class MapView : public ::testing::Test {
  protected:
    void SetUp() override {
        previous =
            formula::HHFormulaInterface::resourcePath() ? formula::HHFormulaInterface::resourcePath() : "";
        formula::HHFormulaInterface::setResourcePath(folder.path().c_str());
        map_test::WriteShapes(folder.path() + "/poly", SHPT_POLYGON, kPolygons);
        map_test::WriteShapes(folder.path() + "/lines", SHPT_ARC, {{{{0, 0}, {1, 2}, {3, 1}}}});
        map_test::WriteShapes(folder.path() + "/dots", SHPT_POINT, {{{{0.5, 0.5}}}, {{{1.5, 0.2}}}});
        window = platform::Window::create(Rect(0, 0, 200, 200), platform::kWindowStyleBorderless);
        view = std::make_shared<XMapView>();
        view->setFrame(Rect(0, 0, 200, 200));
        window->contentView()->addSubview(view);
        window->makeKeyAndOrderFront();
    }
    void TearDown() override {
        window->close();
        formula::HHFormulaInterface::setResourcePath(previous.c_str());
    }
    // Opens the file through the open panel, attached to the window as a sheet.
    void openThroughPanel(const std::string& file) {
        view->doOpenMapFile();
        auto panel = std::dynamic_pointer_cast<platform::OpenPanel>(window->attachedSheet());
        ASSERT_TRUE(panel) << "a sheet on the view's window";
        panel->setDirectoryURL(folder.path());
        const auto& entries = panel->entries();
        size_t at = entries.size();
        for (size_t i = 0; i < entries.size(); ++i)
            if (entries[i].filename() == file) at = i;
        ASSERT_LT(at, entries.size()) << file;
        panel->entryClicked(at, false, false);
        panel->ok();
        EXPECT_FALSE(window->attachedSheet());
    }
    Point inWindow(Point viewPoint) { return view->convertPointToView(viewPoint, nullptr); }
    platform::Event mouse(platform::EventType type, Point viewPoint) {
        return platform::Event::mouse(type, inWindow(viewPoint));
    }
    platform::Event wheel(Point viewPoint, double d, double at) {
        auto e = platform::Event::scroll(inWindow(viewPoint), 0, d, false);
        e.timestamp = at;
        return e;
    }

    map_test::TempFolder folder;
    std::string previous;
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<XMapView> view;
};

TEST_F(MapView, OpensThroughTheSheetFitsCentredAndSavesAtTenAccuracies) {
    EXPECT_FALSE(view->doSaveToXChartMapFile(3)) << "no map open: nothing saved";
    openThroughPanel("poly.shp");
    EXPECT_STREQ(view->m_chXMapName, "poly");
    ASSERT_TRUE(view->slot(0).file);
    // 2 x 1 units in 200 x 200: 0.01 a point, centred vertically.
    EXPECT_DOUBLE_EQ(view->draw.dScale, 0.01);
    EXPECT_DOUBLE_EQ(view->draw.dStartX, 0);
    EXPECT_DOUBLE_EQ(view->draw.dStartY, -0.5);

    // Holes drawn open (even-odd), the ring filled.
    auto png = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "map-view.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(png->writePNG(out.string()));
    auto pixelAtMap = [&](double x, double y) {
        const Point v = view->viewPointOf({x, y});
        // The bitmap's rows run from the top; the view's y grows upwards.
        return png->colorAt(static_cast<int>(v.x), static_cast<int>(200 - v.y));
    };
    const auto ring = pixelAtMap(1.5, 0.5), hole = pixelAtMap(0.5, 0.5), outside = pixelAtMap(1, 1.3);
    EXPECT_NEAR(hole.red(), outside.red(), 0.02) << "the hole shows the background";
    EXPECT_NEAR(hole.blue(), 0xEE / 255.0, 0.02);
    EXPECT_GT(ring.red(), hole.red() + 0.1) << "the ring is filled red";
    EXPECT_LT(ring.blue(), hole.blue() - 0.3);

    // A pointer move caches the rendering and draws the strip and the cross over it.
    view->mouseMoved(mouse(platform::EventType::kMouseMoved, view->viewPointOf({1.5, 0.5})));
    ASSERT_TRUE(view->bitmap);
    EXPECT_NEAR(view->cursurMapPoint.dX, 1.5, 0.01);
    auto shown = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    ASSERT_TRUE(shown->writePNG((std::filesystem::path(HX_TEST_OUTPUT_DIR) / "map-view-pointer.png").string()));
    const Point hv = view->viewPointOf({0.5, 0.5});
    const auto holeAgain = shown->colorAt(static_cast<int>(hv.x), static_cast<int>(200 - hv.y));
    EXPECT_NEAR(holeAgain.blue(), hole.blue(), 0.02) << "the cached rendering drawn upright";

    // Ten accuracies, each read back by the formula layer.
    for (int tag = 0; tag <= 9; ++tag) {
        SCOPED_TRACE(tag);
        ASSERT_TRUE(view->doSaveToXChartMapFile(tag));
        EXPECT_DOUBLE_EQ(view->m_dAccuracy, tag / 10.0);
        const auto bytes = map_test::Slurp(folder.path() + "/map/poly.xmap");
        formula::XChartMapData data{};
        ASSERT_TRUE(formula::ParseXChartMap(bytes.data(), bytes.size(), "poly", &data));
        EXPECT_EQ(data.nShapeType, 5);
        EXPECT_EQ(data.nEntries, 1);
    }
    // The menu: open, nine accuracies, the original.
    auto menu = view->contextMenu();
    EXPECT_EQ(menu->title(), "SaveMapFile");
    ASSERT_EQ(menu->numberOfItems(), 11);
    EXPECT_EQ(menu->itemAtIndex(0)->title(), "Open ShapeFile");
    EXPECT_EQ(menu->itemAtIndex(3)->title(), "Save ShapeFile to XChartMapFile (Accuracy=0.3)");
    EXPECT_EQ(menu->itemAtIndex(3)->tag(), 3);
    EXPECT_EQ(menu->itemAtIndex(10)->title(), "Save ShapeFile to XChartMapFile (Orgine)");
    EXPECT_EQ(menu->itemAtIndex(10)->tag(), 0);

    // A failed open keeps the map and its name; a name beyond its byte limit is refused.
    std::filesystem::copy_file(folder.path() + "/poly.shp", folder.path() + "/bad.shp");
    std::filesystem::resize_file(folder.path() + "/bad.shp", 40);
    EXPECT_FALSE(view->openMapFile(folder.path() + "/bad.shp"));
    EXPECT_FALSE(view->openMapFile(folder.path() + "/" + std::string(70, 'n') + ".shp"));
    EXPECT_STREQ(view->m_chXMapName, "poly");
    EXPECT_EQ(view->slot(0).file->polygons.size(), 1u);

    // Lines count in the extent, points do not.
    ASSERT_TRUE(view->openMapFile(folder.path() + "/lines.shp"));
    EXPECT_STREQ(view->m_chXMapName, "lines");
    EXPECT_DOUBLE_EQ(view->box.dRight, 3);
    ASSERT_TRUE(view->openMapFile(folder.path() + "/dots.shp"));
    EXPECT_DOUBLE_EQ(view->box.dRight, 3) << "a point map keeps the extent";
}

TEST_F(MapView, WheelZoomsAboutThePointerWithinItsLimitsAndClicksMarkPolygons) {
    ASSERT_TRUE(view->openMapFile(folder.path() + "/poly.shp"));
    const Point pointer{50, 60};
    const formula::MapPoint under = view->mapPointOf(pointer);
    view->scrollWheel(wheel(pointer, 1, 10.0));
    EXPECT_NEAR(view->draw.dScale, 0.01 * 0.98, 1e-12);
    const Point after = view->viewPointOf(under);
    EXPECT_NEAR(after.x, pointer.x, 1e-9);
    EXPECT_NEAR(after.y, pointer.y, 1e-9);
    // Reversed within 0.25 s: ignored; after it: applied.
    const double scale = view->draw.dScale;
    view->scrollWheel(wheel(pointer, -1, 10.1));
    EXPECT_DOUBLE_EQ(view->draw.dScale, scale);
    view->scrollWheel(wheel(pointer, -1, 10.4));
    EXPECT_NEAR(view->draw.dScale, scale * 1.02, 1e-12);
    double t = 11;
    for (int i = 0; i < 500; ++i) view->scrollWheel(wheel(pointer, -5, t += 1));
    EXPECT_DOUBLE_EQ(view->draw.dScale, XMapView::kMaxScale);
    for (int i = 0; i < 500; ++i) view->scrollWheel(wheel(pointer, 5, t += 1));
    EXPECT_DOUBLE_EQ(view->draw.dScale, XMapView::kMinScale);
    view->scrollWheel(wheel(pointer, 500, t += 1));
    EXPECT_DOUBLE_EQ(view->draw.dScale, XMapView::kMinScale);

    // Back to the fitted view: a click on the ring marks it, again unmarks it; a click in the hole
    // marks nothing.
    view->calcDrawParameter(view->bounds());
    auto click = [&](formula::MapPoint at) {
        const Point v = view->viewPointOf(at);
        view->mouseDown(mouse(platform::EventType::kLeftMouseDown, v));
        view->mouseUp(mouse(platform::EventType::kLeftMouseUp, v));
    };
    auto& selected = view->slot(0).selected;
    click({1.5, 0.5});
    EXPECT_EQ(selected.at(0), 1);
    click({1.5, 0.5});
    EXPECT_EQ(selected.at(0), 0);
    click({0.5, 0.5});
    EXPECT_EQ(selected.at(0), 0) << "the hole is not the polygon";
    click({0, 0.5});
    EXPECT_EQ(selected.at(0), 1) << "an edge counts";

    // A drag pans (the pressed map point stays under the pointer) and marks nothing.
    const Point from = view->viewPointOf({1.5, 0.5});
    view->mouseDown(mouse(platform::EventType::kLeftMouseDown, from));
    view->mouseDragged(mouse(platform::EventType::kLeftMouseDragged, {from.x + 30, from.y - 10}));
    view->mouseUp(mouse(platform::EventType::kLeftMouseUp, {from.x + 30, from.y - 10}));
    EXPECT_EQ(selected.at(0), 1);
    const Point moved = view->viewPointOf({1.5, 0.5});
    EXPECT_NEAR(moved.x, from.x + 30, 1e-9);
    EXPECT_NEAR(moved.y, from.y - 10, 1e-9);
    EXPECT_DOUBLE_EQ(view->viewBox.dLeft, view->draw.dStartX);
}

TEST(MapViewText, TheCoordinateStripNamesTheHemispheres) {
    struct Case {
        formula::MapPoint p;
        const char* text;
    } cases[] = {
        {{-73.5, 40.7}, "西经:73.500000, 北纬:40.700000"},
        {{116.4, 39.9}, "东经:116.400000, 北纬:39.900000"},
        {{151.2, -33.9}, "东经:151.200000, 南纬:33.900000"},
        {{-58.4, -34.6}, "西经:58.400000, 南纬:34.600000"},
        {{0, 0}, "东经:0.000000, 北纬:0.000000"},
    };
    for (const Case& c : cases) EXPECT_EQ(XMapView::coordinateText(c.p), c.text);
    EXPECT_DOUBLE_EQ(XMapView::snap(10.3), 10.5);
    EXPECT_DOUBLE_EQ(XMapView::snap(10.1), 10.5);
    EXPECT_DOUBLE_EQ(XMapView::snap(9.9), 10.0);
}

}  // namespace
}  // namespace xviewstest
