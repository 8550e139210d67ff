// Lets several one-version caches of the same table share whether pushes are flowing and which data
// version they carry.
#pragma once

#include <cstdint>

namespace tables {

class SharedVerInfo {
  public:
    bool HasPush() const { return push_count_ > 0; }
    void PushAddRef() { ++push_count_; }
    void PushDeRef() { --push_count_; }
    int32_t GetVer() const { return version_; }
    void SetVer(int32_t version) { version_ = version; }
    int32_t push_count() const { return push_count_; }

  private:
    int32_t push_count_ = 0;
    int32_t version_ = 0;
};

}  // namespace tables
