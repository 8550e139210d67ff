/*
 * Wraps one parsed statement of the zsql splitter and edits it clause by clause. phaseSentence
 * folds the quotes of a text, parses it into sd_ and prints it back; the setters then change that
 * same statement, and getPhaseSentence or makeSDBQueryRequest prints the edited result. Without a
 * statement the setters do nothing and the getters return null, nothing or 0, so a parse has to
 * come first. A new parse drops the earlier statement together with its edits.
 */
#include "connect/SDBPhasePacket.h"

#include <fmt/format.h>

#include "connect/FoldingQuotes.h"
#include "platform/Text.h"
#include "zsql/splitter.h"

namespace connection {

// The registered makeSDBQueryRequest gives an empty string where the C++ method gives nothing, so
// callers by name test for empty text.
HX_CLASS(SDBPhasePacket) {
    c.declare({
        method("makeSDBQueryRequest",
               [](SDBPhasePacket& p) { return platform::Value(p.makeSDBQueryRequest().value_or("")); }),
        method("getRequestType", &SDBPhasePacket::getRequestType),
        method("setRow:toEnd:", &SDBPhasePacket::setRow),
        method("setCol:toEnd:", &SDBPhasePacket::setCol),
        method("clearRow", &SDBPhasePacket::clearRow),
        method("clearCol", &SDBPhasePacket::clearCol),
        method("clearExpand", &SDBPhasePacket::clearExpand),
        method("setToLatency:", &SDBPhasePacket::setToLatency),
        method("setHistoryDate:toEndDate:", &SDBPhasePacket::setHistoryDate),
    });
}

namespace {

// A null or badly encoded name becomes nothing, so callers get valid UTF-8 or no value at all.
std::optional<std::string> FromUtf8(const char* text) {
    if (text == nullptr || !platform::isValidUtf8(text)) return std::nullopt;
    return std::string(text);
}

}  // namespace

SDBPhasePacket::~SDBPhasePacket() {
    destroy();
}

// Also runs when no statement is held, as on the first parse, so splitter_free has to accept null.
// Resetting sd_ keeps the destructor from freeing the same statement twice and turns later edits
// into no-ops.
void SDBPhasePacket::destroy() {
    zsql::splitter_free(sd_);
    sd_ = nullptr;
}

const char* SDBPhasePacket::phaseSentence(const char* text) {
    // The old statement is freed before the text is read. A text from this packet's own
    // getPhaseSentence belongs to that statement, so it must be copied before it is passed back
    // in.
    destroy();
    auto folded = CopyUTF8FoldingQuotesForPhase(text);
    if (!folded) return nullptr;
    sd_ = zsql::splitter_create(folded->c_str());
    return getPhaseSentence();
}

const char* SDBPhasePacket::getPhaseSentence() {
    return sd_ ? zsql::splitter_to_text(sd_, 0) : nullptr;
}

// Copies the printed text, so the result outlives later edits and destroy, unlike the pointer from
// getPhaseSentence.
std::optional<std::string> SDBPhasePacket::makeSDBQueryRequest() {
    const char* text = getPhaseSentence();
    if (text == nullptr) return std::nullopt;
    return std::string(text);
}

int64_t SDBPhasePacket::getRequestType() const {
    return sd_ ? zsql::splitter_statement_kind(sd_) : 0;
}

// The codes come from the splitter's language table; the statement decides just whether there is
// an answer. A semicolon follows the last code too.
std::optional<std::string> SDBPhasePacket::getSDBPhaseLangues() const {
    if (sd_ == nullptr) return std::nullopt;
    int count = 0;
    const zsql::splitter_language_entry* languages = zsql::splitter_languages(&count);
    std::string out;
    for (int i = 0; i < count; ++i) {
        out += languages[i].code;
        out += ';';
    }
    return out;
}

// setRow(0, 49) sets "row 0 to 49". The window is removed when both numbers are 0, so setRow(0, 5)
// still sets one.
void SDBPhasePacket::setRow(int64_t first, int64_t last) {
    if (sd_ == nullptr) return;
    if (first == 0 && last == 0) {
        zsql::splitter_set_range(sd_, nullptr);
        return;
    }
    zsql::splitter_set_range(sd_, fmt::format("row {} to {}", first, last).c_str());
}

void SDBPhasePacket::clearRow() {
    if (sd_) zsql::splitter_set_range(sd_, nullptr);
}

void SDBPhasePacket::setCol(int64_t first, int64_t last) {
    if (sd_ == nullptr) return;
    if (first == 0 && last == 0) {
        zsql::splitter_set_column_range(sd_, nullptr);
        return;
    }
    zsql::splitter_set_column_range(sd_, fmt::format("column {} to {}", first, last).c_str());
}

void SDBPhasePacket::clearCol() {
    if (sd_) zsql::splitter_set_column_range(sd_, nullptr);
}

// An empty path is ignored and does not clear anything; clearExpand is the way to remove items.
void SDBPhasePacket::setExpand(const char* path) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(path);
    if (folded && !folded->empty()) zsql::splitter_set_expand(sd_, folded->c_str());
}

