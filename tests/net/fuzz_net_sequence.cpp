// The ordering of sequence messages by TSNO per (resource, peer), driven as the receive and application
// threads drive it: arrivals, the application finishing a message, resets, drops, gap time-outs.
//
// Input: records of 7 bytes: an operation, a key byte and a little-endian TSNO or amount.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "net/CMSMessageP81.h"
#include "net/SortedMsgManager.h"
#include "net/TopAppThreadStatusManager.h"

using namespace HalvexBase;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t now = 100000;
    TopAppThreadStatusManager status;
    std::deque<std::shared_ptr<CMSMessage>> app;  // handed to the application, oldest first
    status.setSlotCount(3);
    status.setRepostFunction([&app](std::shared_ptr<CMSMessage>& m) {
        app.push_back(m);
        return 0;
    });
    SortedMsgManager sorted(&status, [&now] { return now; }, 30);
    auto handOut = [&](std::shared_ptr<CMSMessage> m) {
        SequenceKey key = SequenceKeyOf(*m);
        uint32_t tsno = m->getTSNO();
        status.setCurrentMsg(std::move(m), key, tsno, false);
    };
    for (size_t p = 0; p + 7 <= size; p += 7) {
        const uint8_t* r = data + p;
        uint32_t resId = r[1] % 3 + 1;
        uint64_t peer = 0x10000001u + (r[1] >> 2) % 2;
        uint32_t value = r[3] | r[4] << 8 | r[5] << 16 | uint32_t(r[6]) << 24;
        uint32_t tsno = (r[2] & 0x80) ? value : value % 16;
        SequenceKey key = MakeSequenceKey(resId, peer);
        switch (r[0] % 9) {
            case 0:
            case 1: {
                auto m = std::make_shared<CMSMessageP81>();
                m->setSequenceMsg(true);
                m->setTempResNameID(resId);
                m->setSrcAddr(peer);
                m->setTSNO(tsno);
                auto released = sorted.putAndTakeNext(m);
                if (released.second && released.first) handOut(released.first);
                break;
            }
            case 2:
                // The application finishes its oldest message; the next of that key may follow.
                if (!app.empty()) {
                    SequenceKey done = SequenceKeyOf(*app.front());
                    app.pop_front();
                    status.finishMsg(done);
                    auto next = sorted.takeNext(done);
                    if (next.second && next.first) handOut(next.first);
                }
                break;
            case 3:
                now += value % 64;
                sorted.checkGapTimeouts();
                break;
            case 4:
                status.resetSeqState(key, tsno, r[2] & 1);
                break;
            case 5:
                sorted.dropBuffered(resId, peer);
                break;
            case 6:
                if (r[2] & 1) sorted.dropAll(); else status.resetAllSeqStates();
                break;
            case 7:
                sorted.setExpected(resId, peer, static_cast<int>(value));
                sorted.setExpectFlag(r[2] & 2, resId, peer, r[2] & 1);
                break;
            default:
                if (auto m = sorted.takeByTsno(resId, peer, tsno)) handOut(m);
                sorted.bufferedCount(key);
                sorted.getExpected(key);
                break;
        }
    }
    return 0;
}
