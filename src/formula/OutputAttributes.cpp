/*
 * Turns the attribute words written behind an output's expression into fields of the output record
 * and a kind and value on the expression node, and supplies colour, list and font parsers for
 * related texts. CompileOutputAttributes upper-cases a bounded copy of the word and runs it
 * through one chain of tests in which the first match wins; what matches nothing is looked up as a
 * key. The list parsers build on SplitFontSpec, which finds one item per call and which ListItems
 * repeats until the text ends. ParseValueList and SplitList return malloc memory that goes back
 * through FreeValueList and FreeList. GetExtensionHelperTable offers these helpers as function
 * pointers.
 */
#include "formula/OutputAttributes.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/FormulaText.h"
#include "formula/ChartDirectives.h"
#include "formula/HHExpressionsKey.h"
#include "formula/run/map/XChartMap.h"

namespace formula {

namespace {

using formula_text::IsBlank;
using formula_text::Trim;

// Includes the terminator, so an attribute is compared by its first 63 bytes.
constexpr int kAttributeBuffer = 64;
constexpr int kColourTextLength = 47;
// Limits colours and positions separately; further ones are dropped without an error, which leaves
// at most 15 intervals.
constexpr int kMaxRampStops = 16;
// A ramp is one colour per value step; anything longer is a typing error, not a ramp.
constexpr long kMaxRampLength = 65536;

// A buffer shorter than the prefix fails, because its terminator differs from the prefix character
// at that place.
bool HasPrefix(const char* buffer, const char* prefix) {
    return StrNCaseCompare(buffer, prefix, static_cast<int>(std::strlen(prefix))) == 0;
}

bool Is(const char* buffer, const char* word) {
    return strcasecmp(buffer, word) == 0;
}

// The caller must have matched the prefix first, or the start may lie behind the terminator. A
// word without a number gives 0, as atoi does.
int NumberAfter(const char* buffer, const char* prefix) {
    return std::atoi(buffer + std::strlen(prefix));
}

struct StyleName {
    const char* name;
    int code;
};
// Names stay in upper case: IsExactAttributeWord compares them with an upper-cased word byte for
// byte. Matches are on the whole word, so the order of entries is free.
const StyleName kLineStyles[] = {
    {"LINEDASH", 1},  {"LINEDASHDOT", 3}, {"LINEDOT", 4},   {"POINTDOT", 5},
    {"LINESTICK", 6}, {"COLORSTICK", 7},  {"STICK", 8},     {"VOLSTICK", 9},
    {"CROSS", 10},    {"CROSSDOT", 11},   {"CHNONE", 12},   {"CIRCLEDOT", 14},
    {"BALL", 15},     {"SQUARE", 16},     {"TRIANGLE", 17}, {"INVERTEDTRIANGLE", 18},
};

struct DrawFlagName {
    const char* name;
    uint8_t bit;
};
// Two names may share a bit: LOCATE sets the same one as NODRAW.
const DrawFlagName kDrawFlags[] = {
    {"NODRAW", kDrawNoDraw},   {"LOCATE", kDrawNoDraw},   {"NOLOCATE", kDrawNoLocate},
    {"NOTEXT", kDrawNoText},   {"NOLINE", kDrawNoLine},   {"DISABLE", kDrawDisable},
    {"LINKDOT", kDrawLinkDot}, {"FILLDOT", kDrawFillDot},
};

void Mark(HHExpressions_Node* node, int kind, double value) {
    if (node == nullptr) return;
    node->nKind = kind;
    node->dValue = value;
}

// The numbers of "NAME(a,b,c,d)" after "(" and each comma, up to ")"; at most four.
std::vector<long> ReadNumbers(const char* text) {
    // Once "(" is found there is at least one number, since "RGB()" still reads a 0. An empty
    // result therefore means that the parenthesis is missing.
    std::vector<long> numbers;
    const char* p = std::strchr(text, '(');
    if (p == nullptr) return numbers;
    ++p;
    while (numbers.size() < 4) {
        // The end strtol reached is not used; the loop below walks to the separator itself, so
        // "12x,5" reads 12 and then 5.
        numbers.push_back(std::strtol(p, nullptr, 10));
        while (*p != 0 && *p != ',' && *p != ')') ++p;
        if (*p != ',') break;
        ++p;
    }
    return numbers;
}

int64_t Channel(int64_t colour, int shift) {
    return (colour >> shift) & 0xFF;
}

// The items of a comma list, each read like SplitFontSpec reads it.
std::vector<std::string> ListItems(const char* text) {
    // SplitFontSpec reports the next offset relative to the pointer it was given, hence the
    // running sum. For "a, b" the first call gives next 2 and the second, started at offset 2,
    // gives "b" and -1. A trailing comma adds no item, while "a,,b" has an empty one in the
    // middle.
    std::vector<std::string> items;
    if (text == nullptr) return items;
    int offset = 0;
    for (;;) {
        int length = 0, next = -1;
        const char* item = SplitFontSpec(text + offset, &length, &next);
        if (item == nullptr) break;
        items.emplace_back(item, static_cast<size_t>(length));
        if (next < 0) break;
        offset += next;
    }
    return items;
}

}  // namespace

// Two null texts are equal and one null differs from a text. A negative n compares nothing and so
// reports equality.
int StrNCaseCompare(const char* a, const char* b, int n) {
    if (a == nullptr || b == nullptr) return a == b ? 0 : 1;
    return strncasecmp(a, b, static_cast<size_t>(n < 0 ? 0 : n));
}

// Changes the ASCII letters alone, whatever the locale; a null text ends the loop before its first
// step.
void ToLowerInPlace(char* text) {
    for (char* p = text; p != nullptr && *p != 0; ++p) {
        if (*p >= 'A' && *p <= 'Z') *p = static_cast<char>(*p - 'A' + 'a');
    }
}

// The node's value is read back from the record, so it is the code after narrowing to 8 bits.
// Without a record the node gets its kind and keeps its old value.
void SetLineStyle(HHExpressions_Output* output, int code, HHExpressions_Node* node, int kind) {
    if (output != nullptr) output->cLineStyle = static_cast<int8_t>(code);
    if (node != nullptr) {
        node->nKind = kind;
        if (output != nullptr) node->dValue = output->cLineStyle;
    }
}

// The 7 is the length of "FORMAT(". For FORMAT('Vol=', NAME) the quoted part becomes the title
// "Vol=", the comma stores an empty name, and the text collected up to ")" then replaces it with
// "NAME".
void ParseFormatAttribute(HHExpressions_Output* output, const char* text) {
    if (output == nullptr || text == nullptr || std::strlen(text) < 7) return;
    std::string collected;
    for (const char* p = text + 7; *p != 0 && *p != ')'; ++p) {
        // A quoted part is taken in one step, so commas and parentheses inside it belong to the
        // title. A quote that is not closed ends the parse and leaves what was stored before.
        if (*p == '\'') {
            const char* close = std::strchr(p + 1, '\'');
            if (close == nullptr) return;
            std::string format = Trim(std::string(p + 1, static_cast<size_t>(close - p - 1)));
            output->strFormat = format.c_str();
            // A precision of -1 makes TitleConversion fall to its default of two decimals when the
            // title is completed. A PRECIS attribute applied later overrides it.
            if (!format.empty() && format.back() == '=') output->cPrecision = -1;
            collected.clear();
            // The loop's own increment then steps over the closing quote.
            p = close;
        } else if (*p == ',') {
            output->strFormatName = Trim(collected).c_str();
        } else {
            collected.push_back(*p);
        }
    }
    std::string name = Trim(collected);
    // A blank rest keeps the name that the last comma stored.
    if (!name.empty()) output->strFormatName = name.c_str();
}

// Stricter than CompileOutputAttributes, which accepts many words by prefix alone: here the whole
// word must fit. Forms with an argument text, such as FORMAT( or FIRSTVALUE:, and colours by name,
// such as COLORRED, give false.
bool IsExactAttributeWord(const char* name) {
    if (name == nullptr) return false;
    std::string upper = Trim(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    // One sign is allowed, then at least one digit, and nothing but digits to the end: SHIFT-3
    // passes, SHIFT and SHIFT3A do not.
    auto digitsFrom = [&](size_t at) {
        if (at < upper.size() && (upper[at] == '-' || upper[at] == '+')) ++at;
        if (at >= upper.size()) return false;
        for (size_t i = at; i < upper.size(); ++i) {
            if (upper[i] < '0' || upper[i] > '9') return false;
        }
        return true;
    };
    // Longest words first, so that PRECISION is not read as PRECIS followed by "ION".
    static const char* const kNumbered[] = {"LINETHICK", "PRECISION", "FONTSIZE", "TIPSOUND", "PRECIS",
                                            "VALIGN",    "OFFSET",    "ALIGN",    "SHIFT",    "FONT"};
    for (const char* word : kNumbered) {
        size_t n = std::strlen(word);
        if (upper.compare(0, n, word) == 0 && digitsFrom(n)) return true;
    }
    // The lengths are the 5 letters of COLOR plus 6 or 8 hex digits.
    if (upper.compare(0, 5, "COLOR") == 0 && (upper.size() == 11 || upper.size() == 13) &&
        upper.find_first_not_of("0123456789ABCDEF", 5) == std::string::npos) {
        return true;
    }
    static const char* const kPlain[] = {"FLICKER", "FONTBOLD", "SPLITLINE", "SHOWMAX", "SHOWMIN",
                                         "SHOWLAST", "FIXEDPOS", "FIXED"};
    for (const char* word : kPlain) {
        if (upper == word) return true;
    }
    for (const StyleName& style : kLineStyles) {
        if (upper == style.name) return true;
    }
    for (const DrawFlagName& flag : kDrawFlags) {
        if (upper == flag.name) return true;
    }
    return false;
}

// The order of the tests carries meaning. A word that begins with another one stands before it:
// COLORBACK( before COLOR, PRECISION before PRECIS, FONTSIZE and FONTBOLD before FONT. COLORSTICK
// is kept out of the colour test so that it reaches the line styles. A new prefix word has to be
// placed by the same rule.
int CompileOutputAttributes(const char* text, HHExpressions_Output* output, HHExpressions_Node* node,
                            HHExpressions_ErrInfo* error) {
    if (text == nullptr) text = "";
    char buffer[kAttributeBuffer] = {};
    // Copies at most 63 bytes into a zeroed buffer, so the last byte remains the terminator.
    std::strncpy(buffer, text, kAttributeBuffer - 1);
    ToUpperInPlace(buffer);

    if (HasPrefix(buffer, "COLORBACK(") || HasPrefix(buffer, "COLORTEXT(")) {
        // The closing parenthesis is not part of the colour: COLORBACK(COLORRED) names COLORRED.
        std::string inner = buffer + 10;
        // Removes one parenthesis only, so COLORBACK(RGB(1,2,3)) still passes on "RGB(1,2,3)"
        // complete. The colour goes to the node; the output record is not touched.
        if (!inner.empty() && inner.back() == ')') inner.pop_back();
        int64_t colour = ParseColorLiteral(inner.c_str(), kColourTextLength);
        Mark(node, HasPrefix(buffer, "COLORBACK(") ? kAttrColourBack : kAttrColourText,
             static_cast<double>(colour));
    } else if ((HasPrefix(buffer, "COLOR") || HasPrefix(buffer, "RGB(") || HasPrefix(buffer, "RGBA(")) &&
               !Is(buffer, "COLORSTICK")) {
        // The record takes the 64-bit colour itself, the node a double, which holds a plain
        // 0xAABBGGRR value exactly.
        int64_t colour = ParseColorLiteral(buffer, kColourTextLength);
        Mark(node, kAttrColour, static_cast<double>(colour));
        if (output != nullptr) output->crColor = static_cast<uint64_t>(colour);
    } else if (HasPrefix(buffer, "LINETHICK")) {
        int n = NumberAfter(buffer, "LINETHICK");
        Mark(node, kAttrLineThick, n);
        if (output != nullptr) output->cThick = static_cast<int8_t>(n);
    } else if (HasPrefix(buffer, "ALIGN")) {
        Mark(node, kAttrAlign, NumberAfter(buffer, "ALIGN"));
    } else if (HasPrefix(buffer, "VALIGN")) {
        Mark(node, kAttrVAlign, NumberAfter(buffer, "VALIGN"));
    } else if (HasPrefix(buffer, "PRECISION")) {
        // Sets the record without marking the node, while PRECIS below does both.
        if (output != nullptr) output->cPrecision = static_cast<int8_t>(NumberAfter(buffer, "PRECISION"));
    } else if (HasPrefix(buffer, "PRECIS")) {
        int n = NumberAfter(buffer, "PRECIS");
        Mark(node, kAttrPrecis, n);
        if (output != nullptr) output->cPrecision = static_cast<int8_t>(n);
    } else if (HasPrefix(buffer, "SHIFT")) {
        int n = NumberAfter(buffer, "SHIFT");
        Mark(node, kAttrShift, n);
        if (output != nullptr) output->nShift = n;
    } else if (HasPrefix(buffer, "OFFSET")) {
        Mark(node, kAttrOffset, NumberAfter(buffer, "OFFSET"));
    } else if (HasPrefix(buffer, "FLICKER")) {
        Mark(node, kAttrFlicker, 1);
    } else if (HasPrefix(buffer, "FONTSIZE")) {
        // FONTSIZE5 gives 8 and FONTSIZE200 gives 125; a bare FONTSIZE reads as 0 and also becomes
        // 8.
        Mark(node, kAttrFontSize, std::clamp(NumberAfter(buffer, "FONTSIZE"), 8, 125));
    } else if (HasPrefix(buffer, "FONTBOLD")) {
        Mark(node, kAttrFontBold, 1);
    } else if (HasPrefix(buffer, "FONT")) {
        if (node != nullptr) {
            int n = NumberAfter(buffer, "FONT");
            node->dValue = n;
            // Font numbers start at 1. FONT0, or FONTX, which reads as 0, is refused with the
            // value already on the node but the kind unchanged. Without a node the number is not
            // examined and the word is accepted.
            if (n <= 0) {
                if (error != nullptr) {
                    error->strError = (std::string("“") + text + "”没有定义的语法!").c_str();
                    error->strCode = text;
                }
                return 0;
            }
            node->nKind = kAttrFont;
        }
    } else if (HasPrefix(buffer, "TIPSOUND")) {
        Mark(node, kAttrTipSound, NumberAfter(buffer, "TIPSOUND"));
    } else if (HasPrefix(buffer, "SPLITLINE")) {
        Mark(node, kAttrSplitLine, 1);
    } else if (HasPrefix(buffer, "FORMAT")) {
        // Parses the caller's text instead of the buffer, because the buffer is upper-cased and
        // cut and a title must keep its case and length.
        ParseFormatAttribute(output, text);
    } else if (const StyleName* style = std::find_if(std::begin(kLineStyles), std::end(kLineStyles),
                                                     [&](const StyleName& s) { return Is(buffer, s.name); });
               style != std::end(kLineStyles)) {
        // Styles and draw flags match as whole words, so CROSS and CROSSDOT cannot be confused.
        SetLineStyle(output, style->code, node, kAttrStyle);
    } else if (const DrawFlagName* flag =
                   std::find_if(std::begin(kDrawFlags), std::end(kDrawFlags),
                                [&](const DrawFlagName& f) { return Is(buffer, f.name); });
               flag != std::end(kDrawFlags)) {
        // Flags add up over several attributes of one output: NOTEXT after NOLINE leaves 0x03, and
        // the node receives this sum instead of the single bit.
        if (output != nullptr) output->cDrawFlags |= flag->bit;
        if (node != nullptr) {
            node->nKind = flag->bit == kDrawNoLocate ? kAttrNoLocate : kAttrStyle;
            if (output != nullptr) node->dValue = output->cDrawFlags;
        }
    } else if (Is(buffer, "SHOWMAX") || Is(buffer, "SHOWMIN") || Is(buffer, "SHOWLAST")) {
        uint32_t bit = Is(buffer, "SHOWMAX")   ? kOutputShowMax
                       : Is(buffer, "SHOWMIN") ? kOutputShowMin
                                               : kOutputShowLast;
        // These words change the record's flags alone; the node keeps its kind.
        if (output != nullptr) output->nFlags |= bit;
    } else if (Is(buffer, "FIXEDPOS")) {
        if (output != nullptr) output->nFlags |= kOutputFixedPos;
        if (node != nullptr) node->nKind = kAttrFixedPos;
    } else if (HasPrefix(buffer, "FIRSTVALUE:")) {
        if (output != nullptr) {
            output->nFlags |= kOutputFirstValue;
            // Skips the 11 characters of "FIRSTVALUE:". The value comes from the buffer, so it is
            // in upper case and at most 63 - 11 = 52 bytes long.
            output->strFirstValue = buffer + 11;
        }
    } else if (Is(buffer, "FIXED")) {
        if (output != nullptr) output->nFlags |= kOutputFixed;
    } else {
        // Last resort: a key name turns the node into an operand, its key type choosing node kind
        // and result type. An unknown name is what makes this branch refuse the text.
        const HHExpressionsKey* key = FindKeyByName(buffer, false);
        if (key == nullptr) {
            if (error != nullptr) {
                error->strError.Format("“%s”是没有定义的语法!", buffer);
                error->strCode = text;
            }
            return 0;
        }
        if (node != nullptr) {
            node->nID = key->nID;
            switch (key->cKeyType) {
                case 1:
                    node->nKind = HHExpressions_Node::kKeywordConstant;
                    node->nResultType = HHExpressions_Node::kResultNumber;
                    break;
                case 2:
                    node->nKind = HHExpressions_Node::kText;
                    node->nResultType = HHExpressions_Node::kResultText;
                    break;
                case 3:
                    node->nKind = HHExpressions_Node::kSpecialValue;
                    node->nResultType = HHExpressions_Node::kResultSpecial;
                    break;
                default:
                    // Other key types become data fields and leave the result type as it was.
                    node->nKind = HHExpressions_Node::kDataField;
                    break;
            }
        }
    }
    return 1;
}

// RGB(255,128,0) gives 0xFF0080FF, red being the lowest byte. Missing numbers count as 0, a fourth
// one is dropped, and a number above 255 keeps its low 8 bits. Without "(" the result is 0.
int64_t ParseRgbColour(const char* text) {
    if (text == nullptr) return 0;
    std::vector<long> n = ReadNumbers(text);
    if (n.empty()) return 0;
    n.resize(3, 0);
    return (n[0] & 0xFF) + (n[1] & 0xFF) * 0x100 + (n[2] & 0xFF) * 0x10000 + 0xFF000000LL;
}

int64_t ParseRgbaColour(const char* text) {
    if (text == nullptr) return 0;
    std::vector<long> n = ReadNumbers(text);
    if (n.empty()) return 0;
    // Missing colour channels are padded first so that the alpha lands in fourth place: RGBA(255)
    // becomes 255,0,0,1, which is 0x010000FF.
    if (n.size() < 4) {
        n.resize(3, 0);
        n.push_back(1);
    }
    return (n[0] & 0xFF) + (n[1] & 0xFF) * 0x100 + (n[2] & 0xFF) * 0x10000 + (n[3] & 0xFF) * 0x1000000LL;
}

// A negative colour has bit 63 set, so it is a theme colour: its alpha goes to bits 48 to 55 and
// bit 61 is set along with it. A plain colour has bits 24 to 31 replaced, so 0xFF0000FF with alpha
// 128 becomes 0x800000FF.
int64_t SetColorAlpha(int64_t colour, int64_t alpha) {
    int64_t a = alpha & 0xFF;
    if (colour < 0) return colour | (int64_t{1} << 61) | (a << 48);
    return (colour & ~int64_t{0xFF000000}) | (a << 24);
}

// Returns the key's default value as the colour, unchanged when no comma follows the name. With a
// comma, the number behind it replaces the alpha through SetColorAlpha.
int64_t ParseColourAlpha(const char* text) {
    if (text == nullptr) return 0;
    const char* open = std::strchr(text, '(');
    if (open == nullptr) return 0;
    std::string name;
    const char* p = open + 1;
    while (*p != 0 && *p != ',' && *p != ' ' && name.size() < 63) name.push_back(*p++);
    // With an alpha the name ended at the comma; without one it has swallowed the closing
    // parenthesis, which must go before the lookup.
    if (std::strchr(p, ',') == nullptr && !name.empty() && name.back() == ')') name.pop_back();
    const HHExpressionsKey* key = FindKeyByName(name.c_str(), false);
    if (key == nullptr) return 0;
    const char* comma = std::strchr(open, ',');
    if (comma == nullptr) return key->lDefault;
    return SetColorAlpha(key->lDefault, std::strtol(comma + 1, nullptr, 10));
}

// "1f" gives 16 * 1 + 15 = 31, so 0xFF00001F. Characters other than digits and a to f count as 0,
// and the second one is not read when the text ends at the first.
int64_t ParseHexChannel(const char* two) {
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return 0;
    };
    int first = two != nullptr ? digit(two[0]) : 0;
    int second = two != nullptr && two[0] != 0 ? digit(two[1]) : 0;
    return 0xFF000000LL + 16 * first + second;
}

// A null text gives -1, the value that ParseValueList takes as "not a colour".
int64_t FirstListColour(const char* text) {
    if (text == nullptr) return -1;
    const char* comma = std::strchr(text, ',');
    int length = comma != nullptr ? static_cast<int>(comma - text) : static_cast<int>(std::strlen(text));
    return ParseColorLiteral(text, length);
}

// Each of the four bytes moves on its own, so that none carries into its neighbour. From 0 to 100
// with m = 4 the step is 25: 0, 25, 50, and then b's 100 in the last place. With m = 1 just b is
// written. The array must have room for m values.
void BlendColours(int64_t a, int64_t b, int64_t* values, int m) {
    if (values == nullptr || m <= 0) return;
    int s = std::clamp(m, 1, 255);
    for (int i = 0; i + 1 < m; ++i) {
        int64_t colour = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            int64_t ca = Channel(a, shift), cb = Channel(b, shift);
            int64_t channel = ca + static_cast<int64_t>(static_cast<double>(cb - ca) / s * i);
            colour |= (channel & 0xFF) << shift;
        }
        values[i] = colour;
    }
    values[m - 1] = b;
}

