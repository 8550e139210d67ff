// A provider on a query engine whose answers the test writes: the request texts it commits, the
// update states and callbacks of its answers, change counters, completions, typed cells and export.
#include "connect/ClientNetworkFlux.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "data/ZEFormater.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "tests/connect/ConnectTestUtil.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Records the provider's callbacks; the two questions answer as the test sets them.
class ProviderWatcher : public data::ZEDataProviderCallback {
  public:
    // Kept in order of arrival, so a test can check either the whole sequence or just back() after
    // a later answer.
    std::vector<int64_t> states;
    // False makes executeReader return false before any request text reaches the packet.
    bool allowParameters = true;
    // False lets executeReader succeed and fill the packet, yet holds back the commit. Refusal
    // through allowParameters fails the call; this one does not.
    bool allowRequest = true;
    void queryCallback(data::ZEDataProvider&, int64_t state) override { states.push_back(state); }
    bool setSqlParameter(data::ZEDataProvider&) override { return allowParameters; }
    bool queryIsAllowRequestState() override { return allowRequest; }
};

// An x-action as the query-bound views make them: an id and a keyed payload.
class ProviderTestXAction : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    int64_t actionID = 0;
    platform::Value data;
};

// The provider cannot know a class defined in a test, so actionID and data are registered by name
// for it to read them that way. Renaming either string breaks the lookup even though the members
// still compile.
HX_CLASS(ProviderTestXAction) {
    c.declare({
        property("actionID", &ProviderTestXAction::actionID),
        property("data", &ProviderTestXAction::data),
    });
}

// A script object's method as a completion calls it: the provider first, then the caller's values.
class ProviderScriptTarget : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    std::vector<std::string> calls;
};

HX_CLASS(ProviderScriptTarget) {
    // The selector carries one colon per argument: the first takes the provider that finished, the
    // second the one value the test passes along. The target itself comes in as the lambda's first
    // parameter.
    c.declare({
        method("done:with:",
               [](ProviderScriptTarget& t, std::shared_ptr<data::ZEDataProvider> p, std::string v) {
                   // A null provider is recorded as "none", so a completion that loses its
                   // provider shows up as a failed comparison and not as a crash.
                   t.calls.push_back((p ? p->name() : std::string("none")) + " " + v);
               }),
    });
}

// A widget on a page, as far as its providers see it.
class ProviderTestOwner : public platform::Object, public data::ZEDataProviderOwner {
    HX_OBJECT(platform::Object)
  public:
    // Null until the fixture assigns it, so an owner without a page answers providerPage() with
    // null.
    std::shared_ptr<data::ZEDataProviderPage> page;
    std::shared_ptr<data::ZEDataProviderPage> providerPage() override { return page; }
};

HX_CLASS(ProviderTestOwner) {}

// Counts its parameter-change callbacks.
class ProviderParameterWatcher : public data::ZEDataProviderCallback {
  public:
    std::vector<std::string> changes;
    void parameterChanged(data::ZEDataProvider&, const std::string& name, const platform::Value& v,
                          const platform::Value& old) override {
        // New and old value go into one string, so a single comparison checks the name, both
        // values and the number of notices, as in "sdb.code=000001.SZ was 600000.SH".
        changes.push_back(name + "=" + v.stringValue() + " was " + old.stringValue());
    }
};

namespace {

// The page's request gate switches its engine's commits; the group commit opens it and commits.
class FakeProviderPage : public data::ZEDataProviderPage {
  public:
    int64_t latency() const override { return pageLatency; }
    bool isAllowRequest() const override { return allow; }
    // The engine pointer is used without a null check, so it must be set before a provider can
    // close or open the gate. ProviderOnPage::SetUp does this before it hands the owner to the
    // provider.
    void setIsAllowRequest(bool a) override {
        allow = a;
        engine->enableCommit(a);
    }
    void CommitPageGroupRequest() override {
        // Counted so that a test can tell one commit for a whole pass from one commit per
        // provider.
        ++groupCommits;
        // The gate opens first because a closed gate has switched the engine's commits off;
        // committing before this would send nothing.
        setIsAllowRequest(true);
        engine->commit();
    }
    // Borrowed from the fixture, whose shared pointer keeps the engine alive.
    connection::SDBQueryEngine* engine = nullptr;
    int64_t pageLatency = 0;
    bool allow = true;
    int groupCommits = 0;
};

// A binding from the source property "value" to the parameter "code", written as "sdb.code" on the
// destination side. Callbacks report the full destination name, while getParameterValue takes the
// bare "code".
class TestBinding : public data::ZEProviderBinding {
  public:
    std::string destPath() const override { return {}; }
    std::string srcProp() const override { return src; }
    std::string destProp() const override { return dest; }
    bool isTwoWay() const override { return twoWay; }
    bool changed() const override { return isChanged; }
    // The provider calls this with false once it has swallowed the echo of its own write, so the
    // next change through a two-way binding counts again.
    void setChanged(bool c) override { isChanged = c; }
    std::string src = "value", dest = "sdb.code";
    bool twoWay = false, isChanged = false;
};

// The order must match the field list of the fixture's rows. Cell positions are computed as row *
// 5 + column, so a column added here also changes the 5 used in the tests below.
enum Column { kCode, kName, kPrice, kVolume, kStyle };

// Sets up one engine with one query, and a provider bound to that query's packet. A test fills the
// rows, calls executeReader to send the request, then deliver to play the answer. What went out is
// read from host.commits, group->ops and sent(); what came back is read from the provider and the
// watcher.
class ProviderAnswer : public ::testing::Test {
  protected:
    // Builds the engine, packet and provider anew, so a test may call it again to drop the
    // settings of an earlier case. The host, the rows, the client and the watcher are not renewed
    // and carry over.
    void SetUp() override {
        // The factory hands the group to the engine and notes its address in the same step. The
        // group is used further down, so the engine has to have called the factory by then.
        engine =
            connection::SDBQueryEngine::initWithName("page", "", [this] { return group = new FakeGroup; });
        engine->setChannel(10);
        provider = std::make_shared<data::ZEDataProvider>();
        int index = engine->createQuery("q", "", nullptr);
        packet = engine->getQueryWithIndex(index);
        provider->setQueryDataPacket(packet);
        provider->setCallback(watcher);
        // The client goes under the query's own index, which ties the answers the test writes to
        // the packet the provider reads.
        group->clients[index] = &client;
        // The client points at the rows and does not copy them, so cells changed later in a test
        // show up in the next delivered answer.
        client.table = &rows;
        // The braces name a parameter and give its default: with no value set, {code=600000.SH}
        // goes out as 600000.SH.
        provider->setSqlmodel(
            std::string("select code, name, price, volume from md.quote where code='{code=600000.SH}'"));
    }
    void fill(int count) {
        // The loop writes four of the five columns; the style column is left as resize made it.
        // From row 10 on the codes grow a digit (row 10 gives 6000010.SH), but they stay distinct,
        // which a key column needs.
        rows.resize(count);
        for (int r = 0; r < count; ++r) {
            rows.setText(r, kCode, "60000" + std::to_string(r) + ".SH");
            rows.setText(r, kName, "name" + std::to_string(r));
            rows.set<int32_t>(r, kPrice, 100000 + r);  // 10.0000 + r / 10000
            rows.set<int64_t>(r, kVolume, 1000 * r);
        }
    }
    // An answer of the given update code reaches the provider as the engine delivers it.
    void deliver(int32_t update) {
        // The update code is set on the client before the engine is told that data came in,
        // because the packet asks the client for it during receiveData.
        client.update = update;
        // One filler byte is enough to start the delivery. The rows, the error text and the update
        // code come from the fake client, not from these bytes.
        static const uint8_t bytes[] = {1};
        engine->receiveData(bytes, sizeof bytes, &flux);
    }
    // A packet without text gives an empty string, so tests can search the result without testing
    // for a missing one first.
    std::string sent() { return packet->stringQuery().value_or(""); }

