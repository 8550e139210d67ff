// A provider's requests through its query packet, the answers it takes from it, the completions
// waiting for them and the change counters that make changed cells flash.
#include "data/ZEDataProvider.h"

#include "connect/INetHalvexClient.h"
#include "data/ProviderBindingEcho.h"
#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataValue.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/script/ScriptObject.h"
#include "tables/QueryErrorCode.h"

#include <algorithm>

namespace data {

namespace {

// Slides needle along text and tries each offset where it still fits, so a needle longer than the
// text never matches.
bool containsNoCase(std::string_view text, std::string_view needle) {
    if (needle.size() > text.size()) return false;
    for (size_t i = 0; i + needle.size() <= text.size(); ++i)
        if (platform::asciiStartsWithIgnoreCase(text.substr(i), needle)) return true;
    return false;
}

}  // namespace

HX_CLASS(ZEJSCallbackInfo) {
    c.declare({
        property("function", &ZEJSCallbackInfo::function),
    });
}

// Gives null when the function name is empty or not a string, or when there is no script object,
// and the caller treats that as a refused request. The owner goes first in the argument list; then
// come an array's elements in order, or a single non-nil value as one argument.
std::shared_ptr<ZEJSCallbackInfo> ZEJSCallbackInfo::jscallbackWithJSCallback(
    const platform::Value& function, const std::shared_ptr<platform::Object>& scriptObject,
    const platform::Value& parameters, const std::shared_ptr<platform::Object>& owner) {
    if (!function.isString() || function.string().empty() || !scriptObject) return nullptr;
    auto info = std::make_shared<ZEJSCallbackInfo>();
    info->scriptObject = scriptObject;
    info->function = function.string();
    // The owner's slot is filled even when there is no owner, so the caller's own parameters keep
    // their positions from the second argument on.
    info->parameters.push_back(owner ? platform::Value(owner) : platform::Value::null());
    if (parameters.isArray()) {
        for (const platform::Value& v : parameters.array()) info->parameters.push_back(v);
    } else if (auto script = parameters.objectAs<platform::ScriptObject>()) {
        // A script array: its length and elements in order.
        int64_t length = script->valueForKey("length").longLongValue();
        for (int64_t i = 0; i < length; ++i) info->parameters.push_back(script->valueForKey(std::to_string(i)));
    } else if (!parameters.isNil()) {
        info->parameters.push_back(parameters);
    }
    return info;
}

// The target is held weakly, so a callback whose object has gone is dropped quietly. A script
// object is called by method name; another object is called only if it responds to the selector.
void ZEJSCallbackInfo::call() const {
    auto target = scriptObject.lock();
    if (!target) return;
    if (auto script = std::dynamic_pointer_cast<platform::ScriptObject>(target)) script->callMethod(function, parameters);
    else if (target->respondsToSelector(function)) target->performSelector(function, parameters);
}

// Sends status 2 through the packet as the provider goes away, but only while the page still
// allows requests. If the owner has already gone, ownerPage() is null and nothing is committed.
ZEDataProvider::~ZEDataProvider() {
    log("dealloc", "name:" + name_ + " ...");
    if (!packet_) return;
    packet_->setOperateStatus(2);
    auto page = ownerPage();
    if (page && page->isAllowRequest()) packet_->commitQuery();
}

void ZEDataProvider::log(const char* method, const std::string& text) const {
    platform::AppLog::write(platform::AppLog::className(typeid(*this)), this, method, text);
}

// Null when the owner has gone, when it does not implement ZEDataProviderOwner, or when it has no
// page. Callers must test the result.
std::shared_ptr<ZEDataProviderPage> ZEDataProvider::ownerPage() const {
    auto owner = owner_.lock();
    auto* host = dynamic_cast<ZEDataProviderOwner*>(owner.get());
    return host ? host->providerPage() : nullptr;
}

void ZEDataProvider::setQueryDataPacket(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    packet_ = packet;
    if (!packet) return;
    // The packet holds its listener weakly: only a shared provider can be called back.
    auto self = std::static_pointer_cast<ZEDataProvider>(weak_from_this().lock());
    // The weak pointer is empty for a provider that no shared_ptr owns, and also while a
    // constructor runs. The packet stays set in that case, but no listener is registered on it.
    if (!self) {
        log("setQueryDataPacket:", "not a shared object: no answers");
        return;
    }
    packet->setAnswerListener(self);
}

// Checks the preconditions, builds the statement, has it parsed and then commits it. False means
// that a check failed, the syntax was bad or the connection was still being awaited; true can also
// mean that the callback held the request back.
bool ZEDataProvider::executeReader() {
    // Forgets the failure of an earlier call. askForAnswer() reads this field after the call as
    // "this statement failed", so a leftover value would complete a good request at once.
    errorRequest_.reset();
    // Kept as a flag so that a missing packet and a missing model are both logged before the call
    // gives up.
    bool ready = true;
    if (!packet_) {
        log("executeReader", "在请求数据前先执行setQueryDataPacket()！！！");
        ready = false;
    }
    if (!sqlmodel_ || sqlmodel_->empty()) {
        log("executeReader", "在请求数据前先执行setSQLModel()！！！");
        ready = false;
    }
    if (!ready) return false;
    auto callback = callback_.lock();
    // Runs before the checks on required parameters, so values the callback fills in here count
    // for them. A refusal ends the request without setting an error.
    if (callback && !callback->setSqlParameter(*this)) return false;
    // Each listed name needs a non-empty value. With no parameter set at all, the first name
    // already stops the request.
    if (notNilSet_) {
        for (const std::string& name : *notNilSet_) {
            const platform::Value* v = sdb_ ? sdb_->find(name) : nullptr;
            if (!v || v->isNil() || v->stringValue().empty()) return false;
        }
    }
    if (sdb_) {
        const platform::Value* code = sdb_->find("zelkcode");
        // Stops only when zelkcode is present but nil or empty; a statement whose parameters lack
        // it altogether goes on.
        if (code && (code->isNil() || code->stringValue().empty())) return false;
    }

    std::string text = stringsqlByReceiveXAction(sqlmodel_).value_or("");
    // The page's latency is added only to subscriptions that do not state their own. The leading
    // space in the needle keeps a longer word that merely ends in "latency(" from counting as one.
    if (subscribe && !containsNoCase(text, " latency(")) {
        if (auto page = ownerPage(); page && page->latency() > 0)
            text += " latency(" + std::to_string(page->latency()) + ")";
    }
    packet_->setStringSQL(text);
    packet_->setQuerySQL(text);
    auto phase = packet_->getSDBPhase();
    // Rows are set only when both ends were given. A non-zero queryCount then replaces the range:
    // with queryCount 20 the call is setRow(-20, -1), whatever beginRow_ and endRow_ hold.
    if (phase && beginRow_ != kUnset && endRow_ != kUnset) {
        if (queryCount != 0) phase->setRow(-queryCount, -1);
        else phase->setRow(beginRow_, endRow_);
    }
    if (phase && beginCol_ != kUnset && endCol_ != kUnset) phase->setCol(beginCol_, endCol_);
    // Printing the request doubles as the syntax check: no text back means the statement did not
    // parse.
    std::optional<std::string> request = phase ? phase->makeSDBQueryRequest() : std::nullopt;
    if (!request) {
        log("executeReader", "name:" + name_ + " 语法解析失败！！！sql=> " + text + " code=" +
                                 std::to_string(tables::kQueryErrorSyntax));
        // These two are set before failWithoutAnswer(), because it runs the query callback at once
        // and that may read them.
        errorInfo = "语法解析失败！";
        errorRequest_ = "语法解析失败:" + text;
        failWithoutAnswer(tables::kQueryErrorSyntax);
        return false;
    }
    hasUnionCollect_ = containsNoCase(*request, " UNION_COLLECT");
    // Nothing is sent here, yet the request counts as made. The packet already carries the new
    // text, so a later commit, such as one from changeQueryStatusTo(), works with it.
    if (callback && !callback->queryIsAllowRequestState()) {
        requestFlag_ = true;
        return true;
    }
    // While the connection is awaited the call reports false and leaves requestFlag_ as it was.
    if (packet_->commitQuery() == HalvexBase::INetHalvexClient::kWaitingForVConn) return false;
    requestFlag_ = true;
    return true;
}

// Whether the request as the engine sends it is still the one last sent (the printed statement: the
// text set on the packet is the template's, spacing and all), and its answer is held.
bool ZEDataProvider::answerHeldFor(const std::optional<std::string>& sentBefore) const {
    if (!sentBefore || !table_ || !packet_) return false;
    auto phase = packet_->getSDBPhase();
    std::optional<std::string> request = phase ? phase->makeSDBQueryRequest() : packet_->getStringSQL();
    return request && platform::asciiEqualsIgnoreCase(*sentBefore, *request);
}

// An answer the engine already holds comes back inside the commit itself, before a completion could
// be filed under its text: it counts as held.
std::optional<std::string> ZEDataProvider::askForAnswer(bool* answered) {
    // Must be read before executeReader(), which puts the new text on the packet and may send it.
    // Read afterwards, it could be compared with itself and a fresh request taken for one already
    // answered.
    std::optional<std::string> before = packet_ ? packet_->stringQuery() : std::nullopt;
    // doQuery() raises this count and records the text it answered. Both are checked after the
    // call, so an answer to some other statement arriving meanwhile does not count as this one's.
    const uint64_t answersBefore = answerCount_;
    executeReader();
    std::optional<std::string> now = packet_ ? packet_->getStringSQL() : std::nullopt;
    if (!now || now->empty()) return std::nullopt;
    // A statement that does not parse is never sent: its failure is the answer.
    *answered = errorRequest_.has_value() || answerHeldFor(before) ||
                (answerCount_ != answersBefore && answeredText_ == now);
    return now;
}

// The completion runs before this returns if the answer is already there; otherwise doQuery() runs
// it later. False means the packet has no statement text, and the completion is then dropped
// without being run.
bool ZEDataProvider::executeReaderWithCallback(Completion completion) {
    bool answered = false;
    std::optional<std::string> now = askForAnswer(&answered);
    if (!now) return false;
    if (answered) {
        if (completion) completion(*this);
        return true;
    }
    // Filed under the statement text, so asking again with the same text while one is waiting
    // replaces the earlier completion.
    completions_[*now] = std::move(completion);
    return true;
}

bool ZEDataProvider::executeReaderWithJSCallback(const platform::Value& function,
                                                 const std::shared_ptr<platform::Object>& scriptObject,
                                                 const platform::Value& parameters) {
    auto info = ZEJSCallbackInfo::jscallbackWithJSCallback(function, scriptObject, parameters, weak_from_this().lock());
    if (!info) return false;
    bool answered = false;
    std::optional<std::string> now = askForAnswer(&answered);
    if (!now) return false;
    if (answered) {
        info->call();
        return true;
    }
    scriptCompletions_[*now] = std::move(info);
    return true;
}

std::optional<std::string> ZEDataProvider::getStringQuery() const {
    // After a syntax failure this gives the failure message with the rejected statement, ahead of
    // whatever the packet last sent.
    if (errorRequest_) return errorRequest_;
    return packet_ ? packet_->stringQuery() : std::nullopt;
}

// Callers count rows from 0 and the request counts from 1: (0, 49) is stored as 1 and 50. Negative
// values pass unchanged, so they keep their special meaning.
void ZEDataProvider::setQueryDataRow(int64_t begin, int64_t end) {
    beginRow_ = begin >= 0 ? begin + 1 : begin;
    endRow_ = end >= 0 ? end + 1 : end;
}

void ZEDataProvider::setQueryDataCol(int64_t begin, int64_t end) {
    beginCol_ = begin >= 0 ? begin + 1 : begin;
    endCol_ = end >= 0 ? end + 1 : end;
}

// Turns the table's 1-based rows back into 0-based ones. Without a table the outputs are left
// untouched, so callers should give them starting values; null pointers are skipped.
void ZEDataProvider::getBeginRow(int64_t* begin, int64_t* end, int64_t* fixed) const {
    if (!table_) return;
    if (begin) *begin = table_->firstRow - 1;
    if (end) *end = table_->endRow - 1;
    if (fixed) *fixed = table_->fixedRow() - 1;
}

void ZEDataProvider::getBeginCol(int64_t* begin, int64_t* end, int64_t*) const {
    if (!table_) return;
    if (begin) *begin = table_->firstCol - 1;
    if (end) *end = table_->endCol - 1;
}

void ZEDataProvider::changeQueryStatusTo(int64_t status, bool immediatelyApply) {
    if (!packet_) return;
    // A status outside 0 to 2 is ignored, but the commit below still happens when asked for, so
    // such a value just sends the request again as it stands.
    if (status >= 0 && status <= 2) packet_->setOperateStatus(status);
    if (immediatelyApply) packet_->commitQuery();
}

int8_t ZEDataProvider::queryStatus() const {
    if (!packet_) return -1;
    int64_t status = packet_->operateStatus();
    return status >= 0 && status <= 2 ? static_cast<int8_t>(status) : int8_t{-1};
}

void ZEDataProvider::tellQueryCallback() {
    if (auto callback = callback_.lock()) callback->queryCallback(*this, updateState_);
}

// Builds the feed by hand because sourceFeed() gives an empty one when there is no table, and the
// sources would then not be cleared. State and code are set first so that the sources and the
// callback see them.
void ZEDataProvider::failWithoutAnswer(int32_t code) {
    updateState_ = kStateError;
    errorCode_ = code;
    SourceFeed feed;
    feed.clear = true;
    feedDataSources(feed);
    tellQueryCallback();
}

// Takes over the table and works out the state; feeding the sources is left to doQuery(). An
// answer from a packet that has since been replaced is ignored.
void ZEDataProvider::doReceive(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    if (!packet || packet != packet_) return;
    packet->updateTbDataWithTimerChangeCounter(true);
    table_ = packet->getTablePacket();
    updateState_ = kStateUnknown;
    errorCode_ = 0;
    if (!table_) return;
    const int64_t code = table_->update;
    if (code == -1) {
        updateState_ = kStateError;
        errorInfo = table_->errorInfo.value_or("");
        errorCode_ = packet->errorCode();
    } else if (code >= 0 && code <= 4) {
        // Update codes 0 to 4 become states 2 to 6, so an update of 3 is stored as 5. The
        // numbering of the state constants must keep this offset.
        updateState_ = static_cast<uint8_t>(code + 2);
    } else {
        log("doReceive:", "有新的未处理的状态哦！！！state:" + std::to_string(code));
        errorInfo = "有新的未处理的状态哦！！！";
    }
}

std::string ZEDataProvider::failureText() const {
    return errorInfo.empty() ? "错误码 " + std::to_string(errorCode_) : errorInfo;
}

// Sources are fed and the query callback told before the waiting completions run, so a completion
// finds them already up to date. Without a statement text the answer is still counted, but no
// completion can be looked up.
void ZEDataProvider::doQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    if (!packet || packet != packet_) return;
    synchroDataSource();
    std::optional<std::string> text = packet_->getStringSQL();
    ++answerCount_;
    answeredText_ = text;
    if (!text) return;
    // Taken out before they run: a completion may ask again for the same text.
    if (auto found = completions_.find(*text); found != completions_.end()) {
        Completion completion = std::move(found->second);
        completions_.erase(found);
        if (completion) completion(*this);
    }
    if (auto found = scriptCompletions_.find(*text); found != scriptCompletions_.end()) {
        auto info = std::move(found->second);
        scriptCompletions_.erase(found);
        if (info) info->call();
    }
}

