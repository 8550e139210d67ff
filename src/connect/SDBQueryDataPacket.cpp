/*
 * Carries one query of an engine from its text to its answer. The text is parsed into sdbPhase_
 * and committed through the engine, which gets the packet itself; doReceive later finds the client
 * at queryIndex_ in the group, takes over layout, window, keys and error, sets update_ and tells
 * the listener. doQuery and doAfterQuery act on that update_, so doReceive has to run before them.
 * Row tables stay in the client and are read through pEngineGroup_, while column tables are laid
 * out as rows in pTbData_. Engine and listeners are held weakly and locked before use.
 */
#include "connect/SDBQueryDataPacket.h"
#include "tables/QueryErrorCode.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/StringZE.h"
#include "connect/ZHFCTableBasePacket.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "tables/CSqlEngineClient.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"

namespace connection {

// The registered commitQuery is the overload without a text, so it sends the statement as it
// stands after edits made through getSDBPhase.
HX_CLASS(SDBQueryDataPacket) {
    c.declare({
        readonly("queryName", [](const SDBQueryDataPacket& p) { return p.queryName(); }),
        readonly("queryIndex", [](const SDBQueryDataPacket& p) { return p.queryIndex(); }),
        readonly("update", [](const SDBQueryDataPacket& p) { return p.update(); }),
        method("commitQuery", [](SDBQueryDataPacket& p) { return p.commitQuery(); }),
        method("deleteQuery", &SDBQueryDataPacket::deleteQuery),
        method("pauseQuery", &SDBQueryDataPacket::pauseQuery),
        method("restartQuery", &SDBQueryDataPacket::restartQuery),
        method("getTablePacket", &SDBQueryDataPacket::getTablePacket),
        method("getSDBPhase", &SDBQueryDataPacket::getSDBPhase),
    });
}

namespace {

// Replaced in statement texts by substituteUserID. It has to stay an array, because its length is
// taken with sizeof less the terminating NUL.
constexpr const char kUserIDPlaceholder[] = "{_UserID}";

std::string Describe(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}

// Removes single quotes wherever they stand, not just at the ends: "'A1'|'T1'" becomes "A1|T1".
std::string RemoveQuotes(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\''), text.end());
    return text;
}

// The raw key text with anything after its terminating NUL. Only the query client's own texts carry
// their length, so only they can hold a second text; for others the key ends at its NUL.
enum class KeyKind { Fixed, Previous, Next };
// The view borrows the client's text and copies nothing, so it must be used up before the client
// changes; SplitKey makes its own copies.
std::string_view RawKey(tables::CSqlEngineClient* client, KeyKind kind, const char* text) {
    if (auto* imp = dynamic_cast<tables::CSqlEngineClientImp*>(client)) {
        switch (kind) {
            case KeyKind::Fixed:
                return imp->fixed_key_;
            case KeyKind::Previous:
                return imp->previous_key_;
            case KeyKind::Next:
                return imp->next_key_;
        }
    }
    return text ? std::string_view(text) : std::string_view();
}

// Splits a key into key and type: "'A1'|T1" is key A1 of type T1, "a|b|c" key a of type c; a key
// without a bar takes the second text after its NUL, when there is one, as its type.
void SplitKey(std::optional<std::string>& key, std::optional<std::string>& type, std::string_view raw,
              bool unquoteType) {
    // Quotes go before the split, so a type found after a bar is unquoted whatever unquoteType
    // says; that flag matters just for a type found after the NUL.
    std::string k = RemoveQuotes(key.value_or(""));
    std::string t = NSStringZE::getRight(k, "|");
    if (!t.empty()) {
        k = NSStringZE::getLeft(k, "|");
    } else {
        // With raw "A1", NUL, "T1", NUL the first NUL is at 2, the rest starts at 3 and is cut at
        // its own NUL, giving type "T1". The size test skips a raw text that merely ends in a NUL.
        size_t nul = raw.find('\0');
        if (nul != std::string_view::npos && nul + 1 < raw.size()) {
            std::string_view rest = raw.substr(nul + 1);
            rest = rest.substr(0, rest.find('\0'));
            if (!rest.empty()) t = unquoteType ? RemoveQuotes(std::string(rest)) : std::string(rest);
        }
    }
    // Both outputs hold a value from here on: a missing key or type comes out as an empty string.
    key = k;
    type = t;
}

// Treats null and empty alike, so callers can keep an earlier value or take a fallback with one
// test.
std::optional<std::string> NonEmpty(const char* text) {
    if (text == nullptr || *text == 0) return std::nullopt;
    return std::string(text);
}

