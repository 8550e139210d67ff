// A widget's provider against the data server each test starts: its query made in the page's engine,
// started, paused and resumed through the page's request gate, and bound values of one main-loop turn
// sent in one commit. The server's counters and pushes show what reached it.
#include <gtest/gtest.h>

#include <filesystem>

#include "BindingTestKit.h"
#include "DataServer.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataSource.h"
#include "login/ZESession.h"
#include "net/GlobalTimer.h"
#include "platform/RunLoop.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/data/LoggedInServer.h"
#include "tests/connect/ManagerTestUtil.h"
#include "tests/net/LinkTestUtil.h"

namespace widgets {
namespace {

using testkit::BindTestPage;
using testkit::build;

class WidgetProviderServer : public datatest::LoggedInServer {
  protected:
    void SetUp() override {
        LoggedInServer::SetUp();
        if (HasFatalFailure()) return;
        page = std::static_pointer_cast<BindTestPage>(build("ZEBindTestPage", {{"name", "page"}}));
        page->engine = manager->createQueryEngine("page", "页面");
        widget = build("BindTestLabel", {{"name", "w"}}, page);
    }
    void TearDown() override {
        widget.reset();
        page.reset();
        LoggedInServer::TearDown();
    }
    std::shared_ptr<data::ZEDataProvider> addProvider(const std::string& element) {
        auto provider = testkit::makeProvider(element);
        EXPECT_TRUE(provider && widget->addDataProvider(provider));
        page->sdbs[provider->name()] = provider;
        return provider;
    }
    uint64_t commits() const { return server->stats().queryCommits.load(); }
    uint64_t answers() const { return server->stats().queryAnswers.load(); }

    std::shared_ptr<BindTestPage> page;
    std::shared_ptr<ZEUIView> widget;
};

TEST_F(WidgetProviderServer, StartsPausesAndResumesThroughThePageGate) {
    // The first provider cannot run (a required value is empty); the answer is the last one's.
    auto waiting = addProvider(
        "<sdb name='waiting' sql=\"select zelkcode from md.quote where zelkcode='{code}'\" notnilvars='code'/>");
    auto provider = addProvider("<sdb name='quotes' sql='select zelkcode, name, match, volume from md.quote'/>");
    ASSERT_TRUE(provider->queryDataPacket());
    EXPECT_EQ(provider->queryDataPacket()->queryName(), "mainsql-w-quotes");
    EXPECT_FALSE(widget->addDataProvider(provider));

    EXPECT_FALSE(waiting->executeReader());
    ASSERT_TRUE(widget->startRequest());
    ASSERT_TRUE(runUntil([&] { return provider->numberOfRows() > 0; }));
    EXPECT_EQ(provider->updateState(), data::ZEDataProvider::kStateComplete);
    EXPECT_EQ(server->simulatorTick(), 1u) << "running";

    // Hidden while a batch is under way: the pause waits for the page's group commit.
    page->setIsAllowRequest(false);
    uint64_t before = commits();
    widget->setHidden(true);
    EXPECT_EQ(server->simulatorTick(), 1u) << "not paused before the group commit";
    page->CommitPageGroupRequest();
    ASSERT_TRUE(runUntil([&] { return commits() > before; }));
    EXPECT_EQ(server->simulatorTick(), 0u) << "paused";

    // Shown again with the gate open: it runs again at once.
    before = commits();
    widget->setHidden(false);
    ASSERT_TRUE(runUntil([&] { return commits() > before; }));
    ASSERT_TRUE(runUntil([&] { return server->simulatorTick() == 1u; }));

    // Removed: the queries end and the page forgets the providers.
    widget->removeSDB();
    EXPECT_TRUE(widget->getDataProviders().empty());
    EXPECT_EQ(page->getSdb("quotes"), nullptr);
    EXPECT_EQ(page->getSdb("waiting"), nullptr);
    ASSERT_TRUE(runUntil([&] { return server->simulatorTick() == 0u; }));
}

TEST_F(WidgetProviderServer, ARequestThatSendsNothingStillResumesThePausedQuery) {
    auto provider = addProvider(
        "<sdb name='quote' sql=\"select zelkcode, name, match from md.quote where zelkcode='{code}'\" "
        "notnilvars='code'/>");
    provider->setSQLModelParamValue(platform::Value("600000.SH"), "code");
    ASSERT_TRUE(widget->startRequest());
    ASSERT_TRUE(runUntil([&] { return provider->numberOfRows() > 0 && server->simulatorTick() == 1u; }));
    widget->stopRequest();
    ASSERT_TRUE(runUntil([&] { return server->simulatorTick() == 0u; })) << "paused";

    // The required value is emptied: the statement cannot go out, yet the query held runs again.
    provider->setSQLModelParamValue(platform::Value(std::string()), "code");
    EXPECT_FALSE(widget->startRequest());
    EXPECT_EQ(provider->queryDataPacket()->queryStatus(), provider->queryDataPacket()->operateStatus());
    ASSERT_TRUE(runUntil([&] { return server->simulatorTick() == 1u; })) << "resumed";
}

TEST_F(WidgetProviderServer, BoundValuesOfOneTurnGoOutInOneCommit) {
    auto provider = addProvider(
        "<sdb name='quotes' sql=\"select zelkcode, name, match from md.quote where zelkcode='{code=none}'\"/>");
    auto source = std::make_shared<data::ZEDataSource>();
    widget->dataSource = source;
    auto info = page->dataBind("w", "selection.zelkcode", "quotes", "Code");
    page->dataBinding->fillDataBind(*page);
    ASSERT_EQ(info->destPath(), "sdb.code");

    uint64_t sentAnswers = answers();
    ASSERT_TRUE(widget->startRequest());
    ASSERT_TRUE(runUntil([&] { return answers() > sentAnswers; }));
    const uint64_t before = commits();
    sentAnswers = answers();
    for (int i = 0; i < 10; ++i) source->setSelection({{"zelkcode", platform::Value("60000" + std::to_string(i))}});
    EXPECT_EQ(provider->getParameterValue("code"), "600009");
    EXPECT_EQ(commits(), before);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->commits, 1);
    ASSERT_TRUE(runUntil([&] { return answers() > sentAnswers; }));
    EXPECT_EQ(commits(), before + 1);
    EXPECT_NE(provider->getStringQuery().value_or("").find("600009"), std::string::npos);
}

}  // namespace
}  // namespace widgets
