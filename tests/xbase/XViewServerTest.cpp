// Query-bound views against the loopback data server: where the main query lives, what statement the
// server runs and when, the routing of x-actions and commands in a dock panel, page key/value actions,
// and hostile parameter values.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "XBaseTestViews.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEAction.h"
#include "xbase/XActionPacket.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbasetest {
namespace {

using xbase::XActionPacket;
using xbase::XActionPacket_StringForKey;
using xbase::ZEUICommandPacket;

// The probe's template with its entries filled in: md and quote from the constructor, the code
// from the page's zelkcode attribute.
const std::string kStatement = "select zelkcode, match from md.quote where zelkcode = '600000.SH'";

// Runs a page against the kit's loopback server. The page is held in a member so that it outlives
// shownProbe(), and it is declared after the kit, so it is destroyed while the server still
// exists.
class XViewServer : public ::testing::Test {
  protected:
    // Opening a page already commits, so tests compare two readings and never look at the total
    // itself.
    uint64_t commits() { return kit.server().stats().queryCommits.load(); }
    // Whether the server runs the statement now (a paused or dropped one takes no push).
    bool runs(const std::string& statement) {
        // The server is asked by pushing an answer to the statement and counting who took it.
        // Exactly one taker counts as running, so a statement running twice would give false as
        // well. Each check also delivers a probe answer to the view.
        tables::AnswerMessage probe;
        probe.text = "probe";
        return kit.server().pushAnswer(statement, probe) == 1;
    }
    // Starts, stops and drops reach the server some time after the call, so the state is polled.
    // With running set to false it waits for the statement to be gone.
    bool waitRuns(const std::string& statement, bool running = true) {
        return kit.waitUntil([&] { return runs(statement) == running; });
    }
    // Loads and shows a page with one probe view.
    std::shared_ptr<XProbeView> shownProbe(const std::string& attributes = R"(zelkcode="600000.SH")") {
        // The zelkcode attribute supplies the one entry the constructor leaves without a value.
        // The result is null when the page does not open or the widget is no probe, so callers
        // assert it before use.
        page = kit.open(R"(<page name="xp"><xprobe name="x" )" + attributes + "/></page>");
        if (!page) return nullptr;
        return std::dynamic_pointer_cast<XProbeView>(page->getWidgets("x"));
    }
    static std::shared_ptr<XActionPacket> keyValue(const std::string& key, const std::string& value,
                                                   int64_t id = xbase::kXActionKeyValue) {
        return keyValueAction(key, value, id);
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
};

TEST_F(XViewServer, TheMainQueryLivesOnThePageTheDockOrItsOwnEngine) {
    auto view = shownProbe();
    ASSERT_TRUE(view);
    // The query gets its index only once the shown page has set it up, so this waits before
    // comparing packets and engines.
    ASSERT_TRUE(kit.waitUntil([&] { return view->mainQueryIndex() == 0; }));
    EXPECT_EQ(view->getMainQueryPacket(), page->getQueryWithIndex(0));
    EXPECT_EQ(view->getQueryEngine(), page->getQueryEngine());
    EXPECT_FALSE(view->ownQueryEngine());
    // Calling initSql() again must be harmless: the engine still holds one packet afterwards.
    view->initSql();
    EXPECT_EQ(page->getQueryEngine()->queryPacketArray().size(), 1u) << "a second init makes no second query";

    // Outside any page, inside a dock: the dock's engine, made on first use.
    auto dock = std::make_shared<StandInDock>();
    auto docked = std::make_shared<XProbeView>();
    dock->addSubview(docked);
    docked->initSql();
    // The dock had no query before initSql() ran on its child, so the engine found here came from
    // that call. The view shares it and owns none.
    ASSERT_TRUE(dock->getQueryEngine());
    EXPECT_EQ(docked->getQueryEngine(), dock->getQueryEngine());
    EXPECT_EQ(docked->mainQueryIndex(), 0);
    EXPECT_FALSE(docked->ownQueryEngine());

    // In neither: an engine of its own, named after the query.
    auto alone = std::make_shared<XProbeView>();
    // Without a page or dock there is no engine until initSql() makes one. From then on the view
    // owns it, and destroy() has to let it go.
    EXPECT_FALSE(alone->getQueryEngine());
    EXPECT_FALSE(alone->getMainQueryPacket());
    alone->initSql();
    ASSERT_TRUE(alone->ownQueryEngine());
    EXPECT_EQ(alone->ownQueryEngine()->engineName(), XProbeView::kName);
    EXPECT_EQ(alone->mainQueryIndex(), 0);
    alone->destroy();
    EXPECT_FALSE(alone->ownQueryEngine());
}

TEST_F(XViewServer, TheServerRunsTheSubstitutedStatementFromStartToDestroy) {
    auto view = shownProbe();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitRuns(kStatement)) << "dbName md, tbName quote, ZelkCode from the page";
    // Values are filled into a copy at request time. If the stored text were overwritten, a later
    // code would find no placeholder left to replace.
    EXPECT_EQ(view->getMainQueryPacket()->getStringSQL().value_or(""), XProbeView::kTemplate)
        << "the stored text keeps its placeholders";

