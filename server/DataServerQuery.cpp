// The data server's query service: commits and closes of query groups over read-mode virtual
// connections (with the cache packs of statements the client keeps in its local cache), answered from
// the scripted answers or the market, and pushed changes.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "DataServer.h"
#include "HeapBound.h"
#include "WorkerPool.h"
#include "login/LoginCodec.h"
#include "market/MarketStore.h"
#include "market/QuoteSimulator.h"
#include "net/CMSMessage.h"
#include "net/CPU.h"
#include "net/NetLog.h"
#include "tables/TableCodec.h"
#include "net/NamedThread.h"

#include <event2/buffer.h>
#include <event2/bufferevent.h>
#include <event2/event.h>
#include <lz4.h>

namespace dataserver {

namespace {

constexpr int16_t kQueryCommit = 3;
constexpr int16_t kQueryAnswer = 4;
constexpr int16_t kQueryClose = 9;

}  // namespace

std::vector<uint8_t> DataServer::QueryBlock(int32_t channel, GroupAnswer& answer, bool* compressed) {
    return QueryBlockFramed(channel, answer, compressed, SIZE_MAX).joined();
}

std::vector<uint8_t> DataServer::FramedBlock::joined() && {
    if (tail) own.insert(own.end(), tail, tail + tailLength);
    tail = nullptr;
    tailLength = 0;
    owner.reset();
    return std::move(own);
}

DataServer::FramedBlock DataServer::QueryBlockFramed(int32_t channel, GroupAnswer& answer, bool* compressed,
                                                     size_t referencedFrom) {
    login::DataHead head;
    head.packetType = kQueryAnswer;
    head.channel = channel;
    const size_t payload = answer.size();
    if (compressed) *compressed = false;
    const size_t headSize = static_cast<size_t>(login::kHeadSize);
    FramedBlock framed;
    // Only a body someone holds for the answer may go by reference.
    const bool mayRefer = answer.owner != nullptr;
    // A shared body packed once for every client: this answer's own first bytes join its block.
    if (answer.shared && answer.sharedLz4 && !answer.sharedLz4->empty() && payload >= kCompressFrom) {
        std::vector<uint8_t>& block = framed.own;
        block.resize(headSize);
        const tables::AnswerBytes& lz4 = *answer.sharedLz4;
        const size_t rest =
            tables::PrependLz4Head(answer.bytes.data(), answer.bytes.size(), lz4.data(), lz4.size(), &block);
        const size_t packed = rest == 0 ? 0 : block.size() - headSize + (lz4.size() - rest);
        if (rest != 0 && packed < payload) {
            head.flags |= 1;
            head.dataLen = static_cast<int32_t>(packed);
            login::WriteDataHead(block.data(), head);
            if (compressed) *compressed = true;
            framed.tail = lz4.data() + rest;
            framed.tailLength = lz4.size() - rest;
            if (mayRefer && framed.tailLength >= referencedFrom) {
                framed.owner = answer.owner;
            } else {
                block.insert(block.end(), framed.tail, framed.tail + framed.tailLength);
                framed.tail = nullptr;
                framed.tailLength = 0;
            }
            return framed;
        }
        block.clear();
    }
    // A shared body found not worth packing is not packed again for each client.
    if (!answer.sharedStaysRaw && payload >= kCompressFrom &&
        payload <= static_cast<size_t>(LZ4_MAX_INPUT_SIZE)) {
        // Packed when that makes it smaller; the scratch block is kept from answer to answer.
        answer.settle();
        thread_local std::vector<char> scratch;
        const int bound = LZ4_compressBound(static_cast<int>(payload));
        if (scratch.size() < static_cast<size_t>(bound)) scratch.resize(static_cast<size_t>(bound));
        const int n = LZ4_compress_default(reinterpret_cast<const char*>(answer.bytes.data()), scratch.data(),
                                           static_cast<int>(payload), bound);
        if (n > 0 && static_cast<size_t>(n) + 4 < payload) {
            std::vector<uint8_t>& block = framed.own;
            block.resize(headSize + 4 + static_cast<size_t>(n));
            head.flags |= 1;
            head.dataLen = n + 4;
            login::WriteDataHead(block.data(), head);
            const uint32_t original = static_cast<uint32_t>(payload);
            memcpy(block.data() + headSize, &original, 4);
            memcpy(block.data() + headSize + 4, scratch.data(), static_cast<size_t>(n));
            if (compressed) *compressed = true;
            return framed;
        }
    }
    // The head, then the answer's bytes and its shared body, each copied once (nothing zeroed first),
    // or the body by reference.
    head.dataLen = static_cast<int32_t>(payload);
    const bool refer = answer.shared && mayRefer && answer.shared->size() >= referencedFrom;
    std::vector<uint8_t>& block = framed.own;
    block.reserve(headSize + (refer ? answer.bytes.size() : payload));
    block.resize(headSize);
    login::WriteDataHead(block.data(), head);
    block.insert(block.end(), answer.bytes.begin(), answer.bytes.end());
    if (refer) {
        framed.tail = answer.shared->data();
        framed.tailLength = answer.shared->size();
        framed.owner = answer.owner;
    } else if (answer.shared) {
        block.insert(block.end(), answer.shared->begin(), answer.shared->end());
    }
    return framed;
}

void DataServer::onQueryRequest(ServerClient& client, const std::shared_ptr<HalvexBase::CMSMessage>& message,
                                uint64_t vconnId, const uint8_t* body, size_t length) {
    auto started = std::chrono::steady_clock::now();
    login::DataHead head;
    if (!login::ReadDataHead(body, length, head)) {
        ++m_stats.badQueryRequests;
        warnLimited(14, "dataserver: query request of " + std::to_string(length) +
                            " bytes without a head from " + client.peer);
        return;
    }
    auto key = std::make_pair(vconnId, head.channel);
    if (head.packetType == kQueryClose) {
        ++m_stats.queryCloses;
        client.groups.erase(key);
        return;
    }
    if (head.packetType != kQueryCommit) {
        ++m_stats.badQueryRequests;
        warnLimited(14, "dataserver: query request kind " + std::to_string(head.packetType) + " from " +
                            client.peer + " ignored");
        return;
    }
    ++m_stats.queryCommits;
    const uint8_t* payload = body + head.headSize;
    uint32_t payloadLength = static_cast<uint32_t>(head.dataLen);
    uint8_t* inflated = nullptr;
    if (head.flags & 1) {
        // A few megabytes may say they inflate to gigabytes; no commit of a query group needs that.
        uint32_t announced = 0;
        if (payloadLength >= 4) memcpy(&announced, payload, 4);
        if (announced > m_options.maxInflatedQuery) {
            ++m_stats.queriesRefused;
            warnLimited(12, "dataserver: a commit from " + client.peer + " would inflate to " +
                                std::to_string(announced) + " bytes; refused");
            return;
        }
        inflated = tables::DecompressDataLz4(payload, payloadLength, &payloadLength);
        if (!inflated) {
            ++m_stats.badQueryRequests;
            warnLimited(14, "dataserver: LZ4 commit on channel " + std::to_string(head.channel) + " from " +
                                client.peer + " does not inflate");
            return;
        }
        payload = inflated;
    }
    if (!client.groups.count(key) && client.groups.size() >= m_options.maxGroups) {
        ++m_stats.queriesRefused;
        warnLimited(13, "dataserver: " + client.peer + " holds " + std::to_string(client.groups.size()) +
                            " query groups; a commit on another channel is refused");
        // Its queries hear of it: read into a group that is not kept, and each answered with the refusal.
        QueryGroupMirror refused;
        std::string ignored;
        refused.Apply(payload, payloadLength, &ignored);
        free(inflated);
        GroupAnswer answer = QueryService::Refusal(
            refused, "the server holds " + std::to_string(m_options.maxGroups) + " query groups of a link at most");
        if (!answer.empty()) sendAnswer(client, message, QueryBlock(head.channel, answer, nullptr));
        return;
    }
    auto& group = client.groups[key];
    if (!group) {
        group = std::make_unique<QueryGroupMirror>();
        group->setMarket(m_queries.market());
        group->setViewer(&client.viewer);
    }
    std::string error;
    if (!group->Apply(payload, payloadLength, &error)) {
        ++m_stats.badQueryRequests;
        warnLimited(14, "dataserver: commit on channel " + std::to_string(head.channel) + " from " +
                            client.peer + ": " + error);
    }
    free(inflated);
    auto elapsed =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - started);
    if (!m_answerThreads.empty())
        if (auto deferred = m_queries.deferFirst(*group, static_cast<uint32_t>(elapsed.count())))
            return deferAnswer(client.id, key, head.channel, message, std::move(deferred));
    GroupAnswer answer = m_queries.answerDue(*group, static_cast<uint32_t>(elapsed.count()));
    if (answer.empty()) return;
    bool compressed = false;
    std::vector<uint8_t> block = QueryBlock(head.channel, answer, &compressed);
    if (compressed) ++m_stats.compressedAnswers;
    ++m_stats.queryAnswers;
    sendAnswer(client, message, std::move(block));
}

