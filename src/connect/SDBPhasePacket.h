// One parsed ZSQL statement of a query, edited clause by clause (row windows for paging, EXPAND items
// for trees, fixed keys for charts, domains, dates) and printed back as the text the engine sends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

namespace zsql { struct splitter_s; }

namespace connection {

class SDBPhasePacket : public platform::Object {
    HX_OBJECT(platform::Object)

    SDBPhasePacket() = default;
    ~SDBPhasePacket() override;

    // Statement. Every text handed in is folded (CopyUTF8FoldingQuotesForPhase) first; a null text is
    // "no text".
    // Replaces the statement; the statement printed back, or null (and no statement) when the text is
    // missing or does not parse.
    const char* phaseSentence(const char* text);
    // The statement printed back (owned by the statement); null without one.
    const char* getPhaseSentence();
    std::optional<std::string> makeSDBQueryRequest();
    // Statement kind 1 to 17; 0 without a statement.
    int64_t getRequestType() const;
    // "zh-cn;zh-tw;en;"; nothing without a statement.
    std::optional<std::string> getSDBPhaseLangues() const;
    void destroy();
    void destroySDBQuery() { destroy(); }
    bool hasStatement() const { return sd_ != nullptr; }
    zsql::splitter_s* statement() const { return sd_; }

    // Clause edits; each does nothing without a statement. A clause text the parser refuses leaves the
    // clause as it was.
    void setRow(int64_t first, int64_t last);  // both 0: no row window
    void clearRow();
    void setCol(int64_t first, int64_t last);  // both 0: no column window
    void clearCol();
    void setExpand(const char* path);
    void setCollapse(const char* path);
    void clearExpand();
    // A null key removes the FIXED clause; an offset of 0 writes no OFFSET.
    void setFixed(const char* key, int64_t offset);
    void setFixedWithAfterOrBefore(int64_t offset);
    void setDomain(const char* domain);  // null changes nothing
    void toggleHierarchy(const char* path);
    // yyyymmdd; a first date of 0 removes the condition.
    void setHistoryDate(int32_t firstDate, int32_t lastDate);
    // ORDER BY the field, ascending or descending; an empty field removes the order.
    void setOrderBy(const char* field, bool ascending);
    void setWhere(const char* condition);  // null empties the condition
    void setToLatency(int32_t latency);    // 0 or less: no latency clause

    // Names of the first FROM item; nothing without a statement or FROM clause.
    std::optional<std::string> getDBName() const;
    std::optional<std::string> getTBName() const;
    // "(a,b)"; nothing when the item has no parameter list.
    std::optional<std::string> getTBNameParameters() const;

  private:
    zsql::splitter_s* sd_ = nullptr;
};

}  // namespace connection