ZEDataProvider::SourceFeed ZEDataProvider::sourceFeed() const {
    SourceFeed feed;
    if (!table_) return feed;
    feed.quietClear = updateState_ == kStateComplete;
    // An error or an empty result clears the sources and sends no cells. Otherwise changedCells_
    // is used if it names some, and the table's own list of updated cells if not.
    feed.clear = updateState_ == kStateError || table_->tbTotalRows <= 0;
    if (!feed.clear) feed.cells = changedCells_ && !changedCells_->empty() ? *changedCells_ : table_->updatedCells();
    return feed;
}

void ZEDataProvider::feedDataSources(const SourceFeed& feed) {
    // A data source may leave the list while it is fed.
    auto sources = dataSources_;
    for (const auto& weak : sources)
        if (auto source = weak.lock()) feedDataSource(*source, feed);
}

void ZEDataProvider::synchroDataSource() {
    if (!table_) return;
    feedDataSources(sourceFeed());
    tellQueryCallback();
    // Dropped only after the sources and the callback have run, so both can still use it. The next
    // answer then starts without these cells.
    changedCells_.reset();
}

std::vector<int64_t> ZEDataProvider::allCells() const {
    std::vector<int64_t> cells;
    if (!table_) return cells;
    const int64_t columns = numberOfColumns();
    // Also protects the clamp below, which needs its upper bound not to be less than 0.
    if (columns <= 0 || table_->tbTotalRows <= 0) return cells;
    // The rows held, not every row the server counts: the others have no values to give.
    const int64_t held = std::clamp<int64_t>(table_->tbRows, 0, table_->tbTotalRows);
    cells.reserve(static_cast<size_t>(held * columns));
    for (int64_t k = 0; k < held; ++k) {
        // In ascending row order; the held rows' numbers as the table gives them.
        const int64_t r = table_->reverseOrder ? table_->tbTotalRows - (held - 1 - k) : k + table_->firstRow - 1;
        if (r < 0 || r >= table_->tbTotalRows) continue;
        // A cell's number is its row times the column count plus its column: with 3 columns, row 2
        // and column 1 give 7.
        for (int64_t c = 0; c < columns; ++c) cells.push_back(r * columns + c);
    }
    return cells;
}

