#pragma once

#include <cstdint>

#include "formula/ZCString.h"

namespace formula {

// Functions a graphic plug-in hands over for an extension drawing function. The interpreter
// calls calc, value-range and modifier through the plug-in's own signatures; the release
// function frees the drawing data of one extension output record.
using HHExtensionFunc = void (*)();
using HHExtensionReleaseFunc = void (*)(void* data, const void* helperTable);

// Key identifiers are 0x80000000 | group << 8 | number, stored as int32.
constexpr int32_t HHKeyId(uint32_t value) {
    return static_cast<int32_t>(value);
}

// The ids a compiled expression gives a quoted reference and a data reference.
inline constexpr int32_t kQuotedReferenceId = HHKeyId(0x80001500u);
inline constexpr int32_t kDataReferenceId = HHKeyId(0x800015FFu);

// One entry of the formula language's keyword table.
class HHExpressionsKey {
  public:
    // Fills the entry. Null texts leave their field as it was; the flags keep their low bit.
    // The label is accepted and not kept. A null alias clears the alias flag.
    void Set(const char* category, int identifier, const char* name, const char* label, const char* meaning,
             bool function, bool keyType, char arguments, int resultKinds, const char* patterns,
             const char* usage, const char* remark, const char* alias);

    ZCString strCategory;
    int32_t nID = 0;
    int32_t nReserved = 0;
    bool bFunction = false;  // written with an argument list
    uint8_t cKeyType = 0;    // 1: a bare word compiles to a constant carrying the default value
    signed char cArgs = 0;   // -1: any number of arguments
    bool bAlias = false;
    int64_t lDefault = 0;
    int32_t nResultKinds = 0;  // two bits per position; position 0 types a call without arguments
    ZCString strPatterns;
    ZCString strMeaning;
    ZCString strName;
    ZCString strUsage;
    ZCString strRemark;
    ZCString strAlias;
    HHExtensionFunc pCalc = nullptr;
    HHExtensionReleaseFunc pRelease = nullptr;
    HHExtensionFunc pCalcMaxMin = nullptr;
    HHExtensionFunc pModifier = nullptr;
    ZCString strModifierKeys;
};

// The process-wide table: 400 entries, the first 283 the built-ins once built.
constexpr int kExpressionsKeyCapacity = 400;
constexpr int kBuiltinKeyCount = 283;

// Builds the built-in keys once; returns the number of entries in use.
int InitExpressionsKeys();
// Case-insensitive lookup by name, then by alias, among entries whose function flag matches.
HHExpressionsKey* FindKeyByName(const char* text, bool function);
HHExpressionsKey* FindKeyById(int32_t identifier);
// Only extension entries (registered by plug-ins) are searched.
HHExpressionsKey* FindExtensionKey(int32_t identifier);
// Adds an extension drawing function. False for a name already in the table, an empty or
// over-long name, a full table or a missing calc function.
bool RegisterExtensionFunction(const char* name, int identifier, HHExtensionFunc calc,
                               HHExtensionReleaseFunc release, HHExtensionFunc calcMaxMin,
                               HHExtensionFunc modifier, const char* modifierKeys, const char* meaning,
                               const char* usage, const char* remark);
// Drops every extension entry, leaving the built-ins (plug-ins unloaded, tests).
void RemoveExtensionFunctions();
// The name the user-drawn K-line plug-in registers under: the built-in DRAWKLINE keeps its name,
// which stored formulas call, and a plug-in of the same name would be refused.
constexpr const char* kUserKLinePluginName = "DrawKLineEx";
// Builds the table if needed; the entries in use, for reading.
HHExpressionsKey* GetKeyTable(int* count);
// Number of built-in entries (0 before the table is built).
int BuiltinKeyCount();

// Period suffix of a data reference ("#DAY", "#MIN15" ...): code -1 when unknown.
void PeriodNameToCode(const char* text, int* code, int* multiple);
// ASCII a-z to A-Z in place; other bytes, multi-byte characters included, stay.
void ToUpperInPlace(char* text);

}  // namespace formula