    // Declared ahead of the engine and therefore destroyed after it, as members go in reverse
    // order.
    LoopbackHost host;
    FakeGroup* group = nullptr;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<connection::SDBQueryDataPacket> packet;
    std::shared_ptr<data::ZEDataProvider> provider;
    std::shared_ptr<ProviderWatcher> watcher = std::make_shared<ProviderWatcher>();
    // The first field's name holds the name, a NUL and then the caption. The length 11 is given by
    // hand (4 + 1 + 6 bytes of UTF-8), since a plain string constructor would stop at the NUL and
    // lose the caption.
    TestTable rows{{{std::string("code\0代码", 11), 83 | connection::kFieldRoleKey, 16},
                    {"name", 82, 32},
                    {"price", 17, 4, true},
                    {"volume", 39, 8},
                    {"style", 147, 4}}};
    FakeClient client;
    connection::ClientNetworkFlux flux{};
};

TEST_F(ProviderAnswer, RequestTextsCarryWindowsAndCount) {
    const struct {
        // Windows are given zero-based and inclusive but sent one-based: 0 to 49 becomes "row 1 to
        // 50". Negative bounds count from the end and go out unchanged. A queryCount of 20 beside
        // a window replaces it with the last 20 rows, "row -20 to -1"; without a window the count
        // adds no clause.
        int64_t queryCount;
        std::optional<std::pair<int64_t, int64_t>> rows, cols;
        const char* clause;  // expected in the committed text; empty: no row or column clause
    } cases[] = {
        {0, std::nullopt, std::nullopt, ""},
        {0, std::pair<int64_t, int64_t>{0, 49}, std::nullopt, "row 1 to 50"},
        {20, std::pair<int64_t, int64_t>{0, 49}, std::nullopt, "row -20 to -1"},
        {20, std::nullopt, std::nullopt, ""},
        {0, std::pair<int64_t, int64_t>{-50, -1}, std::nullopt, "row -50 to -1"},
    };
    EXPECT_FALSE(provider->hasUnionCollect());
    for (const auto& c : cases) {
        // A new provider for each case, so that a window set by the case before cannot leak into
        // this text.
        SetUp();
        provider->queryCount = c.queryCount;
        if (c.rows) provider->setQueryDataRow(c.rows->first, c.rows->second);
        if (c.cols) provider->setQueryDataCol(c.cols->first, c.cols->second);
        ASSERT_TRUE(provider->executeReader());
        // Lowercased because the statement may come back in another letter case than the template;
        // that is why the code is looked for as 600000.sh.
        std::string text = platform::asciiLowercase(sent());
        EXPECT_NE(text.find("code = '600000.sh'"), std::string::npos) << text;
        if (*c.clause)
            EXPECT_NE(text.find(c.clause), std::string::npos) << text;
        else
            EXPECT_EQ(text.find(" row "), std::string::npos) << text;
        EXPECT_TRUE(provider->requestFlag());
    }
    // Stored one-based, negatives as they are.
    provider->setQueryDataRow(0, 49);
    EXPECT_EQ(provider->beginRow(), 1);
    EXPECT_EQ(provider->endRow(), 50);
}

TEST_F(ProviderAnswer, RequestsThatMustNotGoOut) {
    // A lambda and not a copied number, so each check reads the host's count at that moment.
    auto commits = [&] { return host.commits; };
    // Refused before anything is built: the packet keeps its text, nothing is committed.
    provider->setNotnilvars(std::string("code, day"));
    EXPECT_FALSE(provider->executeReader());
    provider->setNotnilvars(std::nullopt);
    watcher->allowParameters = false;
    EXPECT_FALSE(provider->executeReader());
    watcher->allowParameters = true;
    // This parameter has neither a default nor a set value, so there is nothing to put in its
    // place and the request is refused.
    provider->setSqlmodel(std::string("select * from md.quote where zelkcode='{zelkcode}'"));
    EXPECT_FALSE(provider->executeReader());
    EXPECT_EQ(commits(), 0);
    EXPECT_FALSE(packet->getStringSQL());

    // Prepared for the page's group commit, not committed.
    provider->setSqlmodel(std::string("select * from md.quote"));
    watcher->allowRequest = false;
    EXPECT_TRUE(provider->executeReader());
    EXPECT_EQ(commits(), 0);
    // The template has no parameters, so the prepared text can be compared with it word for word.
    EXPECT_EQ(packet->getStringSQL(), "select * from md.quote");
    EXPECT_TRUE(provider->requestFlag());

    // Text the statement editor cannot read.
    watcher->allowRequest = true;
    // The failure leaves two texts: errorInfo holds the bare message, while getStringQuery gives a
    // message followed by the statement that could not be read.
    provider->setSqlmodel(std::string("select from where (("));
    EXPECT_FALSE(provider->executeReader());
    EXPECT_EQ(provider->errorInfo, "语法解析失败！");
    EXPECT_EQ(provider->getStringQuery(), "语法解析失败:select from where ((");

    // Without a packet or a template nothing is sent either.
    auto bare = std::make_shared<data::ZEDataProvider>();
    // First neither packet nor template is there, then a packet but still no template; both must
    // fail before a commit.
    EXPECT_FALSE(bare->executeReader());
    bare->setQueryDataPacket(packet);
    EXPECT_FALSE(bare->executeReader());
    EXPECT_EQ(commits(), 0);
}

TEST_F(ProviderAnswer, AnswerCodesBecomeUpdateStates) {
    fill(3);
    const struct {
        // Codes -1 to 4 become the code plus 2, so -1 gives 1 and 4 gives 6. Other codes must not
        // follow that sum: 7 would give 9, the state used for counter ticks, and has to give 0
        // instead.
        int32_t code;
        uint8_t state;
    } cases[] = {{1, 3}, {2, 4}, {3, 5}, {0, 2}, {4, 6}, {-1, 1}, {7, 0}};
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    for (const auto& c : cases) {
        client.update = c.code;
        // Reset for each case, so the message expected for code 7 can only be the provider's own
        // and not one left by the client.
        client.error = c.code == -1 ? "no such table" : "";
        // The packet has to take in the answer before the provider reads it. Calling the two by
        // hand, without the engine, lets each code be tried on the same request.
        packet->doReceive(group, nullptr, 0);
        provider->doReceive(packet);
        EXPECT_EQ(provider->updateState(), c.state) << c.code;
        if (c.code == -1) {
            EXPECT_EQ(provider->errorInfo, "no such table");
        }
        if (c.code == 7) {
            EXPECT_EQ(provider->errorInfo, "有新的未处理的状态哦！！！");
        }
    }
    // A packet that is not the provider's is ignored.
    auto other = connection::SDBQueryDataPacket::initQuery("x", "", nullptr, 5, nullptr);
    // The last case left the state at 0, and a foreign packet must leave it there.
    provider->doReceive(other);
    EXPECT_EQ(provider->updateState(), 0);
}

// A data source that notes the cell positions it is handed.
class PositionsSource : public data::ZEDataSource {
  public:
    void synchroData(data::ZESourceDataProvider& provider, const std::vector<int64_t>* indexs) override {
        // A null list is noted as 0 cells. The call then goes on to the base class, so the source
        // still builds its records and recordCount can be checked.
        handed = indexs ? indexs->size() : 0;
        data::ZEDataSource::synchroData(provider, indexs);
    }
    size_t handed = 0;
};

// An answer holding 3 rows claims ten million (the most a claim is taken as): a data source added to
// the provider is handed the cells of the rows held, not of every row claimed.
TEST_F(ProviderAnswer, AClaimedRowCountHandsOnlyTheHeldRows) {
    fill(3);
    // The total claimed is set apart from the rows held: numberOfRows reports the claim, while the
    // cell positions must be made from the 3 held rows. That gives 3 * 5 = 15 positions instead of
    // fifty million.
    client.total = 10'000'000;
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    EXPECT_EQ(provider->numberOfRows(), 10'000'000);
    auto source = std::make_shared<PositionsSource>();
    // The answer is already there, so adding the source is enough to feed it; no further delivery
    // is needed.
    provider->addDataSource(source);
    EXPECT_EQ(source->handed, 3u * 5u);
    EXPECT_EQ(source->recordCount(), 3u);
}

TEST_F(ProviderAnswer, AnswersFeedCallbackAndCountChangedCells) {
    fill(50);
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    EXPECT_EQ(watcher->states, (std::vector<int64_t>{3}));
    EXPECT_EQ(provider->numberOfRows(), 50);
    EXPECT_EQ(provider->numberOfColumns(), 5);
    // The three kinds of answer are told apart by the feed: a first answer sets quietClear, an
    // update lists changed cells, and an error sets clear.
    data::ZEDataProvider::SourceFeed first = provider->sourceFeed();
    EXPECT_TRUE(first.quietClear);
    EXPECT_FALSE(first.clear);

    // Two cells change: exactly those are counted, and only they are fed.
    rows.set<int32_t>(7, kPrice, 123);
    rows.setText(30, kName, "renamed");
    deliver(2);
    EXPECT_EQ(watcher->states.back(), 4);
    // Positions are row * 5 + column: 7 * 5 + 2 = 37 for the price and 30 * 5 + 1 = 151 for the
    // name. They are compared as sets because their order does not matter.
    const std::vector<int64_t> changed = {7 * 5 + kPrice, 30 * 5 + kName};
    data::ZEDataProvider::SourceFeed feed = provider->sourceFeed();
    EXPECT_FALSE(feed.quietClear);
    EXPECT_EQ(std::set<int64_t>(feed.cells.begin(), feed.cells.end()),
              std::set<int64_t>(changed.begin(), changed.end()));
    // A changed cell starts at 9 and an unchanged one stays at 0. The counter is kept per cell, so
    // the name in the same row is not touched.
    EXPECT_EQ(provider->timerChangeCounterAtRow(7, "price"), 9);
    EXPECT_EQ(provider->timerChangeCounterAtRow(7, "name"), 0);
    EXPECT_TRUE(provider->valueChangedAtRow(30, "NAME"));
    // With a list, one changed field is enough, and unknown names are passed over.
    EXPECT_TRUE(provider->valueChangedAtRow(7, std::vector<std::string>{"nope", "price"}));
    EXPECT_FALSE(provider->valueChangedAtRow(8, "price"));
    // Rows outside the held rows have not changed (and are never read).
    for (int64_t row : {int64_t{-1}, int64_t{50}, int64_t{1} << 40}) {
        // The largest row, 2 to the power of 40, would turn into row 0 if it were cut to 32 bits,
        // so it also checks that the full width is compared.
        EXPECT_FALSE(provider->valueChangedAtRow(row, "price")) << row;
        EXPECT_FALSE(provider->valueChangedAtRow(row, std::vector<std::string>{"price"})) << row;
    }
    // A cell that does not exist gives -1, which keeps it apart from the 0 of a held cell that has
    // not changed.
    EXPECT_EQ(provider->timerChangeCounterAtRow(50, 0), -1);
    provider->test();  // the diagnostic dump reads every held cell
    EXPECT_EQ(provider->timerChangeCounterAtRow(0, 5), -1);

    // Ticks: counted down, each tick listing the cells still fading; state 9.
    EXPECT_TRUE(provider->decrementChangeCounter(7));
    EXPECT_EQ(provider->updateState(), data::ZEDataProvider::kStateCountersTicked);
    EXPECT_EQ(provider->timerChangeCounterAtRow(7, "price"), 2);
    EXPECT_TRUE(provider->decrementChangeCounter(3));
    EXPECT_EQ(provider->timerChangeCounterAtRow(7, "price"), 0);
    EXPECT_FALSE(provider->decrementChangeCounter(1));

    // The answer's own error text comes with its descriptors.
    EXPECT_FALSE(provider->getErrorMessage());
    tables::TableFieldBaseInfo errmsg{};
    std::strcpy(errmsg.name, "ERRMSG");
    errmsg.type = 82;
    errmsg.width = 16;
    client.dscFields = {errmsg};
    // The text takes 12 bytes of UTF-8, so a terminating NUL fits in the 16. The item below points
    // into this buffer, which must stay alive while the answer is delivered.
    char message[16] = "行情暂停";
    tables::DscDataItem item{1, reinterpret_cast<uint8_t*>(message), 7, 0, 16, 0};
    client.dscData = {tables::DscData{&item, 1}};
    deliver(2);
    EXPECT_EQ(provider->getErrorMessage(), "行情暂停");
    // The client outlives this test body, while the descriptors point at locals of it. Clearing
    // them also keeps the message out of the error answer that follows.
    client.dscFields.clear();
    client.dscData.clear();

    // An error answer clears the data sources.
    client.error = "gone";
    deliver(-1);
    EXPECT_EQ(watcher->states.back(), 1);
    EXPECT_TRUE(provider->sourceFeed().clear);
    EXPECT_EQ(provider->errorInfo, "gone");
}

TEST_F(ProviderAnswer, CompletionsRunForTheirRequest) {
    fill(2);
    std::vector<std::string> ran;
    // Both completions are for the same unanswered request, and the later one takes the place of
    // the earlier. "first" must therefore never run.
    EXPECT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { ran.push_back("first"); }));
    EXPECT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { ran.push_back("second"); }));
    EXPECT_TRUE(ran.empty());
    deliver(1);
    EXPECT_EQ(ran, (std::vector<std::string>{"second"}));
    // Same request, table held: at once.
    EXPECT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { ran.push_back("now"); }));
    EXPECT_EQ(ran.back(), "now");
    // A new parameter value waits for its answer.
    provider->setSQLModelParamValue(platform::Value("000001.SZ"), "code");
    EXPECT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { ran.push_back("later"); }));
    EXPECT_EQ(ran.size(), 2u);
    deliver(1);
    EXPECT_EQ(ran.back(), "later");
    // Script completions: the provider, then the caller's parameters.
    auto script = std::make_shared<ProviderScriptTarget>();
    // The script target writes the provider's name into its record, so the provider needs one
    // before the completion runs.
    provider->setName("quotes");
    provider->setSQLModelParamValue(platform::Value("000002.SZ"), "code");
    EXPECT_TRUE(
        provider->executeReaderWithJSCallback(platform::Value("done:with:"), script,
                                              platform::Value(platform::Value::Array{platform::Value("x")})));
    EXPECT_TRUE(script->calls.empty());
    deliver(1);
    EXPECT_EQ(script->calls, (std::vector<std::string>{"quotes x"}));
    // A selector that is not a string, or a missing target object, is refused with false, as such
    // a completion could never be called.
    EXPECT_FALSE(provider->executeReaderWithJSCallback(platform::Value(5), script, platform::Value()));
    EXPECT_FALSE(
        provider->executeReaderWithJSCallback(platform::Value("done:with:"), nullptr, platform::Value()));
    // No request text: no completion.
    auto bare = std::make_shared<data::ZEDataProvider>();
    EXPECT_FALSE(bare->executeReaderWithCallback([&](data::ZEDataProvider&) { ran.push_back("never"); }));
}

