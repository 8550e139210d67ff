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

namespace controls {

using platform::Point;
using platform::Rect;

namespace {

std::string printed(const char* pattern, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, pattern, v);
    return buf;
}

const char* decimalsPattern(int32_t nDec) {
    static constexpr const char* kPatterns[] = {"%1.0f", "%3.1f", "%4.2f", "%5.3f", "%6.4f", "%7.5f", "%8.6f"};
    return nDec >= 0 && nDec <= 6 ? kPatterns[nDec] : "%4.2f";
}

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
    switch (type) {
        case 1: case 30: case 33: case 36: case 43: case 44: return 8;
        case 2: case 31: case 34: case 37: case 61: return 32;
        default: return 64;
    }
}

int64_t readInt(const void* p, int bits) {
    switch (bits) {
        case 8: return *static_cast<const int8_t*>(p);
        case 32: return *static_cast<const int32_t*>(p);
        default: return *static_cast<const int64_t*>(p);
    }
}

void writeInt(void* p, int bits, int64_t v) {
    switch (bits) {
        case 8: *static_cast<int8_t*>(p) = static_cast<int8_t>(v); break;
        case 32: *static_cast<int32_t*>(p) = static_cast<int32_t>(v); break;
        default: *static_cast<int64_t*>(p) = v; break;
    }
}

// Text as it goes into a caller's C string: folded quotes, from UTF-8 or the fallback encoding.
std::optional<std::string> cText(std::string_view text) {
    return CopyCStringFoldingQuotes(std::string(text).c_str());
}

// A bound C buffer read as text: up to its terminator, never past its capacity.
std::string bufferText(const char* buffer, size_t capacity) {
    if (!buffer) return "";
    size_t n = capacity ? strnlen(buffer, capacity) : std::strlen(buffer);
    return platform::serverText(std::string_view(buffer, n));
}

bool containsWithEdges(const Rect& r, const Point& p) {
    return p.x >= r.x() && p.x <= r.x() + r.width() && p.y >= r.y() && p.y <= r.y() + r.height();
}

}  // namespace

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
    if (format_) format = *format_;
}

bool XProperty_Cell::isRadio() const {
    int64_t t = cellType();
    return t >= 33 && t <= 35;
}

bool XProperty_Cell::isCheck() const {
    int64_t t = cellType();
    return (t >= 30 && t <= 32) || (t >= 36 && t <= 38);
}

bool XProperty_Cell::isButton() const {
    int64_t t = cellType();
    return (t >= 30 && t <= 38) || (t >= 40 && t <= 44) || t == 50 || t == 61 || t == 62 || (t >= 70 && t <= 72);
}

bool XProperty_Cell::canEditText() const {
    int64_t t = cellType();
    return (t >= 1 && t <= 5) || (t >= 20 && t <= 26);
}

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
            ZHFCFormatRequest request;
            request.originalValue = platform::Value(*static_cast<const int64_t*>(pData));
            request.formatParam = std::string(datePattern(t));
            request.decBackService = 0;
            return ZHFCValueFormatter::defaultFormater().formatDateTime(request);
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
            if (pData1) text += ":" + printed("%4.1f", *pData1);
            return text;
        }
        case 61:
            if (!pData) return std::nullopt;
            return choiceItem(title, *static_cast<const int32_t*>(pData));
        default:
            return std::nullopt;
    }
}

bool XProperty_Cell::setCellEditText(std::string_view text) {
    const int64_t t = cellType();
    switch (t) {
        case 1: case 2: case 3: {
            if (!pData) return false;
            const int bits = widthOf(t);
            const int64_t v = platform::longLongValue(text);
            const int64_t stored = readInt(pData, bits);
            writeInt(pData, bits, v);
            if (readInt(pData, bits) == stored) return false;
            return true;
        }
        case 4: {
            if (!pData) return false;
            float& stored = *static_cast<float*>(pData);
            const float v = platform::floatValue(text);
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
            return CopyTextIntoBuffer(*converted, static_cast<char*>(pData), dataCapacity);
        }
        case 24: case 25: case 63: {
            if (!ppData) return false;
            auto converted = cText(text);
            if (!converted) return false;
            char* fresh = static_cast<char*>(std::malloc(converted->size() + 1));
            if (!fresh) return false;
            std::memcpy(fresh, converted->c_str(), converted->size() + 1);
            std::free(*ppData);
            *ppData = fresh;
            return true;
        }
        default:
            return false;
    }
}

