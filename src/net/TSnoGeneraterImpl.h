/*
 * Declares the registry that maps resource names and keys to ids and keeps a TSNO counter for
 * each. Lookups of known names share a read-write lock, while key lookups take a plain mutex.
 */
#pragma once

#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "net/CSRWLock.h"
#include "net/CustomSnoGenerater.h"
#include "net/MutexLock.h"

namespace HalvexBase {

class TSnoGeneraterImpl : public TSnoGenerater {
  public:
    // Must stay 1024 as long as name ids are split with a shift by 10 and the mask 0x3FF.
    static constexpr uint32_t kBlockSize = 1024;

    // The process-wide registry.
    static std::shared_ptr<TSnoGeneraterImpl> getInstance();

    TSnoGeneraterImpl();
    ~TSnoGeneraterImpl() override;

    // Returns 0 for an unknown name; assigned ids start at 1.
    uint32_t getResID(const std::string& name) override;
    uint32_t getOrCreateResID(const std::string& name) override;
    uint32_t nextTSNO(const std::string& name, uint32_t& idWord) override;
    uint32_t nextTSNOByKey(uint64_t key) override;
    std::string getResName(uint32_t id) override;
    void resetAllTSNO() override;
    void resetAllKeyTSNO() override;
    void resetTSNO(const std::string& name, uint32_t& idWord) override;
    void resetTSNOByResID(uint32_t idWord) override;
    void resetTSNOByKey(uint64_t key) override;

  private:
    struct Block {
        Block() {
            for (auto& c : counters) c.store(1);
        }
        std::array<std::atomic<uint32_t>, kBlockSize> counters;
    };
    using Blocks = std::vector<std::unique_ptr<Block>>;

    // Caller holds the lock of the blocks' table.
    static std::atomic<uint32_t>& counterLocked(Blocks& blocks, uint32_t group, uint32_t index);
    // The caller holds nameLock exclusively, since both name maps may grow.
    uint32_t assignLocked(const std::string& name);

    // Guards idByName, nameById and nameBlocks; keyLock guards idByKey and keyBlocks.
    CSRWLock nameLock;
    MutexLock keyLock;
    std::atomic<int> nextNameId{1};
    Blocks nameBlocks;
    Blocks keyBlocks;
    std::map<std::string, uint32_t> idByName;
    std::map<uint32_t, std::string> nameById;
    std::unordered_map<uint64_t, uint32_t> idByKey;
    std::atomic<int> nextKeyId{1};
};

}  // namespace HalvexBase
