// The start-up's connection manager logged in as demo to a data server on loopback (the user's folder
// laid out, as after a login); false when no login came within two minutes. `listener` is the caller's:
// its login callback stays registered while the caller keeps it.
#pragma once

#include <memory>
#include <string>

#include "connect/ZHFCConnectStatus.h"
#include "frame/StartUp.h"
#include "platform/RunLoop.h"

namespace bench {

inline bool LogInAsDemo(frame::StartUp& startUp, uint16_t port, const std::shared_ptr<int>& listener) {
    connection::ZHFCConnectStatus& connection = startUp.connection();
    auto connected = std::make_shared<bool>(false);
    connection.setServerList({{"127.0.0.1", std::to_string(port)}}, 1);
    connection.registerConnectNotifyEvent(
        listener, [connected] { *connected = true; }, [](int32_t, const std::string&) {});
    connection.setAccount("demo", "demo", 0, "", "", "");
    connection.beginLogin();
    connection.connectFromIndex(-1);
    if (!platform::RunLoop::main().runUntil([&] { return *connected; }, 120000)) return false;
    startUp.didLogIn();
    return true;
}

}  // namespace bench