void DataServer::writeNow(ServerClient& client) {
    // A link held back keeps its turn with the loop, which lets its requests go again once it drained.
    if (client.closing || client.readPaused) return;
    evbuffer* out = bufferevent_get_output(client.bev);
    // What the kernel does not take now (or a failure) is left to the loop's writes, which see it too.
    if (evbuffer_get_length(out) > 0) evbuffer_write(out, bufferevent_getfd(client.bev));
}

size_t DataServer::AnswerThreads() {
    return std::clamp<size_t>(UsableCores() / 2, 2, 8);
}

namespace {

// About what a thread's first answers of a 5,000-row list use (its blocks for the table, the packed
// table and the parts its helpers encode), faulted in before any client comes: right after the start a
// burst of first answers otherwise faults in its memory page by page on every thread at once. Freed, it
// stays with the thread's arena (the market raised the trim threshold).
void WarmArena() {
    constexpr size_t kBytes = size_t{2} << 20;
    std::unique_ptr<uint8_t[]> block(new uint8_t[kBytes]);
    for (size_t at = 0; at < kBytes; at += 4096) block[at] = 1;
    asm volatile("" : : "r"(block.get()) : "memory");
}

}  // namespace

void DataServer::startAnswerThreads() {
    if (m_queries.market()) {
        const size_t threads =
            m_options.pushThreads ? m_options.pushThreads : std::min<size_t>(UsableCores(), 8);
        m_pushWorkers = std::make_unique<WorkerPool>(threads - 1);
        m_queries.setSpread([pool = m_pushWorkers.get()](size_t tasks, const std::function<void(size_t)>& task) {
            pool->run(tasks, task);
        });
    }
    std::lock_guard<std::mutex> lock(m_answerMutex);
    m_answerStop = false;
    const bool market = m_queries.market() != nullptr;
    for (size_t i = 0, n = AnswerThreads(); i < n; ++i)
        m_answerThreads.push_back(HalvexBase::NamedThread("answer", [this, market] {
            // A first answer and its helpers wait for these threads: woken, they should not wait out
            // a busy program's slice (the loop thread asks the same).
            HalvexBase::CPU::WakePromptly();
            if (market) WarmArena();
            for (;;) {
                std::function<void()> job;
                {
                    std::unique_lock<std::mutex> lock(m_answerMutex);
                    m_answerWake.wait(lock, [this] { return m_answerStop || !m_answerJobs.empty(); });
                    if (m_answerStop) return;
                    job = std::move(m_answerJobs.front());
                    m_answerJobs.pop_front();
                }
                job();
            }
        }));
}