    // The pause has to arrive before the commits are read below, or its own commit would be
    // counted with them.
    view->StopRequest();
    ASSERT_TRUE(waitRuns(kStatement, false)) << "paused";

    // Hidden, or behind the page's closed gate: nothing is sent. A later start is the only commit.
    uint64_t before = commits();
    // That nothing was sent cannot be waited for. The test therefore makes two starts that must
    // stay silent, then one that must get through, and a difference of exactly 1 shows that the
    // first two sent nothing.
    view->setHidden(true);
    view->StartRequest();
    view->setHidden(false);
    page->setIsAllowRequest(false);
    view->StartRequest();
    // A start behind the closed gate still fills in the values and builds the query text; only the
    // sending is held back. The built text has its keywords in upper case.
    EXPECT_EQ(view->getMainQueryPacket()->stringQuery().value_or(""),
              "SELECT zelkcode, match FROM md.quote WHERE zelkcode = '600000.SH'")
        << "prepared all the same";
    page->setIsAllowRequest(true);
    view->StartRequest();
    ASSERT_TRUE(waitRuns(kStatement));
    EXPECT_EQ(commits() - before, 1u);

    // A new code restarts the request once; the same code not at all.
    const std::string next = "select zelkcode, match from md.quote where zelkcode = '600036.SH'";
    before = commits();
    view->setZelkcode(std::string("600036.SH"));
    ASSERT_TRUE(waitRuns(next));
    // The view is stopped before the same code is set again, so a restart caused by that call
    // would show up as a fourth commit. The three expected are one for the new code, one for the
    // stop and one for the start.
    view->StopRequest();
    ASSERT_TRUE(waitRuns(next, false));
    view->setZelkcode(std::string("600036.SH"));
    view->StartRequest();
    ASSERT_TRUE(waitRuns(next));
    EXPECT_EQ(commits() - before, 3u)
        << "the change, the stop and the start: the same code restarted nothing";

    // destroy() has effects in three places: the view's index goes to -1, the page no longer finds
    // a query at 0, and the server stops running the statement.
    view->destroy();
    EXPECT_EQ(view->mainQueryIndex(), -1);
    EXPECT_FALSE(page->getQueryWithIndex(0));
    ASSERT_TRUE(waitRuns(next, false)) << "dropped at the server";
}

TEST_F(XViewServer, BehindTheClosedGateAValueSetsOnlyAQueryThatIsStillThere) {
    auto view = shownProbe();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitRuns(kStatement));
    // With the gate closed a received value is still written into the query, so the new code can
    // be read from its sentence although the server was sent nothing.
    page->setIsAllowRequest(false);
    view->receiveXAction(keyValue("ZelkCode", "600036.SH"));
    auto query = page->getQueryWithIndex(0);
    ASSERT_TRUE(query);
    // The sentence may be null, and building a std::string from a null pointer is undefined, hence
    // the empty text in its place below.
    const char* sentence = query->getPhaseSentence();
    EXPECT_NE(std::string(sentence ? sentence : "").find("600036.SH"), std::string::npos) << "set, not sent";

