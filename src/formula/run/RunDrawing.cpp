// Drawing functions: each call leaves at most one output record, or sets the pane background.
// Sections: helpers (colours, attributes, common ranges, texts); line segments; sticks; items at indexes
// (icons, numbers, date-times, texts); partial lines, polylines, vertical and horizontal lines; filled
// bands; marks with tips, query marks, flag texts; titles and statistics; candlesticks and background;
// EvalDrawFunction, the dispatch by function id.

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "formula/HHMarkOutput.h"
#include "formula/Operators.h"
#include "formula/run/RunFormula.h"
#include "formula/run/RunHelpers.h"

namespace formula {

namespace {

using formula_run::IsValid;

// CollectAttributes scans no further than this many argument slots, even when no -1 ends the list
// earlier.
constexpr int kSlots = 32;
// DrawMark and DrawMarkSdb use this in place of colour 0 when the price is a plain number.
constexpr int64_t kMarkNoColour = 0xFF80FFFF;
// DrawKLine stores these two words as the colours of its candlesticks.
constexpr int64_t kThemeShine = static_cast<int64_t>(0x80001B0000000000ull);
constexpr int64_t kThemeShade = static_cast<int64_t>(0x80001C0000000000ull);
// Text colour of TITLE and TITLEIF when the call carries no text colour attribute.
constexpr int64_t kThemeTitle = static_cast<int64_t>(0x8000180000000000ull);

// Cuts towards zero and saturates, because casting an out-of-range double to an integer is
// undefined: 2.9 gives 2, -2.9 gives -2, 1e12 gives 2147483647 and NaN gives 0.
int32_t Trunc(double value) {
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int32_t>(value);
}

// A colour argument as its 64-bit word. Theme colours have bit 63 set, so they arrive as numbers
// just above -2^63: the whole int64 range is kept, only what lies outside it (or NaN) becomes 0.
int64_t ColourRunDrawing(double value) {
    // The bounds are uneven on purpose: -2^63 fits an int64 while 2^63 does not. Just above -2^63
    // doubles lie 1024 apart, so a theme word passes through a double unchanged only if its low
    // ten bits are 0, as they are in the constants above.
    if (!(value == value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0) return 0;
    return static_cast<int64_t>(value);
}

// The values here apply when a call names no attribute. For back and text, -1 stands for not
// given; EvalDrawFunction tests text for it before drawing titles.
struct Attributes {
    int64_t colour = 0xFF0000FF;
    int32_t width = 1, align = 0, precis = 2, shift = 0, offset = 0, flicker = 0, font = 0, fontSize = 12,
            tipSound = 0, fixedPos = 0, valign = 0, lineType = 0, noLocate = 0, splitLine = 0;
    bool bold = false;
    int64_t back = -1, text = -1;

    // Horizontal alignment takes the low four bits and vertical alignment the bits above: align 2
    // with valign 1 gives 18. An align of 16 or more would run into valign's bits.
    int8_t AlignByte() const { return static_cast<int8_t>(align | (valign << 4)); }
    // Bit 0 is flicker, bit 1 is bold and the decimals start at bit 2: flicker and bold with 2
    // decimals give 1 + 2 + 8 = 11. Up to 31 decimals fit below the sign bit.
    int8_t FlagsByte(int decimals) const {
        return static_cast<int8_t>((flicker != 0 ? 1 : 0) | (bold ? 2 : 0) | (decimals << 2));
    }
};

// Attributes written behind the call, from argument `first` on; each slot then reads as a number.
Attributes CollectAttributes(const double* numbers, signed char* kinds, int first) {
    // Starts from the defaults, and a later attribute of the same kind overwrites an earlier one.
    Attributes a;
    for (int i = first; i < kSlots && kinds[i] != -1; ++i) {
        // Ordinary arguments are passed over, so attributes may stand between or behind them.
        if (kinds[i] < 60 || kinds[i] > 77) continue;
        double v = numbers[i];
        int32_t n = Trunc(v);
        switch (kinds[i]) {
            case 60: a.colour = ColourRunDrawing(v); break;
            case 61: a.width = n; break;
            case 62: a.align = n; break;
            case 63: a.precis = n; break;
            case 64: a.shift = n; break;
            case 65: a.offset = n; break;
            case 66: a.flicker = n; break;
            case 67: a.font = n; break;
            case 68: a.fontSize = n; break;
            case 69: a.tipSound = n; break;
            case 70: a.bold = v != 0; break;
            // Kinds 71 and 76 count by their presence alone and their number is ignored, whereas
            // bold needs a number other than 0.
            case 71: a.fixedPos = 1; break;
            case 72: a.back = ColourRunDrawing(v); break;
            case 73: a.text = ColourRunDrawing(v); break;
            case 74: a.valign = n; break;
            case 75: a.lineType = n; break;
            case 76: a.noLocate = 1; break;
            case 77: a.splitLine = n; break;
            default: break;
        }
        // Changes the caller's array, which is why this has to run before any pattern is matched:
        // an attribute kind would otherwise match no letter. The number itself stays in its slot.
        kinds[i] = 0;
    }
    return a;
}

// One argument: a series or a number.
struct Arg {
    // A null pointer marks the argument as a plain number. The series is borrowed and is not freed
    // here.
    const HHExpressions_Data* s = nullptr;
    double n = 0;
    bool Series() const { return s != nullptr; }
    // A series read outside its slots, or without values, holds the invalid value there; integers
    // read as numbers with -1 invalid.
    double At(int i) const {
        // A number reads the same at every index, which lets the drawing loops call At(i) without
        // asking which form an argument has.
        if (s == nullptr) return n;
        if (i < 0 || i >= s->nSize) return kInvalidValue;
        // Doubles win over integers when a series has both. A series of texts alone reads as
        // invalid at every index.
        if (s->pdData != nullptr) return s->pdData[i];
        if (s->piData != nullptr && s->piData[i] != -1) return static_cast<double>(s->piData[i]);
        return kInvalidValue;
    }
};

// The common range of the series given: largest begin through smallest end, below the smallest size.
struct RangeRunDrawing {
    // The default range is empty, as its end lies before its begin.
    int begin = 0, end = -1;
    bool negative = false;  // a bounding series has a negative begin or end
};
RangeRunDrawing CommonRange(std::initializer_list<const Arg*> args) {
    // Numbers do not bound the range: series over 3 to 90 and 10 to 80 with a number between them
    // give 10 to 80.
    RangeRunDrawing r;
    bool first = true;
    for (const Arg* a : args) {
        if (!a->Series()) continue;
        const HHExpressions_Data& s = *a->s;
        // Tested per series because taking the largest begin would hide a negative one: begins of
        // -1 and 5 give 5.
        if (s.nBegin < 0 || s.nEnd < 0) r.negative = true;
        int end = std::min(s.nEnd, s.nSize - 1);
        if (first) {
            r.begin = s.nBegin;
            r.end = end;
            first = false;
        } else {
            r.begin = std::max(r.begin, s.nBegin);
            r.end = std::min(r.end, end);
        }
    }
    // With no series among the arguments the end is still -1, so the range counts as negative.
    // Callers that accept numbers only must pick another range, such as AxisRange.
    if (r.begin < 0 || r.end < 0) r.negative = true;
    return r;
}

int TotalItems(const originalData* data) {
    // Gives 0 without an x axis, which most callers take as nothing to draw.
    return data->pScaleX != nullptr ? data->pScaleX->nTotalItems : 0;
}

// The usual test of a condition: an invalid value counts as false. Places that compare with 0
// directly let an invalid condition through.
bool Holds(double v) {
    return v != 0 && IsValid(v);
}

// The caller owns the copy, made with new[] and including the closing zero. The text must not be
// null.
char* CopyTextRunDrawing(const char* text) {
    size_t n = std::strlen(text);
    char* copy = new char[n + 1];
    std::memcpy(copy, text, n + 1);
    return copy;
}

// Shape of argument i: 'S' a series with data, 'N' a number, 'T' a text.
char Shape(HHExpressions_Data* const* series, const signed char* kinds, int i) {
    // A series slot with a null pointer gets '?', a letter used in no pattern, so a match on 'S'
    // guarantees a pointer that can be dereferenced.
    if (kinds[i] == 1) return series[i] != nullptr ? 'S' : '?';
    if (kinds[i] == 0) return 'N';
    if (kinds[i] == 2) return 'T';
    return '?';
}

// In patterns, * is any argument, X is a series of texts of its own per item and Y any series of texts.
bool Matches(HHExpressions_Data* const* series, const signed char* kinds, const char* pattern) {
    // Only as many arguments are checked as the pattern has letters; whatever follows is up to the
    // caller.
    for (int i = 0; pattern[i] != 0; ++i) {
        if (pattern[i] == '*') continue;
        if (pattern[i] == 'X' || pattern[i] == 'Y') {
            const HHExpressions_Data* s = kinds[i] == 1 ? series[i] : nullptr;
            // cType 3 satisfies X and Y, cType 2 only Y.
            if (s == nullptr || !(s->cType == 3 || (pattern[i] == 'Y' && s->cType == 2))) return false;
            continue;
        }
        if (Shape(series, kinds, i) != pattern[i]) return false;
    }
    return true;
}

// Returns the matching pattern itself rather than a flag, so a caller can read its letters to
// learn which form was given. DRAWLASTFLAG, for example, looks for 'Y' in place 1.
const char* FirstMatch(HHExpressions_Data* const* series, const signed char* kinds,
                       std::initializer_list<const char*> patterns) {
    for (const char* p : patterns) {
        if (Matches(series, kinds, p)) return p;
    }
    return nullptr;
}

// Appends the items collected, or frees them when there are none.
template <typename Item>
bool Keep(Item* items, int count) {
    // Asked before AddMarkOutput, so that a drawing without items leaves no empty record behind.
    // On false the array is gone and must not be used.
    if (count > 0) return true;
    delete[] items;
    return false;
}

// ---- line segments ----

void DrawLine(originalData* data, const Arg& c1, const Arg& p1, const Arg& c2, const Arg& p2, int32_t expand,
              const Attributes& a) {
    // Joins each bar where the first condition holds to the next later bar where the second holds,
    // then goes on behind that bar. With starts at 2, 3 and 10 and ends at 6 and 12 the segments
    // are 2 to 6 and 10 to 12; the start at 3 falls inside the first one.
    RangeRunDrawing r = CommonRange({&c1, &p1, &c2, &p2});
    for (const Arg* s : {&p1, &c2, &p2}) {
        // The common range takes the largest begin and so can hide a negative one; the prices and
        // the second condition are therefore tested on their own.
        if (s->Series() && (s->s->nBegin < 0 || s->s->nEnd < 0)) return;
    }
    int total = TotalItems(data);
    if (total < 1 || r.begin < 0 || r.end < r.begin) return;
    // The array has a fixed size and the loop stops when it is full.
    int room = 2 * total + 8, count = 0;
    auto* items = new tagMarkLine[static_cast<size_t>(room)]();
    int i = r.begin;
    while (i <= r.end && count < room) {
        if (!Holds(c1.At(i))) {
            ++i;
            continue;
        }
        int j = i + 1;
        while (j <= r.end && !Holds(c2.At(j))) ++j;
        // A start with no closing bar draws nothing, and no later start could find one either.
        if (j > r.end) break;
        items[count++] = {i, j, p1.At(i), p2.At(j), markColor(a.colour, 0, a.width, expand)};
        i = j + 1;
    }
    if (!Keep(items, count)) return;
    tagMarkOutput* out = AddMarkOutput(data, 13);
    out->Data.Line.nCount = count;
    out->Data.Line.pItems = items;
}

// ---- sticks ----

// kind 1 STICKLINE, 2 STICKBAR, 3 POLYSTICK.
void DrawSticks(originalData* data, int kind, const Arg& cond, const Arg& p1, const Arg& p2, const Arg& w,
                int64_t colour1, int64_t colour2, int32_t extra) {
    // All three kinds are gathered by one loop in the widest item type; STICKLINE and STICKBAR are
    // copied to their smaller item type at the end.
    RangeRunDrawing r;
    if (!cond.Series()) {
        if (kind == 3) {
            // All four numbers: every item of the axis when COND is above 0.
            if (!(cond.n > 0)) return;
            r.begin = 0;
            r.end = TotalItems(data) - 1;
        } else {
            if (cond.n == 0) return;
            r = CommonRange({&p1, &p2});
        }
    } else if (kind == 1 && p1.Series() && !p2.Series() && w.Series()) {
        r = CommonRange({&cond, &p1, &w});
    } else {
        r = CommonRange({&cond, &p1, &p2});
    }
    for (const Arg* s : {&p1, &p2}) {
        if (s->Series() && (s->s->nBegin < 0 || s->s->nEnd < 0)) return;
    }
    if (r.negative || r.end < r.begin) return;
    bool test = kind != 3;
    // Larger than the number of bars from 0 to r.end, so the room never cuts the loop short.
    int room = r.end + 256, count = 0;
    auto* items = new tagMarkPolyStickLineDefine[static_cast<size_t>(room)]();
    for (int i = r.begin; i <= r.end && count < room; ++i) {
        double c = cond.At(i);
        // STICKBAR refuses only 0, the other two also an invalid condition. A condition given as a
        // number was already tested above.
        bool draws = kind == 2 ? c != 0 : cond.Series() ? Holds(c) : true;
        if (!draws) continue;
        double v1 = p1.At(i), v2 = p2.At(i), width = w.At(i);
        // STICKLINE and STICKBAR drop a bar whose price or width series has no value there;
        // POLYSTICK keeps it and stores the invalid value.
        if (test && ((p1.Series() && !IsValid(v1)) || (p2.Series() && !IsValid(v2)) ||
                     (w.Series() && !IsValid(width)))) {
            continue;
        }
        items[count++] = {i, v1, v2, static_cast<float>(width), extra};
    }
    if (count == 0) {
        delete[] items;
        return;
    }
    tagMarkOutput* out = AddMarkOutput(data, kind);
    // The kind doubles as the output type. POLYSTICK hands over the gathered array as it is.
    if (kind == 3) {
        out->Data.PolyStickLine = {count, colour1, colour2, items};
        return;
    }
    // The plain item has no field for extra; STICKLINE carries it once in its record and STICKBAR
    // leaves it out.
    auto* plain = new tagMarkStickLineDefine[static_cast<size_t>(count)];
    for (int k = 0; k < count; ++k) plain[k] = {items[k].nIndex, items[k].dPrice1, items[k].dPrice2, items[k].fWidth};
    delete[] items;
    if (kind == 1) {
        out->Data.StickLine = {count, extra, colour1, plain};
    } else {
        out->Data.StickLine3D = {count, colour1, colour2, plain};
    }
}

// ---- items at indexes: icons, numbers, date-times, texts ----

// Walks the indexes and gathers items; `make` returns false to skip an index.
template <typename Item, typename Make>
int Gather(Item*& items, int room, bool grows, int begin, int end, Make make) {
    // The caller owns the array that comes back through items, even when the count is 0, and
    // passes it to Keep. A growing array must start with room above 0, since growth is by
    // doubling.
    int count = 0;
    items = new Item[static_cast<size_t>(room)]();
    for (int i = begin; i <= end; ++i) {
        if (count == room) {
            // Without growth the remaining indexes are dropped once the array is full.
            if (!grows) break;
            auto* bigger = new Item[static_cast<size_t>(room) * 2]();
            // Copies the items member by member, so any pointers they hold move to the new array
            // and stay in use after the old one is deleted.
            std::copy(items, items + count, bigger);
            delete[] items;
            items = bigger;
            room *= 2;
        }
        // A refused slot is offered again for the next index, so make has to decide before it
        // fills the item or allocates a text for it.
        if (make(i, items[count])) ++count;
    }
    return count;
}

void DrawIcon(originalData* data, const Arg& cond, const Arg& price, int32_t icon, const Attributes& a) {
    int total = TotalItems(data);
    if (total < 1) return;
    // A series condition alone sets the range, and the price is then read through At, invalid
    // where it has no slot. A number condition leaves the range to the price.
    RangeRunDrawing r = cond.Series() ? CommonRange({&cond}) : CommonRange({&price});
    if (r.negative || (!cond.Series() && cond.n == 0)) return;
    tagMarkIcon* items = nullptr;
    int count = Gather(items, total + 8, true, r.begin, r.end, [&](int i, tagMarkIcon& item) {
        // Refuses only 0, so an invalid condition still yields an icon.
        if (cond.Series() && cond.At(i) == 0) return false;
        // Icon and offset are narrowed to 16 bits.
        item = {i, price.At(i), static_cast<int16_t>(icon), static_cast<int16_t>(a.offset), a.colour, a.AlignByte()};
        return true;
    });
    if (!Keep(items, count)) return;
    tagMarkOutput* out = AddMarkOutput(data, 12);
    out->Data.Icon = {count, items};
}

// The fields numbers and date-times share.
template <typename Record, typename Item>
Record& FillItemRecord(Record& rec, Item* items, int count, const Attributes& a, int decimals) {
    // Works for both record types because their fields have the same names. The record takes over
    // the items, and the reference goes back so that the caller can fill in what is left.
    rec.nCount = count;
    rec.pItems = items;
    rec.crColor = a.colour;
    rec.crBack = a.back;
    rec.nOffset = a.offset;
    rec.cAlign = a.AlignByte();
    rec.cFlags = a.FlagsByte(decimals);
    rec.cFont = static_cast<int8_t>(a.font);
    rec.cFontSize = static_cast<int8_t>(a.fontSize);
    return rec;
}

void DrawNumber(originalData* data, const Arg& cond, const Arg& match, const Arg& number, int32_t precis,
                const Attributes& a) {
    int total = TotalItems(data);
    if (total < 1) return;
    // A number condition is kept out of the range and only has to differ from 0.
    RangeRunDrawing r = cond.Series() ? CommonRange({&cond, &match, &number}) : CommonRange({&match, &number});
    if (r.negative || (!cond.Series() && cond.n == 0)) return;
    tagMarkNumber* items = nullptr;
    int count = Gather(items, 2 * total + 8, false, r.begin, r.end, [&](int i, tagMarkNumber& item) {
        // With a series condition only the condition decides, and an invalid number is stored as
        // it is. With a number condition the bar needs a valid number and, where match is a
        // series, a valid match.
        if (cond.Series() ? !Holds(cond.At(i))
                          : (match.Series() && !IsValid(match.At(i))) || !IsValid(number.At(i))) {
            return false;
        }
        item = {i, match.At(i), number.At(i)};
        return true;
    });
    if (!Keep(items, count)) return;
    FillItemRecord(AddMarkOutput(data, 14)->Data.Number, items, count, a, precis);
}

void DrawDateTime(originalData* data, const Arg& cond, const Arg& pos, const char* format, const Attributes& a) {
    const scaleXData* x = data->pScaleX;
    // Each item carries the axis's own integer for its bar, so an axis without that array draws
    // nothing.
    if (x == nullptr || x->piData == nullptr || x->nTotalItems < 1) return;
    RangeRunDrawing r;
    if (cond.Series() || pos.Series()) {
        r = CommonRange({&cond, &pos});
    } else {
        // With numbers for both condition and position no series gives a range, so the axis's own
        // begin and end are used.
        r.begin = x->nBegin;
        r.end = std::min(x->nEnd, x->nSize - 1);
        r.negative = r.begin < 0 || r.end < 0;
    }
    if (r.negative || (!cond.Series() && cond.n == 0)) return;
    tagMarkDateTime* items = nullptr;
    int count = Gather(items, 2 * x->nTotalItems + 8, false, r.begin, r.end, [&](int i, tagMarkDateTime& item) {
        if ((cond.Series() && !Holds(cond.At(i))) || (pos.Series() && !IsValid(pos.At(i)))) return false;
        // Bars past the axis array get 0 in place of its integer.
        item = {i, pos.At(i), 0, i < x->nSize ? x->piData[i] : 0};
        return true;
    });
    if (!Keep(items, count)) return;
    MarkDateTimeDefine& rec = FillItemRecord(AddMarkOutput(data, 15)->Data.DateTime, items, count, a, 0);
    // A longer format is cut to one character less than the field, and the last byte stays as the
    // new record holds it.
    std::strncpy(rec.chFormat, format, sizeof rec.chFormat - 1);
}

void DrawText(originalData* data, const Arg& cond, const Arg& price, char* text, const Attributes& a) {
    // Shortens the caller's buffer in place, before the test for an empty text and before any copy
    // is made.
    ExpandLineBreaks(text);
    int total = TotalItems(data);
    if (*text == 0 || total < 1) return;
    RangeRunDrawing r = cond.Series() ? CommonRange({&cond, &price}) : CommonRange({&price});
    if (r.negative || (!cond.Series() && cond.n == 0)) return;
    tagMarkText* items = nullptr;
    int count = Gather(items, 2 * total + 8, false, r.begin, r.end,
                       [&](int i, tagMarkText& item) {
                           // With a number condition every bar of the price's range gets the text.
                           if (cond.Series() && !Holds(cond.At(i))) return false;
                           // Each item gets a copy of its own, so no two items share a pointer.
                           item = {i, a.offset, price.At(i), a.colour, a.back, CopyTextRunDrawing(text), a.AlignByte(),
                                   a.FlagsByte(0), static_cast<int8_t>(a.font), static_cast<int8_t>(a.fontSize)};
                           return true;
                       });
    if (!Keep(items, count)) return;
    tagMarkOutput* out = AddMarkOutput(data, 6);
    out->Data.Text = {count, items};
}

void DrawTextAt(originalData* data, int type, int32_t x, int32_t y, const char* text, const Attributes& a) {
    // Places one text with no condition and no axis; the type tells which of the two position
    // forms x and y belong to.
    if (*text == 0) return;
    auto* item = new tagMarkText_AbsRel{x,      y,          a.offset,    a.colour, a.back, CopyTextRunDrawing(text), a.AlignByte(),
                                        a.FlagsByte(0), static_cast<int8_t>(a.font), static_cast<int8_t>(a.fontSize)};
    tagMarkOutput* out = AddMarkOutput(data, type);
    out->Data.TextAbsRel = {1, item};
}

// ---- partial lines, polylines, vertical and horizontal lines ----

void DrawPartLine(originalData* data, const Arg& cond, const Arg& price, const Attributes& a) {
    int total = TotalItems(data);
    // The patterns of PARTLINE require a price series, so the pointer is not tested here.
    const HHExpressions_Data& p = *price.s;
    if (total < 1 || p.nBegin < 0 || p.nEnd < 0) return;
    // Only this drawing limits the width, to 1 through 9; the others pass it on as given.
    int64_t colour = markColor(a.colour, 0, std::clamp(a.width, 1, 9), 0);
    auto segment = [&](int begin, int end) {
        // Both ends are included, so a segment from 4 to 7 holds four values. The segment owns its
        // array.
        tagMarkPartLine part{begin, end, new double[static_cast<size_t>(end - begin + 1)], colour};
        for (int i = begin; i <= end; ++i) part.pValues[i - begin] = price.At(i);
        return part;
    };
    // A number other than 0 draws the whole price range as one segment.
    if (!cond.Series()) {
        int end = std::min(p.nEnd, p.nSize - 1);
        if (cond.n == 0 || end < p.nBegin) return;
        auto* items = new tagMarkPartLine[1]{segment(p.nBegin, end)};
        AddMarkOutput(data, 16)->Data.PartLine = {1, items};
        return;
    }
    RangeRunDrawing r = CommonRange({&cond, &price});
    if (r.negative) return;
    int room = 2 * total + 8, count = 0;
    tagMarkPartLine* items = nullptr;
    for (int i = r.begin; i <= r.end && count < room;) {
        if (!Holds(cond.At(i))) {
            ++i;
            continue;
        }
        // A segment starts one bar before the condition does, so the line comes from the previous
        // price, but not before the range. A condition true at 5, 6 and 7 gives the segment 4 to
        // 7.
        int begin = std::max(i - 1, r.begin), end = i;
        while (end + 1 <= r.end && cond.At(end + 1) != 0) ++end;
        // Allocated with the first segment, so there is nothing to free when none is found.
        if (items == nullptr) items = new tagMarkPartLine[static_cast<size_t>(room)]();
        items[count++] = segment(begin, end);
        // Bar end + 1 is known to be 0 or outside the range, so it is skipped; the next run can
        // still use it as its starting bar.
        i = end + 2;
    }
    if (count == 0) return;
    AddMarkOutput(data, 16)->Data.PartLine = {count, items};
}

void DrawPolyLine(originalData* data, const Arg& cond, const Arg& price, const Attributes& a) {
    RangeRunDrawing r = CommonRange({&cond, &price});
    if (r.negative || price.s->nBegin < 0 || price.s->nEnd < 0) return;
    // The first point needs a valid condition; after it any value other than 0 adds a point.
    int first = r.begin;
    while (first <= r.end && !Holds(cond.At(first))) ++first;
    std::vector<int> points;
    for (int i = first; i <= r.end; ++i) {
        if (cond.At(i) != 0) points.push_back(i);
    }
    // A line needs two points. Returning here comes before the arrays are allocated.
    if (points.size() < 2) return;
    // Indexes and values are parallel arrays of the same length, owned by the line.
    tagMarkPolyLine line{static_cast<int32_t>(points.size()), markColor(a.colour, 0, a.width, 0),
                         new int32_t[points.size()], new double[points.size()]};
    for (size_t k = 0; k < points.size(); ++k) {
        line.pIndexes[k] = points[k];
        line.pValues[k] = price.At(points[k]);
    }
    // All points form a single line, stored as an array of one.
    AddMarkOutput(data, 17)->Data.PolyLine = {1, new tagMarkPolyLine[1]{line}};
}

void DrawVertLine(originalData* data, const Arg& cond, const Attributes& a) {
    // VERTLINE has one argument, the condition, which alone gives the range.
    RangeRunDrawing r = CommonRange({&cond});
    if (r.negative) return;
    // Line type and width are packed into the colour word once and shared by all lines of the
    // call.
    int64_t colour = markColor(a.colour, a.lineType, a.width, 0);
    tagMarkVertLine* items = nullptr;
    // The axis is not tested here: without one there is room for 8 lines.
    int count = Gather(items, 2 * TotalItems(data) + 8, false, r.begin, r.end, [&](int i, tagMarkVertLine& item) {
        if (cond.At(i) == 0) return false;
        item = {i, colour};
        return true;
    });
    if (!Keep(items, count)) return;
    AddMarkOutput(data, 4)->Data.VertLine = {count, items};
}

void DrawHoriLine(originalData* data, const Arg& c1, const Arg& price, const Arg& c2, const Attributes& a) {
    int64_t colour = markColor(a.colour, a.lineType, a.width, 0);
    // A number as first condition draws one line across, stored with start 0 and end -1 instead of
    // bars. The number itself is not tested.
    if (!c1.Series()) {
        double at = price.n;
        if (price.Series()) {
            const HHExpressions_Data& p = *price.s;
            // The last price is needed, so its index must lie inside the array.
            if (p.nEnd < 0 || p.nEnd >= p.nSize) return;
            at = price.At(p.nEnd);
        }
        AddMarkOutput(data, 5)->Data.HoriLine = {1, a.noLocate, new tagMarkHoriLine[1]{{0, -1, at, colour}}};
        return;
    }
    for (const Arg* s : {&c1, &price, &c2}) {
        if (s->Series() && (s->s->nBegin < 0 || s->s->nEnd < 0)) return;
    }
    // The shortest of the arrays given bounds both the start and the end search.
    int size = c1.s->nSize;
    for (const Arg* s : {&price, &c2}) {
        if (s->Series()) size = std::min(size, s->s->nSize);
    }
    // A series as first condition matches only patterns that also have a series as second
    // condition, so c2.s is not null here.
    int end = std::min(c1.s->nEnd, size - 1), end2 = c2.s->nEnd;
    int room = TotalItems(data) + 8, count = 0;
    auto* items = new tagMarkHoriLine[static_cast<size_t>(std::max(room, 1))]();
    for (int i = c1.s->nBegin; i <= end && count < room;) {
        if (!Holds(c1.At(i))) {
            ++i;
            continue;
        }
        // The line ends at the next bar where the second condition is not 0: a start at 4 with an
        // end at 9 gives 4 to 9, and the search goes on at 10. Without such a bar it runs to one
        // past the last bar searched and is still kept, unlike in DrawLine.
        int k = i + 1;
        while (k <= end2 && k < size && c2.At(k) == 0) ++k;
        items[count++] = {i, k, price.At(i), colour};
        i = k + 1;
    }
    if (!Keep(items, count)) return;
    AddMarkOutput(data, 5)->Data.HoriLine = {count, a.noLocate, items};
}

// ---- filled bands ----

// Fills positions shift + i for the items of the range; `fill` gives an item's colour.
template <typename Fill>
void DrawFill(originalData* data, int32_t shift, RangeRunDrawing r, const Arg& p1, const Arg& p2, int64_t back, Fill fill) {
    const scaleXData* x = data->pScaleX;
    // The positions include the axis's extension, so a shift to the right can reach beyond the
    // last bar.
    int n = x != nullptr ? x->nTotalItems + x->nExtendItems : 0;
    if (r.negative || n <= 0 || r.end < r.begin) return;
    // Indexed by position on the axis and not packed: positions that no bar reaches keep their
    // zeros.
    auto* items = new tagMarkFillData[static_cast<size_t>(n)]();
    int first = -1, last = -1;
    for (int i = r.begin; i <= r.end; ++i) {
        // Positions a shift moves outside the array cannot be stored: the band is cut there.
        int64_t at = int64_t{shift} + i;
        // With 100 positions, a shift of 5 and bars 0 to 99, positions 5 to 99 are filled and bars
        // 95 to 99 fall away.
        if (at < 0 || at >= n) continue;
        items[at] = {fill(i), back, p1.At(i), p2.At(i)};
        // Positions rise with i, so the first one stored is the lowest and the latest one the
        // highest.
        if (first < 0) first = static_cast<int>(at);
        last = static_cast<int>(at);
    }
    // Happens when the shift moves the whole range off the axis.
    if (first < 0) {
        delete[] items;
        return;
    }
    AddMarkOutput(data, 18)->Data.Fill = {first, last, items};
}

RangeRunDrawing AxisRange(const originalData* data) {
    // The range for calls made of numbers only: every bar of the axis, marked negative when the
    // axis has none.
    RangeRunDrawing r;
    r.end = TotalItems(data) - 1;
    r.negative = r.end < 0;
    return r;
}

void FillRegion(originalData* data, int32_t shift, const Arg& p1, const Arg& p2, const Arg& c1, int64_t colour1,
                const Arg& c2, int64_t colour2, int64_t back) {
    // Which series bound the region depends on the forms given. Those left out are still read
    // through At, which gives the invalid value outside their slots.
    RangeRunDrawing r;
    if (p1.Series() && p2.Series()) {
        r = c1.Series() && c2.Series() ? CommonRange({&p2, &c1}) : CommonRange({&p1, &p2});
    } else if (p1.Series() || p2.Series()) {
        const Arg* price = p1.Series() ? &p1 : &p2;
        // With one price series only one condition bounds the range, the first where it is a
        // series, else the second.
        r = c1.Series() ? CommonRange({price, &c1}) : c2.Series() ? CommonRange({price, &c2}) : CommonRange({price});
    } else if (c1.Series() || c2.Series()) {
        r = CommonRange({&c1, &c2});
    } else {
        r = AxisRange(data);
    }
    DrawFill(data, shift, r, p1, p2, back, [&](int i) -> int64_t {
        // The first condition wins when both apply, and a bar where both are 0 gets colour 0.
        return c1.At(i) != 0 ? colour1 : c2.At(i) != 0 ? colour2 : 0;
    });
}

void DrawBand(originalData* data, int32_t shift, const Arg& p1, int64_t colour1, const Arg& p2, int64_t colour2) {
    // Two numbers have no range of their own, so the band then covers the whole axis.
    RangeRunDrawing r = p1.Series() || p2.Series() ? CommonRange({&p1, &p2}) : AxisRange(data);
    // The first colour needs the first price strictly above the second; equal prices take the
    // second colour.
    DrawFill(data, shift, r, p1, p2, 0, [&](int i) { return p1.At(i) > p2.At(i) ? colour1 : colour2; });
}

// ---- marks with tips, query marks, flag texts ----

void DrawMark(originalData* data, const Arg& cond, const Arg& price, int32_t icon, char* text, char* tip,
              const HHExpressions_Data* tips, const Attributes& a) {
    ExpandLineBreaks(text);
    // With a tip series slot 4 is not a text, so it must not be rewritten.
    if (tips == nullptr) ExpandLineBreaks(tip);
    // A tip series does not count as content here: such a call needs a text or an icon of its own.
    bool empty = *text == 0 && (tips != nullptr || *tip == 0);
    int total = TotalItems(data);
    if ((empty && icon == 0) || total < 1) return;
    // Every DRAWMARK pattern has a series as condition, so the range is never without one.
    RangeRunDrawing r = price.Series() ? CommonRange({&cond, &price}) : CommonRange({&cond});
    if (r.negative) return;
    // Only a mark at a fixed price has colour 0 replaced; beside a price series 0 is kept.
    int64_t colour = !price.Series() && a.colour == 0 ? kMarkNoColour : a.colour;
    tagMarkMark* items = nullptr;
    int count = Gather(items, 2 * total + 8, false, r.begin, r.end, [&](int i, tagMarkMark& m) {
        if (!Holds(cond.At(i))) return false;
        // Both text pointers start as null and are filled below only where there is something to
        // copy.
        m = {i, price.At(i), colour, a.back, static_cast<int16_t>(icon), static_cast<int16_t>(a.offset), nullptr,
             nullptr, a.AlignByte(), a.FlagsByte(0), static_cast<int8_t>(a.font), static_cast<int8_t>(a.fontSize),
             a.tipSound};
        if (tips == nullptr) {
            // In this form both pointers are set, to an empty copy where a text is empty. With a
            // tip series an empty text or an absent tip stays null.
            m.pText = CopyTextRunDrawing(text);
            m.pTip = CopyTextRunDrawing(tip);
        } else {
            if (*text != 0) m.pText = CopyTextRunDrawing(text);
            // The tip series may be shorter than the range, so its size is tested for each bar.
            const char* own = tips->ppchText != nullptr && i < tips->nSize ? tips->ppchText[i] : nullptr;
            if (own != nullptr) m.pTip = CopyTextRunDrawing(own);
        }
        return true;
    });
    if (!Keep(items, count)) return;
    AddMarkOutput(data, 10)->Data.Mark = {count, items};
}

void DrawMarkSdb(originalData* data, const Arg& cond, const Arg& price, int32_t icon, int32_t width, int32_t height,
                 const char* sql, const Attributes& a) {
    int total = TotalItems(data);
    if ((*sql == 0 && icon == 0) || total < 1) return;
    const scaleXData* x = data->pScaleX;
    RangeRunDrawing r;
    int room = 2 * total + 8;
    if (cond.Series()) {
        r = price.Series() ? CommonRange({&cond, &price}) : CommonRange({&cond});
    } else {
        // A number condition stands for the bars that carry a value on the axis itself, which
        // needs the axis integers and 15 in the low half of nSDBType. The axis exists here,
        // because total would be 0 without it.
        if (cond.n == 0 || x->piData == nullptr || (x->nSDBType & 0xFFFF) != 15) return;
        r = AxisRange(data);
        // The axis array may be shorter than the axis, and the loop reads it up to the end.
        r.end = std::min(r.end, x->nSize - 1);
        room = total + 8;
    }
    if (r.negative) return;
    int64_t colour = !price.Series() && a.colour == 0 ? kMarkNoColour : a.colour;
    tagMarkSDB* items = nullptr;
    int count = Gather(items, room, false, r.begin, r.end, [&](int i, tagMarkSDB& m) {
        // A series condition decides by itself; otherwise bars whose axis integer is -1 are left
        // out.
        if (cond.Series() ? !Holds(cond.At(i)) : x->piData[i] == -1) return false;
        m = {i, colour, price.At(i), static_cast<int16_t>(a.offset), static_cast<int16_t>(icon),
             static_cast<int16_t>(width), static_cast<int16_t>(height), a.AlignByte(), CopyTextRunDrawing(sql)};
        return true;
    });
    if (!Keep(items, count)) return;
    AddMarkOutput(data, 22)->Data.SDB = {count, items};
}

void DrawFlagText(originalData* data, const Arg& cond, const Arg& price, const char* text, const Attributes& a) {
    int total = TotalItems(data);
    if (*text == 0 || total < 1) return;
    RangeRunDrawing r;
    // The room is fixed, and bars beyond it are dropped by Gather.
    int room = total + formula_run::ExtendItems(data);
    if (cond.Series()) {
        r = price.Series() ? CommonRange({&cond, &price}) : CommonRange({&cond});
        if (price.Series()) room = total + 256;
    } else {
        if (cond.n == 0) return;
        // A number condition other than 0 puts the flag on every bar of the price, or of the axis
        // when the price is a number.
        r = price.Series() ? CommonRange({&price}) : AxisRange(data);
    }
    if (r.negative) return;
    tagMarkText* items = nullptr;
    int count = Gather(items, room, false, r.begin, r.end, [&](int i, tagMarkText& item) {
        if (cond.Series() && !Holds(cond.At(i))) return false;
        // The alignment byte is always 0 and bold sits in bit 0 here, not in bit 1 as FlagsByte
        // has it.
        item = {i,        a.offset, price.At(i), a.colour, a.back, CopyTextRunDrawing(text), 0, static_cast<int8_t>(a.bold ? 1 : 0),
                static_cast<int8_t>(a.font), static_cast<int8_t>(a.fontSize)};
        return true;
    });
    if (!Keep(items, count)) return;
    AddMarkOutput(data, 9)->Data.Text = {count, items};
}

void DrawLastFlag(originalData* data, const Arg& price, const char* text, int32_t flag, int64_t foreground,
                  int64_t background, const Attributes& a) {
    // Either a text or a flag is enough to draw.
    if (*text == 0 && flag == 0) return;
    // Starts at the last stored bar and walks back over invalid prices, so the flag sits on the
    // latest price that has a value.
    int i = std::min(price.s->nEnd, price.s->nSize - 1);
    while (i >= 0 && !IsValid(price.At(i))) --i;
    // A price without any valid value draws nothing.
    if (i < 0) return;
    auto* f = new tagMarkLastFlag{i,
                                  price.At(i),
                                  foreground,
                                  background,
                                  static_cast<int16_t>(a.offset),
                                  static_cast<int16_t>(a.precis),
                                  CopyTextRunDrawing(text),
                                  static_cast<int8_t>(flag),
                                  static_cast<int8_t>(a.font),
                                  static_cast<int8_t>(a.fontSize)};
    AddMarkOutput(data, 11)->Data.LastFlag.pFlag = f;
}

// ---- titles and statistics ----

char* CopyIfAny(const char* text) {
    // Null stands for both an absent and an empty text, so fields filled this way never hold an
    // empty string.
    return text != nullptr && *text != 0 ? CopyTextRunDrawing(text) : nullptr;
}

tagTitleData* NewTitleData(int n) {
    auto* t = new tagTitleData{};
    t->nCount = n;
    // The marks start at 0 and have eight slots beyond the count; TITLE with a fixed text fills
    // those as well.
    t->pMarks = new char[static_cast<size_t>(n) + 8]();
    return t;
}

TitleDefine& AppendTitle(originalData* data, int type, const char* name, const char* format, const Attributes& a,
                         tagTitleData* t, int8_t kind) {
    // The new record takes over t. The kind tells where the content is: 0 for doubles, 1 for
    // integers, 2 for one fixed text and 3 for a text per item. The title colour is left to the
    // caller, which gets the record back for that.
    TitleDefine& title = AddMarkOutput(data, type)->Data.Title;
    title.pName = CopyIfAny(name);
    title.pText = CopyIfAny(format);
    title.crText = a.text;
    title.cKind = kind;
    title.cFlag = a.splitLine != 0 ? 1 : 0;
    title.nCount = t->nCount;
    title.pData = t;
    return title;
}

// The value of a series at an item, its integer, or its text.
double ValueAt(const HHExpressions_Data& s, int i) {
    // Unlike Arg::At this does not fall back to the integers, so the caller has to know which
    // array the series has.
    return s.pdData != nullptr && i >= 0 && i < s.nSize ? s.pdData[i] : kInvalidValue;
}
int64_t IntegerAt(const HHExpressions_Data& s, int i) {
    // -1 stands for no value, both outside the slots and without an integer array.
    return s.piData != nullptr && i >= 0 && i < s.nSize ? s.piData[i] : -1;
}
const char* TextAt(const HHExpressions_Data& s, int i) {
    return s.ppchText != nullptr && i >= 0 && i < s.nSize ? s.ppchText[i] : nullptr;
}

// Builds the title data in one of three ways: a fixed text with marks from the condition, a series
// filtered by a condition series, or a whole series under a number condition. The marks tell for
// which bars there is something to show.
void Title(originalData* data, const char* name, const Arg& cond, const Arg& price, const char* priceText,
           const char* format, const Attributes& a) {
    int n = TotalItems(data);
    if (!price.Series()) {
        if (*priceText == 0) return;
        if (cond.Series()) {
            bool one = false;
            // At least one bar must equal exactly 1 for the title to appear, while the marks below
            // accept any valid value other than 0.
            for (int i = 0; i < n && !one; ++i) one = cond.At(i) == 1;
            if (!one) return;
        } else if (cond.n == 0) {
            return;
        }
        tagTitleData* t = NewTitleData(n);
        // Covers the eight spare slots too. A condition series has the invalid value past its
        // size, so those slots stay 0 there.
        for (int i = 0; i < n + 8; ++i) t->pMarks[i] = cond.Series() ? Holds(cond.At(i)) : 1;
        AppendTitle(data, 23, name, format, a, t, 2).pText2 = CopyTextRunDrawing(priceText);
        // The record just appended is the last one in the list.
        data->pOutputs[data->nOutputs - 1].Data.Title.crColor = a.colour;
        return;
    }
    const HHExpressions_Data& p = *price.s;
    if (cond.Series()) {
        if (cond.s->pdData == nullptr) return;
        // Looks for a bar before anything is allocated, so the return below has nothing to free.
        bool any = false;
        for (int i = 0; i < n && !any; ++i) any = Holds(cond.At(i));
        if (!any) return;
        tagTitleData* t = NewTitleData(n);
        t->nDec = p.cDec;
        bool values = p.pdData != nullptr;
        // Only one of the two value arrays is allocated, and the kind passed at the end follows
        // from the same choice.
        if (values) {
            t->pValues = new double[static_cast<size_t>(n)]();
        } else if (p.piData != nullptr) {
            t->pIntValues = new int64_t[static_cast<size_t>(n)]();
        }
        for (int i = 0; i < n; ++i) {
            double c = cond.At(i);
            // Bars with condition 0 keep the zeros from allocation. An invalid condition still
            // copies the value but leaves the bar unmarked.
            if (c == 0) continue;
            if (values) t->pValues[i] = ValueAt(p, i);
            if (t->pIntValues != nullptr) t->pIntValues[i] = IntegerAt(p, i);
            t->pMarks[i] = IsValid(c) ? 1 : 0;
        }
        AppendTitle(data, 23, name, format, a, t, values ? 0 : 1).crColor = a.colour;
        return;
    }
    if (cond.n == 0) return;
    // Without an axis the series' own length sets the number of items.
    if (n == 0) n = p.nSize;
    tagTitleData* t = NewTitleData(n);
    int8_t kind;
    const char* fixed = nullptr;
    // A cType 2 series has one text for all bars, read from slot 0, so every bar is marked.
    if (p.ppchText != nullptr && p.cType == 2) {
        std::fill(t->pMarks, t->pMarks + n, 1);
        fixed = TextAt(p, 0);
        kind = 2;
    } else if (p.ppchText != nullptr) {
        t->pTexts = new char*[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) {
            const char* own = TextAt(p, i);
            // Bars with an empty text keep a null pointer and no mark.
            if (own == nullptr || *own == 0) continue;
            t->pTexts[i] = CopyTextRunDrawing(own);
            t->pMarks[i] = 1;
        }
        kind = 3;
    } else if (p.pdData != nullptr) {
        t->nDec = p.cDec;
        // Not zeroed, because the loop writes every slot, with the invalid value past the end of
        // the series.
        t->pValues = new double[static_cast<size_t>(n)];
        for (int i = 0; i < n; ++i) {
            t->pValues[i] = ValueAt(p, i);
            t->pMarks[i] = IsValid(t->pValues[i]) ? 1 : 0;
        }
        kind = 0;
    } else {
        t->nDec = p.cDec;
        t->pIntValues = new int64_t[static_cast<size_t>(n)];
        for (int i = 0; i < n; ++i) {
            t->pIntValues[i] = IntegerAt(p, i);
            t->pMarks[i] = t->pIntValues[i] != -1 ? 1 : 0;
        }
        kind = 1;
    }
    TitleDefine& title = AppendTitle(data, 23, name, format, a, t, kind);
    title.crColor = a.colour;
    // Replaces the count that AppendTitle took from the data; t->nCount keeps the full number of
    // items.
    title.nCount = 1;
    // Set only for the fixed text, and null for the other kinds.
    title.pText2 = CopyIfAny(fixed);
}

void TitleIf(originalData* data, const char* name, const Arg& d1, const Arg& d2, const Arg& price,
             const char* priceText, const char* format, const Attributes& a) {
    int n = TotalItems(data);
    // Compares the two series at a bar: 1 where the first is higher, 2 where it is lower, 3 where
    // they are equal and 0 where either has no value. Values 12 and 10 give 1.
    auto mark = [&](int i) -> char {
        double x = d1.At(i), y = d2.At(i);
        if (!IsValid(x) || !IsValid(y)) return 0;
        return x > y ? 1 : x < y ? 2 : 3;
    };
    // A fixed text is shown for all bars, so the marks alone vary from bar to bar.
    if (!price.Series()) {
        if (*priceText == 0) return;
        tagTitleData* t = NewTitleData(n);
        for (int i = 0; i < n; ++i) t->pMarks[i] = mark(i);
        AppendTitle(data, 24, name, format, a, t, 2).pText2 = CopyTextRunDrawing(priceText);
        return;
    }
    const HHExpressions_Data& p = *price.s;
    tagTitleData* t = NewTitleData(n);
    int8_t kind;
    if (p.pdData != nullptr) {
        t->nDec = p.cDec;
        t->pValues = new double[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) {
            double v = ValueAt(p, i);
            // Bars without a price keep mark 0 whatever the comparison says.
            if (!IsValid(v)) continue;
            t->pMarks[i] = mark(i);
            t->pValues[i] = v;
        }
        kind = 0;
    } else if (p.piData != nullptr) {
        t->pIntValues = new int64_t[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) {
            int64_t v = IntegerAt(p, i);
            // An integer of 0 leaves the bar unmarked here, while -1 is the value Title leaves
            // out.
            if (v == 0) continue;
            t->pMarks[i] = mark(i);
            t->pIntValues[i] = v;
        }
        kind = 1;
    } else {
        t->pTexts = new char*[static_cast<size_t>(n)]();
        for (int i = 0; i < n; ++i) {
            const char* own = TextAt(p, i);
            if (own == nullptr || *own == 0) continue;
            t->pMarks[i] = mark(i);
            t->pTexts[i] = CopyTextRunDrawing(own);
        }
        kind = 3;
    }
    // The record's count is set to 0 for a series; the number of items remains in the title data.
    AppendTitle(data, 24, name, format, a, t, kind).nCount = 0;
}

// Writes one statistic taken from a single bar, and only when the chart has a statistics box.
void Stat(originalData* data, const char* name, int32_t column, const Arg& cond, int32_t item,
          const HHExpressions_Data& value, const char* format, const Attributes& a) {
    if (data->pScaleStatBox == nullptr || (cond.Series() && cond.s->pdData == nullptr)) return;
    // Item 0 is the first bar of the statistics range, -1 the bar before it, and any other number
    // the last bar, held to the series' end. With a range of 20 to 60 and a series ending at 55
    // these are 20, 19 and 55.
    int at = item == 0 ? data->nStatBeginIndex
             : item == -1 ? data->nStatBeginIndex - 1
                          : std::min(data->nStatEndIndex, value.nEnd);
    // The bar before a range that starts at 0 would be -1, so bar 0 is used.
    at = std::max(at, 0);
    double c = cond.At(at);
    if (!Holds(c)) return;
    StatDefine& stat = AddMarkOutput(data, 25)->Data.Stat;
    stat.pName = CopyIfAny(name);
    stat.pText = CopyIfAny(format);
    stat.crColor = a.colour;
    stat.cShow = 1;
    stat.cDec = value.cDec;
    stat.cColumn = static_cast<int8_t>(column);
    stat.cFixed = static_cast<int8_t>(a.fixedPos);
    stat.cFlag = a.splitLine != 0 ? 1 : 0;
    // The kinds differ from those of titles: 2 is the text of this one bar, copied into the
    // record.
    if (value.pdData != nullptr) {
        stat.cKind = 0;
        stat.dValue = ValueAt(value, at);
    } else if (value.piData != nullptr) {
        stat.cKind = 1;
        stat.nValue = IntegerAt(value, at);
    } else {
        stat.cKind = 2;
        stat.pValue = CopyIfAny(TextAt(value, at));
    }
}

// ---- candlesticks and background ----

void DrawKLine(originalData* data, const Arg& open, const Arg& high, const Arg& low, const Arg& close) {
    int total = TotalItems(data);
    // The opening series sets the range for all four, and its begin is the first index written to
    // the arrays.
    if (open.s->nBegin < 0 || total < 1) return;
    const int slots = total + 8;
    // Items beyond the arrays cannot be stored: they are dropped.
    int end = std::min(open.s->nEnd, slots - 1);
    double* arrays[4];
    const Arg* from[4] = {&open, &high, &low, &close};
    for (int k = 0; k < 4; ++k) {
        // Slots outside begin to end are left unwritten, so a reader must keep to the range stored
        // in the record. A shorter series gives the invalid value inside it.
        arrays[k] = new double[static_cast<size_t>(slots)];
        for (int i = open.s->nBegin; i <= end; ++i) arrays[k][i] = from[k]->At(i);
    }
    tagMarkOutput* out = AddMarkOutput(data, 19);
    // The record takes over the four arrays.
    out->Data.KLine = {open.s->nBegin, end, 6, kThemeShine, kThemeShade, arrays[0], arrays[1], arrays[2], arrays[3]};
}

// Changes fields of the shared data and adds no output record. Of a condition series only the
// value at its last bar counts.
void DrawBackground(originalData* data, const Arg& cond, int64_t colour1, int64_t colour2, int32_t direction) {
    double c;
    if (cond.Series()) {
        const HHExpressions_Data& s = *cond.s;
        // An empty series, or one whose end lies outside its slots, leaves the present background
        // alone.
        if (s.nEnd < 0 || s.nEnd < s.nBegin || s.nEnd >= s.nSize) return;
        c = cond.At(s.nEnd);
    } else {
        c = cond.n;
    }
    // A condition of 0 also switches off a background set by an earlier call.
    if (c == 0) {
        data->nMarkBackground = 0;
        return;
    }
    data->crBackground1 = colour1;
    data->crBackground2 = colour2;
    data->nMarkBackground = direction != 0 ? 2 : 1;
}

}  // namespace

// Rewrites each backslash followed by n as one line break, in place, and returns the new length.
// The text can only shrink, so the write position never passes the read position: four characters
// a, backslash, n, b become three.
int32_t ExpandLineBreaks(char* text) {
    char* out = text;
    for (const char* in = text; *in != 0; ++in) {
        // Looking one character ahead stays inside the text, since in[0] is not the closing zero.
        if (in[0] == '\\' && in[1] == 'n') {
            *out++ = '\n';
            ++in;
        } else {
            *out++ = *in;
        }
    }
    *out = 0;
    return static_cast<int32_t>(out - text);
}

namespace {

// A drawing's argument: its series where it has one, else its number.
Arg ArgAt(HHExpressions_Data* const* series, const double* numbers, const signed char* kinds, int i) {
    // A slot marked as a series but holding a null pointer falls back to its number.
    Arg r;
    if (kinds[i] == 1 && series[i] != nullptr) {
        r.s = series[i];
    } else {
        r.n = numbers[i];
    }
    return r;
}

// STICKLINE (or with `bar` STICKBAR): the sticks between two prices where the condition holds.
void EvalSticks(originalData* data, bool bar, HHExpressions_Data** series, const double* numbers, signed char* kinds) {
    auto arg = [&](int i) { return ArgAt(series, numbers, kinds, i); };
    // A number condition becomes a series as long as the first series among the prices and width.
    HHExpressions_Data made;
    // Kept because the slot may be replaced for the length of this call, and made is gone once the
    // function returns.
    HHExpressions_Data* saved = series[0];
    signed char savedKind = kinds[0];
    // Apart from NSSN for STICKLINE every stick pattern starts with a series, so a number has to
    // be turned into one to match.
    if (kinds[0] == 0) {
        for (int i = 1; i <= 3; ++i) {
            if (kinds[i] != 1 || series[i] == nullptr || series[i]->nSize <= 0) continue;
            made.New(series[i]->nSize, 0, 0);
            for (int k = 0; k < series[i]->nSize; ++k) made.pdData[k] = numbers[0];
            // Covers every slot, so the made condition does not narrow the common range.
            made.nBegin = 0;
            made.nEnd = series[i]->nSize - 1;
            series[0] = &made;
            kinds[0] = 1;
            break;
        }
    }
    // STICKLINE accepts two forms more than STICKBAR: two number prices with a number width, and a
    // number condition.
    const char* p = bar ? FirstMatch(series, kinds, {"SSSN", "SSSS", "SNSN", "SNSS", "SSNN", "SSNS"})
                        : FirstMatch(series, kinds, {"SSSN", "SSSS", "SNSN", "SNNN", "SNSS", "SSNN", "SSNS", "NSSN"});
    if (p != nullptr) {
        if (bar) {
            // The arguments behind the width differ: STICKBAR has two colours in 4 and 5,
            // STICKLINE an extra number in 4 and its colour in 5.
            DrawSticks(data, 2, arg(0), arg(1), arg(2), arg(3), ColourRunDrawing(numbers[4]), ColourRunDrawing(numbers[5]), 0);
        } else {
            DrawSticks(data, 1, arg(0), arg(1), arg(2), arg(3), ColourRunDrawing(numbers[5]), 0, Trunc(numbers[4]));
        }
    }
    // The made series lives on this stack frame, so the caller's array must not keep its address.
    if (series[0] == &made) {
        series[0] = nullptr;
        kinds[0] = 0;
    } else {
        series[0] = saved;
        kinds[0] = savedKind;
    }
}

}  // namespace

int32_t EvalDrawFunction(int32_t id, int32_t shift, originalData* data, HHExpressions_Data** series, double* numbers,
                         char* texts, int32_t stride, signed char* kinds, int32_t /*count*/) {
    (void)shift;
    const uint32_t key = static_cast<uint32_t>(id);
    // The result depends on the id alone: it is the same whether something was drawn or the
    // arguments matched no pattern.
    const int32_t result = key == 0x80000F00u ? 31 : 30;
    // VERTLINE has one argument of its own: its attributes begin at the second.
    Attributes a = CollectAttributes(numbers, kinds, key == 0x80000F06u ? 1 : 2);
    // Captures the arrays by reference, after CollectAttributes has turned the attribute kinds
    // into numbers.
    auto arg = [&](int i) { return ArgAt(series, numbers, kinds, i); };
    // Texts lie in slots of stride bytes each, so text 2 with a stride of 256 starts at byte 512.
    // The offset is computed in ptrdiff_t to avoid int overflow.
    auto text = [&](int i) { return texts + static_cast<ptrdiff_t>(i) * stride; };
    auto match = [&](std::initializer_list<const char*> patterns) { return FirstMatch(series, kinds, patterns); };

    switch (key) {
        case 0x80000F00u:  // DRAWLINE
            if (match({"SSSS", "SNSS", "SSSN", "SNSN"}))
                DrawLine(data, arg(0), arg(1), arg(2), arg(3), Trunc(numbers[4]), a);
            break;
        case 0x80000F08u:  // STICKLINE
        case 0x80000F09u:  // STICKBAR
            EvalSticks(data, key == 0x80000F09u, series, numbers, kinds);
            break;
        case 0x80000F0Au:  // POLYSTICK
            if (match({"SSSN", "SSSS", "SNSN", "SNSS", "SSNN", "SSNS", "SNNN", "NNNN"}))
                DrawSticks(data, 3, arg(0), arg(1), arg(2), arg(3), ColourRunDrawing(numbers[4]), ColourRunDrawing(numbers[5]),
                           Trunc(numbers[6]));
            break;
        case 0x80000F0Eu:  // DRAWICON
            if (match({"SS", "SN", "NS"})) DrawIcon(data, arg(0), arg(1), Trunc(numbers[2]), a);
            break;
        case 0x80000F10u:  // DRAWNUMBER
            if (match({"SSSN", "SSNN", "SNSN", "SNNN", "NSSN", "NNSN"}))
                DrawNumber(data, arg(0), arg(1), arg(2), Trunc(numbers[3]), a);
            break;
        case 0x80000F11u:  // DRAWDATETIME
            if (match({"SST", "NST", "SNT", "NNT"})) DrawDateTime(data, arg(0), arg(1), text(2), a);
            break;
        case 0x80000F12u:  // DRAWTEXT
            if (match({"SST", "SNT", "NST"})) DrawText(data, arg(0), arg(1), text(2), a);
            break;
        case 0x80000F15u:  // DRAWTEXTABS
        case 0x80000F16u:  // DRAWTEXTREL
            // The only drawings here without a pattern test: x and y are read as numbers whatever
            // their kinds are.
            DrawTextAt(data, key == 0x80000F15u ? 7 : 8, Trunc(numbers[0]), Trunc(numbers[1]), text(2), a);
            break;
        case 0x80000F04u:  // PARTLINE
            if (match({"SS", "NS"})) DrawPartLine(data, arg(0), arg(1), a);
            break;
        case 0x80000F05u:  // POLYLINE
            if (match({"SS"})) DrawPolyLine(data, arg(0), arg(1), a);
            break;
        case 0x80000F06u:  // VERTLINE
            if (match({"S"})) DrawVertLine(data, arg(0), a);
            break;
        case 0x80000F07u:  // HORILINE
            if (match({"SSS", "SNS", "NSN", "NNN"})) DrawHoriLine(data, arg(0), arg(1), arg(2), a);
            break;
        case 0x80000F02u:  // FILLRGN
            // Arguments 3 and 5 are colours and must be numbers, while the second condition
            // between them may be a number or a series. The shift moves the filled positions along
            // the axis.
            if (Shape(series, kinds, 3) == 'N' && Shape(series, kinds, 5) == 'N' &&
                match({"SSSN", "SSNN", "SNSN", "SNNN", "NSSN", "NSNN", "NNSN", "NNNN"}) &&
                (Shape(series, kinds, 4) == 'S' || Shape(series, kinds, 4) == 'N'))
                FillRegion(data, shift, arg(0), arg(1), arg(2), ColourRunDrawing(numbers[3]), arg(4), ColourRunDrawing(numbers[5]), a.back);
            break;
        case 0x80000F0Bu:  // DRAWBAND
            if (match({"SNSN", "NNSN", "NNNN", "SNNN"}))
                DrawBand(data, shift, arg(0), ColourRunDrawing(numbers[1]), arg(2), ColourRunDrawing(numbers[3]));
            break;
        case 0x80000F14u: {  // DRAWMARK
            const char* p = match({"SSN", "SNNTT", "SNNTX"});
            if (p != nullptr)
                DrawMark(data, arg(0), arg(1), Trunc(numbers[2]), text(3), text(4), p[4] == 'X' ? series[4] : nullptr, a);
            break;
        }
        case 0x80000F17u:  // DRAWMARKSDB
            if (match({"SSNNN", "SNNNN", "NNNNN"}))
                DrawMarkSdb(data, arg(0), arg(1), Trunc(numbers[2]), Trunc(numbers[3]), Trunc(numbers[4]), text(5), a);
            break;
        case 0x80000F1Au:  // DRAWFLAGTEXT
            if (match({"SS", "SN", "NS", "NN"})) DrawFlagText(data, arg(0), arg(1), text(2), a);
            break;
        case 0x80000F1Bu: {  // DRAWLASTFLAG
            const char* p = match({"STN", "SYN"});
            if (p == nullptr) break;
            const char* label = text(1);
            if (p[1] == 'Y') {
                const HHExpressions_Data& texts1 = *series[1];
                // The label points into the series and is not owned here; DrawLastFlag makes the
                // copy. Only the first text of the series is used.
                label = texts1.ppchText != nullptr && texts1.ppchText[0] != nullptr ? texts1.ppchText[0] : "";
                // For a text series an empty label ends the call even if a flag number is given; a
                // plain text leaves that decision to DrawLastFlag.
                if (*label == 0) break;
            }
            DrawLastFlag(data, arg(0), label, Trunc(numbers[2]), ColourRunDrawing(numbers[3]), ColourRunDrawing(numbers[4]), a);
            break;
        }
        case 0x80000F20u:  // TITLE
            // Replaced before drawing, because AppendTitle copies a.text into the record as it
            // stands.
            if (a.text == -1) a.text = kThemeTitle;
            if (match({"*SS", "*NS", "*ST", "*NT"})) Title(data, text(0), arg(1), arg(2), text(2), text(3), a);
            break;
        case 0x80000F21u: {  // TITLEIF
            if (a.text == -1) a.text = kThemeTitle;
            const char* p = match({"*SSS", "*SST"});
            // The form with a fixed text is dropped when that text is empty; the form with a
            // series carries its content itself.
            if (p != nullptr && (p[3] == 'S' || *text(3) != 0))
                TitleIf(data, text(0), arg(1), arg(2), arg(3), text(3), text(4), a);
            break;
        }
        case 0x80000F22u:  // STAT
            // The stars leave the name, the column and the item unchecked. The S in place 4 makes
            // it possible to dereference series[4] directly.
            if (match({"**S*S", "**N*S"}))
                Stat(data, text(0), Trunc(numbers[1]), arg(2), Trunc(numbers[3]), *series[4], text(5), a);
            break;
        case 0x80000F19u:  // DRAWKLINE
            // All four must be series, since DrawKLine reads the opening series' range without a
            // test.
            if (match({"SSSS"})) DrawKLine(data, arg(0), arg(1), arg(2), arg(3));
            break;
        case 0x80000F0Du:  // DRAWGBK
            if (match({"S", "N"}))
                DrawBackground(data, arg(0), ColourRunDrawing(numbers[1]), ColourRunDrawing(numbers[2]), Trunc(numbers[3]));
            break;
        default:
            break;
    }
    return result;
}

}  // namespace formula
