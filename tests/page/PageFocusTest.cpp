// Tab and Shift-Tab injected into an off-screen window move the focus along the tab order, into the
// page of an inner page host and back out, and wrap at the ends.
#include <gtest/gtest.h>

#include "PageScriptKit.h"
#include "platform/ui/Window.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

using platform::Event;
using platform::EventType;
using testkit::ScriptPageFixture;
using testkit::TestHost;

constexpr uint16_t kTab = 48;

class Focus : public ::testing::Test {
  protected:
    void SetUp() override {
        outer = f.load(R"~(<page name="outer" caption="Outer"><fview name="a"/><view name="plain"/>
            <testhost name="host"/><fview name="hidden"/><fview name="b"/></page>)~",
                       "pages/outer.xml");
        inner = f.load(R"~(<page name="inner"><fview name="x"/><fview name="y"/></page>)~", "pages/inner.xml");
        ASSERT_TRUE(outer && inner);
        host = std::static_pointer_cast<TestHost>(outer->getWidgets("host"));
        host->setCurrentPage(inner);
        outer->getWidgets("hidden")->setHidden(true);
        window = platform::Window::create(platform::Rect(-10000, -10000, 400, 300), 0);
        window->setContentView(outer);
    }
    // The name of the widget that has the focus after a key.
    std::string press(uint32_t modifiers = 0) {
        window->sendEvent(Event::key(EventType::kKeyDown, kTab, modifiers, "\t"));
        auto r = std::dynamic_pointer_cast<platform::View>(window->firstResponder());
        return r ? widgets::viewName(*r).value_or("?") : "(window)";
    }

    ScriptPageFixture f;
    std::shared_ptr<ZEUIPage> outer, inner;
    std::shared_ptr<TestHost> host;
    std::shared_ptr<platform::Window> window;
};

TEST_F(Focus, TabWalksIntoTheInnerPageOutAgainAndWraps) {
    EXPECT_EQ(outer->tabOrders, (std::vector<std::string>{"a", "host", "hidden", "b"}));
    ASSERT_TRUE(window->makeFirstResponder(outer->getWidgets("a")));
    EXPECT_EQ(outer->defaultFocusWidget, "a");
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(press());
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "b", "a", "x"}));
    // The inner page's moves ask its host for the keyboard ring.
    EXPECT_EQ(host->rings.front(), "x:focus_for_keyevent");
}

TEST_F(Focus, ShiftTabWalksBackwards) {
    ASSERT_TRUE(window->makeFirstResponder(outer->getWidgets("b")));
    std::vector<std::string> seen;
    for (int i = 0; i < 5; ++i) seen.push_back(press(platform::kModifierShift));
    EXPECT_EQ(seen, (std::vector<std::string>{"y", "x", "a", "b", "y"}));
}

TEST_F(Focus, ModifiedTabsAndPagesWithoutOrderLeaveTheFocus) {
    ASSERT_TRUE(window->makeFirstResponder(outer->getWidgets("a")));
    for (uint32_t m : {platform::kModifierCapsLock, platform::kModifierControl, platform::kModifierOption,
                       platform::kModifierCommand})
        EXPECT_EQ(press(m), "a") << m;
    outer->tabOrders.clear();
    EXPECT_FALSE(outer->switchFocus(0));
    EXPECT_EQ(press(), "a");
}

TEST_F(Focus, FirstTabWithoutARememberedWidgetAndRestoringTheFocus) {
    // The first entry counts as the current one; moving into an inner page reports NO.
    EXPECT_FALSE(outer->switchFocus(0));
    EXPECT_EQ(window->firstResponder(), inner->getWidgets("x"));
    // The host shows the page again: the remembered widget gets the focus back.
    window->makeFirstResponder(nullptr);
    EXPECT_TRUE(inner->setPageDefaultFocusWidget());
    EXPECT_EQ(window->firstResponder(), inner->getWidgets("x"));
    inner->setDefaultFocusWidget(std::string("y"));
    EXPECT_EQ(window->firstResponder(), inner->getWidgets("y"));
    // A host whose page has nothing to focus is passed over.
    inner->getWidgets("x")->setHidden(true);
    inner->getWidgets("y")->setHidden(true);
    outer->defaultFocusWidget = std::string("a");
    EXPECT_TRUE(outer->switchFocus(0));
    EXPECT_EQ(window->firstResponder(), outer->getWidgets("b"));
}

TEST_F(Focus, TabOrderNamesReplaceTheListOnlyWhenChangedAndShown) {
    outer->setTabOrderNames(std::string("b, a,,a"));
    EXPECT_EQ(outer->tabOrders, (std::vector<std::string>{"b", " a", "", "a"}));
    outer->tabOrders = {"x"};
    outer->setTabOrderNames(std::string("b, a,,a"));
    EXPECT_EQ(outer->tabOrders, (std::vector<std::string>{"x"}));
    outer->setHidden(true);
    outer->setTabOrderNames(std::string("a"));
    EXPECT_EQ(outer->tabOrderNames, "a");
    EXPECT_EQ(outer->tabOrders, (std::vector<std::string>{"x"}));
}

TEST_F(Focus, FocusOfALoadedButHiddenPageIsRecordedWithoutARing) {
    inner->setPageState(ZEUIPage::kStateLoaded);
    inner->subviewDidFocused(*inner->getWidgets("y"));
    EXPECT_EQ(inner->defaultFocusWidget, "y");
    EXPECT_TRUE(host->rings.empty());
}

}  // namespace
}  // namespace page