    // The page's engine goes: the next value finds no query and touches nothing of the old one.
    auto* manager = dynamic_cast<connection::ZHFCConnectStatus*>(connection::SDBQueryEngineHost::instance());
    ASSERT_TRUE(manager);
    // Removing the engine from the manager takes it away from the page as well. The test drops its
    // own reference to the query, so that it does not keep the old one alive while the view looks
    // for it.
    manager->removeQueryEngine(page->getQueryEngine());
    query.reset();
    ASSERT_FALSE(page->getQueryEngine());
    // The result is 1 even without a query: the value counts as taken and lands in the entry,
    // where a later request can use it.
    EXPECT_EQ(view->receiveXAction(keyValue("ZelkCode", "600000.SH")), 1);
    EXPECT_FALSE(view->getMainQueryPacket());
    EXPECT_EQ(view->entryValue("ZelkCode"), "600000.SH");
}

TEST_F(XViewServer, HostileValuesReachTheServerOnlyAsEscapedLiterals) {
    auto view = shownProbe();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitRuns(kStatement));

    struct Case {
        const char* what;
        std::string key, value;
        std::optional<std::string> sent;  // none: refused, nothing sent
    };
    // In the first case each of the four quotes gets a backslash, so the literal ends only at the
    // template's own closing quote. The control byte's text is made of two pieces because a hex
    // escape takes every hex digit that follows: written as one literal, the two zeros would
    // become part of the escape.
    const Case cases[] = {
        {"quote injection", "ZelkCode", "x' or '1'='1",
         R"(select zelkcode, match from md.quote where zelkcode = 'x\' or \'1\'=\'1')"},
        // Put in once, as a literal; the engine then sends no text that holds a brace.
        {"another key's placeholder", "ZelkCode", "{tbName}", std::nullopt},
        {"a control byte", "ZelkCode", std::string("6000\x01") + "00.SH", std::nullopt},
        {"a clause as a bare name", "tbName", "quote where 1=1 --", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts from the same running statement, because the one before it leaves
        // another code behind. Waiting for that statement first keeps its commit out of the count.
        view->receiveXAction(keyValue("ZelkCode", "600000.SH"));
        view->receiveXAction(keyValue("tbName", "quote"));
        ASSERT_TRUE(waitRuns(kStatement));
        const uint64_t before = commits();
        // Receiving says 1 for refused values too. The entry takes the text as it is, and the
        // refusal comes later, when the statement is filled in or sent.
        EXPECT_EQ(view->receiveXAction(keyValue(c.key, c.value)), 1);
        if (c.sent) {
            ASSERT_TRUE(waitRuns(*c.sent));
            EXPECT_EQ(commits() - before, 1u);
        } else {
            // The next sound statement is the only commit after the refused value.
            view->receiveXAction(keyValue("tbName", "quote"));
            // In the last case putting the table name back already gives the starting statement
            // again. The count of one leaves no room for a commit for that step, only for this new
            // code.
            view->receiveXAction(keyValue("ZelkCode", "600036.SH"));
            ASSERT_TRUE(waitRuns("select zelkcode, match from md.quote where zelkcode = '600036.SH'"));
            EXPECT_EQ(commits() - before, 1u);
        }
    }
    // The filling is called directly here, with no request. The last case has put tbName back to
    // quote, so {TBNAME} gives quote, while {tbCycle} has no entry and is left as written.
    EXPECT_EQ(view->setSQLReceiveXActions(std::string("{dbName}.{TBNAME} {tbCycle}")), "md.quote {tbCycle}")
        << "any case; a key without an entry stays";
    EXPECT_FALSE(view->setSQLReceiveXActions(std::nullopt));
}

