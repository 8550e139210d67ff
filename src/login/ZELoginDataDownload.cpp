/*
 * Runs the queries that follow a login and decides when their answers amount to a finished pass.
 * create() builds the engine and remembers each query's index; doDownload() puts the session id
 * into the statements and commits them. Answers then arrive one at a time through queryReceived,
 * are matched by index and are stored in the shared session or server list. The flags belong to
 * one pass, and m_isNotifyCallBack separates answers before its report from those after it.
 */
#include "login/ZELoginDataDownload.h"

#include <fmt/format.h>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/ZHFCConnectStatus.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "login/ZEServerListInfo.h"
#include "login/ZESession.h"
#include "platform/AppLog.h"

namespace login {

HX_CLASS(ZELoginDataDownload) {}

namespace {

// The static inside the function gives all downloads one hook, constructed on first use, so it can
// be set before a download exists.
ZELoginDataDownload::MarketRefresh& MarketRefreshHook() {
    static ZELoginDataDownload::MarketRefresh hook;
    return hook;
}

std::string FirstRowText(connection::ZHFCTableBasePacket* table, const char* field) {
    return table->getDataStringAtRow(0, field, nullptr).value_or("");
}

}  // namespace

ZELoginDataDownload::ZELoginDataDownload() = default;

ZELoginDataDownload::~ZELoginDataDownload() {
    // The engine is held weakly and may already be gone. While a connection manager exists, the
    // engine is removed through it; otherwise it is destroyed directly.
    auto engine = m_engine.lock();
    if (!engine) return;
    if (auto* manager = connection::ZHFCConnectStatus::instance())
        manager->removeQueryEngine(engine);
    else
        engine->destroy();
}

const ZELoginDataDownload::MarketRefresh& ZELoginDataDownload::marketRefresh() {
    return MarketRefreshHook();
}

void ZELoginDataDownload::setMarketRefresh(MarketRefresh refresh) {
    MarketRefreshHook() = std::move(refresh);
}

std::shared_ptr<ZELoginDataDownload> ZELoginDataDownload::create() {
    auto self = std::make_shared<ZELoginDataDownload>();
    connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance();
    // Without a host or an engine the object comes back with no engine: doDownload then only
    // resets its flags, and the session creates a new download at its next attempt.
    if (!host) return self;
    auto engine = host->createQueryEngine("StaticResource", "");
    if (!engine) return self;
    engine->setEngineName("sessionEngine");
    self->m_engine = engine;
    auto add = [&](const char* name, const char* remark) {
        // The index is the only link between a later answer and its query, so each one is kept in
        // a member.
        int32_t index = engine->createQuery(name, remark, self);
        auto packet = engine->getQueryWithIndex(index);
        packet->setAnswerListener(self);
        return index;
    };
    self->m_sessionInfoIndex = add("sessionsql", "sessioninfo数据来源");
    self->m_serverListIndex = add("serverlistsql", "服务器列表数据来源");
    self->m_userInfoIndex = add("userInfo", "用户信息");
    // This query alone gets a statement here; doDownload sets the statements for the session at
    // hand.
    engine->getQueryWithIndex(self->m_sessionInfoIndex)
        ->setQuerySQL("select * from sessiondb.session where sessionid='' latency(1000)");
    return self;
}

void ZELoginDataDownload::doDownload(const std::string& sessionID) {
    // Clearing these flags opens a new pass, so a repeated login reports its completion again.
    m_isSuccess_serverlist = false;
    m_isSuccess_marketinfo = false;
    m_isSuccess_sessioninfo = false;
    m_isNotifyCallBack = false;
    auto engine = m_engine.lock();
    if (!engine) return;
    // The id comes from the server: it goes into these texts only as the provider escapes it.
    const std::optional<std::string> quoted = data::ZEDataProvider::escapeLiteral(sessionID);
    // Both checks are needed: two statements take the escaped id inside quotes, but the user query
    // takes the id bare, where escaping quotes would not be enough. On refusal nothing is
    // committed.
    if (!quoted || !data::ZEDataProvider::isPlainValue(sessionID)) {
        HXLOG("the session id from the server cannot stand in a query; the session data is not asked for");
        return;
    }
    const std::pair<int32_t, std::string> texts[] = {
        {m_sessionInfoIndex,
         fmt::format("select * from sessiondb.session/sessionInfo fixed '{}' latency(300000)", *quoted)},
        {m_serverListIndex,
         fmt::format("select ServerName, Address, Port  from sessiondb.session/servernode fixed '{}' "
                     "latency(300000)",
                     *quoted)},
        {m_userInfoIndex,
         fmt::format("select LoginName FROM sessiondb.session/userinfo FIXED {}", sessionID)},
    };
    for (const auto& [index, text] : texts) {
        auto packet = engine->getQueryWithIndex(index);
        if (!packet) continue;
        packet->setQuerySQL(text);
        packet->setStringQuery(std::nullopt);
    }
    // Commit comes once, after the loop has set the statements.
    engine->commit();
}

void ZELoginDataDownload::doQueryCallBack_Receive(
    const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    // An answer stays empty unless it has rows and belongs to one of the three queries; a null
    // packet or a missing table counts as empty too.
    bool empty = true;
    if (packet) {
        packet->updateTbDataWithTimerChangeCounter(false);
        auto table = packet->getTablePacket();
        if (table && table->tbRows > 0) {
            if (packet->queryIndex() == m_serverListIndex) {
                // Rows may be present and still be refused by the list, when the total count is 0;
                // the pass then goes on waiting.
                m_isSuccess_serverlist = ZEServerListInfo::getInstance().doUpdateData(table.get());
                empty = false;
            } else if (packet->queryIndex() == m_sessionInfoIndex) {
                m_isSuccess_sessioninfo = ProcessSessionInfo(table.get());
                empty = false;
            } else if (packet->queryIndex() == m_userInfoIndex) {
                m_isSuccess_userInfo = ProcessUserInfo(table.get());
                empty = false;
            }
        }
    }
    if (!m_isNotifyCallBack) {
        // Answers may come in either order: session facts alone return here, and the server list
        // then completes the pass. The user's login name is not waited for. An empty answer to any
        // of the three ends the pass at once.
        if (!empty && !(m_isSuccess_serverlist && m_isSuccess_sessioninfo)) return;
        // An unset hook counts as success. The refresh also runs when the pass ends on an empty
        // answer, and its result does not alter the completion code.
        m_isSuccess_marketinfo = MarketRefreshHook() ? MarketRefreshHook()() : true;
        // Set before the completion runs, and nothing is written after it, so a completion that
        // starts another download leaves that pass's fresh flags intact.
        m_isNotifyCallBack = true;
        m_isSuccess_serverlist = false;
        m_isSuccess_marketinfo = false;
        m_isSuccess_sessioninfo = false;
        if (m_completion) m_completion(empty ? kEmptyBeforeComplete : kComplete);
        return;
    }
    // After the report, answers with rows only update the stored facts, while each empty one
    // reports an expired session.
    if (empty && m_completion) m_completion(kSessionExpired);
}

bool ZELoginDataDownload::ProcessSessionInfo(connection::ZHFCTableBasePacket* table) {
    if (!table || table->tbRows <= 0) return false;
    ZESession& session = ZESession::defaultSession();
    // Only row 0 is read. A column without a value overwrites the earlier fact with the empty
    // text.
    session.setRetCode(FirstRowText(table, "RetCode"));
    session.setServerTime(FirstRowText(table, "ServerTime"));
    session.setLocalUpgradeServerName(FirstRowText(table, "LocalUpgradeServer"));
    session.setRemoteUpgradeServerName(FirstRowText(table, "RemoteUpgradeServer"));
    return true;
}

bool ZELoginDataDownload::ProcessUserInfo(connection::ZHFCTableBasePacket* table) {
    if (!table || table->tbRows <= 0) return false;
    // Later answers replace the name as well, since this runs before and after the pass is
    // reported.
    ZESession::defaultSession().setLoginNameForPersionEdit(FirstRowText(table, "loginname"));
    return true;
}

}  // namespace login
