/*
 * Models and draws a property table. A page holds groups, a group holds lines, and a line holds up
 * to kColumns cells, which read and write the caller's own variables through raw pointers, so
 * those must outlive the cells' use of them. A cell's type number decides how its value is read,
 * printed, edited, toggled and painted. The lines of a group share one set of column widths, so
 * laying out the group reaches all of them at once. calcPosInRect has to run before hit testing
 * and drawing, because both rely on the rectangles it stores in the lines.
 */
#include "controls/XProperty.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "connect/FoldingQuotes.h"
#include "connect/ZHFCValueFormatter.h"
#include "platform/Text.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"
#include "xbase/ZEUILineWells.h"

namespace controls {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

namespace {

std::string printed(const char* pattern, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

// The index is the number of decimals, so nDec 3 prints 2.5 as 2.500. A value outside 0 to 6 falls
// back to two decimals and prints 2.50.
const char* decimalsPattern(int32_t nDec) {
    static constexpr const char* kPatterns[] = {"%1.0f", "%3.1f", "%4.2f", "%5.3f", "%6.4f", "%7.5f", "%8.6f"};
    return nDec >= 0 && nDec <= 6 ? kPatterns[nDec] : "%4.2f";
}

// The type must lie between 10 and 16, because type - 10 is used as an index without a check.
// getCellText, the one caller, ensures this through its case labels. Type 12 gives entry 2,
// yyyy/MM/dd.
const char* datePattern(int64_t type) {
    static constexpr const char* kPatterns[] = {"yyyy",
                                                "yyyy/MM",
                                                "yyyy/MM/dd",
                                                "yyyy/MM/dd HH",
                                                "yyyy/MM/dd HH:mm",
                                                "yyyy/MM/dd HH:mm:ss",
                                                "yyyy/MM/dd HH:mm:ss.SSS"};
    return kPatterns[type - 10];
}

// The k-th item of a choice title ("a;b;c;"): only text followed by ";" is an item.
std::optional<std::string> choiceItem(const std::string& title, int64_t index) {
    // With the title a;b; and index 1, the first pass ends at byte 1 and moves from to 2, and the
    // second returns b. Index 2 finds no further semicolon and gives no value, as does a negative
    // index.
    if (index < 0) return std::nullopt;
    size_t from = 0;
    for (int64_t k = 0;; ++k) {
        size_t end = title.find(';', from);
        if (end == std::string::npos) return std::nullopt;
        if (k == index) return title.substr(from, end - from);
        from = end + 1;
    }
}

// The width of the bound integer of check boxes and radio buttons: 8, 32 or 64 bits by type.
int widthOf(int64_t type) {
    // The width must match the variable the caller bound, since readInt and writeInt touch exactly
    // that many bits; too wide a type would reach into neighbouring memory. Types 3, 32, 35, 38
    // and 40 to 42 take the 64-bit default.
    switch (type) {
        case 1: case 30: case 33: case 36: case 43: case 44: return 8;
        case 2: case 31: case 34: case 37: case 61: return 32;
        default: return 64;
    }
}

// Values are read as signed, so a stored byte 0xFF comes back as -1.
int64_t readInt(const void* p, int bits) {
    switch (bits) {
        case 8: return *static_cast<const int8_t*>(p);
        case 32: return *static_cast<const int32_t*>(p);
        default: return *static_cast<const int64_t*>(p);
    }
}

// A value too large for the width loses its high bits: 300 written as 8 bits reads back as 44.
void writeInt(void* p, int bits, int64_t v) {
    switch (bits) {
        case 8: *static_cast<int8_t*>(p) = static_cast<int8_t>(v); break;
        case 32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
        default: *static_cast<int64_t*>(p) = v; break;
    }
}

// Text as it goes into a caller's C string: folded quotes, from UTF-8 or the fallback encoding.
std::optional<std::string> cText(std::string_view text) {
    return connection::CopyCStringFoldingQuotes(std::string(text).c_str());
}

// A bound C buffer read as text: up to its terminator, never past its capacity.
std::string bufferText(const char* buffer, size_t capacity) {
    if (!buffer) return "";
    // A capacity of 0 stands for an unknown size, and then the text must have a terminator.
    size_t n = capacity ? strnlen(buffer, capacity) : std::strlen(buffer);
    return platform::serverText(std::string_view(buffer, n));
}

// All four edges count as inside. Two lines that touch therefore both contain their common edge,
// and the caller's search order decides between them.
bool containsWithEdgesXProperty(const Rect& r, const Point& p) {
    return p.x >= r.x() && p.x <= r.x() + r.width() && p.y >= r.y() && p.y <= r.y() + r.height();
}

}  // namespace

// The result is terminated whenever true is returned. With capacity 5 and the 5 bytes of abcé, n
// starts at 4, the byte there continues é, so n drops to 3 and the buffer receives abc. A null
// buffer or a capacity of 0 is refused.
bool CopyTextIntoBuffer(std::string_view text, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return false;
    size_t n = std::min(text.size(), capacity - 1);
    // Back off over continuation bytes so the cut never splits a character.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return true;
}

// ---- cell

XProperty_Cell::XProperty_Cell(std::string title_, int64_t type, const XPROPERTY_FORMAT* format_, int64_t param,
                               std::shared_ptr<platform::Object> objectParam_)
    : title(std::move(title_)), nType(type), nParam(param), objectParam(std::move(objectParam_)) {
    // Without a format the cell keeps the defaults of XPROPERTY_FORMAT.
    if (format_) format = *format_;
}

bool XProperty_Cell::isRadio() const {
    int64_t t = cellType();
    return t >= 33 && t <= 35;
}

// Two kinds share the check mark: 30 to 32 treat the whole value as on or off, while 36 to 38 look
// at the bits given by nParam.
bool XProperty_Cell::isCheck() const {
    int64_t t = cellType();
    return (t >= 30 && t <= 32) || (t >= 36 && t <= 38);
}

// drawInRect asks this before it tints a cell without a frame under the pointer.
bool XProperty_Cell::isButton() const {
    int64_t t = cellType();
    return (t >= 30 && t <= 38) || (t >= 40 && t <= 44) || t == 50 || t == 61 || t == 62 || (t >= 70 && t <= 72);
}

// Dates, 10 to 16, are shown but cannot be typed. Types 62 and 63 are left out here although
// setCellEditText accepts them, so a refusal here does not mean that text cannot be stored by
// code.
bool XProperty_Cell::canEditText() const {
    int64_t t = cellType();
    return (t >= 1 && t <= 5) || (t >= 20 && t <= 26);
}

// No value and empty text are different results: drawInRect draws neither frame nor text for no
// value, but an empty string can still get its frame. Numbers, dates and string pointers without
// bound memory give no value, while text objects and char buffers give an empty string.
std::optional<std::string> XProperty_Cell::getCellText() const {
    const int64_t t = cellType();
    switch (t) {
        case 0: case 30: case 31: case 32: case 33: case 34: case 35: case 36: case 37: case 38:
        case 70: case 71: case 72:
            return title;
        case 1: case 2: case 3:
            if (!pData) return std::nullopt;
            return std::to_string(readInt(pData, widthOf(t)));
        case 4:
            if (!pData) return std::nullopt;
            return printed(decimalsPattern(format.nDec), *static_cast<const float*>(pData));
        case 5:
            if (!pData) return std::nullopt;
            return printed(decimalsPattern(format.nDec), *static_cast<const double*>(pData));
        case 10: case 11: case 12: case 13: case 14: case 15: case 16: {
            if (!pData) return std::nullopt;
            connection::ZHFCFormatRequest request;
            request.originalValue = platform::Value(*static_cast<const int64_t*>(pData));
            request.formatParam = std::string(datePattern(t));
            // The date kinds pass the bound 64-bit integer on unchanged and leave its conversion
            // to the shared formatter, together with the pattern for the type.
            request.decBackService = 0;
            return connection::ZHFCValueFormatter::defaultFormater().formatDateTime(request);
        }
        case 20: case 21: case 26:
            return objectData ? objectData->text : std::string();
        case 22: case 23: case 62:
            return bufferText(static_cast<const char*>(pData), dataCapacity);
        case 24: case 25: case 63:
            if (!ppData) return std::nullopt;
            return *ppData ? platform::serverText(*ppData) : std::string();
        case 50: {
            if (!pData) return std::nullopt;
            std::string text = bufferText(static_cast<const char*>(pData), dataCapacity);
            // The size follows the name after a colon, at least four characters wide: Courier with
            // 13 gives Courier:13.0, and with 8 it gives Courier: 8.0, with a space as padding.
            if (pData1) text += ":" + printed("%4.1f", *pData1);
            return text;
        }
        case 61:
            if (!pData) return std::nullopt;
            // The title holds the items of the combo and the bound integer picks one, so an index
            // outside the list gives no value.
            return choiceItem(title, *static_cast<const int32_t*>(pData));
        default:
            return std::nullopt;
    }
}

// True means that a new value was stored. Numbers and text objects are compared with the old value
// first, but the char buffer and string pointer kinds report true after any successful write, even
// of the same text.
bool XProperty_Cell::setCellEditText(std::string_view text) {
    const int64_t t = cellType();
    switch (t) {
        case 1: case 2: case 3: {
            if (!pData) return false;
            const int bits = widthOf(t);
            const int64_t v = platform::longLongValue(text);
            const int64_t stored = readInt(pData, bits);
            writeInt(pData, bits, v);
            // The comparison reads the variable again instead of using v, because the write may
            // have cut the value. If an 8-bit variable holds 44 and 300 is entered, it holds 44
            // again and nothing changed.
            if (readInt(pData, bits) == stored) return false;
            return true;
        }
        case 4: {
            if (!pData) return false;
            float& stored = *static_cast<float*>(pData);
            const float v = platform::floatValue(text);
            // NaN compares unequal to everything, so a stored NaN is always replaced and reported
            // as a change.
            if (!std::isnan(stored) && stored == v) return false;
            stored = v;
            return true;
        }
        case 5: {
            if (!pData) return false;
            double& stored = *static_cast<double*>(pData);
            const double v = platform::doubleValue(text);
            if (!std::isnan(stored) && stored == v) return false;
            stored = v;
            return true;
        }
        case 20: case 21: case 26: {
            const std::string current = objectData ? objectData->text : std::string();
            if (current == text) return false;
            // A mutable text object is changed in place, and others who hold it see the new text.
            // Otherwise the cell switches to a new object and the caller's stays as it was.
            if (objectData && objectData->isMutable)
                objectData->text.assign(text);
            else
                objectData = std::make_shared<XPropertyText>(XPropertyText{std::string(text), false});
            return true;
        }
        case 22: case 23: case 62: {
            if (!pData) return false;
            auto converted = cText(text);
            if (!converted) return false;
            // A text longer than the buffer is shortened at a character boundary. With a capacity
            // of 0 nothing is written and the result is false, although bufferText can still read
            // such a buffer.
            return CopyTextIntoBuffer(*converted, static_cast<char*>(pData), dataCapacity);
        }
        case 24: case 25: case 63: {
            if (!ppData) return false;
            auto converted = cText(text);
            if (!converted) return false;
            char* fresh = static_cast<char*>(std::malloc(converted->size() + 1));
            if (!fresh) return false;
            std::memcpy(fresh, converted->c_str(), converted->size() + 1);
            // The old string is freed after its replacement is ready, so a failed conversion or
            // allocation leaves it untouched. Because free is used, the caller's pointer must be
            // null or come from malloc.
            std::free(*ppData);
            *ppData = fresh;
            return true;
        }
        default:
            return false;
    }
}

// Applies a click to the bound variable. Types outside 30 to 38 are left unchanged, and the result
// is 0 in every case, so it does not tell whether something changed.
int64_t XProperty_Cell::doChangedValue() {
    const int64_t t = cellType();
    if (!pData) return 0;
    const int bits = widthOf(t);
    if (t >= 30 && t <= 32) {
        writeInt(pData, bits, readInt(pData, bits) == 0 ? 1 : 0);
    } else if (t >= 33 && t <= 35) {
        // Radio cells form a set by binding the same variable with different nParam values.
        // Storing this cell's nParam selects it and, through isSelected, deselects the others.
        writeInt(pData, bits, nParam);
    } else if (t >= 36 && t <= 38) {
        const int64_t v = readInt(pData, bits);
        // If one or more of the bits in nParam are set, all of them are cleared; otherwise all are
        // set. With nParam 4, the value 5 becomes 1 and then 5 again; with nParam 3, the value 1
        // becomes 0.
        writeInt(pData, bits, (v & nParam) != 0 ? (v & ~nParam) : (v | nParam));
    }
    return 0;
}

bool XProperty_Cell::isSelected() const {
    const int64_t t = cellType();
    // Only check, radio and flag cells are selected; other kinds' storage may be narrower than an integer.
    if (!pData || t < 30 || t > 38) return false;
    // These tests mirror the three branches of doChangedValue, so both have to change together if
    // a type is added.
    const int64_t v = readInt(pData, widthOf(t));
    if (t >= 30 && t <= 32) return v != 0;
    if (t >= 33 && t <= 35) return v == nParam;
    if (t >= 36 && t <= 38) return (v & nParam) != 0;
    return false;
}

// The target is held weakly, so setting an action does not keep its owner alive. With a null
// target the action is stored but doActionAtLine does not run it.
void XProperty_Cell::setAction(Action action, const std::shared_ptr<void>& target) {
    doAction_ = std::move(action);
    actionTarget_ = target;
    hasTarget_ = target != nullptr;
}

void XProperty_Cell::doActionAtLine(XProperty_Line& line) {
    if (!doAction_ || !hasTarget_ || actionTarget_.expired()) return;
    // The strong reference keeps the target alive until the action returns, even if the action
    // drops the last other owner.
    auto keep = actionTarget_.lock();
    doAction_(line, *this);
}

// ---- line

XProperty_Line::XProperty_Line(std::string id, std::shared_ptr<Widths> columnWidth,
                               std::shared_ptr<platform::Object> object)
    : idLine_(std::move(id)), columnWidth_(std::move(columnWidth)), object_(std::move(object)) {
    // The other methods dereference columnWidth_ without a check, so a line made without widths
    // gets a set of its own.
    if (!columnWidth_) columnWidth_ = std::make_shared<Widths>();
}

// The setCellFor methods all end here. A slot outside 0 to kColumns - 1 gives null, which a caller
// has to expect before it uses the result.
std::shared_ptr<XProperty_Cell> XProperty_Line::setCell(int slot, std::string title, int64_t type,
                                                        const XPROPERTY_FORMAT* format, void* data,
                                                        char** dataPointer, int64_t param,
                                                        std::shared_ptr<platform::Object> objectParam,
                                                        size_t capacity) {
    if (slot < 0 || slot >= kColumns) return nullptr;
    auto& c = cell[static_cast<size_t>(slot)];
    if (!c) {
        c = std::make_shared<XProperty_Cell>(std::move(title), type, format, param, std::move(objectParam));
    } else {
        // An existing cell is refilled, not replaced, so pointers to it held elsewhere show the
        // new content. Members that are not assigned here, such as its action, keep their values.
        c->title = std::move(title);
        c->nType = type;
        c->format = format ? *format : XPROPERTY_FORMAT{};
        c->objectParam = std::move(objectParam);
        c->nParam = param;
    }
    c->pData = data;
    c->dataCapacity = capacity;
    c->ppData = dataPointer;
    // A text object from an earlier use would otherwise remain in the cell. setCellForObject
    // therefore sets its own object after this call.
    c->objectData = nullptr;
    return c;
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForData(int slot, std::string title, int64_t type,
                                                               const XPROPERTY_FORMAT* format, void* data,
                                                               int64_t param,
                                                               std::shared_ptr<platform::Object> objectParam) {
    return setCell(slot, std::move(title), type, format, data, nullptr, param, std::move(objectParam));
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForObject(int slot, std::string title, int64_t type,
                                                                 const XPROPERTY_FORMAT* format,
                                                                 std::shared_ptr<XPropertyText> object,
                                                                 int64_t param,
                                                                 std::shared_ptr<platform::Object> objectParam) {
    auto c = setCell(slot, std::move(title), type, format, nullptr, nullptr, param, std::move(objectParam));
    // This must come after setCell, which clears objectData. A bad slot gives a null cell, hence
    // the test.
    if (c) c->objectData = std::move(object);
    return c;
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForEditCString(int slot, std::string title, char* buffer,
                                                                      size_t capacity, bool multiLine,
                                                                      int64_t param,
                                                                      std::shared_ptr<platform::Object> objectParam) {
    // The capacity is handed on because both reading and writing of the buffer are limited by it.
    return setCell(slot, std::move(title), multiLine ? 23 : 22, nullptr, buffer, nullptr, param,
                   std::move(objectParam), capacity);
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForEditCStringPointer(
    int slot, std::string title, char** pointer, bool multiLine, int64_t param,
    std::shared_ptr<platform::Object> objectParam) {
    return setCell(slot, std::move(title), multiLine ? 25 : 24, nullptr, nullptr, pointer, param,
                   std::move(objectParam));
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForComboInt32(int slot, std::string items, int32_t* index,
                                                                     int64_t param,
                                                                     std::shared_ptr<platform::Object> objectParam) {
    // The items take the place of the title, each ended by a semicolon as choiceItem expects. The
    // variable must be 32 bits wide, which is what widthOf and getCellText assume for type 61.
    return setCell(slot, std::move(items), 61, nullptr, index, nullptr, param, std::move(objectParam));
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForComboCString(int slot, std::string items, char* buffer,
                                                                       size_t capacity, int64_t param,
                                                                       std::shared_ptr<platform::Object> objectParam) {
    // The displayed text comes from the buffer and not from the items, so the buffer may hold a
    // text that is not in the list.
    return setCell(slot, std::move(items), 62, nullptr, buffer, nullptr, param, std::move(objectParam), capacity);
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForComboCStringPointer(
    int slot, std::string items, char** pointer, int64_t param, std::shared_ptr<platform::Object> objectParam) {
    return setCell(slot, std::move(items), 63, nullptr, nullptr, pointer, param, std::move(objectParam));
}

// Changes the caller's variables before binding them: an empty name becomes Helvetica Neue, cut to
// the capacity, and a size below 8 becomes 13, so 7.5 turns into 13 while 8 stays. Both pointers
// may be null.
std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForFontname(int slot, std::string title, char* name,
                                                                   size_t capacity, double* size) {
    if (name && capacity > 0 && name[0] == '\0') CopyTextIntoBuffer("Helvetica Neue", name, capacity);
    if (size && *size < 8) *size = 13;
    auto c = setCell(slot, std::move(title), 50, nullptr, name, nullptr, 0, nullptr, capacity);
    if (c) c->pData1 = size;
    return c;
}

// Such a line is skipped by the group's drawing, yet calcPosInRect still gives it its height, so
// it leaves a gap.
bool XProperty_Line::isNull() const {
    return std::all_of(cell.begin(), cell.end(), [](const auto& c) { return !c; });
}

bool XProperty_Line::isMultiLine() const {
    return std::any_of(cell.begin(), cell.end(), [](const auto& c) {
        return c && (c->cellType() == 21 || c->cellType() == 23);
    });
}

// A heightLines below 1 means automatic, the height of one line of text plus 4. Other values are
// limited to 22 to 704 and the limit is written back, so 10 becomes 22 and 900 becomes 704. The
// returned rectangle is also kept for later hit tests and drawing.
Rect XProperty_Line::calcPosInRect(const Rect& rect, const platform::TextAttributes& attributes) {
    double h;
    if (heightLines < 1) {
        h = platform::AttributedString("TEXT", attributes).size().height + 4;
    } else if (heightLines < 22) {
        heightLines = 22;
        h = 22;
    } else if (heightLines > 704) {
        heightLines = 704;
        h = 704;
    } else {
        h = static_cast<double>(heightLines);
    }
    rectLine = Rect(rect.x(), rect.y(), rect.width(), h);
    return rectLine;
}

// Looks at x alone; finding the line is the job of getLineAtPoint. Borders belong to neither
// column: with widths 100 and 60 starting at 0, x 120 is in column 1, but x 100 gives -1. A column
// of width 0 is never hit.
int XProperty_Line::getCellAtPoint(const Point& point) const {
    double left = rectLine.x();
    for (int i = 0; i < kColumns; ++i) {
        const double right = left + (*columnWidth_)[static_cast<size_t>(i)];
        if (point.x > left && point.x < right) return i;
        left = right;
    }
    return -1;
}

// A column outside the range gives an empty rectangle at the right end of the line, after the sum
// of all widths, so callers always get a position.
Rect XProperty_Line::getCellRect(int column) const {
    double x = rectLine.x();
    if (column < 0 || column >= kColumns) {
        for (double w : *columnWidth_) x += w;
        return Rect(x, rectLine.y(), 0, 0);
    }
    for (int i = 0; i < column; ++i) x += (*columnWidth_)[static_cast<size_t>(i)];
    return Rect(x, rectLine.y(), (*columnWidth_)[static_cast<size_t>(column)], rectLine.height());
}

std::shared_ptr<XProperty_Cell> XProperty_Line::getCell(int column) const {
    if (column < 0 || column >= kColumns) return nullptr;
    return cell[static_cast<size_t>(column)];
}

// Searches leftwards from the column before this one and passes over hidden columns and empty
// slots. Column 0 or less starts again at the last column, and one beyond the end is treated like
// kColumns. If no cell is found the result is -1.
int XProperty_Line::goLeft(int column) const {
    int from = column <= 0 ? kColumns - 1 : std::min(column, kColumns) - 1;
    for (int i = from; i >= 0; --i)
        if ((*columnWidth_)[static_cast<size_t>(i)] != 0 && cell[static_cast<size_t>(i)]) return i;
    return -1;
}

// The results differ from goLeft: a column outside the range gives 0, and so does meeting a column
// of width 0, which returns the search to the start. With no further cell in the columns up to the
// end it gives kColumns, which drawInRect of the line shows as its last column.
int XProperty_Line::goRight(int column) const {
    if (column < 0 || column >= kColumns) return 0;
    for (int i = column + 1; i < kColumns; ++i) {
        if ((*columnWidth_)[static_cast<size_t>(i)] == 0) return 0;
        if (cell[static_cast<size_t>(i)]) return i;
    }
    return kColumns;
}

int64_t XProperty_Line::doChangedValue(int column) {
    if (auto c = getCell(column)) c->doChangedValue();
    return 0;
}

// ---- group

XProperty_Group::XProperty_Group(std::string id, const Widths* columnWidth, const Widths* fixed)
    : idGroup_(std::move(id)), columnWidth_(std::make_shared<Widths>()) {
    // The widths are copied, so the caller's array may go away. They serve as weights for
    // calcPosInRect, not as final sizes.
    if (columnWidth)
        *columnWidth_ = *columnWidth;
    else
        (*columnWidth_)[0] = 100;
    // A fixed width above 0 turns the column into one of constant size; other entries leave it to
    // share the remaining space.
    if (fixed) fixedColumeWidth = *fixed;
}

std::shared_ptr<XProperty_Line> XProperty_Group::addLineWithId(const std::string& id,
                                                               std::shared_ptr<platform::Object> object) {
    // Ids are unique within a group: a known id returns the line that already exists, and the
    // object passed in is then ignored.
    for (const auto& line : arrayLine_)
        if (line->idLine() == id) return line;
    // Passing the pointer and not a copy of the widths is what lets calcPosInRect resize the
    // columns of all lines together.
    auto line = std::make_shared<XProperty_Line>(id, columnWidth_, std::move(object));
    arrayLine_.push_back(line);
    return line;
}

// The group drops its reference only, so a line that is held elsewhere lives on and keeps its
// share of the column widths.
bool XProperty_Group::removeLine(const XProperty_Line* line) {
    auto it = std::find_if(arrayLine_.begin(), arrayLine_.end(), [&](const auto& l) { return l.get() == line; });
    if (it == arrayLine_.end()) return false;
    arrayLine_.erase(it);
    return true;
}

bool XProperty_Group::removeAllLines() {
    arrayLine_.clear();
    return true;
}

// Counting stops at the first column without width, so columns behind a gap are not used even if
// they have one.
int XProperty_Group::columnCount() const {
    int n = 0;
    while (n < XProperty_Line::kColumns && (*columnWidth_)[static_cast<size_t>(n)] > 0) ++n;
    return n;
}

// Places the lines one below the other and returns the area they cover. Before that it divides the
// width: fixed columns take their size and the others split the rest by their present widths. With
// widths 100, 50, 50, the first fixed at 80, and a total of 400, the result is 80, 160, 160.
// Running it again with the same total changes nothing, because the proportions are kept.
Rect XProperty_Group::calcPosInRect(const Rect& rect, const platform::TextAttributes& attributes) {
    const int used = columnCount();
    double fixedSum = 0, weights = 0;
    for (int i = 0; i < used; ++i) {
        const size_t k = static_cast<size_t>(i);
        if (fixedColumeWidth[k] > 0)
            fixedSum += fixedColumeWidth[k];
        else
            weights += (*columnWidth_)[k];
    }
    double width = rect.width();
    // Below 240, or when less than 80 would be left beside the fixed columns, the columns keep the
    // widths they had and just the reported width is raised, so the result can be wider than the
    // given rectangle.
    if (width < 240) {
        width = 240;
    } else if (width - fixedSum >= 80) {
        for (int i = 0; i < used; ++i) {
            const size_t k = static_cast<size_t>(i);
            if (fixedColumeWidth[k] > 0)
                (*columnWidth_)[k] = fixedColumeWidth[k];
            else if (weights > 0)
                (*columnWidth_)[k] = (*columnWidth_)[k] * (width - fixedSum) / weights;
        }
    } else {
        width = fixedSum + 80;
    }
    double y = rect.y();
    // Each line returns its own height, which sets where the next one begins. At y 0, lines of 22
    // and 40 start at 0 and 22 and end at 62.
    for (const auto& line : arrayLine_) y += line->calcPosInRect(Rect(rect.x(), y, width, rect.height()), attributes).height();
    return Rect(rect.x(), rect.y(), width, y - rect.y());
}

// On the edge between two lines the upper one is returned, since it comes first in the list.
std::shared_ptr<XProperty_Line> XProperty_Group::getLineAtPoint(const Point& point) const {
    for (const auto& line : arrayLine_)
        if (containsWithEdgesXProperty(line->rectLine, point)) return line;
    return nullptr;
}

std::shared_ptr<XProperty_Line> XProperty_Group::getFirstLine() const {
    return arrayLine_.empty() ? nullptr : arrayLine_.front();
}

std::shared_ptr<XProperty_Line> XProperty_Group::getEndLine() const {
    return arrayLine_.empty() ? nullptr : arrayLine_.back();
}

// At the last line, or for a line that is not in this group, the argument itself comes back, so
// moving past the end stays in place.
std::shared_ptr<XProperty_Line> XProperty_Group::getNextLine(const std::shared_ptr<XProperty_Line>& line) const {
    auto at = getLineIndex(line.get());
    if (!at || *at + 1 >= arrayLine_.size()) return line;
    return arrayLine_[*at + 1];
}

// The first line and a line from elsewhere are returned as they are, in the same way as in
// getNextLine.
std::shared_ptr<XProperty_Line> XProperty_Group::getPrevLine(const std::shared_ptr<XProperty_Line>& line) const {
    auto at = getLineIndex(line.get());
    if (!at || *at == 0) return line;
    return arrayLine_[*at - 1];
}

std::optional<size_t> XProperty_Group::getLineIndex(const XProperty_Line* line) const {
    for (size_t i = 0; i < arrayLine_.size(); ++i)
        if (arrayLine_[i].get() == line) return i;
    return std::nullopt;
}

// Finds the line whose lower edge is under the pointer, for dragging its height. The strip reaches
// 2 above and 2 below the edge, so a line from 100 to 122 answers between 120 and 124. Only lines
// with a cell of type 21 or 23 take part.
std::shared_ptr<XProperty_Line> XProperty_Group::isAdjustMultiLineHeight(const Point& point) const {
    for (const auto& line : arrayLine_) {
        if (!line->isMultiLine()) continue;
        const Rect& r = line->rectLine;
        if (containsWithEdgesXProperty(Rect(r.x(), r.y() + r.height() - 2, r.width(), 4), point)) return line;
    }
    return nullptr;
}

// ---- page

std::shared_ptr<XProperty_Group> XProperty_Page::addGroupWithId(const std::string& id, const Widths* columnWidth,
                                                                const Widths* fixedColumeWidth) {
    // As with lines, a known id returns the existing group, and the widths passed in have no
    // effect on it.
    for (const auto& group : arrayGroup_)
        if (group->idGroup() == id) return group;
    auto group = std::make_shared<XProperty_Group>(id, columnWidth, fixedColumeWidth);
    arrayGroup_.push_back(group);
    return group;
}

// The result is true even when the group was not on the page, so it cannot be used to test for
// membership.
bool XProperty_Page::removeGroup(const XProperty_Group* group) {
    std::erase_if(arrayGroup_, [&](const auto& g) { return g.get() == group; });
    return true;
}

// The search ends at the first group that held the line; false means that no group had it.
bool XProperty_Page::removeLine(const XProperty_Line* line) {
    for (const auto& group : arrayGroup_)
        if (group->removeLine(line)) return true;
    return false;
}

// ---- drawing

namespace {

// The top byte is the opacity, as the test in drawColorWell shows, so a fill such as 0x4499FFFF
// lets what lies beneath it show through.
constexpr XPropertyPalette kPalette{
    .valueText = 0xFF000000,
    .valueBackground = 0xFFFFFFFF,
    .selectedText = 0xFFFFFFFF,
    .selectedBackground = 0xFFFF0000,
    .labelText = 0xFF000000,
    .labelBackground = 0xFFDDDDDD,
    .mark = 0xFF000000,
    .editOutline = 0xFFB6B6B6,
    .hover = 0x99FF6666,
    .editFill = 0x4499FFFF,
    .buttonText = 0xFF000000,
    .buttonFill = 0x88BBBBBB,
    .buttonOutline = 0xFF888888,
    .buttonPressed = 0xFF888888,
    .dropdownFill = 0xFFEEEEEE,
    .dropdownOutline = 0xFF888888,
    .dropdownSelectedFill = 0xFF999999,
};
XPropertyPalette gPalette = kPalette;

// The platform's own colours the wells use: control grey, window background and grid lines.
constexpr Color kPlatformGray = Color(0.5, 0.5, 0.5);
constexpr Color kWindowBackground = Color(0.925, 0.925, 0.925);
constexpr Color kGridColor = Color(0.8, 0.8, 0.8);

Color c(uint32_t v) { return Color::fromInt(v); }

void fill(GraphicsContext& ctx, const BezierPath& path, uint32_t color) {
    ctx.setFillColor(c(color));
    ctx.fillPath(path);
}

void stroke(GraphicsContext& ctx, BezierPath path, const Color& color, double width = 1) {
    path.setLineWidth(width);
    ctx.setStrokeColor(color);
    ctx.strokePath(path);
}

// Cell formats keep the button's alignment codes.
platform::TextAlignment alignmentOf(int32_t nAlign) {
    using platform::Button;
    switch (nAlign) {
        case Button::kAlignRight: return platform::TextAlignment::kRight;
        case Button::kAlignCenter: return platform::TextAlignment::kCenter;
        case Button::kAlignJustified: return platform::TextAlignment::kJustified;
        case Button::kAlignNatural: return platform::TextAlignment::kNatural;
        default: return platform::TextAlignment::kLeft;
    }
}

// The outer look shared by the colour and line wells.
void wellFrame(GraphicsContext& ctx, const Rect& r, int mode) {
    // Mode 255 is what drawInRect passes for plain cells; other modes get the window background
    // with a grey outline.
    const bool plain = mode == 255;
    ctx.setFillColor(plain ? kPlatformGray : kWindowBackground);
    ctx.fillRect(r);
    stroke(ctx, BezierPath::rect(r), plain ? kGridColor : kPlatformGray);
}

}  // namespace

const XPropertyPalette& XPropertyColors() { return gPalette; }

void SetXPropertyColorScheme(int64_t) { gPalette = kPalette; }

// The box is 13 wide and starts 4 from the left, centred by subtracting half its size. It ends at
// 17, which is why drawInRect moves the text in by 22.
void XProperty_Cell::drawCheck(GraphicsContext& ctx, bool state, const Rect& r, bool selected) {
    const Rect box(r.x() + 4, r.y() + r.height() / 2 - 6.5, 13, 13);
    const Color color = c(selected ? gPalette.selectedText : gPalette.mark);
    stroke(ctx, BezierPath::roundedRect(box, 2, 2), color);
    if (!state) return;
    const double bx = box.x(), by = box.y();
    stroke(ctx, BezierPath::polyline({{bx + 2, by + 6.5}, {bx + 5.5, by + 10}, {bx + 10, by + 3}}, false), color, 2);
}

void XProperty_Cell::drawRadio(GraphicsContext& ctx, bool on, const Rect& r, bool selected) {
    const Rect box(r.x() + 4, r.y() + r.height() / 2 - 6.5, 13, 13);
    const uint32_t color = selected ? gPalette.selectedText : gPalette.mark;
    stroke(ctx, BezierPath::oval(box), c(color));
    // The dot is inset by 2.6 on each side, and 13 less 5.2 gives its size of 7.8, so it sits in
    // the middle of the ring.
    if (on) fill(ctx, BezierPath::oval(Rect(box.x() + 2.6, box.y() + 2.6, 7.8, 7.8)), color);
}

void XProperty_Cell::drawColorWell(GraphicsContext& ctx, uint32_t color, const Rect& r, int mode) {
    wellFrame(ctx, r, mode);
    const Rect in(r.x() + 4, r.y() + 4, r.width() - 8, r.height() - 8);
    // The two triangles meet on the diagonal and must be painted before the colour, so that a
    // see-through colour shows black under one half and white under the other. An opaque colour
    // would hide them, so they are left out.
    if ((color >> 24) < 0xFF) {
        // Black and white halves show through a colour that is not opaque.
        const Point tl{in.x(), in.y()}, tr{in.x() + in.width(), in.y()}, bl{in.x(), in.y() + in.height()},
            br{in.x() + in.width(), in.y() + in.height()};
        auto upper = BezierPath::polyline({tl, tr, bl}, true), lower = BezierPath::polyline({tr, br, bl}, true);
        fill(ctx, upper, 0xFF000000);
        stroke(ctx, upper, kPlatformGray);
        fill(ctx, lower, 0xFFFFFFFF);
        stroke(ctx, lower, kPlatformGray);
    }
    fill(ctx, BezierPath::rect(in), color);
    stroke(ctx, BezierPath::rect(in), c(gPalette.editOutline));
}

void XProperty_Cell::drawLineStyleWell(GraphicsContext& ctx, int64_t style, const Rect& r, int mode) {
    wellFrame(ctx, r, mode);
    // The 4 added and the 8 taken off cancel out, so the line runs through the middle: height 20
    // gives r.y() + 10.
    const double y = r.y() + 4 + (r.height() - 8) / 2;
    auto line = BezierPath::line({r.x() + 6, y}, {r.x() + r.width() - 8, y});
    int64_t count = 0;
    const double* dash = xbase::ZEUILineStyleWell::getLineDashWithStyle(style, 1, &count);
    // A count of 0 leaves the line solid. The dash lengths are copied, so the table behind the
    // pointer is not needed after this line.
    if (count > 0) line.setLineDash(std::vector<double>(dash, dash + count), 0);
    stroke(ctx, line, c(gPalette.editOutline));
}

void XProperty_Cell::drawLineWidthWell(GraphicsContext& ctx, int64_t width, const Rect& r, int mode) {
    wellFrame(ctx, r, mode);
    const double y = r.y() + 4 + (r.height() - 8) / 2;
    stroke(ctx, BezierPath::line({r.x() + 6, y}, {r.x() + r.width() - 8, y}), c(gPalette.editOutline),
           static_cast<double>(width));
}

void XProperty_Cell::drawDorpdownButtonInRect(GraphicsContext& ctx, const Rect& r, bool selected) {
    // The triangle's size follows the row: a height of 20 gives a side of 12 that starts 16 before
    // the right edge and ends 4 before it.
    const double s = r.height() - 8;
    const Point p{r.x() + r.width() - 16, r.y() + 4};
    fill(ctx, BezierPath::polyline({p, {p.x + s, p.y}, {p.x + s / 2, p.y + s}}, true),
         selected ? gPalette.selectedText : gPalette.valueText);
}

void XProperty_Cell::drawDeleteIconInRect(GraphicsContext& ctx, const Rect& r) {
    // The disc is inset by 2. The bar starts at 5 and is 6 shorter than the disc, leaving 3 free
    // at each end, and its thickness of 2 lies evenly about the centre.
    const double d = r.height() - 4;
    ctx.setFillColor(Color(1, 0, 0));
    ctx.fillPath(BezierPath::oval(Rect(r.x() + 2, r.y() + 2, d, d)));
    ctx.setFillColor(Color(1, 1, 1));
    ctx.fillRect(Rect(r.x() + 5, r.y() + 1 + d / 2, d - 6, 2));
}

void XProperty_Cell::drawAddIconInRect(GraphicsContext& ctx, const Rect& r) {
    const double d = r.height() - 4;
    ctx.setFillColor(Color(0, 0.8, 0));
    ctx.fillPath(BezierPath::oval(Rect(r.x() + 2, r.y() + 2, d, d)));
    ctx.setFillColor(Color(1, 1, 1));
    ctx.fillRect(Rect(r.x() + 5, r.y() + 1 + d / 2, d - 6, 2));
    // The upright bar repeats the measures of the first with the axes exchanged, which turns the
    // minus into a plus.
    ctx.fillRect(Rect(r.x() + 1 + d / 2, r.y() + 5, 2, d - 6));
}

// Paints in layers: a frame or a plain background, then the symbol for the type, and the text
// last, so it lies on top. Each step narrows textRect for the next, so their order cannot be
// changed freely.
void XProperty_Cell::drawInRect(GraphicsContext& ctx, const Rect& r, const platform::TextAttributes& attributes,
                                int flags) const {
    const bool selected = flags & kSelected, hover = flags & kHover, pressed = flags & kPressed;
    const int64_t type = cellType(), word = nType & 0xFFFF;
    const std::optional<std::string> text = getCellText();
    // Selection comes before everything else. A label, type 0, may carry its own colour, where 0
    // means that it has none and the palette decides.
    const uint32_t background = selected ? gPalette.selectedBackground
                                : type != 0 ? gPalette.valueBackground
                                            : (this->background ? this->background : gPalette.labelBackground);
    // One unit is left free at the right and at the bottom, which separates neighbouring cells
    // without drawing a line.
    const Rect backRect(r.x(), r.y(), r.width() - 1, r.height() - 1);
    Rect textRect = type != 0 ? Rect(r.x() + 2, r.y() + 1, r.width() - 5, r.height() - 3)
                              : Rect(r.x() + 2, r.y() + 2, r.width() - 5, r.height() - 4);
    // The first number shifts the left edge and the second shortens the width. Equal numbers keep
    // the right edge in place; 2 and 4 take 2 from each side.
    auto moveIn = [&](double by, double lose) {
        textRect = Rect(textRect.x() + by, textRect.y(), textRect.width() - lose, textRect.height());
    };
    platform::TextAttributes attrs = attributes;
    if (text) {
        attrs.paragraph.alignment = alignmentOf(format.nAlign);
        attrs.foreground = c(selected ? gPalette.selectedText
                             : word != 0 ? gPalette.valueText
                                         : (foreground ? foreground : gPalette.labelText));
    }
    bool framed = false;
    if (text && !isPlain()) {
        if ((word >= 1 && word <= 5) || (word >= 10 && word <= 16) || (word >= 20 && word <= 26)) {
            auto box = BezierPath::roundedRect(textRect, 2, 2);
            fill(ctx, box, selected ? gPalette.selectedBackground : gPalette.editFill);
            stroke(ctx, box, c(selected ? gPalette.selectedBackground : gPalette.editOutline));
            moveIn(2, 4);
            framed = true;
        } else if (word >= 61 && word <= 63) {
            // The box fits its text instead of the column. A text 60 wide gives a box of 108, with
            // text from 6 to 66 and the arrow from 90, so they stay apart.
            const double b = platform::AttributedString(*text, attrs).size().width + 48;
            const uint32_t boxFill = selected ? gPalette.dropdownSelectedFill : gPalette.dropdownFill;
            auto box = BezierPath::roundedRect(Rect(textRect.x(), textRect.y(), b, textRect.height()), 4, 4);
            fill(ctx, box, boxFill);
            stroke(ctx, box, c(gPalette.dropdownOutline));
            textRect = Rect(textRect.x() + 2, textRect.y(), b - 4, textRect.height());
            if (hover) {
                // The hover tint is built from the lowest byte of the fill. For 0xFFEEEEEE that is
                // 0xEE, and the masks give 0xEE again, so green, blue and opacity are all 238 /
                // 255, about 0.93, beside full red.
                const double red = (boxFill & 0xFF) / 255.0;
                ctx.setFillColor(Color(1.0, red, red, ((boxFill & 0x77) | 0x88) / 255.0));
                ctx.fillPath(box);
            }
            // The arrow is placed from the right edge of textRect, and the moveIn after it leaves
            // that edge where it is.
            drawDorpdownButtonInRect(ctx, textRect, selected);
            moveIn(4, 4);
            framed = true;
        } else if (word == 50 || word == 72) {
            auto box = BezierPath::roundedRect(textRect, 8, 8);
            // Hover wins over pressed and pressed over selected, so a pressed button under the
            // pointer shows the hover colour.
            fill(ctx, box, hover ? gPalette.hover
                           : pressed ? gPalette.buttonPressed
                           : selected ? gPalette.selectedBackground
                                      : gPalette.buttonFill);
            stroke(ctx, box, c(gPalette.buttonOutline));
            moveIn(2, 4);
            if (!selected) attrs.foreground = c(gPalette.buttonText);
            attrs.paragraph.alignment = platform::TextAlignment::kCenter;
            framed = true;
        }
    }
    // Reached by plain cells, by cells without text and by kinds without a frame, such as labels
    // and check boxes. The framed kinds have already painted their own background.
    if (!framed) {
        ctx.setFillColor(c(background));
        ctx.fillRect(backRect);
        if (hover && isButton()) {
            ctx.setFillColor(c(gPalette.hover));
            ctx.fillRect(backRect);
        }
    }
    // Only the integer-bound kinds (check, radio, flag, colour, line style and width) are read as integers:
    // a float's or a text's storage is narrower than the 64 bits read by default.
    const bool integerBound = type >= 30 && type <= 44;
    const int64_t v = pData && integerBound ? readInt(pData, widthOf(type)) : -1;
    if (type >= 30 && type <= 32) {
        drawCheck(ctx, v != 0, textRect, selected);
        // Makes room for the symbol of 17 units and a gap of 5, while the right edge of the text
        // stays put.
        moveIn(22, 22);
    } else if (type >= 33 && type <= 35) {
        drawRadio(ctx, v == nParam, textRect, selected);
        moveIn(22, 22);
    } else if (type >= 36 && type <= 38) {
        drawCheck(ctx, (v & nParam) != 0, textRect, selected);
        moveIn(22, 22);
    } else if (type == 40 && pData) {
        Rect swatch = textRect;
        // The swatch is at most twice as wide as it is high: 100 by 19 becomes 38 by 19.
        if (swatch.width() > 2 * swatch.height()) swatch = Rect(swatch.origin, {2 * swatch.height(), swatch.height()});
        drawColorWell(ctx, static_cast<uint32_t>(v & 0xFFFFFFFF), swatch, isPlain() ? 255 : 0);
    } else if ((type == 41 || type == 43) && pData) {
        drawLineStyleWell(ctx, v, textRect, isPlain() ? 255 : 0);
    } else if ((type == 42 || type == 44) && pData) {
        drawLineWidthWell(ctx, v, textRect, isPlain() ? 255 : 0);
    } else if (type == 70) {
        drawAddIconInRect(ctx, textRect);
        moveIn(20, 20);
    } else if (type == 71) {
        drawDeleteIconInRect(ctx, textRect);
        moveIn(20, 20);
    }
    if (text) platform::AttributedString(*text, attrs).drawInRect(ctx, textRect);
}

void XProperty_Line::drawInRect(GraphicsContext& ctx, const platform::TextAttributes& attributes,
                                const XProperty_Line* selectedLine, int selectedColumn, const XProperty_Cell* hover,
                                const XProperty_Cell* pressed) const {
    double x = rectLine.x();
    const Widths& w = *columnWidth_;
    for (int col = 0; col < kColumns; ++col) {
        const double width = w[static_cast<size_t>(col)];
        // Drawing ends at the first column without width, which agrees with columnCount.
        if (width <= 0) break;
        if (const auto& cellAt = cell[static_cast<size_t>(col)]) {
            int flags = 0;
            if (selectedLine == this) {
                // A selected column beyond the visible ones is shown on the last visible cell, so
                // the selection does not vanish. With three columns in use and selectedColumn 5,
                // column 2 is highlighted.
                const bool nextEmpty = col + 1 < kColumns && w[static_cast<size_t>(col + 1)] == 0;
                if (col == selectedColumn || (col == kColumns - 1 && selectedColumn >= kColumns) ||
                    (col < selectedColumn && nextEmpty))
                    flags |= XProperty_Cell::kSelected;
            }
            // Hover and pressed are compared by address, so null for either one simply marks no
            // cell.
            if (cellAt.get() == hover) flags |= XProperty_Cell::kHover;
            if (cellAt.get() == pressed) flags |= XProperty_Cell::kPressed;
            cellAt->drawInRect(ctx, Rect(x, rectLine.y(), width, rectLine.height()), attributes, flags);
        }
        x += width;
    }
}

void XProperty_Group::drawInRect(GraphicsContext& ctx, const platform::TextAttributes& attributes,
                                 const XProperty_Line* selectedLine, int selectedColumn,
                                 const XProperty_Cell* hover, const XProperty_Cell* pressed) const {
    // The lines paint at the rectangles from the last calcPosInRect, so the group has to be laid
    // out again after lines are added or removed.
    for (const auto& line : arrayLine_)
        if (!line->isNull()) line->drawInRect(ctx, attributes, selectedLine, selectedColumn, hover, pressed);
}

}  // namespace controls
