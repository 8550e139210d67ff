/*
 * Keeps a UTF-8 text together with its caret, selection anchor, marked range and undo history.
 * Offsets are bytes that must stand at the start of a character, so moves and cuts step by
 * nextBoundary and previousBoundary. An edit calls remember to save the old state, then
 * replaceRange, which leaves the caret behind the new text; undo and redo exchange whole
 * snapshots. The functions at the end convert byte offsets to and from UTF-16 units.
 */
#include "platform/ui/TextStorage.h"

#include <algorithm>

namespace platform {

namespace {
// Bytes of the form 10xxxxxx continue a character. A character here is thus one code point: a
// letter with a separate combining accent counts as two.
bool isContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
constexpr size_t kMaxUndo = 200;
}  // namespace

size_t TextStorage::previousBoundary(const std::string& s, size_t i) {
    if (i == 0) return 0;
    --i;
    while (i > 0 && isContinuation(s[i])) --i;
    return i;
}

// Stops at s.size(), which the loops that cut a text to a number of characters rely on.
size_t TextStorage::nextBoundary(const std::string& s, size_t i) {
    if (i >= s.size()) return s.size();
    ++i;
    while (i < s.size() && isContinuation(s[i])) ++i;
    return i;
}

size_t TextStorage::characterCount(const std::string& s) {
    return static_cast<size_t>(std::count_if(s.begin(), s.end(), [](char c) { return !isContinuation(c); }));
}

void TextStorage::setString(std::string text) {
    text_ = std::move(text);
    anchor_ = caret_ = text_.size();
    marked_.reset();
    undo_.clear();
    redo_.clear();
    coalesce_ = false;
}

TextRange TextStorage::selectedRange() const {
    size_t a = std::min(anchor_, caret_), b = std::max(anchor_, caret_);
    return {a, b - a};
}

// Clamps both ends to the text and moves them back to a character's start: offset 2, inside a
// two-byte character that starts at 1, becomes 1. The caret goes to the end of the range.
void TextStorage::setSelectedRange(TextRange r) {
    auto snap = [&](size_t i) {
        i = std::min(i, text_.size());
        while (i > 0 && i < text_.size() && isContinuation(text_[i])) --i;
        return i;
    };
    anchor_ = snap(r.location);
    caret_ = snap(r.location + r.length);
    coalesce_ = false;
}

std::string TextStorage::selectedText() const {
    TextRange r = selectedRange();
    return text_.substr(r.location, r.length);
}

// Must run before the text changes. The first letter of a typing run saves a snapshot and the next
// ones skip it, so "abc" typed in one go is undone in one step; a caret move, a deletion or a line
// break ends the run.
void TextStorage::remember(bool typing) {
    if (typing && coalesce_) return;
    undo_.push_back({text_, anchor_, caret_});
    // Each entry holds a copy of the whole text, so the oldest is dropped beyond the limit.
    if (undo_.size() > kMaxUndo) undo_.erase(undo_.begin());
    redo_.clear();
    coalesce_ = typing;
}

void TextStorage::replaceRange(TextRange r, const std::string& text) {
    text_.replace(r.location, r.length, text);
    anchor_ = caret_ = r.location + text.size();
}

bool TextStorage::insertText(const std::string& in, size_t maxLength) {
    // Committing a composition replaces the marked text; otherwise the selection.
    TextRange target = marked_ ? *marked_ : selectedRange();
    std::string text = in;
    if (maxLength > 0) {
        // Characters about to be replaced do not count: with a maximum of 5 and "ell" selected in
        // "hello", 2 are kept and 3 may come in.
        size_t kept = characterCount(text_) - characterCount(text_.substr(target.location, target.length));
        size_t room = kept >= maxLength ? 0 : maxLength - kept;
        size_t cut = 0;
        for (size_t n = 0; n < room && cut < text.size(); ++n) cut = nextBoundary(text, cut);
        text.resize(cut);
    }
    bool wasMarked = marked_.has_value();
    marked_.reset();
    // An empty text over a selection still goes on, and deletes it.
    if (text.empty() && target.length == 0) return false;
    // setMarkedText saved the state when the composition began; a snapshot here would make undo
    // stop at the half-composed letters.
    if (!wasMarked) remember(text.find('\n') == std::string::npos);
    replaceRange(target, text);
    return true;
}

bool TextStorage::deleteSelection() {
    if (!hasSelection()) return false;
    remember(false);
    replaceRange(selectedRange(), "");
    return true;
}

bool TextStorage::deleteBackward() {
    if (hasSelection()) return deleteSelection();
    if (caret_ == 0) return false;
    // False makes each deletion an undo step of its own.
    remember(false);
    size_t from = previousBoundary(text_, caret_);
    replaceRange({from, caret_ - from}, "");
    return true;
}

bool TextStorage::deleteForward() {
    if (hasSelection()) return deleteSelection();
    if (caret_ >= text_.size()) return false;
    remember(false);
    size_t to = nextBoundary(text_, caret_);
    replaceRange({caret_, to - caret_}, "");
    return true;
}

void TextStorage::moveTo(size_t offset, bool extend) {
    offset = std::min(offset, text_.size());
    while (offset > 0 && offset < text_.size() && isContinuation(text_[offset])) --offset;
    caret_ = offset;
    if (!extend) anchor_ = caret_;
    coalesce_ = false;
}

void TextStorage::moveLeft(bool extend) {
    // Without shift, a selection collapses to its start.
    if (!extend && hasSelection()) return moveTo(selectedRange().location, false);
    moveTo(previousBoundary(text_, caret_), extend);
}

void TextStorage::moveRight(bool extend) {
    if (!extend && hasSelection()) return moveTo(selectedRange().end(), false);
    moveTo(nextBoundary(text_, caret_), extend);
}

void TextStorage::moveToBeginning(bool extend) { moveTo(0, extend); }
void TextStorage::moveToEnd(bool extend) { moveTo(text_.size(), extend); }

void TextStorage::selectAll() {
    anchor_ = 0;
    caret_ = text_.size();
    coalesce_ = false;
}

bool TextStorage::setMarkedText(const std::string& text, int cursorChars) {
    TextRange target = marked_ ? *marked_ : selectedRange();
    // Only the first step of a composition saves a snapshot; later steps replace the previous
    // marked text, so one undo takes back the whole.
    if (!marked_) remember(false);
    replaceRange(target, text);
    if (text.empty()) {
        marked_.reset();
        return true;
    }
    marked_ = TextRange{target.location, text.size()};
    size_t c = target.location;
    // Walks in characters but stays within the marked text: a cursor of 9 in a text of two
    // characters ends behind the second.
    for (int i = 0; i < cursorChars && c < target.location + text.size(); ++i) c = nextBoundary(text_, c);
    anchor_ = caret_ = c;
    return true;
}

bool TextStorage::undo() {
    if (undo_.empty()) return false;
    redo_.push_back({text_, anchor_, caret_});
    Snapshot s = std::move(undo_.back());
    undo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    // The marked range holds offsets into the text just replaced.
    marked_.reset();
    coalesce_ = false;
    return true;
}

bool TextStorage::redo() {
    if (redo_.empty()) return false;
    undo_.push_back({text_, anchor_, caret_});
    Snapshot s = std::move(redo_.back());
    redo_.pop_back();
    text_ = std::move(s.text);
    anchor_ = s.anchor;
    caret_ = s.caret;
    coalesce_ = false;
    return true;
}

namespace {
// UTF-16 units of the UTF-8 character starting with this byte.
size_t unitsOfLead(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
}  // namespace

size_t TextStorage::utf16Length(const std::string& s) { return utf16Index(s, s.size()); }

// A four-byte character counts as two units, so "a" followed by one gives 3 units for 5 bytes. An
// offset inside a character counts that character whole.
size_t TextStorage::utf16Index(const std::string& s, size_t byteOffset) {
    size_t units = 0;
    for (size_t i = 0; i < std::min(byteOffset, s.size()); i = nextBoundary(s, i))
        units += unitsOfLead(static_cast<unsigned char>(s[i]));
    return units;
}

// An index between the two units of a pair goes back to the character's start: in the same text,
// index 2 gives byte 1.
size_t TextStorage::byteOffset(const std::string& s, size_t utf16Index) {
    size_t units = 0, i = 0;
    while (i < s.size()) {
        size_t next = units + unitsOfLead(static_cast<unsigned char>(s[i]));
        if (next > utf16Index) break;
        units = next;
        i = nextBoundary(s, i);
    }
    return i;
}

TextRange TextStorage::utf16Range(TextRange bytes) const {
    size_t start = utf16Index(text_, bytes.location);
    return {start, utf16Index(text_, bytes.end()) - start};
}

// Both ends are converted from the start of the text, since a length in units has no fixed size in
// bytes.
TextRange TextStorage::byteRange(TextRange utf16) const {
    size_t start = byteOffset(text_, utf16.location);
    return {start, byteOffset(text_, utf16.location + utf16.length) - start};
}

}  // namespace platform
