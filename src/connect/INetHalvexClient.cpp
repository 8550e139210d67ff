/*
 * Turns a terminal request into bytes on a virtual connection and has that connection created when
 * it is lacking. A commit finds it by stored id or by resource name; if there is none, the channel
 * goes on a waiting list and the caller gets kWaitingForVConn, to commit again once
 * DispatchVConnEvent has called it back. Committed channels are kept by connection id, so that
 * DispatchVConnDisconnect can reach them. Waiting lists and channel sets have a lock each, and
 * callbacks run with neither held here.
 */
#include "connect/INetHalvexClient.h"

#include <algorithm>
#include <cstdlib>

#include "connect/CTableInstanceRemote.h"
#include "connect/ZsdbPacket.h"
#include "net/NetLog.h"
#include "net/VConnection.h"
#include "tables/CSqlEngineClientGroup.h"

namespace HalvexBase {

namespace {

// Holds a CSRWLock for one scope. Copying is barred because a second guard on the same lock would
// release it twice.
class WriteLock {
  public:
    explicit WriteLock(CSRWLock& lock) : m_lock(lock) { m_lock.Lock(false); }
    ~WriteLock() { m_lock.Unlock(false); }
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;

  private:
    CSRWLock& m_lock;
};

}  // namespace

// One place stays reserved for a terminator: 127 characters pass, the 128th is refused and `lower`
// is left with the first 127, so the result must be checked before the name is used.
bool INetHalvexClient::ToLowerCopy(const char* name, std::string* lower) {
    lower->clear();
    if (!name) return false;
    for (const char* p = name; *p; ++p) {
        if (lower->size() + 1 >= kResNameBuffer) return false;
        char c = *p;
        lower->push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return true;
}

int INetHalvexClient::CheckResName(const char* name, std::string* lower) {
    if (!name) {
        HXNET_LOG_WARN("CommitQuery err! res_name is NULL\n");
        return kBadResName;
    }
    // ToLowerCopy accepts an empty name, so it has to be refused here.
    if (!*name) {
        HXNET_LOG_WARN("CommitQuery err! res_name:%s.\n", name);
        return kBadResName;
    }
    if (!ToLowerCopy(name, lower)) {
        HXNET_LOG_WARN("CommitQuery err! res_name too long: %.32s...\n", name);
        return kBadResName;
    }
    return 0;
}

// The [] creates the list on a name's first use. Channels 5 and 7 waiting for one name both get
// true and both ask for a creation; a second call for 5 gets false and asks for nothing.
bool INetHalvexClient::AddPending(bool write, const std::string& lowerName, int channel) {
    WriteLock lock(m_pendingLock);
    auto& channels = (write ? m_pendingWrite : m_pendingRead)[lowerName];
    if (std::find(channels.begin(), channels.end(), channel) != channels.end()) return false;
    channels.push_back(channel);
    return true;
}

// Looks up by id when the requester already has one (0 means none yet), otherwise by the folded
// name. The name is checked first, so a bad one fails even with a valid id.
int INetHalvexClient::ResolveVConnection(int channel, bool write, const char* name, uint64_t storedId,
                                         uint64_t uid, std::shared_ptr<VConnection>* connection) {
    std::string lower;
    if (int rc = CheckResName(name, &lower)) return rc;
    *connection = storedId ? GetVConnection(storedId) : GetVConnectionByResName(write, lower);
    if (*connection) return 0;
    // Recorded first: a creation that completes inside the request must still find the channel. A
    // channel already waiting asks for nothing more: its one wake-up commits everything it holds.
    if (AddPending(write, lower, channel)) CreateVConnAsync(write, uid, lower.c_str());
    return kWaitingForVConn;
}

int INetHalvexClient::SendLoginRequest(int channel, const void* data, int length, int* sentLength) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    // kLoginResource is already lower case and short enough, so CheckResName is skipped. The bytes
    // go out as given, without a ZsdbPacket around them.
    auto connection = GetVConnectionByResName(false, kLoginResource);
    if (!connection) {
        if (AddPending(false, kLoginResource, channel)) CreateVConnAsync(false, 0, kLoginResource);
        return kWaitingForVConn;
    }
    int psno = 0;
    return SendMessage(connection, kLoginResource, data, length, sentLength, false, &psno, false);
}

int INetHalvexClient::CommitQuery(int channel, tables::CSqlEngineClientGroup* group, int* sentLength,
                                  int* cacheIndexes, int* cacheCount) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    if (!group) return kNoRequester;
    std::shared_ptr<VConnection> connection;
    int rc = ResolveVConnection(channel, false, group->GetResource(), group->GetUserData(), 0, &connection);
    if (rc != 0) return rc;
    uint64_t id = connection->GetVConnID();
    group->SetUserData(id);
    {
        // Recorded before the send, so that a connection lost during it still reaches this channel
        // through DispatchVConnDisconnect.
        WriteLock lock(m_channelLock);
        m_readChannels[id].insert(channel);
    }
    int32_t n = 0;
    int32_t unusedCount = 0;
    // CommitEx gets a counter even when the caller passes none. Its buffer is not freed here,
    // unlike the one CTableInstanceRemote::Commit gives to CommitUpload.
    const uint8_t* bytes = group->CommitEx(&n, cacheIndexes, cacheCount ? cacheCount : &unusedCount);
    if (!bytes || n <= 0) return kNothingToSend;
    auto packet = connection::ZsdbPacket::NewReq(
        connection::kZsdbQueryCommit, channel, reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    int psno = 0;
    return SendMessage(connection, group->GetResource(), packet->GetPacketData(), packet->GetPacketLen(),
                       sentLength, false, &psno, false);
}

// A close never asks for a connection: without a stored id, or when its connection is gone,
// kNoVConnForClose comes back.
int INetHalvexClient::CloseQuery(int channel, tables::CSqlEngineClientGroup* group, int* sentLength) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    if (!group) return kNoRequester;
    std::string lower;
    if (int rc = CheckResName(group->GetResource(), &lower)) return rc;
    uint64_t id = group->GetUserData();
    if (id == 0) return kNoVConnForClose;
    auto connection = GetVConnection(id);
    if (!connection) return kNoVConnForClose;
    {
        WriteLock lock(m_channelLock);
        // Taken out first: from here on a loss of this connection is no longer reported to the
        // channel.
        m_readChannels[id].erase(channel);
    }
    auto packet = connection::ZsdbPacket::NewReq(connection::kZsdbClose, channel, nullptr, 0);
    int psno = 0;
    return SendMessage(connection, group->GetResource(), packet->GetPacketData(), packet->GetPacketLen(),
                       sentLength, false, &psno, false);
}

