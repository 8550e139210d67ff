// Virtual-connection control messages as the client receives them: creation answers to its own
// pending handshakes, refusals, tunnel heartbeats and resets, errors, then ordinary messages.
//
// Input: records, each an operation byte and, for a frame, a 2-byte little-endian length and the
// frame's bytes. Operations: 0 create a connection, 1 a frame (with bit 7: as the answer to the last
// pending handshake), 2 time passes, 3 the link is lost, 4 a connection is released.
#include <event2/buffer.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "net/CMSMessage.h"
#include "net/GlobalTimer.h"
#include "net/ILog4zManager.h"
#include "net/TClientParse.h"
#include "net/TClientService.h"
#include "net/TClientVConnAcceptModule.h"
#include "net/VConnManagerImpl.h"

using namespace HalvexBase;

namespace {

// Keeps whatever the client sends off the wire.
class DropOut : public IMsgModule {
  public:
    bool onInMessage(std::shared_ptr<CMSMessage>&) override { return true; }
    bool onOutMessage(std::shared_ptr<CMSMessage>&, ISession*) override { return false; }
};

const char* const kNames[] = {"login.loginproxy", "zsdb.query", "zsdb.upload", "news.push"};

struct Client {
    Client() : timer([this] { return now.load(); }, false) {
        halvex::log4z::ILog4zManager::getInstance().setLoggerDisplay(0, false);
        AbstractClientService::Options o;
        o.scheduleGapCheck = false;
        service = std::make_unique<TClientService>(o);
        VConnManagerImpl::Options mo;
        mo.timer = &timer;
        mo.clock = [this] { return now.load(); };
        auto owned = std::make_unique<VConnManagerImpl>(service->getTopAppStatus(), mo);
        manager = owned.get();
        service->setVConnManager(std::move(owned));
        accept = std::make_shared<TClientVConnAcceptModule>();
        service->addMsgModule(accept);
        service->addMsgModule(std::make_shared<DropOut>());
        service->setConnected(true);
        parser.OnMessage = [this](std::shared_ptr<CMSMessage> m, int) { onMessage(std::move(m)); };
        parser.OnHandshakeAnswer = [](ExAddress, bool, int) {};
        parser.OnFrameReceived = [](void*) {};
    }
    void onMessage(std::shared_ptr<CMSMessage> m) {
        if (answerNext && !pending.empty()) {
            m->setPSNO(pending.back());
            pending.pop_back();
        }
        if (accept->onInMessage(m) && m) {
            size_t n = 0;
            m->getBodyData(&n);
        }
    }

    std::atomic<uint32_t> now{100000};
    GlobalTimer timer;
    std::unique_ptr<TClientService> service;
    VConnManagerImpl* manager = nullptr;
    std::shared_ptr<TClientVConnAcceptModule> accept;
    TClientParse parser;
    std::vector<uint32_t> pending;  // PSNOs of handshakes sent
    bool answerNext = false;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Client* client = new Client();
    Client& c = *client;
    size_t p = 0;
    while (p < size) {
        uint8_t op = data[p++];
        switch (op & 7) {
            case 0: {
                uint64_t id = 0;
                // The handshake takes the next PSNO.
                uint32_t psno = nextPSNO() + 1;
                c.manager->CreateVConnAsync((op >> 3) & 1, op >> 4, kNames[(op >> 5) & 3], id, nullptr);
                c.pending.push_back(psno);
                break;
            }
            case 1: {
                if (p + 2 > size) return 0;
                size_t n = data[p] | data[p + 1] << 8;
                p += 2;
                if (n > size - p) n = size - p;
                evbuffer* in = evbuffer_new();
                evbuffer_add(in, data + p, n);
                p += n;
                bool close = false;
                c.answerNext = op & 0x80;
                c.parser.ParseL2Frames(in, 0, close, nullptr);
                evbuffer_free(in);
                break;
            }
            case 2:
                c.now += op >> 3;
                c.manager->checkCreateTimeout();
                break;
            case 3:
                c.manager->OnPhyConnDisconnect(0, op & 8);
                break;
            case 4:
                c.manager->ReleaseVConnection((op >> 3) & 1, kNames[(op >> 5) & 3]);
                break;
            default:
                break;
        }
    }
    // The next input starts without connections or pending handshakes.
    c.now += 1000;
    c.manager->checkCreateTimeout();
    c.manager->OnPhyConnDisconnect(0, true);
    for (const char* name : kNames) {
        c.manager->ReleaseVConnection(0, name);
        c.manager->ReleaseVConnection(1, name);
    }
    c.pending.clear();
    return 0;
}
