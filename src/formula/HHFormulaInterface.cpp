/*
 * Entry point to the formula engine for callers: it compiles text to object bytes, runs those
 * bytes on an originalData, and answers keyword help queries from the key table. Compiler returns
 * a separate copy of the object, which the caller later passes to Run; both go through the same
 * engine member and overwrite nDrawFlag first. The runner, the max/min calculator, the log and the
 * resource path are process-wide and set without a lock, so changing one affects every instance.
 */
#include "formula/HHFormulaInterface.h"

#include "formula/run/RunFormula.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "formula/CompileFormula.h"

namespace formula {

namespace {

#include "formula/FormulaExamples.inc"

constexpr size_t kResourcePathSize = 256;

char g_resourcePath[kResourcePathSize] = {};
HHFormulaInterface::FormulaRunner g_runner = RunFormula;
// Adapts the pointer signature to a function taking a reference; calcChartMaxMin rejects null
// before calling it.
bool ChartMaxMin(originalData* data) {
    return CalcChartMaxMin(*data);
}
HHFormulaInterface::MaxMinCalculator g_maxMin = ChartMaxMin;

void StderrLog(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}
HHFormulaInterface::SystemLog g_log = StderrLog;

// What the system log takes of a text that may be megabytes long (a formula, or a message quoting
// it): its first bytes, cut on a character boundary, then "…" and the whole length.
constexpr size_t kLoggedBytes = 200;

std::string Logged(const char* text) {
    const size_t length = std::strlen(text);
    if (length <= kLoggedBytes) return text;
    // text[cut] is the first byte left out. If it continues a character, the cut moves back to
    // that character's lead byte. In 300 bytes of three-byte characters, byte 200 is the last of
    // its character, so the cut falls to 198 and 66 whole characters stay.
    size_t cut = kLoggedBytes;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    return std::string(text, cut) + "…(共" + std::to_string(length) + "字节)";
}

// Null becomes an empty string. The copy comes from strdup, so it is released with free().
char* Duplicate(const char* text) {
    return strdup(text != nullptr ? text : "");
}

// Compares names only, not aliases, and returns the first match. Asking for the table also builds
// it when needed.
const HHExpressionsKey* KeyNamed(const char* name) {
    if (name == nullptr) return nullptr;
    int count = 0;
    HHExpressionsKey* keys = GetKeyTable(&count);
    for (int i = 0; i < count; ++i) {
        if (keys[i].strName == name) return &keys[i];
    }
    return nullptr;
}

}  // namespace

// Turns each three-byte sequence starting E2 80 into one apostrophe, so curly quotes around A (E2
// 80 9C 41 E2 80 9D) become 'A'. The third byte is not examined, so everything from U+2000 to
// U+203F folds the same way. Null gives an empty string.
std::string FoldTypographicPunctuation(const char* text) {
    std::string out;
    if (text == nullptr) return out;
    const size_t length = std::strlen(text);
    out.reserve(length);
    // Runs without a lead byte 0xE2 are copied whole.
    size_t i = 0;
    while (i < length) {
        const void* found = std::memchr(text + i, 0xE2, length - i);
        const size_t at =
            found != nullptr ? static_cast<size_t>(static_cast<const char*>(found) - text) : length;
        out.append(text + i, at - i);
        i = at;
        if (i >= length) break;
        // The length test keeps a sequence cut off at the end from being read past it; such bytes
        // are copied unchanged, as are other characters led by E2.
        if (i + 2 < length && static_cast<unsigned char>(text[i + 1]) == 0x80) {
            out.push_back('\'');
            i += 3;
        } else {
            out.push_back(text[i++]);
        }
    }
    return out;
}

// Returns a malloc'd object that the caller frees with free(), or null on failure. A null formula
// or data returns at once, leaving objectLength and info untouched.
uint8_t* HHFormulaInterface::Compiler(const char* formula, originalData* data, int32_t* objectLength,
                                      XFormulaCompileInformatiom* info) {
    if (formula == nullptr || data == nullptr) return nullptr;
    data->nDrawFlag = kDrawFlagAllowed;
    std::string work = FoldTypographicPunctuation(formula);

    uint8_t* result = nullptr;
    int32_t length = 0;
    if (CompileFormula(&engine, data, work.c_str(), &data->Prop)) {
        const uint8_t* object = GetObjectCode(&engine, &length);
        // The object belongs to the engine, so it is copied. The extra byte holds a closing 0 that
        // the reported length leaves out.
        result = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(length) + 1));
        if (result != nullptr) {
            std::memcpy(result, object, static_cast<size_t>(length));
            result[length] = 0;
        } else {
            length = 0;
        }
    } else if (data->pSdbData != nullptr && data->pSdbData->nTbTotalRows > 0) {
        const HHExpressions_ErrInfo& error = engine.m_ErrInfo;
        if (info != nullptr) {
            info->nLine = error.nLine;
            info->nPos = error.nPos;
            info->pchError = Duplicate(error.strError.GetBuffer());
            info->pchCode = Duplicate(error.strCode.GetBuffer());
        }
        ZCString line;
        line.Format("公式错误：第%d行，%s\r\n\"%s\"", error.nLine + 1,
                    Logged(error.strError.GetBuffer()).c_str(), Logged(formula).c_str());
        if (g_log != nullptr) g_log(line.GetBuffer());
    } else if (info != nullptr) {
        info->nLine = 0;
        info->nPos = 0;
        info->pchError = Duplicate("编译失败, 因为没有数据!");
    }
    if (objectLength != nullptr) *objectLength = result != nullptr ? length : 0;
    return result;
}

