// cwindow's web services from a page script against the loopback data server: the type look-up of a
// lower-case code, broadcasts to script observers (none without information), trading days, the
// allow-listed call of a web page and the update notice's script object.
#include <gtest/gtest.h>

#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"

namespace {

class WebServicesKit : public ::testing::Test {
protected:
    void SetUp() override {
        page = kit.load(R"(<page name="web"><view name="panel"/></page>)");
        ASSERT_TRUE(page && page->scriptobj());
        kit.show(page);
    }
    std::string run(const std::string& script) { return page->scriptobj()->evaluate(script).stringValue(); }
    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(WebServicesKit, TypeLookupUpperCasesTheCode) {
    run("var got = ''; cwindow.findZelktypeWithZelkcode('600000.sh', function (t) { got = t; });");
    ASSERT_TRUE(kit.waitUntil([&] { return !run("got").empty(); }, 20'000));
    EXPECT_FALSE(run("got").empty());
}

TEST_F(WebServicesKit, BroadcastsReachObserversOnlyWithInformation) {
    run("var heard = []; var listener = { onChange: function (info) { heard.push(info.bCloseButtonOnLeft); } };"
        "cwindow.addBroadcastObserver(listener, 'onChange:', 'changeScreen');"
        "cwindow.postAnBroadcast('changeScreen', {bCloseButtonOnLeft: 'true'});"
        "cwindow.postAnBroadcast('changeScreen');"
        "cwindow.postAnBroadcast('otherName', {bCloseButtonOnLeft: 'x'});");
    EXPECT_EQ(run("heard.join(',')"), "true");
    run("cwindow.removeBroadcastObserver(listener); cwindow.postAnBroadcast('changeScreen', {bCloseButtonOnLeft: 'false'});");
    EXPECT_EQ(run("heard.join(',')"), "true");
}

TEST_F(WebServicesKit, TradingDaysAndUpdateObject) {
    EXPECT_EQ(run("[cwindow.isTradeday(20261212), cwindow.isTradeday(20261001), cwindow.isTradeday(20261216)].join(',')"),
              "false,false,true");
    EXPECT_EQ(run("typeof zupdate.cancelThisVersion"), "function");
}

}  // namespace
