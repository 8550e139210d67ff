// Zoom steps, the transposed layout, columns built from data sources or edited through a dataset,
// and the return to the page's columns, over local data sources.
#include <gtest/gtest.h>

#include "data/ZEDataSet.h"
#include "data/ZEField.h"
#include "data/ZEMultiLevelDataSource.h"
#include "data/ZETreerptDataSource.h"
#include "list/ListShellServices.h"
#include "tests/list/ListTestKit.h"
#include "tests/kit/StandIn.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Value;

// Builds lists over local data sources and changes their shape: by zooming, by turning rows into
// columns, by taking columns from the source's fields, and by editing the columns as records of a
// dataset. Most tests note the leaf column names, act, and compare the names again. The editing
// tests go in a circle: the list writes its columns to a dataset, the test changes the records,
// and a data source made from them rebuilds the header. A list from the kit has already had its
// first data callback, so building from fields may be done before a test calls it.
std::vector<std::string> leafNames(ZEUIListView& l) {
    std::vector<std::string> out;
    for (const auto& c : l.headerView()->getHeaderLeafColumns()) out.push_back(c->nameText());
    return out;
}

// Answers for the zoom step alone; a request for another name gets nothing, as if the session did
// not hold it.
class SessionZoom : public list::ListShellServices {
  public:
    explicit SessionZoom(std::optional<std::string> v) : value(std::move(v)) {}
    std::optional<std::string> sessionItem(const std::string& name) override {
        return name == "zoomstep" ? value : std::nullopt;
    }
    // An absent value means the session has no zoom step, which the tests keep apart from a stored
    // "0".
    std::optional<std::string> value;
};

// Six fields, of which volume is hidden, so there are five leaf columns. The two locked columns
// and the one header column are what the transposed layout has to give back.
const char* kFive =
    R"(<listview lockcolumns="2" headercolumns="1"><Field name="code" caption="代码" width="80"/>
    <Field name="name" caption="名称" width="90"/><Field name="price" caption="现价" width="70"/>
    <Field name="x1" caption="甲" width="60"/><Field name="x2" caption="乙" width="60"/>
    <Field name="volume" caption="量" hidden="YES"/></listview>)";

TEST(ListZoom, StepsStayWithinTheFontBounds) {
    struct Case {
        double font;
        int64_t step;
        int times;
        double want;
    };
    // A step adds one point to the font, and the sum is held between 6 and 300. A step that goes
    // too far is cut short, not refused: 290 + 20 stops at step 10, which is 300, and 7 - 3 stops
    // at step -1, which is 6. Ten steps down from 14 end at -8, again at 6.
    const Case cases[] = {{14, +1, 20, 20}, {14, -1, 10, -8}, {290, +20, 1, 10}, {7, -3, 1, -1}};
    for (const Case& c : cases) {
        ZEUIListView l;
        l.setFontsize(c.font);
        for (int i = 0; i < c.times; ++i) l.zoom(c.step);
        EXPECT_EQ(l.zoomstep, c.want) << c.font << " " << c.step;
        EXPECT_GE(l.fontsize(), 6);
        EXPECT_LE(l.fontsize(), 300);
    }
    // A group list does not zoom.
    auto g = makeList(R"(<listview type="groupcolumn"><Field name="code" width="100"/></listview>)",
                      {400, 200}, localRows(10));
    g->zoom(3);
    EXPECT_EQ(g->zoomstep, 0);
}

TEST(ListZoom, TheFirstRowStaysAcrossSteps) {
    auto l = makeList(kFive, {500, 300}, localRows(5000));
    l->setFirstVisibleRow(1234);
    ASSERT_EQ(l->firstVisibleRow(), 1234);
    const int64_t h0 = l->rowheight();
    // The zoom step runs through 1, 2, 3, 2, 7, 0 and -4. It ends below the start, which is why
    // the row height is smaller than h0 afterwards.
    for (int64_t step : {1, 1, 1, -1, 5, -7, -4}) {
        l->zoom(step);
        EXPECT_EQ(l->firstVisibleRow(), 1234) << step;
    }
    EXPECT_LT(l->rowheight(), h0);
    EXPECT_FALSE(l->isZooming);
}

