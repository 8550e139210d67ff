// The answer of a query whose table is a series split by day (cache type 3): the finished history days
// and the current (dynamic) day. Kept in memory for the life of the process; never written to disk.
#pragma once

#include <list>

#include "tables/LocalCache.h"

namespace tables {

class LocalCacheDayHis : public LocalCache {
  public:
    LocalCacheDayHis() = default;
    ~LocalCacheDayHis() override;
    LocalCacheDayHis(const LocalCacheDayHis&) = delete;
    LocalCacheDayHis& operator=(const LocalCacheDayHis&) = delete;

    bool Create(std::string query_text, std::string* key, int32_t cache_type, int32_t table_kind) override;
    bool Load(FILE*, const std::string&) override { return false; }
    void WriteToFile() override {}
    void ReleasePush() override {}
    void UpdateCache(const RowTableCacheInfo& info) override;
    uint8_t* GetServerPack(RangeInfo range, int32_t req_id, uint32_t* length) override;

    const OneDayData* GetHisDayByDate(int32_t date) const;
    const OneDayData* GetDynHisDynData(int32_t date) const;
    void UpdateDayHisOneDay(const OneDayData& day);
    void UpdateDayHisDynDay(const OneDayData& day);

    const std::list<OneDayData>& days() const { return days_; }
    const OneDayData* dyn_data() const { return dyn_data_; }
    int32_t first_row() const { return first_row_; }
    int32_t last_row() const { return last_row_; }

    // False when `end` > first and `begin` > last.
    static bool IncludeRange(int64_t first, int64_t last, int64_t begin, int64_t end);

  private:
    // Copies the day's numbers and (when it has them) its records; not its descriptor values.
    void CopyOneDayData(const OneDayData& source, OneDayData* target) const;
    OneDayData* CopyOneDayData(const OneDayData& source) const;
    void ReleaseDay(OneDayData* day) const;
    void MergeDynData(const OneDayData& day);
    // Enters days in ascending date order; `dsc` gives each entered day its descriptor values.
    template <typename DscOf>
    void MergeDays(const OneDayData* days, int32_t count, DscOf dsc);
    bool Cacheable(const OneDayData& day) const;
    size_t record_size() const;

    int32_t first_row_ = 0;
    int32_t last_row_ = -1;
    bool has_dyn_ = false;
    bool limit_days_ = false;
    int32_t dsc_fields_num_ = 0;
    std::string query_text_;
    std::string key_;
    std::list<OneDayData> days_;  // ascending by date, dates unique; each owns records and descriptors
    OneDayData* dyn_data_ = nullptr;
};

// Descriptor values of one day taken from a table's descriptor data: for each field, the first value
// list of that date.
OneDayDscData* CopyOneDayDsc(const DscData* data, int32_t count, int32_t date);

}  // namespace tables