// With a capacity of 8, "abcdefghij" is cut to 6 characters, the break goes to index 6 and the NUL
// to index 7. A capacity of 1 leaves room for the NUL alone.
void CopyLine(const std::string& line, char* info, size_t capacity) {
    if (info == nullptr || capacity == 0) return;
    // One line with its break and the terminating NUL; a longer line is cut.
    size_t n = std::min(line.size(), capacity >= 2 ? capacity - 2 : 0);
    std::memcpy(info, line.data(), n);
    size_t at = n;
    if (capacity >= 2) info[at++] = '\n';
    info[at] = 0;
}

}  // namespace

SDBQueryDataPacket::SDBQueryDataPacket() = default;

// The column paths are plain allocations made with strdup, which the vector would not free by
// itself.
SDBQueryDataPacket::~SDBQueryDataPacket() {
    clearTbFieldPath();
}

// The engine is kept as a weak reference, so a packet does not keep its engine alive. The packet
// must be owned by a shared pointer, as here, because the callbacks pass on shared_from_this.
std::shared_ptr<SDBQueryDataPacket> SDBQueryDataPacket::initQuery(
    const std::string& name, const std::string& remark, const std::shared_ptr<platform::Object>& queryTarget,
    int32_t index,
    const std::shared_ptr<SDBQueryEngine>& engine) {
    auto packet = std::make_shared<SDBQueryDataPacket>();
    packet->queryName_ = name;
    packet->queryRemark_ = remark;
    packet->queryTarget_ = queryTarget;
    packet->queryIndex_ = index;
    packet->queryEngine_ = engine;
    return packet;
}

// Gives back the buffers, the statement and the target, but keeps stringSQL_, the keys and the
// window numbers. clearData is the counterpart that forgets the answer and leaves the statement.
// After this call nothing can be printed until a text is parsed again.
void SDBQueryDataPacket::clear() {
    strInfo_.clear();
    clearTbFieldPath();
    pTbData_.clear();
    pTbData_.shrink_to_fit();
    if (sdbPhase_) sdbPhase_->destroy();
    queryTarget_.reset();
}

// The paths must be freed while the entries still exist, so this has to run before pTbFields_ is
// emptied or replaced.
void SDBQueryDataPacket::clearTbFieldPath() {
    for (DBTableField& f : pTbFields_) {
        std::free(f.col_path);
        f.col_path = nullptr;
    }
    pTbFields_.clear();
    pTbFields_.shrink_to_fit();
}

// Resets the keys, the window numbers and the table packet to the state before an answer. The
// field array and pTbData_ stay allocated for the next one, and update_ is not touched.
void SDBQueryDataPacket::clearData() {
    stringFixedKeyPath_.reset();
    stringFixedKey_.reset();
    stringFixedKeyType_.reset();
    stringPreviousKey_.reset();
    stringPreviousKeyType_.reset();
    stringNextKey_.reset();
    stringNextKeyType_.reset();
    tbFields = 0;
    tablePacket_.reset();
    tbRecordSize = tbDataSize = tbTotalRecords = tbDataRecords = 0;
    tbBeginRow = tbEndRow = tbBeginCol = tbEndCol = tbTotalCols = tbFixedRow = 0;
}

// ---- statement ----

void SDBQueryDataPacket::ensurePhase() {
    if (!sdbPhase_) sdbPhase_ = std::make_shared<SDBPhasePacket>();
}

// Scans once from left to right and does not look into the inserted name. For "a={_UserID};" and
// user "u7" the placeholder is at 2, the search goes on at 2 + 9 = 11, and the result is "a=u7;".
// Without a host the text "not logged on" is inserted.
std::string SDBQueryDataPacket::substituteUserID(const std::string& text) const {
    if (text.find(kUserIDPlaceholder) == std::string::npos) return text;
    SDBQueryEngineHost* host = SDBQueryEngineHost::instance();
    std::string user = host ? host->getUserID() : std::string("not logged on");
    std::string out;
    size_t start = 0;
    for (size_t at; (at = text.find(kUserIDPlaceholder, start)) != std::string::npos;
         start = at + sizeof kUserIDPlaceholder - 1) {
        out.append(text, start, at - start);
        out += user;
    }
    out.append(text, start);
    return out;
}

// The text is kept and parsed with its placeholder still in place; commitQuery with a text
// argument fills in the user when it falls back to stringSQL_.
bool SDBQueryDataPacket::setStringSQL(const std::optional<std::string>& text) {
    ensurePhase();
    stringSQL_ = text;
    phaseStringSQL();
    return false;
}

bool SDBQueryDataPacket::setCStringSQL(const char* text) {
    return setStringSQL(text ? std::optional<std::string>(text) : std::nullopt);
}

void SDBQueryDataPacket::phaseStringSQL() {
    ensurePhase();
    sdbPhase_->phaseSentence(stringSQL_ ? stringSQL_->c_str() : nullptr);
}

// Parses the text with the user filled in but does not store it in stringSQL_. The commitQuery
// without arguments sends it; the overload with an empty optional would parse stringSQL_ over it.
void SDBQueryDataPacket::setQuerySQL(const std::string& text) {
    ensurePhase();
    sdbPhase_->phaseSentence(substituteUserID(text).c_str());
}

