#pragma once
// What the data-server transport needs of the logged-in session: the account for the next login, the
// request it builds, the answer it decodes and the post-login downloads. The session installs itself.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "connect/SDBParamInfo.h"

namespace connection {

class SDBLoginSession {
  public:
    using SendAction = std::function<void(const sendDataParamInfo&)>;
    using RecvAction = std::function<void(const recvDataParamInfo&)>;

    virtual ~SDBLoginSession() = default;

    virtual void setStrLoginName(const std::string& name) = 0;
    virtual void setStrPassword(const std::string& password) = 0;
    virtual void setSendDataAction(SendAction action) = 0;
    virtual void setRecvDataAction(RecvAction action) = 0;
    // Builds the login request and hands it to the send action.
    virtual void loginAuthEncode() = 0;
    // 1 accepted, -1 refused (the refusal is reported through the receive action).
    virtual int loginAuthDecode(const uint8_t* data, size_t length, std::string& retInfo) = 0;
    virtual int64_t getUserID() const = 0;
    // Starts the downloads that follow a login; their end is reported through the receive action.
    virtual void loginDataDownload() = 0;

    static SDBLoginSession* instance();
    static void setInstance(SDBLoginSession* session);
};

}  // namespace connection
