#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/TextField.h"

namespace platform {

// A token field: its text is a comma-separated list of tokens, shown as rounded chips while the field
// is not being edited. Editing shows and edits the plain text as a text field does; Return ends the
// edit and the chips come back.
class TokenField : public TextField {
    HX_OBJECT(TextField)

    explicit TokenField(const Rect& frame = {});

    // The text split at commas, each token trimmed of spaces; empty tokens are dropped.
    static std::vector<std::string> tokenize(std::string_view text);
    std::vector<std::string> tokens() const { return tokenize(stringValue()); }
    // Replaces the text with the tokens joined by ", " (commas inside a token are dropped).
    void setTokens(const std::vector<std::string>& tokens);
    // The chips as drawn, in view coordinates; the last may run past the right end, where it is cut.
    std::vector<Rect> tokenRects() const;

    void drawRect(const Rect& dirty) override;
};

}  // namespace platform
