// The application-side owner of the queries of one page, widget family or service, on one channel of
// the data link. It turns the wanted state of its query packets into operations on its query group,
// has the connection manager send one commit, delivers every answer to its packets in three rounds
// (receive, query, after-query) and holds back commits asked for during a delivery until it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SDBAction.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

namespace tables { class CSqlEngineClientGroup; }

namespace connection {

class SDBQueryDataPacket;
struct ClientNetworkFlux;

class SDBQueryEngine : public platform::Object {
    HX_OBJECT(platform::Object)

    // Makes the engine's query group; the default makes the merging group of 100 slots.
    using GroupFactory = std::function<tables::CSqlEngineClientGroup*()>;

    SDBQueryEngine();
    ~SDBQueryEngine() override;

    // Engines are made by the connection manager, which also gives them their channel.
    static std::shared_ptr<SDBQueryEngine> initWithName(const std::string& name, const std::string& remark,
                                                        const GroupFactory& makeGroup = {});
    void destroy();
    // The shared fall-back engine, made through the connection manager on first use; null while there
    // is none.
    static std::shared_ptr<SDBQueryEngine> defaultEngine();

    // Queries.
    // The query's answers, and the requests for its statement, go to the answer listener it is given.
    int32_t createQuery(const std::string& name, const std::string& remark,
                        const std::shared_ptr<platform::Object>& queryTarget);
    std::shared_ptr<SDBQueryDataPacket> getQueryWithName(const std::string& name) const;
    std::shared_ptr<SDBQueryDataPacket> getQueryWithIndex(int32_t index) const;
    // The same query without a reference taken, for a caller that runs nothing which could remove it
    // while it uses it.
    SDBQueryDataPacket* queryInPlace(int32_t index) const {
        const auto* found = findQuery(index);
        return found ? found->get() : nullptr;
    }
    std::shared_ptr<SDBQueryDataPacket> queryPacketAtIndex(int64_t position) const;
    bool pauseQuery(const SDBQueryDataPacket* packet);
    bool removeQuery(const SDBQueryDataPacket* packet);
    bool restartQuery(const SDBQueryDataPacket* packet);
    void removeAllQuery();
    void resetAllQuery();
    void lockQueryPackets();
    void unlockQueryPackets();

    // Commits: -1 when nothing was handed over, 0 when held back during a delivery, else the
    // connection manager's result.
    int64_t commit();
    int64_t commitQuery(const platform::Object*) { return commit(); }
    void enableCommit(bool enable) { bEnable_ = enable; }
    bool isEnableCommit() const { return bEnable_; }
    // Asks every query's answer listener for its statement (statementFor); sends nothing.
    void prepareCommit();
    // After a reconnection: every query is sent again, each with the statement its listener gives it.
    int64_t recommit();

    // Delivery, on the main thread.
    int64_t receiveData(const uint8_t* bytes, int32_t length, ClientNetworkFlux* flux);
    // `indexes` ends at the first -1 (or at its end).
    int64_t dealWithCacheDataAtIndexs(const std::vector<int32_t>& indexes);
    // The link for the channel could not be made: every failure action is sent, and the queries waiting
    // for an answer are told they failed.
    void queryFail();

    // A query committed (set, changed or restarted) that has no answer after this long is told it failed
    // (kQueryErrorTimeout); the connection manager checks every second.
    static constexpr int64_t kDefaultAnswerTimeoutMs = 30000;
    void setAnswerTimeoutMs(int64_t ms) { answerTimeoutMs_ = ms; }
    int64_t answerTimeoutMs() const { return answerTimeoutMs_; }
    // `nowMs` on the host's clock; the number of queries told.
    size_t checkAnswerTimeouts(int64_t nowMs);

    void AddSessionSqlNotCommit();
    bool setEngineResource(const char* resource);
    std::optional<std::string> getEngineResource() const;
    const char* getChangeFlag() const { return chChangeFlag_; }
    tables::CSqlEngineClientGroup* getEngineClientGroup() const { return pSqlClient_; }
    static void setSQLEngineQueryCacheDir(const char* path);
    static std::string queryCacheDir();
    static void openSQLEngineOptimizeLog(bool on);
    // Wall-clock microseconds.
    static int64_t QueryPerformanceCounter();
    void setAfterQueryEngineAction(const std::string& selector,
                                   const std::shared_ptr<platform::Object>& target);
    std::string description() const override;

    int32_t channel() const { return channel_; }
    void setChannel(int32_t channel) { channel_ = channel; }
    // The queries in creation order (empty when there are none).
    const std::vector<std::shared_ptr<SDBQueryDataPacket>>& queryPacketArray() const {
        return queryPacketArray_;
    }
    const std::string& engineName() const { return engineName_; }
    void setEngineName(const std::string& v) { engineName_ = v; }
    const std::string& engineRemark() const { return engineRemark_; }
    void setEngineRemark(const std::string& v) { engineRemark_ = v; }
    int64_t status() const { return status_; }
    int64_t commitBufferCount() const { return commitBufferCount_; }
    bool isDestroyed() const { return bDestroyed_; }

    int64_t performanceCount1 = 0;
    int64_t performanceCount2 = 0;
    int64_t queryEngingTransferSize = 0;
    int64_t queryElapsedTime = 0;
    int64_t queryCommitTime = 0;
    int64_t queryCommitTimeTemp = 0;

  private:
    const std::shared_ptr<SDBQueryDataPacket>* findQuery(int32_t index) const;
    bool owns(const SDBQueryDataPacket* packet) const;
    void afterQueryRound(const std::vector<SDBQueryDataPacket*>& order);
    void endDelivery();
    // The wait of a query the answer reached ends; `awaited` collects those that waited, to be told
    // once the delivery has ended.
    void noteDelivered(SDBQueryDataPacket& packet, std::vector<std::shared_ptr<SDBQueryDataPacket>>& awaited);
    void tellAwaited(const std::vector<std::shared_ptr<SDBQueryDataPacket>>& awaited);
    // Delivers client-side failures as error answers: receive round, query round, after-query round.
    void deliverFailures(const std::vector<std::shared_ptr<SDBQueryDataPacket>>& failed, int32_t code,
                         const std::string& text);

    bool bEnable_ = true;
    char chInfo_[512] = {};
    int64_t indexCounter_ = 0;
    int64_t status_ = 0;
    int64_t commitBufferCount_ = 0;
    char chChangeFlag_[20] = {};
    tables::CSqlEngineClientGroup* pSqlClient_ = nullptr;
    bool bDestroyed_ = false;
    int32_t channel_ = -1;
    std::vector<std::shared_ptr<SDBQueryDataPacket>> queryPacketArray_;
    std::string engineName_;
    std::string engineRemark_;
    SDBAction doAfterQueryEngine_;
    int64_t answerTimeoutMs_ = kDefaultAnswerTimeoutMs;
};

}  // namespace connection
