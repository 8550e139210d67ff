// A logged-in terminal with the title page of the page library in the user's folder, and a main
// window built as the window manager builds one, key and on screen: the fixture of the main-window
// and code-search tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "page/ZEUIPage.h"
#include "platform/ui/HeadlessBackend.h"
#include "shell/ShellState.h"
#include "tests/kit/PageKit.h"

namespace frametest {

using frame::ZEUIMainWindow;
using platform::Point;

// Reads a file of the source tree. A file that cannot be opened gives an empty text and no error,
// so a wrong path shows up later as a missing page.
inline std::string readSource(const std::string& relative) {
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The kit comes first because the window needs it: members are built in this order and destroyed
// in reverse.
struct MainWindowFixture {
    kit::PageKit kit;
    std::shared_ptr<ZEUIMainWindow> window;

    // The title page and the colour scheme are in place before the window exists, since building
    // the title bar loads that page. The scheme is applied last, to the finished window.
    MainWindowFixture() {
        const std::string etc = browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/";
        kit::writeFile(etc, "pages/menubar/menubar.xml", readSource("pages/etc/pages/menubar/menubar.xml"));
        shell::state().setColorScheme(0);
        window = ZEUIMainWindow::create({100, 80, 900, 560});
        window->createContentView();
        window->buildTitleBar();
        window->makeKeyAndOrderFront();
        window->initColorScheme();
    }
    ~MainWindowFixture() {
        if (window) window->close();
    }
    // Null until the browser in the title bar has its page.
    std::shared_ptr<page::ZEUIPage> titlePage() const {
        auto host = window->titleBarContentView() ? window->titleBarContentView()->curBrowser() : nullptr;
        return host ? host->curPage() : nullptr;
    }
    bool waitForTitlePage() {
        return kit.waitUntil([&] { return titlePage() != nullptr; });
    }
    // Draws what is pending first and forces the alpha to full, so results compare with opaque
    // colours.
    uint32_t pixel(int x, int y) {
        window->displayIfNeeded();
        return window->backingBitmap().pixel(x, y) | 0xFF000000u;
    }
    std::filesystem::path render(const std::string& name) { return kit::snapshot(*window, name); }
    // For drags: while the window moves, a fixed point on screen keeps changing its place in the
    // window.
    Point screen(Point inWindow) const { return window->convertPointToScreen(inWindow); }
    Point at(Point onScreen) const { return window->convertPointFromScreen(onScreen); }
};

}  // namespace frametest
