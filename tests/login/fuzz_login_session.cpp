// The answers to the queries that follow a login (session facts, server list, login name) as the
// session reads them: one group answer over the three statements, then each table into the session.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "login/ZELoginDataDownload.h"
#include "login/ZEServerListInfo.h"
#include "tables/CSqlEngineClientGroup.h"

// Plays one input as the group answer to three statements, then pulls each result through a query
// packet into a table. The first and third tables go to the download object, the second to the
// server list singleton. Both outlive the call, so state from one input can still be present for
// the next.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The order matters: the index of a statement here selects its handler in the switch below.
    static const char* const kStatements[] = {
        "select * from sessiondb.session/sessionInfo fixed 'g0123456789abcdef0123456789abcde' latency(300000)",
        ("select ServerName, Address, Port  from sessiondb.session/servernode fixed "
         "'g0123456789abcdef0123456789abcde' latency(300000)"),
        "select LoginName FROM sessiondb.session/userinfo FIXED g0123456789abcdef0123456789abcde",
    };
    static login::ZELoginDataDownload* download = new login::ZELoginDataDownload();
    tables::CSqlEngineClientGroup* group = tables::CreateSqlEngineClientGroup(3, 0);
    for (int i = 0; i < 3; ++i) group->SetQuery(i, kStatements[i]);
    int32_t n = 0;
    group->Commit(&n);
    group->ReceiveData(data, static_cast<int32_t>(size));
    for (int i = 0; i < 3; ++i) {
        auto packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, i, nullptr);
        packet->doReceive(group, nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(false);
        auto table = packet->getTablePacket();
        // Malformed input may yield no table; the remaining statements are still tried.
        if (!table) continue;
        switch (i) {
            case 0:
                download->ProcessSessionInfo(table.get());
                break;
            case 1:
                login::ZEServerListInfo::getInstance().doUpdateData(table.get());
                break;
            default:
                download->ProcessUserInfo(table.get());
                break;
        }
    }
    // Released after the loop, because every packet receives from the group.
    tables::ReleaseSqlEngineClientGroup(group);
    return 0;
}
