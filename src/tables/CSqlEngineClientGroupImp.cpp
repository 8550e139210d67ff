/*
 * Keeps a fixed set of query slots, turns changes to them into one byte stream for the server, and
 * hands the answers back to each slot's client. Setting, stopping, starting or deleting a query
 * updates the slot and the statement dictionary at once but only queues an operation. Commit later
 * writes group init, dictionary changes, operations, cache packs and request ids in that order.
 * ReceiveData works through queued answers before the one it is given. A slot's kind, queryId and
 * lastReqId record what the server has been or will be told, so they must change together with the
 * queue.
 */
#include "tables/CSqlEngineClientGroupImp.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tables/CSqlEngineClientGroupImpWithMerge.h"
#include "tables/LocalCacheManager.h"
#include "zsql/codec.h"
#include "zsql/dictionary.h"
#include "zsql/splitter.h"

namespace tables {

namespace {

const char* KindName(int32_t kind) {
    switch (kind) {
        case CSqlEngineClientGroupImp::REMOVED:
            return "**REMOVED**";
        case CSqlEngineClientGroupImp::RUN:
            return "RUN";
        case CSqlEngineClientGroupImp::STOP:
            return "STOP";
        case CSqlEngineClientGroupImp::VAR:
            return "VAR";
        default:
            return "<UNKNOWN>";
    }
}

const char* OpName(int32_t code) {
    switch (code) {
        case kOpSetSql:
            return "SET_SQL";
        case kOpDeleteSql:
            return "DELETE_SQL";
        case kOpStopSql:
            return "STOP_SQL";
        case kOpStartSql:
            return "START_SQL";
        case kOpSyncSqlDict:
            return "SYNC_SQL_DICT";
        case kOpSetVar:
            return "SET_VAR";
        case kOpGroupInit:
            return "SQL_GROUP_INIT";
        default:
            return "CORRUPTION!";
    }
}

void AppendIntVar(std::vector<uint8_t>& out, int32_t v) {
    uint8_t buf[8];
    // The encoder returns the length it wrote, so it fills a scratch buffer and only that many
    // bytes are appended.
    out.insert(out.end(), buf, buf + zsql::EncodeIntVar(buf, v));
}

// Frees the parsed statement on leaving the scope, so the many early returns of SetStatement and
// SetVariable need no cleanup of their own.
struct TreeHolder {
    zsql::splitter_s* tree;
    ~TreeHolder() { zsql::splitter_free(tree); }
};

}  // namespace

CSqlEngineClientGroup* CreateSqlEngineClientGroup(int32_t slots, int32_t mode) {
    // Checked here because the constructor casts the count to size_t, which would turn a negative
    // one into an enormous vector.
    if (slots < 0) return nullptr;
    if (mode == 0) return new CSqlEngineClientGroupImp(slots);
    if (mode == 1) return new CSqlEngineClientGroupImpWithMerge(slots);
    return nullptr;
}

void ReleaseSqlEngineClientGroup(CSqlEngineClientGroup* group) {
    delete group;
}

CSqlEngineClientGroupImp::CSqlEngineClientGroupImp(int32_t slots)
    : dictEncoder_(zsql::sqldict_encoder_new()), states_(static_cast<size_t>(slots)) {}

CSqlEngineClientGroupImp::~CSqlEngineClientGroupImp() {
    zsql::sqldict_encoder_free(dictEncoder_);
}

CSqlEngineClientGroupImp::State* CSqlEngineClientGroupImp::TryGetQueryAt(int slot) {
    if (slot < 0 || slot >= static_cast<int>(states_.size())) return nullptr;
    return &states_[static_cast<size_t>(slot)];
}

// The slot keeps ownership: DeleteQuery and SetVariable destroy the client, so a pointer from here
// must not outlive those calls. It is null for a bad slot or one without a client.
CSqlEngineClient* CSqlEngineClientGroupImp::GetQuery(int32_t slot) {
    State* state = TryGetQueryAt(slot);
    return state ? state->client.get() : nullptr;
}

bool CSqlEngineClientGroupImp::CheckFullCache(zsql::splitter_s* tree, const char* output_text,
                                              CacheHit* hit) {
    // Cached rows are looked up by output text as well as by statement, so without that text there
    // is nothing to ask for.
    if (!output_text) return false;
    hit->cache = LocalCacheManager::getInstance()->CheckHasFullCache(tree, output_text, &hit->first_row,
                                                                     &hit->row_count, &hit->total_rows);
    return hit->cache != nullptr;
}

bool CSqlEngineClientGroupImp::LoadCachedAnswer(CSqlEngineClientImp* client, const CacheHit& hit,
                                                const char* output_text) {
    return client->LoadFromCache(hit.cache, output_text, hit.first_row, hit.row_count, hit.total_rows);
}

// The result means "answered from the cache", which the plain form never is, so it returns false
// on success too.
bool CSqlEngineClientGroupImp::SetQuery(int32_t slot, const char* text) {
    SetStatement(slot, text, nullptr, false);
    return false;
}

bool CSqlEngineClientGroupImp::SetQueryWithCache(int32_t slot, const char* text, const char* output_text,
                                                 bool cache) {
    return SetStatement(slot, text, output_text, cache);
}

// `output_text` null: the plain form, whose client gets the statement printed in server form.
bool CSqlEngineClientGroupImp::SetStatement(int32_t slot, const char* text, const char* output_text,
                                            bool cache) {
    // True only when the cache answered in full. False covers a queued statement, an unchanged one
    // and a failure alike, so callers cannot tell those apart by the result.
    State* state = TryGetQueryAt(slot);
    if (!state) return false;
    if (!text || !*text) return false;
    TreeHolder tree{zsql::splitter_create(text)};
    if (!tree.tree) return false;
    // The first statement that parses names the resource if none is set yet; later statements on
    // other tables do not change it.
    if (resource_.empty()) {
        const char* table = zsql::splitter_table_name(tree.tree);
        if (table) resource_ = table;
    }
    if (cache) {
        CacheHit hit;
        std::unique_ptr<CSqlEngineClientImp> fresh;
        CSqlEngineClientImp* target = state->client.get();
        // For an empty slot the client is built aside and moved in only after the cache has filled
        // it, so a miss leaves the slot empty for the normal path below.
        if (!target) target = (fresh = std::make_unique<CSqlEngineClientImp>()).get();
        if (CheckFullCache(tree.tree, output_text, &hit) && LoadCachedAnswer(target, hit, output_text)) {
            // The cache answers in full: the server statement this slot held is deleted, and the
            // request id moves on so that answers still under way for it are dropped.
            if (state->queryId) {
                zsql::sqldict_release_query(dictEncoder_, state->queryId);
                state->queryId = 0;
                if (state->kind != REMOVED) pendingOps_.push_back({slot, kOpDeleteSql, 0});
            }
            if (fresh)
                state->client = std::move(fresh);
            else
                state->client->NextReqID();
            // Running with queryId 0 is how a slot served by the cache looks; Commit skips such
            // slots, and the next SetStatement adds its statement as a new one.
            state->kind = RUN;
            state->client->SetQueryStatus(1);
            return true;
        }
    }
    int32_t id = state->queryId ? zsql::sqldict_update_query(dictEncoder_, state->queryId, tree.tree)
                                : zsql::sqldict_add_query(dictEncoder_, tree.tree);
    // The dictionary refused the statement: kind, queryId, client and queue all stay as they were.
    if (id == 0) return false;
    const char* client_text = output_text ? output_text : zsql::splitter_to_text(tree.tree, 1);
    bool use_cache = output_text ? cache : false;
    // The same statement, running, with the same cache binding: nothing goes to the server, so the
    // request id must stay, or the answers still coming for it would be dropped.
    if (id == state->queryId && state->kind == RUN && state->client &&
        state->client->KeepsBinding(client_text, use_cache)) {
        state->client->SetQueryStatus(1);
        return false;
    }
    // A new id, or a slot that held a variable, needs the whole statement set. The same id on a
    // stopped slot only needs a restart: stopping id 7 and setting the same text again queues
    // START_SQL. The same id while running queues nothing, and a changed cache binding then
    // reaches the server through CacheRequestDue.
    if (id != state->queryId || state->kind == VAR)
        pendingOps_.push_back({slot, kOpSetSql, id});
    else if (state->kind == STOP)
        pendingOps_.push_back({slot, kOpStartSql, id});
    state->queryId = id;
    state->kind = RUN;
    // An existing client is reset in place, so pointers handed out by GetQuery stay valid when
    // only the statement changes.
    if (state->client)
        state->client->ResetSql(tree.tree, client_text, use_cache);
    else
        state->client = std::make_unique<CSqlEngineClientImp>(tree.tree, client_text, use_cache);
    state->client->SetQueryStatus(1);
    return false;
}

// Puts a variable's statement in the slot instead of a query. It uses the same dictionary but has
// no client, so answers for the slot are skipped. Text that does not parse changes nothing.
void CSqlEngineClientGroupImp::SetVariable(int32_t slot, const char* text) {
    State* state = TryGetQueryAt(slot);
    if (!state) return;
    int32_t id = 0;
    if (text && *text) {
        TreeHolder tree{zsql::splitter_create(text)};
        if (!tree.tree) return;
        id = state->queryId ? zsql::sqldict_update_query(dictEncoder_, state->queryId, tree.tree)
                            : zsql::sqldict_add_query(dictEncoder_, tree.tree);
        if (id == 0) return;
    } else if (state->queryId) {
        // An empty variable drops the statement the slot held; the dictionary must not keep it.
        zsql::sqldict_release_query(dictEncoder_, state->queryId);
    }
    // The same variable again sends nothing. An empty text on a slot that was not a variable still
    // queues SET_VAR with id 0.
    if (id == state->queryId && state->kind == VAR) return;
    pendingOps_.push_back({slot, kOpSetVar, id});
    state->queryId = id;
    state->kind = VAR;
    state->client.reset();
}

// The client goes in any case, but the server is told only when the slot held a statement; a slot
// answered by the cache has no id and queues nothing.
void CSqlEngineClientGroupImp::DeleteQuery(int32_t slot) {
    State* state = TryGetQueryAt(slot);
    if (!state) return;
    if (state->queryId) {
        zsql::sqldict_release_query(dictEncoder_, state->queryId);
        state->queryId = 0;
        if (state->kind != REMOVED) {
            state->kind = REMOVED;
            pendingOps_.push_back({slot, kOpDeleteSql, 0});
        }
    }
    state->client.reset();
}

void CSqlEngineClientGroupImp::StopQuery(int32_t slot) {
    State* state = TryGetQueryAt(slot);
    // Slots without a server statement, those answered by the cache among them, cannot be stopped,
    // and their client's status stays untouched.
    if (!state || !state->queryId) return;
    // A repeated stop queues no second operation.
    if (state->kind != STOP) {
        pendingOps_.push_back({slot, kOpStopSql, 0});
        state->kind = STOP;
    }
    if (state->client) state->client->SetQueryStatus(2);
}

void CSqlEngineClientGroupImp::StartQuery(int32_t slot) {
    State* state = TryGetQueryAt(slot);
    if (!state) return;
    if (state->queryId && state->kind != RUN) {
        pendingOps_.push_back({slot, kOpStartSql, 0});
        state->kind = RUN;
    }
    if (state->client) state->client->SetQueryStatus(1);
}

// Returns the group to its state before the first commit, but keeps the slots, their client
// objects and the name. Clients are cleared rather than destroyed, so pointers from GetQuery
// survive.
void CSqlEngineClientGroupImp::Reset() {
    zsql::sqldict_encoder_free(dictEncoder_);
    // A new encoder knows none of the old statements, which is why each queryId is zeroed below:
    // updating an old id in it would make no sense.
    dictEncoder_ = zsql::sqldict_encoder_new();
    pendingOps_.clear();
    commitBuffer_.clear();
    resource_.clear();
    userData_ = 0;
    recvQueue_.clear();
    needGroupInit_ = true;
    elapsedTime_ = 0;
    for (State& state : states_) {
        if (state.client) state.client->Clear();
        state.kind = REMOVED;
        state.queryId = 0;
        // The group init makes the server forget every slot's request id, so each goes again; else a
        // client made anew with the id the slot sent last has the server's answers dropped as stale.
        state.lastReqId = -1;
    }
}

// Cleared first and filled up to the last byte but one, so the name always ends in a zero. It is
// sent with the group init only, so a change after that waits for the next Reset.
void CSqlEngineClientGroupImp::SetName(const char* name) {
    memset(name_, 0, sizeof name_);
    if (name) strncpy(name_, name, sizeof name_ - 1);
}

// ProcessAnswer calls this before it hands out records, so clients that an answer does not mention
// show no news.
void CSqlEngineClientGroupImp::MarkAllUpdated() {
    for (State& state : states_)
        if (state.client) state.client->update_status_ = kUpdateNoNews;
}

void CSqlEngineClientGroupImp::QueueRecvData(const uint8_t* bytes, int32_t length) {
    if (!bytes || length <= 0) {
        // An empty entry keeps its place in the queue; ProcessAnswer later rejects it as too
        // short.
        recvQueue_.emplace_back();
        return;
    }
    recvQueue_.emplace_back(bytes, bytes + length);
}

std::string CSqlEngineClientGroupImp::QueryText(int32_t id) {
    // The dictionary returns an allocated string, which is copied and freed here. No text for the
    // id means the statement is gone.
    char* text = zsql::sqldict_query_text(dictEncoder_, id, nullptr);
    if (!text) return "**REMOVED**";
    std::string s = text;
    free(text);
    return s;
}

// Must run before Commit clears the queue and the init flag, since it prints both.
void CSqlEngineClientGroupImp::DumpCommit(int32_t dict_length) {
    printf("============Commits============\n");
    if (needGroupInit_) printf("%s\n", "SQL_GROUP_INIT");
    if (dict_length > 0) printf("%s: %d byte(s)\n", "SYNC_SQL_DICT", dict_length);
    for (const Op& op : pendingOps_) {
        State* state = TryGetQueryAt(op.slot);
        if (!state) printf("!!CORRUPTION!!, invalid index %d in current operation.\n", op.slot);
        // Stop, delete and some start operations are queued with id 0, so the slot's present
        // statement is shown instead.
        int32_t id = op.id ? op.id : (state ? state->queryId : 0);
        printf("%s: %d, %s\n", OpName(op.code), op.slot, QueryText(id).c_str());
    }
    printf("============Querys ============\n");
    for (size_t i = 0; i < states_.size(); ++i)
        if (states_[i].queryId)
            printf("%02d: %s\t%s\n", static_cast<int>(i), KindName(states_[i].kind),
                   QueryText(states_[i].queryId).c_str());
    printf("===============================\n");
}

// A binding that changed under the same statement asks the cache afresh: that request, and the request
// id that goes with it, must reach the server even when no operation is queued.
bool CSqlEngineClientGroupImp::CacheRequestDue() const {
    for (const State& state : states_)
        if (state.kind == RUN && state.client && state.queryId && state.client->cache_request_pending() &&
            state.client->cache_proxy())
            return true;
    return false;
}

// Builds the stream in commitBuffer_, which the next Commit or Reset overwrites, so the caller
// must use the bytes before then.
const uint8_t* CSqlEngineClientGroupImp::Commit(int32_t* length) {
    int32_t dict_length = 0;
    const uint8_t* dict = zsql::sqldict_take_changes(dictEncoder_, &dict_length);
    if (SqlEngineOptimizeLogIsOn()) DumpCommit(dict_length);
    commitBuffer_.clear();
    commitBuffer_.reserve(7 * (pendingOps_.size() + 1) +
                          static_cast<size_t>(dict_length > 0 ? dict_length : 0));
    // With nothing due the length is 0 and needGroupInit_ stays set, so the init travels with the
    // first commit that has content.
    if (dict_length <= 0 && pendingOps_.empty() && !CacheRequestDue()) {
        *length = 0;
        return commitBuffer_.data();
    }
    if (needGroupInit_) {
        size_t n = strnlen(name_, 63);
        commitBuffer_.push_back(kOpGroupInit);
        commitBuffer_.push_back(static_cast<uint8_t>(n));
        commitBuffer_.insert(commitBuffer_.end(), name_, name_ + n);
        needGroupInit_ = false;
    }
    // Sent before the operations, because these name statements by dictionary id only.
    if (dict_length > 0) {
        commitBuffer_.push_back(kOpSyncSqlDict);
        AppendIntVar(commitBuffer_, dict_length);
        commitBuffer_.insert(commitBuffer_.end(), dict, dict + dict_length);
    }
    // Comes after the change bytes have been copied out; `dict` is not read again from here on.
    zsql::sqldict_commit(dictEncoder_);
    for (const Op& op : pendingOps_) {
        commitBuffer_.push_back(static_cast<uint8_t>(op.code));
        commitBuffer_.push_back(static_cast<uint8_t>(op.slot));
        // Only these two operations carry an id. Start, stop and delete are two bytes long: code
        // and slot.
        if (op.code == kOpSetSql || op.code == kOpSetVar) AppendIntVar(commitBuffer_, op.id);
    }
    pendingOps_.clear();
    for (size_t i = 0; i < states_.size(); ++i) {
        State& state = states_[i];
        // A slot the cache answered has no server statement the pack could go with.
        if (state.kind != RUN || !state.client || !state.queryId) continue;
        int n = 0;
        // The pack is handed over to this call and freed below; null means the client has no
        // request to send.
        uint8_t* pack = state.client->TakeCacheRequest(&n);
        if (!pack) continue;
        commitBuffer_.push_back(kOpServerPack);
        commitBuffer_.push_back(static_cast<uint8_t>(i));
        commitBuffer_.insert(commitBuffer_.end(), pack, pack + n);
        free(pack);
    }
    // A second pass, so that all request ids follow all cache packs in the stream.
    for (size_t i = 0; i < states_.size(); ++i) {
        State& state = states_[i];
        // A slot the cache answered holds no server statement: nothing to number.
        if (state.kind != RUN || !state.client || !state.queryId) continue;
        uint16_t id = state.client->GetReqID();
        // An id is sent once per change and 0 never: if the slot last sent 4 and its client is at
        // 5, this commit sends 5 and the next one sends nothing for it.
        if (id == 0 || id == state.lastReqId) continue;
        uint8_t buf[8];
        commitBuffer_.push_back(kOpSetReqId);
        commitBuffer_.push_back(static_cast<uint8_t>(i));
        commitBuffer_.insert(commitBuffer_.end(), buf, buf + zsql::EncodeUInt16Var(buf, id));
        state.lastReqId = id;
    }
    *length = static_cast<int32_t>(commitBuffer_.size());
    elapsedTime_ = 0;
    return commitBuffer_.data();
}

// This group never answers from the cache on commit, so it reports no slots and leaves the slot
// array unwritten.
const uint8_t* CSqlEngineClientGroupImp::CommitEx(int32_t* length, int32_t*, int32_t* cached_count) {
    if (cached_count) *cached_count = 0;
    return Commit(length);
}

// An answer is a presence byte, the head values it announces, then records of slot, size and
// payload. `*ok` becomes true only when the records end exactly at the end of the answer.
void CSqlEngineClientGroupImp::ProcessAnswer(const uint8_t* bytes, int32_t length, bool* ok) {
    elapsedTime_ = 0;
    *ok = false;
    if (!bytes || length <= 1) return;
    const uint8_t* p = bytes;
    const uint8_t* end = bytes + length;
    const uint8_t presence = *p++;
    for (int i = 0; i < 8; ++i) {
        // Bits are read from the highest down: 0xA0 means values 0 and 2 follow. Only value 0, the
        // elapsed time, is kept; the others are decoded just to step over them.
        if (!(presence & (0x80 >> i))) continue;
        uint32_t value = 0;
        int n = zsql::DecodeUIntVar(p, end, &value);
        if (!n) return;  // cut inside the head: nothing is dispatched
        p += n;
        if (i == 0) elapsedTime_ = value;
    }
    // Done only once the head is complete, so an answer cut inside it leaves each client's update
    // status alone.
    MarkAllUpdated();
    while (p < end) {
        const uint8_t slot = *p++;
        uint32_t size = 0;
        int n = zsql::DecodeUIntVar(p, end, &size);
        // A record that runs past the answer ends it; the records before it stay delivered.
        if (!n || size > static_cast<uint64_t>(end - p - n)) return;
        p += n;
        State* state = TryGetQueryAt(slot);
        // Records for unknown slots, or for slots whose client has been deleted since, are skipped
        // by their size and do not fail the answer.
        if (state && state->client) state->client->HandleAnswerPacket(p, static_cast<int>(size));
        p += size;
    }
    *ok = true;
}

bool CSqlEngineClientGroupImp::ReceiveData(const uint8_t* bytes, int32_t length) {
    std::vector<std::vector<uint8_t>> queued;
    // The queue is emptied before any answer is handled, so each queued answer is processed once,
    // in order of arrival.
    queued.swap(recvQueue_);
    bool ok = false;
    for (const auto& answer : queued) ProcessAnswer(answer.data(), static_cast<int32_t>(answer.size()), &ok);
    // Comes last and overwrites `ok`, so the result speaks for this answer alone and not for the
    // queued ones.
    ProcessAnswer(bytes, length, &ok);
    return ok;
}

}  // namespace tables