// A new source is fed the held cells at once instead of waiting for the next answer. Adding one
// that is already listed does nothing, and it is not fed again. Sources that have gone are removed
// on the way.
void ZEDataProvider::addDataSource(const std::shared_ptr<ZEDataSource>& source) {
    if (!source) return;
    std::erase_if(dataSources_, [](const auto& w) { return w.expired(); });
    for (const auto& weak : dataSources_)
        if (weak.lock() == source) return;
    dataSources_.push_back(source);
    SourceFeed feed;
    feed.cells = allCells();
    feedDataSource(*source, feed);
}

void ZEDataProvider::removeDataSource(const std::shared_ptr<ZEDataSource>& source) {
    std::erase_if(dataSources_, [&](const auto& w) { return w.expired() || w.lock() == source; });
}

void ZEDataProvider::querySQL() { log("querySQL", ""); }

// The first change closes the gate and posts one group commit to the main loop. Further changes
// find the gate closed and return, so a burst of them shares that commit. The page is held weakly,
// as it may be gone by the time the loop runs.
void ZEDataProvider::closeRequestGate() {
    auto page = ownerPage();
    if (!page || !page->isAllowRequest()) return;
    page->setIsAllowRequest(false);
    std::weak_ptr<ZEDataProviderPage> weak = page;
    platform::RunLoop::main().post([weak] {
        if (auto p = weak.lock()) p->CommitPageGroupRequest();
    });
}

