// A widget's provider list, its request switches and what it tells its providers, on a test page
// without a server (WidgetProviderServerTest.cpp runs them against one).
#include <gtest/gtest.h>

#include "BindingTestKit.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"

namespace widgets {
namespace {

using testkit::BindTestPage;
using testkit::build;

// The name goes into the XML unescaped, so it must hold no quote or markup characters. The braces
// in the sql give the parameter code the value 600000, which getSDBParamValue reads back below.
std::shared_ptr<data::ZEDataProvider> makeProvider(const std::string& name) {
    return testkit::makeProvider("<sdb name='" + name + "' sql='select * from md.quote where zelkcode={code=600000}'/>");
}

class WidgetProviders : public ::testing::Test {
  protected:
    void SetUp() override {
        // The page comes first because build takes a widget's page from its parent. The cast is
        // unchecked and relies on this class name giving a BindTestPage.
        page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
        widget = build("BindTestLabel", {{"name", "w"}, {"onstartrequest", "started()"}}, page);
    }
    // Work still queued on the main loop runs here, while page and widget are alive, and does not
    // spill into the next test.
    void TearDown() override { platform::RunLoop::main().runUntilIdle(); }
    std::shared_ptr<BindTestPage> page;
    std::shared_ptr<ZEUIView> widget;
};

TEST_F(WidgetProviders, NamesAreUniqueWithoutCase) {
    auto quote = makeProvider("quote");
    ASSERT_TRUE(widget->addDataProvider(quote));
    // A second provider whose name differs only in case is refused, so the first one stays and the
    // count below is still one.
    EXPECT_FALSE(widget->addDataProvider(makeProvider("Quote")));
    EXPECT_FALSE(widget->addDataProvider(nullptr));
    EXPECT_EQ(widget->getDataProvider("QUOTE"), quote);
    EXPECT_EQ(widget->getFirstProvider(), quote);
    EXPECT_EQ(widget->getDataProviders().size(), 1u);
    EXPECT_EQ(quote->callback(), widget);
    EXPECT_EQ(quote->owner(), widget);
    EXPECT_EQ(widget->getSDBParamValue("Quote", "code"), "600000");
    EXPECT_EQ(widget->getSDBParamValue("other", "code"), "");
    EXPECT_EQ(widget->numberOfRowsInView(nullptr), 0);
    widget->clearDataProviders();
    EXPECT_EQ(widget->getFirstProvider(), nullptr);

    // Without a page the provider still answers to the widget.
    auto loose = std::make_shared<testkit::BindTestLabel>();
    auto other = makeProvider("other");
    ASSERT_TRUE(loose->addDataProvider(other));
    EXPECT_EQ(other->callback(), loose);
}

TEST_F(WidgetProviders, StartingRunsTheScriptOnlyWhenShown) {
    page->calls.clear();
    EXPECT_FALSE(widget->startRequest()) << "no providers";
    // Run wrapped, without an event, as the event scripts are.
    const std::string wrapped = *widget->addParamForScript(std::string("started()"));
    // The script runs although startRequest returned false for want of providers.
    EXPECT_EQ(page->calls, (std::vector<std::string>{"script:w:" + wrapped}));
    page->calls.clear();
    widget->setHidden(true);
    // Drops whatever the hiding itself recorded, so that the empty list below speaks only of
    // startRequest.
    page->calls.clear();
    EXPECT_FALSE(widget->startRequest());
    EXPECT_TRUE(page->calls.empty());
}

// The page's permission counts only for a widget inside a page: the page itself may request with
// allow false, and a widget without a page has nobody to ask. Being hidden refuses all three.
TEST_F(WidgetProviders, MayRequestOnlyWhenShownAndThePageAllows) {
    auto loose = std::make_shared<testkit::BindTestLabel>();
    struct Case {
        ZEUIView* who;
        bool pageAllows, hidden, expected;
    } cases[] = {
        {widget.get(), true, false, true},  {widget.get(), false, false, false}, {widget.get(), true, true, false},
        {page.get(), false, false, true},   {page.get(), true, true, false},     {loose.get(), true, false, true},
        {loose.get(), true, true, false},
    };
    for (const Case& k : cases) {
        // Hidden states would otherwise carry over from one case to the next.
        page->setHidden(false);
        widget->setHidden(false);
        loose->setHidden(false);
        page->allow = k.pageAllows;
        k.who->setHidden(k.hidden);
        EXPECT_EQ(k.who->queryIsAllowRequestState(), k.expected)
            << k.who->name().value_or("?") << " allows " << k.pageAllows << " hidden " << k.hidden;
    }
}

TEST_F(WidgetProviders, RemovingEndsThePagesBindingsOfTheProvider) {
    auto quote = makeProvider("quote");
    ASSERT_TRUE(widget->addDataProvider(quote));
    page->sdbs["quote"] = quote;
    auto label = build("BindTestLabel", {{"name", "label"}}, page);
    // The provider stands on a different side in each of these two bindings, so removal has to
    // find it in both positions.
    page->bind("label", "text", "quote", "code", false);
    page->bind("quote", "code", "label", "desc", false);
    ZEBindManager::fillBindInfo(page->bindInfos, page.get());
    EXPECT_EQ(label->observationCount(), 1u);
    widget->removeSDB();
    EXPECT_TRUE(page->bindInfos.empty());
    EXPECT_EQ(page->getSdb("quote"), nullptr);
    EXPECT_EQ(label->observationCount(), 0u);
    EXPECT_EQ(quote->observationCount(), 0u);
    EXPECT_TRUE(widget->getDataProviders().empty());
}

}  // namespace
}  // namespace widgets
