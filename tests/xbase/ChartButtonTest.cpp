// Drawn mini-buttons: glyph geometry on the recording context, press/drag/release tracking, actions with
// one or two objects, what gets marked for display, and a rendered sheet of every glyph in a y-up host.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/RunLoop.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"
#include "xbase/ZEUIDrawObject.h"

namespace xbasetest {

// A host whose y axis grows upward, as the chart's panes and the drawing-tool list.
class YUpHost : public platform::View {
    HX_OBJECT(platform::View)
    YUpHost() : manager(std::make_shared<xbase::XChartButtonManager>()) {}
    // Returning false makes y grow upward in this view, so a larger y is higher on the screen. The
    // conversions in local() and in the fixture's dirty() rely on it.
    bool isFlipped() const override { return false; }
    // Paints the dirty area dark first, then the buttons, then the optional extras on top. It
    // draws into whatever context is current, so the same code serves the window, the cached
    // bitmap and the enlarged bitmap.
    void drawRect(const platform::Rect& dirty) override {
        auto* ctx = platform::GraphicsContext::current();
        ctx->setFillColor(platform::Color::fromRGB255(40, 40, 40));
        ctx->fillRect(dirty);
        manager->draw();
        // Calling an empty std::function throws, and only the rendering test fills this one in.
        if (extraDrawing) extraDrawing();
    }
    // Mouse events reach the buttons as points in the host's own (y-up) coordinates.
    void mouseDown(const platform::Event& e) override { manager->mouseDown(local(e)); }
    void mouseUp(const platform::Event& e) override { manager->mouseUp(local(e)); }
    void mouseDragged(const platform::Event& e) override { manager->mouseDragged(local(e)); }
    // A null view stands for window coordinates, whose y runs downward. With a host 120 high, a
    // window point of (18, 102) becomes (18, 18) here, since 120 - 102 = 18.
    platform::Point local(const platform::Event& e) const {
        return convertPointFromView(e.locationInWindow, nullptr);
    }
    // Created in the constructor, so the drawing and mouse handlers use it without a null check.
    std::shared_ptr<xbase::XChartButtonManager> manager;
    std::function<void()> extraDrawing;
};

// Records the actions it is sent, with their objects.
class ActionTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    struct Call {
        std::string action;
        // Strong references: an object passed to an action stays alive as long as its Call is
        // kept. Tests that need a button to be released must not pass that button as an object.
        std::shared_ptr<platform::Object> first, second;
    };
    std::vector<Call> calls;
    // Optional hook that runs inside the action, while the button is still handling the release.
    // It lets a test change the manager in the middle of a dispatch.
    std::function<void()> onAction;
};

HX_CLASS(YUpHost) {}

// Registers the method under the name that setAction() takes as text. The string here and the ones
// in the tests must match exactly for the click to find it.
HX_CLASS(ActionTarget) {
    c.declare({
        method("doClose:withNode:",
               [](ActionTarget& t, std::shared_ptr<platform::Object> a, std::shared_ptr<platform::Object> b) {
                   // Recorded before the hook runs, so the count is right even when the hook drops
                   // the buttons. The stored name is the short "doClose", not the full registered
                   // one.
                   t.calls.push_back({"doClose", std::move(a), std::move(b)});
                   if (t.onAction) t.onAction();
               }),
    });
}

