#include "QueryService.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <future>

#include "HeapBound.h"
#include "PageLibrary.h"
#include "SharedQuery.h"
#include "market/MarketStore.h"
#include "market/NewsPictures.h"
#include "market/QueryExecutor.h"
#include "market/QuoteView.h"
#include "tables/LocalCacheRecords.h"
#include "tables/TableCodec.h"
#include "zsql/dictionary.h"

namespace dataserver {

QueryService::QueryService() = default;
QueryService::~QueryService() = default;

void QueryService::setMarket(MarketStore* store) {
    m_market = store;
    // Market answers are large and come in bursts: their blocks are kept for the next answers rather
    // than handed back to the system and faulted in again (a page fault a page, per answer), up to a
    // bound.
    if (store) BoundHeap();
    // The quote rows every view shares are laid out now, not under the first client's commit (with
    // every commit that comes meanwhile waiting behind it).
    m_quoteBase.reset();
    if (store && !store->securities().empty()) m_quoteBase = std::make_unique<QuoteBase>(*store);
}

std::string QueryService::Normalize(const std::string& statement) {
    zsql::sqldict_encoder* encoder = zsql::sqldict_encoder_new();
    std::string out;
    int32_t id = zsql::sqldict_add_query_text(encoder, statement.c_str());
    if (id != 0) {
        int32_t n = 0;
        if (char* text = zsql::sqldict_query_text(encoder, id, &n)) {
            out = text;
            free(text);
        }
    }
    zsql::sqldict_encoder_free(encoder);
    return out;
}

struct QueryService::FirstAnswer {
    std::shared_ptr<const ScriptedAnswer> answer;  // held, so that no later answer takes its address
    tables::AnswerBuilder::Options options;
    std::shared_ptr<const tables::AnswerTable> table;  // the table inside `answer`
    SharedQuery::Body body;                    // the record after its request id, and packed
};

bool QueryService::setAnswer(const std::string& statement, ScriptedAnswer answer) {
    std::string key = Normalize(statement);
    if (key.empty()) return false;
    auto held = std::make_shared<const ScriptedAnswer>(std::move(answer));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_answers.insert_or_assign(key, std::move(held));
    }
    // The kept first answer is of the old answer: it goes now. One built from the old answer while
    // this ran is not kept (firstAnswer looks again under this lock).
    std::lock_guard<std::mutex> lock(m_firstMutex);
    auto it = m_first.find(key);
    if (it != m_first.end()) {
        m_firstBytes -= it->second.bytes;
        m_first.erase(it);
    }
    return true;
}

std::shared_ptr<const ScriptedAnswer> QueryService::find(const std::string& normalized) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_answers.find(normalized);
    if (it == m_answers.end()) return nullptr;
    return it->second;
}

size_t QueryService::firstAnswerCount() const {
    std::lock_guard<std::mutex> lock(m_firstMutex);
    return m_first.size();
}

std::shared_ptr<const QueryService::FirstAnswer> QueryService::firstAnswer(
    const std::string& normalized, const std::shared_ptr<const ScriptedAnswer>& answer,
    const tables::AnswerBuilder::Options& options) {
    {
        std::lock_guard<std::mutex> lock(m_firstMutex);
        auto it = m_first.find(normalized);
        if (it != m_first.end() && it->second.first->answer == answer &&
            it->second.first->options == options) {
            it->second.used = ++m_firstClock;
            return it->second.first;
        }
    }
    auto first = std::make_shared<FirstAnswer>();
    first->answer = answer;
    first->options = options;
    first->table =
        std::shared_ptr<const tables::AnswerTable>(answer, &std::get<tables::AnswerTable>(*answer));
    tables::AnswerBuilder builder(options);
    first->body.set(builder.Full(0, first->table));
    const tables::AnswerTable& t = *first->table;
    const size_t bytes = first->body.raw.size() + first->body.lz4.size() +
                         (size_t{t.fixed_count()} + t.row_count()) * static_cast<size_t>(t.record_size());
    std::lock_guard<std::mutex> lock(m_firstMutex);
    // Replaced while this was built: setAnswer dropped what was kept, and so nothing is kept.
    if (find(normalized) != answer) return first;
    if (auto it = m_first.find(normalized); it != m_first.end()) {
        m_firstBytes -= it->second.bytes;
        m_first.erase(it);
    }
    if (bytes > kFirstAnswerBytes) return first;
    // The least recently used go first.
    while (!m_first.empty() &&
           (m_first.size() >= kFirstAnswers || m_firstBytes + bytes > kFirstAnswerBytes)) {
        auto oldest = std::min_element(m_first.begin(), m_first.end(), [](const auto& a, const auto& b) {
            return a.second.used < b.second.used;
        });
        m_firstBytes -= oldest->second.bytes;
        m_first.erase(oldest);
    }
    m_first[normalized] = KeptFirst{first, bytes, ++m_firstClock};
    m_firstBytes += bytes;
    return first;
}

