/*
 * Keeps a set of query packets and the query group that talks for them in step, in both
 * directions. Outgoing, a commit compares what each packet wants with what the group was last
 * told, passes on the differences and lets the host send them. Incoming, an answer from the link,
 * from the cache or made up for a failure goes through the same rounds over the packets, with
 * status_ at 1. A commit asked for in that time is only counted, and one commit follows when the
 * rounds end. Because listeners run during the rounds, the walks that call them use copies of the
 * packet list.
 */
#include "connect/SDBQueryEngine.h"

#include <sys/time.h>

#include <algorithm>
#include <cstring>
#include <ctime>

#include "connect/ClientNetworkFlux.h"
#include "connect/SDBPhasePacket.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngineHost.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "tables/CSqlEngineClientGroup.h"
#include "tables/CSqlEngineClientImp.h"
#include "tables/QueryErrorCode.h"

namespace connection {

// The strings are the names the members are declared under, apart from the C++ identifiers, so a
// renamed method must keep its string. The name of the one method here that takes an argument ends
// in a colon.
HX_CLASS(SDBQueryEngine) {
    c.declare({
        readonly("engineName", [](const SDBQueryEngine& e) { return e.engineName(); }),
        readonly("channel", [](const SDBQueryEngine& e) { return e.channel(); }),
        method("commit", &SDBQueryEngine::commit),
        method("recommit", &SDBQueryEngine::recommit),
        method("prepareCommit", &SDBQueryEngine::prepareCommit),
        method("removeAllQuery", &SDBQueryEngine::removeAllQuery),
        method("enableCommit:", &SDBQueryEngine::enableCommit),
    });
}

namespace {

// The resource of a group whose statements name no table.
constexpr const char* kCatalogueResource = "databases";

// A function-local static is built on first use, so the directory can be set or read whatever the
// order in which other static objects are initialised.
std::string& QueryCacheDir() {
    static std::string dir;
    return dir;
}

// Turns the mark a commit gave a query into the word its log line shows: unchanged, added, paused,
// resumed or deleted, and unknown for any other character.
const char* LogWord(char mark) {
    switch (mark) {
        case ' ':
            return "没变";
        case '+':
            return "新增";
        case '!':
            return "暂停";
        case '@':
            return "恢复";
        case '-':
            return "删除";
        default:
            return "未知";
    }
}

struct LocalTime {
    int hour, minute, second, millisecond;
};

// Local wall-clock time for log headings. Microseconds are cut, not rounded, to milliseconds:
// 123999 gives 123.
LocalTime Now() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    tm local{};
    time_t seconds = tv.tv_sec;
    localtime_r(&seconds, &local);
    return {local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(tv.tv_usec / 1000)};
}

// Keeps a statement that was never set apart from an empty one in the log.
std::string Text(const std::optional<std::string>& text) {
    return text ? *text : std::string("(null)");
}

// Looks only at the first count entries, so count must not exceed the size of the list. The caller
// takes it from a find over the same list, which keeps it in range.
bool Listed(const std::vector<int32_t>& indexes, size_t count, int32_t index) {
    return std::find(indexes.begin(), indexes.begin() + static_cast<std::ptrdiff_t>(count), index) !=
           indexes.begin() + static_cast<std::ptrdiff_t>(count);
}

}  // namespace

SDBQueryEngine::SDBQueryEngine() = default;

// An engine already destroyed explicitly is not torn down twice; destroy() sets the flag tested
// here.
SDBQueryEngine::~SDBQueryEngine() {
    if (!bDestroyed_) destroy();
    HXLOG("SDBQueryEngine dealloc class={} channel={}", className(), channel_);
}