// The pointer belongs to the statement, so copy it before the statement is parsed anew or cleared.
const char* SDBQueryDataPacket::getPhaseSentence() {
    return sdbPhase_ ? sdbPhase_->getPhaseSentence() : nullptr;
}

// ---- commits ----

int64_t SDBQueryDataPacket::commitQuery(const std::optional<std::string>& text) {
    // A given text wins for this commit and is not remembered; without one stringSQL_ is used. The
    // user is filled in at each commit, so a changed user takes effect on the next one.
    const std::optional<std::string>& source = text ? text : stringSQL_;
    std::optional<std::string> substituted;
    if (source) substituted = substituteUserID(*source);
    auto engine = queryEngine_.lock();
    // Tested before the parse, so a packet whose engine is gone keeps its present statement.
    if (!engine) return -1;
    ensurePhase();
    sdbPhase_->phaseSentence(substituted ? substituted->c_str() : nullptr);
    return engine->commitQuery(this);
}

// Sends the statement without parsing it again, which keeps row windows, expanded items and other
// edits. The overload with a text replaces the statement and loses them.
int64_t SDBQueryDataPacket::commitQuery() {
    auto engine = queryEngine_.lock();
    if (!engine) return -1;
    return engine->commitQuery(this);
}

int64_t SDBQueryDataPacket::deleteQuery() {
    // The removal travels as a commit of the statement, so without one there is nothing to send,
    // and operateStatus_ stays as it was.
    if (!sdbPhase_ || sdbPhase_->getPhaseSentence() == nullptr) return -1;
    operateStatus_ = kSDBOperateRemove;
    return commitQuery();
}

int64_t SDBQueryDataPacket::pauseQuery() {
    // Set ahead of the commit, because the engine is handed this packet and no separate operation
    // code.
    operateStatus_ = kSDBOperatePause;
    return commitQuery();
}

int64_t SDBQueryDataPacket::restartQuery() {
    operateStatus_ = kSDBOperateRun;
    return commitQuery();
}

// ---- callbacks ----

bool SDBQueryDataPacket::tell(void (SDBAnswerListener::*what)(const std::shared_ptr<SDBQueryDataPacket>&)) {
    // The locked pointer keeps the listener alive during its call; false means that it is already
    // gone.
    auto listener = answerListener_.lock();
    if (!listener) return false;
    ((*listener).*what)(std::static_pointer_cast<SDBQueryDataPacket>(shared_from_this()));
    return true;
}

// ---- answers ----

