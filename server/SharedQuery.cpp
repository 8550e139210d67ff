#include "SharedQuery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>
#include <unordered_map>

#include <lz4.h>

#include "QueryService.h"
#include "market/KeptRoom.h"
#include "market/MarketStore.h"
#include "market/QuoteView.h"
#include "tables/TableCodec.h"
#include "zsql/codec.h"
#include "zsql/splitter.h"

namespace dataserver {

namespace {

// Cells of `after` that differ from the row of `before` with the same key (a row without one counts
// whole): data bytes and flag byte of each field.
size_t ChangedCells(const tables::AnswerTable& before, const std::vector<std::string>& beforeKeys,
                    const tables::AnswerTable& after, const std::vector<std::string>& afterKeys) {
    const int fields = after.field_count();
    const size_t all = static_cast<size_t>(after.row_count()) * static_cast<size_t>(fields);
    if (before.field_count() != fields || before.record_size() != after.record_size()) return all;
    for (int f = 0; f < fields; ++f)
        if (std::memcmp(&before.field(f), &after.field(f), sizeof(tables::TableFieldBaseInfo)) != 0)
            return all;
    std::unordered_map<std::string_view, uint32_t> held;
    held.reserve(beforeKeys.size());
    for (uint32_t i = 0; i < beforeKeys.size() && i < before.row_count(); ++i) held.emplace(beforeKeys[i], i);
    size_t n = 0;
    for (uint32_t r = 0; r < after.row_count(); ++r) {
        auto it = r < afterKeys.size() ? held.find(afterKeys[r]) : held.end();
        if (it == held.end()) {
            n += static_cast<size_t>(fields);
            continue;
        }
        const uint8_t* a = after.row(r);
        const uint8_t* b = before.row(it->second);
        for (int f = 0; f < fields; ++f) {
            const tables::TableFieldBaseInfo& info = after.field(f);
            bool same = std::memcmp(a + info.offset, b + info.offset, static_cast<size_t>(info.width)) == 0;
            if (info.has_flag) same = same && a[info.flag_offset] == b[info.flag_offset];
            n += !same;
        }
    }
    return n;
}

}  // namespace

void SharedQuery::StatementDeleter::operator()(zsql::splitter_s* s) const {
    zsql::splitter_free(s);
}

SharedQuery::SharedQuery(MarketStore& store) : m_store(store), m_executor(store) {
    m_executor.setViewer(&m_nobody);
}

SharedQuery::~SharedQuery() = default;

std::shared_ptr<SharedQuery> SharedQuery::Start(MarketStore& store, QuoteBase* base,
                                                const std::string& text) {
    std::shared_ptr<SharedQuery> q(new SharedQuery(store));
    q->m_statement.reset(zsql::splitter_new());
    if (!q->m_statement || zsql::splitter_parse(q->m_statement.get(), text.c_str()) != 0) return nullptr;
    if (base) {
        if (std::optional<QuotePlan> plan = q->m_executor.quotePlan(q->m_statement.get())) {
            q->m_view = std::make_unique<QuoteView>(*base, std::move(*plan));
            q->m_live = true;
            q->m_serial = 1;
            q->m_changedCells = q->cellCount();
            return q;
        }
    }
    q->m_version = store.quoteVersion();
    MarketResult result = q->m_executor.execute(q->m_statement.get());
    if (!result.ok || q->m_executor.readViewerRows()) return nullptr;
    q->m_live = result.live;
    q->m_options.key_field = QueryService::KeyField(result);
    // Simulated prices move off the display precision; the client keeps them as they are.
    q->m_options.encoding.codec_options = tables::kCodecExactPrices;
    q->m_builder = tables::AnswerBuilder(q->m_options);
    q->m_table = std::make_shared<const tables::AnswerTable>(QueryService::ToAnswerTable(result));
    q->m_rowKeys = std::move(result.rowKeys);
    q->m_full->set(q->m_builder.Full(0, q->m_table));
    q->m_serial = q->m_fullSerial = 1;
    q->m_changedCells = q->cellCount();
    return q;
}

bool SharedQuery::refresh() {
    if (m_view) {
        unshareUpdate();
        const QuoteView::Update u = m_view->update(&m_update->raw);
        if (u == QuoteView::kSame) return false;
        ++m_serial;
        if (u == QuoteView::kRestart) {
            // No change record leads from what its clients hold: they take the table again.
            m_updateFrom = 0;
            m_changedCells = cellCount();
            return true;
        }
        m_update->pack(kUpdateAcceleration);
        m_changedCells = m_view->changedCells();
        m_updateFrom = m_serial - 1;
        // The first answer of the last serial is of no use now: its memory goes back for other answers.
        if (m_full.use_count() > 1) {
            Unshare(m_full);
        } else {
            tables::AnswerBytes().swap(m_full->raw);
            tables::AnswerBytes().swap(m_full->lz4);
        }
        return true;
    }
    if (m_failed || !m_live) return false;
    const uint64_t version = m_store.quoteVersion();
    if (version == m_version) return false;
    m_version = version;
    MarketResult result = m_executor.execute(m_statement.get());
    if (!result.ok || m_executor.readViewerRows()) {
        m_failed = true;
        m_error = result.ok ? std::string(QueryService::kNoAnswerText) : result.error;
        m_errorCode = result.ok ? tables::kQueryErrorNoAnswer : result.code;
        ++m_serial;
        return true;
    }
    auto table = std::make_shared<const tables::AnswerTable>(QueryService::ToAnswerTable(result));
    tables::AnswerBytes update = m_builder.Update(0, table);
    const bool changed = update != tables::AnswerBuilder::NoChange(0);
    if (changed) {
        m_changedCells = ChangedCells(*m_table, m_rowKeys, *table, result.rowKeys);
        unshareUpdate();
        m_update->set(std::move(update));
        ++m_serial;
        m_updateFrom = m_serial - 1;
    }
    m_table = std::move(table);
    m_rowKeys = std::move(result.rowKeys);
    return changed;
}

void SharedQuery::Body::set(tables::AnswerBytes record) {
    uint16_t id = 0;
    const int skip =
        record.empty() ? 0 : zsql::DecodeUInt16Var(record.data(), record.data() + record.size(), &id);
    raw.assign(record.begin() + std::max(skip, 0), record.end());
    pack();
}

void SharedQuery::Body::pack(int acceleration) {
    packTried = true;
    lz4.clear();
    // Below this the answer goes out as it is anyway.
    if (raw.size() < 512 || raw.size() > static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) return;
    // One statement's bodies look alike from tick to tick: after one that did not pack well the next few
    // travel raw without a try.
    constexpr int kSkipsAfterMiss = 7;
    if (skips > 0) {
        --skips;
        return;
    }
    // A large body is tried on a few pieces spread over its rows (its head, names and layout of the
    // fields, packs far better than the rows and would hide them): one that does not pack well is not
    // packed at all. The pieces are packed as one stream, each finding its matches in those before it
    // as the whole body would: half the bytes of separate pieces tell as much.
    constexpr size_t kPiece = 8 << 10, kPieces = 4, kSampledFrom = 128 << 10;
    if (raw.size() > kSampledFrom) {
        thread_local std::vector<char> sample(
            static_cast<size_t>(LZ4_compressBound(static_cast<int>(kPiece))));
        thread_local LZ4_stream_t stream;
        thread_local const bool started = LZ4_initStream(&stream, sizeof(stream)) != nullptr;
        if (started) LZ4_resetStream_fast(&stream);
        size_t packedBytes = 0;
        for (size_t k = 0; k < kPieces; ++k) {
            const size_t at = (raw.size() - kPiece) * (k + 1) / kPieces;
            const int n = LZ4_compress_fast_continue(&stream, reinterpret_cast<const char*>(raw.data() + at),
                                                     sample.data(), static_cast<int>(kPiece),
                                                     static_cast<int>(sample.size()), 1);
            packedBytes += n > 0 ? static_cast<size_t>(n) : kPiece;
        }
        if (packedBytes * 4 > kPiece * kPieces * 3) {
            skips = kSkipsAfterMiss;
            return;
        }
    }
    // Packed into a block the thread keeps (not zeroed for every body), then copied when worth it.
    const int bound = LZ4_compressBound(static_cast<int>(raw.size()));
    thread_local std::unique_ptr<char[]> packed;
    thread_local size_t packedSize = 0;
    if (packedSize < static_cast<size_t>(bound)) {
        packed.reset(new char[static_cast<size_t>(bound)]);
        packedSize = static_cast<size_t>(bound);
    }
    const auto length = static_cast<int32_t>(raw.size());
    const int n = LZ4_compress_fast(reinterpret_cast<const char*>(raw.data()), packed.get(), length, bound,
                                    std::max(acceleration, 1));
    // Packing that saves less than a quarter costs each client more to inflate than it spares the link.
    if (n > 0 && (static_cast<size_t>(n) + 4) * 4 <= raw.size() * 3) {
        // As CompressDataLz4 lays it out: the length, then one block.
        lz4.resize(4);
        std::memcpy(lz4.data(), &length, 4);
        lz4.insert(lz4.end(), packed.get(), packed.get() + n);
        KeepRoomFor(lz4, lz4.size());
    } else {
        skips = kSkipsAfterMiss;
    }
    // A rare huge body does not pin its block to the thread for good.
    if (packedSize > (size_t{8} << 20)) {
        packed.reset();
        packedSize = 0;
    }
}

const std::shared_ptr<SharedQuery::Body>& SharedQuery::full() {
    if (m_view && m_fullSerial != m_serial) {
        Unshare(m_full);
        m_view->full(&m_full->raw);
        m_full->pack();
        m_fullSerial = m_serial;
    } else if (m_fullSerial != m_serial && m_table) {
        tables::AnswerBuilder builder(m_options);
        Unshare(m_full);
        m_full->set(builder.Full(0, m_table));
        m_fullSerial = m_serial;
    }
    return m_full;
}

std::shared_ptr<SharedQuery::Body> SharedQuery::takeFull() {
    full();
    std::shared_ptr<Body> taken = std::move(m_full);
    m_full = std::make_shared<Body>();
    m_full->skips = taken->skips;
    m_fullSerial = 0;
    return taken;
}

void SharedQuery::Unshare(std::shared_ptr<Body>& body) {
    if (body.use_count() <= 1) return;
    auto fresh = std::make_shared<Body>();
    fresh->skips = body->skips;
    body = std::move(fresh);
}

void SharedQuery::unshareUpdate() {
    if (m_update.use_count() <= 1) return;
    if (m_spareUpdate && m_spareUpdate.use_count() == 1) {
        m_spareUpdate->skips = m_update->skips;
        std::swap(m_update, m_spareUpdate);
        return;
    }
    // The spare is still sent too (or there is none): it is left to its links, and the body of this
    // tick waits as the spare.
    auto fresh = std::make_shared<Body>();
    fresh->skips = m_update->skips;
    m_spareUpdate = std::move(m_update);
    m_update = std::move(fresh);
}

std::unique_ptr<SharedQuery::FirstJob> SharedQuery::takeFirst(std::vector<uint32_t> rows) {
    if (!m_view || m_failed) return nullptr;
    auto job = std::make_unique<FirstJob>();
    job->first.rows = std::move(rows);
    if (!m_view->takeFirst(&job->first)) return nullptr;
    job->serial = m_serial;
    job->body.skips = m_full->skips;
    return job;
}

namespace {
// A thread's block for the tables it encodes, kept from answer to answer: a fresh one faults in each
// of its pages.
thread_local tables::AnswerBytes tl_firstBlock;
}  // namespace

bool SharedQuery::encodeFirst(FirstJob& job) const {
    tl_firstBlock.assign(job.first.bytes.begin(), job.first.bytes.end());
    std::swap(tl_firstBlock, job.first.bytes);
    const bool ok = m_view->encodeFirst(&job.first);
    std::swap(job.body.raw, job.first.bytes);
    if (ok) job.body.pack();
    return ok;
}

void SharedQuery::recycle(FirstJob& job) {
    std::swap(tl_firstBlock, job.body.raw);
    tables::AnswerBytes().swap(job.body.raw);
}

size_t SharedQuery::cellCount() const {
    if (m_view) return m_view->rowCount() * m_view->fieldCount();
    return m_table ? static_cast<size_t>(m_table->row_count()) * static_cast<size_t>(m_table->field_count())
                   : 0;
}

}  // namespace dataserver
