// Answer and push bodies as the platform client receives them: head checks, LZ4 inflation, then the
// query group's answer decoding of the delivered block.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/ILog4zManager.h"
#include "tables/CSqlEngineClientGroup.h"

namespace {

class FuzzClient : public HalvexBase::HalvexClient {
  public:
    using HalvexClient::HalvexClient;
    ~FuzzClient() override { Shutdown(); }
    // Reached from OnMessage or OnPushMessage below; a block that arrives while no group is set is
    // dropped.
    void OnReceiveData(const void* data, unsigned length) override {
        connection::ZSDB_DataHead head;
        if (!group || !connection::ReadZsdbHead(data, length, &head)) return;
        // ReadZsdbHead has checked that head and payload fit the block, so this range stays inside
        // it: 20 bytes with a 16-byte head pass on offset 16, length 4.
        group->ReceiveData(static_cast<const uint8_t*>(data) + head.headSize, head.nDataLen);
    }
    // Borrowed, not owned: set for the length of one input, null between inputs.
    tables::CSqlEngineClientGroup* group = nullptr;
};

FuzzClient& Client() {
    // Built on the first input and kept for the whole process, so later inputs reuse it.
    static FuzzClient* client = [] {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        return new FuzzClient(HalvexBase::CreateClientConfig("127.0.0.1", 1));
    }();
    return *client;
}

}  // namespace

// Byte 0 picks the road (bit 0: push); the rest is the message body.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    FuzzClient& client = Client();
    tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(4, 0);
    // Indexes 1 and 2 get no query, so answers can also name a gap.
    group->SetQuery(0, "select code, price from md.quote");
    group->SetQuery(3, "select top 5 code from md.index");
    int32_t n = 0;
    group->Commit(&n);
    client.group = group;
    std::shared_ptr<HalvexBase::CMSMessage> message;
    if (data[0] & 1) {
        message = std::make_shared<HalvexBase::CMSMessageP83>();
    } else {
        message = HalvexBase::CMSMessageP81::create();
    }
    // The selector byte is left out; a one-byte input gives an empty body.
    message->setBody(data + 1, static_cast<uint32_t>(size - 1));
    if (data[0] & 1)
        client.OnPushMessage(message);
    else
        client.OnMessage(message);
    // Cleared before the release, as the client outlives the group.
    client.group = nullptr;
    tables::ReleaseSqlEngineClientGroup(group);
    return 0;
}