namespace {

uint64_t Fnv(uint64_t h, const void* bytes, size_t length) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    for (size_t i = 0; i < length; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
    return h;
}
template <typename T>
uint64_t FnvValue(uint64_t h, T value) {
    return Fnv(h, &value, sizeof value);
}
constexpr uint64_t kFnvBasis = 0xCBF29CE484222325ull;

}  // namespace

QueryService::CacheTerms QueryService::CacheTermsFor(const tables::AnswerTable& table) {
    CacheTerms terms;
    terms.type = !table.dates.empty()      ? tables::kRowTableVersionDayHis
                 : table.fixed_count() > 0 ? tables::kRowTableVersionAllHis
                                           : tables::kRowTableVersionDyn;
    uint64_t h = Fnv(kFnvBasis, table.name().data(), table.name().size());
    h = FnvValue(h, table.table_kind());
    for (int i = 0; i < table.field_count(); ++i) {
        const tables::TableFieldBaseInfo& f = table.field(i);
        h = Fnv(h, f.name, std::strlen(f.name) + 1);
        h = FnvValue(h, f.type);
        h = FnvValue(h, f.width);
    }
    terms.version = static_cast<int64_t>(h & 0x7FFFFFFFFFFFFFFFull);
    if (terms.version == 0) terms.version = 1;
    return terms;
}

int32_t QueryService::ContentVersion(const tables::AnswerTable& table) {
    const size_t size = static_cast<size_t>(table.record_size());
    uint64_t h = FnvValue(kFnvBasis, table.begin_row);
    h = FnvValue(h, table.total_records);
    h = FnvValue(h, table.fixed_count());
    h = FnvValue(h, table.row_count());
    const tables::RecordDesInfo& des = table.des();
    // Variable-length values count by what they hold, not by where they are.
    auto rows = [&](const uint8_t* first, uint32_t count) {
        if (!des.has_vfields) return Fnv(h, first, count * size);
        std::vector<uint8_t> plain(size);
        for (uint32_t r = 0; r < count; ++r) {
            std::memcpy(plain.data(), first + r * size, size);
            for (int i = 0; i < table.field_count(); ++i) {
                const tables::TableFieldBaseInfo& f = table.field(i);
                if (!tables::IsVarFieldType(f.type) ||
                    f.width < static_cast<int32_t>(sizeof(tables::VFieldDef)))
                    continue;
                const tables::VFieldDef v = tables::LoadVField(plain.data() + f.offset);
                if (v.data) h = Fnv(h, v.data, v.len);
                h = FnvValue(h, v.len);
                std::memset(plain.data() + f.offset, 0, sizeof(tables::VFieldDef));
            }
            h = Fnv(h, plain.data(), size);
        }
        return h;
    };
    h = rows(table.fixed_rows(), table.fixed_count());
    h = rows(table.rows(), table.row_count());
    for (const auto& list : table.descriptors) {
        h = FnvValue(h, list.size());
        for (const tables::AnswerDscValues& v : list) {
            h = FnvValue(h, v.type);
            h = FnvValue(h, v.width);
            h = FnvValue(h, v.count);
            h = FnvValue(h, v.date);
            h = FnvValue(h, v.attr);
            h = Fnv(h, v.values.data(), v.values.size());
        }
    }
    const auto version = static_cast<int32_t>((h ^ (h >> 32)) & 0x7FFFFFFF);
    return version ? version : 1;
}

