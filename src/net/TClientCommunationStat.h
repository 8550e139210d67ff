/*
 * A single shared instance owns the counters: writers go through its Add methods, and readers take
 * a const pointer to the same live fields. No lock guards the set, so values read one after
 * another may belong to different moments.
 */
#pragma once
// Process-wide traffic counters of the platform link.

#include <atomic>
#include <cstdint>
#include <string>

namespace HalvexBase {

// Relaxed atomics: values need not be exact under concurrent updates, but are never torn.
struct CommunationFlux {
    // The three times are seconds since the Unix epoch, and a reset sets all of them to the
    // current time rather than to zero.
    std::atomic<uint32_t> CreateTime{0};
    std::atomic<uint32_t> LastActiveTimeOut{0};
    std::atomic<uint32_t> LastActiveTimeIn{0};
    std::atomic<uint32_t> LowPktTotalCountOut{0};
    std::atomic<uint32_t> LowPktTotalCountIn{0};
    std::atomic<uint32_t> LowPktTotalSizeOut{0};
    std::atomic<uint32_t> LowPktTotalSizeIn{0};
    std::atomic<uint32_t> PhyHBTotalCountOut{0};
    std::atomic<uint32_t> PhyHBTotalSizeOut{0};
    std::atomic<uint32_t> VConnHBTotalCountOut{0};
    std::atomic<uint32_t> VConnHBTotalCountIn{0};
    std::atomic<uint32_t> VConnHBTotalSizeOut{0};
    std::atomic<uint32_t> VConnHBTotalSizeIn{0};
    std::atomic<uint32_t> AppPktHeaderTotalSizeOut{0};
    std::atomic<uint32_t> AppPktHeaderTotalSizeIn{0};
};

class TClientCommunationStat {
  public:
    static TClientCommunationStat& getInstance();
    virtual ~TClientCommunationStat() = default;

    // Points at the live counters, not a snapshot, so the fields can change while the caller reads
    // them.
    const CommunationFlux* GetNetworkFlux() const { return &m_flux; }
    void ResetNetworkFlux();
    void AddPhyHBOut(uint32_t bytes);
    void AddPhyHB(bool inbound, uint32_t bytes);
    void AddVConnHB(bool inbound, uint32_t bytes);
    void AddAppPktHeader(bool inbound, uint32_t bytes);
    static std::string NetworkFluxToString(const CommunationFlux& flux);

    uint32_t createStamp() const { return m_stamp; }

  private:
    TClientCommunationStat();

    CommunationFlux m_flux;
    uint32_t m_stamp;
};

}  // namespace HalvexBase
