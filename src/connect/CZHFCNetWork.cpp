/*
 * Forwards the platform client's callbacks to one replaceable receiver. Each callback takes its
 * own shared reference through GetDelegate and calls the receiver after the lock is released, so a
 * receiver may be swapped during a call and may itself call SetDelegate. Without a receiver the
 * event is dropped, though disconnects and failed virtual connections are still logged. Text
 * pointers handed on belong to the caller's strings and must be copied by a receiver that keeps
 * them.
 */
#include "connect/CZHFCNetWork.h"

#include <fmt/format.h>

#include <cstdio>

#include "net/ILog4zManager.h"

namespace connection {

CZHFCNetWork::CZHFCNetWork(std::shared_ptr<HalvexBase::IClientConfig> config)
    : HalvexBase::HalvexClient(std::move(config)) {}

CZHFCNetWork::CZHFCNetWork(std::shared_ptr<HalvexBase::IClientConfig> config,
                           HalvexBase::IHalvexBaseClient::Options options)
    : HalvexBase::HalvexClient(std::move(config), std::move(options)) {}

// The base destructor calls Shutdown too, but by then this class's overrides and m_delegate are
// gone, so the callbacks have to end here first.
CZHFCNetWork::~CZHFCNetWork() {
    // The callbacks below end before the receiver goes.
    Shutdown();
    SetDelegate(nullptr);
}

void CZHFCNetWork::SetDelegate(std::shared_ptr<CZHFCNetWorkDelegate> receiver) {
    std::shared_ptr<CZHFCNetWorkDelegate> previous;
    {
        std::lock_guard<std::mutex> lock(m_delegateMutex);
        // Moving the old pointer out under the lock leaves its release to the end of the method,
        // after the guard has gone.
        previous = std::move(m_delegate);
        m_delegate = std::move(receiver);
    }
    // The old receiver is released outside the lock: its destructor may call back.
}

std::shared_ptr<CZHFCNetWorkDelegate> CZHFCNetWork::GetDelegate() {
    std::lock_guard<std::mutex> lock(m_delegateMutex);
    return m_delegate;
}

void CZHFCNetWork::SystemLog(const std::string& line) {
    fprintf(stderr, "%s\n", line.c_str());
}

void CZHFCNetWork::OnReceiveData(const void* data, unsigned length) {
    if (auto receiver = GetDelegate())
        receiver->onReceiveData(static_cast<const char*>(data), static_cast<int>(length));
}

void CZHFCNetWork::OnUploadRespond(unsigned psno, int errorCode) {
    if (auto receiver = GetDelegate()) receiver->onUplodRespond(static_cast<int>(psno), errorCode);
}

void CZHFCNetWork::OnConnect(const std::string& info) {
    if (auto receiver = GetDelegate()) receiver->onConnect(1, info.c_str());
}

void CZHFCNetWork::OnConnect(int code, const std::string& text) {
    if (auto receiver = GetDelegate()) receiver->onConnectFailed(code, text.c_str());
}

void CZHFCNetWork::OnDisconnect(int code, const std::string& text) {
    SystemLog(fmt::format("connect_debug: Disconnect: errCode={}, {}", code, text));
    if (auto receiver = GetDelegate()) receiver->onDisconnect(code, text.c_str());
}

void CZHFCNetWork::OnVConEvent(short code, bool ok, int channel, const char* text) {
    auto receiver = GetDelegate();  // held for the whole call
    if (ok) {
        if (receiver) receiver->onVConEvent(channel);
        return;
    }
    // A creation already under way is not a failure: its own result follows.
    if (static_cast<uint16_t>(code) != 65512 && receiver) receiver->onVConFailEvent(channel, code);
    SystemLog(fmt::format("虚拟连接建立失败：{}: (errorCode={}){}", channel, static_cast<int>(code),
                          text ? text : ""));
}

void CZHFCNetWork::OnVConDisconnect(int channel) {
    if (auto receiver = GetDelegate()) receiver->onVConDisConnect(channel);
}

void CZHFCNetWork::OnVConnMade(bool write, const std::string& lowerName) {
    if (auto receiver = GetDelegate()) receiver->onVConnMade(write, lowerName.c_str());
}

void EnablePlatformLog(bool on) {
    auto& log = halvex::log4z::ILog4zManager::getInstance();
    if (on)
        log.start();
    else
        log.stop();
}

}  // namespace connection
