#pragma once

#include <string>

#include "platform/graphics/Geometry.h"

namespace platform {

// A view that takes text from the keyboard and the input method (a field, a text view). The window
// system's committed text goes to insertText; a composition in progress (pinyin letters before a
// candidate is chosen) goes to setMarkedText and shows underlined until it is committed or cleared.
class TextInputClient {
public:
    virtual ~TextInputClient() = default;
    virtual void insertText(const std::string& text) = 0;
    // `cursor` counts characters into the marked text; an empty text ends the composition.
    virtual void setMarkedText(const std::string& text, int cursor) = 0;
    virtual void unmarkText() = 0;
    virtual bool hasMarkedText() const = 0;
    // Where the input method shows its candidates: the caret, in window coordinates.
    virtual Rect firstRectForCaret() const = 0;
};

}  // namespace platform