// A step of 0 is a request to go back, not an empty zoom. Without a session step, or with "0", the
// row height returns to the page's 31; with "2" the 17 set later stays. The list's own zoom step
// is left at 3 in each case.
TEST(ListZoom, AStepOfZeroRevertsTheRowHeightWhenTheSessionHasNoZoom) {
    const char* xml = R"(<listview rowheight="31"><Field name="code" width="80"/></listview>)";
    struct Case {
        std::optional<std::string> session;
        int64_t want;
    };
    const Case cases[] = {{std::nullopt, 31}, {"0", 31}, {"2", 17}};
    for (const Case& c : cases) {
        // Created inside the loop and before the list, so that each case zooms against its own
        // session value.
        kit::StandIn<list::ListShellServices> zoomStandIn(std::make_shared<SessionZoom>(c.session));
        auto l = makeList(xml, {400, 200}, localRows(5));
        l->setRowheight(17);
        l->zoomstep = 3;
        l->zoom(0);
        // This reads the height without zoom. rowheight() would mix in the zoom step of 3 and hide
        // whether the base value was reverted.
        EXPECT_EQ(l->defaultRowHeight(), c.want) << c.session.value_or("none");
        EXPECT_EQ(l->zoomstep, 3);
    }
}

TEST(ListTranspose, RowsBecomeColumnsAndBack) {
    auto l = makeList(kFive, {600, 300}, localRows(3));
    const auto before = leafNames(*l);
    ASSERT_EQ(before.size(), 5u);
    ASSERT_EQ(l->lockcolumns(), 2u);
    l->transposeLayout(true);
    EXPECT_TRUE(l->transposed);
    // The first column holds the captions and one more follows for each data row: 1 + 3 = 4.
    EXPECT_EQ(leafNames(*l),
              (std::vector<std::string>{"trans_col0", "trans_col1", "trans_col2", "trans_col3"}));
    // Five leaf columns less the one header column leave four list rows: name, price, x1 and x2.
    EXPECT_EQ(l->numberOfRows(), 4);
    EXPECT_EQ(l->lockcolumns(), 0u);
    EXPECT_EQ(l->headercolumns, 1u);
    // The map leads from a transposed column to its data row. The caption column has none and is
    // marked -1, so trans_col3 is data row 2.
    EXPECT_EQ(l->transColnameToDatarow().at("trans_col0"), -1);
    EXPECT_EQ(l->transColnameToDatarow().at("trans_col3"), 2);
    // The hidden column's field is still asked for.
    EXPECT_NE(l->getQueryFieldNames().find("volume"), std::string::npos);
    // List row 0 is the column "name": its caption, then its value in each data row.
    auto caption = l->getCellAtColumn(0, 0), second = l->getCellAtColumn(2, 0);
    ASSERT_TRUE(caption && second);
    EXPECT_EQ(caption->data().stringValue(), "名称");
    // Column 2 stands for data row 1, because column 0 is taken by the captions; hence N1.
    EXPECT_EQ(second->data().stringValue(), "N1");

    // Again while transposed, with more rows: the data columns follow the count.
    l->dataSource->appendRecordWithData({Value("C3"), Value("N3"), Value(1.0), Value("K3")});
    // The total is set by hand after the record is added, just as the kit does when it fills a
    // source.
    l->dataSource->totalrows = 4;
    l->dataCallback(*l->dataSource, nullptr, data::kZEUpdateStateChanged);
    // Four data rows and the caption column.
    EXPECT_EQ(leafNames(*l).size(), 5u);

    l->setFirstVisibleRow(2);
    l->transposeLayout(false);
    EXPECT_FALSE(l->transposed);
    EXPECT_EQ(leafNames(*l), before);
    EXPECT_EQ(l->lockcolumns(), 2u);
    EXPECT_EQ(l->headercolumns, 1u);
    EXPECT_EQ(l->firstVisibleRow(), 0);
    // Data kept only for the turned layout must be gone, or a later turn could start from old
    // captions.
    EXPECT_TRUE(l->transRowheaderData().empty());
    // Turning back a list that was never turned keeps its own locks.
    l->transposeLayout(false);
    EXPECT_EQ(l->lockcolumns(), 2u);
}