tables::AnswerBytes QueryService::CachedFirst(QueryGroupMirror::Slot& slot,
                                              const tables::AnswerTable& table) {
    const CacheTerms terms = CacheTermsFor(table);
    std::optional<tables::AnswerBytes> out;
    if (slot.pack.holds) {
        out =
            terms.type == tables::kRowTableVersionDayHis
                ? slot.builder.DayCacheAnswer(slot.reqId, table, terms.version, slot.pack)
                : slot.builder.OneVersionCacheAnswer(slot.reqId, table, terms.type, terms.version, slot.pack);
    }
    // A pack describes the cache at one moment: later answers go from what the client then holds.
    slot.pack = tables::CachePack{};
    if (out) return std::move(*out);
    return tables::WithCacheHead(slot.builder.Full(slot.reqId, table), terms.type, terms.version);
}

tables::AnswerBytes QueryService::Record(QueryGroupMirror::Slot& slot, const ScriptedAnswer* answer,
                                 const tables::ColumnSlide& slide) {
    if (!answer) {
        tables::AnswerMessage m;
        m.text = kNoAnswerText;
        m.error_code = tables::kQueryErrorNoAnswer;
        slot.forget();
        return tables::AnswerBuilder::Message(slot.reqId, m);
    }
    if (const auto* scripted = std::get_if<tables::AnswerTable>(answer)) {
        const tables::AnswerTable* table = scripted;
        std::optional<tables::AnswerTable> versioned;
        // A script that names no data version gets one from its content, so the cache can rely on it;
        // day tables carry theirs per day.
        if (slot.cached && scripted->data_ver == 0 && scripted->dates.empty()) {
            versioned.emplace(*scripted);
            versioned->data_ver = ContentVersion(*versioned);
            table = &*versioned;
        }
        tables::AnswerBytes out = slot.sent     ? slot.builder.Update(slot.reqId, *table)
                          : slot.cached ? CachedFirst(slot, *table)
                                        : slot.builder.Full(slot.reqId, *table);
        slot.sent = true;
        return out;
    }
    if (const auto* columns = std::get_if<tables::AnswerColTable>(answer)) {
        tables::AnswerBytes out = slot.sent ? slot.builder.ColumnUpdate(slot.reqId, *columns, slide)
                                    : slot.builder.ColumnFull(slot.reqId, *columns);
        slot.sent = true;
        return out;
    }
    // A message leaves the client's table as it was, but the next table starts in full.
    slot.forget();
    return tables::AnswerBuilder::Message(slot.reqId, std::get<tables::AnswerMessage>(*answer));
}

// Quote rows keep their identity by code, so a re-sorted list travels as moves, not as rewritten rows.
int QueryService::KeyField(const MarketResult& result) {
    const std::string& t = result.table;
    if (t.size() < 6 || t.compare(t.size() - 6, 6, ".quote") != 0) return -1;
    return result.fieldIndex("zelkcode");
}

namespace {

// The role bit that tells a client to match rows by this field's bytes.

}  // namespace

tables::AnswerTable QueryService::ToAnswerTable(const MarketResult& result) {
    std::vector<tables::AnswerField> fields;
    fields.reserve(result.fields.size());
    const int key = KeyField(result);
    for (size_t i = 0; i < result.fields.size(); ++i) {
        const MarketField& f = result.fields[i];
        const int32_t role = static_cast<int>(i) == key ? kKeyRole : 0;
        fields.push_back({f.name, f.type | role, f.width, true, f.precision & 0x0F, f.type_param, f.display});
    }
    tables::AnswerTable table(result.table, tables::kTableRowMap, std::move(fields));
    MarketRecords records = result.toRecords();
    // Both lay the fields out in order with one flag byte each after the data.
    if (records.des.record_size == table.record_size() && records.count > 0)
        std::memcpy(table.AddRows(records.count), records.rows.data(), records.rows.size());
    for (size_t r = 0; r < result.fixedRows.size(); ++r) {
        const auto& row = result.fixedRows[r];
        uint8_t* record = table.AddFixedRow();
        for (size_t i = 0; i < row.size() && i < result.fields.size(); ++i)
            EncodeMarketCell(record, table.field(static_cast<int>(i)), result.fields[i].precision & 0x0F, row[i],
                             r < result.fixedMarks.size() && i < result.fixedMarks[r].size()
                                 ? result.fixedMarks[r][i]
                                 : 0);
    }
    table.begin_row = result.beginRow;
    table.total_records = result.totalRows;
    table.content_type = static_cast<uint32_t>(result.contentType);
    table.previous_key = result.previousKey;
    table.next_key = result.nextKey;
    table.binaries = PicturesOf(result);
    return table;
}