// Builds a ready engine with no channel yet: -1 stands until setChannel is called. A given factory
// replaces the default group entirely, and if it returns null the engine exists without a group,
// which is why the other methods test pSqlClient_ before using it.
std::shared_ptr<SDBQueryEngine> SDBQueryEngine::initWithName(const std::string& name,
                                                             const std::string& remark,
                                                             const GroupFactory& makeGroup) {
    auto engine = std::make_shared<SDBQueryEngine>();
    engine->engineName_ = name;
    engine->engineRemark_ = remark;
    engine->channel_ = -1;
    engine->indexCounter_ = 0;
    if (makeGroup) {
        engine->pSqlClient_ = makeGroup();
    } else {
        engine->pSqlClient_ = tables::CreateSqlEngineClientGroup(100, 1);
        // Without the merging group the plain one serves: queries are then not shared on the server.
        if (engine->pSqlClient_ == nullptr) engine->pSqlClient_ = tables::CreateSqlEngineClientGroup(100, 0);
    }
    if (engine->pSqlClient_) engine->pSqlClient_->SetName(name.c_str());
    engine->bDestroyed_ = false;
    engine->bEnable_ = true;
    return engine;
}

// The flag is set and the group pointer nulled before any packet is destroyed, so an answer
// arriving from then on is dropped by receiveData. The list is moved to a local first, so the
// engine already shows no queries while the packets are torn down.
void SDBQueryEngine::destroy() {
    bDestroyed_ = true;
    if (pSqlClient_) tables::ReleaseSqlEngineClientGroup(pSqlClient_);
    pSqlClient_ = nullptr;
    auto packets = std::move(queryPacketArray_);
    queryPacketArray_.clear();
    for (auto& packet : packets) packet->destroy();
}

// Returns the same engine as long as the host's generation stays the same. When there is no host
// the pointer stays null, and the next call tries again because the test also covers a null
// engine.
std::shared_ptr<SDBQueryEngine> SDBQueryEngine::defaultEngine() {
    // A new host (a new connection manager) destroys the engines of the old one: make the default anew.
    static std::shared_ptr<SDBQueryEngine> engine;
    static uint64_t madeFor = 0;
    if (!engine || madeFor != SDBQueryEngineHost::generation()) {
        engine.reset();
        madeFor = SDBQueryEngineHost::generation();
        if (SDBQueryEngineHost* host = SDBQueryEngineHost::instance())
            engine = host->createQueryEngine("DefaultEnging", "");
    }
    return engine;
}

// ---- queries ----

int32_t SDBQueryEngine::createQuery(const std::string& name, const std::string& remark,
                                    const std::shared_ptr<platform::Object>& queryTarget) {
    // Takes the lowest free index, so the index of a removed query is used again. With 0, 1 and 3
    // in use the new query gets 2, yet it is appended last, at position 3.
    int32_t index = 0;
    while (getQueryWithIndex(index)) ++index;
    auto self = std::static_pointer_cast<SDBQueryEngine>(shared_from_this());
    queryPacketArray_.push_back(
        SDBQueryDataPacket::initQuery(name, remark, queryTarget, index, self));
    return index;
}

// Names are not checked for duplicates on creation; with two alike, the one created first is
// returned.
std::shared_ptr<SDBQueryDataPacket> SDBQueryEngine::getQueryWithName(const std::string& name) const {
    for (const auto& packet : queryPacketArray_)
        if (packet->queryName() == name) return packet;
    return nullptr;
}

// The result points into the vector itself, so it is valid only until a query is added or removed.
// getQueryWithIndex copies the shared pointer for callers that need the packet longer.
const std::shared_ptr<SDBQueryDataPacket>* SDBQueryEngine::findQuery(int32_t index) const {
    // Indices are handed out lowest free first and kept in order of creation, so a query mostly sits
    // at its own index: that slot is tried before the walk, which reads every packet.
    if (index >= 0 && static_cast<size_t>(index) < queryPacketArray_.size()) {
        // The slot is only a guess and is checked. If index 2 was reused and appended at position
        // 3, position 2 may hold index 3; the guess then fails and the walk finds the packet.
        const auto& hinted = queryPacketArray_[static_cast<size_t>(index)];
        if (hinted->queryIndex() == index) return &hinted;
    }
    for (const auto& packet : queryPacketArray_)
        if (packet->queryIndex() == index) return &packet;
    return nullptr;
}

std::shared_ptr<SDBQueryDataPacket> SDBQueryEngine::getQueryWithIndex(int32_t index) const {
    const auto* found = findQuery(index);
    return found ? *found : nullptr;
}

