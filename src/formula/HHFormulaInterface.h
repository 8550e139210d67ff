#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "formula/CHHExpressionsEngine.h"
#include "formula/HHExpressionsKey.h"
#include "formula/KeyLists.h"
#include "formula/run/map/XChartMap.h"

namespace formula {

// A compile error as the facade hands it out. Both texts are allocated with malloc and belong to
// the caller, who releases them with free().
struct XFormulaCompileInformatiom {
    int32_t nLine = 0;
    int32_t nPos = 0;
    char* pchError = nullptr;
    char* pchCode = nullptr;
};

struct FormulaExample {
    const char* name;
    const char* formula;
};

// The one way the rest of the terminal reaches the formula engine. Create one per compile or run.
class HHFormulaInterface {
  public:
    // Compiles a formula (UTF-8; null: nothing happens). Returns a malloc'd copy of the compiled
    // object, owned by the caller, with its length; null and length 0 on failure, with the error in
    // `info` when one is given.
    uint8_t* Compiler(const char* formula, originalData* data, int32_t* objectLength,
                      XFormulaCompileInformatiom* info);
    // Runs a compiled object through the installed interpreter; always 0.
    int32_t Run(const uint8_t* object, int32_t objectLength, originalData* data, bool calcScaleX);
    bool calcChartMaxMin(originalData* data);
    // The engine's current error message, or an empty text.
    const char* getErrInfo() const;

    static void setResourcePath(const char* path);
    static const char* resourcePath();
    static bool setFunction(const char* name, int32_t identifier, HHExtensionFunc calc,
                            HHExtensionReleaseFunc release, HHExtensionFunc calcMaxMin,
                            HHExtensionFunc modifier, const char* modifierKeys, const char* meaning,
                            const char* usage, const char* remark);
    static void releaseOrgData(originalData* data);
    // Region maps: a shapefile by its .shp path (null when it cannot be read), the map file of a
    // name written (false when it could not be) and read (null when missing or malformed; cached
    // for the life of the process).
    static std::unique_ptr<MapShapeFile> readMapShapeFile(const char* path);
    static bool saveMapShape(const MapShapeFile& map, const char* name, double accuracy);
    static const XChartMapData* readXChartMap(const char* name);
    static void releaseScaleX(scaleXData* scaleX);
    // The example formulas of the editor, in order.
    static const FormulaExample* getExamples(int* count);
    // The editor's key lists as tables (extension keys included).
    static HHKeyListTable getExamples();
    static HHKeyListTable getKeysWithTdField(const connection::DBTableField* fields, int count);
    static HHKeyListTable getKeysLabel();
    static HHKeyListTable getKeysList(const char* category);
    static HHKeyListTable searchKeysList(const char* text);
    // Help of a key named exactly so; none for an unknown name.
    static std::optional<std::string> getKeyRemark(const char* name);
    static std::optional<std::string> getUsage(const char* name);

    // The interpreter installs how objects are run and value ranges computed.
    using FormulaRunner = bool (*)(CHHExpressionsEngine* engine, originalData* data, const uint8_t* object,
                                   int32_t length, int calcScaleX);
    using MaxMinCalculator = bool (*)(originalData* data);
    static void SetFormulaRunner(FormulaRunner runner);
    static void SetMaxMinCalculator(MaxMinCalculator calculator);
    // Where failed compiles of charts with data are reported; stderr until the shell installs its log.
    using SystemLog = void (*)(const char* line);
    static void SetSystemLog(SystemLog log);

    CHHExpressionsEngine engine;
};

// Set before every compile and run; drawing functions act only with it.
constexpr int32_t kDrawFlagAllowed = 1969;

// Replaces every character U+2000..U+203F (typographic quotes, dashes, ellipsis) by an apostrophe.
std::string FoldTypographicPunctuation(const char* text);

}  // namespace formula