TEST_F(XViewServer, KeyValueReceivingAndPageActions) {
    auto view = shownProbe();
    ASSERT_TRUE(view);
    ASSERT_TRUE(waitRuns(kStatement));

    // setSDBXActionValue ignores case; receiving matches the key exactly.
    view->setSDBXActionValue(std::string("600036.SH"), std::string("zelkcode"));
    // The setter was given zelkcode in lower case and still changed the ZelkCode entry. The same
    // spelling sent as an x-action below changes nothing, although the call returns 1.
    EXPECT_EQ(view->entryValue("ZelkCode"), "600036.SH");
    EXPECT_TRUE(view->sdbXActionValueChanged());
    EXPECT_EQ(view->receiveXAction(keyValue("zelkcode", "600000.SH")), 1)
        << "taken, but no entry has that key";
    EXPECT_EQ(view->entryValue("ZelkCode"), "600036.SH");
    // The id is checked before the key: the next id up and the cursor row id both return 0, even
    // with a payload whose key would match.
    EXPECT_EQ(view->receiveXAction(keyValue("ZelkCode", "600000.SH", xbase::kXActionKeyValue + 1)), 0);
    EXPECT_EQ(view->receiveXAction(keyValue("ZelkCode", "600000.SH", xbase::kXActionCursorRow)), 0);
    EXPECT_EQ(view->entryValue("ZelkCode"), "600036.SH");

    // A page key/value action arrives as x-action 0xA0000000 and re-queries.
    auto record = std::make_shared<widgets::ZEActionCMDData>();
    // The page action carries plain key and value fields, which the view turns into an x-action
    // before passing it to receiveXAction().
    record->key = "ZelkCode";
    record->value = "600519.SH";
    EXPECT_TRUE(view->allowReceivedAction(record, widgets::kActionKeyValue));
    EXPECT_TRUE(view->receiveAction(record, widgets::kActionKeyValue));
    ASSERT_TRUE(waitRuns("select zelkcode, match from md.quote where zelkcode = '600519.SH'"));
    // The probe notes an id before the base class judges it, so the refused cursor row action
    // above was the last one noted. Finding the key/value id here shows that the page action came
    // through the same path.
    EXPECT_EQ(view->lastReceivedID, xbase::kXActionKeyValue);

    // Counting and listing take the whole 0xA0 family and nothing else.
    view->registerReciveXAction(xbase::kXActionKeyValue + 7, std::make_shared<XActionPacket_StringForKey>(),
                                "x");
    view->registerReciveXAction(0xA1000000, std::make_shared<XActionPacket_StringForKey>(), "y");
    view->registerReciveXAction(xbase::kXActionCursorRow,
                                std::make_shared<xbase::XActionPacket_XListSelected>(), "z");
    // Three entries from the constructor and the one at +7 make 4; 0xA1000000 and the cursor row
    // entry are left out. Indexes count within the family only, so the new entry is at 3.
    EXPECT_EQ(view->getSDBReceiveXActionCount(), 4);
    EXPECT_EQ(view->getSDBReceiveXActionAtIndex(3)->actionID, xbase::kXActionKeyValue + 7);
    EXPECT_FALSE(view->getSDBReceiveXActionAtIndex(4));
    EXPECT_TRUE(view->deleteSDBReceiveXActionAtIndex(3));
    // After the first delete the family has indexes 0 to 2 again, so 3 is out of range although
    // the other two entries are still registered.
    EXPECT_FALSE(view->deleteSDBReceiveXActionAtIndex(3));
    EXPECT_EQ(view->getSDBReceiveXActionCount(), 3);
}

// Three views in a dock panel; the first sends and posts.
class Panel : public XViewServer {
  protected:
    // Views and objects are filled in step, so the same index means the same view in both, and
    // view i has the identifier ending in i + 1. These views belong to no page and find each other
    // through the dock's tree.
    void SetUp() override {
        dock = std::make_shared<StandInDock>();
        for (int i = 0; i < 3; ++i) {
            views.push_back(std::make_shared<XProbeView>());
            objects.push_back(dock->place(views.back(), "标签-" + std::to_string(i + 1)));
        }
    }
    // The counts add up over the whole test, so each expected list includes the earlier sends. A
    // send that reaches nobody shows as an unchanged list.
    std::vector<size_t> receivedCounts() const {
        std::vector<size_t> counts;
        for (const auto& v : views) counts.push_back(v->received);
        return counts;
    }
    std::vector<int> commandCounts() const {
        std::vector<int> counts;
        for (const auto& v : views) counts.push_back(v->commands);
        return counts;
    }
    std::shared_ptr<StandInDock> dock;
    std::vector<std::shared_ptr<XProbeView>> views;
    std::vector<std::shared_ptr<xbase::ZEUIDesignObjectPacket>> objects;
};