int64_t XProperty_Cell::doChangedValue() {
    const int64_t t = cellType();
    if (!pData) return 0;
    const int bits = widthOf(t);
    if (t >= 30 && t <= 32) {
        writeInt(pData, bits, readInt(pData, bits) == 0 ? 1 : 0);
    } else if (t >= 33 && t <= 35) {
        writeInt(pData, bits, nParam);
    } else if (t >= 36 && t <= 38) {
        const int64_t v = readInt(pData, bits);
        writeInt(pData, bits, (v & nParam) != 0 ? (v & ~nParam) : (v | nParam));
    }
    return 0;
}

bool XProperty_Cell::isSelected() const {
    const int64_t t = cellType();
    if (!pData) return false;
    const int64_t v = readInt(pData, widthOf(t));
    if (t >= 30 && t <= 32) return v != 0;
    if (t >= 33 && t <= 35) return v == nParam;
    if (t >= 36 && t <= 38) return (v & nParam) != 0;
    return false;
}

void XProperty_Cell::setAction(Action action, const std::shared_ptr<void>& target) {
    doAction_ = std::move(action);
    actionTarget_ = target;
    hasTarget_ = target != nullptr;
}

void XProperty_Cell::doActionAtLine(XProperty_Line& line) {
    if (!doAction_ || !hasTarget_ || actionTarget_.expired()) return;
    auto keep = actionTarget_.lock();
    doAction_(line, *this);
}

// ---- line

XProperty_Line::XProperty_Line(std::string id, std::shared_ptr<Widths> columnWidth,
                               std::shared_ptr<platform::Object> object)
    : idLine_(std::move(id)), columnWidth_(std::move(columnWidth)), object_(std::move(object)) {
    if (!columnWidth_) columnWidth_ = std::make_shared<Widths>();
}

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
        c->title = std::move(title);
        c->nType = type;
        c->format = format ? *format : XPROPERTY_FORMAT{};
        c->objectParam = std::move(objectParam);
        c->nParam = param;
    }
    c->pData = data;
    c->dataCapacity = capacity;
    c->ppData = dataPointer;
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
    if (c) c->objectData = std::move(object);
    return c;
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForEditCString(int slot, std::string title, char* buffer,
                                                                      size_t capacity, bool multiLine,
                                                                      int64_t param,
                                                                      std::shared_ptr<platform::Object> objectParam) {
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
    return setCell(slot, std::move(items), 61, nullptr, index, nullptr, param, std::move(objectParam));
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForComboCString(int slot, std::string items, char* buffer,
                                                                       size_t capacity, int64_t param,
                                                                       std::shared_ptr<platform::Object> objectParam) {
    return setCell(slot, std::move(items), 62, nullptr, buffer, nullptr, param, std::move(objectParam), capacity);
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForComboCStringPointer(
    int slot, std::string items, char** pointer, int64_t param, std::shared_ptr<platform::Object> objectParam) {
    return setCell(slot, std::move(items), 63, nullptr, nullptr, pointer, param, std::move(objectParam));
}

std::shared_ptr<XProperty_Cell> XProperty_Line::setCellForFontname(int slot, std::string title, char* name,
                                                                   size_t capacity, double* size) {
    if (name && capacity > 0 && name[0] == '\0') CopyTextIntoBuffer("Helvetica Neue", name, capacity);
    if (size && *size < 8) *size = 13;
    auto c = setCell(slot, std::move(title), 50, nullptr, name, nullptr, 0, nullptr, capacity);
    if (c) c->pData1 = size;
    return c;
}

bool XProperty_Line::isNull() const {
    return std::all_of(cell.begin(), cell.end(), [](const auto& c) { return !c; });
}

bool XProperty_Line::isMultiLine() const {
    return std::any_of(cell.begin(), cell.end(), [](const auto& c) {
        return c && (c->cellType() == 21 || c->cellType() == 23);
    });
}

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

int XProperty_Line::getCellAtPoint(const Point& point) const {
    double left = rectLine.x();
    for (int i = 0; i < kColumns; ++i) {
        const double right = left + (*columnWidth_)[static_cast<size_t>(i)];
        if (point.x > left && point.x < right) return i;
        left = right;
    }
    return -1;
}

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

int XProperty_Line::goLeft(int column) const {
    int from = column <= 0 ? kColumns - 1 : std::min(column, kColumns) - 1;
    for (int i = from; i >= 0; --i)
        if ((*columnWidth_)[static_cast<size_t>(i)] != 0 && cell[static_cast<size_t>(i)]) return i;
    return -1;
}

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
    if (columnWidth)
        *columnWidth_ = *columnWidth;
    else
        (*columnWidth_)[0] = 100;
    if (fixed) fixedColumeWidth = *fixed;
}

std::shared_ptr<XProperty_Line> XProperty_Group::addLineWithId(const std::string& id,
                                                               std::shared_ptr<platform::Object> object) {
    for (const auto& line : arrayLine_)
        if (line->idLine() == id) return line;
    auto line = std::make_shared<XProperty_Line>(id, columnWidth_, std::move(object));
    arrayLine_.push_back(line);
    return line;
}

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

int XProperty_Group::columnCount() const {
    int n = 0;
    while (n < XProperty_Line::kColumns && (*columnWidth_)[static_cast<size_t>(n)] > 0) ++n;
    return n;
}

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
    for (const auto& line : arrayLine_) y += line->calcPosInRect(Rect(rect.x(), y, width, rect.height()), attributes).height();
    return Rect(rect.x(), rect.y(), width, y - rect.y());
}