void DataServer::stopAnswerThreads() {
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        m_answerStop = true;
    }
    m_answerWake.notify_all();
    for (std::thread& t : m_answerThreads) t.join();
    m_answerThreads.clear();
    // Jobs not started go here, on this thread, with the statements they hold.
    m_answerJobs.clear();
    m_answersQueued = 0;
    m_trimQueued = false;
    // A refresh under way ends on the threads it was given, before they go.
    while (!m_queries.refreshMore(SIZE_MAX)) {
    }
    m_queries.setSpread(nullptr);
    m_pushWorkers.reset();
}

void DataServer::deferAnswer(uint64_t clientId, std::pair<uint64_t, int32_t> key, int32_t channel,
                             const std::shared_ptr<HalvexBase::CMSMessage>& message,
                             std::shared_ptr<QueryService::DeferredFirst> deferred, bool again) {
    // The statement the job holds goes back to the loop thread with it: its last owner may be there.
    auto job = [this, clientId, key, channel, message, d = std::move(deferred)]() mutable {
        {
            std::lock_guard<std::mutex> lock(m_answerMutex);
            --m_answersQueued;
        }
        // Helpers go to the front of the queue (the answer waits only for blocks a helper took). While
        // other answers wait, none is asked for: those take the other threads, each answer encoded by
        // one, rather than every thread waiting on the slowest of its helpers (on a busy machine one
        // is often not running) answer after answer.
        d->encode([this](std::function<void()> helper) {
            {
                std::lock_guard<std::mutex> lock(m_answerMutex);
                if (m_answerStop || m_answersQueued > 0) return;
                m_answerJobs.push_front(std::move(helper));
            }
            m_answerWake.notify_one();
        });
        bool compressed = false;
        FramedBlock block;
        if (d->encoded) {
            // The body goes to the link by reference, not copied again.
            GroupAnswer built = d->answer();
            block = QueryBlockFramed(channel, built, &compressed, m_options.referencedPush);
        }
        // A body the link will send stays with the answer, else its block is the thread's next one.
        if (!block.tail) d->recycle();
        post([this, clientId, key, channel, message = std::move(message), d = std::move(d),
              block = std::move(block), compressed]() mutable {
            auto it = m_clients.find(clientId);
            if (it == m_clients.end()) return;
            ServerClient& client = *it->second;
            auto group = client.groups.find(key);
            if (group == client.groups.end() || !group->second) return;
            GroupAnswer here;
            switch (m_queries.landFirst(*group->second, *d, &here)) {
                case QueryService::kDrop:
                    return;
                case QueryService::kRetake:
                    return deferAnswer(clientId, key, channel, message, std::move(d), true);
                case QueryService::kSendHere:
                    block = FramedBlock();
                    block.own = QueryBlock(channel, here, &compressed);
                    break;
                case QueryService::kSendBuilt:
                    break;
            }
            if (compressed) ++m_stats.compressedAnswers;
            ++m_stats.queryAnswers;
            sendAnswer(client, message, std::move(block));
            // A tick that came meanwhile follows at once.
            pushGroup(client, key, *group->second);
            writeNow(client);
        });
    };
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        ++m_answersQueued;
        if (again)
            m_answerJobs.push_front(std::move(job));
        else
            m_answerJobs.push_back(std::move(job));
    }
    m_answerWake.notify_one();
}