// The leading number picks the reading: 3 or more starts a ramp of that many values, anything
// else, including a text without a number, is a plain list. A null result comes with a count of 0,
// though the form may already be set.
int64_t* ParseValueList(const char* text, int* count, int* form) {
    if (count != nullptr) *count = 0;
    if (form != nullptr) *form = 0;
    if (text == nullptr) return nullptr;
    long written = std::strtol(text, nullptr, 10);
    long n = std::min<long>(written, 256);
    const char* list = text;
    {
        const char* p = text;
        while (IsBlank(*p)) ++p;
        // The "zero" item itself is no colour: reading goes on behind its comma, or finds an empty
        // list when there is none.
        if (strncasecmp(p, "zero", 4) == 0) {
            if (form != nullptr) *form = 2;
            const char* comma = std::strchr(p, ',');
            list = comma != nullptr ? comma + 1 : p + std::strlen(p);
        }
    }
    if (n < 3) {
        // Plain list: commas inside parentheses do not end an item.
        std::vector<int64_t> values;
        std::string item;
        int depth = 0;
        // Nothing between two commas adds no value, but an item made of blanks is still handed to
        // ParseColorLiteral.
        auto flush = [&] {
            const char* s = item.c_str();
            while (IsBlank(*s)) ++s;
            if (*s != 0 || !item.empty())
                values.push_back(ParseColorLiteral(s, static_cast<int>(std::strlen(s))));
            item.clear();
        };
        for (const char* p = list; *p != 0; ++p) {
            if (*p == '(') ++depth;
            if (*p == ')') --depth;
            // Depth may drop below 0 at a stray ")"; commas go on separating items then.
            if (*p == ',' && depth <= 0) {
                flush();
                continue;
            }
            item.push_back(*p);
        }
        if (!item.empty()) flush();
        if (values.empty()) return nullptr;
        // Has to be malloc, since FreeValueList releases the array with free.
        auto* result = static_cast<int64_t*>(std::malloc(values.size() * sizeof(int64_t)));
        std::copy(values.begin(), values.end(), result);
        if (count != nullptr) *count = static_cast<int>(values.size());
        return result;
    }

    if (form != nullptr && *form == 0) *form = 1;
    std::vector<std::string> items = ListItems(list);
    std::vector<int64_t> colours;
    std::vector<double> positions;
    // Item 0 is the count. An item that ParseColorLiteral answers with -1 is tried as a position,
    // so colours and positions may be mixed in the text.
    for (size_t i = 1; i < items.size(); ++i) {
        int64_t colour = ParseColorLiteral(items[i].c_str(), static_cast<int>(items[i].size()));
        if (colour != -1) {
            if (static_cast<int>(colours.size()) < kMaxRampStops) colours.push_back(colour);
            continue;
        }
        double position = std::strtod(items[i].c_str(), nullptr);
        // Positions must lie above 0 and up to 1 and must not fall; others are ignored. Text that
        // is no number reads as 0 and drops out the same way.
        if (position > 0 && position <= 1 && static_cast<int>(positions.size()) < kMaxRampStops &&
            (positions.empty() || position >= positions.back())) {
            positions.push_back(position);
        }
    }
    if (colours.size() < 2 || written > kMaxRampLength) return nullptr;
    size_t intervals = colours.size() - 1;
    // Interval ends: the positions given, the rest spread evenly up to 1.
    std::vector<double> ends(positions.begin(), positions.begin() + std::min(positions.size(), intervals));
    // Four colours make three intervals. With the single position 0.4 the other two ends are 0.4 +
    // 0.6 * 1/2 = 0.7 and 1.
    double last = ends.empty() ? 0 : ends.back();
    size_t missing = intervals - ends.size();
    for (size_t k = 1; k <= missing; ++k)
        ends.push_back(last + (1 - last) * static_cast<double>(k) / missing);

    auto* values = static_cast<int64_t*>(std::malloc(static_cast<size_t>(written) * sizeof(int64_t)));
    long s = 0, e = 0;
    for (size_t k = 0; k < intervals; ++k) {
        e = static_cast<long>(ends[k] * static_cast<double>(written));
        // An end that truncates to 0 still gets one value: 0.01 of 20 values is 0 and is raised to
        // 1.
        if (e == s && e < written) ++e;
        e = std::min(e, written);
        if (e > s) BlendColours(colours[k], colours[k + 1], values + s, static_cast<int>(e - s));
        // Neighbouring intervals share an index. With 10 values, three colours and ends 0.5 and 1,
        // the first blend fills 0 to 4 and the second 4 to 9, so the middle colour appears once at
        // index 4.
        s = e > 0 ? e - 1 : 0;
    }
    // A last position below 1 leaves the tail to the last colour rather than unset.
    for (long i = std::max<long>(e, 0); i < written; ++i) values[i] = colours.back();
    if (count != nullptr) *count = static_cast<int>(written);
    return values;
}

