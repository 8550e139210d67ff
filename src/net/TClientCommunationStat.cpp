/*
 * Keeps one process-wide set of traffic counters, raised through the Add methods. Each Add call
 * updates counters of its direction and then stamps that direction's last active time. The groups
 * overlap: a heartbeat can count in its own group and in the low packet totals, so summing groups
 * counts the same bytes more than once. ResetNetworkFlux starts a new counting period, and
 * NetworkFluxToString renders a given set as one line of text.
 */
#include "net/TClientCommunationStat.h"

#include <ctime>


namespace HalvexBase {

namespace {
constexpr auto kRelaxed = std::memory_order_relaxed;

// The sum wraps at 2^32 without an error: a total of 4294967290 plus 10 reads 4 afterwards.
void Add(std::atomic<uint32_t>& counter, uint32_t v) {
    counter.fetch_add(v, kRelaxed);
}

// The traffic view shows these times as dates: wall time, read through the vDSO.
uint32_t WallNow() {
    return static_cast<uint32_t>(time(nullptr));
}
}  // namespace

TClientCommunationStat& TClientCommunationStat::getInstance() {
    static TClientCommunationStat stat;
    return stat;
}

// m_stamp is set here alone, so it survives a reset, while CreateTime moves with each one.
TClientCommunationStat::TClientCommunationStat() : m_stamp(static_cast<uint32_t>(time(nullptr))) {
    ResetNetworkFlux();
}

// Fields are stored one by one, so an Add running at the same time may survive in one counter and
// be cleared in another. A counter added to the struct must also join this list, or its value
// carries over the reset.
void TClientCommunationStat::ResetNetworkFlux() {
    for (auto* c :
         {&m_flux.LowPktTotalCountOut, &m_flux.LowPktTotalCountIn, &m_flux.LowPktTotalSizeOut,
          &m_flux.LowPktTotalSizeIn, &m_flux.PhyHBTotalCountOut, &m_flux.PhyHBTotalSizeOut,
          &m_flux.VConnHBTotalCountOut, &m_flux.VConnHBTotalCountIn, &m_flux.VConnHBTotalSizeOut,
          &m_flux.VConnHBTotalSizeIn, &m_flux.AppPktHeaderTotalSizeOut, &m_flux.AppPktHeaderTotalSizeIn}) {
        c->store(0, kRelaxed);
    }
    m_flux.CreateTime.store(static_cast<uint32_t>(time(nullptr)), kRelaxed);
    uint32_t now = WallNow();
    m_flux.LastActiveTimeIn.store(now, kRelaxed);
    m_flux.LastActiveTimeOut.store(now, kRelaxed);
}

// Leaves the low packet totals as they are, unlike the outbound branch of AddPhyHB.
void TClientCommunationStat::AddPhyHBOut(uint32_t bytes) {
    Add(m_flux.PhyHBTotalCountOut, 1);
    Add(m_flux.PhyHBTotalSizeOut, bytes);
    m_flux.LastActiveTimeOut.store(WallNow(), kRelaxed);
}

void TClientCommunationStat::AddPhyHB(bool inbound, uint32_t bytes) {
    if (inbound) {
        Add(m_flux.LowPktTotalCountIn, 1);
        Add(m_flux.LowPktTotalSizeIn, bytes);
        m_flux.LastActiveTimeIn.store(WallNow(), kRelaxed);
    } else {
        Add(m_flux.LowPktTotalCountOut, 1);
        Add(m_flux.LowPktTotalSizeOut, bytes);
        Add(m_flux.PhyHBTotalCountOut, 1);
        Add(m_flux.PhyHBTotalSizeOut, bytes);
        m_flux.LastActiveTimeOut.store(WallNow(), kRelaxed);
    }
}

// An outbound packet of 40 bytes adds 1 and 40 to three groups: VConnHB, LowPkt and PhyHB. An
// inbound one adds to two, since PhyHB has no inbound counters.
void TClientCommunationStat::AddVConnHB(bool inbound, uint32_t bytes) {
    if (inbound) {
        Add(m_flux.VConnHBTotalCountIn, 1);
        Add(m_flux.VConnHBTotalSizeIn, bytes);
        Add(m_flux.LowPktTotalCountIn, 1);
        Add(m_flux.LowPktTotalSizeIn, bytes);
        m_flux.LastActiveTimeIn.store(WallNow(), kRelaxed);
    } else {
        Add(m_flux.VConnHBTotalCountOut, 1);
        Add(m_flux.VConnHBTotalSizeOut, bytes);
        Add(m_flux.LowPktTotalCountOut, 1);
        Add(m_flux.LowPktTotalSizeOut, bytes);
        Add(m_flux.PhyHBTotalCountOut, 1);
        Add(m_flux.PhyHBTotalSizeOut, bytes);
        m_flux.LastActiveTimeOut.store(WallNow(), kRelaxed);
    }
}

// Sizes only, without a packet count: one call may carry the header bytes of many packets, as when
// the parser sums a whole read.
void TClientCommunationStat::AddAppPktHeader(bool inbound, uint32_t bytes) {
    if (inbound) {
        Add(m_flux.AppPktHeaderTotalSizeIn, bytes);
        m_flux.LastActiveTimeIn.store(WallNow(), kRelaxed);
    } else {
        Add(m_flux.AppPktHeaderTotalSizeOut, bytes);
        m_flux.LastActiveTimeOut.store(WallNow(), kRelaxed);
    }
}

std::string TClientCommunationStat::NetworkFluxToString(const CommunationFlux& f) {
    auto v = [](const std::atomic<uint32_t>& c) { return std::to_string(c.load(kRelaxed)); };
    return "CreateTime:" + v(f.CreateTime) + " LastActiveTimeOut:" + v(f.LastActiveTimeOut) +
           " LastActiveTimeIn:" + v(f.LastActiveTimeIn) + " LowPktTotalCountOut:" + v(f.LowPktTotalCountOut) +
           " LowPktTotalCountIn:" + v(f.LowPktTotalCountIn) +
           " LowPktTotalSizeOut:" + v(f.LowPktTotalSizeOut) + " LowPktTotalSizeIn:" + v(f.LowPktTotalSizeIn) +
           " PhyHBTotalCountOut:" + v(f.PhyHBTotalCountOut) + " PhyHBTotalSizeOut:" + v(f.PhyHBTotalSizeOut) +
           " VConnHBTotalCountOut:" + v(f.VConnHBTotalCountOut) +
           " VConnHBTotalCountIn:" + v(f.VConnHBTotalCountIn) +
           " VConnHBTotalSizeOut:" + v(f.VConnHBTotalSizeOut) +
           " VConnHBTotalSizeIn:" + v(f.VConnHBTotalSizeIn) +
           " AppPktHeaderTotalSizeOut:" + v(f.AppPktHeaderTotalSizeOut) +
           " AppPktHeaderTotalSizeIn:" + v(f.AppPktHeaderTotalSizeIn);
}

}  // namespace HalvexBase
