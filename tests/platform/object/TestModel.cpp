#include "TestModel.h"

namespace modeltest {

HX_CLASS(Instrument) {
    c.property("code", &Instrument::code, &Instrument::setCode);
    c.property("price", &Instrument::price, &Instrument::setPrice);
    c.readonlyProperty("serial", &Instrument::serial);
    c.property("flag", &Instrument::flag);
    c.property("level", &Instrument::level);
    c.property("shortValue", &Instrument::shortValue);
    c.property("lot", &Instrument::lot);
    c.property("mask", &Instrument::mask);
    c.property("volume", &Instrument::volume);
    c.property("ratio", &Instrument::ratio);
    c.property("active", &Instrument::active);
    c.property("frame", &Instrument::frame);
    c.property("origin", &Instrument::origin);
    c.property("tint", &Instrument::tint);
    c.property("extent", &Instrument::extent);
    c.property("background", &Instrument::background);
    c.property("font", &Instrument::font);
    c.property("transform", &Instrument::transform);
    c.property("side", &Instrument::side);
    c.property("params", &Instrument::params);
    c.property("tags", &Instrument::tags);
    c.property("anything", &Instrument::anything);
    c.property("underlying", &Instrument::underlying);
}

HX_CLASS(Stock) {
    c.property("exchange", &Stock::exchange);
    c.method("reset", &Stock::reset);
    c.method("add:", &Stock::add);
    c.method("add:to:", &Stock::addTo);
    c.method("describeRow:atRow:", &Stock::describeRow);
}

HX_CLASS(AbstractFeed) {}

HX_CLASS(Watcher) {}

// Extensions: one adds to every instrument, one to every object.
namespace {
std::map<const Object*, std::string>& notes() {
    static std::map<const Object*, std::string> map;
    return map;
}
}  // namespace

HX_EXTENSION(Instrument, InstrumentNotes) {
    c.property(
        "note", [](const Instrument& i) { return notes()[&i]; },
        [](Instrument& i, const std::string& text) { notes()[&i] = text; });
}

HX_EXTENSION(Object, ObjectTag) {
    c.readonlyProperty("tagname", [](const Object& o) { return "tag:" + o.className(); });
}

}  // namespace modeltest