namespace {

bool SameFields(const tables::AnswerTable* held, const tables::AnswerTable& now) {
    if (!held || held->field_count() != now.field_count()) return false;
    for (int i = 0; i < now.field_count(); ++i) {
        const tables::TableFieldBaseInfo &a = held->field(i), &b = now.field(i);
        if (std::strcmp(a.name, b.name) != 0 || a.type != b.type || a.width != b.width) return false;
    }
    return true;
}

}  // namespace

tables::AnswerBytes QueryService::ResultRecord(QueryGroupMirror::Slot& slot, const MarketResult& result,
                                       bool reshape) {
    if (!result.ok) {
        tables::AnswerMessage m;
        m.text = result.error.empty() ? std::string(kNoAnswerText) : result.error;
        m.error_code = result.code ? result.code : tables::kQueryErrorCannotRun;
        slot.forget();
        return tables::AnswerBuilder::Message(slot.reqId, m);
    }
    tables::AnswerTable table = ToAnswerTable(result);
    if (slot.cached) table.data_ver = ContentVersion(table);
    tables::AnswerBytes out;
    if (!slot.sent) {
        tables::AnswerBuilder::Options options;
        options.key_field = KeyField(result);
        // Simulated prices move off the display precision; the client keeps them as they are.
        options.encoding.codec_options = tables::kCodecExactPrices;
        slot.builder = tables::AnswerBuilder(options);
        out = slot.cached ? CachedFirst(slot, table) : slot.builder.Full(slot.reqId, table);
    } else if (reshape && !SameFields(slot.builder.held(), table)) {
        out = slot.builder.Restart(slot.reqId, table);
        // Other fields make another cache version: the client's cache must not take them as the old.
        if (slot.cached) {
            const CacheTerms terms = CacheTermsFor(table);
            out = tables::WithCacheHead(out, terms.type, terms.version);
        }
    } else {
        out = slot.builder.Update(slot.reqId, table);
    }
    slot.sent = true;
    return out;
}

std::shared_ptr<SharedQuery> QueryService::sharedQuery(const std::string& text) {
    auto it = m_shared.find(text);
    if (it != m_shared.end()) {
        if (auto q = it->second.lock(); q && !q->failed()) return q;
        m_shared.erase(it);
    }
    if (!m_market) return nullptr;
    if (!m_quoteBase && !m_market->securities().empty()) m_quoteBase = std::make_unique<QuoteBase>(*m_market);
    std::shared_ptr<SharedQuery> q = SharedQuery::Start(*m_market, m_quoteBase.get(), text);
    if (q) q->baseSync = m_baseSyncs;
    if (auto choice = m_packSkips.find(text); q && choice != m_packSkips.end()) q->setPackSkips(choice->second);
    if (q) m_shared.emplace(text, q);
    return q;
}

void QueryService::noteQuotesMoved(uint64_t before, uint64_t after, const std::vector<uint32_t>& securities,
                                   const std::vector<uint32_t>* members) {
    if (m_quoteBase) m_quoteBase->noteMoved(before, after, securities, members);
}

void QueryService::bringUp(SharedQuery& q) {
    if (!q.isView() || q.baseSync == m_baseSyncs) return;
    q.refresh();
    q.baseSync = m_baseSyncs;
}