// The value is stored first, so the callback and the request both work with the new one. Only
// paths under "sdb." ask for data again: "sdb.code" does, while "name" is just stored.
void ZEDataProvider::takeBoundValue(const std::string& path, const platform::Value& value, const platform::Value& old) {
    setValueForKeyPath(value, path);
    if (auto callback = callback_.lock()) callback->parameterChanged(*this, path, value, old);
    if (!platform::asciiStartsWithIgnoreCase(path, "sdb.")) return;
    // This calls the table packet's own reset(), not the shared pointer's, and it comes before the
    // new request so that an answer arriving within the commit is not wiped.
    if (auto held = getTablePacket()) held->reset();
    executeReader();
}

// Closes the request gate before anything else, even for changes that turn out to be ignored.
// Changes from a data source go to the binding's destination path; other changes go to the
// opposite end of the binding.
void ZEDataProvider::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                            const platform::KeyValueChange& change, void* context) {
    closeRequestGate();
    // The cast is unchecked: observers must be registered with a ZEProviderBinding or null as
    // their context.
    auto* binding = static_cast<ZEProviderBinding*>(context);
    platform::Value value = change.newValue;
    if (object && object->isKindOfClass("ZEDataSource")) {
        if (!binding || binding->destPath().empty()) return;
        const std::string path = binding->destPath();
        platform::Value old = valueForKeyPath(path);
        // A cell is replaced by its text, and a cell without text becomes nil.
        if (auto cell = value.objectAs<ZEDataValue>()) value = cell->text ? platform::Value(*cell->text) : platform::Value();
        // Compared as text, with nil told apart from an empty string, so a change between those
        // two still goes through.
        if (old.stringValue() == value.stringValue() && old.isNil() == value.isNil()) return;
        takeBoundValue(path, value, old);
        return;
    }
    if (!binding) return;
    const std::string path = binding->srcProp() == keyPath ? binding->destProp() : binding->srcProp();
    if (IsEchoOfOwnWrite(*binding)) return;
    const std::string head = path.substr(0, path.find('.'));
    // Only the part before the first dot is checked. "sdb" is let through by name, so
    // "sdb.zelkcode" passes without a declared property of that name.
    if (path.empty() || (!objectClass().property(head) && !platform::asciiEqualsIgnoreCase(head, "sdb"))) return;
    platform::Value old = valueForKeyPath(path);
    // An unchanged value stops here, which also keeps a two-way binding from passing the same
    // value back and forth.
    if (old == value) return;
    takeBoundValue(path, value, old);
    if (!platform::asciiStartsWithIgnoreCase(path, "sdb.")) binding->setChanged(false);
}

