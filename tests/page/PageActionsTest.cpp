// The actions a page names are looked up when it loads: a script that calls what is not there, a menu
// item's, a button's or a connection's, is said once with the page file and its line; calls to what
// is there, to the script's own names and to what a call returns are not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page/ZEPageActions.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/ReadingPlace.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"

namespace page {
namespace {

TEST(PageActions, TheNamesAScriptCalls) {
    using Names = std::vector<std::string>;
    const struct {
        const char* script;
        Names names;
    } cases[] = {
        {"k.doDrawToolLineByType(11)", {"k.doDrawToolLineByType"}},
        {"setCycle(cycles.getCurrentdata())", {"setCycle", "cycles.getCurrentdata"}},
        // A guarded call still names what it calls; the guard's test names nothing.
        {"cwindow.gotoHomePage && cwindow.gotoHomePage()", {"cwindow.gotoHomePage"}},
        // Strings and comments hold no calls.
        {"cwindow.alert('x.y(1)') // z.w()\n/* q() */", {"cwindow.alert"}},
        // What a call returns, the script's own names and "this" are not looked up.
        {"var t = a.b(); t.c(); function f(p) { p.q(); } f(1); this.r(); u.v().w()", {"a.b", "u.v"}},
        {"x = cwindow.get(); x.go(); list => list.row(); (a, b) => a.m()", {"cwindow.get"}},
        // Keywords are no calls; a constructor is.
        {"if (ok()) { return typeof (z); } new Date(); for (;;) {}", {"ok", "Date"}},
        // A bare name is the function it names.
        {"onMenuClick", {"onMenuClick"}},
        {"", {}},
        {"a.b.c(1); a.b.c(2)", {"a.b.c"}},
        {"s.replace(/a(b)/g, '')", {"s.replace"}},
    };
    for (const auto& c : cases) EXPECT_EQ(calledNames(c.script), c.names) << c.script;
}

// Line numbers matter: each dead action sits on the line the test expects it on.
const char* const kActionsPage = R"~(<page name="actions">
  <button name="good" title="a" click="go(); cwindow.navigate &amp;&amp; cwindow.navigate('x')"/>
  <button name="bad" title="b" click="goNowhere()"/>
  <view name="target"/>
  <chart name="k">
    <menu id="main"><items>
      <menuItem title="ok"><connections><action script="k.doDrawToolLineByType(11)"/></connections></menuItem>
      <menuItem title="dead"><connections><action script="k.doDrawNothing(11)"/></connections></menuItem>
      <menuItem title="sub"><menu><items>
        <menuItem title="deep"><connections><action script="target.fly()"/></connections></menuItem>
      </items></menu></menuItem>
    </items></menu>
  </chart>
  <button name="wired" title="c"><connections><action target="target" selector="noSuchSelector:"/></connections></button>
  <script type="text/javascript"><![CDATA[ function go() {} ]]></script>
</page>)~";

TEST(PageActions, EachDeadActionIsSaidOnceWithItsLineWhenThePageLoads) {
    kit::PageKit kit;
    kit::LogCapture log("hx-page-actions");
    const size_t before = platform::ReadingPlace::saidCount();
    auto page = kit.load(kActionsPage, "pages/actions.xml");
    ASSERT_TRUE(page);
    const struct {
        const char* text;
        int line;
    } expected[] = {
        {"unresolved action goNowhere in click", 3},
        {"unresolved action k.doDrawNothing in menu item dead", 8},
        {"unresolved action target.fly in menu item deep", 10},
        {"unresolved action noSuchSelector: of target (ZEUIView)", 14},
    };
    for (const auto& e : expected) {
        const std::vector<std::string> lines = log.lines(e.text);
        ASSERT_EQ(lines.size(), 1u) << e.text << "\n" << log.text();
        EXPECT_NE(lines[0].find("actions.xml line " + std::to_string(e.line) + ")"), std::string::npos) << lines[0];
    }
    EXPECT_EQ(platform::ReadingPlace::saidCount() - before, std::size(expected)) << log.text();
}

}  // namespace
}  // namespace page
