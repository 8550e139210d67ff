/*
 * Abstract interface for identifying a virtual connection and sending on it; how messages travel
 * is left to the implementation. The base holds only the disconnect callback, under its own mutex,
 * so one thread can replace it while another fetches it.
 */
#pragma once
// A virtual connection: messages of one resource to one peer, and a callback for its end.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace HalvexBase {

class CMSMessage;

class VConnection {
  public:
    // (VConnID, RWMode bit, resource name)
    using DisconnectCallback = std::function<void(uint64_t, uint8_t, const std::string&)>;

    virtual ~VConnection() = default;
    virtual uint64_t GetVConnID() = 0;
    virtual std::string GetVConnIDString() = 0;
    virtual const char* GetResName() = 0;
    virtual uint64_t GetUID() = 0;
    virtual uint8_t IsWriteMode() = 0;
    virtual uint32_t GetTSNO() = 0;
    virtual uint64_t GetRemoteAddr() = 0;
    virtual bool IsAccepted() = 0;
    virtual int SendMessage(const std::shared_ptr<CMSMessage>& message) = 0;
    virtual int SendP84Message(const std::shared_ptr<CMSMessage>& message) = 0;

    void setDisconnectCallback(DisconnectCallback callback) {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        m_disconnectCallback = std::move(callback);
    }
    // Returns a copy made under the lock, so the caller can run it with the mutex free and the
    // callback may itself call setDisconnectCallback without deadlock. It is empty until one is
    // set, and calling an empty one throws.
    DisconnectCallback getDisconnectCallback() {
        std::lock_guard<std::mutex> lock(m_callbackMutex);
        return m_disconnectCallback;
    }

  private:
    std::mutex m_callbackMutex;
    DisconnectCallback m_disconnectCallback;
};

}  // namespace HalvexBase