// Runs the given number of ticks and feeds their cells in one go; a cell touched by several ticks
// is listed several times. If no cell was touched, the state stays as it was. The query callback
// is not told.
bool ZEDataProvider::decrementChangeCounter(int64_t times) {
    if (!table_) return false;
    SourceFeed feed;
    for (int64_t i = 0; i < times; ++i) {
        std::vector<int64_t> cells = table_->doTimerRefresh();
        feed.cells.insert(feed.cells.end(), cells.begin(), cells.end());
    }
    if (feed.cells.empty()) return false;
    updateState_ = kStateCountersTicked;
    feedDataSources(feed);
    return true;
}

// Row and column count from 0 over the whole result, but the counters cover only the held rows.
// With firstRow 101, row 104 is held row 4; with 5 fields, column 2 is then counter 22.
int8_t ZEDataProvider::timerChangeCounterAtRow(int64_t row, int64_t column) const {
    if (!table_) return -1;
    const uint8_t* counters = table_->getTimerChangeCounter();
    if (!counters || row < 0 || column < 0 || row >= table_->tbTotalRows || column >= table_->tbFields) {
        log("timerChangeCounterAtRow:atColumn:", "无效参数！");
        return -1;
    }
    int64_t held = row + 1 - table_->firstRow;
    // A valid row outside the held window gives -1 without a log line.
    if (held < 0 || held >= table_->tbRows) return -1;
    return static_cast<int8_t>(counters[held * table_->tbFields + column]);
}