int64_t SDBQueryDataPacket::doReceive(tables::CSqlEngineClientGroup* group, char* info, size_t capacity) {
    // Remembered even when no client is found, because the data accessors and answerArrived look
    // the client up through it later.
    pEngineGroup_ = group;
    tables::CSqlEngineClient* client = group ? group->GetQuery(queryIndex_) : nullptr;
    if (client == nullptr) {
        update_ = 0;
        return 0;
    }
    // Must be read before prepareTbData, which chooses the row or column layout by it.
    tbModelType = client->GetTableType();
    update_ = client->GetUpdateStatus();
    // The result is 0 here while update_ keeps kUpdateNoNews, which doQuery and doAfterQuery test.
    // As with a missing client, info is not written on this path.
    if (update_ == tables::kUpdateNoNews) return 0;
    if (update_ >= tables::kUpdateFullTable && update_ <= tables::kUpdateMetaChanged) {
        tbContentType = client->GetContentType();
        prepareTbData(client);
    } else if (update_ == tables::kUpdateError) {
        // Takes the previous answer's row window away, so a failed query does not report old rows
        // as its own.
        clearWindow();
    }

    if (update_ >= tables::kUpdateError && update_ <= tables::kUpdateMetaChanged &&
        update_ != tables::kUpdateNothing) {
        // Emptied first, so a key missing from this answer does not survive from the one before.
        stringFixedKey_ = stringFixedKeyType_ = stringPreviousKey_ = stringPreviousKeyType_ = std::string();
        stringNextKey_ = stringNextKeyType_ = std::string();
        const char* error = client->GetErrorInfo();
        if (error) {
            errorInfo_ = platform::serverText(error);
        } else {
            errorInfo_.reset();
        }
        errorCode_ = update_ == tables::kUpdateError ? client->GetErrorCode() : 0;
        // Has to follow the two assignments above, since logFailure reads both errorInfo_ and
        // errorCode_.
        if (update_ == tables::kUpdateError) logFailure();
        // A path is replaced just when the answer brings one. An earlier path therefore stays and
        // serves as the fixed key when the client names none, except after an error, where
        // clearWindow has dropped it.
        if (auto path = NonEmpty(client->GetFixedKeyPath())) stringFixedKeyPath_ = path;
        bool keyFixed = false;
        const char* fixed = client->GetFixedKey(&keyFixed);
        isKeyFixed_ = keyFixed;
        if (auto key = NonEmpty(fixed)) {
            stringFixedKey_ = key;
        } else {
            stringFixedKey_ = stringFixedKeyPath_;
        }
        if (stringFixedKey_) {
            // When the key came from the path, the raw text is passed as empty, since a type
            // behind the client's fixed key would not belong to the path. This type keeps its
            // quotes, unlike those of the previous and next keys.
            SplitKey(stringFixedKey_, stringFixedKeyType_,
                     NonEmpty(fixed) ? RawKey(client, KeyKind::Fixed, fixed) : "", false);
        }
        const char* previous = client->GetPreviousKey();
        if (auto key = NonEmpty(previous)) stringPreviousKey_ = key;
        SplitKey(stringPreviousKey_, stringPreviousKeyType_, RawKey(client, KeyKind::Previous, previous),
                 true);
        const char* next = client->GetNextKey();
        if (auto key = NonEmpty(next)) stringNextKey_ = key;
        SplitKey(stringNextKey_, stringNextKeyType_, RawKey(client, KeyKind::Next, next), true);
        if (update_ == tables::kUpdateError && stringFixedKey_ && !stringFixedKey_->empty()) {
            HXLOG("update={}, index={}, Fixed={}, Prev={}[{}], Now={}[{}], Next={}[{}]", update_, queryIndex_,
                  isKeyFixed_ ? 1 : 0, Describe(stringPreviousKey_), Describe(stringPreviousKeyType_),
                  Describe(stringFixedKey_), Describe(stringFixedKeyType_), Describe(stringNextKey_),
                  Describe(stringNextKeyType_));
        }
    }

    // Holds the packet through the callback, in which the listener may drop its own reference;
    // update_ and the line are still used afterwards.
    auto self = std::static_pointer_cast<SDBQueryDataPacket>(shared_from_this());
    auto listener = answerListener_.lock();
    std::optional<std::string> line;
    if (update_ == tables::kUpdateNothing) {
        // Nothing received: no line, no callback.
    } else if (update_ == tables::kUpdateError) {
        // Built before the listener is told, so the line describes this answer even if the
        // callback changes the packet.
        if (info)
            line =
                fmt::format("  |   index={:02d}, Error({}): {}", queryIndex_, update_, Describe(errorInfo_));
        if (listener) listener->queryReceived(self);
    } else if (listener) {
        // A kUpdateChanged answer gets a line just when bit 16 of the content type is set: 17
        // passes, since 17 & 16 is 16, and 15 does not. Other updates get one whatever the content
        // type.
        if (info && (update_ != tables::kUpdateChanged || (tbContentType & 16) != 0)) {
            if (tbModelType == tables::kModelColumn) {
                line = fmt::format(
                    "  |   index={:02d}, update={}, size={}, {} to {}, total={}, [col {} to {}, "
                    "total_cols={}, "
                    "styles={}]",
                    queryIndex_, update_, client->GetAnswerSize(), tbBeginRow, tbEndRow, tbTotalRecords,
                    tbBeginCol, tbEndCol, tbTotalCols, getTbStyles());
            } else {
                line = fmt::format(
                    "  |   index={:02d}, update={}, size={}, {} to {}, total={}, [fields={}], prev={}|{}, "
                    "key={}|{}, "
                    "next={}|{}",
                    queryIndex_, update_, client->GetAnswerSize(), tbBeginRow, tbEndRow, tbTotalRecords,
                    tbFields, Describe(stringPreviousKey_), Describe(stringPreviousKeyType_),
                    Describe(stringFixedKey_), Describe(stringFixedKeyType_), Describe(stringNextKey_),
                    Describe(stringNextKeyType_));
            }
        }
        listener->queryReceived(self);
    } else {
        // Without a listener nobody is told; the line is the sole trace, and it needs a buffer.
        if (!info) return update_;
        line = fmt::format("  |   index={}, update={}, no action", queryIndex_, update_);
    }
    // A line exists only when info was given, so a null info also means no log entry from here. A
    // given buffer without a line is set to an empty string, so it does not show an older text.
    if (line) {
        HXLOG("{}", *line);
        CopyLine(*line, info, capacity);
    } else if (info && capacity > 0) {
        info[0] = 0;
    }
    return update_;
}

// The path goes too, because doReceive would otherwise offer it as the fixed key of a failed
// query. The field array and pTbData_ stay allocated, which is why their accessors test update_
// for an error.
void SDBQueryDataPacket::clearWindow() {
    tbContentType = tbFixedRow = tbTotalRecords = tbDataRecords = tbRecordSize = 0;
    tbBeginRow = tbEndRow = tbTotalCols = tbBeginCol = tbEndCol = tbFields = 0;
    stringFixedKeyPath_.reset();
}