// A turn is refused, with the flag left at false, for a grouped list and for a list in the middle
// of inserting a row. A list without data is still turned.
TEST(ListTranspose, OnlyPlainListsOutsideAnInsertTurn) {
    auto g = makeList(R"(<listview type="grouprow"><Field name="code" width="100"/></listview>)", {400, 200},
                      localRows(3));
    g->transposeLayout(true);
    EXPECT_FALSE(g->transposed);
    auto e = makeList(kFive, {400, 200}, localRows(3));
    e->allowedit = true;
    // Row 0 is a real insert position; a list that is not inserting has -1 here.
    e->insertRow = 0;
    e->transposeLayout(true);
    EXPECT_FALSE(e->transposed);
    auto none = makeList(kFive, {400, 200}, localRows(0));
    none->transposeLayout(true);
    // With no data rows only the caption column is left.
    EXPECT_EQ(leafNames(*none), std::vector<std::string>{"trans_col0"});
}

// The caption is the name with a "C" in front, so a test can tell whether a column took the
// field's caption or its name.
std::shared_ptr<data::ZEField> typedField(const std::string& name, int64_t type, int64_t flag = 0) {
    auto f = std::make_shared<data::ZEField>(name);
    f->caption = "C" + name;
    f->metaData = std::make_shared<data::ZEFieldMetaData>();
    f->metaData->type = type;
    f->metaData->dataFlag = flag;
    return f;
}

TEST(ListDynamicColumns, APlainSourceGivesColumnsByFieldType) {
    auto ds = std::make_shared<data::ZEDataSource>();
    // Only the first pair spells out its type and the others take it from there, so an entry
    // placed in front must be written as a pair too. The OR sets bits above the small type numbers
    // and leaves the numbers themselves as they are.
    for (auto [n, t] : {std::pair{"pic", 145}, {"ico", 129}, {"num", 40}, {"txt", 90}, {"odd", 70}})
        ds->appendField(typedField(n, t | 0x30000));
    ds->appendRecordWithData({Value(), Value(), Value(1.0), Value("a"), Value("b")});
    ds->totalrows = 1;
    auto l = makeList(R"(<listview dynamicheader="YES"><Field name="code" width="80"/></listview>)",
                      {500, 200}, ds);
    // This flag is what keeps a later answer from building the columns a second time.
    EXPECT_TRUE(l->dynamicheaderDone);
    struct Want {
        const char* name;
        const char* type;
        int8_t align;
        int64_t width;
    };
    // The page's own code column is not expected: the source's fields replace it. The entries txt
    // and odd both become text and differ only in width, 100 against 80, while num also gets
    // another alignment.
    const Want want[] = {{"pic", "thumbnail", 1, 40},
                         {"ico", "icon", 1, 40},
                         {"num", "text", 2, 80},
                         {"txt", "text", 0, 100},
                         {"odd", "text", 0, 80}};
    const auto cols = l->headerView()->getHeaderLeafColumns();
    ASSERT_EQ(cols.size(), std::size(want));
    for (size_t i = 0; i < cols.size(); ++i) {
        EXPECT_EQ(cols[i]->nameText(), want[i].name);
        // A plain source gives the field's name as caption, not the field's caption, which would
        // be "Cpic". The tree report below does use the caption.
        EXPECT_EQ(cols[i]->caption.value_or(""), want[i].name);
        EXPECT_EQ(cols[i]->type, want[i].type) << want[i].name;
        EXPECT_EQ(cols[i]->alignCode(), want[i].align) << want[i].name;
        EXPECT_EQ(cols[i]->width, want[i].width) << want[i].name;
    }
    // Built once: a changed field set later does not rebuild.
    ds->appendField(typedField("late", 90));
    // Sends the same completed answer again, now with a sixth field in the source; the column
    // count must stay at five.
    l->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    EXPECT_EQ(l->headerView()->getHeaderLeafColumns().size(), std::size(want));
}