// Gives 0 for a missing table, an unknown field or a row out of range, where the version taking a
// column number gives -1. A row that exists but is not held still comes back as -1.
int8_t ZEDataProvider::timerChangeCounterAtRow(int64_t row, std::string_view field) const {
    if (!table_ || field.empty() || row < 0 || row >= table_->tbTotalRows) return 0;
    int64_t column = columnOf(field);
    return column < 0 ? int8_t{0} : timerChangeCounterAtRow(row, column);
}

bool ZEDataProvider::valueChangedAtRow(int64_t heldRow, std::string_view field) const {
    return valueChangedAtRow(heldRow, std::vector<std::string>{std::string(field)});
}

// The row here is an index into the held rows, unlike timerChangeCounterAtRow(), which takes a row
// of the whole result. One field is enough, and its counter must equal kCellFlashCount exactly;
// any other non-zero value does not count.
bool ZEDataProvider::valueChangedAtRow(int64_t heldRow, const std::vector<std::string>& fields) const {
    if (!table_ || heldRow < 0 || heldRow >= table_->tbRows) return false;
    const uint8_t* counters = table_->getTimerChangeCounter();
    if (!counters) return false;
    for (const std::string& field : fields) {
        int64_t column = columnOf(field);
        if (column >= 0 && counters[heldRow * table_->tbFields + column] == connection::kCellFlashCount)
            return true;
    }
    return false;
}

std::shared_ptr<connection::ZHFCTableBasePacket> ZEDataProvider::getTablePacket() const {
    // Asks the packet rather than table_, which is only brought up to date in doReceive(), so the
    // two can differ for a while.
    return packet_ ? packet_->getTablePacket() : nullptr;
}

std::optional<std::string> ZEDataProvider::getErrorMessage() const {
    if (!table_) return std::nullopt;
    int32_t count = 0;
    table_->getTbDescriptDataPointer(&count);
    // With no description rows there is no message to read; otherwise it comes from the first of
    // them.
    if (count <= 0) return std::nullopt;
    return table_->getDescriptDataStringAtRow(0, "ERRMSG", nullptr);
}

