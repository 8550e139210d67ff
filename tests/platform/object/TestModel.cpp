/*
 * Binds string keys and selector names to the members of the test classes, so that tests reach
 * them by name. Instrument's code and price go through accessors, while its writable fields are
 * bound straight to the member. Two extensions then add the keys note and tagname from outside the
 * class bodies, with lambdas in place of members.
 */
#include "TestModel.h"

namespace modeltest {

// serial has a getter alone, so a store to it is refused. price is bound to setPrice, so a store
// by key also runs the notification inside that setter.
HX_CLASS(Instrument) {
    c.declare({
        property("code", &Instrument::code, &Instrument::setCode),
        property("price", &Instrument::price, &Instrument::setPrice),
        readonly("serial", &Instrument::serial),
        property("flag", &Instrument::flag),
        property("level", &Instrument::level),
        property("shortValue", &Instrument::shortValue),
        property("lot", &Instrument::lot),
        property("mask", &Instrument::mask),
        property("volume", &Instrument::volume),
        property("ratio", &Instrument::ratio),
        property("active", &Instrument::active),
        property("frame", &Instrument::frame),
        property("origin", &Instrument::origin),
        property("tint", &Instrument::tint),
        property("extent", &Instrument::extent),
        property("background", &Instrument::background),
        property("font", &Instrument::font),
        property("transform", &Instrument::transform),
        property("side", &Instrument::side),
        property("params", &Instrument::params),
        property("tags", &Instrument::tags),
        property("anything", &Instrument::anything),
        property("underlying", &Instrument::underlying),
    });
}

// A selector carries one colon per argument: reset takes none, add: one and add:to: two.
HX_CLASS(Stock) {
    c.declare({
        property("exchange", &Stock::exchange),
        method("reset", &Stock::reset),
        method("add:", &Stock::add),
        method("add:to:", &Stock::addTo),
        method("describeRow:atRow:", &Stock::describeRow),
    });
}

HX_CLASS(AbstractFeed) {}

HX_CLASS(Watcher) {}

// Extensions: one adds to every instrument, one to every object.
namespace {
// Keyed by object address. Reading through operator[] inserts an empty text when the object has no
// note yet.
std::map<const Object*, std::string>& notes() {
    static std::map<const Object*, std::string> map;
    return map;
}
}  // namespace

HX_EXTENSION(Instrument, InstrumentNotes) {
    c.declare({
        property(
            "note", [](const Instrument& i) { return notes()[&i]; },
            [](Instrument& i, const std::string& text) { notes()[&i] = text; }),
    });
}

HX_EXTENSION(Object, ObjectTag) {
    c.declare({
        readonly("tagname", [](const Object& o) { return "tag:" + o.className(); }),
    });
}

}  // namespace modeltest