TEST_F(ProviderAnswer, QueryStatusGoesToThePacket) {
    // Without a packet there is no status to pass on, and -1 says so.
    EXPECT_EQ(std::make_shared<data::ZEDataProvider>()->queryStatus(), -1);
    ASSERT_TRUE(provider->executeReader());
    provider->changeQueryStatusTo(1, true);
    EXPECT_EQ(provider->queryStatus(), 1);
    EXPECT_EQ(group->ops.back(), "stop 0");
    // 7 is no known status: it is ignored and the query stays stopped at 1. The number in the
    // group's "stop 0" and "start 0" is the query's index.
    provider->changeQueryStatusTo(7, false);
    EXPECT_EQ(provider->queryStatus(), 1);
    provider->changeQueryStatusTo(0, true);
    EXPECT_EQ(group->ops.back(), "start 0");
}

TEST_F(ProviderAnswer, TypedCellsAndAttachFields) {
    fill(50);
    // Flags are written before the answer, as part of the rows it carries; the arrow checks at the
    // end of this test read them back.
    rows.setFlag(3, kPrice, 8);
    rows.setFlag(4, kPrice, 4);
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    // Four names although the answer has five columns: the style column counts for numberOfColumns
    // but is not listed as a field.
    EXPECT_EQ(provider->getFieldNames(), (std::vector<std::string>{"code", "name", "price", "volume"}));
    EXPECT_EQ(provider->getPrimaryKeyName(), "code");
    EXPECT_EQ(provider->getCaptionWithField("CODE"), "代码");
    EXPECT_EQ(provider->getDataTypeWithField("price"), 17);
    EXPECT_EQ(provider->getDataTypeWithField("nope"), 0);
    // The price is stored as a whole number in ten-thousandths: row 2 holds 100002 and reads
    // 10.0002.
    EXPECT_DOUBLE_EQ(provider->getDoubleValueAtRow(2, "price"), 10.0002);
    EXPECT_EQ(provider->getStringValueAtRow(2, "name"), "name2");
    EXPECT_EQ(provider->getPrimaryKeyValueAtRow(2), "600002.SH");
    // One row before the first, one past the last, an empty field name and an unknown one. Each
    // reader has its own way to say nothing: kNoDouble, no string, a nil value, or the shared
    // placeholder object, which is compared by identity.
    const struct {
        int64_t row;
        const char* field;
    } nothing[] = {{-1, "price"}, {50, "price"}, {0, ""}, {0, "nope"}};
    for (const auto& n : nothing) {
        EXPECT_EQ(provider->getDoubleValueAtRow(n.row, n.field), data::ZEDataProvider::kNoDouble)
            << n.row << n.field;
        EXPECT_FALSE(provider->getStringValueAtRow(n.row, n.field)) << n.row << n.field;
        EXPECT_TRUE(provider->getNativeValueAtRow(n.row, n.field).isNil()) << n.row << n.field;
        EXPECT_EQ(
            provider->getCellValueAtRow(n.row, data::ZEField(n.field)).objectAs<data::ZEEmptyPlaceholder>(),
            data::ZEEmptyPlaceholder::shared());
    }
    EXPECT_DOUBLE_EQ(provider->getNativeValueAtRow(1, "volume").doubleValue(), 1000);
    EXPECT_EQ(provider->getNativeValueAtRow(1, "code").stringValue(), "600001.SH");

    // Attach fields.
    EXPECT_EQ(provider->getAttachValueAtRow(0, "serialid").stringValue(), "1");
    provider->reverseMode = true;
    EXPECT_EQ(provider->getNativeValueAtRow(0, "SerialID").stringValue(), "50");
    EXPECT_EQ(provider->getCellValueAtRow(3, data::ZEField("fieldprimarykey")).stringValue(), "600003.SH");
    // A real column is not an attach field, so asking for it this way gives nil although the table
    // holds it.
    EXPECT_TRUE(provider->getAttachValueAtRow(0, "code").isNil());

    // Formats: the colour item is taken out of the control string and answered apart.
    provider->resetFormatParameter(std::string("2W Cred S元"), "Volume");
    EXPECT_TRUE(provider->haveFormaterForField("volume"));
    ASSERT_TRUE(provider->changedCells());
    EXPECT_EQ(provider->changedCells()->size(), 50u);
    // Setting a format lists its column once per held row, in row order: the second entry is row
    // 1, at 1 * 5 + 3 = 8.
    EXPECT_EQ((*provider->changedCells())[1], 5 + kVolume);
    // A format set for every cell at once keeps the cells another one listed for the next feed.
    provider->setFieldFormater(std::string("k"), "Price");
    EXPECT_EQ(provider->formatParameterWithFieldName("PRICE"), "k");
    EXPECT_EQ(provider->changedCells()->size(), 50u);
    auto value = provider->getCellValueAtRow(20, data::ZEField("volume")).objectAs<data::ZEFormatValue>();
    ASSERT_TRUE(value);
    EXPECT_EQ(value->color, "red");
    EXPECT_EQ(value->text, "2.00万元");
    EXPECT_EQ(value->orginText, provider->table()->getDataStringAtRow(20, "volume", nullptr));
    EXPECT_EQ(value->type, 39);

    // Arrows of a field that shows them: down green, up red, else none.
    const_cast<connection::DBTableField*>(provider->table()->getTbFieldAtIndex(kPrice))->attrs |= 1;
    // Flag 8 on row 3 is the green down arrow and flag 4 on row 4 the red up arrow. Row 5 has no
    // flag and row 50 is not held, so both give no colour.
    EXPECT_EQ(provider->arrowColorAtRow(3, kPrice), platform::Color(0, 160.0 / 255.0, 0, 1));
    EXPECT_EQ(provider->arrowColorAtRow(4, kPrice), platform::Color(1, 0, 0, 1));
    EXPECT_FALSE(provider->arrowColorAtRow(5, kPrice));
    EXPECT_FALSE(provider->arrowColorAtRow(50, kPrice));
}