void QueryService::refreshShared(bool waves) {
    // A refresh still under way ends first: the base syncs only between refreshes.
    while (m_viewUpdate && !refreshMore(SIZE_MAX)) {
    }
    // The changed cells of the quotes and each kept order are brought up once; every view takes its
    // changes from them when it is next used.
    if (m_quoteBase) {
        m_quoteBase->sync();
        ++m_baseSyncs;
    }
    std::vector<std::shared_ptr<SharedQuery>> views;
    for (auto it = m_shared.begin(); it != m_shared.end();) {
        std::shared_ptr<SharedQuery> q = it->second.lock();
        if (!q) {
            it = m_shared.erase(it);
            continue;
        }
        if (!q->isView())
            q->refresh();
        else if (m_spread && q->baseSync != m_baseSyncs)
            views.push_back(q);
        // Clients showing a failed statement learn it at the push; later ones run it afresh.
        it = q->failed() ? m_shared.erase(it) : std::next(it);
    }
    if (views.empty() || !m_quoteBase) return;
    std::vector<QuoteView*> shown;
    for (const auto& q : views) shown.push_back(q->view());
    m_refreshed = std::move(views);
    m_viewUpdate = std::make_unique<ViewWaves>(*m_quoteBase, shown, m_spread);
    if (!waves) refreshMore(SIZE_MAX);
}

size_t QueryService::refreshOrders() const {
    return m_viewUpdate ? m_viewUpdate->orders() : 0;
}

bool QueryService::refreshMore(size_t orders) {
    if (!m_viewUpdate) return true;
    if (!m_viewUpdate->step(orders, [this](size_t i) { bringUp(*m_refreshed[i]); })) return false;
    m_viewUpdate.reset();
    // The statements go on this thread, should one be held by nothing else now.
    m_refreshed.clear();
    return true;
}

size_t QueryService::sharedCount() const {
    size_t n = 0;
    for (const auto& [text, q] : m_shared) n += !q.expired();
    return n;
}

namespace {

// The record of a shared body for this slot's request id: framing and id now, the body behind them,
// held by the answer until its link has sent it.
void AppendShared(GroupAnswer* out, uint8_t index, uint16_t reqId, std::shared_ptr<const SharedQuery::Body> body) {
    out->settle();
    tables::AppendGroupRecordHead(&out->bytes, index, reqId, body->raw.size());
    out->shared = &body->raw;
    out->sharedLz4 = &body->lz4;
    out->sharedStaysRaw = body->packTried && body->lz4.empty();
    out->owner = std::move(body);
}

}  // namespace

void QueryService::MarketRecord(QueryGroupMirror& mirror, QueryGroupMirror::Slot& slot, uint8_t index,
                                GroupAnswer* out) {
    // A client that keeps the statement in its cache is answered on its own (its cache head and version).
    if (!slot.cached && slot.marketId == 0) {
        if (!slot.shared) slot.shared = sharedQuery(slot.text);
        if (slot.shared && !slot.shared->failed()) {
            SharedQuery& q = *slot.shared;
            bringUp(q);
            if (slot.sent && slot.sharedSerial == q.serial()) {
                out->settle();
                tables::AppendGroupRecord(&out->bytes, index, tables::AnswerBuilder::NoChange(slot.reqId));
            } else {
                // No other client shows it: the body leaves with this answer, and its memory goes back
                // for the next one rather than staying with the statement until the next tick.
                AppendShared(out, index, slot.reqId, slot.shared.use_count() == 1 ? q.takeFull() : q.full());
                slot.sent = true;
                slot.sharedSerial = q.serial();
            }
            return;
        }
        slot.shared.reset();
    }
    QueryExecutor* executor = mirror.executor();
    tables::AnswerBytes record;
    if (slot.marketId == 0) {
        MarketResult first;
        slot.marketId = executor->add(slot.text, std::nullopt, first);
        record = ResultRecord(slot, first, true);
    } else {
        // Started again or a new request id: what the statement shows now.
        record = ResultRecord(slot, executor->refresh(slot.marketId).result, true);
    }
    out->settle();
    tables::AppendGroupRecord(&out->bytes, index, record);
}