// Goes by place in creation order, not by query index; the two differ once an index has been
// reused.
std::shared_ptr<SDBQueryDataPacket> SDBQueryEngine::queryPacketAtIndex(int64_t position) const {
    if (position < 0 || position >= static_cast<int64_t>(queryPacketArray_.size())) return nullptr;
    return queryPacketArray_[static_cast<size_t>(position)];
}

// Compares addresses only and never reads through the pointer, so a packet that has since left the
// engine is simply not found. Null gives false.
bool SDBQueryEngine::owns(const SDBQueryDataPacket* packet) const {
    return packet && std::any_of(queryPacketArray_.begin(), queryPacketArray_.end(),
                                 [&](const auto& p) { return p.get() == packet; });
}

// Only records the wanted state; the group hears of it at the next commit, which compares
// operateStatus with queryStatus. removeQuery and restartQuery work the same way.
bool SDBQueryEngine::pauseQuery(const SDBQueryDataPacket* packet) {
    if (!owns(packet)) return false;
    const_cast<SDBQueryDataPacket*>(packet)->setOperateStatus(kSDBOperatePause);
    return true;
}

// The packet stays in the list, and can still be found by index or name, until a commit erases it.
bool SDBQueryEngine::removeQuery(const SDBQueryDataPacket* packet) {
    if (!owns(packet)) return false;
    const_cast<SDBQueryDataPacket*>(packet)->setOperateStatus(kSDBOperateRemove);
    return true;
}

// Only a paused query can be restarted, so one already marked for removal is not revived.
bool SDBQueryEngine::restartQuery(const SDBQueryDataPacket* packet) {
    if (!owns(packet) || packet->operateStatus() != kSDBOperatePause) return false;
    const_cast<SDBQueryDataPacket*>(packet)->setOperateStatus(kSDBOperateRun);
    return true;
}

// When the commit goes through, it has already erased the removed packets and the loop after it
// finds nothing. The list is empty on return in either case.
void SDBQueryEngine::removeAllQuery() {
    if (queryPacketArray_.empty()) return;
    for (auto& packet : queryPacketArray_) packet->setOperateStatus(kSDBOperateRemove);
    commit();
    // Packets the commit did not reach (no link, commits off, an answer being delivered) leave now:
    // their deletions wait in the group for the next commit, so the server stops them and a query
    // made again at the same index is not taken for the old one.
    for (auto& packet : queryPacketArray_)
        if (pSqlClient_ && packet->queryStatus() != kSDBOperateRemove)
            pSqlClient_->DeleteQuery(packet->queryIndex());
    queryPacketArray_.clear();
}

// Takes the group back to its start while the packets are locked. Blanking the remembered text
// afterwards makes the next commit see a changed statement for each running query and set it in
// the group again. Commits held back so far are forgotten.
void SDBQueryEngine::resetAllQuery() {
    if (pSqlClient_ == nullptr) return;
    status_ = 0;
    commitBufferCount_ = 0;
    lockQueryPackets();
    pSqlClient_->Reset();
    unlockQueryPackets();
    for (auto& packet : queryPacketArray_) packet->setStringQuery(std::string());
}

void SDBQueryEngine::lockQueryPackets() {
    for (auto& packet : queryPacketArray_) packet->lock();
}

void SDBQueryEngine::unlockQueryPackets() {
    for (auto& packet : queryPacketArray_) packet->unlock();
}

// ---- commits ----