std::shared_ptr<XProperty_Line> XProperty_Group::getLineAtPoint(const Point& point) const {
    for (const auto& line : arrayLine_)
        if (containsWithEdges(line->rectLine, point)) return line;
    return nullptr;
}

std::shared_ptr<XProperty_Line> XProperty_Group::getFirstLine() const {
    return arrayLine_.empty() ? nullptr : arrayLine_.front();
}

std::shared_ptr<XProperty_Line> XProperty_Group::getEndLine() const {
    return arrayLine_.empty() ? nullptr : arrayLine_.back();
}

std::shared_ptr<XProperty_Line> XProperty_Group::getNextLine(const std::shared_ptr<XProperty_Line>& line) const {
    auto at = getLineIndex(line.get());
    if (!at || *at + 1 >= arrayLine_.size()) return line;
    return arrayLine_[*at + 1];
}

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

std::shared_ptr<XProperty_Line> XProperty_Group::isAdjustMultiLineHeight(const Point& point) const {
    for (const auto& line : arrayLine_) {
        if (!line->isMultiLine()) continue;
        const Rect& r = line->rectLine;
        if (containsWithEdges(Rect(r.x(), r.y() + r.height() - 2, r.width(), 4), point)) return line;
    }
    return nullptr;
}

// ---- page

std::shared_ptr<XProperty_Group> XProperty_Page::addGroupWithId(const std::string& id, const Widths* columnWidth,
                                                                const Widths* fixedColumeWidth) {
    for (const auto& group : arrayGroup_)
        if (group->idGroup() == id) return group;
    auto group = std::make_shared<XProperty_Group>(id, columnWidth, fixedColumeWidth);
    arrayGroup_.push_back(group);
    return group;
}

bool XProperty_Page::removeGroup(const XProperty_Group* group) {
    std::erase_if(arrayGroup_, [&](const auto& g) { return g.get() == group; });
    return true;
}

bool XProperty_Page::removeLine(const XProperty_Line* line) {
    for (const auto& group : arrayGroup_)
        if (group->removeLine(line)) return true;
    return false;
}

}  // namespace controls
