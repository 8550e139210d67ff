// What the in-process journeys share: their launch (a fixture), and what they ask the main thread about
// the terminal's screens: the active tab's page and its security, a widget or chart by its page name, and where
// a view's rectangle lies on the screen. Every function here runs on the main thread (inside
// InProcessDesktop::onMain or waitUntil).
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "browser/ZEUIBrowser.h"
#include "chart/XChartView.h"
#include "frame/AppDelegate.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainWindow.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "tests/kit/DesktopKit.h"
#include "widgets/ZEUIView.h"

namespace desktoptest {

// An in-process journey: the kit's desktop with the terminal launched on it as after a login, and its
// first main window. A journey's suite derives from it and names the folder of its PNGs.
class InProcessJourney : public testing::Test {
  protected:
    explicit InProcessJourney(const std::string& name,
                              kit::desktop::WindowManager wm = kit::desktop::WindowManager::kDefault)
        : desktop(name, wm) {}
    void SetUp() override {
        ASSERT_EQ(desktop.problem(), "");
        auto delegate = desktop.launch();
        ASSERT_TRUE(delegate) << desktop.problem();
        window = delegate->window;
    }

    kit::desktop::InProcessDesktop desktop;
    // Declared after the desktop: it goes first.
    std::shared_ptr<frame::ZEUIMainWindow> window;
};

inline std::shared_ptr<page::ZEUIPage> activePage() {
    auto host = frame::ZECommonFunction::curBrowser();
    return host ? host->curPage() : nullptr;
}

inline std::string activePageUrl() {
    auto page = activePage();
    return page && page->url ? *page->url : std::string();
}

inline std::string activePageCode() {
    auto page = activePage();
    return page && page->zelkcode() ? *page->zelkcode() : std::string();
}

// The shown widget of that page name in the key main window (nested pages included), else none.
inline std::shared_ptr<platform::View> activeWidget(const std::string& name) {
    std::function<std::shared_ptr<platform::View>(const std::shared_ptr<platform::View>&)> find =
        [&](const std::shared_ptr<platform::View>& v) -> std::shared_ptr<platform::View> {
        if (!v || v->isHidden()) return nullptr;
        if (auto w = std::dynamic_pointer_cast<widgets::ZEUIView>(v); w && w->name() == name) return v;
        for (const auto& s : v->subviews())
            if (auto found = find(s)) return found;
        return nullptr;
    };
    auto page = activePage();
    return page ? find(page) : nullptr;
}

// The shown chart of that page name, once it has bars.
inline std::shared_ptr<chart::XChartView> chartNamed(const std::string& name) {
    auto chart = std::dynamic_pointer_cast<chart::XChartView>(activeWidget(name));
    return chart && chart->window() && chart->nTotalItems > 0 ? chart : nullptr;
}

// The security page of 600000.SH opened in the launched main window, and its minute chart once drawn
// (none when the window or the chart did not come). Runs on the journey's thread.
inline std::shared_ptr<chart::XChartView> openSecurityMinuteChart(kit::desktop::InProcessDesktop& desktop,
                                                                  const std::shared_ptr<frame::ZEUIMainWindow>& window) {
    if (!desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); })) return nullptr;
    desktop.onMain([] {
        frame::ZECommonFunction::getInstance().navigate(
            std::string("etc/pages/f5/securitypage.xml?zelkcode=600000.SH&zelktype=A&pageType=1"));
    });
    std::shared_ptr<chart::XChartView> minute;
    desktop.waitUntil("the minute chart", [&] { return bool(minute = chartNamed("m")); }, 40000);
    return minute;
}

// A rectangle of the view's own coordinates on the screen.
inline kit::desktop::Rect onScreen(const platform::View& view, const kit::desktop::Rect& r) {
    auto w = view.window();
    if (!w) return {};
    const kit::desktop::Rect inWindow = view.convertRectToView(r, nullptr);
    return w->convertRectToScreen(inWindow);
}

}  // namespace desktoptest