void SDBPhasePacket::setCollapse(const char* path) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(path);
    if (folded && !folded->empty()) zsql::splitter_set_collapse(sd_, folded->c_str());
}

void SDBPhasePacket::clearExpand() {
    if (sd_) zsql::splitter_clear_expand(sd_);
}

// A missing key is passed on as null to remove the clause, whereas setExpand and setDomain ignore
// a missing text.
void SDBPhasePacket::setFixed(const char* key, int64_t offset) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(key);
    zsql::splitter_set_fixed(sd_, folded ? folded->c_str() : nullptr);
    if (offset != 0) zsql::splitter_set_offset(sd_, static_cast<int32_t>(offset));
}

void SDBPhasePacket::setFixedWithAfterOrBefore(int64_t offset) {
    if (sd_ != nullptr && offset != 0) zsql::splitter_set_offset(sd_, static_cast<int32_t>(offset));
}

void SDBPhasePacket::setDomain(const char* domain) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(domain);
    if (folded) zsql::splitter_set_domain(sd_, folded->c_str());
}

// The statement's current multi-hierarchy setting is read and handed back in, so the toggle works
// under the mode already in force.
void SDBPhasePacket::toggleHierarchy(const char* path) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(path);
    if (folded)
        zsql::splitter_toggle_hierarchy(sd_, zsql::splitter_get_multi_hierarchy(sd_), folded->c_str());
}

// Dates 20240102 and 20240105 give "_date>=20240102 and _date<=20240105"; the same date twice
// gives the shorter "_date=20240102". With a first date of 0 the last date is not looked at.
void SDBPhasePacket::setHistoryDate(int32_t firstDate, int32_t lastDate) {
    if (sd_ == nullptr) return;
    if (firstDate == 0) {
        zsql::splitter_set_his_condition(sd_, nullptr);
    } else if (firstDate == lastDate) {
        zsql::splitter_set_his_condition(sd_, fmt::format("_date={}", firstDate).c_str());
    } else {
        zsql::splitter_set_his_condition(sd_,
                                         fmt::format("_date>={} and _date<={}", firstDate, lastDate).c_str());
    }
}

// "price" with ascending false becomes "price desc". The field is folded before the direction is
// added, so an empty field is caught here and does not leave a lone "desc".
void SDBPhasePacket::setOrderBy(const char* field, bool ascending) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(field);
    if (!folded || folded->empty()) {
        zsql::splitter_set_order(sd_, nullptr);
        return;
    }
    zsql::splitter_set_order(sd_, fmt::format("{} {}", *folded, ascending ? "asc" : "desc").c_str());
}

void SDBPhasePacket::setWhere(const char* condition) {
    if (sd_ == nullptr) return;
    auto folded = CopyUTF8FoldingQuotesForPhase(condition);
    zsql::splitter_set_where(sd_, folded ? folded->c_str() : nullptr);
}

// The splitter takes the number as text, so 5 is passed as "5".
void SDBPhasePacket::setToLatency(int32_t latency) {
    if (sd_ == nullptr) return;
    zsql::splitter_set_latency(sd_, latency <= 0 ? nullptr : fmt::format("{}", latency).c_str());
}

// The database name is the first child of the first FROM item; getTBName reads the child at the
// item's last name index instead. When that index is 0, both return the same text.
std::optional<std::string> SDBPhasePacket::getDBName() const {
    if (sd_ == nullptr) return std::nullopt;
    zsql::splitter_node* item = zsql::node_child_at(zsql::splitter_get_from(sd_), 0);
    if (item == nullptr) return std::nullopt;
    return FromUtf8(zsql::node_literal_text(zsql::node_child_at(item, 0)));
}

std::optional<std::string> SDBPhasePacket::getTBName() const {
    if (sd_ == nullptr) return std::nullopt;
    zsql::splitter_node* item = zsql::node_child_at(zsql::splitter_get_from(sd_), 0);
    if (item == nullptr) return std::nullopt;
    return FromUtf8(zsql::node_literal_text(zsql::node_child_at(item, zsql::node_last_name_index(item))));
}

std::optional<std::string> SDBPhasePacket::getTBNameParameters() const {
    if (sd_ == nullptr) return std::nullopt;
    zsql::splitter_node* item = zsql::node_child_at(zsql::splitter_get_from(sd_), 0);
    zsql::splitter_node* params = item ? zsql::node_param_list(item) : nullptr;
    if (params == nullptr) return std::nullopt;
    std::string out = "(";
    int count = zsql::node_child_count(params);
    for (int i = 0; i < count; ++i) {
        const char* text = zsql::node_literal_text(zsql::node_child_at(params, i));
        // Parameters without literal text, or with text that is not valid UTF-8, are left out of
        // the list.
        if (text == nullptr || !platform::isValidUtf8(text)) continue;
        if (i > 0) out += ',';
        out += text;
    }
    out += ')';
    return out;
}

}  // namespace connection