namespace {

using platform::DrawCall;
using platform::Point;
using platform::Rect;
using xbase::XChartButton;
using xbase::XChartButtonManager;
using xbase::ZEUIDrawObject;

std::string num(double v) {
    char buf[32];
    // Rounds to two decimals so that expected strings do not depend on floating-point noise, and
    // %g drops trailing zeros: 14.857 gives "14.86" and 14.8 gives "14.8". Adding 0.0 turns a
    // negative zero into plain zero; without it -0.001 would print as "-0".
    std::snprintf(buf, sizeof buf, "%g", std::round(v * 100) / 100 + 0.0);
    return buf;
}

// "M x,y L x,y ... Z" for the straight parts of a path; curves show as "C" with their end point.
std::string pathText(const platform::BezierPath& path) {
    std::string out;
    for (const auto& e : path.elements()) {
        // Puts the separator before each element but the first, so the text has no leading or
        // trailing space and can be compared as a whole.
        if (!out.empty()) out += ' ';
        switch (e.op) {
            case platform::BezierPath::Op::kMove:
                out += "M" + num(e.p[0].x) + "," + num(e.p[0].y);
                break;
            case platform::BezierPath::Op::kLine:
                out += "L" + num(e.p[0].x) + "," + num(e.p[0].y);
                break;
            case platform::BezierPath::Op::kCurve:
                // Elements 0 and 1 are the control points and 2 is the end point. Only the end
                // point is printed, so the expected strings say nothing about how far a curve
                // bulges.
                out += "C" + num(e.p[2].x) + "," + num(e.p[2].y);
                break;
            case platform::BezierPath::Op::kClose:
                out += "Z";
                break;
        }
    }
    return out;
}

// One drawing call as "fill #RRGGBBAA" or "stroke #RRGGBBAA w2", with the colour as a colour integer.
std::string callText(const DrawCall& call) {
    char buf[64];
    const char* kind = call.kind == DrawCall::Kind::kFill     ? "fill"
                       : call.kind == DrawCall::Kind::kStroke ? "stroke"
                       : call.kind == DrawCall::Kind::kText   ? "text"
                                                              : "other";
    // Only strokes carry a width. The colour prints as eight hex digits without a "#", alpha in
    // the high byte and red in the low byte: the hover fill "FF0000FF" is the disc that the
    // rendering test reads back as red.
    if (call.kind == DrawCall::Kind::kStroke)
        std::snprintf(buf, sizeof buf, "%s %08X w%s", kind, call.color.toInt(), num(call.lineWidth).c_str());
    else
        std::snprintf(buf, sizeof buf, "%s %08X", kind, call.color.toInt());
    return buf;
}

// Makes a recording context current while the callback runs, so code that draws into the current
// context is captured without a window. The calls are returned by value and outlive the context,
// which ends with this function.
std::vector<DrawCall> record(const std::function<void()>& draw) {
    platform::RecordingContext ctx({200, 200});
    platform::GraphicsContext::Scope scope(ctx);
    draw();
    return ctx.calls();
}

// The order matters: the rendering test casts its row index 0, 1, 2 to this type.
enum class Look { kNormal, kHover, kPressed };

// Puts a shown button into a look through the mouse, as a host would.
void enterLook(XChartButton& b, Look look) {
    // The frame must be set and the button shown before this is called. The point comes from the
    // frame, and a hidden button ignores the mouse and would stay in its normal look.
    const Point centre{b.getFrame().midX(), b.getFrame().midY()};
    if (look != Look::kNormal) b.isMouseOperate(XChartButton::kMouseMoved, centre);
    // A press is sent after the move, as with a real pointer, and is not released, so the button
    // is still pressed when it is drawn.
    if (look == Look::kPressed) b.isMouseOperate(XChartButton::kMouseDown, centre);
}

struct GlyphCase {
    const char* name;
    int64_t type;
    // Matters for type 20: 0 gives the single window and a non-zero value the two overlapping
    // ones, negative values included, as the case with -7 shows.
    int64_t state;
    Rect frame;
    Look look;
    // In drawing order, so background, outline and glyph cannot swap places unnoticed. An empty
    // list means that the button must draw nothing.
    std::vector<std::string> calls;  // callText of each call
    // Left empty, the path is not checked. The points are absolute, not relative to the frame: the
    // cross in a 16 by 16 frame at (10, 20) is inset by 4, so it runs from (14, 24) to (22, 32).
    std::string glyph;               // pathText of the last call's path
};

// GoogleTest finds this overload by argument type and prints the case name in its messages instead
// of the raw bytes of the struct.
void PrintTo(const GlyphCase& c, std::ostream* os) {
    *os << c.name;
}

class ChartButtonGlyphs : public ::testing::TestWithParam<GlyphCase> {};

TEST_P(ChartButtonGlyphs, DrawAtTheirCoordinates) {
    const GlyphCase& c = GetParam();
    // Built without a host view, so a case needs no window and looks only at what is drawn.
    auto b = std::make_shared<XChartButton>(c.type, nullptr);
    // Three different colours show which one each call uses. The first draws line glyphs such as
    // the cross, the second fills shapes and the third outlines them, so a left arrow gives fill
    // 445566, stroke 778899, then stroke 112233.
    b->setColor(0xFF112233, 0xFF445566, 0xFF778899);
    // New buttons start hidden and a hidden one draws nothing, so without this line the recorded
    // list would be empty.
    b->setHidden(false);
    b->setFrame(c.frame, false);
    b->setState(c.state);
    // Comes after the frame and the hidden flag are set, because both decide whether the mouse
    // events have any effect.
    enterLook(*b, c.look);
    const auto calls = record([&] { b->draw(); });
    std::vector<std::string> texts;
    for (const DrawCall& call : calls) texts.push_back(callText(call));
    EXPECT_EQ(texts, c.calls);
    // The check for an empty list guards back(), which is undefined on an empty vector. When calls
    // are missing, the comparison above has already reported it.
    if (!c.glyph.empty() && !calls.empty()) {
        // A fatal check, because the next line dereferences the path. Text calls, for one, are
        // described by text and font instead.
        ASSERT_TRUE(calls.back().path);
        EXPECT_EQ(pathText(*calls.back().path), c.glyph);
    }
}

// Colours: normal 0xFF112233 / 0xFF445566 / 0xFF778899; hover defaults white / red / red; pressed defaults
// white / red 153 / red 153.
INSTANTIATE_TEST_SUITE_P(
    Types, ChartButtonGlyphs,
    ::testing::Values(
        GlyphCase{"Close",
                  0,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kNormal,
                  {"stroke FF112233 w1"},
                  "M14,24 L22,32 M14,32 L22,24"},
        GlyphCase{"CloseHover",
                  0,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kHover,
                  {"fill FF0000FF", "stroke FF0000FF w1", "stroke FFFFFFFF w2"},
                  "M14,24 L22,32 M14,32 L22,24"},
        GlyphCase{"ClosePressed",
                  0,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kPressed,
                  {"fill FF0000BB", "stroke FF0000BB w1", "stroke FFFFFFFF w2"},
                  ""},
        GlyphCase{"Maximise",
                  20,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kNormal,
                  {"stroke FF112233 w1"},
                  "M13,23 L23,23 L23,33 L13,33 Z M13,31 L23,31"},
        GlyphCase{
            "Restore",
            20,
            1,
            Rect(10, 20, 16, 16),
            Look::kNormal,
            {"stroke FF112233 w1"},
            "M12,22 L21.2,22 L21.2,30 L12,30 Z M12,28.5 L21.2,28.5 M14.8,30 L14.8,34 L24,34 L24,26 L21.2,26"},
        GlyphCase{
            "RestoreAnyState",
            20,
            -7,
            Rect(10, 20, 16, 16),
            Look::kNormal,
            {"stroke FF112233 w1"},
            "M12,22 L21.2,22 L21.2,30 L12,30 Z M12,28.5 L21.2,28.5 M14.8,30 L14.8,34 L24,34 L24,26 L21.2,26"},
        GlyphCase{"MaximiseHover",
                  20,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kHover,
                  {"fill FF0000FF", "stroke FF0000FF w1", "stroke FFFFFFFF w2"},
                  ""},
        GlyphCase{"Move",
                  21,
                  0,
                  Rect(10, 20, 16, 16),
                  Look::kNormal,
                  {"stroke FF112233 w1"},
                  "M13,28 L23,28 M18,23 L18,33 M13,28 L16,25 M13,28 L16,31 M23,28 L20,25 M23,28 L20,31 "
                  "M18,23 L15,26 M18,23 L21,26 M18,33 L15,30 M18,33 L21,30"},
        GlyphCase{"ShrinkLeft",
                  1,
                  0,
                  Rect(10, 20, 12, 12),
                  Look::kNormal,
                  {"fill FF445566", "stroke FF778899 w1", "stroke FF112233 w2"},
                  "M18,29 L14,26 L18,23"},
        GlyphCase{"ShrinkRight",
                  2,
                  0,
                  Rect(10, 20, 12, 12),
                  Look::kNormal,
                  {"fill FF445566", "stroke FF778899 w1", "stroke FF112233 w2"},
                  "M14,29 L18,26 L14,23"},
        GlyphCase{"ShrinkHover",
                  1,
                  0,
                  Rect(10, 20, 12, 12),
                  Look::kHover,
                  {"fill FF0000FF", "stroke FF0000FF w1", "stroke FFFFFFFF w2"},
                  ""},
        GlyphCase{"ShrinkPressed",
                  2,
                  0,
                  Rect(10, 20, 12, 12),
                  Look::kPressed,
                  {"fill FF000099", "stroke FF000099 w1", "stroke FFFFFFFF w2"},
                  ""},
        GlyphCase{"Back",
                  5,
                  0,
                  Rect(0, 0, 28, 28),
                  Look::kNormal,
                  {"fill FF445566", "stroke FF778899 w1"},
                  "M0,14 L14,24 L14,19 L28,19 L28,9 L14,9 L14,4 Z"},
        GlyphCase{"Home",
                  9,
                  0,
                  Rect(0, 0, 22, 22),
                  Look::kNormal,
                  {"fill FF445566", "stroke FF778899 w1"},
                  "M11,22 L22,12 L18,12 L18,0 L15,0 L15,10 L7,10 L7,0 L4,0 L4,12 L0,12 Z"},
        GlyphCase{"MoreMenu",
                  10,
                  0,
                  Rect(0, 0, 20, 20),
                  Look::kHover,
                  {"fill FF0000FF", "stroke FF0000FF w1"},
                  "M0,16 L20,16 L20,20 L0,20 Z M0,12 L20,12 L10,0 Z"},
        GlyphCase{
            "Messages",
            11,
            0,
            Rect(0, 0, 20, 20),
            Look::kNormal,
            {"stroke FF778899 w2"},
            "M1,3.5 L3,3.5 M5,3.5 L19,3.5 M1,8.5 L3,8.5 M5,8.5 L16,8.5 M1,13.5 L3,13.5 M5,13.5 L19,13.5"},
        GlyphCase{"TextSquare",
                  12,
                  0,
                  Rect(0, 0, 30, 18),
                  Look::kNormal,
                  {"fill FF445566", "stroke FF778899 w1"},
                  "M0,0 L30,0 L30,18 L0,18 Z"},
        GlyphCase{"NoShape6", 6, 0, Rect(0, 0, 20, 20), Look::kHover, {}, ""},
        GlyphCase{"NoShape8", 8, 0, Rect(0, 0, 20, 20), Look::kNormal, {}, ""},
        GlyphCase{"Unknown", 99, 0, Rect(0, 0, 20, 20), Look::kNormal, {}, ""},
        GlyphCase{"ZeroWidth", 0, 0, Rect(10, 10, 0, 16), Look::kNormal, {}, ""},
        GlyphCase{"ZeroHeight", 12, 0, Rect(10, 10, 16, 0), Look::kNormal, {}, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ChartButton, HiddenButtonDrawsNothingAndNewButtonsStartHidden) {
    auto b = std::make_shared<XChartButton>(XChartButton::kClose, nullptr);
    // The frame has a real size, so the empty drawing below can only come from the hidden flag and
    // not from a zero width or height.
    b->setFrame(Rect(0, 0, 16, 16), false);
    EXPECT_TRUE(b->isHidden());
    EXPECT_TRUE(record([&] { b->draw(); }).empty());
}

TEST(ChartButton, TextButtonDrawsTitleInCurrentForegroundAndMeasuresWithDefaultFont) {
    auto b = std::make_shared<XChartButton>(XChartButton::kRoundText, "到今天", std::nullopt, nullptr);
    // The date picker's colours.
    b->setColor(0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF);
    // Takes its colours in the same order as setColor(): title, fill, outline. On hover the title
    // therefore becomes FF00FFFF and the fill FF5555FF.
    b->setMouseOnColor(0xFF00FFFF, 0xFF5555FF, 0xFF0000FF);
    b->setHidden(false);
    b->setFrame(Rect(10, 20, 60, 20), false);
    auto calls = record([&] { b->draw(); });
    // Fill, outline and title, in that order. The check is fatal because the lines below index
    // into the list.
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(callText(calls[0]), "fill FF0000FF");
    EXPECT_EQ(calls[2].kind, DrawCall::Kind::kText);
    EXPECT_EQ(calls[2].text, "到今天");
    ASSERT_TRUE(calls[2].font);
    // The button was built with std::nullopt as its font, so family and size here are the
    // defaults.
    EXPECT_EQ(calls[2].font->familyName(), "Helvetica Neue");
    EXPECT_EQ(calls[2].font->pointSize(), 13);
    EXPECT_EQ(calls[2].color.toInt(), 0xFFFFFFFFu);

    enterLook(*b, Look::kHover);
    calls = record([&] { b->draw(); });
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(callText(calls[0]), "fill FF5555FF");
    EXPECT_EQ(calls[2].color.toInt(), 0xFF00FFFFu);

    platform::TextAttributes attributes;
    // Spells out the default font again so that the expected size comes from the platform's own
    // text measurement. A fixed number would change with the fonts installed.
    attributes.font = platform::Font::fontWithName("Helvetica Neue", 13);
    const platform::Size text = platform::AttributedString("到今天", attributes).size();
    // The button is 6 wider than its title in all and adds nothing to the height.
    EXPECT_EQ(b->sizeOfButton().width, text.width + 6);
    EXPECT_EQ(b->sizeOfButton().height, text.height);
    auto big = std::make_shared<XChartButton>(XChartButton::kText, "到今天", platform::Font::systemFont(20),
                                              nullptr);
    // Same title with an explicit font of size 20 against the default 13: a wider result shows
    // that the given font is used for measuring.
    EXPECT_GT(big->sizeOfButton().width, b->sizeOfButton().width);
}

// ---- tracking

struct Step {
    int64_t kind;
    Point point;
    // What isMouseOperate() must return for this step: 1 when the button takes the event, 0 when
    // it does not. A drag outside still answers 1 while the press is held.
    int64_t answer;
};

struct TrackCase {
    const char* name;
    bool hidden;
    std::vector<Step> steps;
    // Number of actions run over the whole sequence, compared after the last step, as are the two
    // flags below.
    size_t actions;
    bool mouseOn, mouseDown;
};

void PrintTo(const TrackCase& c, std::ostream* os) {
    *os << c.name;
}

class ChartButtonTracking : public ::testing::TestWithParam<TrackCase> {};

constexpr int64_t kDown = XChartButton::kMouseDown, kUp = XChartButton::kMouseUp,
                  kMove = XChartButton::kMouseMoved, kDrag = XChartButton::kMouseDragged;
// Chosen for the frame (10, 20, 16, 16), which spans x 10 to 26 and y 20 to 36. kIn is its centre,
// kCorner the far corner, which still counts as inside, and kJustOut lies half a unit beyond the
// right edge.
constexpr Point kIn{18, 28}, kOut{60, 60}, kCorner{26, 36}, kJustOut{26.5, 36};

TEST_P(ChartButtonTracking, FollowsPressDragAndRelease) {
    const TrackCase& c = GetParam();
    // Held in a local because the button does not keep its target alive; were it released early,
    // no action would be counted.
    auto target = std::make_shared<ActionTarget>();
    auto b = std::make_shared<XChartButton>(XChartButton::kClose, nullptr);
    b->setFrame(Rect(10, 20, 16, 16), false);
    b->setHidden(c.hidden);
    // The button itself is the object handed to the action, and the target is the one that
    // receives it.
    b->setAction("doClose:withNode:", b, target);
    for (size_t i = 0; i < c.steps.size(); ++i)
        EXPECT_EQ(b->isMouseOperate(c.steps[i].kind, c.steps[i].point), c.steps[i].answer) << "step " << i;
    EXPECT_EQ(target->calls.size(), c.actions);
    EXPECT_EQ(b->isMouseOn(), c.mouseOn);
    EXPECT_EQ(b->isMouseDown(), c.mouseDown);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChartButtonTracking,
    ::testing::Values(
        // The action runs on the release; afterwards the button shows its hover look.
        TrackCase{"ClickInside", false, {{kMove, kIn, 1}, {kDown, kIn, 1}, {kUp, kIn, 1}}, 1, true, false},
        TrackCase{"ClickWithoutMove", false, {{kDown, kIn, 1}, {kUp, kIn, 1}}, 1, true, false},
        TrackCase{"EdgesCount", false, {{kDown, {10, 20}, 1}, {kUp, kCorner, 1}}, 1, true, false},
        TrackCase{
            "JustBesideIsOutside", false, {{kMove, kJustOut, 0}, {kDown, kJustOut, 0}}, 0, false, false},
        // A drag that leaves keeps the press until the release, which then runs nothing.
        TrackCase{"DragOutReleaseOutside",
                  false,
                  {{kDown, kIn, 1}, {kDrag, kOut, 1}, {kUp, kOut, 0}},
                  0,
                  false,
                  false},
        TrackCase{"DragOutAndBackIn",
                  false,
                  {{kDown, kIn, 1}, {kDrag, kOut, 1}, {kDrag, kIn, 1}, {kUp, kIn, 1}},
                  1,
                  true,
                  false},
        TrackCase{"PressOutsideReleaseInside", false, {{kDown, kOut, 0}, {kUp, kIn, 1}}, 0, true, false},
        TrackCase{"DragInsideWithoutPress", false, {{kDrag, kIn, 0}}, 0, false, false},
        TrackCase{"MoveInAndOut", false, {{kMove, kIn, 1}, {kMove, kOut, 0}}, 0, false, false},
        TrackCase{"PressHeld", false, {{kDown, kIn, 1}}, 0, true, true},
        TrackCase{"Hidden", true, {{kMove, kIn, 0}, {kDown, kIn, 0}, {kUp, kIn, 0}}, 0, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

// Presses and releases at the centre, which runs the action if the button is shown, has a frame
// and has a live target. The button is left in its hover state, because the release ends inside
// it.
void click(XChartButton& b) {
    const Point p{b.getFrame().midX(), b.getFrame().midY()};
    b.isMouseOperate(kDown, p);
    b.isMouseOperate(kUp, p);
}

TEST(ChartButton, ActionTakesOneOrTwoObjectsAndResetKeepsTheSecond) {
    auto target = std::make_shared<ActionTarget>();
    // These two serve only as distinct objects to compare by identity; nothing is sent to them.
    auto tab = std::make_shared<ActionTarget>(), node = std::make_shared<ActionTarget>();
    auto b = std::make_shared<XChartButton>(XChartButton::kClose, nullptr);
    b->setHidden(false);
    b->setFrame(Rect(0, 0, 10, 10), false);

    // The four-part form takes the action, the first object, the second object and the target, in
    // that order.
    b->setAction("doClose:withNode:", tab, node, target);
    click(*b);
    ASSERT_EQ(target->calls.size(), 1u);
    EXPECT_EQ(target->calls[0].first, tab);
    EXPECT_EQ(target->calls[0].second, node);

    // The three-part form clears the second object: one argument.
    b->setAction("doClose:withNode:", tab, target);
    click(*b);
    ASSERT_EQ(target->calls.size(), 2u);
    EXPECT_EQ(target->calls[1].first, tab);
    EXPECT_EQ(target->calls[1].second, nullptr);

    // reset forgets action, object and target, hides and clears the frame, but keeps the second object.
    b->setAction("doClose:withNode:", tab, node, target);
    // Besides adding the third call, this click leaves the button hovered, so the isMouseOn()
    // check after reset() proves that the flag was cleared.
    click(*b);
    b->reset();
    EXPECT_TRUE(b->isHidden());
    EXPECT_EQ(b->getFrame(), Rect());
    EXPECT_FALSE(b->isMouseOn());
    EXPECT_EQ(b->action(), "");
    EXPECT_EQ(b->object(), nullptr);
    EXPECT_EQ(b->target(), nullptr);
    EXPECT_EQ(b->object1(), node);
    // Shown and framed again so that the click can reach the button. Otherwise the unchanged count
    // below would follow from the hidden flag and not from the forgotten action.
    b->setHidden(false);
    b->setFrame(Rect(0, 0, 10, 10), false);
    click(*b);
    EXPECT_EQ(target->calls.size(), 3u);  // no action after reset

    // resetFlags keeps the action.
    b->setAction("doClose:withNode:", tab, target);
    b->resetFlags();
    // Restores what a click needs, so the fourth call depends only on the action having survived.
    b->setHidden(false);
    b->setFrame(Rect(0, 0, 10, 10), false);
    click(*b);
    EXPECT_EQ(target->calls.size(), 4u);
}

TEST(ChartButton, ClickRunsNothingOnceTheTargetIsGone) {
    auto b = std::make_shared<XChartButton>(XChartButton::kClose, nullptr);
    b->setHidden(false);
    b->setFrame(Rect(0, 0, 10, 10), false);
    {
        // The only owner of the target ends with this block, while the button goes on referring to
        // it.
        auto target = std::make_shared<ActionTarget>();
        b->setAction("doClose:withNode:", b, target);
    }
    click(*b);  // nothing to call; must not crash
    // The click is still tracked without a target: press and release are handled and the button
    // ends up hovered.
    EXPECT_TRUE(b->isMouseOn());
    EXPECT_EQ(b->target(), nullptr);
}

TEST(ChartButton, StateChangesTheGlyphWithoutMarkingForDisplay) {
    auto b = std::make_shared<XChartButton>(XChartButton::kMaxRestore, nullptr);
    b->setHidden(false);
    b->setFrame(Rect(10, 20, 16, 16), false);
    const auto maximise = record([&] { b->draw(); });
    b->setState(3);
    EXPECT_EQ(b->getState(), 3);
    const auto restore = record([&] { b->draw(); });
    // Fatal size checks, since the comparison below reads element 0 of both lists.
    ASSERT_EQ(maximise.size(), 1u);
    ASSERT_EQ(restore.size(), 1u);
    EXPECT_NE(pathText(*maximise[0].path), pathText(*restore[0].path));
    b->modifyType(XChartButton::kClose);
    EXPECT_EQ(b->type(), XChartButton::kClose);
}

// ---- the manager and what is marked for display, in a window

class ChartButtonHost : public ::testing::Test {
  protected:
    void SetUp() override {
        // The height of 120 is built into the expected values below: a host y of v is window row
        // 120 - v.
        window = platform::Window::create(Rect(0, 0, 260, 120), 0);
        host = std::make_shared<YUpHost>();
        window->setContentView(host);
        host->setFrame(Rect(0, 0, 260, 120));
        // A new window and a new frame may leave areas marked. Clearing them here means that dirty
        // rects seen later come from the test itself.
        flush();
    }
    void TearDown() override {
        window->close();
        // Works off what is pending on the main run loop after the close, so that it does not run
        // during the next test.
        platform::RunLoop::main().runUntilIdle();
    }
    // Draws the marked areas and checks that none remain. A failed ASSERT returns from this helper
    // only; the calling test goes on.
    void flush() {
        host->displayIfNeeded();
        ASSERT_TRUE(window->dirtyRects().empty());
    }
    // The window's dirty rects as the host's rects (the host is y-up).
    std::vector<Rect> dirty() const {
        std::vector<Rect> out;
        // Keeps the window's order, so the tests can compare whole lists. A host rect (10, 10, 16,
        // 16) lies at window rows 94 to 110 and is turned back into its host form here.
        for (const Rect& r : window->dirtyRects()) out.push_back(host->convertRectFromView(r, nullptr));
        return out;
    }
    // Sets the frame while the button is still hidden and shows it afterwards, which marks its
    // area. Tests that check dirty rects build their buttons by hand or flush first.
    std::shared_ptr<XChartButton> add(int64_t type, const Rect& frame) {
        auto b = std::make_shared<XChartButton>(type, host);
        b->setFrame(frame, false);
        b->setHidden(false);
        host->manager->addObject(b);
        return b;
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<YUpHost> host;
};

TEST_F(ChartButtonHost, MarksOnlyItsRectanglesForDisplay) {
    auto b = std::make_shared<XChartButton>(XChartButton::kClose, host);
    b->setFrame(Rect(10, 10, 16, 16), false);
    EXPECT_TRUE(window->dirtyRects().empty());  // stored only
    b->setHidden(false);
    // Showing the button marks exactly its frame, using the frame stored earlier without marking.
    EXPECT_EQ(dirty(), std::vector<Rect>{Rect(10, 10, 16, 16)});
    flush();
    b->setHidden(false);  // no change
    EXPECT_TRUE(window->dirtyRects().empty());

    // With true as the second argument both places are marked, the old one first, because the
    // button must vanish there and appear at the new one.
    b->setFrame(Rect(100, 60, 16, 16), true);
    EXPECT_EQ(dirty(), (std::vector<Rect>{Rect(10, 10, 16, 16), Rect(100, 60, 16, 16)}));
    flush();
    b->setFrame(Rect(100, 60, 16, 16), true);  // unchanged
    EXPECT_TRUE(window->dirtyRects().empty());

    // Tracking marks the frame grown by one.
    b->isMouseOperate(kMove, {105, 65});
    EXPECT_EQ(dirty(), std::vector<Rect>{Rect(99, 59, 18, 18)});
    flush();
    // Only a change of look marks anything, so pointer moves within the button cause no redrawing.
    b->isMouseOperate(kMove, {106, 66});  // still over it: no change
    EXPECT_TRUE(window->dirtyRects().empty());

    // Without width nothing is marked when shown.
    auto flat = std::make_shared<XChartButton>(XChartButton::kClose, host);
    flat->setFrame(Rect(50, 50, 0, 10), false);
    flat->setHidden(false);
    EXPECT_TRUE(window->dirtyRects().empty());
}

TEST_F(ChartButtonHost, ManagerDispatchesToEveryButton) {
    // Two overlapping buttons both take the hover; the answer is YES when any answered.
    auto a = add(XChartButton::kClose, Rect(10, 10, 20, 20));
    // The frames cover 10 to 30 and 20 to 40 on both axes. So (25, 25) lies in both buttons, (35,
    // 35) only in the second and (100, 100) in neither.
    auto b = add(XChartButton::kMaxRestore, Rect(20, 20, 20, 20));
    auto& m = *host->manager;
    EXPECT_TRUE(m.mouseMoved({25, 25}));
    EXPECT_TRUE(a->isMouseOn());
    EXPECT_TRUE(b->isMouseOn());
    EXPECT_TRUE(m.mouseMoved({35, 35}));
    // The first button loses its hover only because it also receives the move that the second one
    // answers. Stopping at the first button that answers could leave others with a stale hover
    // look.
    EXPECT_FALSE(a->isMouseOn());
    EXPECT_TRUE(b->isMouseOn());
    EXPECT_FALSE(m.mouseMoved({100, 100}));

    // During a drag that left the button the manager keeps answering YES, then NO after the release.
    auto target = std::make_shared<ActionTarget>();
    a->setAction("doClose:withNode:", a, target);
    // This point lies in the first button only, so the answers to the drag and the release below
    // come from its press alone.
    EXPECT_TRUE(m.mouseDown({15, 15}));
    EXPECT_TRUE(m.mouseDragged({150, 100}));
    EXPECT_FALSE(m.mouseUp({150, 100}));
    EXPECT_TRUE(target->calls.empty());

    // Removal goes by identity: the button that is left must be the first one, not merely one of
    // the same type.
    m.removeObject(b);
    ASSERT_EQ(m.arrayButtons().size(), 1u);
    EXPECT_EQ(m.arrayButtons()[0], a);
    m.removeAllObjects();
    EXPECT_TRUE(m.arrayButtons().empty());
}

TEST_F(ChartButtonHost, AnActionMayEmptyTheManager) {
    // A tab strip closing its tab drops its buttons from inside the action.
    auto a = add(XChartButton::kClose, Rect(10, 10, 20, 20));
    // Same frame as the first button, so both take the press and both are due to get the release
    // when the action empties the list.
    auto b = add(XChartButton::kClose, Rect(10, 10, 20, 20));
    auto target = std::make_shared<ActionTarget>();
    // Runs while the manager is still passing on the release. Resetting the two locals as well
    // drops the test's own references, so the dispatch cannot rely on them to keep the buttons
    // alive.
    target->onAction = [&] {
        host->manager->removeAllObjects();
        a.reset();
        b.reset();
    };
    // The object is the host on purpose. The recorded Call holds its objects strongly, so passing
    // the button would keep it alive and hide a premature release.
    a->setAction("doClose:withNode:", host, target);
    // The reference stays valid throughout, because the host owns the manager and the action only
    // removes the buttons in it.
    auto& m = *host->manager;
    EXPECT_TRUE(m.mouseDown({15, 15}));
    // The release still answers true although the list was emptied during it. Only the first
    // button has an action, so one call is expected.
    EXPECT_TRUE(m.mouseUp({15, 15}));
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_TRUE(m.arrayButtons().empty());
}

TEST_F(ChartButtonHost, InjectedClicksHitInTheHostsYUpCoordinates) {
    using platform::Event;
    using platform::EventType;
    // Near the bottom of the host: window rows 94 to 110.
    auto b = add(XChartButton::kClose, Rect(10, 10, 16, 16));
    auto target = std::make_shared<ActionTarget>();
    b->setAction("doClose:withNode:", b, target);
    // These points are in window coordinates with y downward, unlike the ones passed straight to
    // the manager in the tests above.
    auto press = [&](Point p) { window->sendEvent(Event::mouse(EventType::kLeftMouseDown, p)); };
    auto release = [&](Point p) { window->sendEvent(Event::mouse(EventType::kLeftMouseUp, p)); };

    press({18, 18});  // the mirror place: outside
    release({18, 18});
    EXPECT_TRUE(target->calls.empty());
    // Window row 102 is host y 120 - 102 = 18, inside the button's 10 to 26. Row 18 above became y
    // 102 and missed.
    press({18, 102});
    release({18, 102});
    EXPECT_EQ(target->calls.size(), 1u);
    press({18, 102});
    // Becomes (120, 80) in the host, far outside the button. The press is held until the release,
    // which then clears it without running the action.
    window->sendEvent(Event::mouse(EventType::kLeftMouseDragged, {120, 40}));
    EXPECT_TRUE(b->isMouseDown());
    release({120, 40});
    EXPECT_EQ(target->calls.size(), 1u);
    EXPECT_FALSE(b->isMouseDown());
}

// Every glyph in its three looks, and the drawing-object glyphs, rendered in a y-up host.
TEST_F(ChartButtonHost, RendersEveryGlyphUpright) {
    // Type 20 appears twice so that column 2 can show its other state. The position in this list
    // is the column, and the pixel checks below depend on it.
    const std::vector<int64_t> types{0, 20, 20, 21, 1, 2, 3, 4, 5, 9, 10, 11};
    std::vector<std::shared_ptr<XChartButton>> row[3];
    for (int look = 0; look < 3; ++look) {
        for (size_t i = 0; i < types.size(); ++i) {
            // Rows from the top of the screen: the host is y-up, so the first row has the largest y.
            auto b = add(types[i], Rect(4 + 16.0 * i, 120 - 22.0 * (look + 1), 14, 14));
            // Turns the second type 20 button into the restore glyph; the first one keeps state 0.
            if (i == 2) b->setState(1);
            b->setColor(0xFFCCCCCC, 0xFF3399FF, 0xFFAAAAAA);
            // Must come after add(), which sets the frame and shows the button. Rows 0, 1 and 2
            // become normal, hover and pressed.
            enterLook(*b, static_cast<Look>(look));
            row[look].push_back(b);
        }
    }
    auto text = std::make_shared<XChartButton>(XChartButton::kRoundText, "到今天", std::nullopt, host);
    text->setColor(0xFFFFFFFF, 0xFF0000FF, 0xFF0000FF);
    text->setHidden(false);
    // The width comes from the button's own measurement, so the title fits whatever font metrics
    // the platform has.
    text->setFrame(Rect(4, 8, text->sizeOfButton().width, 20), false);
    host->manager->addObject(text);
    auto square = add(XChartButton::kText, Rect(100, 8, 40, 20));
    square->setTitle("File");
    // Runs inside drawRect(), after the buttons, so these glyphs appear in both bitmaps. They
    // start at x 205, clear of the last button column, which ends at 4 + 16 * 11 + 14 = 194.
    host->extraDrawing = [] {
        const int64_t fg = 0xFF00CCFF, grey = 0xFF888888;
        ZEUIDrawObject::drawLocked(Rect(205, 96, 16, 16), 0, 0, fg, grey);
        ZEUIDrawObject::drawLocked(Rect(230, 96, 16, 16), 0, 1, fg, grey);
        ZEUIDrawObject::drawEye(Rect(205, 72, 16, 16), 0, 0, fg, grey);
        ZEUIDrawObject::drawEye(Rect(230, 72, 16, 16), 0, 1, fg, grey);
        ZEUIDrawObject::drawTrashBin(Rect(205, 48, 16, 16), ZEUIDrawObject::kDropdownFlag, fg, grey);
    };
    auto bitmap = host->bitmapImageRepForCachingDisplayInRect(host->bounds());
    ASSERT_TRUE(bitmap);
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xchartbutton.png";
    // Creates missing parent folders and does nothing if they exist; writing the picture needs the
    // folder to be there.
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out));
    {  // The same four times larger, to look at.
        // Four times the host's 260 by 120. The scale of 4 below makes the drawing fill it, with
        // glyphs drawn afresh instead of enlarged pixels.
        platform::Bitmap large(1040, 480);
        platform::GraphicsContext ctx(large);
        ctx.scale(4, 4);
        host->displayRectIgnoringOpacity(host->bounds(), ctx);
        ASSERT_TRUE(large.writePNG(out.parent_path() / "xchartbutton-x4.png"));
    }

    // Bitmap rows run from the top: a host y of v is bitmap row 120 - v.
    auto lit = [&](double x, double y) { return bitmap->colorAt(int(x), int(120 - y)).red() > 0.5; };
    // The home glyph (top row, column 9, frame x 148..162, y 98..112): roof ridge at the top, door gap
    // at the bottom middle.
    EXPECT_TRUE(lit(155, 111));
    // The gap shows the host's background, whose red is 40 / 255, about 0.16. The glyph's fill has
    // full red, so the limit of 0.5 tells them apart.
    EXPECT_FALSE(lit(155, 99));
    EXPECT_TRUE(lit(150, 99));
    // The back arrow (column 8, x 132..146): its tip points left.
    EXPECT_TRUE(lit(133, 105));
    // One unit in from the left edge the arrow is still narrow around its middle at y 105, so a
    // point 5 higher shows background.
    EXPECT_FALSE(lit(133, 110));
    // The hovered close button (second row) has a red disc behind a white cross.
    const platform::Color disc = bitmap->colorAt(int(4 + 3), int(120 - (120 - 44 + 7)));
    // The sampled point is host (7, 83). The button spans x 4 to 18 and y 76 to 90, so this is
    // level with its centre (11, 83) and 4 to the left: on the disc but between the arms of the
    // cross.
    EXPECT_GT(disc.red(), 0.9);
    EXPECT_LT(disc.green(), 0.1);
}

// ---- drawing-object glyphs

TEST(DrawObjectGlyphs, IconRectAndColour) {
    // The icon area is the given area inset by 3 on each side: 16 - 2 * 3 = 10.
    EXPECT_EQ(ZEUIDrawObject::getIconRect(Rect(10, 20, 16, 16)), Rect(13, 23, 10, 10));
    // 0x88 is 136, and the integer form is opaque like the RGB one. All three channels are equal
    // here, so this does not depend on the channel order.
    EXPECT_EQ(platform::Color::fromInt(0xFF888888).toInt(),
              platform::Color::fromRGB255(136, 136, 136).toInt());
}

struct ObjectGlyphCase {
    const char* name;
    // Stored as a function so that the drawing happens later, inside record(), when the recording
    // context is current.
    std::function<void()> draw;
    std::vector<std::string> calls;
    std::vector<std::string> paths;  // pathText of each call, "" where not checked
};

void PrintTo(const ObjectGlyphCase& c, std::ostream* os) {
    *os << c.name;
}

class DrawObjectGlyphCases : public ::testing::TestWithParam<ObjectGlyphCase> {};

TEST_P(DrawObjectGlyphCases, DrawAsLaidOut) {
    const auto& c = GetParam();
    const auto calls = record(c.draw);
    std::vector<std::string> texts;
    for (const DrawCall& call : calls) texts.push_back(callText(call));
    EXPECT_EQ(texts, c.calls);
    // Fatal, because the loop indexes both lists with the same counter. Each call needs an entry
    // in the paths, even if it is an empty one.
    ASSERT_EQ(calls.size(), c.paths.size());
    for (size_t i = 0; i < calls.size(); ++i) {
        if (c.paths[i].empty()) continue;
        ASSERT_TRUE(calls[i].path);
        EXPECT_EQ(pathText(*calls[i].path), c.paths[i]) << "call " << i;
    }
}

// Area (0, 0, 21, 21): icon area (3, 3, 15, 15). Padlock: body height 9, shackle x 5..16 (sw 11), legs at
// x 7.2 and 13.8 from the body's top y 12 to 12 + 2.8; the arc ends on the left near x 7.
constexpr int64_t kFg = 0xFF0000FF, kBg = 0xFF888888;
// Marker example: for area (10, 0, 16, 16) the triangle starts 4 past the right edge, 26 + 4 = 30,
// and is 6 wide and 3 high. Its flat side lies 1 above mid-height, 8 + 1 = 9, and its tip at (33,
// 6) points down in y-up coordinates. Bin example: the bin is 16 wide from x 4, so its inner lines
// at 0.4 and 0.6 of the width fall at 10.4 and 13.6.
INSTANTIATE_TEST_SUITE_P(
    Glyphs, DrawObjectGlyphCases,
    ::testing::Values(
        ObjectGlyphCase{"PadlockOpen",
                        [] { ZEUIDrawObject::drawLocked(Rect(0, 0, 21, 21), 0, 0, kFg, kBg); },
                        {"fill FF0000FF", "stroke FF0000FF w1.5", "stroke FF888888 w1"},
                        {"", "M13.8,12 L13.8,14.8 L14,14.86 C10.47,18.3 C7,14.8", ""}},
        ObjectGlyphCase{"PadlockClosed",
                        [] { ZEUIDrawObject::drawLocked(Rect(0, 0, 21, 21), 0, 5, kFg, kBg); },
                        {"fill FF0000FF", "stroke FF0000FF w1.5", "stroke FF888888 w1"},
                        {"", "M13.8,12 L13.8,14.8 L14,14.86 C10.47,18.3 C7,14.8 M7.2,12 L7.2,14.8", ""}},
        ObjectGlyphCase{"EyePlain",
                        [] { ZEUIDrawObject::drawEye(Rect(0, 0, 22, 22), 0, 0, kFg, kBg); },
                        {"fill FF0000FF", "stroke FF888888 w2.5"},
                        {"", ""}},
        // Icon area (3, 3, 16, 16): the diagonal runs bottom-left to top-right.
        ObjectGlyphCase{"EyeStruck",
                        [] { ZEUIDrawObject::drawEye(Rect(0, 0, 22, 22), 0, 1, kFg, kBg); },
                        {"fill FF0000FF", "stroke FF888888 w2.5", "stroke FF888888 w2.5"},
                        {"", "", "M3,3 L19,19"}},
        // Icon area (3, 3, 18, 18), bin (4, 4, 16, 16), rim at y 17.
        ObjectGlyphCase{"TrashBin",
                        [] { ZEUIDrawObject::drawTrashBin(Rect(0, 0, 24, 24), 0, kFg, kBg); },
                        {"stroke FF0000FF w1", "stroke FF0000FF w1.5"},
                        {"M7.84,17 L7.84,20 L16.16,20 L16.16,17 M10.4,17 L10.4,4 M13.6,17 L13.6,4",
                         "M4,17 L20,17 M7.2,18 L7.2,4 L16.8,4 L16.8,17"}},
        ObjectGlyphCase{"TrashBinWithMarker",
                        [] { ZEUIDrawObject::drawTrashBin(Rect(0, 0, 24, 24), 1, kFg, kBg); },
                        {"stroke FF0000FF w1", "stroke FF0000FF w1.5", "fill FF0000FF"},
                        {"", "", "M28,13 L34,13 L31,10 Z"}},
        ObjectGlyphCase{"EyeWithMarker",
                        [] { ZEUIDrawObject::drawEye(Rect(10, 0, 16, 16), 1, 0, kFg, kBg); },
                        {"fill FF0000FF", "stroke FF888888 w2.5", "fill FF0000FF"},
                        {"", "", "M30,9 L36,9 L33,6 Z"}},
        ObjectGlyphCase{"Dropdown",
                        [] { ZEUIDrawObject::drawDropdown(Rect(0, 0, 8, 12), kBg); },
                        {"fill FF888888"},
                        {"M0,7 L6,7 L3,4 Z"}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace xbasetest