// Values that a record holds by reference, as the decoder leaves them.
void SetBytes(TestTable& t, int row, int field, std::string& bytes) {
    // The cell receives only a pointer and a length. The string must therefore stay alive and
    // unchanged for as long as the cell is read, which is why the callers keep theirs in named
    // locals.
    tables::VFieldDef def{};
    def.data = reinterpret_cast<uint8_t*>(bytes.data());
    def.len = static_cast<uint32_t>(bytes.size());
    std::memcpy(t.at(row, field), &def, sizeof def);
}

TEST_F(ProviderAnswer, BinaryValuesPicturesAndThumbnails) {
    enum { kPic, kBin, kNote, kThumb, kDict };
    // In the thumbnail field's last number the low 16 bits give the type of the values, 39, and
    // the bits above give the 8 bytes of one record.
    TestTable t{{{"pic", 130, 16},
                 {"bin", 114, 16},
                 {"note", 113, 16},
                 {"tn", 145, 50, false, 0, 39 | 8 << 16},
                 {"dict", 146, 8}}};
    t.resize(3);
    // The two pictures sit on either side of a limit: 9 bytes count as no picture, 10 bytes are
    // returned whole. The note has a NUL in the middle to show that text ends there, while binary
    // data keeps its full length.
    std::string nine(9, 'p'), ten(10, 'p'), bin("\x01\x02\x03", 3), note("abc\0def", 7);
    SetBytes(t, 0, kPic, nine);
    SetBytes(t, 1, kPic, ten);
    SetBytes(t, 0, kBin, bin);
    SetBytes(t, 0, kNote, note);
    // Thumbnails: graphic type, record count, then 8 bytes a record.
    const struct {
        // The first case needs 2 * 8 = 16 bytes. The second asks for 16 + 201 = 217, but the cell
        // is 50 bytes wide and its header takes 3, so 47 are left to give. Without records there
        // is no thumbnail.
        int8_t graphic;
        uint16_t records;
        uint8_t first;
        size_t bytes;  // 0: none
    } thumbs[] = {{1, 2, 0, 16}, {4, 2, 100, 47 /* 16 + 201 extra, never past the cell */}, {1, 0, 0, 0}};
    for (int r = 0; r < 3; ++r) {
        uint8_t* cell = t.at(r, kThumb);
        cell[0] = static_cast<uint8_t>(thumbs[r].graphic);
        // The count starts at an odd offset, so it is copied bytewise instead of being written
        // through a 16-bit pointer. Offset 3 is already the first byte of the data.
        std::memcpy(cell + 1, &thumbs[r].records, 2);
        cell[3] = thumbs[r].first;
    }
    // The cell holds a key and not the picture; the client's styles give the bytes that belong to
    // key 77.
    t.set<int64_t>(0, kDict, 77);
    client.styles = {{77, std::string("\x89PNG", 4)}};
    client.table = &t;
    ASSERT_TRUE(provider->executeReader());
    deliver(1);

    EXPECT_TRUE(provider->getNativeValueAtRow(0, "pic").isNil());
    EXPECT_TRUE(provider->getCellValueAtRow(0, "pic").objectAs<data::ZEEmptyPlaceholder>());
    EXPECT_EQ(provider->getNativeValueAtRow(1, "pic").bytesValue().size(), 10u);
    EXPECT_EQ(provider->getCellValueAtRow(1, "pic").bytesValue().size(), 10u);
    EXPECT_EQ(provider->getNativeValueAtRow(0, "bin").bytesValue(), (platform::Value::Bytes{1, 2, 3}));
    EXPECT_EQ(provider->getNativeValueAtRow(0, "note").stringValue(), "abc");
    // No binary value was put into row 1, and an empty cell must read as nil, not as an empty byte
    // array.
    EXPECT_TRUE(provider->getNativeValueAtRow(1, "bin").isNil());
    for (int r = 0; r < 3; ++r) {
        auto info = provider->getThumbnailInfoAtRow(r, "tn");
        if (!thumbs[r].bytes) {
            EXPECT_FALSE(info) << r;
            continue;
        }
        ASSERT_TRUE(info) << r;
        EXPECT_EQ(info->data.size(), thumbs[r].bytes) << r;
        EXPECT_EQ(info->records, thumbs[r].records);
        EXPECT_EQ(info->type, 39);
        EXPECT_EQ(info->graphicType, thumbs[r].graphic);
    }
    auto picture = provider->getFormatValueAtRow(0, "dict");
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image.bytesValue(), (platform::Value::Bytes{0x89, 'P', 'N', 'G'}));
    EXPECT_EQ(picture->rowLineFlag, 15);
}

