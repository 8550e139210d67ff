// Report data sources, watch-list sectors and the industry lookup fed by real answers of the loopback
// data server.
#include <gtest/gtest.h>

#include <cstring>

#include "DataServer.h"
#include "QueryService.h"
#include "connect/SDBQueryEngine.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "data/ZEIndustryInfoManager.h"
#include "data/ZEMultiLevelDataSource.h"
#include "data/ZESDBManager.h"
#include "data/ZETreerptDataSource.h"
#include "data/ZEUserStock.h"
#include "market/QueryExecutor.h"
#include "market/UserTables.h"
#include "platform/foundation/XMLDocument.h"
#include "tests/data/LoggedInServer.h"

// Receives industry records.
class IndustryTarget : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    std::vector<std::shared_ptr<data::ZEIndustryInfo>> got;
};

// The lookup is given its target as an object plus a method name, so the method has to be declared
// under exactly the text passed to getIndustry.
HX_CLASS(IndustryTarget) {
    c.declare({
        method("industryArrived:",
               [](IndustryTarget& t, const std::shared_ptr<platform::Object>& info) {
                   // An object of another class is stored as null, so the count in got still shows
                   // that a call came.
                   t.got.push_back(std::dynamic_pointer_cast<data::ZEIndustryInfo>(info));
               }),
    });
}