void SDBQueryDataPacket::logFailure() const {
    // Nothing on the server answering (a new user's empty table) is an empty answer, no failure.
    if (errorCode_ == tables::kQueryErrorNoAnswer) return;
    // The server's texts and a page's statements: bounded.
    HXLOG_LIMITED("query failures", "query failed: index={} code={} error={} sql={}", queryIndex_, errorCode_,
                  Describe(errorInfo_), Describe(stringQuery_));
}

// Puts a failure found on this side into the same state as an error from the server, and reports
// it through the same callback. The state is complete before the listener is told, so it can read
// code and text at once. No client is needed.
int64_t SDBQueryDataPacket::fail(int32_t code, const std::string& text) {
    update_ = tables::kUpdateError;
    errorCode_ = code;
    errorInfo_ = text;
    clearWindow();
    logFailure();
    if (auto listener = answerListener_.lock())
        listener->queryReceived(std::static_pointer_cast<SDBQueryDataPacket>(shared_from_this()));
    return update_;
}

// Records the client's answer count at the commit; answerArrived compares against it. With a count
// of 3 here, the answer is still out while the client says 3 and has arrived once it says 4.
void SDBQueryDataPacket::awaitAnswer(tables::CSqlEngineClientGroup* group, int64_t nowMs) {
    pEngineGroup_ = group;
    tables::CSqlEngineClient* client = pEngineGroup_ ? pEngineGroup_->GetQuery(queryIndex_) : nullptr;
    // A commit still waiting for its connection has made no client yet: the one it makes starts at 0.
    answersBefore_ = client ? client->GetAnswerCount() : 0;
    // A negative count cannot be compared, so the start time is then 0. Otherwise it is at least
    // 1, so a clock reading of 0 is not mistaken for that case.
    awaitingSince_ = answersBefore_ < 0 ? 0 : std::max<int64_t>(nowMs, 1);
}

bool SDBQueryDataPacket::answerArrived() {
    tables::CSqlEngineClient* client = pEngineGroup_ ? pEngineGroup_->GetQuery(queryIndex_) : nullptr;
    if (!client) return false;
    const int64_t now = client->GetAnswerCount();
    // A negative count is reported as arrived at once, which keeps the caller from waiting on a
    // client whose count says nothing.
    return now < 0 || now != answersBefore_;
}

// Second step after doReceive: tells the same listener through queryAnswered, and skips it when
// the last receive brought nothing. The result is update_ whether or not a listener was there.
int64_t SDBQueryDataPacket::doQuery() {
    if (update_ == tables::kUpdateNothing || update_ == tables::kUpdateNoNews) return update_;
    if (auto listener = answerListener_.lock())
        listener->queryAnswered(std::static_pointer_cast<SDBQueryDataPacket>(shared_from_this()));
    return update_;
}

// Last step, for a listener of its own. Returns 1 when that listener was called and 0 otherwise,
// so the result is not an update code as in doQuery.
int64_t SDBQueryDataPacket::doAfterQuery() {
    if (update_ == tables::kUpdateNothing || update_ == tables::kUpdateNoNews) return 0;
    auto listener = afterAnswerListener_.lock();
    if (!listener) return 0;
    listener->queryAfterAnswer(std::static_pointer_cast<SDBQueryDataPacket>(shared_from_this()));
    return 1;
}

bool SDBQueryDataPacket::setAfterQueryDoneFlag(bool flag, const SDBAnswerListener* listener) {
    // A named listener may change the flag just while it is the registered after-answer listener;
    // null skips that test. The result is the flag now in force, so a caller can see whether its
    // value was taken.
    if (listener == nullptr || afterAnswerListener_.lock().get() == listener) isAfterQueryDone_ = flag;
    return isAfterQueryDone_;
}

// The array grows but does not shrink: with 10 entries, a count of 6 keeps all 10 and a count of
// 12 frees them and makes 12 new ones. Readers must therefore go by tbFields and not by the
// vector's size.
void SDBQueryDataPacket::sizeFieldArray(int count) {
    if (!pTbFields_.empty() && static_cast<int>(pTbFields_.size()) < count) clearTbFieldPath();
    if (pTbFields_.empty() && count > 0) pTbFields_.assign(static_cast<size_t>(count), DBTableField{});
}