TEST_F(ProviderAnswer, RowLineFlagsAndRowMetadata) {
    TestTable t{{{"code", 83 | connection::kFieldRoleKey, 16}, {"_rowlineflag", 33, 1}}};
    t.resize(4);
    // Rows 0 to 3 store their own number as flags, which covers the four combinations of the two
    // bits. Row 3 has both set and reads 2 + 8 = 10.
    for (int r = 0; r < 4; ++r) {
        t.setText(r, 0, "60000" + std::to_string(r) + ".SH");
        t.set<uint8_t>(r, 1, static_cast<uint8_t>(r));
    }
    client.table = &t;
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    // Underline (bit 0) reads 2, overline (bit 1) reads 8.
    const int64_t expected[] = {0, 2, 8, 10};
    for (int r = 0; r < 4; ++r) {
        EXPECT_EQ(provider->getRowlineFlagsAtRow(r), expected[r]) << r;
        auto meta = provider->getAttachValueAtRow(r, "fieldRowMetaData").objectAs<data::ZERowMetaData>();
        ASSERT_TRUE(meta) << r;
        EXPECT_EQ(meta->lineFlag, expected[r]);
        EXPECT_EQ(meta->level, 0);
    }
    // Past the last row the flags fall back to 0, while the metadata call gives no object for a
    // row outside the table.
    EXPECT_EQ(provider->getRowlineFlagsAtRow(4), 0);
    EXPECT_FALSE(provider->getRowMetaDataAtRow(-1));
    auto field = provider->getFieldMetaDataAtFieldName("CODE");
    ASSERT_TRUE(field);
    // The field was declared with the key role added to its type, so the role is masked off before
    // comparing.
    EXPECT_EQ(field->type & 0xffff, 83);
    EXPECT_EQ(field->path, "code");
}