GroupAnswer QueryService::pushMarket(QueryGroupMirror& mirror, size_t* cells) {
    GroupAnswer out;
    QueryExecutor* executor = mirror.executor();
    if (!executor) return out;
    for (auto& [index, slot] : mirror.slots()) {
        if (slot.kind != QueryGroupMirror::kRun) continue;
        if (slot.shared) {
            SharedQuery& q = *slot.shared;
            bringUp(q);
            if (!slot.sent || slot.sharedSerial == q.serial()) continue;
            if (out.empty()) tables::AppendGroupAnswerHead(&out.bytes, 0);
            if (q.failed()) {
                tables::AnswerMessage m;
                m.text = q.error();
                m.error_code = q.errorCode() ? q.errorCode() : tables::kQueryErrorCannotRun;
                slot.forget();
                out.settle();
                tables::AppendGroupRecord(&out.bytes, static_cast<uint8_t>(index),
                                  tables::AnswerBuilder::Message(slot.reqId, m));
                continue;
            }
            // Every client in step gets the one change record; one that fell behind gets the table.
            const bool inStep = slot.sharedSerial + 1 == q.serial() && q.updateFrom() == slot.sharedSerial;
            AppendShared(&out, static_cast<uint8_t>(index), slot.reqId, inStep ? q.update() : q.full());
            if (cells) *cells += inStep ? q.changedCells() : q.cellCount();
            slot.sharedSerial = q.serial();
            continue;
        }
        if (slot.marketId == 0) continue;
        QueryExecutor::Refresh r = executor->refresh(slot.marketId);
        if (!r.changed) continue;
        // An error the client already shows is not sent again.
        if (!r.result.ok && !slot.sent) continue;
        tables::AnswerBytes record = ResultRecord(slot, r.result, r.restructured);
        if (out.empty()) tables::AppendGroupAnswerHead(&out.bytes, 0);
        out.settle();
        tables::AppendGroupRecord(&out.bytes, static_cast<uint8_t>(index), record);
        if (cells) *cells += r.reshaped ? r.result.rows.size() * r.result.fields.size() : r.cells.size();
    }
    return out;
}

std::vector<std::optional<QueryService::SlotRecord>> QueryService::answerRecords(
    const std::vector<QueryGroupMirror::Slot*>& slots, bool market, const QueryExecutor::Viewer* viewer) {
    std::vector<std::optional<SlotRecord>> records(slots.size());
    UserTables* users = m_market ? m_market->userTables() : nullptr;
    std::atomic<size_t> next{0};
    // Each slot is touched by one thread only.
    auto work = [&] {
        for (size_t i; (i = next.fetch_add(1)) < slots.size();) {
            QueryGroupMirror::Slot& slot = *slots[i];
            std::shared_ptr<const ScriptedAnswer> answer = find(slot.text);
            // Only scripted answers are alike for every client; page-library ones depend on the user.
            if (answer && !slot.sent && !slot.cached &&
                std::holds_alternative<tables::AnswerTable>(*answer)) {
                SlotRecord& record = records[i].emplace();
                record.first = firstAnswer(slot.text, answer, slot.builder.options());
                slot.builder.AssumeFull(record.first->table);
                slot.sent = true;
                continue;
            }
            if (!answer && m_pages) {
                if (std::optional<ScriptedAnswer> page = m_pages->answer(slot.text, users, viewer))
                    answer = std::make_shared<const ScriptedAnswer>(std::move(*page));
            }
            if (!answer && market) continue;
            records[i].emplace().bytes = Record(slot, answer.get(), {});
        }
    };
    // A burst of page-library folders reads, digests and lays out files: spread it over a few threads.
    const size_t folders =
        m_pages ? static_cast<size_t>(std::count_if(
                      slots.begin(), slots.end(),
                      [](const QueryGroupMirror::Slot* s) { return PageLibrary::ReadsFolder(s->text); }))
                : 0;
    const size_t helpers = folders > 1 ? std::min(folders, kAnswerThreads) - 1 : 0;
    std::vector<std::future<void>> running;
    for (size_t h = 0; h < helpers; ++h) running.push_back(std::async(std::launch::async, work));
    work();
    for (auto& r : running) r.get();
    return records;
}