void FreeValueList(int64_t* values) {
    std::free(values);
}

// Uses two allocations: one block with the texts behind each other and one array of pointers into
// it. "a,bc" needs 2 + 3 = 5 bytes, with pointers to offsets 0 and 2. The array has no null at its
// end, so the count is needed to walk it.
char** SplitList(const char* text, int* count) {
    if (count != nullptr) *count = 0;
    std::vector<std::string> items = ListItems(text);
    if (items.empty()) return nullptr;
    size_t total = 0;
    for (const std::string& item : items) total += item.size() + 1;
    auto* block = static_cast<char*>(std::malloc(total));
    auto** list = static_cast<char**>(std::malloc(items.size() * sizeof(char*)));
    char* p = block;
    for (size_t i = 0; i < items.size(); ++i) {
        std::memcpy(p, items[i].c_str(), items[i].size() + 1);
        list[i] = p;
        p += items[i].size() + 1;
    }
    if (count != nullptr) *count = static_cast<int>(items.size());
    return list;
}

// The first pointer is also the start of the text block, so callers must leave list[0] unchanged
// and must not free single items.
void FreeList(char** list) {
    if (list == nullptr) return;
    std::free(list[0]);
    std::free(list);
}

// A missing size stays 12, but a size that cannot be read becomes 0 and is raised to 6. The zeroed
// record keeps the name terminated when it is cut to 127 bytes.
int ParseFontSpec(const char* text, FontSpec* font) {
    if (font == nullptr) return 0;
    std::memset(font, 0, sizeof *font);
    font->size = 12;
    std::vector<std::string> items = ListItems(text);
    if (!items.empty()) std::strncpy(font->name, items[0].c_str(), sizeof font->name - 1);
    if (items.size() >= 2) font->size = std::max(std::strtod(items[1].c_str(), nullptr), 6.0);
    return static_cast<int>(items.size());
}

