// The empty value records hold at positions without a value, and small helpers over record cells.
#pragma once

#include "data/ZEDataValue.h"

#include <string>

namespace data {

// The distinguished "no value" of records (not an empty text).
inline const platform::Value& ZEEmptyValue() {
    static const platform::Value empty(std::static_pointer_cast<platform::Object>(ZEEmptyPlaceholder::shared()));
    return empty;
}

inline bool ZEIsEmptyValue(const platform::Value& v) {
    return v.isNil() || (v.isObject() && ZEEmptyPlaceholder::is(v.object().get()));
}

// Two cells as the data layer compares them: data values by their own equality, others as boxed
// values compare.
inline bool ZECellsEqual(const platform::Value& a, const platform::Value& b) {
    if (a.isObject() && b.isObject()) {
        auto* x = dynamic_cast<const ZEDataValue*>(a.object().get());
        auto* y = dynamic_cast<const ZEDataValue*>(b.object().get());
        if (x && y) return x->isEqual(*y);
    }
    return a == b;
}

// The text form a key takes in the row-menu maps.
inline std::string ZEKeyText(const platform::Value& key) {
    if (key.isString()) return key.string();
    if (key.isNumber()) return key.stringValue();
    return key.description();
}

}  // namespace data
