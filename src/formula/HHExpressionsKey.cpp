/*
 * Holds the one table of keywords and functions that the expression compiler looks up, and
 * translates period suffixes into codes. Built-in keys fill the front of a fixed array on first
 * use, and extension functions are appended behind them and can be removed together. Name lookups
 * go through hash maps that catch up with the array at each search, while id lookups scan it.
 * Results point into the array, so removing the extensions empties entries a caller may still
 * hold. Calls from several threads must not overlap.
 */
#include "formula/HHExpressionsKey.h"

#include <strings.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <unordered_map>

namespace formula {

namespace {

// One row of the included table, copied into an HHExpressionsKey at start-up. The value of
// arguments is the exact number a call must have, or -1 for no check, and a null alias means there
// is none.
struct BuiltinKey {
    const char* category;
    uint32_t id;
    const char* name;
    const char* meaning;
    bool function;
    bool keyType;
    signed char arguments;
    int resultKinds;
    const char* patterns;
    const char* usage;
    const char* remark;
    const char* alias;
};

#include "formula/ExpressionsKeyTable.inc"

// The loops over the rows run to the constant, so it must change together with the included table.
static_assert(sizeof(kBuiltinKeys) / sizeof(kBuiltinKeys[0]) == kBuiltinKeyCount);

// The top bit marks a theme colour and the index starts at bit 40: index 7 gives
// 0x8000070000000000. As a signed value this is negative, while the plain colours are positive.
constexpr int64_t ThemeColour(int index) {
    return static_cast<int64_t>(0x8000000000000000ull + (static_cast<uint64_t>(index) << 40));
}

struct DefaultValue {
    const char* name;
    int64_t value;
};

// The constant keys and their values: plain colours 0xAABBGGRR, theme colours by index.
const DefaultValue kDefaultValues[] = {
    {"COLORBLACK", 0xFF000000},
    {"COLORBLUE", 0xFFFF0000},
    {"COLORBROWN", 0xFF888800},
    {"COLORCYAN", 0xFFFFFF00},
    {"COLORGRAY", 0xFF777777},
    {"COLORGREEN", 0xFF00FF00},
    {"COLORMAGENTA", 0xFFFF00FF},
    {"COLORRED", 0xFF0000FF},
    {"COLORWHITE", 0xFFFFFFFF},
    {"COLORYELLOW", 0xFF00FFFF},
    {"COLORNULL", ThemeColour(0)},
    {"COLORBACKGROUND", ThemeColour(7)},
    {"COLORCROSSXBK", ThemeColour(12)},
    {"COLORCROSSYBK", ThemeColour(13)},
    {"COLORSCALE", ThemeColour(10)},
    {"COLORSCALETXT", ThemeColour(5)},
    {"COLORSCALETXT2", ThemeColour(6)},
    {"COLORTITLE", ThemeColour(24)},
    {"COLORTITLEBACK", ThemeColour(23)},
    {"COLORSHINE", ThemeColour(27)},
    {"COLORSHADE", ThemeColour(28)},
    {"COLORUP", ThemeColour(29)},
    {"COLORDOWN", ThemeColour(30)},
    {"COLORHOLD", ThemeColour(31)},
    {"COLORVIEWTEXT", ThemeColour(20)},
    {"COLORVIEWBACKGROUND", ThemeColour(21)},
    {"COLORVIEWBORDER", ThemeColour(22)},
    {"COLOR1", ThemeColour(41)},
    {"COLOR2", ThemeColour(42)},
    {"COLOR3", ThemeColour(43)},
    {"COLOR4", ThemeColour(44)},
    {"COLOR5", ThemeColour(45)},
    {"COLOR6", ThemeColour(46)},
    {"COLOR7", ThemeColour(47)},
    {"COLOR8", ThemeColour(48)},
    {"COLOR9", ThemeColour(49)},
    {"COLOR10", ThemeColour(50)},
    {"COLOR11", ThemeColour(51)},
    {"COLOR12", ThemeColour(52)},
    {"DRAWNULL", 9999999999999},
};

constexpr const char* kExtensionCategory = "扩展画图";
// Plug-in names are short; anything longer than this is refused rather than cut.
constexpr size_t kMaxExtensionNameLength = 127;

// Entries below nBuiltin are built in, those from there up to nTotal are extensions, and the rest
// have empty names. Entries below nIndexed are already in the maps, which store array positions.
struct ExpressionsKeyTable {
    HHExpressionsKey keys[kExpressionsKeyCapacity];
    int nTotal = 0;
    int nBuiltin = 0;
    // Name and alias lookups by upper-cased text, [function flag]; the first entry of a name wins.
    std::unordered_map<std::string, int> names[2];
    std::unordered_map<std::string, int> aliases[2];
    int nIndexed = 0;
};

// Changes only ASCII letters, so the bytes of UTF-8 names stay intact whatever the locale.
std::string UpperAscii(const char* text) {
    std::string s(text);
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return s;
}

// Entries are only ever appended, so the index grows with the table.
void IndexNewEntries(ExpressionsKeyTable& table) {
    for (; table.nIndexed < table.nTotal; ++table.nIndexed) {
        const HHExpressionsKey& key = table.keys[table.nIndexed];
        int flag = key.bFunction ? 1 : 0;
        table.names[flag].emplace(UpperAscii(key.strName.GetBuffer()), table.nIndexed);
        if (key.bAlias) table.aliases[flag].emplace(UpperAscii(key.strAlias.GetBuffer()), table.nIndexed);
    }
}

ExpressionsKeyTable& Table() {
    static ExpressionsKeyTable table;
    return table;
}

}  // namespace

void HHExpressionsKey::Set(const char* category, int identifier, const char* name, const char* /*label*/,
                           const char* meaning, bool function, bool keyType, char arguments, int resultKinds,
                           const char* patterns, const char* usage, const char* remark, const char* alias) {
    strCategory = category;
    nID = identifier;
    strName = name;
    strMeaning = meaning;
    bFunction = function;
    cKeyType = keyType ? 1 : 0;
    // Plain char is unsigned on some platforms, where -1 arrives as 255; the cast turns it back
    // into -1.
    cArgs = static_cast<signed char>(arguments);
    nResultKinds = resultKinds;
    strPatterns = patterns;
    strUsage = usage;
    strRemark = remark;
    if (alias != nullptr) {
        bAlias = true;
        strAlias = alias;
    } else {
        bAlias = false;
    }
}

int InitExpressionsKeys() {
    ExpressionsKeyTable& table = Table();
    // A filled table is left alone, so each entry point can call this first without losing
    // registered extensions.
    if (table.nTotal > 0) return table.nTotal;
    for (int i = 0; i < kBuiltinKeyCount; ++i) {
        const BuiltinKey& k = kBuiltinKeys[i];
        table.keys[i].Set(k.category, HHKeyId(k.id), k.name, nullptr, k.meaning, k.function, k.keyType,
                          static_cast<char>(k.arguments), k.resultKinds, k.patterns, k.usage, k.remark,
                          k.alias);
    }
    for (const DefaultValue& d : kDefaultValues) {
        for (int i = 0; i < kBuiltinKeyCount; ++i) {
            if (table.keys[i].strName == d.name) {
                table.keys[i].lDefault = d.value;
                break;
            }
        }
    }
    table.nBuiltin = kBuiltinKeyCount;
    table.nTotal = kBuiltinKeyCount;
    return table.nTotal;
}

HHExpressionsKey* FindKeyByName(const char* text, bool function) {
    if (text == nullptr) return nullptr;
    InitExpressionsKeys();
    ExpressionsKeyTable& table = Table();
    IndexNewEntries(table);
    std::string upper = UpperAscii(text);
    int flag = function ? 1 : 0;
    // Names are searched before aliases, so an alias can never hide a key's real name.
    if (auto it = table.names[flag].find(upper); it != table.names[flag].end())
        return &table.keys[it->second];
    if (auto it = table.aliases[flag].find(upper); it != table.aliases[flag].end())
        return &table.keys[it->second];
    return nullptr;
}

HHExpressionsKey* FindKeyById(int32_t identifier) {
    InitExpressionsKeys();
    ExpressionsKeyTable& table = Table();
    for (int i = 0; i < table.nTotal; ++i) {
        if (table.keys[i].nID == identifier) return &table.keys[i];
    }
    return nullptr;
}

// Skips the built-in keys, so an id that belongs to one of them gives null. Before the table is
// filled both bounds are 0 and nothing is found.
HHExpressionsKey* FindExtensionKey(int32_t identifier) {
    ExpressionsKeyTable& table = Table();
    for (int i = table.nBuiltin; i < table.nTotal; ++i) {
        if (table.keys[i].nID == identifier) return &table.keys[i];
    }
    return nullptr;
}

bool RegisterExtensionFunction(const char* name, int identifier, HHExtensionFunc calc,
                               HHExtensionReleaseFunc release, HHExtensionFunc calcMaxMin,
                               HHExtensionFunc modifier, const char* modifierKeys, const char* meaning,
                               const char* usage, const char* remark) {
    InitExpressionsKeys();
    ExpressionsKeyTable& table = Table();
    if (name == nullptr || *name == 0 || std::strlen(name) > kMaxExtensionNameLength) return false;
    ZCString upper(name);
    upper.MakeUpper();

    // The first empty name marks the end of the used entries. Keys that are not functions are
    // compared as well, so an extension cannot take the name of a constant.
    for (int i = 0; i < kExpressionsKeyCapacity && table.keys[i].strName.GetLength() > 0; ++i) {
        if (table.keys[i].strName == upper) return false;
    }
    if (table.nTotal >= kExpressionsKeyCapacity || calc == nullptr) return false;

    HHExpressionsKey& key = table.keys[table.nTotal];
    key.strCategory = kExtensionCategory;
    key.strName = upper;
    // Only the low 12 bits of the identifier are kept: 0x1234 becomes 0x80005234 before HHKeyId.
    // Extensions must differ in those bits to be told apart by id.
    key.nID = HHKeyId(0x80005000u | (static_cast<uint32_t>(identifier) & 0xFFFu));
    key.cArgs = -1;
    key.bFunction = true;
    key.strMeaning = meaning;
    key.strUsage = usage;
    key.strRemark = remark;
    key.pCalc = calc;
    key.pRelease = release;
    key.pCalcMaxMin = calcMaxMin;
    key.pModifier = modifier;
    if (modifierKeys != nullptr) key.strModifierKeys = modifierKeys;
    // Counted only once the entry is complete. The next search by name adds it to the index.
    ++table.nTotal;
    return true;
}

void RemoveExtensionFunctions() {
    ExpressionsKeyTable& table = Table();
    for (int i = table.nBuiltin; i < table.nTotal; ++i) table.keys[i] = HHExpressionsKey{};
    for (auto* index : {&table.names[0], &table.names[1], &table.aliases[0], &table.aliases[1]}) {
        // The freed positions will be used again. A stale map entry would still lead its old name
        // to whatever function is registered there next.
        std::erase_if(*index, [&](const auto& entry) { return entry.second >= table.nBuiltin; });
    }
    table.nTotal = table.nBuiltin;
    // Pulled back as well, or extensions registered later at these positions would be skipped by
    // the index.
    table.nIndexed = std::min(table.nIndexed, table.nBuiltin);
}

HHExpressionsKey* GetKeyTable(int* count) {
    int total = InitExpressionsKeys();
    if (count != nullptr) *count = total;
    return Table().keys;
}

int BuiltinKeyCount() {
    return Table().nBuiltin;
}

// Reads the letters and the number after the first '#': #MIN5 gives code 2 and multiple 5, #DAY
// gives 6 and 0, and #DAY3 gives 13 and 3. Without a '#' or with an unknown name the code is -1.
// Either output pointer may be null.
void PeriodNameToCode(const char* text, int* code, int* multiple) {
    int localCode = -1, localMultiple = 0;
    if (code == nullptr) code = &localCode;
    if (multiple == nullptr) multiple = &localMultiple;
    *code = -1;
    *multiple = 0;
    if (text == nullptr) return;
    const char* hash = std::strchr(text, '#');
    if (hash == nullptr) return;

    const char* p = hash + 1;
    char name[16];
    size_t length = 0;
    while (std::isalpha(static_cast<unsigned char>(*p))) {
        if (length + 1 < sizeof name)
            name[length++] = static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
        ++p;
    }
    name[length] = 0;
    // A name longer than any period name cannot match; its letters are consumed all the same.
    bool overlong =
        std::isalpha(static_cast<unsigned char>(hash[1])) && static_cast<size_t>(p - hash - 1) != length;

    int read = 0;
    if (*p != 0) {
        // atoi semantics, without its undefined behaviour on overflow.
        long value = std::strtol(p, nullptr, 10);
        if (value > INT_MAX) value = INT_MAX;
        if (value < INT_MIN) value = INT_MIN;
        read = static_cast<int>(value);
    }
    *multiple = read;
    // The multiple is already stored here, so a name that is too long still reports its number,
    // with code -1.
    if (overlong) return;

    if (std::strcmp(name, "TICK") == 0) {
        *code = 0;
    } else if (std::strcmp(name, "MIN") == 0) {
        // Only these five lengths have codes of their own. Any other, such as MIN10, shares code 9
        // and is told apart by its multiple.
        switch (read) {
            case 2:
                *code = 1;
                break;
            case 5:
                *code = 2;
                break;
            case 15:
                *code = 3;
                break;
            case 30:
                *code = 4;
                break;
            case 60:
                *code = 5;
                break;
            default:
                *code = 9;
                break;
        }
    } else if (std::strcmp(name, "DAY") == 0 || std::strcmp(name, "WEEK") == 0 ||
               std::strcmp(name, "MONTH") == 0) {
        int single = name[0] == 'D' ? 6 : (name[0] == 'W' ? 7 : 8);
        // One unit or no number is the plain period, so WEEK1 gives 7 and 0. From two on the code
        // moves up by 7 to that of the MULTI names, so WEEK2 gives 14 and 2.
        if (read <= 1) {
            *code = single;
            *multiple = 0;
        } else {
            *code = single + 7;
        }
    } else if (std::strcmp(name, "MULTIDAY") == 0 || std::strcmp(name, "MULTIWEEK") == 0 ||
               std::strcmp(name, "MULTIMONTH") == 0) {
        *code = name[5] == 'D' ? 13 : (name[5] == 'W' ? 14 : 15);
        // A MULTI name without a number above 1 stands for three units: MULTIDAY gives 13 and 3.
        if (read <= 1) *multiple = 3;
    } else if (std::strcmp(name, "SEASON") == 0) {
        *code = 10;
    } else if (std::strcmp(name, "HALFYEAR") == 0) {
        *code = 11;
    } else if (std::strcmp(name, "YEAR") == 0) {
        *code = 12;
    }
}

void ToUpperInPlace(char* text) {
    if (text == nullptr) return;
    for (; *text != 0; ++text) {
        if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
    }
}

}  // namespace formula
