#pragma once
// Cuts whole frames out of the link's byte stream and hands each to the frame handler.

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "net/InnerMsg.h"
#include "net/ReceivedMessages.h"

struct evbuffer;

namespace HalvexBase {

class CMSMessage;
class FrameBatch;
class FrameBlockCache;

class IL2Parse {
  public:
    static constexpr uint32_t kMaxPacketLen = 0x6400000;  // 100 MiB
    // Framing errors; each sets the close flag.
    static constexpr int kBadStartByte = -500;
    static constexpr int kFrameTooLarge = -501;
    static constexpr int kBadEndByte = -502;
    static constexpr int kBadLayout = -503;         // lengths inside the frame disagree with it
    static constexpr int kRefusedHandshake = -504;  // the handler refused a handshake answer

    using SequenceMsgCallback = std::function<void(CMSMessage*)>;
    using MessageCallback = std::function<void(std::shared_ptr<CMSMessage>, int handle)>;
    using MessagesCallback = std::function<void(ReceivedMessages&, int handle)>;
    using HandshakeCallback = std::function<void(ExAddress, bool clientMode, int handle)>;
    using FrameReceivedCallback = std::function<void(void*)>;

    IL2Parse() = default;
    IL2Parse(const IL2Parse&) = delete;
    IL2Parse& operator=(const IL2Parse&) = delete;

    // frame: one whole frame whose layout CheckFrameLayout has accepted. False refuses a handshake
    // answer: the frames stop there and the link closes.
    virtual bool HandleFrame(uint8_t* frame, int handle, void* context) = 0;
    // The whole frames of one read, `used` bytes from `frames`, one by one through HandleFrame; a handler
    // may take them in a loop of its own. False when one was refused, with `at` just past it.
    virtual bool HandleFrames(uint8_t* frames, size_t used, int handle, void* context, size_t& at);
    virtual ~IL2Parse() = default;
    // Consumes every whole frame in the buffer; 0, or a framing error with close set.
    virtual int ParseL2Frames(evbuffer* input, int handle, bool& close, void* context);
    // The bytes still to come of the frame begun at the buffer's front (its head in and checked), 0 when
    // none is under way: what a reader may take from its socket at once.
    size_t MissingBytes(evbuffer* input) const;
    virtual void SetSequenceMsgCallback(SequenceMsgCallback callback) = 0;

    // Smallest total length the frame's address form allows (L2 header and end byte).
    static uint32_t MinFrameLen(uint8_t addrVerByte) {
        return static_cast<uint32_t>(L2HeaderLength(AddrTypeOf(addrVerByte)) + 1);
    }
    // True when every length inside the frame (headers, names, UID, body) stays inside totalLen.
    static bool CheckFrameLayout(const uint8_t* frame, uint32_t totalLen, std::string* why);
    // The same for a P81Header starting at offset l2Len (also the layout of a P84 sent in the single form).
    static bool CheckP81Layout(const uint8_t* frame, uint32_t l2Len, uint32_t totalLen, std::string* why);

    // Frames from this length on that arrive over several chunks are copied out once, into a block the
    // handler may keep (TakeFrameBlock) instead of copying their bodies again.
    static constexpr uint32_t kOwnBlockFrameLen = 4096;
    // With BatchMessages, such a frame up to this length goes into a batch of its own instead: its
    // message is made there, with nothing allocated for it, and the batch is reused by later reads.
    static constexpr uint32_t kBatchFrameLen = 256 << 10;
    // A chunk of at least this many bytes that large frames fill is handed on without a copy.
    static constexpr size_t kLendChunkBytes = 16 << 10;

    uint32_t MaxPacketLen = kMaxPacketLen;
    uint32_t OwnBlockFrameLen = kOwnBlockFrameLen;
    uint32_t BatchFrameLen = kBatchFrameLen;
    size_t LendChunkBytes = kLendChunkBytes;
    SequenceMsgCallback OnSequenceMsg;
    // One message at a time, each with its own reference.
    MessageCallback OnMessage;
    // When set, instead of OnMessage: the messages of each read together, borrowed.
    MessagesCallback OnMessages;
    HandshakeCallback OnHandshakeAnswer;
    FrameReceivedCallback OnFrameReceived;

