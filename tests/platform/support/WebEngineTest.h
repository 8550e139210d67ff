// A test fixture for the web engine: one Xvfb of its own for the whole program (WebKitGTK starts once
// per process); each test is skipped without a display the engine can use, else starts on a fresh
// headless application. A derived SetUp calls this one first and returns when the test is skipped.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/web/WebView.h"
#include "tests/platform/support/Xvfb.h"

namespace platform::testing {

class WebEngineTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists("/usr/bin/Xvfb")) return;
        xvfb = new Xvfb;
        if (!xvfb->start(true)) return;
        setenv("DISPLAY", xvfb->display().c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        // The test's own X server has no accessibility bus; GTK's bridge to one keeps two strings from its
        // start it never frees, which the leak checker reports in every web test.
        setenv("NO_AT_BRIDGE", "1", 1);
    }
    static void TearDownTestSuite() {
        delete xvfb;
        xvfb = nullptr;
    }
    void SetUp() override {
        std::string why;
        if (!xvfb || !WebView::engineAvailable(&why)) GTEST_SKIP() << "no display for the web engine: " << why;
        Application::shared().reset();
        Application::shared().setBackend(std::make_shared<HeadlessBackend>());
    }

    static inline Xvfb* xvfb = nullptr;
};

}  // namespace platform::testing