// The return value is 0 on every path, so it does not show whether the runner was called.
int32_t HHFormulaInterface::Run(const uint8_t* object, int32_t objectLength, originalData* data,
                                bool calcScaleX) {
    if (object == nullptr || objectLength <= 0 || data == nullptr) return 0;
    data->nDrawFlag = kDrawFlagAllowed;
    if (g_runner != nullptr) g_runner(&engine, data, object, objectLength, calcScaleX ? 1 : 0);
    return 0;
}

bool HHFormulaInterface::calcChartMaxMin(originalData* data) {
    return g_maxMin != nullptr && data != nullptr && g_maxMin(data);
}

// The text is borrowed from the engine; copy it before compiling again.
const char* HHFormulaInterface::getErrInfo() const {
    return engine.m_ErrInfo.strError.GetBuffer();
}

void HHFormulaInterface::setResourcePath(const char* path) {
    // A path that does not fit is refused rather than cut into another folder's name.
    if (path == nullptr || std::strlen(path) >= kResourcePathSize) return;
    // The extra byte is the terminator, so the longest path accepted has 255 bytes.
    std::memcpy(g_resourcePath, path, std::strlen(path) + 1);
}

const char* HHFormulaInterface::resourcePath() {
    return g_resourcePath;
}

bool HHFormulaInterface::setFunction(const char* name, int32_t identifier, HHExtensionFunc calc,
                                     HHExtensionReleaseFunc release, HHExtensionFunc calcMaxMin,
                                     HHExtensionFunc modifier, const char* modifierKeys, const char* meaning,
                                     const char* usage, const char* remark) {
    return RegisterExtensionFunction(name, identifier, calc, release, calcMaxMin, modifier, modifierKeys,
                                     meaning, usage, remark);
}

// The reader's error code is not passed on; callers see only the returned pointer.
std::unique_ptr<MapShapeFile> HHFormulaInterface::readMapShapeFile(const char* path) {
    int error = 0;
    return path != nullptr ? ReadShapeFile("", "", path, &error) : nullptr;
}

bool HHFormulaInterface::saveMapShape(const MapShapeFile& map, const char* name, double accuracy) {
    return SaveXChartMap(map, name, accuracy);
}

const XChartMapData* HHFormulaInterface::readXChartMap(const char* name) {
    return ReadXChartMap(name);
}

// Releases what hangs on the data; the originalData object itself is not deleted here.
void HHFormulaInterface::releaseOrgData(originalData* data) {
    if (data == nullptr) return;
    ResetOutputs(data);
    ReleaseScaleXData(data->pScaleX);
    ReleaseQuerySlots(data);
}

void HHFormulaInterface::releaseScaleX(scaleXData* scaleX) {
    ReleaseScaleXData(scaleX);
}

// The array is static and must not be freed. A null count is allowed.
const FormulaExample* HHFormulaInterface::getExamples(int* count) {
    if (count != nullptr) *count = static_cast<int>(sizeof kFormulaExamples / sizeof kFormulaExamples[0]);
    return kFormulaExamples;
}

HHKeyListTable HHFormulaInterface::getExamples() {
    return KeyListExamples();
}

HHKeyListTable HHFormulaInterface::getKeysWithTdField(const connection::DBTableField* fields, int count) {
    return KeyListWithFields(fields, count);
}

HHKeyListTable HHFormulaInterface::getKeysLabel() {
    return KeyListLabels();
}

HHKeyListTable HHFormulaInterface::getKeysList(const char* category) {
    return KeyListOfCategory(category);
}

HHKeyListTable HHFormulaInterface::searchKeysList(const char* text) {
    return KeyListSearch(text);
}

// An unknown name gives nullopt, which differs from a known key whose texts are empty.
std::optional<std::string> HHFormulaInterface::getKeyRemark(const char* name) {
    const HHExpressionsKey* key = KeyNamed(name);
    if (key == nullptr) return std::nullopt;
    return std::string("\t🏠 含义\n") + key->strMeaning.GetBuffer() + "。\n\t💻 用法\n" +
           key->strUsage.GetBuffer() + ";\n\t📖 示例和说明\n" + key->strRemark.GetBuffer() + "。";
}

std::optional<std::string> HHFormulaInterface::getUsage(const char* name) {
    const HHExpressionsKey* key = KeyNamed(name);
    if (key == nullptr) return std::nullopt;
    return std::string(key->strUsage.GetBuffer());
}

// Null is accepted and turns Run into a no-op.
void HHFormulaInterface::SetFormulaRunner(FormulaRunner runner) {
    g_runner = runner;
}

// With null, calcChartMaxMin returns false.
void HHFormulaInterface::SetMaxMinCalculator(MaxMinCalculator calculator) {
    g_maxMin = calculator;
}

// Unlike the other two hooks, null restores the default, stderr.
void HHFormulaInterface::SetSystemLog(SystemLog log) {
    g_log = log != nullptr ? log : StderrLog;
}

}  // namespace formula