// Same path as CommitQuery, on the write side. `psnoOut` is written once SendMessage has been
// called, also when that fails; the earlier returns leave it as it was.
int INetHalvexClient::CommitUpload(int channel, tables::CTableInstanceRemote* engine, int* sentLength,
                                   uint64_t userId, int* psnoOut, uint64_t uploadId) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    if (!engine) return kNoRequester;
    std::shared_ptr<VConnection> connection;
    int rc =
        ResolveVConnection(channel, true, engine->GetTableName(), engine->GetUserData(), userId, &connection);
    if (rc != 0) return rc;
    uint64_t id = connection->GetVConnID();
    engine->SetUserData(id);
    {
        WriteLock lock(m_channelLock);
        m_writeChannels[id].insert(channel);
    }
    int32_t n = 0;
    uint8_t* bytes = engine->Commit(&n);
    if (!bytes || n <= 0) {
        free(bytes);
        return kNothingToSend;
    }
    auto packet = connection::ZsdbPacket::NewReq(
        connection::kZsdbUploadCommit, channel, reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
    free(bytes);
    // Before the length is read, since the id makes the head longer.
    if (uploadId != 0) packet->AddHeadId(uploadId);
    int psno = 0;
    rc = SendMessage(connection, engine->GetTableName(), packet->GetPacketData(), packet->GetPacketLen(),
                     sentLength, true, &psno, true);
    if (psnoOut) *psnoOut = psno;
    return rc;
}