bool DataServer::setAnswer(const std::string& statement, ScriptedAnswer answer) {
    return m_queries.setAnswer(statement, std::move(answer));
}

size_t DataServer::pushAnswer(const std::string& statement, ScriptedAnswer answer,
                              tables::ColumnSlide slide) {
    std::string key = QueryService::Normalize(statement);
    if (key.empty() || !m_queries.setAnswer(statement, answer)) return 0;
    size_t sent = 0;
    runInLoop([&] {
        for (auto& [id, client] : m_clients) {
            for (auto& [groupKey, group] : client->groups) {
                GroupAnswer changes;
                changes.bytes = m_queries.pushChanges(*group, key, answer, slide);
                if (changes.empty()) continue;
                auto vconn = client->vconns.find(groupKey.first);
                if (vconn == client->vconns.end()) continue;
                bool compressed = false;
                if (sendPush(*client, vconn->second, QueryBlock(groupKey.second, changes, &compressed))) {
                    ++sent;
                    ++m_stats.queryPushes;
                    if (compressed) ++m_stats.compressedAnswers;
                }
            }
        }
    });
    return sent;
}

int64_t DataServer::owedTicks() const {
    const auto period = std::max(m_options.simPeriod, std::chrono::milliseconds(1));
    return (std::chrono::steady_clock::now() - m_simStart) / period - static_cast<int64_t>(m_simDone);
}

