#pragma once
// The queries that follow a login: the session facts, the data servers by name and the user's login
// name, all in one engine. The first complete pass is reported to the session; the queries stay
// registered and later answers keep the facts current.

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "connect/SDBAnswerListener.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

namespace connection {
class SDBQueryDataPacket;
class SDBQueryEngine;
class ZHFCTableBasePacket;
}  // namespace connection

namespace login {

class ZELoginDataDownload : public platform::Object, public connection::SDBAnswerListener {
    HX_OBJECT(platform::Object)

    // Completion codes.
    static constexpr int32_t kComplete = 0;
    static constexpr int32_t kSessionExpired = 51;
    static constexpr int32_t kEmptyBeforeComplete = 53;

    using Completion = std::function<void(int32_t code)>;
    // The market reference data's refresh; true when it took the data.
    using MarketRefresh = std::function<bool()>;

    ZELoginDataDownload();
    ~ZELoginDataDownload() override;
    // Makes the engine and its three queries through the connection manager.
    static std::shared_ptr<ZELoginDataDownload> create();

    void setReceiveDataAction(Completion action) { m_completion = std::move(action); }
    static void setMarketRefresh(MarketRefresh refresh);
    static const MarketRefresh& marketRefresh();

    void doDownload(const std::string& sessionID);
    void doQueryCallBack_Receive(const std::shared_ptr<connection::SDBQueryDataPacket>& packet);
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) override {
        doQueryCallBack_Receive(packet);
    }
    // The downloads' statements stand as they were set.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {}
    bool ProcessSessionInfo(connection::ZHFCTableBasePacket* table);
    bool ProcessUserInfo(connection::ZHFCTableBasePacket* table);

    std::shared_ptr<connection::SDBQueryEngine> engine() const { return m_engine.lock(); }
    bool isNotifyCallBack() const { return m_isNotifyCallBack; }

  private:
    Completion m_completion;
    std::weak_ptr<connection::SDBQueryEngine> m_engine;
    int32_t m_sessionInfoIndex = -1;
    int32_t m_serverListIndex = -1;
    int32_t m_userInfoIndex = -1;
    bool m_isSuccess_sessioninfo = false;
    bool m_isSuccess_serverlist = false;
    bool m_isSuccess_userInfo = false;
    bool m_isSuccess_marketinfo = false;
    bool m_isNotifyCallBack = false;
};

}  // namespace login
