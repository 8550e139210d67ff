/*
 * Drives widget actions end to end: connection elements given as XML become actions on an owner
 * view, a send for an event name fires them, and receivers take records, get properties written or
 * have a selector called. The fixture builds a page with a button, two plain views and two
 * recording views. Script runs, recorded deliveries and console lines all land in g_log, so one
 * vector shows in what order different effects happened. Tests clear that log between sends and
 * filter it where only some of the lines matter.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "WidgetTestKit.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEAction.h"

namespace widgets {
namespace {

using testkit::build;

// One log for everything the actions do: receivers' calls, scripts run and console lines.
std::vector<std::string> g_log;
// Runs on across tests and is not reset by the fixture, so compare it with a value read
// beforehand.
int g_takersFreed = 0;

// Turns a script action into a log line that names the view it was run for.
class ActionPage : public testkit::TestPage {
    HX_OBJECT(testkit::TestPage)
    void executeScript(ZEUIView& view, const std::string& script) override {
        // Script "s1" sent from btn reads "script:btn:s1"; a view without a name shows as "?".
        g_log.push_back("script:" + view.name().value_or("?") + ":" + script);
    }
};
HX_CLASS_NAMED(ActionPage, "ZETestActionPage") {}

// Takes key/value records itself, as query-bound views do, and has an operation to call.
class TakingView : public ZEUIView {
    HX_OBJECT(ZEUIView)
    using ZEUIView::receiveAction;
    // The answer of receiveAction: true ends the delivery at this view, false lets the value be
    // written as a property and the next receiver be visited.
    bool takes = true;
    ~TakingView() override { ++g_takersFreed; }
    // Overriding one overload hides the inherited ones of the same name, which is why the using
    // declaration brings them back.
    bool receiveAction(const ActionDataRef& record, int64_t kind) override {
        auto* cmd = dynamic_cast<ZEActionCMDData*>(record.get());
        g_log.push_back(fmt::format("take:{}:{}={}:{}", name().value_or(""), cmd->key, cmd->value, kind));
        return takes;
    }
    // Writes one line for the whole batch, so a grouped delivery can be told from separate ones:
    // a=1 and b=2 with kind 1 give "batch:taker:1:a=1;b=2;".
    bool receiveActions(const std::vector<ActionDataRef>& records, int64_t kind) override {
        std::string line = fmt::format("batch:{}:{}:", name().value_or(""), kind);
        for (const auto& r : records) {
            auto* cmd = static_cast<ZEActionCMDData*>(r.get());
            line += cmd->key + "=" + cmd->value + ";";
        }
        g_log.push_back(line);
        return true;
    }
    void poke(const std::shared_ptr<ZEUIView>& arg) {
        g_log.push_back("poke:" + name().value_or("") + ":" + (arg ? arg->name().value_or("") : "none"));
    }
};
HX_CLASS(TakingView) {
    // Registers the method under its selector text, which is how selector="poke:" in the XML
    // reaches it.
    c.declare({
        method("poke:", &TakingView::poke),
    });
}

// ASSERT_TRUE returns from this helper alone. XML that does not parse fails the test, but the
// caller carries on with an owner that got no actions.
void connect(const std::shared_ptr<ZEUIView>& owner, std::string_view xml) {
    auto doc = platform::XMLDocument::parse(xml);
    ASSERT_TRUE(doc);
    addConnectionActions(owner, doc->root());
}

// Matching lines keep their logged order, so a comparison with the result still checks sequence.
std::vector<std::string> only(std::string_view prefix) {
    std::vector<std::string> out;
    for (const auto& l : g_log)
        if (l.starts_with(prefix)) out.push_back(l);
    return out;
}

class ActionTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log.clear();
        // Console lines share the log under their own prefix, so their place among the deliveries
        // can be checked too.
        setActionConsoleSink([](const std::string& line) { g_log.push_back("console:" + line); });
        page = build("ZETestActionPage", {{"name", "page"}});
        btn = build("ZEUIView", {{"name", "btn"}}, page);
        lbl1 = build("ZEUIView", {{"name", "lbl1"}}, page);
        lbl2 = build("ZEUIView", {{"name", "lbl2"}}, page);
        // build() is given the class by name and returns the base type; the cast relies on
        // "TakingView" naming the class above.
        taker = std::static_pointer_cast<TakingView>(build("TakingView", {{"name", "taker"}}, page));
        taker2 = std::static_pointer_cast<TakingView>(build("TakingView", {{"name", "taker2"}}, page));
    }
    // The sink is not part of the fixture and would otherwise stay installed after the test.
    void TearDown() override { setActionConsoleSink(nullptr); }
    std::shared_ptr<ZEUIView> page, btn, lbl1, lbl2;
    std::shared_ptr<TakingView> taker, taker2;
};

// The first action carries a selector, a key/value pair and a script at once; they run in that
// order. The empty entry in "lbl1,,lbl2" is skipped without a console line.
TEST_F(ActionTest, ActionsFireInRegistrationOrderUnderTheirEventName) {
    connect(btn, R"(<connections>
        <action selector="poke:" target="taker" akey="text" value="hi" receivers="lbl1,,lbl2" script="s1"/>
        <action event="other" script="s2"/>
      </connections>)");
    // Sending without an event name fires the action that has no event attribute and leaves the
    // one for "other" alone.
    btn->sendActionForEvent(std::nullopt);
    EXPECT_EQ(g_log, (std::vector<std::string>{
                         "console:action Target:taker Action: poke: @performAction",
                         "poke:taker:taker",
                         "console:action key:text value: hi receivers:lbl1,,lbl2 group:(null) @performAction",
                         "console:receiveAction",
                         "console:lbl1.text = hi @performAction",
                         "console:receiveAction",
                         "console:lbl2.text = hi @performAction",
                         "console:action script:s1 @performAction",
                         "script:btn:s1",
                     }));
    EXPECT_EQ(lbl1->text, "hi");
    EXPECT_EQ(lbl2->text, "hi");

    g_log.clear();
    btn->sendActionForEvent(std::string("other"));
    // An event no action is registered for runs nothing, but the console line names it.
    btn->sendActionForEvent(std::string("nosuch"));
    EXPECT_EQ(g_log, (std::vector<std::string>{"console:action script:s2 @performAction", "script:btn:s2",
                                               "console:没有找到对应的action: nosuch"}));

    // A table that never had an action, and a widget without a table, stay silent.
    g_log.clear();
    lbl1->sendActionForEvent(std::string("default"));
    auto bare = std::make_shared<ZEUIView>(platform::Rect(0, 0, 1, 1));
    bare->sendActionForEvent(std::nullopt);
    EXPECT_FALSE(bare->allowReceivedAction(std::make_shared<ZEActionCMDData>(), kActionKeyValue));
    EXPECT_TRUE(g_log.empty());
}

TEST_F(ActionTest, AReceiverThatTakesTheRecordEndsTheDelivery) {
    connect(btn, R"(<connections><action akey="text" value="v" receivers="taker,lbl1"/></connections>)");
    btn->sendActionForEvent(std::nullopt);
    EXPECT_EQ(only("take:"), (std::vector<std::string>{"take:taker:text=v:1"}));
    // lbl1 comes after taker in the list and was not reached.
    EXPECT_FALSE(lbl1->text);

    // Refused: the receiver takes the value as a property, and the next name is visited.
    taker->takes = false;
    g_log.clear();
    btn->sendActionForEvent(std::nullopt);
    EXPECT_EQ(taker->text, "v");
    EXPECT_EQ(lbl1->text, "v");
}

// Records of a group are collected and handed over before a later ungrouped action runs. The first
// action fixes the target of the group: with "taker" first, a record of the same group for
// "taker2" is lost.
TEST_F(ActionTest, GroupedKeyValueActionsArriveInOneBatchPerTarget) {
    struct Case {
        const char* name;
        const char* actions;
        std::vector<std::string> expected;  // batch and script lines, in order
    };
    const Case cases[] = {
        {"one group then an ungrouped action",
         R"(<action akey="a" value="1" receivers="taker" group="g"/>
            <action akey="b" value="2" receivers="taker" group="g"/>
            <action script="after"/>)",
         {"batch:taker:1:a=1;b=2;", "script:btn:after"}},
        {"two groups, two targets",
         R"(<action akey="a" value="1" receivers="taker" group="A"/>
            <action akey="b" value="2" receivers="taker2" group="B"/>
            <action akey="c" value="3" receivers="taker2" group="B"/>)",
         {"batch:taker:1:a=1;", "batch:taker2:1:b=2;c=3;"}},
        {"same group, other target: dropped",
         R"(<action akey="a" value="1" receivers="taker" group="g"/>
            <action akey="b" value="2" receivers="taker2" group="g"/>)",
         {"batch:taker:1:a=1;"}},
        {"a list of receivers is one unknown name",
         R"(<action akey="a" value="1" receivers="taker,taker2" group="g"/>)", {}},
    };
    for (const Case& c : cases) {
        // A new owner for each case keeps the actions of earlier cases out of the send.
        auto owner = build("ZEUIView", {{"name", "btn"}}, page);
        connect(owner, std::string("<connections>") + c.actions + "</connections>");
        g_log.clear();
        owner->sendActionForEvent(std::nullopt);
        std::vector<std::string> got;
        // Lines of single deliveries are kept as well, so a grouped record that also arrived alone
        // would fail the comparison.
        for (const auto& l : g_log)
            if (l.starts_with("batch:") || l.starts_with("script:") || l.starts_with("take:")) got.push_back(l);
        EXPECT_EQ(got, c.expected) << c.name;
        owner->removeFromSuperview();
    }
}

TEST_F(ActionTest, TargetSelectorResolvesOnceAndHoldsItsTargetWeakly) {
    connect(btn, R"(<connections><action selector="poke:" target="late"/>
                    <action event="e2" selector="poke:" target="gone"/></connections>)");
    // This send comes before "late" exists. The failed lookup is remembered, so adding the view
    // afterwards changes nothing.
    btn->sendActionForEvent(std::nullopt);
    auto late = build("TakingView", {{"name", "late"}}, page);
    g_log.clear();
    btn->sendActionForEvent(std::nullopt);
    EXPECT_TRUE(only("poke:").empty()) << "a target missing at the first send stays unresolved";

    // Here the target exists before its event is first sent, so the lookup succeeds.
    auto gone = build("TakingView", {{"name", "gone"}}, page);
    btn->sendActionForEvent(std::string("e2"));
    EXPECT_EQ(only("poke:"), (std::vector<std::string>{"poke:gone:gone"}));
    std::weak_ptr<ZEUIView> weakGone = gone;
    // The view is dropped from the tree, the page's registry and this local pointer, so it would
    // fail to expire if the action kept it alive.
    gone->removeFromSuperview();
    static_cast<testkit::TestPage&>(*page).registry.erase("gone");
    gone.reset();
    EXPECT_TRUE(weakGone.expired());
    g_log.clear();
    btn->sendActionForEvent(std::string("e2"));
    EXPECT_TRUE(only("poke:").empty());
}

TEST_F(ActionTest, SenderListsAndReceiveRules) {
    ZEAction table;
    auto a = ZEActionObject::make(btn, std::make_shared<ZEActionScriptData>());
    // Adding under an empty name and under no name both file the action under "default", so it
    // stands there twice.
    table.addSenderAction(a, std::string(""));
    table.addSenderAction(a, std::nullopt);
    EXPECT_EQ(table.senderCount("default"), 2u);
    table.removeSenderAction(a, std::string(""));  // the list of the empty name
    // Removing, unlike adding, does not turn the empty name into "default", so both entries
    // remain.
    EXPECT_EQ(table.senderCount("default"), 2u);
    table.removeSenderAction(a, std::nullopt);  // every occurrence
    EXPECT_EQ(table.senderCount("default"), 0u);

    auto kv = [](const char* k, const char* v) {
        auto r = std::make_shared<ZEActionCMDData>();
        r->key = k;
        r->value = v;
        return r;
    };
    // Without a registered rule a record is refused.
    EXPECT_FALSE(table.allowReceivedAction(kv("k", "v"), kActionKeyValue));
    auto rule = ZEActionObject::make(btn, kv("k", "v"));
    table.registerReceiveAction(rule);
    table.registerReceiveAction(rule);
    struct Case {
        ActionDataRef record;
        int64_t kind;
        bool allowed;
    };
    // Key, value and kind must all match the rule; another record type or a null record is
    // refused.
    const Case cases[] = {
        {kv("k", "v"), kActionKeyValue, true},
        {kv("k", "w"), kActionKeyValue, false},
        {kv("k", "v"), kActionTargetSelector, false},
        {std::make_shared<ZEActionTAData>(), kActionKeyValue, false},
        {nullptr, kActionKeyValue, false},
    };
    for (const Case& c : cases) EXPECT_EQ(table.allowReceivedAction(c.record, c.kind), c.allowed);
    // An action object is judged by the record it carries.
    EXPECT_TRUE(table.allowReceivedAction(ZEActionObject::make(btn, kv("k", "v"))));
    EXPECT_FALSE(table.allowReceivedAction(ActionRef()));
}

TEST_F(ActionTest, WidgetsWithActionsAreFreedWithTheirPage) {
    connect(btn, R"(<connections><action selector="poke:" target="taker" akey="text" value="x"
                    receivers="taker" group="g" script="s"/></connections>)");
    // Together with the action above this makes btn and taker refer to each other, which would
    // keep both alive if actions owned their targets.
    connect(taker, R"(<connections><action akey="text" value="y" receivers="btn"/></connections>)");
    // Sending first lets the targets be looked up, so references kept from that lookup are covered
    // as well.
    btn->sendActionForEvent(std::nullopt);
    taker->sendActionForEvent(std::nullopt);
    // An action kept past its owner does nothing.
    auto kept = ZEActionObject::make(btn, std::make_shared<ZEActionScriptData>());
    static_cast<ZEActionScriptData&>(*kept->actionData).script = "s";

    std::vector<std::weak_ptr<ZEUIView>> all = {page, btn, lbl1, lbl2, taker, taker2};
    int freedBefore = g_takersFreed;
    page.reset();
    btn.reset();
    lbl1.reset();
    lbl2.reset();
    taker.reset();
    taker2.reset();
    for (auto& w : all) EXPECT_TRUE(w.expired());
    // The two are taker and taker2.
    EXPECT_EQ(g_takersFreed - freedBefore, 2);

    g_log.clear();
    ZEAction table;
    // The table is a fresh one and still holds the action, but btn, its owner, is gone, so no
    // script line appears.
    table.addSenderAction(kept, std::nullopt);
    table.sendActionForEvent(std::nullopt);
    EXPECT_TRUE(only("script:").empty());
}

}  // namespace
}  // namespace widgets
