#pragma once
// A platform client for the server benchmarks: it keeps every block it receives and feeds those of one
// channel to a query group.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "connect/HalvexClientNet.h"
#include "connect/ZsdbPacket.h"
#include "login/LoginCodec.h"
#include "login/ZECrypt.h"
#include "tables/CSqlEngineClientGroup.h"

namespace benchserver {

class BlockClient : public HalvexBase::HalvexClient {
  public:
    using HalvexClient::HalvexClient;
    ~BlockClient() override { Shutdown(); }
    void OnReceiveData(const void* data, unsigned length) override {
        auto* p = static_cast<const uint8_t*>(data);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_blocks.emplace_back(p, p + length);
        m_cv.notify_all();
    }
    // The next block received (empty when none came within ten seconds).
    std::vector<uint8_t> take() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return !m_blocks.empty(); });
        if (m_blocks.empty()) return {};
        std::vector<uint8_t> block = std::move(m_blocks.front());
        m_blocks.pop_front();
        return block;
    }
    // The next block of the channel to the group; blocks of other channels still on their way are skipped.
    bool feed(tables::CSqlEngineClientGroup* group, int channel) {
        for (;;) {
            std::vector<uint8_t> block = take();
            connection::ZSDB_DataHead head;
            if (!connection::ReadZsdbHead(block.data(), block.size(), &head)) return false;
            if (head.nChannel == channel)
                return group->ReceiveData(block.data() + head.headSize, head.nDataLen);
        }
    }

    // Logs in as the demo account (the market serves queries and uploads to logged-in links only).
    bool logIn() {
        login::LoginRequestFields request;
        request.loginName = "demo";
        request.passwordMD5 = login::ZECrypt::MD5Encode("demo");
        // One machine, as a terminal's: after its first login the account's cap of attempts lets it by.
        request.diskID = "bench-disk";
        request.computerName = "bench-host";
        std::vector<uint8_t> bytes = login::EncodeLoginRequest(request);
        int sent = 0;
        int rc = SendLoginRequest(1, bytes.data(), static_cast<int>(bytes.size()), &sent);
        for (int i = 0; i < 2500 && rc == kWaitingForVConn; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            if (GetVConnectionByResName(false, "login.loginproxy"))
                rc = SendLoginRequest(1, bytes.data(), static_cast<int>(bytes.size()), &sent);
        }
        if (rc != 0) return false;
        std::vector<uint8_t> block = take();
        login::LoginAnswer answer;
        std::string error;
        return login::DecodeLoginAnswer(block.data(), block.size(), answer, error) && answer.code == 0;
    }

    // Connects to the server, waits for the link, logs in when `login` and opens the read connection to
    // md.quote; the reason when one of them did not happen.
    std::string openQuoteLink(bool login = true) {
        std::string error;
        if (Connect(error, 5) != 0) return "no connection";
        for (int i = 0; i < 2500 && !IsConnected(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (login && !logIn()) return "no login";
        CreateVConnAsync(false, 0, "md.quote");
        for (int i = 0; i < 2500 && !GetVConnectionByResName(false, "md.quote"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return GetVConnectionByResName(false, "md.quote") ? std::string() : "no virtual connection";
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::vector<uint8_t>> m_blocks;
};

}  // namespace benchserver