int INetHalvexClient::CloseUpload(int channel, tables::CTableInstanceRemote* engine, int* sentLength,
                                  uint64_t, int*) {
    if (sentLength) *sentLength = 0;
    if (!m_connected) return kNotConnected;
    if (!engine) return kNoRequester;
    std::string lower;
    if (int rc = CheckResName(engine->GetTableName(), &lower)) return rc;
    uint64_t id = engine->GetUserData();
    if (id == 0) return kNoVConnForClose;
    auto connection = GetVConnection(id);
    if (!connection) return kNoVConnForClose;
    {
        WriteLock lock(m_channelLock);
        m_writeChannels[id].erase(channel);
    }
    auto packet = connection::ZsdbPacket::NewReq(connection::kZsdbClose, channel, nullptr, 0);
    int psno = 0;
    return SendMessage(connection, engine->GetTableName(), packet->GetPacketData(), packet->GetPacketLen(),
                       sentLength, true, &psno, false);
}

// A short cannot hold 65512: the code arrives as -24 (65536 - 24 = 65512), hence the cast before
// the comparison.
void INetHalvexClient::DispatchVConnEvent(bool ok, bool write, const std::string& resName, short code,
                                          const std::string& text) {
    // A creation already under way: its own result will reach the waiting channels.
    if (static_cast<uint16_t>(code) == 65512) return;
    std::string lower;
    if (!ToLowerCopy(resName.c_str(), &lower)) return;
    std::vector<int> channels;
    {
        WriteLock lock(m_pendingLock);
        auto& pending = write ? m_pendingWrite : m_pendingRead;
        auto it = pending.find(lower);
        if (it != pending.end()) {
            // Moved out and erased under the lock, then called without it: a callback may commit
            // again at once, which takes m_pendingLock in AddPending and must find the channel no
            // longer recorded.
            channels = std::move(it->second);
            pending.erase(it);
        }
    }
    for (int channel : channels) OnVConEvent(code, ok, channel, text.c_str());
    if (ok) OnVConnMade(write, lower);
}

// Removes the id's whole set before telling its channels, so a second notice for the same id finds
// nobody.
void INetHalvexClient::DispatchVConnDisconnect(uint64_t vconnId, bool write) {
    std::set<int> channels;
    {
        WriteLock lock(m_channelLock);
        auto& map = write ? m_writeChannels : m_readChannels;
        auto it = map.find(vconnId);
        if (it != map.end()) {
            channels = std::move(it->second);
            map.erase(it);
        }
    }
    for (int channel : channels) OnVConDisconnect(channel);
}

// Forgets the waiting channels without telling them; the channel sets by connection id stay.
void INetHalvexClient::ClearPending() {
    WriteLock lock(m_pendingLock);
    m_pendingRead.clear();
    m_pendingWrite.clear();
}

// `lowerName` must be folded already. Using find instead of [] leaves no empty list behind, which
// PendingNameCount would count.
std::vector<int> INetHalvexClient::PendingChannels(bool write, const std::string& lowerName) {
    WriteLock lock(m_pendingLock);
    auto& pending = write ? m_pendingWrite : m_pendingRead;
    auto it = pending.find(lowerName);
    return it == pending.end() ? std::vector<int>() : it->second;
}

size_t INetHalvexClient::PendingNameCount() {
    WriteLock lock(m_pendingLock);
    return m_pendingRead.size() + m_pendingWrite.size();
}

// An unknown id and one whose channels have all closed both give the empty set.
std::set<int> INetHalvexClient::ChannelsOf(bool write, uint64_t vconnId) {
    WriteLock lock(m_channelLock);
    auto& map = write ? m_writeChannels : m_readChannels;
    auto it = map.find(vconnId);
    return it == map.end() ? std::set<int>() : it->second;
}

}  // namespace HalvexBase
