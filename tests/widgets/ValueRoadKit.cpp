#include "ValueRoadKit.h"

namespace widgets::testkit {

HX_CLASS(RoadProbe) {
    c.property("flag", &RoadProbe::flag);
    c.property("count", &RoadProbe::count);
    c.property("serial", &RoadProbe::serial);
    c.property("mask", &RoadProbe::mask);
    c.property("ratio", &RoadProbe::ratio);
    c.property("label", &RoadProbe::label);
    c.property("tint", &RoadProbe::tint);
    c.property("area", &RoadProbe::area);
    c.property("origin", &RoadProbe::origin);
    c.property("extent", &RoadProbe::extent);
    c.property("colors", &RoadProbe::colors);
    c.property("mode", &RoadProbe::mode);
    c.property("padding", &RoadProbe::padding);
}

}  // namespace widgets::testkit
