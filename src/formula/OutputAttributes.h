#pragma once

#include <cstdint>

#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Node.h"
#include "formula/HHExpressions_Output.h"

namespace formula {

// Display attributes written after an output's expression (COLORRED, LINETHICK2, NODRAW ...) and
// the small colour, list and font parsers that the directive parser and chart plug-ins share.

// Attribute node kinds and their values.
constexpr int kAttrColour = 60;
constexpr int kAttrLineThick = 61;
constexpr int kAttrAlign = 62;
constexpr int kAttrPrecis = 63;
constexpr int kAttrShift = 64;
constexpr int kAttrOffset = 65;
constexpr int kAttrFlicker = 66;
constexpr int kAttrFont = 67;
constexpr int kAttrFontSize = 68;
constexpr int kAttrTipSound = 69;
constexpr int kAttrFontBold = 70;
constexpr int kAttrFixedPos = 71;
constexpr int kAttrColourBack = 72;
constexpr int kAttrColourText = 73;
constexpr int kAttrVAlign = 74;
constexpr int kAttrStyle = 75;
constexpr int kAttrNoLocate = 76;
constexpr int kAttrSplitLine = 77;

// Output flag bits.
constexpr uint32_t kOutputDollarName = 0x8000;
constexpr uint32_t kOutputShowMax = 0x100000;
constexpr uint32_t kOutputShowMin = 0x200000;
constexpr uint32_t kOutputShowLast = 0x400000;
constexpr uint32_t kOutputFixedPos = 0x800000;
constexpr uint32_t kOutputFirstValue = 0x1000000;
constexpr uint32_t kOutputFixed = 0x40000000;
constexpr uint32_t kOutputDrawing = 0x60008000;

// Draw flag bits.
constexpr uint8_t kDrawNoLine = 0x01;
constexpr uint8_t kDrawNoText = 0x02;
constexpr uint8_t kDrawNoDraw = 0x04;  // also LOCATE
constexpr uint8_t kDrawNoLocate = 0x08;
constexpr uint8_t kDrawLinkDot = 0x10;
constexpr uint8_t kDrawFillDot = 0x20;
constexpr uint8_t kDrawDisable = 0x40;

// Applies one attribute text to the output record and marks the node with its attribute kind and
// value; either may be null. 1 accepted; 0 refused with the message in the error record.
int CompileOutputAttributes(const char* text, HHExpressions_Output* output, HHExpressions_Node* node,
                            HHExpressions_ErrInfo* error);

// FORMAT('title=', NAME): the quoted text becomes the format text, the rest the format name.
void ParseFormatAttribute(HHExpressions_Output* output, const char* text);
void SetLineStyle(HHExpressions_Output* output, int code, HHExpressions_Node* node, int kind);

// Colours are 0xAABBGGRR; theme colours have bit 63 set.
int64_t ParseRgbColour(const char* text);    // RGB(r,g,b), opaque
int64_t ParseRgbaColour(const char* text);   // RGBA(r,g,b,a); a missing alpha is 1
int64_t ParseColourAlpha(const char* text);  // COLORALPHA(NAME[,a]); 0 for an unknown name
int64_t SetColorAlpha(int64_t colour, int64_t alpha);
int64_t ParseHexChannel(const char* twoCharacters);  // 0xFF000000 + the lower-case hex value
void ToLowerInPlace(char* text);
// 0 when the first n characters are equal, ASCII case ignored.
// Whether a bare name is written exactly as a display attribute: a numbered word with its number
// (LINETHICK2, SHIFT3), COLOR with six or eight hex digits, or one of the plain attribute words.
// SHIFTX, COLORDIFF or LINETHICKA are names, not attributes.
bool IsExactAttributeWord(const char* name);
int StrNCaseCompare(const char* a, const char* b, int n);

// Plug-in list helpers.
int64_t FirstListColour(const char* text);
// A colour list, or a colour ramp when the text starts with a count of 3 or more
// (form 1; form 2 when the first item begins with "zero"). Free with FreeValueList.
int64_t* ParseValueList(const char* text, int* count, int* form);
void FreeValueList(int64_t* values);
// The items of a comma list as texts (quotes removed). Free with FreeList.
char** SplitList(const char* text, int* count);
void FreeList(char** list);

struct FontSpec {
    char name[128];
    double size;
};
// Name and size (at least 6; 12 when not given); returns the number of items.
int ParseFontSpec(const char* text, FontSpec* font);

// Fills m values from colour a to colour b channel by channel; the last value is b.
void BlendColours(int64_t a, int64_t b, int64_t* values, int m);

// Reads the next item of a comma list: returns where it starts (quotes skipped) with its length;
// *next is the offset after its comma, -1 at the last item.
const char* SplitFontSpec(const char* text, int* length, int* next);

// A map file by name (an XChartMapData), null when missing or malformed.
using MapReaderFunc = const void* (*)(const char* name);
// What the engine hands to plug-in callbacks, in this order.
struct ExtensionHelperTable {
    const char* (*splitFontSpec)(const char*, int*, int*);
    int64_t (*firstListColour)(const char*);
    int64_t* (*parseValueList)(const char*, int*, int*);
    void (*freeValueList)(int64_t*);
    char** (*splitList)(const char*, int*);
    void (*freeList)(char**);
    int (*parseFontSpec)(const char*, FontSpec*);
    MapReaderFunc readMap;
};
ExtensionHelperTable* GetExtensionHelperTable();

}  // namespace formula