TEST(ListDynamicColumns, ATreeReportSourceAddsItsFlaggedDynamicFields) {
    auto ds = std::make_shared<data::ZETreerptDataSource>();
    ds->sortDynamicField = false;
    ds->dynamicFieldType = "style";
    // A width of 0 leaves the width to the list: the column is expected to come out with automatic
    // width.
    ds->dynamicFieldWidth = 0;
    ds->appendField(typedField("d1", 66, data::ZETreerptDataSource::kDynamicFlag));
    ds->appendField(typedField("d2", 66, data::ZETreerptDataSource::kDynamicFlag));
    // Without the flag this field gets no column, although its type is the same as that of the two
    // above.
    ds->appendField(typedField("plain", 66));
    ds->totalrows = 0;
    auto l =
        makeList(R"(<listview><Field name="code" caption="代码" width="80"/></listview>)", {500, 200}, ds);
    // The callback in makeList may have added the columns already, and then this call reports
    // false. The three leaves show that the work was done either way.
    EXPECT_TRUE(l->dynamicBuildHeaderColumnsInTreerptDataSource() || leafNames(*l).size() == 3);
    // The page's column stays in front and the dynamic ones follow it, unlike the plain source,
    // whose columns replace the page's.
    EXPECT_EQ(leafNames(*l), (std::vector<std::string>{"code", "d1", "d2"}));
    const auto d1 = l->columnWithName("d1");
    ASSERT_TRUE(d1);
    EXPECT_EQ(d1->caption.value_or(""), "Cd1");
    EXPECT_EQ(d1->type, "style");
    EXPECT_TRUE(d1->isautowidth);
    // The same count again: nothing is rebuilt.
    EXPECT_FALSE(l->dynamicBuildHeaderColumnsInTreerptDataSource());
    // A source of another kind answers NO.
    auto plain =
        makeList(R"(<listview><Field name="code" width="80"/></listview>)", {300, 100}, localRows(2));
    EXPECT_FALSE(plain->dynamicBuildHeaderColumnsInTreerptDataSource());
    EXPECT_FALSE(plain->dynamicBuildHeaderColumnsInMultiLevelDataSource());
}

TEST(ListDynamicColumns, AMultiLevelSourceFillsItsWindowAndKeepsPlaceholders) {
    auto ds = std::make_shared<data::ZEMultiLevelDataSource>();
    // Two locked columns and ten scrolling ones make twelve. The window from 3 to 5 counts from
    // the first scrolling column, so it covers columns 2 + 3 = 5 to 2 + 5 = 7.
    ds->lockCols = 2;
    ds->totalCols = 10;
    ds->beginColumn = 3;
    ds->endColumn = 5;
    ds->colwidth = 0;
    // The source holds fields only for the locked columns and the window: f0 and f1 for the first
    // two, f2 to f4 for the three in the window.
    for (int i = 0; i < 5; ++i) ds->appendField(typedField("f" + std::to_string(i), 66));
    ds->totalrows = 0;
    auto l = makeList(R"(<listview multilevel="YES"><Field name="a" width="50"/><Field name="b" width="50"/>
        <Field name="c" width="50"/><Field name="d" width="50"/><Field name="e" width="50"/></listview>)",
                      {800, 200}, ds);
    l->dynamicBuildHeaderColumnsInMultiLevelDataSource();
    const auto cols = l->headerView()->columns().value_or(std::vector<ZEUIListView::ColumnRef>());
    // An absent column list is read as an empty one, so it fails here instead of at the first
    // access.
    ASSERT_EQ(cols.size(), 12u);
    for (size_t j = 0; j < cols.size(); ++j) {
        EXPECT_EQ(cols[j]->nameText(), std::to_string(j));
        // Scrolling columns outside the window, 2 to 4 and 8 to 11, have no field yet and keep
        // their place with a default width and no caption.
        const bool placeholder = (j >= 2 && j <= 4) || j >= 8;
        if (placeholder) {
            EXPECT_EQ(cols[j]->type, "style") << j;
            EXPECT_EQ(cols[j]->width, l->levelcolwidth) << j;
            EXPECT_EQ(cols[j]->caption.value_or(""), "") << j;
        }
        if (j >= 5 && j <= 7) {
            // Column 5 shows f2, since the two locked fields come first in the source and the
            // window starts at column 5: 5 - 3 = 2.
            EXPECT_EQ(cols[j]->caption.value_or(""), "Cf" + std::to_string(j - 3)) << j;
            EXPECT_EQ(*cols[j]->propMaps.find("data"), "f" + std::to_string(j - 3)) << j;
        }
    }
    // A window past the fields the source holds changes nothing and does not fail.
    ds->endColumn = 9;
    // Columns 3 to 9 are seven fields, nine with the two locked ones, and the source has five.
    EXPECT_FALSE(l->dynamicBuildHeaderColumnsInMultiLevelDataSource());
}

