// A logged-in shell against the loopback server with the source tree's page library and resources,
// and one main window with its home tab, key and in front: the fixture of the shell's command tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEMainController.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "shell/ZEAppSession.h"
#include "tests/kit/PageKit.h"
#include "xbase/MainFrameColor.h"

namespace frame {

class ShellWindowTest : public ::testing::Test {
  protected:
    static kit::PageKitOptions options() {
        kit::PageKitOptions o;
        o.configureServer = [](dataserver::ServerOptions& s) {
            s.pageLibrary = (std::filesystem::path(HX_SOURCE_DIR) / "pages").string();
        };
        o.configure = [](frame::StartUpOptions& s) {
            s.resourceFolder = std::filesystem::path(HX_SOURCE_DIR) / "resources";
        };
        return o;
    }
    void SetUp() override {
        kit.startUp().didLogIn();
        set("onlytab", "NO");
        set("tabManageMode", "auto");
        xbase::SetFrameColorScheme(0, 0);
        setSharedMainController(std::make_unique<ZEMainController>());
        first = ZEUIMainWindow::create({100, 100, 1000, 700});
        first->setIsMainWindow(true);
        first->createContentView();
        first->mainView()->initDockViews();
        mgr().AddWindow(first);
        addWindowToZOrder(first);
        first->makeKeyAndOrderFront();
    }
    void TearDown() override {
        for (const auto& w : windowOrderList()) removeWindowFromZOrder(w);
        setSharedMainController(nullptr);
    }
    static void set(const char* key, const char* value) {
        ZEAppSession::defaultSession().setSessionItem(key, value, false);
    }
    ZEMainWindowMgr& mgr() { return SharedMainController()->mainWindowMgr(); }
    // The tab strip of the active window's first tab group.
    dock::ZEUIDockTabView& strip() { return *ZECommonFunction::currentDockView()->viewTab; }

    kit::PageKit kit{options()};
    std::shared_ptr<ZEUIMainWindow> first;
};

}  // namespace frame
