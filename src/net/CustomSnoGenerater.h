#pragma once

#include <cstdint>
#include <string>

namespace HalvexBase {

// Resource ids by name, and TSNO counters per resource and per 64-bit key.
class CustomSnoGenerater {
  public:
    virtual ~CustomSnoGenerater() = default;
    virtual uint32_t getResID(const std::string& name) = 0;
    virtual uint32_t getOrCreateResID(const std::string& name) = 0;
    // Low 24 bits of idWord become the name's id; its top byte is the caller's and stays.
    virtual uint32_t nextTSNO(const std::string& name, uint32_t& idWord) = 0;
    virtual uint32_t nextTSNOByKey(uint64_t key) = 0;
    virtual std::string getResName(uint32_t id) = 0;
    virtual void resetAllTSNO() = 0;
    virtual void resetAllKeyTSNO() = 0;
    virtual void resetTSNO(const std::string& name, uint32_t& idWord) = 0;
    virtual void resetTSNOByResID(uint32_t idWord) = 0;
    virtual void resetTSNOByKey(uint64_t key) = 0;
};

class RSnoGenerater : public CustomSnoGenerater {};

class TSnoGenerater : public RSnoGenerater {};

}  // namespace HalvexBase