// Copies the answer's description into the packet. For row tables just the fields are copied and
// the records stay in the client; for column tables the values are also rearranged into pTbData_.
void SDBQueryDataPacket::prepareTbData(tables::CSqlEngineClient* client) {
    tbFixedRow = client->GetFixedRows();
    tbTotalRecords = client->GetTotalRecords();
    tbDataRecords = client->GetRecordCount();
    tbRecordSize = client->GetRecordSize();
    client->GetRowRange(&tbBeginRow, &tbEndRow);
    tbTotalCols = client->GetColRange(&tbBeginCol, &tbEndCol);
    int count = 0;
    if (tbModelType >= 0 && tbModelType <= tables::kModelFull) {
        tables::TableFieldBaseInfo* fields = client->GetFields(&count);
        if (fields == nullptr || count < 0) count = 0;
        sizeFieldArray(count);
        for (int i = 0; i < count; ++i) {
            DBTableField& f = pTbFields_[static_cast<size_t>(i)];
            // Copies the full size of the target name, so the client's name array must be at least
            // as long.
            std::memcpy(f.name, fields[i].name, sizeof f.name);
            f.type = fields[i].type;
            f.type_param = fields[i].type_param;
            f.offset = fields[i].offset;
            f.width = fields[i].width;
            f.format = fields[i].format;
            f.attrs = fields[i].has_flag;
            f.style_index = 0;
            f.has_style_col = 0;
        }
        // Runs over the whole array, also past count, because the entries may be left over from a
        // column table whose paths would otherwise stay attached to row fields.
        for (DBTableField& f : pTbFields_) {
            std::free(f.col_path);
            f.col_path = nullptr;
        }
    } else if (tbModelType == tables::kModelColumn) {
        tables::ColTableFieldInfo* columns = client->GetColFieldInfos(&count);
        if (columns == nullptr || count < 0) count = 0;
        sizeFieldArray(count);
        if (!pTbFields_.empty() && count > 0) {
            tbTotalRecords = client->GetTotalRecords();
            tbDataRecords = client->GetRecordCount();
            // Built up again below as the sum of the widths: columns 4, 8 and 2 wide get offsets
            // 0, 4 and 12 and a record size of 14.
            tbRecordSize = 0;
            for (int i = 0; i < count; ++i) {
                const tables::ColTableFieldInfo& col = columns[i];
                DBTableField& f = pTbFields_[static_cast<size_t>(i)];
                std::memcpy(f.name, col.name, sizeof f.name);
                f.type = col.type;
                f.type_param = col.type_param;
                f.offset = static_cast<int32_t>(tbRecordSize);
                f.width = col.width;
                f.format = col.word32_1;
                f.attrs = col.has_flags;
                f.style_index = static_cast<int32_t>(col.word32_2);
                f.has_style_col = static_cast<int8_t>(col.flag2);
                f.col_level = col.word16_1;
                f.col_sub_items = col.word16_2;
                f.parent_col = col.word16_3;
                f.col_expand = col.word16_4;
                if (col.text) {
                    // An unchanged path keeps its allocation; a changed one is freed before the
                    // new copy is stored, as each entry owns its path.
                    if (f.col_path == nullptr || std::strcmp(f.col_path, col.text) != 0) {
                        std::free(f.col_path);
                        f.col_path = strdup(col.text);
                    }
                } else {
                    std::free(f.col_path);
                    f.col_path = nullptr;
                }
                // A negative width counts as 0, here and in the copy loop below; the two must
                // agree or cells would land at wrong offsets.
                tbRecordSize += std::max(col.width, 0);
            }
        }
        // The columns laid out row by row.
        int64_t needed = tbDataRecords * tbRecordSize;
        // Grows the buffer when it is too small and otherwise reuses it with its old bytes. Three
        // records of 14 bytes need 42. The old bytes do no harm, because the loop below writes
        // each cell of the present window.
        if (needed > 0 && static_cast<int64_t>(pTbData_.size()) < needed) {
            pTbData_.assign(static_cast<size_t>(needed), 0);
        }
        if (!pTbData_.empty()) {
            for (int j = 0; j < count && !pTbFields_.empty(); ++j) {
                const tables::ColTableFieldInfo& col = columns[j];
                const DBTableField& f = pTbFields_[static_cast<size_t>(j)];
                size_t width = static_cast<size_t>(std::max(col.width, 0));
                for (int64_t r = 0; r < tbDataRecords; ++r) {
                    // Column values lie one after another by column and are spread over the rows
                    // here. With a record size of 14 and offset 4, row 2 goes to byte 2 * 14 + 4 =
                    // 32.
                    uint8_t* to = pTbData_.data() + r * tbRecordSize + f.offset;
                    if (col.values && r < col.row_count) {
                        std::memcpy(to, col.values + r * static_cast<int64_t>(width), width);
                    } else {
                        // A column without values, or with fewer rows than the table, is filled
                        // with zeros, which also wipes what an earlier answer left in the reused
                        // buffer.
                        std::memset(to, 0, width);
                    }
                }
            }
        }
    } else {
        // A model of neither kind offers no fields, though the old array may still be allocated.
        count = 0;
    }
    tbFields = count;
}

// The table packet is made on first use and refilled afterwards, so holders of it see the new
// data; clearData drops it, and the next call makes another.
void SDBQueryDataPacket::updateTbDataWithTimerChangeCounter(bool keepChangeCounters) {
    if (!tablePacket_) tablePacket_ = std::make_shared<ZHFCTableBasePacket>();
    tablePacket_->setTbData(*this, keepChangeCounters);
}