GroupAnswer QueryService::answerDue(QueryGroupMirror& mirror, uint32_t elapsedUs) {
    std::vector<int> due = mirror.TakeDue();
    if (due.empty()) return {};
    std::vector<QueryGroupMirror::Slot*> slots;
    for (int index : due) slots.push_back(mirror.slot(index));
    std::vector<std::optional<SlotRecord>> records =
        answerRecords(slots, mirror.executor() != nullptr, mirror.viewer());
    GroupAnswer out;
    tables::AppendGroupAnswerHead(&out.bytes, elapsedUs);
    for (size_t i = 0; i < due.size(); ++i) {
        const uint8_t index = static_cast<uint8_t>(due[i]);
        // Answered now: a first answer still being built elsewhere is of no use.
        slots[i]->pendingFirst = 0;
        if (!records[i]) {
            MarketRecord(mirror, *slots[i], index, &out);
            continue;
        }
        if (const std::shared_ptr<const FirstAnswer>& first = records[i]->first) {
            AppendShared(&out, index, slots[i]->reqId, std::shared_ptr<const SharedQuery::Body>(first, &first->body));
            continue;
        }
        out.settle();
        tables::AppendGroupRecord(&out.bytes, index, records[i]->bytes);
    }
    return out;
}

std::unique_ptr<QueryService::DeferredFirst> QueryService::deferFirst(QueryGroupMirror& mirror,
                                                                      uint32_t elapsedUs) {
    if (!mirror.executor()) return nullptr;
    QueryGroupMirror::Slot* slot = nullptr;
    int index = -1;
    for (auto& [i, s] : mirror.slots()) {
        if (!s.due || s.kind != QueryGroupMirror::kRun) continue;
        if (slot) return nullptr;
        slot = &s;
        index = i;
    }
    if (!slot || slot->sent || slot->cached || slot->marketId != 0 || slot->pendingFirst) return nullptr;
    // Scripted and page-library answers go their own way.
    if (find(slot->text) || (m_pages && PageLibrary::Parse(slot->text))) return nullptr;
    std::shared_ptr<SharedQuery> q = slot->shared ? slot->shared : sharedQuery(slot->text);
    if (!q || q->failed() || !q->isView()) return nullptr;
    bringUp(*q);
    // Shown by others too: its table is built once here and shared.
    if (q.use_count() > (slot->shared ? 2 : 1)) return nullptr;
    std::unique_ptr<SharedQuery::FirstJob> job = q->takeFirst(spareRows());
    if (!job) return nullptr;
    auto d = std::make_unique<DeferredFirst>();
    d->query = q;
    d->job = std::shared_ptr<SharedQuery::FirstJob>(std::move(job));
    d->ticket = m_nextTicket++;
    d->index = index;
    d->reqId = slot->reqId;
    d->elapsedUs = elapsedUs;
    slot->shared = std::move(q);
    slot->due = false;
    slot->pendingFirst = d->ticket;
    return d;
}

void QueryService::DeferredFirst::encode(std::function<void(std::function<void()>)> spread) {
    auto& first = *static_cast<SharedQuery::FirstJob*>(job.get());
    first.first.spread = std::move(spread);
    encoded = query->encodeFirst(first);
    first.first.spread = nullptr;
}

void QueryService::DeferredFirst::recycle() {
    SharedQuery::recycle(*static_cast<SharedQuery::FirstJob*>(job.get()));
}

GroupAnswer QueryService::DeferredFirst::answer() const {
    GroupAnswer out;
    tables::AppendGroupAnswerHead(&out.bytes, elapsedUs);
    const auto& body = static_cast<const SharedQuery::FirstJob*>(job.get())->body;
    AppendShared(&out, static_cast<uint8_t>(index), reqId, std::shared_ptr<const SharedQuery::Body>(job, &body));
    return out;
}

