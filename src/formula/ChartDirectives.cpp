/*
 * Reads the option texts of chart directives, such as "Size(400, 300)", into the settings of
 * originalData. The Parse...Options functions ask Option for one name at a time; it finds the
 * argument through GetOptionArg and cuts it to a limit, and small helpers turn it into numbers,
 * fonts, sizes or colours. Options may therefore stand in any order. What a missing option does
 * differs by field: some keep their earlier value, others fall back to a default, so check that
 * before moving a line. ParseColorLiteral turns colour text into one number.
 */
#include "formula/ChartDirectives.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/OutputAttributes.h"
#include "formula/originalData.h"

namespace formula {

namespace {

using formula_text::IsBlank;
using formula_text::Trim;
using formula_text::Upper;

// Option arguments are read into 64-byte buffers (Norm 128).
constexpr size_t kOptionArgument = 63;
constexpr size_t kNormArgument = 127;
// Serves both as the limit for colour options and as the cap inside ParseColorLiteral, whose
// buffer is sized from it.
constexpr int kColourTextLengthChartDirectives = 47;
// Smaller sizes are raised to this, as is text that is no number, since atoi gives 0 for it.
constexpr int kMinFontSize = 8;
// A font argument is read whole and only its name is cut to the field: cutting the argument
// would keep a stray quote and lose the size.
constexpr size_t kWholeArgument = static_cast<size_t>(-1);

// Finds the word anywhere in the text, so "Left,Right" contains both names without being split.
bool ContainsNoCaseChartDirectives(const std::string& text, const char* word) {
    return Upper(text).find(Upper(word)) != std::string::npos;
}

// Copies at most capacity - 1 bytes and terminates.
template <size_t N>
void CopyField(char (&field)[N], const std::string& text, size_t limit = N - 1) {
    // At least one byte always remains for the terminator, and the rest of the field is zeroed so
    // nothing of a longer earlier text survives.
    size_t n = std::min({text.size(), limit, N - 1});
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// The option's argument cut to its buffer; false when the option is absent.
bool Option(const char* name, const char* text, std::string* argument, size_t limit = kOptionArgument) {
    // A missing option also leaves the argument empty, because GetOptionArg clears it first. The
    // cut comes after the quotes have been removed.
    if (GetOptionArg(name, text, argument) < 0) return false;
    if (argument->size() > limit) argument->resize(limit);
    return true;
}

bool BeginsWithAuto(const std::string& text) {
    std::string t = Trim(text);
    return strncasecmp(t.c_str(), "AUTO", 4) == 0;
}

// Looks only at the start of the text: atoi stops at a comma, so "400, 300" gives 400, and "auto,
// 300" gives the automatic value.
int AutoOrNumber(const std::string& text, int automatic) {
    return BeginsWithAuto(text) ? automatic : std::atoi(text.c_str());
}

// "name, size": the name without blanks and quotes, and the size when a comma follows.
struct Font {
    std::string name;
    bool hasSize = false;
    int size = 0;
};
Font ReadFont(const std::string& argument) {
    Font font;
    int length = 0, next = -1;
    const char* name = SplitFontSpec(argument.c_str(), &length, &next);
    if (name != nullptr) font.name.assign(name, static_cast<size_t>(length));
    // No size in the argument leaves hasSize false, and callers then keep the size they already
    // have. A given size of 6 becomes 8.
    if (next >= 0) {
        font.hasSize = true;
        font.size = std::max(std::atoi(argument.c_str() + next), kMinFontSize);
    }
    return font;
}

int64_t Colour(const std::string& text) {
    return ParseColorLiteral(text.c_str(), static_cast<int>(text.size()));
}

// "w[, h]".
void ReadSize(const std::string& argument, int64_t* width, int64_t* height) {
    *width = std::atoi(argument.c_str());
    // Without a comma the height is not written, so the caller must set a default first: "400" on
    // a box of 128 by 200 gives 400 by 200.
    size_t comma = argument.find(',');
    if (comma != std::string::npos) *height = std::atoi(argument.c_str() + comma + 1);
}

}  // namespace

// Finds the name ignoring case and returns the text between its brackets, with the index of the
// closing bracket as the result. Asking for "size" in "Size(400, 300)" gives "400, 300" and 13. It
// returns -1 with an empty result when the name, the opening bracket or its matching close is not
// there.
int GetOptionArg(const char* name, const char* text, std::string* result) {
    result->clear();
    if (name == nullptr || text == nullptr || *name == 0) return -1;
    size_t nameLength = std::strlen(name);
    const char* found = nullptr;
    for (const char* p = text; *p != 0; ++p) {
        // Only the first place where the name matches is tried, and a match can start only at a
        // letter.
        if (std::isalpha(static_cast<unsigned char>(*p)) && strncasecmp(p, name, nameLength) == 0) {
            found = p;
            break;
        }
    }
    if (found == nullptr) return -1;
    const char* open = std::strchr(found + nameLength, '(');
    if (open == nullptr) return -1;
    int depth = 0;
    const char* close = nullptr;
    for (const char* p = open; *p != 0; ++p) {
        if (*p == '(') ++depth;
        // Counting depth keeps inner brackets in the argument: "Foreground(RGB(1,2,3))" yields
        // "RGB(1,2,3)", not the text up to the first closing bracket.
        if (*p == ')' && --depth == 0) {
            close = p;
            break;
        }
    }
    if (close == nullptr) return -1;
    const char* begin = open + 1;
    while (begin < close && IsBlank(*begin)) ++begin;
    std::string argument(begin, static_cast<size_t>(close - begin));
    std::string trimmed = Trim(argument);
    // Quotes go only when they enclose the whole argument. "'Name', 12" ends in a digit and keeps
    // them, which leaves the name for ReadFont to unquote. Blanks inside removed quotes are kept.
    if (trimmed.size() >= 2 && trimmed.front() == '\'' && trimmed.back() == '\'') {
        argument = trimmed.substr(1, trimmed.size() - 2);
    }
    *result = argument;
    return static_cast<int>(close - text);
}

// The text up to the first comma is the field name, and options are looked for only after it, so a
// field name cannot be taken for an option. Extend, Width, Zooming, Moving and Font keep their
// earlier values when missing, while RightMargin becomes -1 and the order field is emptied.
int ParseScaleXOptions(const char* text, originalData* data) {
    if (text == nullptr || data == nullptr) return 1;
    const char* comma = std::strchr(text, ',');
    std::string field = comma != nullptr ? std::string(text, static_cast<size_t>(comma - text)) : text;
    CopyField(data->chScaleXFieldname, Trim(field));
    const char* rest = comma != nullptr ? comma + 1 : "";

    std::string arg;
    if (Option("Norm", rest, &arg, kNormArgument)) {
        // One argument carries two values, parted at its first comma; without a comma the split
        // text keeps its earlier value.
        size_t cut = arg.find(',');
        CopyField(data->chScaleXNorm, Trim(arg.substr(0, cut)));
        if (cut != std::string::npos) CopyField(data->chScaleXSplit, Trim(arg.substr(cut + 1)));
    }
    if (Option("Extend", rest, &arg)) data->nScaleXExtendItems = std::atoi(arg.c_str());
    data->nScaleXRightMargin = Option("RightMargin", rest, &arg) ? std::atoi(arg.c_str()) : -1;
    if (Option("Width", rest, &arg)) data->ScaleYMaxMin.nScaleWidth = std::atoi(arg.c_str());
    if (Option("OrderBy", rest, &arg)) {
        std::string upper = Upper(arg);
        size_t cut = upper.find(',');
        CopyField(data->chScaleXOrderByField, Trim(upper.substr(0, cut)));
        // DESC counts only behind the comma, so a field whose own name contains it does not
        // reverse the order: "DESCR" gives 0 and "DATE, desc" gives 1. The field name is stored in
        // upper case.
        data->chScaleXDescending =
            cut != std::string::npos && upper.find("DESC", cut + 1) != std::string::npos ? 1 : 0;
    } else {
        CopyField(data->chScaleXOrderByField, "");
    }
    if (Option("Zooming", rest, &arg)) data->chScaleXZooming = static_cast<char>(std::atoi(arg.c_str()));
    if (Option("Moving", rest, &arg)) data->chScaleXMoving = static_cast<char>(std::atoi(arg.c_str()));
    // A blank font argument counts as missing and leaves the earlier font and size.
    if (Option("Font", rest, &arg, kWholeArgument) && !Trim(arg).empty()) {
        Font font = ReadFont(arg);
        CopyField(data->chScaleXFont, font.name);
        if (font.hasSize) data->nScaleXFontSize = font.size;
    }
    return 1;
}

int ParseScaleYOptions(const char* text, originalData* data) {
    if (text == nullptr || data == nullptr) return 1;
    std::string arg;
    // The axis shares a general structure, so the names differ: the top edge is kept in nEdgeY,
    // the bottom edge in nEdgeX and the height in nScaleWidth.
    if (Option("TopEdge", text, &arg)) data->ScaleYMaxMin.nEdgeY = std::atoi(arg.c_str());
    if (Option("BottomEdge", text, &arg)) data->ScaleYMaxMin.nEdgeX = std::atoi(arg.c_str());
    if (Option("Height", text, &arg)) data->ScaleYMaxMin.nScaleWidth = std::atoi(arg.c_str());
    if (Option("Scale", text, &arg)) {
        std::string upper = Upper(arg);
        // This assigns the flags while the alignments are added with OR, so it has to come first
        // or it would wipe them. If both alignments are named, the top one wins.
        if (upper.find("MAXPRECISION") != std::string::npos) data->ScaleYMaxMin.nFlags = kScaleMaxPrecision;
        if (upper.find("TOPALIGN") != std::string::npos) {
            data->ScaleYMaxMin.nFlags |= kScaleTopAlign;
        } else if (upper.find("BOTTOMALIGN") != std::string::npos) {
            data->ScaleYMaxMin.nFlags |= kScaleBottomAlign;
        }
    }
    if (Option("Font", text, &arg, kWholeArgument) && !Trim(arg).empty()) {
        Font font = ReadFont(arg);
        CopyField(data->chScaleYFont, font.name);
        if (font.hasSize) data->nScaleYFontSize = font.size;
    }
    return 1;
}

// Writes the same two fields as TopEdge and BottomEdge in ParseScaleYOptions, so whichever is read
// last holds. A kind other than these two changes nothing.
void SetDisplayEdge(const char* text, originalData* data, int32_t kind) {
    if (text == nullptr || data == nullptr) return;
    int value = std::atoi(text);
    if (kind == HHKeyId(0x80006008u)) data->ScaleYMaxMin.nEdgeY = value;
    if (kind == HHKeyId(0x80006009u)) data->ScaleYMaxMin.nEdgeX = value;
}

int ParseChartStyleOptions(const char* text, originalData* data) {
    if (text == nullptr || data == nullptr) return 1;
    std::string arg;
    if (Option("SwitchXY", text, &arg))
        data->chScaleSetXYSwitching = static_cast<char>(std::atoi(arg.c_str()));
    if (Option("Size", text, &arg)) {
        // Automatic is stored as -2 here, while the title box uses -1. "Auto, 300" gives -2 and
        // 300; with no comma the height stays as it was.
        data->nScaleSetWidth = static_cast<int16_t>(AutoOrNumber(arg, -2));
        size_t comma = arg.find(',');
        if (comma != std::string::npos) {
            data->nScaleSetHeigth = static_cast<int16_t>(AutoOrNumber(arg.substr(comma + 1), -2));
        }
    }
    // The argument is a flag with an optional font behind the first comma: "1, Name, 14" switches
    // the title on and passes "Name, 14" to ReadFont. It is read whole so that a long name cannot
    // push the size out.
    if (Option("Title", text, &arg, kWholeArgument)) {
        data->bChartTitle = static_cast<char>(std::atoi(arg.c_str()));
        size_t comma = arg.find(',');
        if (comma != std::string::npos) {
            Font font = ReadFont(arg.substr(comma + 1));
            // The limit of 62 bytes plus the terminator matches the engine's 63-byte
            // m_chChartTitleFont.
            CopyField(data->chChartTitleFont, font.name, 62);
            if (font.hasSize) data->nChartTitleFontSize = font.size;
        }
    }
    // Which axes are shown: every Scale option writes all four.
    Option("Scale", text, &arg);
    // The result of Option is not needed: a missing Scale leaves the argument empty, and all four
    // axes become 0.
    data->chScaleSetTop = ContainsNoCaseChartDirectives(arg, "Top") ? 1 : 0;
    data->chScaleSetBottom = ContainsNoCaseChartDirectives(arg, "Bottom") ? 1 : 0;
    data->chScaleSetLeft = ContainsNoCaseChartDirectives(arg, "Left") ? 1 : 0;
    data->chScaleSetRight = ContainsNoCaseChartDirectives(arg, "Right") ? 1 : 0;
    if (Option("LeftEdge", text, &arg)) data->nChartLeftEdge = std::atoi(arg.c_str());
    if (Option("RightEdge", text, &arg)) data->nChartRightEdge = std::atoi(arg.c_str());
    if (Option("TopEdge", text, &arg)) data->nChartTopEdge = std::atoi(arg.c_str());
    if (Option("BottomEdge", text, &arg)) data->nChartBottomEdge = std::atoi(arg.c_str());
    // From here a missing option resets its field, to -1 or to 0 for TimeRange, whereas the four
    // edges above keep what they had.
    data->nChartBox = Option("ChartBox", text, &arg) ? std::atoi(arg.c_str()) : -1;
    data->nChartGraphSeparator = Option("GraphSeparator", text, &arg) ? std::atoi(arg.c_str()) : -1;
    data->nChartGraphTimeRange = Option("TimeRange", text, &arg) ? std::atoi(arg.c_str()) : 0;
    return 1;
}

int ParseTitleBoxOptions(const char* text, originalData* data) {
    if (text == nullptr || data == nullptr) return 1;
    chartTitleBox& box = data->TitleBox;
    // Colours and size get their defaults on every call, before the options can replace them.
    // Title, position, show and font have none here and keep their earlier values when not given.
    box.foreground = kColourViewText;
    box.background = kColourViewBackground;
    box.borderColor = kColourViewBorder;
    box.width = 128;
    box.height = 200;
    std::string arg;
    if (Option("Title", text, &arg)) CopyField(box.chTitle, arg);
    if (Option("Position", text, &arg)) box.nPosition = AutoOrNumber(arg, -1);
    if (Option("Show", text, &arg)) box.nShow = AutoOrNumber(arg, -1);
    if (Option("Foreground", text, &arg, kColourTextLengthChartDirectives)) box.foreground = Colour(arg);
    if (Option("Background", text, &arg, kColourTextLengthChartDirectives)) box.background = Colour(arg);
    if (Option("Border", text, &arg, kColourTextLengthChartDirectives)) box.borderColor = Colour(arg);
    if (Option("Size", text, &arg)) ReadSize(arg, &box.width, &box.height);
    if (Option("Font", text, &arg, kWholeArgument) && !Trim(arg).empty()) {
        Font font = ReadFont(arg);
        CopyField(box.chFontname, font.name);
        if (font.hasSize) box.fontSize = font.size;
    }
    return 1;
}

int ParseStatBoxOptions(const char* text, originalData* data) {
    // The box is reached through a pointer, so it must exist before this call; its absence, or
    // that of the data, is the only failure reported. A null text returns 1 before the defaults
    // are set and leaves the box unchanged.
    if (data == nullptr || data->pScaleStatBox == nullptr) return -1;
    if (text == nullptr) return 1;
    chartGraphicStatBox& box = *data->pScaleStatBox;
    box.foreground = kColourViewText;
    box.background = kColourViewBackground;
    box.borderColor = kColourViewBorder;
    box.markBoderColor = 0xFF0000FF;
    box.markFillColor = 0x660000FF;
    box.width = 320;
    box.height = 180;
    std::string arg;
    if (Option("Begin", text, &arg)) CopyField(box.chBegin, arg);
    if (Option("End", text, &arg)) CopyField(box.chEnd, arg);
    if (Option("Count", text, &arg)) CopyField(box.chCount, arg);
    if (Option("Foreground", text, &arg, kColourTextLengthChartDirectives)) box.foreground = Colour(arg);
    if (Option("Background", text, &arg, kColourTextLengthChartDirectives)) box.background = Colour(arg);
    if (Option("Size", text, &arg)) {
        // ReadSize writes 64-bit values and the box holds 32-bit ones, hence the locals. They
        // start from the defaults, so "Size(400)" keeps the height of 180.
        int64_t width = box.width, height = box.height;
        ReadSize(arg, &width, &height);
        box.width = static_cast<int32_t>(width);
        box.height = static_cast<int32_t>(height);
    }
    if (Option("MarkColor", text, &arg)) {
        size_t comma = arg.find(',');
        box.markFillColor = Colour(arg.substr(0, comma));
        if (comma != std::string::npos) box.markBoderColor = Colour(Trim(arg.substr(comma + 1)));
    }
    return 1;
}

// Returns red in the lowest byte, then green, blue and alpha. "COLORFF8000" gives red 255, green
// 128, blue 0 and, with no further digits, alpha 255, together 0xFF0080FF. Null or text that is no
// colour gives -1, a value the hexadecimal form cannot produce.
int64_t ParseColorLiteral(const char* text, int length) {
    if (text == nullptr) return -1;
    // A negative length counts as 0, and reading stops at a terminator if one comes sooner. The
    // buffer is longer than the cap and zeroed, so the text stays terminated and the fixed offsets
    // below stay inside it.
    size_t n = std::min<size_t>(strnlen(text, static_cast<size_t>(std::max(length, 0))), kColourTextLengthChartDirectives);
    char buffer[kColourTextLengthChartDirectives + 16] = {};
    std::memcpy(buffer, text, n);
    ToUpperInPlace(buffer);
    auto begins = [&](const char* prefix) { return std::strncmp(buffer, prefix, std::strlen(prefix)) == 0; };
    if (begins("COLORRGB(") || begins("RGB(")) return ParseRgbColour(buffer);
    if (begins("COLORRGBA(") || begins("RGBA(")) return ParseRgbaColour(buffer);
    if (begins("COLORALPHA(")) return ParseColourAlpha(buffer);
    // Key names are tried before the hexadecimal form, since a name that starts with COLOR would
    // otherwise be read as digits.
    if (const HHExpressionsKey* key = FindKeyByName(buffer, false)) return key->lDefault;
    if (!begins("COLOR")) return -1;
    ToLowerInPlace(buffer);
    int64_t red = ParseHexChannel(buffer + 5) & 0xFF;
    int64_t green = ParseHexChannel(buffer + 7) & 0xFF;
    int64_t blue = ParseHexChannel(buffer + 9) & 0xFF;
    int64_t alpha =
        std::isalnum(static_cast<unsigned char>(buffer[11])) ? ParseHexChannel(buffer + 11) & 0xFF : 255;
    return red + green * 0x100 + blue * 0x10000 + alpha * 0x1000000;
}

void TrimInPlace(char* text) {
    if (text == nullptr) return;
    size_t length = std::strlen(text);
    while (length > 0 && IsBlank(text[length - 1])) text[--length] = 0;
    size_t skip = 0;
    while (IsBlank(text[skip])) ++skip;
    // The ranges overlap, so memmove is needed, and the extra byte carries the terminator. For "
    // ab " the length is 4 by now and skip is 2, so 3 bytes move.
    if (skip > 0) std::memmove(text, text + skip, length - skip + 1);
}

}  // namespace formula