namespace {

using platform::Value;

const std::string kReportUser = std::to_string(dataserver::LoginStore::kDemoUserId);

class ReportSourceServer : public datatest::LoggedInServer {
  protected:
    void SetUp() override {
        LoggedInServer::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function. Without this check the
        // lines below would go on with a server or manager that may not be there.
        if (HasFatalFailure()) return;
        engine = manager->createQueryEngine("page", "页面");
        // A code with an industry is picked from the server's own data, so the lookup tests have
        // something to find.
        dataserver::MarketResult r = execute("select zelkcode from md.quote where industrycode <> ''");
        ASSERT_TRUE(r.ok && !r.rows.empty()) << r.error;
        code = r.text(0, "zelkcode");
    }
    // The providers hold queries of the engine, so they are released first, then the engine, and
    // the login and server of the base class last.
    void TearDown() override {
        providers.clear();
        engine.reset();
        LoggedInServer::TearDown();
    }
    // Runs the statement directly on the server's market, past the client and the network, which
    // gives the tests a truth to compare with. A null viewer reads the report tables freely, while
    // a viewer without a user is refused them, as the watch-list test shows.
    dataserver::MarketResult execute(const std::string& statement, const dataserver::QueryExecutor::Viewer* viewer = nullptr) {
        dataserver::QueryExecutor executor(*server->market());
        executor.setViewer(viewer);
        return executor.execute(statement);
    }
    // A provider on the page's engine, asked once and answered.
    std::shared_ptr<data::ZEDataProvider> answered(const std::string& statement) {
        auto provider = std::make_shared<data::ZEDataProvider>();
        // The number of providers made so far goes into the name, so queries of one test do not
        // share a name: p0, then p1.
        const int index = engine->createQuery("p" + std::to_string(providers.size()), "", nullptr);
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
        provider->setSqlmodel(statement);
        bool done = false;
        // EXPECT is used because ASSERT cannot stand in a function that returns a value. The
        // callback also comes for a refused statement, so a caller that cares has to check
        // updateState itself.
        EXPECT_TRUE(provider->executeReaderWithCallback([&](data::ZEDataProvider&) { done = true; }));
        EXPECT_TRUE(runUntil([&] { return done; })) << statement;
        // Keeps the provider and its answer alive until TearDown, even when the test drops its own
        // pointer.
        providers.push_back(provider);
        return provider;
    }
    static std::string text(const Value& cell) {
        return data::ZEDataValue::stringWithCellData(cell).stringValue();
    }
    // An industry lookup of its own over a registry of its own, asking the server.
    static std::shared_ptr<data::ZEIndustryInfoManager> industryLookups() {
        // A private registry and manager keep cached industries of one test from answering
        // another. The lookup has to be set before the first getIndustry.
        auto registry = std::make_shared<data::ZESDBManager>();
        registry->registerDefaultTemplates();
        auto industries = std::make_shared<data::ZEIndustryInfoManager>();
        industries->lookup = data::ZEIndustryInfoManager::lookupIn(registry);
        return industries;
    }

    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::vector<std::shared_ptr<data::ZEDataProvider>> providers;
    std::string code;
};

tables::AnswerColumn IntColumn(const std::string& name, int32_t type, std::vector<int32_t> values) {
    tables::AnswerColumn c;
    c.name = name;
    c.type = type;
    c.width = 4;
    // The values are packed one after another, four bytes each in the machine's own byte order, so
    // row r starts at byte 4 * r. For q2 the value 110 of row 1 fills bytes 4 to 7.
    for (int32_t v : values) {
        uint8_t b[4];
        std::memcpy(b, &v, 4);
        c.values.insert(c.values.end(), b, b + 4);
    }
    return c;
}

// Adds the place in the header tree to a plain integer column. The parent is given twice: by its
// index among the table's columns and by its path, so q1 carries 3 and "y2024".
tables::AnswerColumn LevelColumn(const std::string& name, std::vector<int32_t> values, uint16_t level,
                                 uint16_t subItems, uint16_t parent, int16_t expand,
                                 const std::string& path) {
    tables::AnswerColumn c = IntColumn(name, tables::kFieldInt32, std::move(values));
    c.has_levels = true;
    c.level = level;
    c.sub_items = subItems;
    c.parent_col = parent;
    c.expand = expand;
    c.text = path;
    return c;
}

TEST_F(ReportSourceServer, MultiLevelHeadersFromAColumnAnswer) {
    constexpr int32_t kKey = 0x10000, kHidden = 0x20000, kFixed = 0x10000000;
    const char* statement = "select * from bsf9.report_columns fixed '600000.SH'";
    tables::AnswerColTable table;
    table.rows = 3;
    // The first three columns are fixed and the other three form the tree: y2024 at level 0 with
    // two sub-items, q1 and q2 below it at level 1. The parent number 3 is the index of y2024 in
    // this list, so adding or moving a column before it changes that number.
    table.columns = {IntColumn("code", tables::kFieldInt32 | kKey | kFixed, {11, 12, 13}),
                     IntColumn("rank", tables::kFieldInt32 | kFixed, {1, 2, 3}),
                     IntColumn("hid", tables::kFieldInt32 | kFixed | kHidden, {0, 0, 0}),
                     LevelColumn("y2024", {100, 200, 300}, 0, 2, 0, 1, ""),
                     LevelColumn("q1", {40, 90, 140}, 1, 0, 3, 0, "y2024"),
                     LevelColumn("q2", {60, 110, 160}, 1, 0, 3, 0, "y2024")};
    // Only the tree columns count here: three in all, numbered 0 to 2, with the fixed ones left
    // out.
    table.total_cols = 3;
    table.begin_col = 0;
    table.end_col = 2;
    // The answer is tied to this statement text, so the provider must ask with the same text, and
    // only after this call.
    ASSERT_TRUE(server->setAnswer(statement, table));
    auto provider = answered(statement);

    // The page writes Q1 and the answer q1; the width is still found, under the lower-case name.
    // The column without a name has nothing to attach its width to and is dropped.
    auto doc = platform::XMLDocument::parse(
        "<dataSource type='multilevel_ds'><columns><column name='Q1' width='80'/><column width='5'/></columns></dataSource>");
    auto ds = std::make_shared<data::ZEMultiLevelDataSource>();
    ds->setXmlnode(std::make_shared<const platform::XMLDocument>(std::move(*doc)));
    // The two handlers go to different places: colclick becomes the header's own click attribute,
    // click the value of its second PropMap.
    ds->colclick = "onHead";
    ds->click = "onCell";
    ds->setDataProvider(provider);
    std::vector<std::string> names;
    for (const auto& f : ds->fields()) names.push_back(f->name.value_or(""));
    ASSERT_EQ(names, (std::vector<std::string>{"code", "rank", "hid", "y2024", "q1", "q2"}));
    // All three leading columns carry kFixed, yet one is counted as locked: code goes to the key
    // count and hid to the hidden count, which leaves rank.
    EXPECT_EQ(ds->primaryKeyCols, 1);
    EXPECT_EQ(ds->lockCols, 1);
    EXPECT_EQ(ds->hiddenCols, 1);
    EXPECT_EQ(ds->columnWidths, (std::map<std::string, int64_t>{{"q1", 80}}));
    EXPECT_EQ(ds->recordCount(), 3u);

    struct Expected {
        const char* level;
        const char* subItems;
        const char* parent;
        const char* expand;
        const char* path;
        const char* hidden;
        const char* width;
    } expected[] = {
        {"0", "0", "0", "0", "code", "YES", "120"}, {"0", "0", "0", "0", "rank", "", "310"},
        {"0", "0", "0", "0", "hid", "YES", "120"},  {"0", "2", "0", "1", "y2024", "", "120"},
        {"1", "0", "3", "0", "y2024/q1", "", "80"}, {"1", "0", "3", "0", "y2024/q2", "", "120"},
    };
    // A header is filled by the column's position in fields(). A key column is hidden even without
    // the hidden flag, as code shows, and a sub-column's path is its parent's path, a slash and
    // its own name: y2024/q1. The width set on the page wins, so q1 gets 80.
    for (size_t i = 0; i < std::size(expected); ++i) {
        auto header = platform::XMLDocument::parse("<column/>");
        platform::XMLElement e = header->root();
        ds->setAttribute(e, static_cast<int64_t>(i));
        const Expected& x = expected[i];
        EXPECT_EQ(e.attribute("type"), "style") << i;
        EXPECT_EQ(e.attribute("level"), x.level) << i;
        EXPECT_EQ(e.attribute("subItems"), x.subItems) << i;
        EXPECT_EQ(e.attribute("parentColumn"), x.parent) << i;
        EXPECT_EQ(e.attribute("expand"), x.expand) << i;
        EXPECT_EQ(e.attribute("path"), x.path) << i;
        EXPECT_EQ(e.attribute("hidden"), x.hidden) << i;
        EXPECT_EQ(e.attribute("width"), x.width) << i;
        EXPECT_EQ(e.attribute("click"), "onHead") << i;
        auto maps = e.firstChild("PropMaps").children("PropMap");
        ASSERT_EQ(maps.size(), 2u) << i;
        EXPECT_EQ(maps[0].attribute("field"), names[i]);
        EXPECT_EQ(maps[1].attribute("value"), "onCell");
    }
    // Rows count from 0, so row 1 of {60, 110, 160} is 110. The cell arrives as a styled value,
    // not as a bare number.
    auto cell = ds->getFieldValueWithName("q2", 1).objectAs<data::ZEStyleValue>();
    ASSERT_TRUE(cell);
    EXPECT_EQ(cell->value, 110);
    EXPECT_EQ(cell->style, "{\"type\":3}");
}

TEST_F(ReportSourceServer, ReportDynamicColumnsSortedFromTheTreeAnswer) {
    const std::string statement = "tree * from bsf9.finance_report fixed '" + code + "' expand all";
    // The same statement goes to the server directly and through the provider, so both sides
    // describe the same rows.
    dataserver::MarketResult truth = execute(statement);
    ASSERT_TRUE(truth.ok) << truth.error;
    auto provider = answered(statement);
    auto ds = std::make_shared<data::ZETreerptDataSource>();
    // These settings turn the tree on its side: the persist fields stay as columns, and each
    // distinct rptdate becomes a column of its own. They are set before the provider brings the
    // rows in.
    ds->persistFields = std::vector<std::string>{"itemcode", "itemname"};
    ds->dynamicFieldType = "style";
    ds->dynamicFieldKey = "rptdate";
    ds->dynamicFieldCaption = "rptcaption";
    ds->dynamicValuePropMaps = std::map<std::string, std::string>{{"value", "value"}};
    ds->setDataProvider(provider);

    std::vector<std::string> dates;  // as the answer lists them: newest first
    std::set<std::string> items;
    for (size_t r = 0; r < truth.rows.size(); ++r) {
        // State 3 marks a value row, which carries a date; the other rows are the items. Dates
        // repeat under each item, so only the first sight of one is kept.
        if (truth.text(r, "_expand_state") == "3") {
            if (std::find(dates.begin(), dates.end(), truth.text(r, "rptdate")) == dates.end())
                dates.push_back(truth.text(r, "rptdate"));
        } else {
            items.insert(truth.text(r, "itemcode"));
        }
    }
    // With a single date the order of the columns would prove nothing.
    ASSERT_GE(dates.size(), 2u);
    std::vector<std::string> sorted = dates;
    // Sorting through reverse iterators puts the greatest text first, which for dates written year
    // first means the newest.
    std::sort(sorted.rbegin(), sorted.rend());
    std::vector<std::string> dynamic, captions;
    for (const auto& f : ds->getDynamicFields()) {
        dynamic.push_back(f->name.value_or(""));
        captions.push_back(f->caption.value_or(""));
    }
    EXPECT_EQ(dynamic, sorted);
    // The caption is not the whole date but its first seven characters: 2024-03 for a date written
    // 2024-03-31.
    EXPECT_EQ(captions[0], sorted[0].substr(0, 7));
    std::vector<std::string> persist;
    for (const auto& f : ds->getPersistFields()) persist.push_back(f->name.value_or(""));
    // The source puts fieldprimarykey in front by itself; the test did not ask for it.
    EXPECT_EQ(persist, (std::vector<std::string>{"fieldprimarykey", "itemcode", "itemname"}));
    ASSERT_EQ(ds->recordCount(), items.size());

    // Every value row's figure sits in its item's record under its date.
    size_t checked = 0;
    // Starts at -1 because an item row comes before its value rows: the first item moves it to 0,
    // and the value rows after it belong to that record until the next item. Records are addressed
    // from firstrow, so it is added to each lookup.
    int64_t record = -1;
    for (size_t r = 0; r < truth.rows.size(); ++r) {
        if (truth.text(r, "_expand_state") != "3") {
            ++record;
            EXPECT_EQ(text(ds->getFieldValueWithName("itemcode", ds->firstrow + record)), truth.text(r, "itemcode"));
            continue;
        }
        auto cell = ds->getFieldValueWithName(truth.text(r, "rptdate"), ds->firstrow + record)
                        .objectAs<data::ZEStyleValue>();
        ASSERT_TRUE(cell) << r;
        EXPECT_DOUBLE_EQ(cell->value, std::get<double>(truth.rows[r][static_cast<size_t>(truth.fieldIndex("value"))]));
        ++checked;
    }
    // The count must fill the whole grid of items and dates. Without it, an answer with no value
    // rows would pass the loop unnoticed.
    EXPECT_EQ(checked, items.size() * dates.size());
}

TEST_F(ReportSourceServer, HolderBoardFromTheTreeAnswer) {
    const std::string statement = "tree * from bsf9.top10holders fixed '" + code + "' expand all";
    dataserver::MarketResult truth = execute(statement);
    ASSERT_TRUE(truth.ok) << truth.error;
    auto provider = answered(statement);
    auto ds = std::make_shared<data::ZETreerptDataSource>();
    // This flag selects the board layout, which splits one answer into a sub-source for each
    // category, listed in reportNames in the same order.
    ds->transflag = "top10sharehd";
    ds->dynamicValuePropMaps = std::map<std::string, std::string>{{"text", "data_name_s"}, {"value", "data_ratio_f"}};
    ds->setDataProvider(provider);
    ASSERT_EQ(ds->reportNames, (std::vector<std::string>{"top10holder", "top10float"}));
    ASSERT_EQ(ds->subDataSource.size(), 2u);

    std::vector<std::string> dates;
    // Groups at level 0 are the dates, apart from the one that lists the categories. Their order
    // here is the order expected of the columns.
    for (size_t r = 0; r < truth.rows.size(); ++r)
        if (truth.text(r, "_level") == "0" && truth.text(r, "id") != "categories") dates.push_back(truth.text(r, "value_s"));
    // Both categories share the same date columns, and each holds ten ranks, one record per rank.
    for (size_t s = 0; s < 2; ++s) {
        const auto& sub = *ds->subDataSource[s];
        std::vector<std::string> fields;
        for (const auto& f : sub.fields()) fields.push_back(f->name.value_or(""));
        EXPECT_EQ(fields, dates);
        EXPECT_EQ(sub.recordCount(), 10u);
        EXPECT_EQ(sub.totalrows, 10);
    }
    // Every holder row lands in its category's table, at its number, under its date.
    size_t checked = 0;
    for (size_t r = 0; r < truth.rows.size(); ++r) {
        const std::string id = truth.text(r, "data_id");
        // Rows without a data_id are groups, not holders, and have no cell to compare.
        if (id.empty()) continue;
        const size_t dot = id.find('.');
        // The id holds the category and a rank counted from 1, so top10float.3 means the second
        // sub-source and record 2.
        const auto& sub = *ds->subDataSource[id.starts_with("top10holder") ? 0 : 1];
        // The path opens with a quote, so the date is the ten characters after it.
        const std::string date = truth.text(r, "_path").substr(1, 10);
        auto cell =
            sub.getFieldValueWithName(date, std::stoi(id.substr(dot + 1)) - 1).objectAs<data::ZEStyleValue>();
        ASSERT_TRUE(cell) << id << " " << date;
        EXPECT_EQ(cell->text, truth.text(r, "data_name_s"));
        ++checked;
    }
    // Two categories of ten holders make twenty cells for each date, which proves that the loop
    // met them all.
    EXPECT_EQ(checked, dates.size() * 20);
}

TEST_F(ReportSourceServer, HolderBoardWalksPastGroupsWithoutRows) {
    using dataserver::MarketValue;
    // The answer is built by hand because it needs shapes chosen for this test: an empty group and
    // a row outside the groups.
    dataserver::MarketResult board;
    board.ok = true;
    board.table = "bsf9.board";
    board.fields = {{"id", tables::kFieldText | 0x10000 | 0x200000, 16, 0},
                    {"value_s", tables::kFieldText, 16, 0},
                    {"data_value_s", tables::kFieldText, 16, 0},
                    {"data_id", tables::kFieldText, 16, 0},
                    {"data_name_s", tables::kFieldText, 16, 0},
                    {"_path", tables::kFieldText, 16, 0},
                    {"_level", tables::kFieldInt32, 4, 0},
                    {"_num_children", tables::kFieldInt32, 4, 0},
                    {"_expand_state", tables::kFieldInt32, 4, 0}};
    // The values must follow the order of board.fields, since nothing but position ties them
    // together. Path and level are the same for all rows, so the groups are told apart by their
    // child count and state. Each row also needs its key in rowKeys.
    auto row = [&](const char* id, const char* value, const char* category, const char* dataId, const char* name,
                   int64_t children, int64_t state) {
        board.rows.push_back({std::string(id), std::string(value), std::string(category), std::string(dataId),
                              std::string(name), std::string(), int64_t{0}, children, state});
        board.rowKeys.push_back(id);
    };
    // The category list comes first: one child, which names the category h. Later ids such as h.1
    // refer to that name.
    row("c", "", "", "", "", 1, 1);
    row("c.h", "", "h", "", "", 0, 2);
    row("g1", "2024", "", "", "", 0, 1);  // a group without holders
    // The child count says how many of the following rows belong to the group: 2 takes in r1 and
    // r2, so x is left outside.
    row("g2", "2023", "", "", "", 2, 1);
    row("r1", "", "", "h.1", "A", 0, 2);
    row("r2", "", "", "h.2", "B", 0, 2);
    row("x", "", "", "", "", 0, 2);  // a stray row where a group should start
    board.totalRows = static_cast<int64_t>(board.rows.size());
    const char* statement = "tree * from bsf9.board fixed 'x' expand all";
    ASSERT_TRUE(server->setAnswer(statement, dataserver::QueryService::ToAnswerTable(board)));
    auto provider = answered(statement);
    auto ds = std::make_shared<data::ZETreerptDataSource>();
    ds->transflag = "top10sharehd";
    ds->dynamicValuePropMaps = std::map<std::string, std::string>{{"text", "data_name_s"}};
    ds->setDataProvider(provider);
    ASSERT_EQ(ds->reportNames, std::vector<std::string>{"h"});
    const auto& sub = *ds->subDataSource[0];
    // The empty group still gives its column, 2024, and the walk goes on to 2023. The stray row
    // adds none.
    ASSERT_EQ(sub.fields().size(), 2u);
    EXPECT_EQ(sub.fields()[0]->name, "2024");
    EXPECT_EQ(sub.fields()[1]->name, "2023");
    ASSERT_EQ(sub.recordCount(), 2u);  // records made up to the holders' rows
    EXPECT_EQ(text(sub.getFieldValueWithName("2023", 0)), "A");
    EXPECT_EQ(text(sub.getFieldValueWithName("2023", 1)), "B");
    // The records exist because of 2023, so asking for the same record under 2024 finds a blank
    // cell.
    EXPECT_EQ(text(sub.getFieldValueWithName("2024", 1)), "");
}

TEST_F(ReportSourceServer, WatchListSectorsMainFirstAndOwnUserOnly) {
    dataserver::UserTables::Operation append;
    append.kind = dataserver::UserTables::Operation::Append;
    append.fields = {{"ID", tables::kFieldText | 0x10000, 0, 16, 0}, {"NAME", tables::kFieldText, 0, 64, 0}};
    // The third row has no id and must not show up in the list of sectors below.
    append.rows = {{std::string("12"), std::string("科技")}, {std::string("7"), std::string("银行")},
                   {std::string(""), std::string("无编号")}};
    std::string error;
    // The rows are written straight into the server's table before the client starts. The key has
    // the same parts as the statement a client sends, the user's id and then '0'.
    ASSERT_TRUE(server->userTables()->apply(
        dataserver::UserTables::keyOf("userdb.user/watchlist/watchlist", {kReportUser, "0"}), {append}, error))
        << error;

    auto stock = std::make_shared<data::ZEUserStock>();
    int answers = 0;
    // The counter shows that an answer came; without waiting for it the list could be read too
    // early.
    stock->onSectorsChanged = [&] { ++answers; };
    stock->start();
    ASSERT_TRUE(runUntil([&] { return answers > 0; }));
    std::vector<std::string> listed;
    for (const auto& s : stock->getSectorAll()) listed.push_back(s->description());
    // The main sector is listed first although it was not among the stored rows, and the others
    // keep the order in which they were appended.
    EXPECT_EQ(listed, (std::vector<std::string>{"sector id:'defaultmywatchlist'  name:我的自选股",
                                                "sector id:'12'  name:科技", "sector id:'7'  name:银行"}));
    // The main sector's id carries its quotes, unlike the ids appended above.
    EXPECT_EQ(stock->mainSectorID(), "'defaultmywatchlist'");
    EXPECT_TRUE(stock->findSectorByCode(code).empty());

    // Another user's sectors are not served, nor anything before login.
    auto other = answered("tree * from userdb.user/watchlist/watchlist fixed '999'/'0' expand all");
    // The refused question still ends, with an error state, so a waiting page is not left hanging.
    EXPECT_EQ(other->updateState(), data::ZEDataProvider::kStateError);
    // This viewer has no user, which is not the same as passing no viewer: the report statement
    // refused here runs in the tests above.
    dataserver::QueryExecutor::Viewer nobody;
    for (const std::string& s : {"tree * from userdb.user/watchlist/watchlist fixed '" + kReportUser + "'/'0' expand all",
                                 std::string("tree * from ZFTData.NavBar expand all"),
                                 "tree * from bsf9.finance_report fixed '" + code + "' expand all"})
        EXPECT_FALSE(execute(s, &nobody).ok) << s;
}

TEST_F(ReportSourceServer, IndustryResolvesOnceForEveryWaitingTarget) {
    dataserver::MarketResult truth = execute("select thematiccode, thematicname from zftdata.compositiontosysgrp where "
                                             "zelkcode = '" + code + "'");
    ASSERT_TRUE(truth.ok && truth.rows.size() == 1) << truth.error;
    auto industries = industryLookups();
    auto a = std::make_shared<IndustryTarget>();
    auto b = std::make_shared<IndustryTarget>();
    industries->getIndustry(code, "EQA", a, "industryArrived:");
    // The same target asking twice for the same code is held once, and an empty code is not held
    // at all. So four calls leave two waiting: a and b.
    industries->getIndustry(code, "EQA", a, "industryArrived:");
    industries->getIndustry(code, "IDX", b, "industryArrived:");
    industries->getIndustry("", "EQA", b, "industryArrived:");
    EXPECT_EQ(industries->waitingCount(), 2u);
    ASSERT_TRUE(runUntil([&] { return !a->got.empty() && !b->got.empty(); }));
    // Lets leftover work run, so that a second delivery to either target would show in the counts
    // below.
    platform::RunLoop::main().runUntilIdle();
    ASSERT_EQ(a->got.size(), 1u);
    ASSERT_EQ(b->got.size(), 1u);
    // Both targets receive the very same object. Its type is EQA, from the first question,
    // although b asked with IDX.
    EXPECT_EQ(a->got[0], b->got[0]);
    EXPECT_EQ(a->got[0]->zelkcode_industry, truth.text(0, "thematiccode"));
    EXPECT_EQ(a->got[0]->name_industry, truth.text(0, "thematicname"));
    EXPECT_EQ(a->got[0]->zelktype, "EQA");
    // Cached afterwards: answered at once.
    industries->getIndustry(code, "IDX", b, "industryArrived:");
    // No run loop turns between the call and this check, so the cached industry must have been
    // delivered inside getIndustry.
    EXPECT_EQ(b->got.size(), 2u);
    EXPECT_EQ(industries->waitingCount(), 0u);
}

// Two codes asked at once: the shared provider answers one question at a time, and each code's
// waiting target gets its own industry.
TEST_F(ReportSourceServer, IndustryLookupsOfTwoCodesAtOnceAnswerBoth) {
    dataserver::MarketResult codes = execute("select zelkcode from md.quote where industrycode <> ''");
    // The test needs two codes to ask about, so a smaller answer stops it here.
    ASSERT_TRUE(codes.ok && codes.rows.size() >= 2) << codes.error;
    const std::string first = codes.text(0, "zelkcode"), second = codes.text(1, "zelkcode");
    // Gives an empty text when the code has no industry, so the comparison below fails instead of
    // reading a row that is not there.
    auto industryOf = [&](const std::string& c) {
        dataserver::MarketResult r =
            execute("select thematiccode from zftdata.compositiontosysgrp where zelkcode = '" + c + "'");
        return r.ok && !r.rows.empty() ? r.text(0, "thematiccode") : std::string();
    };
    auto industries = industryLookups();
    auto a = std::make_shared<IndustryTarget>();
    auto b = std::make_shared<IndustryTarget>();
    industries->getIndustry(first, "EQA", a, "industryArrived:");
    // Asked before the run loop turns, so the first question is still open when this one arrives
    // and has to wait its turn.
    industries->getIndustry(second, "EQA", b, "industryArrived:");
    ASSERT_TRUE(runUntil([&] { return !a->got.empty() && !b->got.empty(); }));
    // The code is checked along with the industry, since a mixed-up answer would give a target the
    // other code's record. Both must also have left the waiting list at the end.
    EXPECT_EQ(a->got[0]->zelkcode, first);
    EXPECT_EQ(a->got[0]->zelkcode_industry, industryOf(first));
    EXPECT_EQ(b->got[0]->zelkcode, second);
    EXPECT_EQ(b->got[0]->zelkcode_industry, industryOf(second));
    EXPECT_EQ(industries->waitingCount(), 0u);
}

}  // namespace