  protected:
    // During HandleFrame: hands a message on (gathered for OnMessages, or to OnMessage at once).
    void Deliver(std::shared_ptr<CMSMessage> message, int handle);
    // The same for message `index` of CurrentBatch(). The batch already holds it for OnMessages: only
    // messages of their own gathered before it need handing on first.
    void DeliverFromBatch(size_t index, int handle) {
        if (OnMessages && m_gathered.m_own.empty()) return;
        DeliverFromBatchSlow(index, handle);
    }
    // Hands the gathered messages to OnMessages; a handler calls it before anything that must come after
    // the messages of earlier frames.
    void DeliverGathered(int handle);

    // During HandleFrame: the malloc'd block holding the frame when it was copied out whole, for the
    // handler to keep, with its capacity; the handler then gives it back to BlockCache() when done
    // (FrameBlockCache::keep). Null otherwise.
    uint8_t* TakeFrameBlock(const uint8_t* frame, size_t* capacity);
    // The blocks of earlier reads and frames, kept for the next ones.
    const std::shared_ptr<FrameBlockCache>& BlockCache() const { return m_blocks; }
    // During HandleFrame, with BatchMessages: the batch holding the frames of this read, for the handler
    // to add its frame to (FrameBatch::add); null otherwise.
    const std::shared_ptr<FrameBatch>& CurrentBatch() const { return m_batch; }
    // Whole frames of one read are copied into a FrameBatch before they are handled (handlers that
    // make messages of most frames).
    bool BatchMessages = false;
    // Whether a read whose frames are all resource messages of the 32-bit address form, none a
    // virtual-connection control frame, may skip HandleFrames: the frames are placed in the batch while
    // they are checked, and handed on as the batch's run. The handler then only notes the read
    // (NoteScannedFrames) with the header bytes of its frames.
    virtual bool TakesScannedFrames() const { return false; }
    virtual void NoteScannedFrames(uint32_t /*headerBytes*/) {}

  private:
    // The first 10 bytes: start byte and total length L within limits. 0 or a framing error.
    int CheckFrameHead(const uint8_t* head, int handle, uint32_t& L) const;
    // All L bytes: end byte and layout. 0 or a framing error.
    int CheckWholeFrame(const uint8_t* frame, uint32_t L) const;
    // The error and its log line for a frame CheckWholeFrame refused.
    int ReportBadFrame(const uint8_t* frame, uint32_t L) const;
    // Checks the whole frames from `used` on in the first `length` bytes at `frames`, counting them
    // into used and count; 0, or the framing error of the first bad one.
    // With `place`, frames a handler may skip (TakesScannedFrames) are placed in it as they are checked,
    // while `placed` stays equal to count; their header bytes are summed into headerBytes.
    [[gnu::always_inline]] inline int ScanFrames(const uint8_t* frames, size_t length, int handle,
                                                 size_t& used, size_t& count, FrameBatch* place,
                                                 size_t& placed, uint32_t& headerBytes) const;

    bool HandsOnMessages() const { return OnMessage || OnMessages; }
    void DeliverFromBatchSlow(size_t index, int handle);
    // ParseL2Frames' handling of a first frame that runs over the input's chunks.
    static constexpr int kMoreFrames = -1;
    int ParseSpanningFrame(evbuffer* input, size_t n, int handle, bool& close, void* context);

    uint8_t* m_frameBlock = nullptr;
    size_t m_frameBlockCapacity = 0;
    // A batch holding a copy of the read's bytes: the oldest of the parser's earlier batches when
    // nothing else holds it any more, else a new one that joins them. While the reader keeps up (its
    // queue is bounded by bytes), reads cycle through the kept batches and allocate nothing.
    // `room`: the bytes the batch must be able to hold (extend), from `length` on.
    std::shared_ptr<FrameBatch> TakeBatch(const uint8_t* bytes, size_t length, size_t room);

    static constexpr size_t kKeptBatches = 16;             // kept however long nothing holds them
    static constexpr size_t kTrimPeriod = 256;             // reads between two trimmed batches
    static constexpr size_t kMaxKeptBatchBytes = 1 << 20;  // a rare larger read's batch is not kept
    static constexpr size_t kMaxSpareBytes = 4 << 20;      // the blocks of all kept batches
    std::shared_ptr<FrameBatch> m_batch;
    std::deque<std::shared_ptr<FrameBatch>> m_spares;  // oldest first
    size_t m_spareBytes = 0;
    size_t m_readsSinceTrim = 0;
    std::shared_ptr<FrameBlockCache> m_blocks = std::make_shared<FrameBlockCache>();
    size_t m_batchBegin = 0;  // the batch's first message not yet handed to OnMessages
    ReceivedMessages m_gathered;
};

}  // namespace HalvexBase