// Looked up anew on each call and not stored. Null before a group was set by doReceive or
// awaitAnswer; the group is borrowed and must still exist when this is called.
tables::CSqlEngineClient* SDBQueryDataPacket::getEngineClient() const {
    return pEngineGroup_ ? pEngineGroup_->GetQuery(queryIndex_) : nullptr;
}

DBTableField* SDBQueryDataPacket::getTbFieldsPointer(int32_t* count) {
    // After an error the array may still hold the fields of the last good answer, so they are
    // withheld.
    if (update_ == tables::kUpdateError || pTbFields_.empty()) {
        if (count) *count = 0;
        return nullptr;
    }
    if (count) *count = static_cast<int32_t>(tbFields);
    return pTbFields_.data();
}

// Row tables return the client's own records, so the pointer depends on the client keeping them;
// column tables return the packet's buffer. The size is record size times rows, for example 14 * 3
// = 42, and stays 0 on the paths that return null.
uint8_t* SDBQueryDataPacket::getTbDataPointer(int32_t* size) {
    if (size) *size = 0;
    if (update_ == tables::kUpdateError) return nullptr;
    if (tbModelType >= 0 && tbModelType <= tables::kModelFull) {
        tables::CSqlEngineClient* client = getEngineClient();
        if (client == nullptr) return nullptr;
        int count = 0;
        uint8_t* records = client->GetRecords(&count);
        tbRecordSize = client->GetRecordSize();
        if (size) *size = static_cast<int32_t>(tbRecordSize * count);
        return records;
    }
    if (tbModelType == tables::kModelColumn) {
        if (pTbData_.empty()) return nullptr;
        if (size) *size = static_cast<int32_t>(tbRecordSize * tbDataRecords);
        return pTbData_.data();
    }
    return nullptr;
}

// Gathers what RowFlags::write needs to produce cell flags row by row. On an error, for a table
// that is not a row table, or without records or fields, it returns the defaults. tbDataSize is
// set before the buffer is tested, so a call with a null buffer still measures the record.
SDBQueryDataPacket::RowFlags SDBQueryDataPacket::rowFlags(uint8_t* buffer, int64_t capacity) {
    tbDataSize = 0;
    RowFlags out;
    tables::CSqlEngineClient* client = getEngineClient();
    if (update_ == tables::kUpdateError || client == nullptr || tbModelType < 0 ||
        tbModelType > tables::kModelFull)
        return out;
    int fieldCount = 0;
    tables::TableFieldBaseInfo* fields = client->GetFields(&fieldCount);
    tbRecordSize = client->GetRecordSize();
    int rowCount = 0;
    if (client->GetRecords(&rowCount) == nullptr || fields == nullptr || fieldCount <= 0) return out;
    // End of the last field: offset 12 and width 2 give 14. This relies on the last field lying
    // furthest back in the record.
    tbDataSize = fields[fieldCount - 1].offset + fields[fieldCount - 1].width;
    if (buffer == nullptr) return out;
    out.fields = fields;
    out.fieldCount = fieldCount;
    out.recordSize = static_cast<uint32_t>(tbRecordSize);
    out.buffer = buffer;
    out.capacity = capacity;
    // Stops at the first field with flags. If there is none, write can zero a row without looking
    // at the record.
    for (int f = 0; f < fieldCount && !out.anyFlag; ++f) out.anyFlag = fields[f].has_flag != 0;
    return out;
}

// One byte per cell, rows one after another. With 5 fields, row 3 starts at 15; a capacity of 17
// leaves room for 2 of its cells, and a row starting at or beyond the capacity writes nothing.
void SDBQueryDataPacket::RowFlags::write(int64_t row, const uint8_t* record) const {
    const int64_t first = row * fieldCount;
    const int64_t cells = std::min<int64_t>(fieldCount, capacity - first);
    if (cells <= 0) return;
    uint8_t* out = buffer + first;
    if (!anyFlag) {
        std::memset(out, 0, static_cast<size_t>(cells));
        return;
    }
    for (int64_t f = 0; f < cells; ++f)
        out[f] = fields[f].has_flag ? tables::GetRecordFlags(record, recordSize, &fields[f]) : 0;
}