int DataServer::dueTicks() {
    // At most this many at once: a long stall is not made up in one stop of the loop.
    constexpr int64_t kMostAtOnce = 8;
    const auto period = std::max(m_options.simPeriod, std::chrono::milliseconds(1));
    int64_t behind = owedTicks();
    // More than a second behind: the rest is given up (the clock starts over from here).
    const int64_t mostOwed = std::max<int64_t>(kMostAtOnce, std::chrono::seconds(1) / period);
    if (behind > mostOwed) {
        m_simStart += period * (behind - kMostAtOnce);
        behind = kMostAtOnce;
    }
    const int ticks = static_cast<int>(std::clamp<int64_t>(behind, 1, kMostAtOnce));
    m_simDone += static_cast<uint64_t>(ticks);
    return ticks;
}

void DataServer::simcb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    // The ticks owed are being simulated already: this firing's join them.
    if (self->m_simMore && evtimer_pending(self->m_simMore, nullptr)) return;
    self->simulateAndPush();
}

void DataServer::simMorecb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    if (self->owedTicks() > 0)
        self->simulateAndPush();
    else
        self->startPush();
}

void DataServer::simulateAndPush() {
    const int ticks = dueTicks();
    simulate(ticks);
    m_coalesced += ticks;
    // Still behind: the next few ticks come on the loop's next turn, and one push carries them all.
    if (m_simMore && m_coalesced < kMostCoalesced && owedTicks() > 0) {
        static const timeval kNow{0, 0};
        evtimer_add(m_simMore, &kNow);
        return;
    }
    startPush();
}

void DataServer::startPush() {
    if (m_pushing) {
        m_tickWaiting = true;
        return;
    }
    m_tickWaiting = false;
    m_coalesced = 0;
    m_pushing = true;
    m_pushCursor = 0;
    // The statements over the live quotes take the tick's change in waves, the loop going on between
    // them; the clients are pushed once all have it.
    m_queries.refreshShared(true);
    if (m_queries.refreshing()) return schedulePushMore();
    size_t sent = 0;
    if (!pushClients(std::max<size_t>(m_options.pushBatch, 1), &sent)) schedulePushMore();
}

void DataServer::schedulePushMore() {
    // A timer due at once, not an activated event: libevent runs events activated from a callback in
    // the same turn, before it polls the sockets again, so the whole push would hold the requests back.
    static const timeval kNow{0, 0};
    if (m_pushMore) evtimer_add(m_pushMore, &kNow);
}

bool DataServer::refreshWave() {
    // A refresh goes in a few waves, each one turn of the loop: the requests and first answers that
    // come meanwhile wait for one wave, not for all of them, and a busy loop does not stretch it to
    // hundreds of turns.
    constexpr size_t kWaves = 16;
    return m_queries.refreshMore(std::max<size_t>((m_queries.refreshOrders() + kWaves - 1) / kWaves, 8));
}

void DataServer::pushMorecb(int, short, void* arg) {
    auto* self = static_cast<DataServer*>(arg);
    size_t sent = 0;
    if (!self->m_pushing) return;
    if (self->m_queries.refreshing()) {
        if (!self->refreshWave()) return self->schedulePushMore();
    }
    if (!self->pushClients(std::max<size_t>(self->m_options.pushBatch, 1), &sent))
        self->schedulePushMore();
    else if (self->m_tickWaiting)
        self->startPush();
}

void DataServer::simulate(int ticks) {
    std::vector<uint32_t> moved, members;
    for (int i = 0; i < ticks; ++i) {
        const uint64_t before = m_market->quoteVersion();
        moved.clear();
        members.clear();
        for (const QuoteSimulator::Change& c : m_simulator->tick()) {
            moved.push_back(static_cast<uint32_t>(c.index));
            members.push_back(c.members);
        }
        m_queries.noteQuotesMoved(before, m_market->quoteVersion(), moved, &members);
        ++m_stats.simulatorTicks;
    }
    m_unsavedTicks += ticks;
    if (m_unsavedTicks >= m_options.quoteSaveTicks) saveQuotes();
}

