// What an upload packet needs of the connection manager: the user ids its statements refer to, and
// the upload queue that sends it and tells it of failures.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace connection {

class SDBUpdateDataPacket;

class SDBUploadHost {
  public:
    virtual ~SDBUploadHost() = default;

    // Queues the packet and sends it when it is its turn; the sender's result, or 0 while it waits.
    virtual int64_t commitUpload(const std::shared_ptr<SDBUpdateDataPacket>& packet) = 0;
    // Takes the packet out of the queue (closing its upload on the server when sent).
    virtual int64_t removeUploadPacket(SDBUpdateDataPacket* packet) = 0;
    // Values of "{_UserID}" and "{_UserInnerID}".
    virtual std::string getUserID() = 0;
    virtual std::string getUserInnerID() = 0;

    // The process-wide host; none until the application sets one.
    static SDBUploadHost* instance() { return s_instance; }
    static void setInstance(SDBUploadHost* host) { s_instance = host; }

  private:
    static inline SDBUploadHost* s_instance = nullptr;
};

}  // namespace connection