std::optional<std::string> ZEDataProvider::fixedKey() const {
    return table_ ? table_->stringFixedKey() : std::nullopt;
}
std::optional<std::string> ZEDataProvider::fixedKeyPath() const {
    return table_ ? table_->stringFixedKeyPath() : std::nullopt;
}
std::optional<std::string> ZEDataProvider::fixedKeyType() const {
    return table_ ? table_->stringFixedKeyType() : std::nullopt;
}

void ZEDataProvider::addReceivedXAction(const std::shared_ptr<platform::Object>& action) {
    if (action) receivedXActions_.push_back(action);
}

std::shared_ptr<platform::Object> ZEDataProvider::receiveXActionForKey(std::string_view key) const {
    for (const auto& action : receivedXActions_) {
        uint64_t id = action->valueForKey("actionID").unsignedLongLongValue();
        // Only actions whose ID has 0xA0 in bits 24 to 31 are considered: 0xA0000012 passes and
        // 0x10000012 does not. Among those the first with a matching key wins, so an earlier
        // action hides a later one with the same key.
        if (((id >> 24) & 0xff) != 0xA0) continue;
        platform::Value actionKey = action->valueForKeyPath("data.key");
        if (actionKey.isString() && platform::asciiEqualsIgnoreCase(actionKey.string(), key)) return action;
    }
    return nullptr;
}

// Writes the whole held table to the log: the fields, then each held row with its key, then the
// totals. It changes nothing in the provider.
void ZEDataProvider::test() {
    if (!table_) return;
    connection::ZHFCTableBasePacket& t = *table_;
    log("test", "---------------------------------------------------【(索引)字段名:类型:样式索引:dataflag:flags】 name=" +
                    name_ + " update=" + std::to_string(t.update));
    log("test", "sql:" + getStringQuery().value_or("(null)"));
    // Keeps the low 32 bits and pads to at least four digits: 10 prints as 000A and -1 as
    // FFFFFFFF.
    auto hex4 = [](int64_t v) {
        char b[24];
        std::snprintf(b, sizeof b, "%04llX", static_cast<unsigned long long>(v) & 0xffffffffULL);
        return std::string(b);
    };
    std::string header;
    for (int64_t c = 0; c < t.tbFields; ++c) {
        const connection::DBTableField* f = t.getTbFieldAtIndex(c);
        if (!f) continue;
        if (c % 5 == 0) header += "\n";
        std::string name = t.getFieldNameAtColumn(c, 0).value_or("");
        header += "(" + std::to_string(c) + ")" + name + ":" + hex4(f->type) + "," + std::to_string(f->style_index) + ":" +
                  hex4(f->attrs) + ":" + hex4(f->format) + ":" + t.getFieldStyleAtField(name.c_str()).value_or("(null)") +
                  " ";
    }
    log("test", "==>>表头：");
    log("test", header);
    for (int64_t i = 0; i < t.tbRows; ++i) {
        // The table's accessors take the row within the whole result, so the held index is shifted
        // by firstRow; the log heading shows the held index instead.
        int64_t row = t.firstRow - 1 + i;
        std::string line;
        for (int64_t c = 0; c < t.tbFields; ++c) {
            if (c % 5 == 0) line += "\n";
            line += "(" + std::to_string(c) + ")" + t.getFieldNameAtColumn(c, 0).value_or("") + ":[" +
                    t.getDataStringAtRow(row, c, nullptr).value_or("(null)") + "] ";
        }
        char head[64];
        std::snprintf(head, sizeof head, "==>>行数据： row:%03lld rowkey:", static_cast<long long>(i));
        log("test", head + t.getKeyDataStringAtRow(row).value_or("(null)"));
        log("test", line);
    }
    char tail[160];
    std::snprintf(tail, sizeof tail, "beginrow:%lld rows:%lld  totals:%lld  table:%p  key:", static_cast<long long>(t.firstRow),
                  static_cast<long long>(t.tbRows), static_cast<long long>(t.tbTotalRows), static_cast<const void*>(&t));
    log("test", tail + t.getKeyDataStringAtRow(0).value_or("(null)") + "; col " + std::to_string(t.firstCol) + " to " +
                    std::to_string(t.endCol) + ", cols:" + std::to_string(t.tbTotalCols) + ", fields:" +
                    std::to_string(t.tbFields) + " styles:" + std::to_string(t.tbStyles()));
}

}  // namespace data