void SDBQueryDataPacket::getTbDataFlags(uint8_t* buffer, int64_t capacity) {
    if (tbModelType >= 0 && tbModelType <= tables::kModelFull) {
        // Also refreshes tbRecordSize, which the loop below uses to step through the records, and
        // establishes that there is a client to ask for them.
        const RowFlags flags = rowFlags(buffer, capacity);
        if (!flags) return;
        int rowCount = 0;
        const uint8_t* records = getEngineClient()->GetRecords(&rowCount);
        const int fieldCount = flags.fieldCount;
        // Every cell of every push: zeros at once, then the fields that carry flags.
        const int64_t cells = std::min<int64_t>(static_cast<int64_t>(rowCount) * fieldCount, capacity);
        if (cells > 0) std::memset(buffer, 0, static_cast<size_t>(cells));
        for (int f = 0; f < fieldCount && flags.anyFlag; ++f) {
            if (!flags.fields[f].has_flag) continue;
            for (int r = 0; r < rowCount; ++r) {
                int64_t at = static_cast<int64_t>(r) * fieldCount + f;
                // Within one field the position grows with the row, so once one cell is past the
                // buffer the later rows are too. The next field starts again from row 0.
                if (at >= capacity) break;
                const uint8_t* record = records + static_cast<int64_t>(r) * tbRecordSize;
                buffer[at] = tables::GetRecordFlags(record, flags.recordSize, &flags.fields[f]);
            }
        }
        return;
    }
    tbDataSize = 0;
    tables::CSqlEngineClient* client = getEngineClient();
    if (update_ == tables::kUpdateError || client == nullptr) return;
    if (tbModelType == tables::kModelColumn) {
        int columnCount = 0;
        tables::ColTableFieldInfo* columns = client->GetColFieldInfos(&columnCount);
        // Clears the whole buffer and not just the table's cells, so it reads as zeros even when
        // the column information turns out to be missing.
        if (buffer && capacity > 0) std::memset(buffer, 0, static_cast<size_t>(capacity));
        if (buffer == nullptr || columns == nullptr || columnCount <= 0 || columns[0].row_count == 0) return;
        for (int64_t r = 0; r < columns[0].row_count; ++r) {
            for (int c = 0; c < columnCount; ++c) {
                int64_t at = r * columnCount + c;
                // The first column sets the number of rows. A column that is shorter or has no
                // flags keeps the zeros written above.
                if (at < capacity && columns[c].flags && r < columns[c].row_count)
                    buffer[at] = columns[c].flags[r];
            }
        }
    }
}

// Reads the description fields straight from the client and copies nothing, so the pointer is
// borrowed. The count is 0 on the paths that return null.
tables::TableFieldBaseInfo* SDBQueryDataPacket::getTbDescriptFieldsPointer(int32_t* count) const {
    if (count) *count = 0;
    tables::CSqlEngineClient* client = getEngineClient();
    if (update_ == tables::kUpdateError || client == nullptr) return nullptr;
    int n = 0;
    tables::TableFieldBaseInfo* fields = client->GetDscFields(&n);
    if (fields == nullptr) return nullptr;
    if (count) *count = n;
    return fields;
}

tables::DscData* SDBQueryDataPacket::getDescriptDataByFieldName(const char* name) const {
    tables::CSqlEngineClient* client = getEngineClient();
    if (update_ == tables::kUpdateError || client == nullptr || name == nullptr) return nullptr;
    return client->GetDscDataByName(name);
}

// The second argument is not used; the key alone selects the picture. The length is set to 0
// first, so a caller that gets null also gets a length of 0.
const uint8_t* SDBQueryDataPacket::getPicture(int64_t key, int64_t, int64_t* length) const {
    if (length) *length = 0;
    tables::CSqlEngineClient* client = getEngineClient();
    if (update_ == tables::kUpdateError || client == nullptr) return nullptr;
    int n = 0;
    const uint8_t* bytes = client->GetPicture(key, &n);
    if (bytes && length) *length = n;
    return bytes;
}

// The value points at a cell inside a record, which holds a descriptor and not the bytes
// themselves; the descriptor is loaded first and then resolved to data and length. No client is
// looked up, so the record must still be in memory.
const uint8_t* SDBQueryDataPacket::getBinaryData(const uint8_t* value, int32_t* length) const {
    if (length) *length = 0;
    if (update_ == tables::kUpdateError || value == nullptr) return nullptr;
    tables::VFieldDef def = tables::LoadVField(value);
    int n = 0;
    const uint8_t* bytes = tables::GetVFieldData(&def, &n);
    if (bytes == nullptr) return nullptr;
    if (length) *length = n;
    return bytes;
}

// Answers 0 without a client. It does not test update_, so the count is the client's own even
// after an error.
int32_t SDBQueryDataPacket::getTbStyles() const {
    tables::CSqlEngineClient* client = getEngineClient();
    return client ? static_cast<int32_t>(client->GetStyleCount()) : 0;
}

// Like getTbStyles it goes by the client alone. The bytes belong to the client, and length is 0
// when there are none.
const uint8_t* SDBQueryDataPacket::getStyleContentByIndex(int64_t index, int* length) const {
    if (length) *length = 0;
    tables::CSqlEngineClient* client = getEngineClient();
    if (client == nullptr) return nullptr;
    int n = 0;
    const uint8_t* bytes = client->GetStyleContent(index, &n);
    if (bytes && length) *length = n;
    return bytes;
}

}  // namespace connection
