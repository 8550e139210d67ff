// A logged-in shell against the loopback server with the source tree's page library and resources,
// and one main window with its home tab, key and in front: the fixture of the shell's command tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>

#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/MainWindows.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"

namespace frame {

class ShellWindowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        kit.startUp().didLogIn();
        set("tabManageMode", "auto");
        windows.emplace(platform::Rect{100, 100, 1000, 700});
        first = windows->first;
    }
    void TearDown() override { windows.reset(); }
    static void set(const char* key, const char* value) {
        shell::ZEAppSession::defaultSession().setSessionItem(key, value, false);
    }
    ZEMainWindowMgr& mgr() { return windows->mgr(); }
    // The tab strip of the active window's first tab group.
    dock::ZEUIDockTabView& strip() { return *frame::ZECommonFunction::currentDockView()->viewTab; }

    kit::PageKit kit{kit::shippedTerminal()};
    std::optional<kit::ShellWindows> windows;
    std::shared_ptr<ZEUIMainWindow> first;
};

}  // namespace frame