void DataServer::saveQuotes() {
    // An in-memory store has nowhere to go.
    if (!m_market || m_unsavedTicks == 0 || m_options.dataDir.empty()) return;
    std::string error;
    if (m_market->saveQuotes(error))
        m_unsavedTicks = 0;
    else
        HXNET_LOG_WARN("dataserver: %s", error.c_str());
}

size_t DataServer::pushMarket() {
    size_t sent = 0;
    if (m_pushing) {
        while (!m_queries.refreshMore(SIZE_MAX)) {
        }
        pushClients(SIZE_MAX, &sent);
    }
    m_tickWaiting = false;
    sent = 0;
    m_queries.refreshShared();
    m_pushing = true;
    m_pushCursor = 0;
    pushClients(SIZE_MAX, &sent);
    return sent;
}

size_t DataServer::pushGroup(ServerClient& client, const std::pair<uint64_t, int32_t>& groupKey,
                             QueryGroupMirror& group) {
    size_t cells = 0;
    GroupAnswer changes = m_queries.pushMarket(group, &cells);
    if (changes.empty()) return 0;
    auto vconn = client.vconns.find(groupKey.first);
    if (vconn == client.vconns.end()) return 0;
    bool compressed = false;
    if (!sendPush(client, vconn->second,
                  QueryBlockFramed(groupKey.second, changes, &compressed, m_options.referencedPush)))
        return 0;
    ++m_stats.queryPushes;
    m_stats.cellsPushed += cells;
    if (compressed) ++m_stats.compressedAnswers;
    return 1;
}

size_t DataServer::pushViewerRows(int32_t userId) {
    size_t sent = 0;
    for (auto& [id, client] : m_clients) {
        if (client->userId != userId) continue;
        for (auto& [groupKey, group] : client->groups) {
            QueryExecutor* executor = group->executor();
            if (executor && executor->viewerRowsChanged() > 0) sent += pushGroup(*client, groupKey, *group);
        }
    }
    return sent;
}

bool DataServer::pushClients(size_t limit, size_t* sent) {
    size_t done = 0;
    auto it = m_clients.lower_bound(m_pushCursor);
    const bool sliced = limit != SIZE_MAX;
    const auto until = std::chrono::steady_clock::now() + m_options.pushSlice;
    for (; it != m_clients.end() && done < limit; ++it, ++done) {
        if (sliced && done > 0 && std::chrono::steady_clock::now() >= until) break;
        ServerClient& client = *it->second;
        for (auto& [groupKey, group] : client.groups) *sent += pushGroup(client, groupKey, *group);
    }
    if (it == m_clients.end()) {
        m_pushing = false;
        trimHeapWhenDue();
        return true;
    }
    m_pushCursor = it->first;
    return false;
}

void DataServer::trimHeapWhenDue() {
    const auto now = std::chrono::steady_clock::now();
    if (m_options.heapTrimEvery.count() <= 0 || now - m_lastTrim < m_options.heapTrimEvery) return;
    {
        std::lock_guard<std::mutex> lock(m_answerMutex);
        if (m_answerThreads.empty() || m_answerStop || m_answersQueued > 0 || m_trimQueued) return;
        m_trimQueued = true;
        m_answerJobs.push_back([this] {
            TrimHeap();
            ++m_stats.heapTrims;
            std::lock_guard<std::mutex> lock(m_answerMutex);
            m_trimQueued = false;
        });
    }
    m_lastTrim = now;
    m_answerWake.notify_one();
}

size_t DataServer::simulatorTick(int ticks) {
    size_t sent = 0;
    if (!m_simulator) return 0;
    runInLoop([&] {
        simulate(ticks);
        sent = pushMarket();
    });
    return sent;
}

size_t DataServer::queryGroupCount() {
    size_t n = 0;
    runInLoop([&] {
        for (auto& [id, client] : m_clients) n += client->groups.size();
    });
    return n;
}

size_t DataServer::sharedQueryCount() {
    size_t n = 0;
    runInLoop([&] { n = m_queries.sharedCount(); });
    return n;
}

}  // namespace dataserver
