// Wheel and trackpad events on a virtual clock: three ticks per row when stepping by lines, line
// deltas times ten, the 0.5 s direction lock, the 0.06 s throttle, zoom with the zoom key, and the
// list stopping at its ends.
#include <gtest/gtest.h>

#include "list/ZEListWheel.h"

namespace {

using list::ZEListWheel;
using Kind = ZEListWheel::Kind;

// One wheel event and the answer expected for it. A tick that names no kind expects the event to
// move nothing, and its position is then not compared.
struct Tick {
    double time, dx, dy;
    bool precise = true;
    Kind kind = Kind::kNone;
    double position = 0;  // or the zoom step
};

// A list scrolled to y -100 of a range of 1000, x -50 of 400, both scrollers shown.
ZEListWheel::Limits middle() {
    // Offsets run from 0 at the top or left down to minus the range, so both axes here have room
    // to move either way.
    ZEListWheel::Limits at;
    at.horizontalHidden = at.verticalHidden = false;
    at.offsetX = -50;
    at.horizontalRange = 400;
    at.offsetY = -100;
    at.verticalRange = 1000;
    return at;
}

// One wheel takes all the ticks of a case, so its tick count, direction lock and withheld distance
// carry over. The limits stay as given: after -7 leads to -107, a following +5 expects -95, not
// -102.
void run(const char* what, std::initializer_list<Tick> ticks, bool lineStepping = false, bool zooming = false,
         ZEListWheel::Limits at = middle()) {
    SCOPED_TRACE(what);
    ZEListWheel wheel;
    int i = 0;
    for (const Tick& t : ticks) {
        SCOPED_TRACE(i++);
        ZEListWheel::Input in;
        in.time = t.time;
        in.dx = t.dx;
        in.dy = t.dy;
        in.precise = t.precise;
        in.lineStepping = lineStepping;
        in.zooming = zooming;
        in.rowheight = 20;
        ZEListWheel::Action a = wheel.step(in, at);
        EXPECT_EQ(a.kind, t.kind);
        if (t.kind == Kind::kZoom) {
            EXPECT_EQ(a.zoom, int64_t(t.position));
        }
        if (t.kind == Kind::kVertical || t.kind == Kind::kHorizontal) {
            EXPECT_DOUBLE_EQ(a.position, t.position);
        }
    }
}

TEST(ListWheel, Cases) {
    run("precise deltas move by their points",
        {{1.0, 0, -7, true, Kind::kVertical, -107}, {1.1, 0, 5, true, Kind::kVertical, -95}});
    run("line deltas move ten points a line", {{1.0, 0, -2, false, Kind::kVertical, -120}});
    // With rows of 20 points the third tick moves one whole row, -100 to -120. The tick at 1.3
    // must not count towards the upward row, which needs three ticks of its own.
    run("three ticks per row, either way",
        {{1.0, 0, -1, false},
         {1.1, 0, -1, false},
         {1.2, 0, -1, false, Kind::kVertical, -120},
         {1.3, 0, -1, false},
         {1.4, 0, 1, false},  // turning back starts the count again
         {1.5, 0, 1, false},
         {1.6, 0, 1, false, Kind::kVertical, -80}},
        true);
    // The time counts from the last move, not the last event: 1.07 is only 0.02 s after its
    // predecessor but 0.07 s after the move at 1.00. The withheld distance is then added, -4 - 5 -
    // 1 = -10, giving -110.
    run("within 0.06 s the distance waits for a later event", {{1.00, 0, -3, true, Kind::kVertical, -103},
                                                               {1.03, 0, -4, true},
                                                               {1.05, 0, -5, true},
                                                               {1.07, 0, -1, true, Kind::kVertical, -110}});
    // A refused event renews the lock: 1.7 is 0.7 s after the vertical move but 0.4 s after the
    // refusal at 1.3. At 2.3 the lock has run out, and the refused distances are lost: -50 + 9 =
    // -41.
    run("vertical locks out horizontal for 0.5 s", {{1.0, 0, -3, true, Kind::kVertical, -103},
                                                    {1.3, 9, 0, true},
                                                    {1.7, 9, 0, true},
                                                    {2.3, 9, 0, true, Kind::kHorizontal, -41}});
    run("horizontal locks out vertical", {{1.0, -6, 0, true, Kind::kHorizontal, -56}, {1.2, 0, -5, true}});
    // Only the sign of dy counts, and the throttle does not apply, as the second zoom comes 0.01 s
    // after the first.
    run("the zoom key zooms by the direction",
        {{1.0, 0, 2, true, Kind::kZoom, 1}, {1.01, 0, -2, true, Kind::kZoom, -1}, {1.02, 4, 0, true}}, false,
        true);
    // The events lie 1 s apart, beyond both lock and throttle, so only the limits can stop the
    // second one.
    ZEListWheel::Limits top = middle();
    top.offsetY = 0;
    top.offsetX = 0;
    run("nothing past the top or the left", {{1.0, 0, 3, true}, {2.0, 3, 0, true}}, false, false, top);
    ZEListWheel::Limits bottom = middle();
    bottom.offsetY = -1000;
    bottom.offsetX = -400;
    run("nothing past the bottom or the right", {{1.0, 0, -3, true}, {2.0, -3, 0, true}}, false, false,
        bottom);
    // The offsets leave room both ways, so the hidden flags alone hold the list still.
    ZEListWheel::Limits hidden = middle();
    hidden.verticalHidden = hidden.horizontalHidden = true;
    run("hidden scrollers do not move", {{1.0, 0, -3, true}, {2.0, -3, 0, true}}, false, false, hidden);
}

}  // namespace
