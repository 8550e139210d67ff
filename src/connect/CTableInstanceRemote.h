// The upload engine as the platform client sees it: the table it writes to, the platform's note of the
// write connection it last used, and the serialised upload.
#pragma once

#include <cstdint>

class CTableInstanceRemote {
  public:
    virtual ~CTableInstanceRemote() = default;

    // "database.table".
    virtual const char* GetTableName() = 0;
    // Reserved for the platform client: the identifier of the engine's last write connection; 0 at first.
    virtual uint64_t GetUserData() = 0;
    virtual void SetUserData(uint64_t data) = 0;
    // A new malloc'ed block with the serialised upload; the caller frees it. Null when nothing to send.
    virtual uint8_t* Commit(int32_t* length) = 0;
};
