// The market tree of TREE statements: markets, industries and each industry's securities with their
// quote fields; EXPAND (and EXPAND ALL), COLLAPSE and LOCATE choose the rows sent.
#include <gtest/gtest.h>

#include <set>

#include "MarketTestSupport.h"
#include "QueryExecutor.h"
#include "QuoteTree.h"

namespace dataserver {
namespace {

// Runs tree and select statements against one generated store and checks the rows, paths and flag
// bytes that come back. The store is opened once for the suite and shared by its tests, while each
// statement gets an executor of its own. The first test walks down the tree, taking the IDs of one
// answer to build the paths of the next statement. The second encodes each answer as records and
// compares the flag bytes with the text of the same cells.
class QuoteTreeTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { s_store = test::openGenerated().release(); }
    static void TearDownTestSuite() {
        delete s_store;
        s_store = nullptr;
    }
    MarketResult run(const std::string& text) { return QueryExecutor(*s_store).execute(text); }
    // Rows per level (0 markets, 1 industries, 2 securities).
    static std::vector<size_t> levels(const MarketResult& r) {
        // A row whose level is not 0, 1 or 2 would index past this vector, and std::stoul throws
        // on a level cell without a number.
        std::vector<size_t> n(3);
        for (size_t i = 0; i < r.rows.size(); ++i) ++n[std::stoul(r.text(i, "_level"))];
        return n;
    }
    static MarketStore* s_store;
};
MarketStore* QuoteTreeTest::s_store = nullptr;

TEST_F(QuoteTreeTest, ExpandCollapseAndLocateChooseTheRows) {
    const MarketResult roots = run("tree * from md.quotetree");
    ASSERT_TRUE(roots.ok) << roots.error;
    ASSERT_GE(roots.rows.size(), 1u);
    EXPECT_EQ(levels(roots)[1], 0u) << "collapsed nodes send no children";
    const std::string market = roots.text(0, "ID");
    const std::string marketPath = "'" + market + "'";

    const MarketResult open = run("tree * from md.quotetree expand " + marketPath);
    ASSERT_TRUE(open.ok) << open.error;
    ASSERT_GT(levels(open)[1], 0u);
    EXPECT_EQ(levels(open)[2], 0u);
    EXPECT_EQ(open.text(0, "_expand_state"), "1");
    // A row's path names its parent, not itself: the ID must be appended to address the row.
    EXPECT_EQ(open.text(1, "_path"), marketPath);
    const std::string industry = open.text(1, "ID");
    const std::string industryPath = marketPath + "/'" + industry + "'";

    const MarketResult deep = run("tree * from md.quotetree expand " + marketPath + "," + industryPath);
    ASSERT_TRUE(deep.ok) << deep.error;
    ASSERT_GT(levels(deep)[2], 0u);
    // A security row carries its quote fields.
    EXPECT_EQ(deep.text(2, "_path"), industryPath);
    EXPECT_FALSE(deep.text(2, "match").empty());
    EXPECT_FALSE(deep.text(2, "volume").empty());
    // Only this industry is expanded, so every security row in the answer is its child.
    EXPECT_EQ(std::stoul(deep.text(1, "_num_children")), levels(deep)[2]);

    const MarketResult all = run("tree * from md.quotetree expand all");
    ASSERT_TRUE(all.ok) << all.error;
    const MarketResult allButOne = run("tree * from md.quotetree expand all collapse " + industryPath);
    ASSERT_TRUE(allButOne.ok) << allButOne.error;
    // Collapsing one industry must take away exactly its own securities; the next check shows that
    // the industry row itself stays.
    EXPECT_EQ(levels(all)[2] - levels(allButOne)[2], levels(deep)[2]);
    EXPECT_EQ(levels(all)[1], levels(allButOne)[1]);

    // LOCATE opens the node's ancestors and sends it again as the fixed row.
    const std::string code = deep.text(3, "ID");
    const MarketResult located =
        run("tree row 1 to 5 * from md.quotetree locate " + industryPath + "/'" + code + "'");
    ASSERT_TRUE(located.ok) << located.error;
    // The row window limits what is sent, so the total is compared: more than the markets plus one
    // market's industries means securities were opened too.
    EXPECT_GT(located.totalRows, int64_t(roots.rows.size() + levels(open)[1]));
    ASSERT_EQ(located.fixedRows.size(), 1u);
    EXPECT_EQ(ValueText(located.fixedRows[0][0]), code);
    EXPECT_TRUE(run("tree * from md.quotetree").fixedRows.empty());
}

// Prices, changes and change percents carry their rise or fall in their flag bytes (colour and arrow
// marks) and the fields say they are coloured by them; empty cells stay only empty.
TEST_F(QuoteTreeTest, PricesCarryRiseAndFallMarks) {
    for (const char* statement : {"tree * from md.quotetree expand all",
                                  "select zelkcode, match, change, changerange, volume from md.quote"}) {
        SCOPED_TRACE(statement);
        const MarketResult result = run(statement);
        ASSERT_TRUE(result.ok) << result.error;
        const MarketRecords records = result.toRecords();
        const int volume = result.fieldIndex("volume");
        EXPECT_EQ(records.fields[size_t(volume)].has_flag, 1);
        int rising = 0, falling = 0;
        for (const char* name : {"match", "change", "changerange"}) {
            const int f = result.fieldIndex(name);
            const tables::TableFieldBaseInfo& field = records.fields[size_t(f)];
            EXPECT_EQ(field.has_flag, 1 | kFieldRiseFall) << name;
            for (uint32_t r = 0; r < records.count; ++r) {
                const uint8_t flag = records.row(r)[field.flag_offset];
                const std::string change = result.text(r, "change");
                // An empty cell must have the empty bits alone, and skipping it here also keeps
                // std::stod below from throwing on an empty change.
                if (result.text(r, name).empty()) {
                    EXPECT_EQ(flag & 0x0F, tables::kFlagEmptyMask) << name << " row " << r;
                    continue;
                }
                const double d = std::stod(change);
                // The sign of the change decides for all three fields: at -0.05 even a positive
                // match price must be marked falling.
                const uint8_t want = d > 0 ? kMarkRising : d < 0 ? kMarkFalling : 0;
                EXPECT_EQ(flag & 0x0F, want) << name << " row " << r << " change " << change;
                EXPECT_EQ(tables::FlagPrecision(flag), 3) << name;
                rising += want == kMarkRising;
                falling += want == kMarkFalling;
            }
        }
        // Without both kinds of mark among the rows, the comparisons above could pass without
        // testing either.
        EXPECT_GT(rising, 0);
        EXPECT_GT(falling, 0);
        for (uint32_t r = 0; r < records.count; ++r) {
            if (!result.text(r, "volume").empty()) {
                EXPECT_EQ(records.row(r)[records.fields[size_t(volume)].flag_offset] & 0x0F, 0) << r;
            }
        }
    }
}

}  // namespace
}  // namespace dataserver
