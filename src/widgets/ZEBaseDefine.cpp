/*
 * Turns the attribute texts of widgets into small value objects and writes them back as text. The
 * one-word types share a row table per type, which readCode searches on the way in and writtenWord
 * on the way out, so both directions stay in step. Border sides and padding have their own
 * parsers. The HX_CLASS blocks hand each pair of converters to the class, which is how declared
 * properties reach them. On the way out a nil value becomes "nil", and an object of a foreign
 * class gives no text.
 */
#include "widgets/ZEBaseDefine.h"

#include <fmt/format.h>

#include <initializer_list>

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEIcon.h"
#include "widgets/ZEUIStateInfo.h"

namespace widgets {

namespace {

// One code of a vocabulary, with the words read as it and the one word written for it. Several
// spellings collapse on a round trip: "bottom" reads as alignment 2 and is written back as "far".
struct Row {
    int code;
    std::initializer_list<const char*> reads;
    const char* written;
};

// The first row with a matching word (any letter case; the text is not trimmed), else the fallback.
int readCode(std::string_view text, std::initializer_list<Row> rows, int fallback) {
    for (const Row& row : rows)
        for (const char* word : row.reads)
            if (platform::asciiEqualsIgnoreCase(text, word)) return row.code;
    return fallback;
}

// A code without a row gets the word in other. That is a normal case, not only an error: several
// tables leave their default code out, so line type 0 has no row and is written as "sold".
std::string writtenWord(int code, std::initializer_list<Row> rows, const char* other) {
    for (const Row& row : rows)
        if (row.code == code) return row.written;
    return other;
}

// Null when the held object is of another class; the writers turn that into nullopt.
template <class T>
std::shared_ptr<T> valueAs(const Value& v) {
    return std::dynamic_pointer_cast<T>(v.object());
}

}  // namespace

// The rows are expanded twice, once for reading and once for writing, so a new word or code needs
// one edit. The two defaults are separate: fallback is the code for an unknown text, other the
// word for a code without a row. Reading never yields nil, since an unknown text still makes an
// object with the fallback code.
#define ZE_KEYWORD_CODING(Name, field, Type, fallback, other, ...)                                        \
    Value Name::objectWithPropVal(std::string_view text) {                                                \
        return Value(std::make_shared<Name>(static_cast<Type>(readCode(text, {__VA_ARGS__}, fallback)))); \
    }                                                                                                     \
    std::optional<std::string> Name::stringWithPropVal(const Value& v) {                                  \
        if (v.isNil()) return std::string("nil");                                                         \
        auto typed = valueAs<Name>(v);                                                                    \
        if (!typed) return std::nullopt;                                                                  \
        return writtenWord(typed->field, {__VA_ARGS__}, other);                                           \
    }

// An unknown alignment becomes -1, for which isNear, isCenter and isFar are all false, and is
// written as "none"; a default-constructed one is 0 and is written as "near". For widget states an
// unknown text reads as 1, normal.
ZE_KEYWORD_CODING(ZETextAlignType, align, int8_t, -1, "none", {1, {"center", "1"}, "center"},
                  {2, {"right", "bottom", "far", "2"}, "far"}, {0, {"left", "top", "near", "0"}, "near"})
ZE_KEYWORD_CODING(ZEFlagPosType, posflag, uint8_t, 0, "none", {2, {"right", "2"}, "right"},
                  {1, {"left", "1"}, "left"})
ZE_KEYWORD_CODING(ZELineType, typeflag, uint8_t, 0, "sold", {1, {"dot", "1"}, "dot"},
                  {2, {"longdot", "2"}, "longdot"})
ZE_KEYWORD_CODING(ZESortType, sortflag, int8_t, 0, "none", {-1, {"asc", "-1"}, "asc"},
                  {1, {"desc", "1"}, "desc"})
ZE_KEYWORD_CODING(ZEDirectionType, direction, uint8_t, 0, "left", {2, {"up", "2"}, "up"},
                  {3, {"down", "3"}, "down"}, {1, {"right", "1"}, "right"})
ZE_KEYWORD_CODING(ZETreeShownType, mode, uint8_t, 0, "normal", {1, {"plussign", "1"}, "plussign"},
                  {2, {"navigation", "2"}, "navigation"})
ZE_KEYWORD_CODING(ZEUIStateType, state, uint8_t, 1, "normal", {0, {"Disabled", "0"}, "disabled"},
                  {1, {"Normal", "1"}, "normal"}, {2, {"Hover", "2"}, "hover"},
                  {3, {"Pushed", "3"}, "pushed"}, {4, {"Selected", "4"}, "selected"},
                  {5, {"SelectedHover", "5"}, "selectedhover"},
                  {6, {"SelectedPushed", "6"}, "selectedpushed"})

#undef ZE_KEYWORD_CODING

HX_CLASS(ZETextAlignType) {
    c.textCoding(&ZETextAlignType::objectWithPropVal, &ZETextAlignType::stringWithPropVal);
    // The property holds the bare code; the words exist only in the text coding above.
    c.declare({
        property("align", &ZETextAlignType::align),
    });
}
HX_CLASS(ZEFlagPosType) {
    c.textCoding(&ZEFlagPosType::objectWithPropVal, &ZEFlagPosType::stringWithPropVal);
    c.declare({
        property("posflag", &ZEFlagPosType::posflag),
    });
}
HX_CLASS(ZELineType) {
    c.textCoding(&ZELineType::objectWithPropVal, &ZELineType::stringWithPropVal);
    c.declare({
        property("typeflag", &ZELineType::typeflag),
    });
}
HX_CLASS(ZESortType) {
    c.textCoding(&ZESortType::objectWithPropVal, &ZESortType::stringWithPropVal);
    c.declare({
        property("sortflag", &ZESortType::sortflag),
    });
}
HX_CLASS(ZEDirectionType) {
    c.textCoding(&ZEDirectionType::objectWithPropVal, &ZEDirectionType::stringWithPropVal);
    c.declare({
        property("direction", &ZEDirectionType::direction),
    });
}
HX_CLASS(ZETreeShownType) {
    c.textCoding(&ZETreeShownType::objectWithPropVal, &ZETreeShownType::stringWithPropVal);
    c.declare({
        property("mode", &ZETreeShownType::mode),
    });
}
HX_CLASS(ZEUIStateType) {
    c.textCoding(&ZEUIStateType::objectWithPropVal, &ZEUIStateType::stringWithPropVal);
    c.declare({
        property("state", &ZEUIStateType::state),
    });
}

// Each side is also a property of its own, beside the combined text form.
HX_CLASS(ZEBordertype) {
    c.textCoding(&ZEBordertype::objectWithPropVal, &ZEBordertype::stringWithPropVal);
    c.declare({
        property("left", &ZEBordertype::left),
        property("top", &ZEBordertype::top),
        property("right", &ZEBordertype::right),
        property("bottom", &ZEBordertype::bottom),
    });
}

HX_CLASS(ZEPaddingType) {
    c.textCoding(&ZEPaddingType::objectWithPropVal, &ZEPaddingType::stringWithPropVal);
    c.declare({
        property("left", &ZEPaddingType::left),
        property("top", &ZEPaddingType::top),
        property("right", &ZEPaddingType::right),
        property("bottom", &ZEPaddingType::bottom),
    });
}

// A text that means no value gives nil, which differs from a border object with no side set.
// Unknown words are skipped: "left" plus a foreign word sets left alone, and a foreign word by
// itself gives four false flags.
Value ZEBordertype::objectWithPropVal(std::string_view text) {
    if (isNoValueText(text)) return Value();
    auto sides = std::make_shared<ZEBordertype>();
    // Read in place: style sheets set a border on most widgets of a page.
    platform::coding::forEachSeparatedPiece(text, [&sides](std::string_view word) {
        // Words only switch sides on, so their order and repetition do not matter, and "all" can
        // be mixed with single sides.
        bool all = platform::asciiEqualsIgnoreCase(word, "all");
        if (all || platform::asciiEqualsIgnoreCase(word, "left")) sides->left = true;
        if (all || platform::asciiEqualsIgnoreCase(word, "top")) sides->top = true;
        if (all || platform::asciiEqualsIgnoreCase(word, "right")) sides->right = true;
        if (all || platform::asciiEqualsIgnoreCase(word, "bottom")) sides->bottom = true;
    });
    return Value(sides);
}

// The sides come out in a fixed order whatever the input was: "bottom" and "left" give
// "left,bottom", "all" gives all four names, and no side gives an empty string.
std::optional<std::string> ZEBordertype::stringWithPropVal(const Value& v) {
    if (v.isNil()) return std::string("nil");
    auto sides = valueAs<ZEBordertype>(v);
    if (!sides) return std::nullopt;
    std::string out;
    auto add = [&](bool on, const char* name) {
        if (!on) return;
        if (!out.empty()) out += ",";
        out += name;
    };
    add(sides->left, "left");
    add(sides->top, "top");
    add(sides->right, "right");
    add(sides->bottom, "bottom");
    return out;
}

ZEPaddingType::ZEPaddingType(std::string_view format) {
    // Split at every single blank, empty pieces kept.
    std::vector<std::string_view> pieces;
    size_t start = 0;
    // The loop runs one step past the last character so that the end closes the last piece. The
    // size test must come first, or format[i] would read beyond the view.
    for (size_t i = 0; i <= format.size(); ++i) {
        if (i == format.size() || format[i] == ' ') {
            pieces.push_back(format.substr(start, i - start));
            start = i + 1;
        }
    }
    // "1 2" makes two pieces and leaves all sides 0; so does "1  2 3 4", whose double blank adds
    // an empty fifth piece. The check also keeps the index within n.
    if (pieces.size() != 1 && pieces.size() != 4) return;
    double n[4];
    for (size_t i = 0; i < pieces.size(); ++i) {
        // A non-finite side makes no padding: all stay 0.
        auto d = platform::coding::singleNumber(pieces[i]);
        // Numbers are gathered in n first, so a bad third piece cannot leave the first two sides
        // set.
        if (!d) return;
        n[i] = *d;
    }
    if (pieces.size() == 1) left = top = right = bottom = n[0];
    if (pieces.size() == 4) left = n[0], top = n[1], right = n[2], bottom = n[3];
}

// Unlike the border, never nil: a malformed text gives an object with zero sides.
Value ZEPaddingType::objectWithPropVal(std::string_view text) {
    return Value(std::make_shared<ZEPaddingType>(text));
}

// Writes four numbers even for equal sides, so "4" returns as "4 4 4 4", which the constructor
// reads to the same padding. The g format keeps six significant digits and drops trailing zeros.
std::optional<std::string> ZEPaddingType::stringWithPropVal(const Value& v) {
    if (v.isNil()) return std::string("nil");
    auto p = valueAs<ZEPaddingType>(v);
    if (!p) return std::nullopt;
    return fmt::format("{:g} {:g} {:g} {:g}", p->left, p->top, p->right, p->bottom);
}

void LineDashForLineType(int lineType, double dash[2]) {
    dash[0] = lineType == 2 ? 2 : 1;
    dash[1] = lineType == 1 ? 1 : lineType == 2 ? 2 : 0;
}

bool IsScaledCellUnit(uint8_t unit) {
    return unit == 1 || unit == 2;
}

// The calls matter, not their results. ZETextAlignType stands for the other value types defined
// beside it, as they are linked together with it.
void registerWidgetValueClasses() {
    // Made by class name: the value types of declared properties, and list columns' state sets.
    (void)ZETextAlignType::staticClass();
    (void)ZEIcon::staticClass();
    (void)ZEUIStateInfo::staticClass();
}

}  // namespace widgets
