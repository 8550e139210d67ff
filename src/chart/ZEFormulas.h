// The process-wide store of indicator formulas: one record per formula, read from the user's formulas
// folder and fetched from the server on demand; it makes, stores and deletes user formulas, tests
// formula families, searches records into a dataset and opens the formula editor. Page scripts know
// it as "cformulas". Identifiers are matched ignoring case. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"

namespace data { class ZEDataSet; }

namespace chart {

class ZEFormulas : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;
    using Record = std::map<std::string, std::string>;
    using Callback = std::function<void(const std::string& id)>;
    static constexpr const char* kDefaultPreviewSql =
        "QSELECT ROW -1 TO -279 name, _date, time, preclose, high, low, match, open, volume, turnover, "
        "matchitems FROM md.quote/day(day, 1, forward) FIXED '600000.SH' WHERE _date &gt; 19000101 "
        "OPTION(accurate_price64, strip_flags) LATENCY(50)";

    ZEFormulas();
    ~ZEFormulas() override;
    // The one store; an empty store reads its folder (and asks for the server's parameter file) once
    // per login.
    static std::shared_ptr<ZEFormulas> instance();
    // The same store for a page script's global: it asks the server for nothing until a chart or the
    // store's own use (instance()) needs the server's lists, so opening a page sends no query.
    static std::shared_ptr<ZEFormulas> scriptInstance();
    // Drops the store (tests, and a new start-up).
    static void resetInstance();

    std::string getUserPath() const;
    void initFormulas();
    void initFormulaParams();
    static std::optional<Record> loadFromFile(const std::string& path);
    static Text getFormulaWithAttr(const std::string& xml, const std::string& attribute);
    Text getFormula(const std::string& id, const std::string& key) const;
    Text getFormula(const std::string& id) const { return getFormula(id, "formula"); }
    Text getFormulaName(const std::string& id) const { return getFormula(id, "name"); }
    Text getFormulaDesc(const std::string& id) const { return getFormula(id, "manual"); }
    bool isFormulaMain(const std::string& id) const;
    static bool isFormulaAsType(const std::string& id, int64_t type);

    void getFormulaFromServer(const std::string& id, Callback callback);
    void formulasCallBack(const std::string& path);

    static std::string newFormulaID();
    static std::string createUserFormulaID(const Text& indexType);
    static bool isUserFormulaID(const std::string& id);
    // False when nothing was stored (not a user identifier, no short name, an unsafe identifier).
    bool updateFormula(const Text& id, const Text& name, const Text& desc, const Text& formula,
                       const Text& manual, const Text& sql);
    bool deleteFormula(const std::string& id);
    void updateIndexType(const std::string& type, const std::string& description);
    void deleteIndexType(const std::string& type);
    bool updateServerFormulas(const std::string& id, const Text& name, const Text& formula,
                              const Text& manual);
    bool doModifyFormula(const std::string& id, const Text& name, const Text& desc, const Text& formula,
                         const Text& manual, const Text& sql);
    void searchFormula(const Text& text, data::ZEDataSet* dataset) const;

    std::map<std::string, Record> dicFormula;

  private:
    // Every caller waiting on a formula file, so a second request for the same id loses no one.
    std::map<std::string, std::vector<Callback>> dicBlock_;
    int64_t readForLogin_ = -1;
    bool serverAsked_ = false;
};

// An identifier that can name a file in the formulas folder: no path separator, no "..", no control
// character, not empty.
bool SafeFormulaFileId(const std::string& id);

}  // namespace chart
