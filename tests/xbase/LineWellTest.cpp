// Line width and line style wells: the dash table, rows chosen by clicks in a 120 x 180 chooser, the
// row under the mouse, the well opening its chooser in the shared popover and passing a choice on, and
// a rendered well and chooser.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include <optional>

#include "../platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUILineWells.h"
#include "tests/kit/StandIn.h"

namespace xbasetest {

class WellTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::shared_ptr<platform::Object>> senders;
};
HX_CLASS(WellTarget) {
    c.declare({
        method("changed:",
               [](WellTarget& t, std::shared_ptr<platform::Object> sender) { t.senders.push_back(sender); }),
    });
}

namespace {

using platform::Event;
using platform::EventType;
using platform::Point;
using platform::Rect;
using xbase::ZEUILineStyleView;
using xbase::ZEUILineStyleWell;
using xbase::ZEUILineWidthView;
using xbase::ZEUILineWidthWell;

class PopoverShell : public xbase::XShellServices {
  public:
    struct Shown {
        std::shared_ptr<platform::View> content;
        Edge edge;
        double width, height;
    };
    std::vector<Shown> shown;
    int closed = 0;
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string&, int64_t) override {}
    void removeObject(const platform::Object*) override {}
    void showPopoverWithView(const std::shared_ptr<platform::View>&,
                             const std::shared_ptr<platform::View>& content, Edge edge, double width,
                             double height, const Rect&) override {
        shown.push_back({content, edge, width, height});
    }
    void closeSharedPopover() override { ++closed; }
    int64_t colorScheme() const override { return 0; }
};

TEST(LineDash, Table) {
    struct Case {
        int64_t style;
        double width;
        std::vector<double> lengths;
    };
    const Case cases[] = {
        {9, 1, {}},
        {-1, 1, {}},
        {0, 3, {}},
        {6, 2.5, {5, 10, 12.5, 7.5}},
        {3, 0.5, {3, 3}},
        {8, 1, {2, 2, 6, 6}},
        {7, 2, {4, 10, 10, 6}},
    };
    for (const Case& c : cases) {
        int64_t count = -1;
        const double* dash = ZEUILineStyleWell::getLineDashWithStyle(c.style, c.width, &count);
        EXPECT_EQ(std::vector<double>(dash, dash + count), c.lengths) << c.style << " at " << c.width;
    }
}

class LineWells : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        shellStandIn.emplace(&shell);
        window = makeWindow(Rect(0, 0, 200, 240));
    }
    void TearDown() override {
        window->close();
        shellStandIn.reset();
        HeadlessTest::TearDown();
    }
    // Puts a chooser of 120 x 180 into the window.
    template <class V>
    std::shared_ptr<V> chooser() {
        auto v = std::make_shared<V>();
        v->setFrame(Rect(0, 0, 120, 180));
        window->contentView()->addSubview(v);
        return v;
    }
    static Event at(const platform::View& v, EventType type, Point p) {
        return Event::mouse(type, v.convertPointToView(p, nullptr));
    }
    PopoverShell shell;
    std::optional<kit::StandIn<xbase::XShellServices>> shellStandIn;
    std::shared_ptr<platform::Window> window;
};

// Rows of a 120 x 180 chooser are 18.22 high from y 172 (top, row 0) down to y 8 (bottom, row 8).
TEST_F(LineWells, ClicksChooseTheRowUnderThem) {
    auto width = chooser<ZEUILineWidthView>();
    auto style = chooser<ZEUILineStyleView>();
    const double r = 164.0 / 9;
    struct Case {
        double y;
        double width;
        int64_t style;
    };
    const Case cases[] = {
        {172 - r / 2, 1, 0},    // top row
        {8 + r / 2, 9, 8},      // bottom row
        {172 - 4.5 * r, 5, 4},  // middle row
        {179, 1, 0},            // above the inset: clamped
        {1, 9, 8},              // below the inset: clamped
    };
    for (const Case& c : cases) {
        width->mouseDown(at(*width, EventType::kLeftMouseDown, Point(60, c.y)));
        style->mouseDown(at(*style, EventType::kLeftMouseDown, Point(60, c.y)));
        EXPECT_EQ(width->lineWidth(), c.width) << c.y;
        EXPECT_EQ(style->lineStyle(), c.style) << c.y;
    }
}

