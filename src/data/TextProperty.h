// Texts that may be absent, declared as properties: no value reads as nil and nil clears the text.
#pragma once

#include "platform/object/ClassBuilder.h"

#include <optional>
#include <string>

template <class C, class Owner>
void textProperty(platform::ClassBuilder<C>& c, const char* name, std::optional<std::string> Owner::*field) {
    c.property(
        name,
        [field](const C& o) {
            const auto& text = o.*field;
            return text ? platform::Value(*text) : platform::Value();
        },
        [field](C& o, platform::Value v) {
            if (v.isNil()) o.*field = std::nullopt;
            else o.*field = v.stringValue();
        });
}