TEST_F(Panel, SendsReachOnlyLinkedReceiversByIdentifier) {
    auto action = views[0]->registerSendXAction(
        xbase::kXActionKeyValue, std::make_shared<XActionPacket_StringForKey>("600036.SH", "ZelkCode"),
        "代码");
    // Registering a send action does not choose who gets it. Until a receiver is linked, a send
    // returns 0 and no view is called.
    EXPECT_EQ(views[0]->sendXAction(action), 0);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 0, 0})) << "no linked receivers";

    EXPECT_TRUE(action->addReceiveObject(objects[1]));
    // Linking the same object twice is refused, so one send cannot reach a view twice that way.
    // The sender's own object can be linked, but is passed over when sending.
    EXPECT_FALSE(action->addReceiveObject(objects[1]));
    EXPECT_TRUE(action->addReceiveObject(objects[0]));
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 1, 0})) << "never the sender";
    EXPECT_EQ(views[1]->entryValue("ZelkCode"), "600036.SH");

    // Renamed: the entry is found by identifier, not by the new name, and the receiver is still reached.
    objects[1]->stringObjectName = std::string("代码框");
    // getObjectID() follows the new name, so it cannot serve as the key of a link. Links are kept
    // under stringObjectID, which the renaming leaves alone.
    EXPECT_EQ(views[1]->getObjectID(), "代码框");
    EXPECT_TRUE(action->getReceiveObjectForKey(std::string("标签-2")));
    EXPECT_FALSE(action->getReceiveObjectForKey(std::string("代码框")));
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 2, 0}));

    EXPECT_TRUE(action->removeReceiveObject(objects[1]));
    EXPECT_FALSE(action->removeReceiveObject(objects[1]));
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 2, 0}));

    // A record that is not the panel's own but carries its identifier (a copy) links that view too.
    auto copy = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    // Only the identifier is copied; the record has no view of its own. The send can reach the
    // second view only by matching this text against the dock's tree.
    copy->stringObjectID = objects[1]->stringObjectID;
    EXPECT_TRUE(action->addReceiveObject(copy));
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 3, 0}));
    EXPECT_TRUE(action->removeReceiveObject(copy));

    // A dock without a designed panel routes nothing.
    action->addReceiveObject(objects[2]);
    // The dock now hands out no tree, but the links in the action stay as they are. Setting the
    // flag back is enough for the next send to reach the third view.
    dock->designed = false;
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 3, 0}));
    dock->designed = true;
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 3, 1}));
}

TEST_F(Panel, ManyUnlinkedViewsStillLeaveTheLinkedCopyReached) {
    // Past the first few objects that are not linked by address, identifiers are matched another way.
    for (int i = 3; i < 9; ++i) {
        // The panel grows to nine views. Six that are not linked, at indexes 2 to 7, come before
        // the last one, which is linked only through a copy of its record.
        views.push_back(std::make_shared<XProbeView>());
        objects.push_back(dock->place(views.back(), "标签-" + std::to_string(i + 1)));
    }
    auto action = views[0]->registerSendXAction(
        xbase::kXActionKeyValue, std::make_shared<XActionPacket_StringForKey>("600036.SH", "ZelkCode"),
        "代码");
    auto copy = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    copy->stringObjectID = objects.back()->stringObjectID;
    // One receiver is linked by the dock's own object and the other by identifier alone, so a
    // single send has to get both kinds of match right without reaching the six in between.
    action->addReceiveObject(objects[1]);
    action->addReceiveObject(copy);
    views[0]->sendXAction(action);
    EXPECT_EQ(receivedCounts(), (std::vector<size_t>{0, 1, 0, 0, 0, 0, 0, 0, 1}));
}

