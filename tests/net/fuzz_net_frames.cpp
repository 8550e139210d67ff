// Feeds arbitrary bytes through the frame parser and the client dispatcher, in arbitrary pieces (each
// its own chunk, so that frames run over chunks), with messages handed on one by one or a read at a time.
#include <event2/buffer.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>

#include "net/CMSMessage.h"
#include "net/CMSMessageBody.h"
#include "net/TClientParse.h"

namespace {

using HalvexBase::CMSMessage;

// Read the message as the service would: every field, the body, a reply.
void Examine(CMSMessage& m) {
    std::ostringstream os;
    m.dump(os, "fuzz");
    std::string name, bsid, text;
    m.getResNameAndBSID(name, bsid);
    int16_t code = 0;
    m.readErrorInfo(code, text);
    size_t n = 0;
    m.getBodyData(&n);
    if (m.getMsgType() != 0x83) m.createReply();
    m.seekBody(false);
}

// One message outlives its read (and the batch it came in): its body is shared, then grown.
void Keep(std::shared_ptr<CMSMessage> m) {
    static std::shared_ptr<CMSMessage> kept;
    static std::shared_ptr<HalvexBase::CMSMessageBody> keptBody;
    if (kept) {
        keptBody = kept->getBody();
        kept->seekBody(true);
        kept->writeInt32(1);
    }
    kept = std::move(m);
}

// The last read, held: half of its messages are first made at the next read, after the parser went on.
HalvexBase::ReceivedMessages::Held& Pending() {
    static HalvexBase::ReceivedMessages::Held held;
    return held;
}

HalvexBase::TClientParse* MakeParser(bool byRead) {
    auto* p = new HalvexBase::TClientParse();
    if (byRead) {
        p->OnMessages = [](HalvexBase::ReceivedMessages& read, int) {
            HalvexBase::ReceivedMessages::Held& pending = Pending();
            for (size_t i = 0; i < pending.size(); ++i) Examine(*pending.share(i));
            read.hold(&pending);
            for (size_t i = 0; i < read.size(); i += 2) {
                // Read from the frame without the message, it must say what the message says.
                if (read.highPriority(i) != read[i].isHighPriority()) __builtin_trap();
                Examine(read[i]);
            }
            if (!read.empty()) Keep(read.share(read.size() - 1));
        };
    } else {
        p->OnMessage = [](std::shared_ptr<CMSMessage> m, int) {
            Examine(*m);
            Keep(std::move(m));
        };
    }
    p->OnHandshakeAnswer = [](HalvexBase::ExAddress, bool, int) {};
    p->OnFrameReceived = [](void*) {};
    return p;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static HalvexBase::TClientParse* byMessage = MakeParser(false);
    static HalvexBase::TClientParse* byRead = MakeParser(true);
    if (size == 0) return 0;
    // The first byte picks the piece size, so frames arrive split at every offset.
    size_t piece = data[0] % 64 + 1;
    // The top bit picks how messages are handed on.
    HalvexBase::TClientParse* parser = (data[0] & 0x80) ? byRead : byMessage;
    // The next bit sends even short frames over chunks down the copied-out path.
    parser->OwnBlockFrameLen = (data[0] & 0x40) ? 16 : HalvexBase::IL2Parse::kOwnBlockFrameLen;
    parser->BatchFrameLen = (data[0] & 0x40) ? 16 : HalvexBase::IL2Parse::kBatchFrameLen;
    // The one after hands even small chunks to their batches whole.
    parser->LendChunkBytes = (data[0] & 0x20) ? 16 : HalvexBase::IL2Parse::kLendChunkBytes;
    // An input of odd length keeps the pieces apart in the buffer.
    const bool separate = (size & 1) != 0;
    evbuffer* in = evbuffer_new();
    bool close = false;
    for (size_t pos = 1; pos < size && !close; pos += piece) {
        size_t n = std::min(piece, size - pos);
        // Reference pieces stay separate chunks; added bytes join the last one. A chunk handed to a
        // batch outlives the input: each piece is a copy of its own, freed when let go of.
        if (separate) {
            void* piece = malloc(n);
            memcpy(piece, data + pos, n);
            evbuffer_add_reference(in, piece, n, [](const void* p, size_t, void*) { free(const_cast<void*>(p)); },
                                   nullptr);
        } else
            evbuffer_add(in, data + pos, n);
        parser->ParseL2Frames(in, 0, close, nullptr);
    }
    evbuffer_free(in);
    return 0;
}
