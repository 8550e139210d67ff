/*
 * Lets several query slots share server statements. Setting, deleting, stopping and starting a
 * query only edit the rewriter and the slot's MergeInfo; the inner group hears of it in CommitEx,
 * which runs the rewriter, places queries on outputs, replays the resulting operations on the
 * inner group and returns its stream. ReceiveData passes answers to the inner group and then
 * refreshes the projections of queries that share an output. GetQuery picks between the inner
 * client and a view by the mode that CommitEx stored.
 */
#include "tables/CSqlEngineClientGroupImpWithMerge.h"

#include <cstring>

#include "tables/CSqlEngineClientImpWithMerge.h"
#include "tables/ColFieldInfo.h"
#include "zsql/codec.h"
#include "zsql/rewriter.h"
#include "zsql/splitter.h"

namespace tables {

// Defined here and not in the header because MergeInfo owns its view through a unique_ptr, and
// destroying that view needs the complete type, which the header only declares.
CSqlEngineClientGroupImpWithMerge::MergeInfo::MergeInfo() = default;
CSqlEngineClientGroupImpWithMerge::MergeInfo::~MergeInfo() = default;
CSqlEngineClientGroupImpWithMerge::MergeInfo::MergeInfo(MergeInfo&&) noexcept = default;
CSqlEngineClientGroupImpWithMerge::MergeInfo& CSqlEngineClientGroupImpWithMerge::MergeInfo::operator=(
    MergeInfo&&) noexcept = default;

TableFieldBaseInfo* CSqlEngineClientImpWithMerge::GetFields(int* count) {
    if (info_->selectAll || info_->whole) return client_->GetFields(count);
    if (count) *count = info_->fieldNum;
    return info_->fields.empty() ? nullptr : info_->fields.data();
}

TableFieldBaseInfo* CSqlEngineClientImpWithMerge::GetDscFields(int* count) {
    // Only `whole` passes through here. RebuildView leaves a "*" query with dscFieldNum 0, so it
    // gets count 0 and null.
    if (info_->whole) return client_->GetDscFields(count);
    if (count) *count = info_->dscFieldNum;
    return info_->dscFieldNum ? info_->fields.data() + info_->fieldNum : nullptr;
}

// ---------------------------------------------------------------------------------------------------

CSqlEngineClientGroupImpWithMerge::CSqlEngineClientGroupImpWithMerge(int32_t slots)
    : infos_(static_cast<size_t>(slots > 0 ? slots : 0)),
      slotCount_(slots > 0 ? slots : 0),
      rewriter_(zsql::rewriter_new(slotCount_)) {
    // Sized by the rewriter's output capacity, not by the number of query slots, because output
    // ids are used as inner slot numbers.
    inner_ = std::make_unique<CSqlEngineClientGroupImp>(zsql::rewriter_output_capacity(rewriter_));
    zsql::rewriter_clear_ops(rewriter_);
}

CSqlEngineClientGroupImpWithMerge::~CSqlEngineClientGroupImpWithMerge() {
    inner_.reset();
    infos_.clear();
    zsql::rewriter_free(rewriter_);
}

const CSqlEngineClientGroupImpWithMerge::MergeInfo* CSqlEngineClientGroupImpWithMerge::info(
    int32_t slot) const {
    return ValidSlot(slot) ? &infos_[static_cast<size_t>(slot)] : nullptr;
}

CSqlEngineClientImp* CSqlEngineClientGroupImpWithMerge::InnerClient(int32_t output) {
    return static_cast<CSqlEngineClientImp*>(inner_->GetQuery(output));
}

// Returns false on every path, also when the statement was recorded: whether the cache answers it
// is known only at the commit, which lists such slots.
bool CSqlEngineClientGroupImpWithMerge::SetQuery(int32_t slot, const char* text) {
    if (!ValidSlot(slot)) return false;
    // The statement is parsed here only while no resource is set, to take its table name as the
    // resource. A text that cannot be split then leaves the slot unchanged.
    if (!GetResource() && text && *text) {
        zsql::splitter_s* tree = zsql::splitter_create(text);
        if (!tree) return false;
        if (const char* table = zsql::splitter_table_name(tree)) SetResource(table);
        zsql::splitter_free(tree);
    }
    zsql::rewriter_set_query(rewriter_, static_cast<uint32_t>(slot), text);
    MergeInfo& info = infos_[static_cast<size_t>(slot)];
    info.state = 1;
    // Delete then set before one commit gives true, set alone leaves it false, and a further
    // delete clears it. CommitEx needs it to serve a new user whose output did not change.
    if (info.deletedSinceCommit) info.setAgain = true;
    NoteSlot(slot);
    return false;
}

void CSqlEngineClientGroupImpWithMerge::DeleteQuery(int32_t slot) {
    if (!ValidSlot(slot)) return;
    zsql::rewriter_remove_query(rewriter_, static_cast<uint32_t>(slot));
    MergeInfo& info = infos_[static_cast<size_t>(slot)];
    info.state = 3;
    info.deletedSinceCommit = true;
    info.setAgain = false;
    NoteSlot(slot);
}

void CSqlEngineClientGroupImpWithMerge::StopQuery(int32_t slot) {
    if (!ValidSlot(slot)) return;
    zsql::rewriter_stop_query(rewriter_, static_cast<uint32_t>(slot));
    infos_[static_cast<size_t>(slot)].state = 2;
    NoteSlot(slot);
}

void CSqlEngineClientGroupImpWithMerge::StartQuery(int32_t slot) {
    if (!ValidSlot(slot)) return;
    zsql::rewriter_start_query(rewriter_, static_cast<uint32_t>(slot));
    infos_[static_cast<size_t>(slot)].state = 1;
    NoteSlot(slot);
}

bool CSqlEngineClientGroupImpWithMerge::IsSelectAll(const MergeInfo& info) {
    return info.targetNum == 1 && strcmp(info.targets[0].data(), "*") == 0;
}

// Collects record fields in the output's order, not in the order the query names them, then
// descriptor fields in target order. The result is built in a local vector, so `info` is unchanged
// on failure.
bool CSqlEngineClientGroupImpWithMerge::ProjectFields(const TableFieldBaseInfo* fields, int nr,
                                                      const TableFieldBaseInfo* dsc, int nd,
                                                      MergeInfo* info) {
    std::vector<TableFieldBaseInfo> projection;
    projection.reserve(static_cast<size_t>(nr + nd));
    int rec = 0, kept = 0, found = 0;
    for (int i = 0; i < nr; ++i) {
        const TableFieldBaseInfo& f = fields[i];
        bool asked = false;
        for (const auto& t : info->targets)
            if (zsql::StrNICmp(t.data(), f.name, sizeof f.name) == 0) {
                asked = true;
                break;
            }
        if (asked) {
            projection.push_back(f);
            ++rec;
        } else if (IsMergeKeptField(f)) {
            // Fields that merging keeps are carried along unasked and counted in `kept`, so the
            // check below can allow for them.
            projection.push_back(f);
            ++rec;
            ++kept;
        }
    }
    if (nd && dsc)
        for (const auto& t : info->targets)
            for (int i = 0; i < nd; ++i)
                if (zsql::StrNICmp(t.data(), dsc[i].name, sizeof dsc[i].name) == 0) {
                    projection.push_back(dsc[i]);
                    ++found;
                }
    // Balances targets against matches. Targets a, b, c with record fields a and b, a kept field k
    // and descriptor c give 3 + 1 == 3 + 1. Without c the right side is 3 and the projection is
    // refused; with a second a among the descriptors it is 5, refused too.
    if (info->targetNum + kept != rec + found) return false;
    info->fields = std::move(projection);
    info->fieldNum = rec;
    info->dscFieldNum = found;
    info->projected = true;
    return true;
}

// Drops the old projection first, so a failed rebuild leaves `projected` false and
// RefreshProjections tries again at the next processed answer. `whole` is read here, not computed,
// so it must be up to date before the call.
bool CSqlEngineClientGroupImpWithMerge::RebuildView(MergeInfo* info, CSqlEngineClientImp* client) {
    info->fields.clear();
    info->fieldNum = info->dscFieldNum = 0;
    info->projected = false;
    // Recomputed each time: a query that named its columns after "*" gets only those.
    info->selectAll = IsSelectAll(*info);
    if (info->selectAll || info->whole) return true;
    int nr = 0, nd = 0;
    const TableFieldBaseInfo* fields = client->GetFields(&nr);
    if (!fields) return false;
    const TableFieldBaseInfo* dsc = client->GetDscFields(&nd);
    return ProjectFields(fields, nr, dsc, dsc ? nd : 0, info);
}

void CSqlEngineClientGroupImpWithMerge::ReadTargets(MergeInfo* info, zsql::rewriter_entry* query) {
    const int32_t n = zsql::rewriter_target_count(query);
    info->targetNum = n > 0 ? n : 0;
    // Zero-filled arrays with at most 127 bytes copied keep each name terminated; a missing name
    // stays an empty string.
    info->targets.assign(static_cast<size_t>(info->targetNum), std::array<char, 128>{});
    for (int32_t k = 0; k < info->targetNum; ++k) {
        const char* name = zsql::rewriter_target_name(query, k);
        if (!name) continue;
        strncpy(info->targets[static_cast<size_t>(k)].data(), name, 127);
    }
}

// Compares position by position, so "a, b" against an output's "b, a" differs and goes through a
// projection. 127 bytes is what ReadTargets keeps of a name.
bool CSqlEngineClientGroupImpWithMerge::SameTargets(const MergeInfo& info, zsql::rewriter_entry* output) {
    if (zsql::rewriter_target_count(output) != info.targetNum) return false;
    for (int32_t k = 0; k < info.targetNum; ++k) {
        const char* name = zsql::rewriter_target_name(output, k);
        if (!name || zsql::StrNICmp(name, info.targets[static_cast<size_t>(k)].data(), 127) != 0)
            return false;
    }
    return true;
}

// Works in two passes. Placement comes first because it looks at the inner clients as they were
// before this commit's operations, and because the second pass relies on the mode and `whole` it
// sets. `cached` needs room for GetQueryCount() entries; when it is null nothing is listed and the
// count is 0.
const uint8_t* CSqlEngineClientGroupImpWithMerge::CommitEx(int32_t* length, int32_t* cached,
                                                           int32_t* cached_count) {
    zsql::rewriter_run(rewriter_);
    int32_t n = 0;
    std::vector<bool> listed(static_cast<size_t>(slotCount_), false);
    // Each query slot is listed once, so the list never holds more than the group's slots.
    auto list = [&](int32_t slot) {
        if (!cached || !ValidSlot(slot) || listed[static_cast<size_t>(slot)]) return;
        listed[static_cast<size_t>(slot)] = true;
        cached[n++] = slot;
    };

    // Placement: which output each query reads, and the views that can be rebuilt from held tables.
    const int32_t outputs = zsql::rewriter_output_count(rewriter_);
    for (int32_t o = 0; o < outputs; ++o) {
        zsql::rewriter_entry* output = zsql::rewriter_output_at(rewriter_, o);
        if (!zsql::rewriter_entry_used(output) || zsql::rewriter_entry_is_variable(output)) continue;
        const auto out = static_cast<int32_t>(zsql::rewriter_entry_id(output));
        int32_t ref_count = 0;
        const uint32_t* refs = zsql::rewriter_output_refs(output, &ref_count);
        const int32_t output_changes = zsql::rewriter_output_changes(output);
        for (int32_t r = 0; r < ref_count; ++r) {
            zsql::rewriter_entry* query = zsql::rewriter_query_at(rewriter_, static_cast<int32_t>(refs[r]));
            const auto slot = static_cast<int32_t>(zsql::rewriter_entry_id(query));
            if (!ValidSlot(slot)) continue;
            MergeInfo& info = infos_[static_cast<size_t>(slot)];
            const int32_t query_changes = zsql::rewriter_output_changes(query);
            if (query_changes & zsql::kChangeTarget) ReadTargets(&info, query);
            info.mode = ref_count == 1 ? 1 : 2;
            // Must be set before RebuildView, which builds no projection when it is true. A "*"
            // query is left to selectAll.
            info.whole = info.mode == 2 && !IsSelectAll(info) && SameTargets(info, output);
            CSqlEngineClientImp* client = InnerClient(out);
            // True when at most the output's target list or latency changed and its client still
            // has a table from before. Any other change bit means the held rows may not fit the
            // new statement.
            const bool kept = !(output_changes & ~(zsql::kChangeTarget | zsql::kChangeLatency)) && client &&
                              client->GetUpdateStatus() != kUpdateNothing &&
                              client->GetUpdateStatus() != kUpdateError;
            // A query that changed while its output kept its rows (its target list only dropped columns,
            // or it joined an output that already had them) is delivered from the held table at once.
            if (query_changes && kept && RebuildView(&info, client)) {
                // Stored per query, so the other users of the output keep their own status. A
                // stopped query is updated too, but not listed.
                info.updateStatus = kUpdateFullTable;
                if (info.state == 1) list(slot);
            } else if (info.setAgain && kept && !output_changes && info.state == 1) {
                // Deleted and set again with the same statement in one commit: the server hears of no
                // change and answers nothing, so the slot's new user gets the held table now.
                int fields = 0;
                if (ref_count == 1 && client->GetFields(&fields) && fields > 0) {
                    // The only user of an output reads the inner client itself, so the status has
                    // to be set there and not in the MergeInfo.
                    client->update_status_ = kUpdateFullTable;
                    list(slot);
                } else if (ref_count > 1 && RebuildView(&info, client)) {
                    info.updateStatus = kUpdateFullTable;
                    list(slot);
                }
            }
            info.outputId = out;
        }
    }

    // Operations of the run, applied to the inner group.
    const int32_t ops = zsql::rewriter_op_count(rewriter_);
    for (int32_t i = 0; i < ops; ++i) {
        const zsql::rewriter_op* op = zsql::rewriter_op_at(rewriter_, i);
        if (!op) continue;
        const auto out = static_cast<int32_t>(op->id);
        zsql::rewriter_entry* output = zsql::rewriter_output_at(rewriter_, out);
        switch (op->kind) {
            case zsql::kRewriterReplaceQuery: {
                if (!zsql::rewriter_entry_used(output)) break;
                const bool cache = zsql::rewriter_output_has_cache(rewriter_, out) != 0;
                const bool served =
                    inner_->SetQueryWithCache(out, zsql::rewriter_entry_text(output),
                                              zsql::rewriter_output_sql(rewriter_, out, 1), cache);
                // Without a full answer from the cache nothing is listed here; the answer comes
                // later through ReceiveData.
                if (!cache || !served) break;
                // Every query that shares the output is answered by the cache, not only the one the
                // output is named after.
                int32_t ref_count = 0;
                const uint32_t* refs = zsql::rewriter_output_refs(output, &ref_count);
                CSqlEngineClientImp* client = InnerClient(out);
                for (int32_t r = 0; r < ref_count; ++r) {
                    const auto slot = static_cast<int32_t>(zsql::rewriter_entry_id(
                        zsql::rewriter_query_at(rewriter_, static_cast<int32_t>(refs[r]))));
                    if (!ValidSlot(slot)) continue;
                    MergeInfo& info = infos_[static_cast<size_t>(slot)];
                    // A shared output's query needs its view rebuilt from the cached table, and
                    // has kUpdateNoNews if that fails. In mode 1 the inner client's own status
                    // counts.
                    if (info.mode == 2)
                        info.updateStatus =
                            client && RebuildView(&info, client) ? client->GetUpdateStatus() : kUpdateNoNews;
                    if (info.state == 1) list(slot);
                }
                break;
            }
            case zsql::kRewriterUpdateVariable:
                if (zsql::rewriter_entry_used(output))
                    inner_->SetVariable(out, zsql::rewriter_entry_text(output));
                break;
            case zsql::kRewriterDeleteQuery:
                inner_->DeleteQuery(out);
                break;
            case zsql::kRewriterStopQuery:
                inner_->StopQuery(out);
                break;
            case zsql::kRewriterStartQuery:
                inner_->StartQuery(out);
                break;
            default:
                break;
        }
    }
    const uint8_t* bytes = inner_->Commit(length);
    zsql::rewriter_clear_ops(rewriter_);
    // Both flags describe the span between two commits, so they end here for every slot.
    for (MergeInfo& info : infos_) info.deletedSinceCommit = info.setAgain = false;
    if (cached_count) *cached_count = n;
    return bytes;
}

// Slots in mode 1 are skipped because they read the inner client directly and have no projection.
void CSqlEngineClientGroupImpWithMerge::RefreshProjections() {
    for (int32_t slot = 0; slot <= highestSlot_ && slot < slotCount_; ++slot) {
        MergeInfo& info = infos_[static_cast<size_t>(slot)];
        if (info.state == 0 || info.mode != 2) continue;
        CSqlEngineClientImp* client = InnerClient(info.outputId);
        if (!client) continue;
        info.updateStatus = client->GetUpdateStatus();
        const bool has_view = info.selectAll || info.whole || info.projected;
        // A projection depends on the fields and not on the rows, so it outlives row updates. It
        // is rebuilt for a full table, for changed metadata, or when an earlier attempt left none.
        if (info.updateStatus == kUpdateFullTable || info.updateStatus == kUpdateMetaChanged || !has_view)
            if (!RebuildView(&info, client)) info.updateStatus = kUpdateNoNews;
    }
}

bool CSqlEngineClientGroupImpWithMerge::ReceiveData(const uint8_t* bytes, int32_t length) {
    const bool processed = inner_->ReceiveData(bytes, length);
    if (processed) RefreshProjections();
    return processed;
}

// A commit can move a slot between the inner client and its view, so fetch the pointer again after
// one. A slot not placed yet gives null.
CSqlEngineClient* CSqlEngineClientGroupImpWithMerge::GetQuery(int32_t slot) {
    if (!ValidSlot(slot)) return nullptr;
    MergeInfo& info = infos_[static_cast<size_t>(slot)];
    if (info.mode == 1) return inner_->GetQuery(info.outputId);
    if (info.mode != 2) return nullptr;
    CSqlEngineClient* client = inner_->GetQuery(info.outputId);
    if (!client) return nullptr;
    if (!info.view) info.view = std::make_unique<CSqlEngineClientImpWithMerge>();
    // Bound at each call, because the slot's output, and with it the client, may have changed
    // since the view was created.
    info.view->Bind(client, &info);
    return info.view.get();
}

void CSqlEngineClientGroupImpWithMerge::Reset() {
    // Assigning an empty MergeInfo also destroys the slot's view. highestSlot_ keeps its value,
    // which RefreshProjections tolerates because it passes over slots in state 0.
    for (MergeInfo& info : infos_) info = MergeInfo();
    zsql::rewriter_free(rewriter_);
    // Uses the same slot count as the constructor, since the inner group is kept and its slots
    // must still match the output ids.
    rewriter_ = zsql::rewriter_new(slotCount_);
    zsql::rewriter_clear_ops(rewriter_);
    userData_ = 0;
    inner_->Reset();
}

}  // namespace tables
