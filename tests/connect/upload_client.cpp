// upload_client: the terminal's upload path as a process of its own, for the tests that kill it or its
// data server. It logs in as demo to the server at 127.0.0.1:PORT with DIR as the user's folder,
// commits COUNT uploads of one unkeyed row each (codes FIRST, FIRST + 1, ...), prints "connected" at
// each login and "pending N" whenever the number of uploads waiting changes, and with --drain ends
// (status 0) once none is left. SIGTERM and SIGINT are quits: the loop ends and the manager goes.
//
// usage: upload_client --port PORT --folder DIR [--commit FIRST COUNT] [--drain] [--tick-ms MS]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "connect/SDBLoginSession.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "login/ZESession.h"
#include "platform/RunLoop.h"
#include "tests/kit/StandIn.h"

int main(int argc, char** argv) {
    std::string port, folder;
    long first = 0, count = 0, tickMs = 1000;
    bool drain = false;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--port") && i + 1 < argc)
            port = argv[++i];
        else if (!strcmp(argv[i], "--folder") && i + 1 < argc)
            folder = argv[++i];
        else if (!strcmp(argv[i], "--commit") && i + 2 < argc) {
            first = atol(argv[++i]);
            count = atol(argv[++i]);
        } else if (!strcmp(argv[i], "--drain"))
            drain = true;
        else if (!strcmp(argv[i], "--tick-ms") && i + 1 < argc)
            tickMs = std::max(10L, atol(argv[++i]));
        else {
            fprintf(stderr,
                    "usage: upload_client --port PORT --folder DIR [--commit FIRST COUNT] [--drain] "
                    "[--tick-ms MS]\n");
            return 2;
        }
    }
    if (port.empty() || folder.empty()) return 2;
    setvbuf(stdout, nullptr, _IOLBF, 0);
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.stopOnTermination();
    const kit::StandIn<connection::SDBLoginSession> session(&login::ZESession::defaultSession());
    bool connected = false;
    {
        connection::ZHFCConnectStatus manager;
        // The one-second tick at the given period: reconnects come sooner, nothing else changes.
        manager.setTickTimer(std::make_unique<connection::ZHFCConnectStatus::LoopTickTimer>(tickMs));
        manager.setUserFolder(folder);
        manager.setServerList({{"127.0.0.1", port}}, 1);
        for (long i = 0; i < count; ++i) {
            auto p = connection::SDBUpdateDataPacket::initUpdateTable(
                "append userdb.user/notes fixed '10001' set Code(83|16)=Code");
            p->setCell("Code", 0, std::to_string(first + i));
            p->commit();  // held until the login, on disk already
        }
        printf("committed %ld\n", count);
        auto key = std::make_shared<int>(0);
        manager.registerConnectNotifyEvent(
            key,
            [&] {
                connected = true;
                printf("connected\n");
            },
            [](int32_t code, const std::string& text) { printf("failure %d %s\n", code, text.c_str()); });
        manager.setAccount("demo", "demo", 0, "", "", "");
        manager.beginLogin();
        manager.connectFromIndex(-1);
        int64_t shown = -1;
        auto watch = loop.addTimer(5, true, [&](platform::Timer&) {
            const int64_t pending = manager.getUploadBufferItems();
            if (pending != shown) printf("pending %lld\n", static_cast<long long>(shown = pending));
            if (drain && connected && pending == 0) loop.stop();
        });
        loop.run();
        watch->invalidate();
        printf(loop.terminationRequested() ? "quit\n" : "drained\n");
    }
    return 0;
}
