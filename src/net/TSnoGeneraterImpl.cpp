/*
 * Hands out serial numbers (TSNOs) from one counter per resource name or per 64-bit key. A name or
 * key first gets a small id, and the id selects a counter inside blocks of 1024 that are added on
 * demand. Names and keys have separate ids, blocks and locks, so the two series don't influence
 * each other. Every counter starts at 1 and a reset sets it back to 1.
 */
#include "net/TSnoGeneraterImpl.h"

#include <mutex>

#include "net/NetLog.h"

namespace HalvexBase {

namespace {

constexpr uint32_t kIdMask = 0xFFFFFF;

class NameLocked {
  public:
    NameLocked(CSRWLock& lock, bool read) : m_lock(lock), m_read(read) { m_lock.Lock(read); }
    ~NameLocked() { m_lock.Unlock(m_read); }

  private:
    CSRWLock& m_lock;
    bool m_read;
};

// The low 24 bits of an id split into a block number and a 10-bit slot: id 2050 is block 2, slot
// 2.
uint32_t GroupOf(uint32_t id) {
    return (id & kIdMask) >> 10;
}
uint32_t IndexOf(uint32_t id) {
    return id & 0x3FF;
}

}  // namespace

std::shared_ptr<TSnoGeneraterImpl> TSnoGeneraterImpl::getInstance() {
    static std::shared_ptr<TSnoGeneraterImpl> instance = std::make_shared<TSnoGeneraterImpl>();
    return instance;
}

TSnoGeneraterImpl::TSnoGeneraterImpl() {
    idByKey.max_load_factor(1.0f);
}

TSnoGeneraterImpl::~TSnoGeneraterImpl() = default;

// Growing the vector needs the exclusive lock. Blocks sit behind unique_ptr because atomics can't
// be moved when the vector reallocates.
std::atomic<uint32_t>& TSnoGeneraterImpl::counterLocked(Blocks& blocks, uint32_t group, uint32_t index) {
    while (blocks.size() <= group) blocks.push_back(std::make_unique<Block>());
    return blocks[group]->counters[index];
}

uint32_t TSnoGeneraterImpl::assignLocked(const std::string& name) {
    // The name is searched again here, because another thread may have added it between the
    // caller's shared lock and this exclusive one.
    auto it = idByName.find(name);
    if (it != idByName.end()) return it->second;
    uint32_t id = static_cast<uint32_t>(nextNameId.fetch_add(1));
    idByName.emplace(name, id);
    nameById.emplace(id, name);
    return id;
}

uint32_t TSnoGeneraterImpl::getResID(const std::string& name) {
    NameLocked lock(nameLock, true);
    auto it = idByName.find(name);
    return it == idByName.end() ? 0 : it->second;
}

uint32_t TSnoGeneraterImpl::getOrCreateResID(const std::string& name) {
    if (uint32_t id = getResID(name)) return id;
    NameLocked lock(nameLock, false);
    return assignLocked(name);
}

std::string TSnoGeneraterImpl::getResName(uint32_t id) {
    NameLocked lock(nameLock, true);
    auto it = nameById.find(id);
    return it == nameById.end() ? std::string() : it->second;
}

uint32_t TSnoGeneraterImpl::nextTSNO(const std::string& name, uint32_t& idWord) {
    {
        // The common case: a known name whose block exists takes only the shared lock.
        NameLocked lock(nameLock, true);
        auto it = idByName.find(name);
        if (it != idByName.end() && GroupOf(it->second) < nameBlocks.size()) {
            uint32_t id = it->second;
            idWord = (idWord & ~kIdMask) | (id & kIdMask);
            // The shared lock is enough here: the block list can't change under it, and fetch_add
            // gives two threads different numbers.
            return nameBlocks[GroupOf(id)]->counters[IndexOf(id)].fetch_add(1);
        }
    }
    NameLocked lock(nameLock, false);
    uint32_t id = assignLocked(name);
    // Only the low 24 bits of idWord are replaced, the top byte stays: 0xFF000000 with id 5
    // becomes 0xFF000005.
    idWord = (idWord & ~kIdMask) | (id & kIdMask);
    return counterLocked(nameBlocks, GroupOf(id), IndexOf(id)).fetch_add(1);
}

uint32_t TSnoGeneraterImpl::nextTSNOByKey(uint64_t key) {
    std::lock_guard<MutexLock> lock(keyLock);
    auto it = idByKey.find(key);
    uint32_t id = 0;
    if (it != idByKey.end()) {
        id = it->second;
    } else {
        id = static_cast<uint32_t>(nextKeyId.fetch_add(1));
        idByKey.emplace(key, id);
    }
    // Key ids are split without the 24-bit mask: id 1030 is block 1, slot 6.
    return counterLocked(keyBlocks, id / kBlockSize, id % kBlockSize).fetch_add(1);
}

void TSnoGeneraterImpl::resetAllTSNO() {
    NameLocked lock(nameLock, false);
    for (auto& block : nameBlocks)
        for (auto& c : block->counters) c.store(1);
}

void TSnoGeneraterImpl::resetAllKeyTSNO() {
    std::lock_guard<MutexLock> lock(keyLock);
    for (auto& block : keyBlocks)
        for (auto& c : block->counters) c.store(1);
}

void TSnoGeneraterImpl::resetTSNO(const std::string& name, uint32_t& idWord) {
    // getResID has released its shared lock by the time resetTSNOByResID takes the exclusive one.
    // An unknown name leaves idWord as it was.
    uint32_t id = getResID(name);
    if (id == 0) return;
    idWord = (idWord & ~kIdMask) | (id & kIdMask);
    resetTSNOByResID(idWord);
}

void TSnoGeneraterImpl::resetTSNOByResID(uint32_t idWord) {
    NameLocked lock(nameLock, false);
    uint32_t group = GroupOf(idWord);
    // An id can exist before its block does, since getOrCreateResID assigns ids without creating
    // counters.
    if (group >= nameBlocks.size()) {
        HXNET_LOG_ERROR("resetTSNOByResID, but the groupID is too big,so don't do anything ");
        return;
    }
    nameBlocks[group]->counters[IndexOf(idWord)].store(1);
}

void TSnoGeneraterImpl::resetTSNOByKey(uint64_t key) {
    std::lock_guard<MutexLock> lock(keyLock);
    auto it = idByKey.find(key);
    if (it == idByKey.end()) return;
    uint32_t id = it->second;
    if (id / kBlockSize < keyBlocks.size()) keyBlocks[id / kBlockSize]->counters[id % kBlockSize].store(1);
}

}  // namespace HalvexBase