TEST_F(LineWells, RowUnderTheMouse) {
    auto style = chooser<ZEUILineStyleView>();
    style->mouseMoved(at(*style, EventType::kMouseMoved, Point(60, 172 - 164.0 / 18)));
    EXPECT_EQ(style->lineStyleMouseOn(), 0);
    style->mouseMoved(at(*style, EventType::kMouseMoved, Point(7, 100)));
    EXPECT_EQ(style->lineStyleMouseOn(), -1);  // left of the inset
    style->mouseMoved(at(*style, EventType::kMouseMoved, Point(60, 100)));
    EXPECT_EQ(style->lineStyleMouseOn(), 3);
    // A new opening shows no row under the mouse until the mouse moves.
    style->setAction("x", nullptr);
    EXPECT_EQ(style->lineStyleMouseOn(), -1);
}

TEST_F(LineWells, WellsOpenTheirChooserAndPassChoicesOn) {
    auto target = std::make_shared<WellTarget>();
    auto width = std::make_shared<ZEUILineWidthWell>();
    auto style = std::make_shared<ZEUILineStyleWell>();
    width->setAction("changed:", target);
    style->setAction("changed:", target);
    width->setLineWidth(3);
    style->setLineStyle(6);

    width->mouseDown(Event::mouse(EventType::kLeftMouseDown, Point(1, 1)));
    ASSERT_EQ(shell.shown.size(), 1u);
    EXPECT_EQ(shell.shown[0].content, width->lineWidthView());
    EXPECT_EQ(shell.shown[0].edge, xbase::XShellServices::Edge::kMinY);
    EXPECT_EQ(shell.shown[0].width, 120);
    EXPECT_EQ(shell.shown[0].height, 180);
    EXPECT_EQ(shell.closed, 1);
    EXPECT_EQ(width->lineWidthView()->lineWidth(), 3);

    auto chooserView = width->lineWidthView();
    chooserView->setFrame(Rect(0, 0, 120, 180));
    window->contentView()->addSubview(chooserView);
    chooserView->mouseDown(at(*chooserView, EventType::kLeftMouseDown, Point(60, 8 + 164.0 / 18)));
    EXPECT_EQ(width->lineWidth(), 9);
    ASSERT_EQ(target->senders.size(), 1u);
    EXPECT_EQ(target->senders[0], width);

    style->popover();
    EXPECT_EQ(style->lineStyleView()->lineStyle(), 6);
    style->lineStyleView()->setLineStyle(2);
    style->doLineStyleChanged();
    EXPECT_EQ(style->lineStyle(), 2);
    EXPECT_EQ(target->senders.back(), style);

    // The second opening reuses the chooser.
    auto first = width->lineWidthView();
    width->popover();
    EXPECT_EQ(width->lineWidthView(), first);
}

TEST_F(LineWells, Renders) {
    auto style = chooser<ZEUILineStyleView>();
    style->setLineStyle(6);
    style->mouseMoved(at(*style, EventType::kMouseMoved, Point(60, 100)));
    auto well = std::make_shared<ZEUILineWidthWell>();
    well->setFrame(Rect(130, 10, 40, 16));
    well->setLineWidth(3);
    window->contentView()->addSubview(well);
    auto bitmap = window->contentView()->bitmapImageRepForCachingDisplayInRect(Rect(0, 0, 200, 240));
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "line-wells.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out));
    // The chosen row (style 6, y-up 172 - 6.5 r in the chooser) is filled blue; the lit row (3) is
    // a paler blue; the window is flipped, so a chooser y of v is row 180 - v... of the chooser's frame.
    auto colorAt = [&](double x, double yUp) { return bitmap->colorAt(int(x), int(180 - yUp)); };
    const double r = 164.0 / 9;
    auto chosen = colorAt(10, 172 - 6.5 * r);
    EXPECT_GT(chosen.blue(), 0.9);
    EXPECT_LT(chosen.red(), 0.4);
    auto lit = colorAt(10, 172 - 3.5 * r);
    EXPECT_GT(lit.blue(), 0.5);
}

}  // namespace
}  // namespace xbasetest