std::string ReadFile(const std::filesystem::path& path) {
    // Opened as binary so that the line ends arrive as written; the tests compare \r\n exactly. A
    // file that cannot be opened reads as an empty string.
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A file to export to, removed at the end.
struct ExportFile {
    // The process id in the name keeps test runs that share a temporary directory from writing to
    // the same file.
    explicit ExportFile(const std::string& tag)
        : path(std::filesystem::temp_directory_path() / (tag + "-" + std::to_string(getpid()) + ".csv")) {}
    // Removing a file that was never written is not an error, so a test may stop before its
    // export.
    ~ExportFile() { std::filesystem::remove(path); }
    const std::filesystem::path path;
};

TEST_F(ProviderAnswer, ExportWritesRfc4180Csv) {
    fill(3);
    // A comma, a double quote and a line break each force the cell into quotes, and an inner quote
    // is doubled.
    rows.setText(0, kName, "a,b");
    rows.setText(1, kName, "say \"hi\"");
    rows.setText(2, kName, "two\nlines");
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    const ExportFile file("provider-export");
    const std::filesystem::path& path = file.path;

    // Each pair gives a field and the caption to write for it, and the columns come out in this
    // order. A field the table does not have keeps its column with empty cells, so the other
    // columns do not shift.
    platform::Value::Array columns = {
        platform::Value(std::make_shared<data::ZEPairValue>("name", platform::Value("名称, 全"))),
        platform::Value(std::make_shared<data::ZEPairValue>("nope", platform::Value("x"))),
        platform::Value(std::make_shared<data::ZEPairValue>("code", platform::Value("代码")))};
    ASSERT_TRUE(
        provider->exportData(platform::Value(path.string()), platform::Value(columns), platform::Value()));
    EXPECT_EQ(ReadFile(path),
              "\xEF\xBB\xBF\"名称, 全\",x,代码\r\n"
              "\"a,b\",,600000.SH\r\n"
              "\"say \"\"hi\"\"\",,600001.SH\r\n"
              "\"two\nlines\",,600002.SH\r\n");

    // Every field by caption; rows asked for from the end come last first.
    provider->setQueryDataRow(-3, -1);
    ASSERT_TRUE(provider->exportData(platform::Value(path.string()), platform::Value(),
                                     platform::Value::undefined()));
    std::string text = ReadFile(path);
    // Without a column list the style column is exported as well, although getFieldNames leaves it
    // out. A field without a caption goes under its name.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "\xEF\xBB\xBF代码,name,price,volume,style");
    EXPECT_LT(text.find("600002.SH"), text.find("600000.SH"));

    EXPECT_FALSE(provider->exportData(platform::Value::undefined(), platform::Value(), platform::Value()));
    // The path leads through the exported file as if it were a directory, so it cannot be opened,
    // and the export has to report that with false.
    EXPECT_FALSE(provider->exportData(platform::Value((path / "no" / "such.csv").string()), platform::Value(),
                                      platform::Value()));
}

// A cell a spreadsheet would run as a formula opens as the text it is; numbers stay numbers.
TEST_F(ProviderAnswer, ExportGuardsCellsThatASpreadsheetWouldRun) {
    // An apostrophe goes in front when a cell starts with =, +, -, @ or a tab, unless the whole
    // cell reads as a number, with a sign, grouping commas or a percent sign allowed. So -1.25
    // stays, a lone minus is marked, and a=b stays because its sign is not at the start. Quoting
    // comes after this, around the apostrophe.
    const struct {
        const char* cell;
        const char* written;
    } cases[] = {
        {"=1+2", "'=1+2"},
        {"+cmd|' /C calc'!A0", "'+cmd|' /C calc'!A0"},
        {"@SUM(A1:A9)", "'@SUM(A1:A9)"},
        {"-2+3", "'-2+3"},
        {"\tx", "'\tx"},
        {"=HYPERLINK(\"http://x\",\"y\")", "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\""},
        {"-", "'-"},
        {"-1.25", "-1.25"},
        {"+3.5%", "+3.5%"},
        {"-1,234.5", "\"-1,234.5\""},
        {"a=b", "a=b"},
    };
    fill(static_cast<int>(std::size(cases)));
    // Runs after fill, which would overwrite the names; each row then carries one case.
    for (size_t i = 0; i < std::size(cases); ++i) rows.setText(static_cast<int>(i), kName, cases[i].cell);
    ASSERT_TRUE(provider->executeReader());
    deliver(1);
    const ExportFile file("provider-guard");
    const std::filesystem::path& path = file.path;
    platform::Value::Array columns = {
        platform::Value(std::make_shared<data::ZEPairValue>("name", platform::Value("=title")))};
    ASSERT_TRUE(
        provider->exportData(platform::Value(path.string()), platform::Value(columns), platform::Value()));
    // Captions follow the same rule as cells, so the header is marked too.
    std::string expected = "\xEF\xBB\xBF'=title\r\n";
    for (const auto& c : cases) expected += std::string(c.written) + "\r\n";
    EXPECT_EQ(ReadFile(path), expected);
}

class ProviderOnPage : public ProviderAnswer {
  protected:
    // The base fixture has to run first, as it creates the engine the page borrows. The owner gets
    // its page before the provider gets the owner, so the provider never sees an owner without
    // one.
    void SetUp() override {
        ProviderAnswer::SetUp();
        page->engine = engine.get();
        owner->page = page;
        provider->setOwner(owner);
    }
    std::shared_ptr<FakeProviderPage> page = std::make_shared<FakeProviderPage>();
    std::shared_ptr<ProviderTestOwner> owner = std::make_shared<ProviderTestOwner>();
};

TEST_F(ProviderOnPage, LatencyOfThePageIsAskedForOnce) {
    // The clause is added when three things hold: the page's latency is not 0, the provider
    // subscribes, and the statement has no LATENCY of its own. In the last case the template's 5
    // stays and the page's 300 is not added.
    const struct {
        int64_t latency;
        bool subscribe;
        const char* sql;
        const char* expected;
    } cases[] = {
        {300, true, "select * from md.quote", "SELECT * FROM md.quote LATENCY(300)"},
        {300, false, "select * from md.quote", "SELECT * FROM md.quote"},
        {0, true, "select * from md.quote", "SELECT * FROM md.quote"},
        {300, true, "select * from md.quote LATENCY(5)", "SELECT * FROM md.quote LATENCY(5)"},
    };
    for (const auto& c : cases) {
        page->pageLatency = c.latency;
        provider->subscribe = c.subscribe;
        provider->setSqlmodel(std::string(c.sql));
        ASSERT_TRUE(provider->executeReader());
        EXPECT_TRUE(platform::asciiEqualsIgnoreCase(sent(), c.expected)) << sent();
    }
}

TEST_F(ProviderOnPage, BoundValuesOfOnePassGoOutInOnePageCommit) {
    // A second query on the same engine and the same page, so that two providers have something to
    // share one commit for.
    auto second = std::make_shared<data::ZEDataProvider>();
    second->setQueryDataPacket(engine->getQueryWithIndex(engine->createQuery("q2", "", nullptr)));
    second->setSqlmodel(std::string("select * from md.quote where code='{code=1}'"));
    second->setOwner(owner);
    auto parameters = std::make_shared<ProviderParameterWatcher>();
    // Takes the watcher's place, and only on the first provider, so one notice is expected
    // although two parameters change.
    provider->setCallback(parameters);
    TestBinding binding;
    platform::KeyValueChange change;
    change.newValue = platform::Value("000001.SZ");
    // The first change closes the page's gate and leaves the sending to the run loop; the second
    // finds the gate closed and joins in. Up to runUntilIdle nothing may be committed.
    provider->observeValueForKeyPath("value", nullptr, change, &binding);
    second->observeValueForKeyPath("value", nullptr, change, &binding);
    EXPECT_FALSE(page->allow);
    EXPECT_EQ(host.commits, 0);
    EXPECT_EQ(parameters->changes, (std::vector<std::string>{"sdb.code=000001.SZ was 600000.SH"}));
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(page->groupCommits, 1);
    EXPECT_EQ(host.commits, 1);
    EXPECT_NE(sent().find("'000001.SZ'"), std::string::npos) << sent();
    EXPECT_NE(second->getStringQuery().value_or("").find("'000001.SZ'"), std::string::npos);

    // The same value again asks for nothing and tells nobody.
    provider->observeValueForKeyPath("value", nullptr, change, &binding);
    platform::RunLoop::main().runUntilIdle();
    EXPECT_EQ(parameters->changes.size(), 1u);
    EXPECT_EQ(host.commits, 1);

    // A two-way binding ignores the echo of the provider's own write.
    binding.twoWay = true;
    // Stands for a write by the provider that is now coming back. The value is dropped and the
    // flag cleared, so one echo is swallowed and the parameter keeps 000001.SZ.
    binding.isChanged = true;
    change.newValue = platform::Value("000002.SZ");
    provider->observeValueForKeyPath("value", nullptr, change, &binding);
    EXPECT_FALSE(binding.isChanged);
    EXPECT_EQ(provider->getParameterValue("code"), "000001.SZ");
}

TEST_F(ProviderOnPage, AProviderThatGoesRemovesItsQuery) {
    ASSERT_TRUE(provider->executeReader());
    // Drops the operations of the request itself, so the comparison below sees just what the
    // provider's end causes.
    group->ops.clear();
    provider.reset();
    // The fixture holds the packet as well, so its status can still be read after the provider is
    // gone.
    EXPECT_EQ(packet->operateStatus(), 2);
    EXPECT_EQ(group->ops, (std::vector<std::string>{"delete 0"}));
}

// Pages reach the provider's operations by selector.
TEST_F(ProviderAnswer, ScriptsReachTheOperations) {
    // Each colon stands for one argument, so a changed signature needs a changed selector. Apart
    // from the few calls below, the test checks that the names are registered, not what they do.
    for (const char* selector : {"numberOfRows",
                                 "numberOfColumns",
                                 "updateState",
                                 "decrementChangeCounter:",
                                 "timerChangeCounterAtRow:andFieldName:",
                                 "getDoubleValueAtRow:andFieldName:",
                                 "getStringValueAtRow:andFieldName:",
                                 "getPrimaryKeyValueAtRow:",
                                 "getRowlineFlagsAtRow:",
                                 "getCaptionWithField:",
                                 "getDataTypeWithField:",
                                 "getDataFlagAtRow:withField:",
                                 "getNativeValueAtRow:andFieldName:",
                                 "getFormatValueAtRow:andFieldName:",
                                 "getRowMetaDataAtRow:",
                                 "getFieldMetaDataAtFieldName:",
                                 "getFieldNames",
                                 "getDataStyleAtRow:withField:",
                                 "setSQLModelParamValue:forKey:withRemark:",
                                 "getParameterValue:",
                                 "existsParameterWithKey:",
                                 "resetParameterValue",
                                 "setQueryDataRow:toRow:",
                                 "setQueryDataCol:toCol:",
                                 "resetFormatParameter:withFieldName:",
                                 "formatParameterWithFieldName:",
                                 "executeReader",
                                 "executeReaderWithJSCallback:withScriptObject:withFuncParams:",
                                 "executeNonQuery:operateRows:",
                                 "executeNonQuery:operateRows:movetoRow:",
                                 "executeNonQuery:operateRows:withRowlineMasks:andRowlineFlags:",
                                 "executeInsert:operateZelkCodes:insertoRow:",
                                 "changeQueryStatusTo:immediatelyApply:",
                                 "synchroDataSource",
                                 "exportData:withAliasNames:withFileType:withError:",
                                 "updateValue:Key:KeyVal:atField:withData:",
                                 "getSetStatement:",
                                 "receiveXActionForKey:",
                                 "doReceive:",
                                 "doQuery:"})
        EXPECT_TRUE(provider->respondsToSelector(selector)) << selector;
    fill(2);
    ASSERT_TRUE(provider->performSelector("executeReader").boolValue());
    deliver(1);
    platform::Value names = provider->performSelector("getFieldNames");
    ASSERT_TRUE(names.isArray());
    EXPECT_EQ(names.array().size(), 4u);
    // Arguments follow the order of the selector's parts: the row, counted from 0, then the field.
    // Row 1 therefore gives "name1".
    platform::Value args[] = {platform::Value(1), platform::Value("name")};
    EXPECT_EQ(provider->performSelector("getStringValueAtRow:andFieldName:", args).stringValue(), "name1");
}

TEST(ProviderXActions, OnlyKeyedActionsOfTheCustomKindAreFound) {
    data::ZEDataProvider provider;
    EXPECT_FALSE(provider.receiveXActionForKey("code"));
    // The id comes in unsigned because 0xa0000000 does not fit a signed 32-bit number; it is
    // widened to the 64-bit field without turning negative.
    auto action = [](uint64_t id, const char* key) {
        auto a = std::make_shared<ProviderTestXAction>();
        a->actionID = static_cast<int64_t>(id);
        platform::Dictionary data;
        data.setObject(platform::Value(key), "key");
        a->data = platform::Value(data);
        return a;
    };
    // Both actions carry the same key apart from letter case, so only the id can explain why the
    // first is not found and the second is.
    auto other = action(0x10000000, "code"), custom = action(0xa0000000, "Code");
    provider.addReceivedXAction(other);
    EXPECT_FALSE(provider.receiveXActionForKey("code"));
    provider.addReceivedXAction(custom);
    // The same object has to come back, not an equal one, and the key is matched without regard to
    // letter case.
    EXPECT_EQ(provider.receiveXActionForKey("CODE"), custom);
    EXPECT_FALSE(provider.receiveXActionForKey("name"));
}

}  // namespace
