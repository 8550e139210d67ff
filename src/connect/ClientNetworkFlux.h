// The traffic record of the data link: the platform's counters, the application's totals and a ring
// of the latest commits and answers. Owned by the connection manager; the transport and the query
// engines write it, the traffic view reads it.
#pragma once

#include <cstdint>

namespace connection {

// Kinds of ring entries.
enum ClientNetworkEntryKind : int8_t {
    kFluxCommit = 0,
    kFluxAnswerChanged = 1,
    kFluxAnswer = 2,
    kFluxClose = 3,
    kFluxUpload = 4,
    kFluxUploadClose = 5,
};

struct ClientNetWorkReceivePacket {
    int32_t nChannel;
    int32_t nDataLen;
    int8_t nUpdate;
    char chChangeFlag[24];
    char chEngineName[64];
    int64_t iTime;
    int64_t iEngineElapsedTime;
    int64_t iQueryElapsedTime;
};

constexpr int kClientNetworkFluxRing = 120;

struct ClientNetworkFlux {
    int64_t iCreateTime;
    int64_t iLastActiveSendTime;
    int64_t iLastActiveReceiveTime;
    int64_t iLowPktTotalSendCount;
    int64_t iLowPktTotalReceiveCount;
    int64_t iLowPktTotalSendSize;
    int64_t iLowPktTotalReceiveSize;
    int64_t iPhyHBTotalSendCount;
    int64_t iPhyHBTotalSendSize;
    int64_t iVConnHBTotalSendCount;
    int64_t iVConnHBTotalReceiveCount;
    int64_t iVConnHBTotalSendSize;
    int64_t iVConnHBTotalReceiveSize;
    int64_t iAppPktHeaderTotalSendSize;
    int64_t iAppPktHeaderTotalReceiveSize;
    int64_t iAppTotalSend;
    int64_t iAppTotalSendPackets;
    int64_t iAppSend;
    int64_t iAppSendPackets;
    int64_t iAppTotalReceive;
    int64_t iAppTotalReceivePackets;
    int64_t iAppReceive;
    int64_t iAppReceivePackets;
    int64_t iLastChannel;
    int64_t iLastEngineElapsedTime;
    int64_t iLastQueryElapsedTime;
    int64_t iLastPacketSize;
    ClientNetWorkReceivePacket receivePackets[kClientNetworkFluxRing];
    int32_t nLastReceiveIndex;
    int32_t nMaxReceiveItems;
};

}  // namespace connection
