#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// A byte range of UTF-8 text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    size_t end() const { return location + length; }
    bool operator==(const TextRange&) const = default;
};

// The editing model shared by the text field and the text view: UTF-8 text, a selection with an anchor,
// the input method's marked range, and undo. Offsets are bytes and always on character boundaries.
class TextStorage {
public:
    const std::string& string() const { return text_; }
    // Replaces everything; clears the selection, the composition and the undo history.
    void setString(std::string text);

    TextRange selectedRange() const;
    size_t caret() const { return caret_; }
    void setSelectedRange(TextRange r);
    std::string selectedText() const;
    bool hasSelection() const { return anchor_ != caret_; }

    // Editing; each returns whether the text changed. maxLength (characters, 0 for none) cuts what
    // is inserted so the text never grows past it.
    bool insertText(const std::string& text, size_t maxLength = 0);
    bool deleteBackward();
    bool deleteForward();
    bool deleteSelection();

    // Moves; `extend` keeps the anchor (shift-moves).
    void moveLeft(bool extend);
    void moveRight(bool extend);
    void moveToBeginning(bool extend);
    void moveToEnd(bool extend);
    void moveTo(size_t offset, bool extend);
    void selectAll();

    // Input-method composition.
    std::optional<TextRange> markedRange() const { return marked_; }
    bool setMarkedText(const std::string& text, int cursorChars);
    void unmarkText() { marked_.reset(); }

    // Undo: every edit is a step, except that consecutive typing joins into one.
    bool undo();
    bool redo();
    bool canUndo() const { return !undo_.empty(); }
    bool canRedo() const { return !redo_.empty(); }
    void breakUndoCoalescing() { coalesce_ = false; }

    static size_t previousBoundary(const std::string& s, size_t i);
    static size_t nextBoundary(const std::string& s, size_t i);
    static size_t characterCount(const std::string& s);

    // UTF-16 indices, as scripts and the code editor count: characters outside the basic plane take
    // two units. An index inside such a pair, or past the end, snaps to the character's start or the end.
    static size_t utf16Length(const std::string& s);
    static size_t utf16Index(const std::string& s, size_t byteOffset);
    static size_t byteOffset(const std::string& s, size_t utf16Index);
    TextRange utf16Range(TextRange bytes) const;
    TextRange byteRange(TextRange utf16) const;

private:
    struct Snapshot {
        std::string text;
        size_t anchor, caret;
    };
    void remember(bool typing);
    void replaceRange(TextRange r, const std::string& text);

    std::string text_;
    size_t anchor_ = 0, caret_ = 0;
    std::optional<TextRange> marked_;
    std::vector<Snapshot> undo_, redo_;
    bool coalesce_ = false;
};

}  // namespace platform
