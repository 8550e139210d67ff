/*
 * Registers the probe's properties by name, one for each value type under test, and marks which of
 * them are saved.
 */
#include "ValueRoadKit.h"

namespace widgets::testkit {

HX_CLASS(RoadProbe) {
    c.savedReplacesBase();
    // The closing `declared` lines refer to names listed above them, so renaming mode, tint or
    // ratio means changing both places.
    c.declare({
        property("flag", &RoadProbe::flag),
        property("count", &RoadProbe::count),
        property("serial", &RoadProbe::serial),
        property("mask", &RoadProbe::mask),
        property("ratio", &RoadProbe::ratio),
        property("label", &RoadProbe::label),
        property("tint", &RoadProbe::tint),
        property("area", &RoadProbe::area),
        property("origin", &RoadProbe::origin),
        property("extent", &RoadProbe::extent),
        property("colors", &RoadProbe::colors),
        property("mode", &RoadProbe::mode),
        property("padding", &RoadProbe::padding),
        declared("mode").saved(),
        declared("tint").saved(),
        declared("ratio").saved(),
    });
}

}  // namespace widgets::testkit