// Returns a pointer into the given text, which is not terminated at the item's end, so the length
// must be used. For "  'ab' , c" it points at "ab" with length 2 and sets next to 8, counted from
// the start of the text. Null marks an empty or blank rest.
const char* SplitFontSpec(const char* text, int* length, int* next) {
    if (length != nullptr) *length = 0;
    if (next != nullptr) *next = -1;
    if (text == nullptr) return nullptr;
    const char* p = text;
    while (IsBlank(*p)) ++p;
    if (*p == 0) return nullptr;
    const char* comma = std::strchr(p, ',');
    const char* end = comma != nullptr ? comma : p + std::strlen(p);
    while (end > p && IsBlank(end[-1])) --end;
    // Quotes go only as a pair; the length test keeps a lone quote from serving as both ends.
    if (end - p >= 2 && *p == '\'' && end[-1] == '\'') {
        ++p;
        --end;
    }
    if (length != nullptr) *length = static_cast<int>(end - p);
    if (next != nullptr && comma != nullptr) *next = static_cast<int>(comma + 1 - text);
    return p;
}

namespace {
// Gives the map reader the const void* return type that MapReaderFunc asks for.
const void* ReadMapFile(const char* name) {
    return ReadXChartMap(name);
}
}  // namespace

// The initialiser is positional and must follow the member order of ExtensionHelperTable. Callers
// share one static table, which stays valid after the call.
ExtensionHelperTable* GetExtensionHelperTable() {
    static ExtensionHelperTable table = {SplitFontSpec, FirstListColour, ParseValueList, FreeValueList,
                                         SplitList,     FreeList,        ParseFontSpec,  ReadMapFile};
    return &table;
}

}  // namespace formula