TEST(XViewFill, ViewsSharingATextEachFillTheirOwnValues) {
    // Filled texts are reused between views with the same text and values: each must still get its own.
    XProbeView a, b;
    const std::string text = XProbeView::kTemplate;
    const auto sql = [](const std::string& tb, const std::string& code) {
        return "select zelkcode, match from md." + tb + " where zelkcode = '" + code + "'";
    };
    // Both views have the same text, database and table, and differ only in the code. Filling a,
    // then b, then a again would give the wrong code if a reused text were found by its template
    // alone.
    a.setSDBXActionValue(std::string("600000.SH"), std::string("ZelkCode"));
    b.setSDBXActionValue(std::string("600036.SH"), std::string("ZelkCode"));
    EXPECT_EQ(a.setSQLReceiveXActions(text), sql("quote", "600000.SH"));
    EXPECT_EQ(b.setSQLReceiveXActions(text), sql("quote", "600036.SH"));
    EXPECT_EQ(a.setSQLReceiveXActions(text), sql("quote", "600000.SH"));
    // Now b has the code that a already used, but another table. A reused text must match in every
    // value, not just the code, or b would get the quote table.
    b.setSDBXActionValue(std::string("600000.SH"), std::string("ZelkCode"));
    b.setSDBXActionValue(std::string("kline"), std::string("tbName"));
    EXPECT_EQ(b.setSQLReceiveXActions(text), sql("kline", "600000.SH")) << "same code, another table";
    // A single space at the end makes it a different text, and the space must still be there in
    // the result.
    EXPECT_EQ(a.setSQLReceiveXActions(text + " "), sql("quote", "600000.SH") + " ") << "another text";
}

TEST_F(Panel, CommandsReachEveryOtherViewOrTheOneNamed) {
    auto command = std::make_shared<ZEUICommandPacket>();
    command->stringCommand = "600036.SH";
    command->stringTarget = "zelkcode";
    // No object is named yet, so every view of the panel but the sender gets the command. No links
    // are needed, unlike for x-actions.
    views[0]->postCommand(command);
    EXPECT_EQ(commandCounts(), (std::vector<int>{0, 1, 1}));
    EXPECT_EQ(views[2]->entryValue("ZelkCode"), "600036.SH") << "the target key ignores case";

    // Commands are addressed by the object's current name, whereas links go by identifier, so the
    // renamed view is reached under its new name.
    objects[2]->stringObjectName = std::string("代码框");
    command->stringObject = "代码框";
    views[0]->postCommand(command);
    EXPECT_EQ(commandCounts(), (std::vector<int>{0, 1, 2}));
    // An empty name works like none at all. Sent by the second view, the command raises the first
    // and third counts, from 0, 1, 2 to 1, 1, 3.
    command->stringObject = "";
    views[1]->postCommand(command);
    EXPECT_EQ(commandCounts(), (std::vector<int>{1, 1, 3}));
}

TEST(XActionCatalogue, StandardSendActions) {
    auto view = std::make_shared<XProbeView>();
    view->registerMouseAction();
    view->registerKeyDownAction();
    const auto* sent = view->getSendXActions();
    // The list comes as a pointer that may be null, so the test stops here before reading it.
    ASSERT_TRUE(sent);
    std::vector<std::pair<int64_t, std::string>> got;
    for (const auto& a : *sent) got.emplace_back(a->actionID, a->remark.value_or(""));
    // The order counts as well as the ids: three mouse actions, then eleven keys, as the two
    // register calls were made. The lookup below relies on the last entry being at index 13.
    const std::vector<std::pair<int64_t, std::string>> expected = {
        {0xD0010001, "鼠标单击"}, {0xD0010002, "鼠标双击"},   {0xD0010003, "鼠标滚轮"},
        {0xF0000024, "回车键"},   {0xF000007E, "上键"},       {0xF000007D, "下键"},
        {0xF000007B, "左键"},     {0xF000007C, "右键"},       {0xF0000073, "Home键"},
        {0xF0000077, "End键"},    {0xF0000079, "PageDown键"}, {0xF0000074, "PageUp键"},
        {0xF0000032, "Insert键"}, {0xF0000033, "Delete键"},
    };
    EXPECT_EQ(got, expected);
    // Fourteen send entries leave this count at 0, so mouse and key ids are not among those it
    // counts.
    EXPECT_EQ(view->getSDBSendXActionCount(), 0);
    // The pointers are compared, not the contents: with one shared payload, changing the data of
    // one action would change the other.
    EXPECT_NE((*sent)[0]->data, (*sent)[1]->data) << "a fresh payload each";
    EXPECT_EQ(xbase::XView::getXActionObject(sent, 0xF0000033), (*sent)[13]);
    EXPECT_FALSE(xbase::XView::getXActionObject(sent, 0xF0000000));
    // No entry of the probe has the key a, and the answer is still true, so this question is
    // settled without matching the key.
    EXPECT_TRUE(view->isReceiveXAction(keyValueAction("a", "b")));
}

}  // namespace
}  // namespace xbasetest