std::vector<uint32_t> QueryService::spareRows() {
    if (m_spareRows.empty()) return {};
    std::vector<uint32_t> rows = std::move(m_spareRows.back());
    m_spareRows.pop_back();
    return rows;
}

void QueryService::keepRows(std::vector<uint32_t>&& rows) {
    constexpr size_t kSpares = 8;
    if (rows.capacity() > 0 && m_spareRows.size() < kSpares) m_spareRows.push_back(std::move(rows));
}

QueryService::Landing QueryService::landFirst(QueryGroupMirror& mirror, DeferredFirst& d, GroupAnswer* here) {
    auto* job = static_cast<SharedQuery::FirstJob*>(d.job.get());
    // Landed, the answer's rows were read: their list goes to the next first answer.
    keepRows(std::move(job->first.rows));
    QueryGroupMirror::Slot* slot = mirror.slot(d.index);
    if (!slot || slot->pendingFirst != d.ticket || slot->shared != d.query || slot->reqId != d.reqId)
        return kDrop;
    SharedQuery& q = *d.query;
    // Whether its body was worth packing stays known past this statement's last client: the next first
    // answer of it does not sample its rows again.
    if (job->body.packTried) {
        q.setPackSkips(job->body.skips);
        // Only short texts are kept: a client's statement may be long, and these outlive its link.
        if (slot->text.size() <= kPackChoiceText) {
            if (m_packSkips.size() >= kPackChoices && !m_packSkips.count(slot->text)) m_packSkips.clear();
            m_packSkips[slot->text] = job->body.skips;
        }
    }
    if (!q.failed()) {
        // The client takes the table as taken, then the change of a tick since, as every client does.
        const bool stepBehind = q.serial() == job->serial + 1 && q.updateFrom() == job->serial;
        if (d.encoded && (q.serial() == job->serial || stepBehind)) {
            slot->pendingFirst = 0;
            slot->sent = true;
            slot->sharedSerial = job->serial;
            return kSendBuilt;
        }
        // The quotes moved on while it was encoded, or it is the table of more than a tick ago: taken
        // again and encoded off the loop thread, not built here (where a late answer would make the
        // next ones later still); a few times at most, so that it ends.
        constexpr int kRetakes = 3;
        if (d.retakes < kRetakes) {
            bringUp(q);
            if (std::unique_ptr<SharedQuery::FirstJob> again = q.takeFirst(spareRows())) {
                d.job = std::shared_ptr<SharedQuery::FirstJob>(std::move(again));
                d.encoded = false;
                ++d.retakes;
                return kRetake;
            }
        }
    }
    slot->pendingFirst = 0;
    tables::AppendGroupAnswerHead(&here->bytes, d.elapsedUs);
    MarketRecord(mirror, *slot, static_cast<uint8_t>(d.index), here);
    return kSendHere;
}

GroupAnswer QueryService::Refusal(QueryGroupMirror& mirror, const std::string& text) {
    GroupAnswer out;
    std::vector<int> due = mirror.TakeDue();
    if (due.empty()) return out;
    tables::AppendGroupAnswerHead(&out.bytes, 0);
    tables::AnswerMessage m;
    m.text = text;
    m.error_code = tables::kQueryErrorRefused;
    for (int index : due)
        tables::AppendGroupRecord(&out.bytes, static_cast<uint8_t>(index),
                          tables::AnswerBuilder::Message(mirror.slot(index)->reqId, m));
    return out;
}

tables::AnswerBytes QueryService::pushChanges(QueryGroupMirror& mirror, const std::string& normalized,
                                      const ScriptedAnswer& answer, const tables::ColumnSlide& slide) {
    tables::AnswerBytes out;
    for (auto& [index, slot] : mirror.slots()) {
        if (slot.kind != QueryGroupMirror::kRun || slot.text != normalized) continue;
        if (out.empty()) tables::AppendGroupAnswerHead(&out, 0);
        tables::AppendGroupRecord(&out, static_cast<uint8_t>(index), Record(slot, &answer, slide));
    }
    return out;
}

}  // namespace dataserver