std::shared_ptr<data::ZEDataSet> editingDataSet() {
    auto set = std::make_shared<data::ZEDataSet>();
    for (const char* f :
         {"name", "caption", "width", "align", "hidden", "type", "srctable", "format", "issort", "dataext"})
        set->fields().addObjectForName(f, f, 82);
    return set;
}

// Edits are made in a dataset but the list rebuilds from a data source, so this turns one into the
// other. The fields go in first, so that the records have fields to be filed under.
std::shared_ptr<data::ZEDataSource> sourceOf(data::ZEDataSet& set) {
    auto src = std::make_shared<data::ZEDataSource>();
    src->fillFieldsWithDataSet(set);
    src->fillDataWithDataSet(set);
    return src;
}

const char* kEditable =
    R"(<listview><Field name="code" caption="代码" width="80" align="center"/>
    <Field name="name" caption="名称" width="90" hidden="YES"/><Field name="price" caption="现价" width="70"
    format="0.00"/></listview>)";

TEST(ListColumnEditing, ColumnsRoundTripThroughADataset) {
    auto l = makeList(kEditable, {500, 200}, localRows(3));
    auto set = editingDataSet();
    // With true, hidden columns are left out. Record 0 is code and record 1 is price; name is
    // missing.
    l->copyColumnsToDataSet(*set, true);
    ASSERT_EQ(set->recordCount(), 2u);
    EXPECT_EQ(set->valueForName("name", 0).stringValue(), "code");
    EXPECT_EQ(set->valueForName("align", 0).stringValue(), "center");
    EXPECT_EQ(set->valueForName("format", 1).stringValue(), "0.00");
    // Now hidden columns are included, and name becomes record 1. The count is 3 and not 5 because
    // a copy replaces the records of the one before.
    l->copyColumnsToDataSet(*set, false);
    ASSERT_EQ(set->recordCount(), 3u);
    EXPECT_EQ(set->valueForName("hidden", 1).stringValue(), "YES");

    // Reordered, an edited caption on a known column (ignored), a new column with an extension record
    // and one whose extension text is not XML.
    l->copyColumnsToDataSet(*set, true);
    // Only the names are swapped, so the record now called price still carries the width and
    // caption of code. A column the list already knows is found by name and keeps its own
    // settings, so these leftovers do no harm.
    set->setValue(Value("price"), "name", 0);
    set->setValue(Value("code"), "name", 1);
    set->setValue(Value("改了"), "caption", 1);
    // The new record goes to the end, at index 2, which the loop below fills in.
    set->insertRecord();
    for (
        auto [f, v] :
        {std::pair{"name", "vol"},
         {"caption", "量"},
         {"width", "70"},
         {"align", "right"},
         {"hidden", "NO"},
         {"type", "text"},
         {"issort", "YES"},
         {"dataext",
          R"(<Field checkvaluefield="code"><PropMaps><PropMap prop="data" field="volume"/></PropMaps></Field>)"}})
        set->setValue(Value(v), f, 2);
    set->insertRecord();
    set->setValue(Value("bad"), "name", 3);
    set->setValue(Value("<Field"), "dataext", 3);
    // The source is a temporary that the test holds only until this call returns.
    l->rebuildHeaderColumnsWithDataSource(*sourceOf(*set));

    const auto cols = l->headerView()->columns().value_or(std::vector<ZEUIListView::ColumnRef>());
    std::vector<std::string> names;
    for (const auto& c : cols) names.push_back(c->nameText());
    // The hidden name column had no record in the dataset, yet it is kept and put in front of the
    // edited ones.
    EXPECT_EQ(names, (std::vector<std::string>{"name", "price", "code", "vol", "bad"}));
    EXPECT_TRUE(cols[0]->hidden);
    EXPECT_EQ(cols[2]->caption.value_or(""), "代码");
    EXPECT_EQ(cols[3]->caption.value_or(""), "量");
    EXPECT_EQ(cols[3]->width, 70);
    // This value and the data mapping exist only in the extension record, so they show that its
    // XML was read.
    EXPECT_EQ(cols[3]->checkvaluefield.value_or(""), "code");
    EXPECT_EQ(*cols[3]->propMaps.find("data"), "volume");
    // An extension that cannot be parsed is ignored, but the column itself is still added.
    EXPECT_FALSE(cols[4]->checkvaluefield);

    // No rows: one column "name" (beside the hidden one kept).
    set->removeAllRecord();
    l->rebuildHeaderColumnsWithDataSource(*sourceOf(*set));
    ASSERT_EQ(leafNames(*l), std::vector<std::string>{"name"});
    const auto only = l->headerView()->getHeaderLeafColumns().front();
    EXPECT_EQ(only->caption.value_or(""), "名称");
    // The page gives its hidden name column a width of 90, so 100 shows that this is a new column
    // and not the old one made visible.
    EXPECT_EQ(only->width, 100);
    EXPECT_EQ(only->alignCode(), 0);
}

