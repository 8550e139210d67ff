// The one platform client the terminal creates: the platform client plus a receiver (the query
// engines' network processor) to which it forwards every result callback on the thread that raised it.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "connect/CZHFCNetWorkDelegate.h"
#include "connect/HalvexClientNet.h"

namespace connection {

class CZHFCNetWork : public HalvexBase::HalvexClient {
  public:
    explicit CZHFCNetWork(std::shared_ptr<HalvexBase::IClientConfig> config);
    CZHFCNetWork(std::shared_ptr<HalvexBase::IClientConfig> config,
                 HalvexBase::IHalvexBaseClient::Options options);
    ~CZHFCNetWork() override;

    // Set before the first Connect; the previous receiver is released.
    void SetDelegate(std::shared_ptr<CZHFCNetWorkDelegate> receiver);
    std::shared_ptr<CZHFCNetWorkDelegate> GetDelegate();

    void OnReceiveData(const void* data, unsigned length) override;
    void OnConnect(const std::string& info) override;
    void OnConnect(int code, const std::string& text) override;
    void OnDisconnect(int code, const std::string& text) override;
    void OnVConEvent(short code, bool ok, int channel, const char* text) override;
    void OnVConDisconnect(int channel) override;
    void OnVConnMade(bool write, const std::string& lowerName) override;
    void OnUploadRespond(unsigned psno, int errorCode) override;

  protected:
    // The system log: written whatever the platform logger's state.
    virtual void SystemLog(const std::string& line);

  private:
    std::mutex m_delegateMutex;
    std::shared_ptr<CZHFCNetWorkDelegate> m_delegate;
};

// Starts (true) or stops and joins (false) the platform logger's writer thread.
void EnablePlatformLog(bool on);

}  // namespace connection
