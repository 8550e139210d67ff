/*
 * Gives the tests a model with properties of many kinds: integers of several widths, graphics
 * structures, an enum, containers and a nested object. Stock adds methods that can be called by
 * selector, and Watcher keeps its own copy of what a notification carried. Within Instrument only
 * setPrice notifies by itself; a plain assignment to a field tells nobody unless the caller
 * brackets it or stores by key.
 */
#pragma once

// A small class hierarchy for the object-model tests (not the real widgets).

#include <map>
#include <optional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"
#include "ValuePrint.h"


namespace modeltest {
enum class Side { kLeft = 0, kTop = 1, kRight = 2 };
}  // namespace modeltest

// A store takes a name in any case or a number, even as text: "TOP" and 1 both give kTop, "2"
// gives kRight, and 7 is refused.
HX_ENUM_NAMES(modeltest::Side, {"left", modeltest::Side::kLeft}, {"top", modeltest::Side::kTop},
              {"right", modeltest::Side::kRight});

namespace modeltest {

using platform::Dictionary;
using platform::Object;
using platform::Value;

class Instrument : public Object {
    HX_OBJECT(Object)

    const std::string& code() const { return code_; }
    void setCode(const std::string& code) { code_ = code; }
    double price() const { return price_; }
    // A direct setter that tells observers itself.
    void setPrice(double price) {
        // The assignment must stay between the two calls, because observers are given the value
        // from before it and the one from after it.
        willChangeValueForKey("price");
        price_ = price;
        didChangeValueForKey("price");
    }
    int64_t serial() const { return 7; }

    // Public, so that a test can seed code_ and price_ without notifying.
    std::string code_;
    double price_ = 0;
    int8_t flag = 0;
    uint8_t level = 0;
    int16_t shortValue = 0;
    int32_t lot = 0;
    uint32_t mask = 0;
    int64_t volume = 0;
    float ratio = 0;
    bool active = false;
    Value::Rect frame;
    Value::Point origin;
    Value::Color tint;
    Value::Size extent;
    // Unlike tint, this can be empty: storing a null value clears it, and it then reads back as
    // null.
    std::optional<platform::Color> background;
    platform::Font font;
    platform::AffineTransform transform;
    Side side = Side::kLeft;
    Dictionary params;
    Value::Array tags;
    Value anything;
    std::shared_ptr<Instrument> underlying;
};

class Stock : public Instrument {
    HX_OBJECT(Instrument)

    std::string exchange = "SH";
    std::vector<std::string> calls;

    void reset() { calls.push_back("reset"); }
    int add(int a) {
        calls.push_back("add:" + std::to_string(a));
        return a + 1;
    }
    int addTo(int a, int b) {
        calls.push_back("add:to:");
        return a + b;
    }
    std::string describeRow(const std::string& field, int64_t row) {
        return field + "@" + std::to_string(row);
    }
};

// Cannot be made by name.
class AbstractFeed : public Object {
    HX_OBJECT(Object)
    virtual void poll() = 0;
};

// Records what it is told.
class Watcher : public Object {
    HX_OBJECT(Object)

    struct Note {
        std::string keyPath;
        // Kept for comparing identity only; a note does not keep the observed object alive.
        Object* object;
        Value oldValue;
        Value newValue;
        void* context;
        bool initial;
    };
    std::vector<Note> notes;

    void observeValueForKeyPath(const std::string& keyPath, Object* object,
                                const platform::KeyValueChange& change, void* context) override {
        notes.push_back({keyPath, object, change.oldValue, change.newValue, context, change.initial});
    }
};

}  // namespace modeltest
