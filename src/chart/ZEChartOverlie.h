// Overlay settings of a security on a chart kind: nine slots (market index, industry index, seven
// chosen securities) with their switches, colours and widths, the scale type and the percent scale's
// base, kept per market suffix and security type in the user's overlay file. They write the overlay
// formulas and call registered targets back when applied. The manager keeps every record made in
// this process and answers the same one for the same code (any case) and chart kind. Main thread only.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"

namespace data { class ZEIndustryInfo; }

namespace chart {

class ZEChartOverlie : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    using Text = std::optional<std::string>;
    static constexpr int kSlots = 9;
    static constexpr const char* kDefaultIndex = "上证指数(000001.SH)";

    ZEChartOverlie() { setDefault(); }
    // A record with its defaults; `start` then loads it (at once with a type, else once the type is
    // known).
    ZEChartOverlie(Text code, Text type, bool overlie, int64_t chartType);
    void start();

    int64_t getScaleType() const { return scaleType_; }
    // Saves.
    void setScaleType(int64_t type);
    int64_t getBaseDateTime() const { return baseDateTime_; }
    void setBaseDateTime(int64_t t) { baseDateTime_ = t; }
    // Kept in one byte, as the overlay file stores it.
    int64_t getBaseDateType() const { return baseDateType_; }
    void setBaseDateType(int64_t t) { baseDateType_ = static_cast<int8_t>(t); }
    int64_t getBaseDateRelate() const { return baseDateRelate_; }
    void setBaseDateRelate(int64_t n) { baseDateRelate_ = n; }

    // Slots 0 and 1 from the lookups, the record from the file, then the industry lookup when any
    // slot is on.
    void resetOverlie();
    void getIndustry();
    void onGetIndustryInfo(const std::shared_ptr<data::ZEIndustryInfo>& info);
    void setOverlieIndustry(const Text& code, const Text& name);
    // One call of the target's selector with true (apply) or false (applycancel); kept once.
    void regCallback(const std::shared_ptr<platform::Object>& target, const std::string& selector = "applyOverlie:");
    void apply();
    void applycancel();
    size_t callbackCount() const { return callbacks_.size(); }

    static std::string getStockType(const Text& code, const Text& type);
    void setOverlieIndex(int64_t index, bool enable);
    bool isIndexOverlie(int64_t index) const;
    bool isExistOverlie() const;
    void cancelOverlie();
    // A slot's text ("name(code)", a bare code or empty). A code that is not a security code is
    // refused (false, slot unchanged, logged): slot codes go into formulas and queries.
    bool setSlotText(int64_t index, const std::string& text);
    const std::string& slotText(int64_t index) const { return codes_.at(static_cast<size_t>(index)); }
    bool slotChecked(int64_t index) const { return checks_.at(static_cast<size_t>(index)); }
    int64_t slotColor(int64_t index) const { return colors_.at(static_cast<size_t>(index)); }
    int64_t slotWidth(int64_t index) const { return widths_.at(static_cast<size_t>(index)); }
    static std::string slotCode(const std::string& text);

    std::vector<std::string> getFormulas(int64_t chartType, const std::string& formulaType,
                                         const std::string& sqlTemplate, const Text& code);
    void setDefault();
    void buildIndexMap();
    void resetDaPan(const std::string& key);
    void resetDefaultCode(const std::string& key);
    void savetoSerialData(const std::string& key);
    void loadfromSerialData(const std::string& key);
    // The overlay file; empty without a user folder (nothing is read or written then).
    std::string serialFilePath() const { return serialfilepath_; }
    void setSerialFilePath(std::string path) { serialfilepath_ = std::move(path); }
    void doConfigure();

    // The fields the configuration dialog's grid writes in place (it writes the scale type and the
    // widths in their lowest byte and the relative base in its low 32 bits, as their cells are made).
    struct ConfigFields {
        int64_t* scaleType;
        int8_t* baseDateType;
        int64_t* baseDateRelate;
        int64_t* baseDateTime;
        bool* checks;
        int64_t* colors;
        int64_t* widths;
    };
    ConfigFields configFields() {
        return {&scaleType_, &baseDateType_, &baseDateRelate_, &baseDateTime_, checks_.data(), colors_.data(),
                widths_.data()};
    }
    // The configuration dialog's objects (made by a higher layer), kept after the dialog closed and
    // replaced at the next opening; their lines are rebuilt when the industry slot changes.
    class Config {
      public:
        virtual ~Config() = default;
        virtual void resetGroup() = 0;
    };
    std::shared_ptr<Config> config;

    Text zelkcode, zelktype, zelkcode_industry, name_industry;
    bool overlie = false;
    int64_t charttype = 0;

  private:
    void finish(bool applied);
    std::string key() const { return getStockType(zelkcode, zelktype); }
    std::string recordKey(const std::string& key) const;

    std::array<std::string, kSlots> codes_;
    std::array<bool, kSlots> checks_{};
    std::array<int64_t, kSlots> colors_{};
    std::array<int64_t, kSlots> widths_{};
    int64_t scaleType_ = 1, baseDateTime_ = 0, baseDateRelate_ = 1;
    int8_t baseDateType_ = 0;
    std::map<std::string, std::string> indexmap_;
    std::string serialfilepath_;
    struct Callback {
        std::weak_ptr<platform::Object> target;
        std::string selector;
    };
    std::vector<Callback> callbacks_;
};

class ZEChartOverlieManager {
  public:
    static ZEChartOverlieManager& get();
    // The newest record of the code (any case) and chart kind, its overlay flag set to `overlie`;
    // else a new record, kept. Never null.
    std::shared_ptr<ZEChartOverlie> getOverlie(const ZEChartOverlie::Text& code, const ZEChartOverlie::Text& type,
                                               bool overlie, int64_t chartType);
    const std::vector<std::shared_ptr<ZEChartOverlie>>& overlieArr() const { return overlieArr_; }
    // Forgets every record (tests).
    void reset() { overlieArr_.clear(); }

  private:
    std::vector<std::shared_ptr<ZEChartOverlie>> overlieArr_;
};

}  // namespace chart
