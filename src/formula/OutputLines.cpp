/*
 * Builds the table of drawn lines in a property record from compiled output statements, and
 * composes their title formats. CollectOutputLines walks the statements and both branches of
 * conditionals, gives a new output name a free line, and writes the line's index back into the
 * statement. AddLine fills that line with attributes, colour and title. BindLineParameters works
 * on lines already collected: it closes gaps in the parameter table and links lines and parameters
 * again by name. Bound indices are stored from 1, so 0 means unbound.
 */
#include "formula/OutputLines.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "formula/OutputAttributes.h"
#include "formula/StatementCompiler.h"
#include "formula/originalData.h"

namespace formula {

namespace {

constexpr int kMaxLines = 16;
constexpr int kMaxParams = 16;
// The record's colour value that makes AddLine choose an automatic colour.
constexpr uint64_t kNoColourOutputLines = 0xFFFFFFFFFFull;
constexpr uint32_t kTitleGiven = 0x80000000u;
constexpr uint32_t kTitleIsName = 0x20000000u;
constexpr const char* kMaShortcut = "\x1D%MA\x1D";

// The array size comes from the argument's type, so pass the field itself, not a pointer. Text is
// cut to N - 1 bytes and the rest is zeroed.
template <size_t N>
void CopyTextOutputLines(char (&field)[N], const std::string& text) {
    size_t n = std::min(text.size(), N - 1);
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

// Also reads a field that is filled to its last byte without a terminator.
std::string FieldText(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

int FindLine(const analysis_LineProperty& property, const char* name) {
    for (int i = 0; i < property.n_Lines && i < kMaxLines; ++i) {
        if (FieldText(property.lines[i].szName, sizeof property.lines[i].szName) == name) return i;
    }
    return -1;
}

// Needs a free line; Collect checks this before the call. The count is raised at the very end,
// after the line is complete.
void AddLine(const HHExpressions_Output& out, analysis_LineProperty* property, int* autoColours) {
    int index = property->n_Lines;
    tagLineProp& line = property->lines[index];
    std::memset(static_cast<void*>(&line), 0, sizeof line);
    const std::string name = out.strName.GetBuffer();
    line.bShow = (out.cDrawFlags & kDrawDisable) != 0 ? 0 : 1;
    line.lineWidth = out.cThick;
    line.lineType = out.cLineStyle;
    line.lineMask = static_cast<char>(out.cDrawFlags);
    line.nFlags = static_cast<int32_t>(out.nFlags);
    line.nShift = static_cast<unsigned char>(out.nShift);
    CopyTextOutputLines(line.szFirstValue, out.strFirstValue.GetBuffer());
    CopyTextOutputLines(line.szName, name);
    CopyTextOutputLines(line.szParamName, out.strFormatName.GetBuffer());
    if (out.crColor != kNoColourOutputLines) {
        line.lineColor = static_cast<int64_t>(out.crColor);
    } else {
        // The first automatic colour is 41 (0x29) in bits 40 to 47: 0xC000290000000000. With 16
        // lines the number reaches 56 at most, so it stays within its byte.
        line.lineColor =
            static_cast<int64_t>((static_cast<uint64_t>(*autoColours + 41) << 40) | 0xC000000000000000ull);
        // A line that is not drawn does not use up its number; the next automatic line gets the
        // same one.
        if ((out.cDrawFlags & (kDrawNoLine | kDrawNoDraw)) == 0) ++*autoColours;
    }

    uint32_t flags = static_cast<uint32_t>(line.nFlags);
    if ((flags & (kOutputDollarName | kTitleIsName)) != 0) {
        CopyTextOutputLines(line.szCode, name);
    } else {
        std::string title = out.strFormat.GetBuffer();
        // For this prefix the format text names a parameter. When it is found, line and parameter
        // point at each other and the title becomes "MA(%ld)=", to which the value's conversion is
        // added below.
        if (name.rfind(kMaShortcut, 0) == 0) {
            for (int p = 0; p < kMaxParams && property->params[p].szName[0] != 0; ++p) {
                if (FieldText(property->params[p].szName, sizeof property->params[p].szName) == title) {
                    property->params[p].cBoundLine = static_cast<char>(index + 1);
                    line.cBoundParam = static_cast<char>(p + 1);
                    title = "MA(%ld)=";
                    CopyTextOutputLines(line.szParamName, "移动平均周期");
                    break;
                }
            }
        } else {
            // Replaces the format name copied above with the output's own name.
            CopyTextOutputLines(line.szParamName, name);
        }
        if (title.empty()) {
            CopyTextOutputLines(line.szCode, name + "=" + TitleConversion(out.cPrecision));
            flags &= ~kTitleGiven;
        } else {
            // "Vol=" with 0 decimals becomes "Vol=%1.0f"; with the -1 that ParseFormatAttribute
            // stores it becomes "Vol=%4.2f". A title without a final "=" stays as written.
            if (title.back() == '=' && property->nMaxPrecision != -1)
                title += TitleConversion(out.cPrecision);
            CopyTextOutputLines(line.szCode, title);
            flags |= kTitleGiven;
        }
        line.nFlags = static_cast<int32_t>(flags);
    }
    line.cDec = static_cast<char>(out.cPrecision);
    ++property->n_Lines;
}

// Recursion passes on the same record and colour counter, so numbering continues through nested
// branches.
void Collect(HHExpressionsLine* lines, int count, analysis_LineProperty* property, int* autoColours) {
    for (int i = 0; lines != nullptr && i < count; ++i) {
        HHExpressionsLine& line = lines[i];
        line.nOutputLine = -1;
        // With the table full, outputs whose name already has a line are still linked and new
        // names keep -1. Conditionals go on to the recursion so that their inner statements are
        // linked too.
        if (property->n_Lines >= kMaxLines && line.Output.nKind != kStatementIf) {
            if (line.Output.nKind == kStatementOutput)
                line.nOutputLine = FindLine(*property, line.Output.strName.GetBuffer());
            continue;
        }
        if (line.Output.nKind == kStatementIf && line.pRoot) {
            Collect(line.pRoot->pFirstLines.get(), line.pRoot->nFirstLines, property, autoColours);
            Collect(line.pRoot->pSecondLines.get(), line.pRoot->nSecondLines, property, autoColours);
        } else if (line.Output.nKind == kStatementOutput) {
            // Each statement keeps the line of its name, so that the run draws it with that line's
            // attributes whatever order the statements run in.
            line.nOutputLine = FindLine(*property, line.Output.strName.GetBuffer());
            // The first statement of a name sets the line's attributes; later ones reuse the
            // index.
            if (line.nOutputLine < 0) {
                line.nOutputLine = property->n_Lines;
                AddLine(line.Output, property, autoColours);
            }
        }
    }
}

}  // namespace

// The width is the decimals plus one digit and the point. 2 and values outside 0 to 7, such as -1,
// give two decimals.
const char* TitleConversion(int decimals) {
    switch (decimals) {
        case 0:
            return "%1.0f";
        case 1:
            return "%3.1f";
        case 3:
            return "%5.3f";
        case 4:
            return "%6.4f";
        case 5:
            return "%7.5f";
        case 6:
            return "%8.6f";
        case 7:
            return "%9.7f";
        default:
            return "%4.2f";
    }
}

bool CollectOutputLines(HHExpressionsLine* lines, int lineCount, HHExpressions_Variable* /*variables*/,
                        int /*variableCount*/, analysis_LineProperty* property,
                        HHExpressions_ErrInfo* /*error*/) {
    if (property == nullptr) return false;
    // Lines already present are kept and new ones go behind them.
    property->n_Lines = std::clamp(property->n_Lines, 0, kMaxLines);
    int autoColours = 0;
    Collect(lines, lineCount, property, &autoColours);
    return true;
}

// Moves named parameters forward in their order; as kept does not exceed p, no entry is
// overwritten before it is read.
void BindLineParameters(analysis_LineProperty* property) {
    if (property == nullptr) return;
    int kept = 0;
    for (int p = 0; p < kMaxParams; ++p) {
        std::string name = FieldText(property->params[p].szName, sizeof property->params[p].szName);
        name.erase(0, name.find_first_not_of(' '));
        if (name.find_first_not_of(' ') == std::string::npos) continue;
        if (kept != p) property->params[kept] = property->params[p];
        ++kept;
    }
    // Clears the old copies behind the kept entries; AddLine's search stops at the first empty
    // name.
    for (int p = kept; p < kMaxParams; ++p)
        std::memset(static_cast<void*>(&property->params[p]), 0, sizeof(tagParameter));
    property->n_Params = kept;
    for (int l = 0; l < property->n_Lines && l < kMaxLines; ++l) {
        tagLineProp& line = property->lines[l];
        // Moving parameters changes their indices, so bound lines look theirs up again by name.
        if (line.cBoundParam == 0) continue;
        std::string wanted = FieldText(line.szParamName, sizeof line.szParamName);
        for (int p = 0; p < kept; ++p) {
            if (FieldText(property->params[p].szName, sizeof property->params[p].szName) == wanted) {
                property->params[p].cBoundLine = static_cast<char>(l + 1);
                line.cBoundParam = static_cast<char>(p + 1);
                break;
            }
        }
    }
}

// Replaces everything behind the first "=" that precedes a "%": "MA5=%4.2f" with 3 decimals
// becomes "MA5=%5.3f". The buffer must hold 32 bytes, as the new text may end at index 31.
void SetTitleFormatPrecision(char* format, int decimals) {
    if (format == nullptr) return;
    char* mark = std::strstr(format, "=%");
    if (mark == nullptr) return;
    size_t at = static_cast<size_t>(mark - format) + 1;
    const char* conversion = TitleConversion(decimals);
    size_t room = 31 - std::min<size_t>(at, 31);
    size_t n = std::min(std::strlen(conversion), room);
    std::memcpy(format + at, conversion, n);
    format[at + n] = 0;
}

}  // namespace formula