int64_t SDBQueryEngine::commit() {
    SDBQueryEngineHost* host = SDBQueryEngineHost::instance();
    // These tests come before the one for a running delivery, so a commit asked for without a
    // link, without queries or with commits off is refused with -1 and not counted for later.
    if (host == nullptr || queryPacketArray_.empty() || host->getConnectStatus() != 1 || !bEnable_) return -1;
    // A delivery is running and its listeners may still change queries. The request is only
    // counted, and endDelivery makes one commit for however many were asked for.
    if (status_ == 1) {
        ++commitBufferCount_;
        return 0;
    }
    std::string* log = host->getQueryLogBuffer();
    if (log) {
        LocalTime t = Now();
        *log = fmt::format("Begin Query at channel={}, {}:{:02d}:{:02d}.{:03d}\n", channel_, t.hour, t.minute,
                           t.second, t.millisecond);
    }
    std::memset(chChangeFlag_, 0, sizeof chChangeFlag_);
    int64_t changes = 0;
    // The queries this commit asks an answer of, and the answers they had before it.
    std::vector<std::pair<std::shared_ptr<SDBQueryDataPacket>, uint64_t>> asked;
    // Marks fill positions 0 to 18 of the 20 bytes. The last byte stays zero from the memset, so
    // getChangeFlag gives a terminated string; later changes are still counted but leave no mark.
    auto mark = [&](char m) {
        if (changes <= 18) chChangeFlag_[changes] = m;
    };

    for (auto& packet : queryPacketArray_) {
        auto phase = packet->getSDBPhase();
        std::optional<std::string> text = phase ? phase->makeSDBQueryRequest() : std::nullopt;
        // A packet whose text is missing, empty or still contains '{' is passed over: it is
        // neither set in the group nor has its state compared, and it keeps its previous
        // last-change mark.
        if (!text || text->empty() || text->find('{') != std::string::npos) continue;
        packet->setLastChange(' ');
        char m = ' ';
        // Compared exactly: a literal whose letter case changed is a different query.
        if (packet->operateStatus() == kSDBOperateRun && packet->stringQuery() != text) {
            packet->setStringQuery(text);
            if (pSqlClient_) pSqlClient_->TrySetQuery(packet->queryIndex(), phase->getPhaseSentence());
            if (log) HXLOG("channel={},   index={}: {}", channel_, packet->queryIndex(), *text);
            packet->setLastChange('+');
            mark('+');
            ++changes;
            m = '+';
        }
        // operateStatus is the state wanted and queryStatus the one last told to the group. A
        // query given a new statement and also started here counts as two changes and leaves two
        // marks, '+' then '@', while its log line shows only '@'.
        if (packet->operateStatus() != packet->queryStatus()) {
            switch (packet->operateStatus()) {
                case kSDBOperateRemove:
                    if (pSqlClient_) pSqlClient_->DeleteQuery(packet->queryIndex());
                    m = '-';
                    break;
                case kSDBOperatePause:
                    if (pSqlClient_) pSqlClient_->StopQuery(packet->queryIndex());
                    m = '!';
                    break;
                case kSDBOperateRun:
                    if (pSqlClient_) pSqlClient_->StartQuery(packet->queryIndex());
                    m = '@';
                    break;
                default:
                    break;
            }
            packet->setLastChange(m);
            packet->setQueryStatus(packet->operateStatus());
            if (m != ' ') mark(m);
            ++changes;
        }
        if ((m == '+' || m == '@') && packet->operateStatus() == kSDBOperateRun)
            asked.emplace_back(packet, packet->deliveries());
        if (log) {
            const char* verb = packet->operateStatus() == 0   ? "restart"
                               : packet->operateStatus() == 1 ? "pause"
                                                              : "remove";
            HXLOG("channel={}, {}={}: {}", channel_, verb, packet->queryIndex(), Text(packet->stringQuery()));
            *log +=
                fmt::format("\t({}) index={:02d}, status={}, SQL='{}'\n", LogWord(m), packet->queryIndex(),
                            packet->operateStatus(), packet->stringQuery().value_or(""));
        }
    }

    // Walking from the back keeps the positions still to be visited valid after each erase. The
    // local copy holds the packet alive until it is out of the list.
    for (size_t i = queryPacketArray_.size(); i-- > 0;) {
        if (queryPacketArray_[i]->operateStatus() == kSDBOperateRemove) {
            auto packet = queryPacketArray_[i];
            packet->destroy();
            queryPacketArray_.erase(queryPacketArray_.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    if (changes < 1) return -1;
    // The link is opened to the group's resource, which the first statement naming a table gives; a
    // group whose statements name none (the catalogue, constants) would never be sent.
    if (pSqlClient_) {
        const char* resource = pSqlClient_->GetResource();
        if (resource == nullptr || *resource == '\0') pSqlClient_->SetResource(kCatalogueResource);
    }

    int64_t sendLength = 0;
    // The host may answer from the cache inside this call, which runs listeners. That is why the
    // loop below compares the delivery count with the one noted earlier and checks that the engine
    // still owns each packet before starting its wait.
    int64_t result = host->commitQuery(*this, &sendLength);
    // One answered inside the commit (from the cache) waits for nothing more.
    const int64_t now = host->clockMs();
    for (auto& [packet, before] : asked)
        if (packet->deliveries() == before && owns(packet.get())) packet->awaitAnswer(pSqlClient_, now);
    // The buffer is asked for again rather than reused, since commitQuery ran since it was first
    // fetched.
    if ((log = host->getQueryLogBuffer()) != nullptr) {
        HXLOG("==> commit: channel={}, [{}],count={}, ret={}, len={}", channel_, engineRemark_, changes,
              result, sendLength);
        *log += fmt::format("End Query at channel={}, [{}], count={}, ret={}, len={}\n\n", channel_,
                            engineRemark_, changes, result, sendLength);
        host->writeLog(*log);
    }
    return result;
}

void SDBQueryEngine::prepareCommit() {
    // Callbacks may add or remove queries: the walk is over the queries as they were.
    auto packets = queryPacketArray_;
    for (auto& packet : packets) packet->askStatement();
}

int64_t SDBQueryEngine::recommit() {
    auto packets = queryPacketArray_;
    // The new link holds none of them: each is sent again, also one whose owner keeps its statement.
    for (auto& packet : packets) {
        // Forgetting the text makes any statement differ from it, so commit sets the query in the
        // group again even when the statement is the same as before.
        packet->setStringQuery(std::nullopt);
        packet->askStatement();
    }
    return commit();
}

// ---- delivery ----

void SDBQueryEngine::afterQueryRound(const std::vector<SDBQueryDataPacket*>& order) {
    // Packets are raw pointers here, so the caller must hold shared references to them for the
    // whole round.
    for (SDBQueryDataPacket* packet : order) {
        if (packet->doAfterQuery() == 0) continue;
        // A packet whose after-query call did something has its listener passed to every packet's
        // done flag, so that packets sharing a listener can tell it has already been served in
        // this delivery.
        auto listener = packet->afterAnswerListener();
        for (auto it = queryPacketArray_.rbegin(); it != queryPacketArray_.rend(); ++it)
            (*it)->setAfterQueryDoneFlag(true, listener.get());
    }
}

// The engine's own action runs while status_ is still 1, so commits it asks for are held back like
// those of the packets' listeners. status_ must return to 0 before the commit below, or that
// commit would only be counted again. Three requests held back lead to one commit.
void SDBQueryEngine::endDelivery() {
    if (doAfterQueryEngine_.isSet()) {
        auto self = std::static_pointer_cast<SDBQueryEngine>(shared_from_this());
        platform::Value arg[] = {platform::Value(self)};
        doAfterQueryEngine_.perform(arg);
    }
    status_ = 0;
    if (commitBufferCount_ > 0) {
        commit();
        commitBufferCount_ = 0;
    }
}

// Decodes the answer into the group, then runs the receive, query and after-query rounds over the
// packets, last created first. Returns the group's elapsed time if a packet reported a change,
// otherwise 0, so 0 does not mean that nothing arrived.
int64_t SDBQueryEngine::receiveData(const uint8_t* bytes, int32_t length, ClientNetworkFlux* flux) {
    if (bDestroyed_ || pSqlClient_ == nullptr) {
        HXLOG("receiveData queryEngine destroyed nChannel={}", channel_);
        return 0;
    }
    // Holds the engine alive until the end, even if a listener drops the last other reference to
    // it.
    auto self = std::static_pointer_cast<SDBQueryEngine>(shared_from_this());
    // Callbacks may add or remove queries; the rounds run over the packets of this answer.
    auto packets = queryPacketArray_;
    int64_t t0 = QueryPerformanceCounter();
    // The packets are locked only while the group decodes the new data. The rounds run unlocked,
    // so listeners are called without these locks held.
    lockQueryPackets();
    pSqlClient_->ReceiveData(bytes, length);
    unlockQueryPackets();
    int64_t decodeTime = QueryPerformanceCounter() - t0;

    queryElapsedTime = pSqlClient_->GetElapsedTime();
    status_ = 1;
    timeval now{};
    gettimeofday(&now, nullptr);
    SDBQueryEngineHost* host = SDBQueryEngineHost::instance();
    std::string* log = host ? host->getReceiveLogBuffer() : nullptr;
    if (log) {
        // The times are in microseconds and are divided by 1000 for the log: 2500 is shown as 2.50
        // ms.
        double elapsed = queryElapsedTime / 1000.0;
        double total = (performanceCount2 - performanceCount1) / 1000.0;
        double commitTime = queryCommitTimeTemp / 1000.0;
        double decode = decodeTime / 1000.0;
        *log = fmt::format("receive: channel={}, [{}], {:4.2f}/{:4.2f}({:4.2f},{:4.2f})ms,len={}", channel_,
                           engineRemark_, elapsed, total, commitTime, decode, length);
        HXLOG("{}", *log);
        LocalTime t = Now();
        *log = fmt::format(
            "Begin Receive at channel={}, [{}], {}:{:02d}:{:02d}.{:03d}, "
            "{:4.2f}/{:4.2f}({:4.2f},{:4.2f})ms,len={}\n",
            channel_, engineRemark_, t.hour, t.minute, t.second, t.millisecond, elapsed, total, commitTime,
            decode, length);
    }
    queryEngingTransferSize = length;

    bool changed = false;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> awaited;
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
        // The buffer is shared by all packets, so it is cleared before each one; otherwise the
        // text of the previous packet could be logged again.
        std::memset(chInfo_, 0, sizeof chInfo_);
        int64_t result = (*it)->doReceive(pSqlClient_, log ? chInfo_ : nullptr, sizeof chInfo_);
        // An unchanged answer leaves the update at nothing: the client's count tells of it.
        if (result != tables::kUpdateNothing || ((*it)->awaitingSince() != 0 && (*it)->answerArrived()))
            noteDelivered(**it, awaited);
        if (result == 1 || result == -1) changed = true;
        if (log && chInfo_[0]) *log += chInfo_;
    }

    if (flux && flux->nMaxReceiveItems > 0) {
        // The running count is wrapped twice: first to the configured number of entries, then to
        // the ring's size, so a larger configured number cannot lead past it. With 10 entries
        // configured and a count of 23, slot 3 is written, if the ring has more than 3.
        ClientNetWorkReceivePacket& entry =
            flux->receivePackets[flux->nLastReceiveIndex % flux->nMaxReceiveItems % kClientNetworkFluxRing];
        entry.nChannel = channel_;
        entry.nDataLen = length;
        entry.nUpdate = changed ? kFluxAnswerChanged : kFluxAnswer;
        // A longer remark is cut to leave room for the closing zero.
        size_t n = std::min(engineRemark_.size(), sizeof entry.chEngineName - 1);
        std::memcpy(entry.chEngineName, engineRemark_.data(), n);
        entry.chEngineName[n] = 0;
        entry.iTime = static_cast<int64_t>(now.tv_sec) * 1000 + now.tv_usec / 1000;
        entry.iEngineElapsedTime = queryElapsedTime;
        entry.iQueryElapsedTime = performanceCount2 - performanceCount1;
        ++flux->nLastReceiveIndex;
    }

    // The done flags are cleared for the whole answer before the after-query round starts, because
    // that round sets them again as listeners are served.
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) {
        (*it)->doQuery();
        (*it)->setIsAfterQueryDone(false);
    }
    std::vector<SDBQueryDataPacket*> order;
    for (auto it = packets.rbegin(); it != packets.rend(); ++it) order.push_back(it->get());
    afterQueryRound(order);
    endDelivery();

    // Only an answer that changed something is written out. The buffer is fetched anew because
    // listeners have run in between.
    if (log && changed) {
        if ((log = host->getReceiveLogBuffer()) != nullptr) {
            *log += "End of receive.\n\n";
            host->writeLog(*log);
        }
    }
    // Comes after endDelivery, so status_ is back at 0 and a commit made by these listeners goes
    // out at once instead of being held back.
    tellAwaited(awaited);
    return changed ? queryElapsedTime : 0;
}

// Runs the same rounds as receiveData for data the group already holds, but only for the listed
// queries and in creation order. Returns 1 if a packet's receive step gave 1, otherwise 0.
int64_t SDBQueryEngine::dealWithCacheDataAtIndexs(const std::vector<int32_t>& indexes) {
    auto self = std::static_pointer_cast<SDBQueryEngine>(shared_from_this());
    // Only entries before the first -1 count: {3, 5, -1, 7} gives 2, and the 7 is ignored. Without
    // a -1 the whole list is used.
    size_t count = std::find(indexes.begin(), indexes.end(), -1) - indexes.begin();
    status_ = 1;
    std::vector<SDBQueryDataPacket*> answered;
    auto packets = queryPacketArray_;
    for (auto& packet : packets)
        if (Listed(indexes, count, packet->queryIndex())) answered.push_back(packet.get());
    int64_t result = 0;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> awaited;
    for (SDBQueryDataPacket* packet : answered) {
        noteDelivered(*packet, awaited);
        if (packet->doReceive(pSqlClient_, nullptr, 0) == 1) result = 1;
    }
    for (SDBQueryDataPacket* packet : answered) packet->doQuery();
    afterQueryRound(answered);
    endDelivery();

    SDBQueryEngineHost* host = SDBQueryEngineHost::instance();
    if (std::string* log = host ? host->getQueryLogBuffer() : nullptr) {
        *log += fmt::format("   数据已经存在，直接刷新:channel={}, index=", channel_);
        for (size_t i = 0; i < count; ++i) *log += fmt::format("{},", indexes[i]);
        *log += '\n';
        HXLOG("{}", *log);
        host->writeLog(*log);
    }
    tellAwaited(awaited);
    return result;
}

void SDBQueryEngine::noteDelivered(SDBQueryDataPacket& packet,
                                   std::vector<std::shared_ptr<SDBQueryDataPacket>>& awaited) {
    // The wait must be looked at before the packet's own noteDelivered, which ends it; afterwards
    // nothing would show that the query had been waiting.
    if (packet.awaitingSince() != 0)
        awaited.push_back(std::static_pointer_cast<SDBQueryDataPacket>(packet.shared_from_this()));
    packet.noteDelivered();
}

void SDBQueryEngine::tellAwaited(const std::vector<std::shared_ptr<SDBQueryDataPacket>>& awaited) {
    // A listener may remove queries, or wait again after a commit of its own: each is looked at anew.
    for (const auto& packet : awaited)
        if (owns(packet.get()) && packet->awaitingSince() == 0) packet->tellAwaitedAnswer();
}

// Each packet's failure action is sent first. Only those still waiting after that, with no answer
// in the group, also get the error through the normal rounds.
void SDBQueryEngine::queryFail() {
    auto packets = queryPacketArray_;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> waiting;
    for (auto& packet : packets) {
        packet->tellFailure();
        if (packet->awaitingSince() != 0 && !packet->answerArrived()) waiting.push_back(packet);
    }
    deliverFailures(waiting, tables::kQueryErrorNoLink,
                    "no link to the data server for channel " + std::to_string(channel_));
}

size_t SDBQueryEngine::checkAnswerTimeouts(int64_t nowMs) {
    // During a delivery nothing is judged late; the queries are looked at again on a later check.
    if (bDestroyed_ || status_ == 1) return 0;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> late;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> arrived;
    for (const auto& packet : queryPacketArray_) {
        const int64_t since = packet->awaitingSince();
        if (since == 0) continue;
        // The answer is there although the wait was never ended, so the query is told of an answer
        // rather than of a timeout.
        if (packet->answerArrived()) {
            packet->stopAwaiting();
            arrived.push_back(packet);
        } else if (nowMs - since >= answerTimeoutMs_ && packet->operateStatus() == kSDBOperateRun) {
            // The limit itself already counts as late: with the default of 30000 ms, a wait begun
            // at 5000 ends at 35000. Paused queries are left waiting.
            late.push_back(packet);
        }
    }
    tellAwaited(arrived);
    deliverFailures(late, tables::kQueryErrorTimeout,
                    "no answer within " + std::to_string(answerTimeoutMs_ / 1000) + " s");
    return late.size();
}

// Setting status_ to 1 holds back commits that listeners make on hearing of the failure, for
// instance to try again, until endDelivery sends them as one.
void SDBQueryEngine::deliverFailures(const std::vector<std::shared_ptr<SDBQueryDataPacket>>& failed,
                                     int32_t code, const std::string& text) {
    if (failed.empty()) return;
    auto self = std::static_pointer_cast<SDBQueryEngine>(shared_from_this());
    status_ = 1;
    // All packets are failed before the first listener runs, so a listener looking at its other
    // queries sees their failure too. Ending the wait here keeps the next timeout check from
    // reporting them again.
    for (const auto& packet : failed) {
        packet->stopAwaiting();
        packet->fail(code, text);
    }
    std::vector<SDBQueryDataPacket*> order;
    for (const auto& packet : failed) {
        packet->doQuery();
        packet->setIsAfterQueryDone(false);
        order.push_back(packet.get());
    }
    afterQueryRound(order);
    endDelivery();
}

// ---- other ----

void SDBQueryEngine::AddSessionSqlNotCommit() {
    if (pSqlClient_ == nullptr) return;
    auto packet = getQueryWithIndex(0);
    if (!packet) return;
    packet->setQuerySQL("select * from sessiondb.session where sessionid='' latency(1000)");
    packet->setOperateStatus(kSDBOperatePause);
    auto phase = packet->getSDBPhase();
    // Remembering the text as already set means that a later restart, with the statement
    // unchanged, makes commit only start the query and not set it again.
    packet->setStringQuery(phase ? phase->makeSDBQueryRequest() : std::nullopt);
    if (const char* text = packet->getPhaseSentence()) pSqlClient_->TrySetQuery(0, text);
}

bool SDBQueryEngine::setEngineResource(const char* resource) {
    // Text that is not valid UTF-8 is refused and the resource in use stays as it was.
    if (resource == nullptr || pSqlClient_ == nullptr || !platform::isValidUtf8(resource)) return false;
    pSqlClient_->SetResource(resource);
    return true;
}

// No value means that there is no group or that it has no resource; an empty string is passed on
// as it is.
std::optional<std::string> SDBQueryEngine::getEngineResource() const {
    const char* resource = pSqlClient_ ? pSqlClient_->GetResource() : nullptr;
    if (resource == nullptr) return std::nullopt;
    return std::string(resource);
}

// Null clears the directory. The path is copied into the static string first, so the pointer
// handed on stays valid until the next call changes it.
void SDBQueryEngine::setSQLEngineQueryCacheDir(const char* path) {
    QueryCacheDir() = path ? path : "";
    // The local query cache reads its index there; queries asking for the cache bind to it from now on.
    tables::SetSqlEngineQueryCacheDir(QueryCacheDir().c_str());
}

std::string SDBQueryEngine::queryCacheDir() {
    return QueryCacheDir();
}

void SDBQueryEngine::openSQLEngineOptimizeLog(bool on) {
    tables::OpenSqlEngineOptimizeLog(on);
}

int64_t SDBQueryEngine::QueryPerformanceCounter() {
    return SDBNowMicros();
}

// Replaces any earlier action. endDelivery performs it with the engine as its argument, after
// answers from the link, from the cache and for failures alike.
void SDBQueryEngine::setAfterQueryEngineAction(const std::string& selector,
                                               const std::shared_ptr<platform::Object>& target) {
    doAfterQueryEngine_ = {target, selector};
}

std::string SDBQueryEngine::description() const {
    std::string packets = "(";
    for (size_t i = 0; i < queryPacketArray_.size(); ++i) {
        packets += (i ? ", " : "") + queryPacketArray_[i]->description();
    }
    packets += ")";
    return fmt::format("counter:{} channel:{} performanceCount:{} - {} elapsedtime:{} QueryDataPacket:{}",
                       indexCounter_, channel_, performanceCount1, performanceCount2, queryElapsedTime,
                       packets);
}

}  // namespace connection