TEST(ListColumnEditing, RemovingTheSortedColumnClearsTheSort) {
    auto l = makeList(kEditable, {500, 200}, localRows(3));
    l->sortfield = "price";
    l->sorttype->sortflag = 1;
    l->orderby = "price desc";
    auto set = editingDataSet();
    l->copyColumnsToDataSet(*set, true);
    // Record 1 is price, because the hidden name column was left out of the copy.
    set->removeRecordAtRow(1);
    l->rebuildHeaderColumnsWithDataSource(*sourceOf(*set));
    EXPECT_FALSE(l->sortfield);
    EXPECT_EQ(l->sorttype->sortflag, 0);
    // The order text must be present and empty. The fallback "x" would give away a value that is
    // absent.
    EXPECT_EQ(l->orderby.value_or("x"), "");
}

TEST(ListColumnEditing, RevertToDefaultRestoresThePageColumns) {
    auto l = makeList(kEditable, {500, 200}, localRows(3));
    const auto page = leafNames(*l);
    auto set = editingDataSet();
    // Gives the page's visible columns, code and price, as records; emptying them next leads to
    // the single default column.
    l->restoreColumnsToDataSet(*set);
    EXPECT_EQ(set->recordCount(), 2u);
    set->removeAllRecord();
    l->rebuildHeaderColumnsWithDataSource(*sourceOf(*set));
    l->zoom(4);
    // Makes sure the header really differs from the page before the revert, or the check after it
    // would prove nothing.
    ASSERT_NE(leafNames(*l), page);
    l->reverttoDefault();
    EXPECT_EQ(leafNames(*l), page);
    EXPECT_EQ(l->zoomstep, 0);
    EXPECT_EQ(l->getFieldNameAtColumn(0).value_or(""), "code");
    EXPECT_FALSE(l->getFieldNameAtColumn(-1));
    // An index equal to the column count is one past the end and has no field, the same as -1.
    EXPECT_FALSE(l->getFieldNameAtColumn(int64_t(page.size())));
    EXPECT_EQ(l->columnsWithFieldName("price").size(), 1u);
    EXPECT_TRUE(l->columnsWithFieldName("nosuch").empty());
}

TEST(ListAutoWidth, ColumnsOnlyGrow) {
    auto l =
        makeList(R"(<listview hideheader="YES"><Field name="name" width="10" isautowidth="YES"/></listview>)",
                 {500, 200}, localRows(3));
    // The result is not checked, since the first layout may have widened the column already. What
    // counts is that it goes from 10 to the full body width.
    l->calcAutoColumnWidth();
    EXPECT_EQ(l->columnWithName("name")->width, int64_t(l->bodyframe().size.width));
    l->columnWithName("name")->width = 5000;
    // 5000 is far wider than the 500 point body. The calculation would need to shrink the column,
    // so it changes nothing and says so.
    EXPECT_FALSE(l->calcAutoColumnWidth());
    EXPECT_EQ(l->columnWithName("name")->width, 5000);
}

}  // namespace
}  // namespace listtest
