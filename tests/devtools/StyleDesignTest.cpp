// The style designer: the registry of editable style keys, the style list and its rows, the designer's
// designs over a page shown in a page host, design mode through the host's overlay layer, and named
// style files read back by the sheet loader.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileAccess.h"
#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUIInnerBrowser.h"
#include "containers/ZEUIColorEdit.h"
#include "containers/ZEUIScrollView.h"
#include "controls/ZEUIEdit.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "devtools/ZEDesign.h"
#include "devtools/ZEUIStyleDesign.h"
#include "devtools/ZEUIStyleListView.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/layer/Layer.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "tests/kit/LogCapture.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"
#include "tests/kit/StandIn.h"

namespace devtools {
namespace {

// A data source over the rows of a "dataSet" element.
std::shared_ptr<data::ZEDataSource> sourceOf(const std::string& xml, std::shared_ptr<data::ZEDataSet>& set) {
    // The rows are loaded before the source is attached, so the source meets a filled set. The set
    // goes back through the reference, and the caller can hold it for as long as the source is in
    // use.
    auto doc = platform::XMLDocument::parse(xml);
    set = std::make_shared<data::ZEDataSet>();
    set->loadFromXmlNode(doc->root());
    auto source = std::make_shared<data::ZEDataSource>();
    set->addDataSource(source);
    return source;
}

// The three kinds add up to the total, 134 + 14 + 1 = 149, so a key of a fourth kind would show
// here. Adding a key to the registry means changing the total and the count of its kind.
TEST(StyleKeyRegistry, HoldsTheEditableKeysWithTheirCaptionsAndKinds) {
    devtools::ZEDesign design;
    const auto& info = design.wsstyleinfo();
    std::map<std::string, int> kinds;
    int total = 0;
    for (const auto& [cls, items] : info.classes())
        for (const auto& [name, item] : items) ++kinds[item->type], ++total;
    EXPECT_EQ(total, 149);
    EXPECT_EQ(kinds["stylecolor"], 134);
    EXPECT_EQ(kinds["stylefloat"], 14);
    EXPECT_EQ(kinds["stylefont"], 1);
    ASSERT_EQ(info.classes().at("header").size(), 1u);
    EXPECT_TRUE(info.classes().at("header").count("headrowheight"));

    struct Case {
        const char *cls, *key, *caption, *kind;
    };
    // The lookup ignores case in both the class and the key. A key that the class lacks is taken
    // from the class named default: listview has no bordercolor of its own and gets the default's
    // very item, as the comparison of the two pointers below shows.
    for (const Case& c : {Case{"ListView", "RowHeight", "行高", "stylefloat"},
                          Case{"listview", "rowheight", "行高", "stylefloat"},
                          Case{"listview", "bordercolor", "边框色", "stylecolor"},
                          Case{"userstockreport", "multirowbkcolor", "多选行背景", "stylecolor"},
                          Case{"chart", "pointTitleFontSize", "标题字体大小", "stylefloat"},
                          Case{"label", "tabFontName", "标签字体名称", "stylefont"}}) {
        auto item = info.descForClass(c.cls, c.key);
        ASSERT_TRUE(item) << c.cls << "/" << c.key;
        EXPECT_EQ(item->caption, c.caption) << c.cls << "/" << c.key;
        EXPECT_EQ(item->type, c.kind) << c.cls << "/" << c.key;
    }
    EXPECT_EQ(info.descForClass("ListView", "RowHeight"), info.descForClass("listview", "rowheight"));
    EXPECT_EQ(info.descForClass("listview", "bordercolor"), info.descForClass("default", "bordercolor"));
    EXPECT_EQ(info.descForClass("listview", "drawblank")->desc, "绘制行背景时，是否将背景延伸到非数据列");
    EXPECT_EQ(info.descForClass("listview", "rowheight")->desc, "行高");
    // A key found neither in the class nor in default gives null, so callers have to test the
    // result.
    EXPECT_FALSE(info.descForClass("listview", "nosuchkey"));
}

// A bound change: the echo of the service's own write is dropped, an equal value only clears the
// flag, a new one is written.
TEST(DesignService, BoundChangesDropTheEchoAndWriteOnlyNewValues) {
    auto design = std::make_shared<devtools::ZEDesign>();
    widgets::ZEPropertyBindInfo info("design", "enableDesign", "w", "enableDesign");
    info.setTwoWay(true);
    platform::KeyValueChange change;
    change.newValue = platform::Value(true);
    // A set flag marks the next notification as the echo of a write. That notification is
    // swallowed whole: the flag is cleared and the true it carries is not taken over.
    info.setChanged(true);
    design->observeValueForKeyPath("enableDesign", nullptr, change, info.context());
    EXPECT_FALSE(info.changed());
    EXPECT_FALSE(design->enableDesign());
    change.newValue = platform::Value(false);
    design->observeValueForKeyPath("enableDesign", nullptr, change, info.context());
    EXPECT_FALSE(info.changed());
    change.newValue = platform::Value(true);
    design->observeValueForKeyPath("enableDesign", nullptr, change, info.context());
    EXPECT_TRUE(design->enableDesign());
    // The write sets the flag again, so the notification that this write causes will in turn be
    // dropped as an echo.
    EXPECT_TRUE(info.changed());
    // No page host: only the flag changed.
    EXPECT_FALSE(design->designPanel());
}

class StyleKit : public ::testing::Test {
  protected:
    // The shared designer outlives a single test, so its panel, mode and object are cleared here.
    // The panel goes first, so that switching the mode off does not reach a layer kept from
    // before.
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 1;
        options.logIn = false;
        kit = std::make_unique<kit::PageKit>(options);
        design = devtools::ZEDesign::shared();
        ASSERT_TRUE(design);
        design->setDesignPanel(nullptr);
        design->setEnableDesign(false);
        design->setDesignObject(nullptr);
        // Alerts are answered at once with their first button and their texts kept for the test,
        // so none waits for a user. The responder holds this fixture's address, which is why
        // TearDown takes it away again.
        platform::Alert::setHeadlessResponder([this](platform::Alert& a) {
            alerts.push_back(a.informativeText());
            return int(platform::kAlertFirstButtonReturn);
        });
    }
    void TearDown() override {
        platform::Alert::setHeadlessResponder({});
        devtools::ZEDesign::setCurrentBrowserProvider({});
        if (design) {
            // Here the mode goes off while the panel is still set, so the layer in use leaves
            // design mode too; the panel is dropped after that, and the kit with its window comes
            // last.
            design->setEnableDesign(false);
            design->setDesignPanel(nullptr);
        }
        kit.reset();
    }
    // The sheet is set before the data source, because assigning the source makes the rows. A null
    // sheet gives a list whose rows cannot write. The fixture holds one set, so a second call
    // replaces that of the first list.
    std::shared_ptr<ZEUIStyleListView> list(const std::string& rows,
                                            const std::shared_ptr<widgets::ZEWStyleSheet>& sheet = nullptr) {
        auto l = std::make_shared<ZEUIStyleListView>();
        l->style = sheet;
        l->setFrame(platform::Rect(0, 0, 300, 400));
        l->setDataSource(sourceOf("<dataSet>" + rows + "</dataSet>", set));
        return l;
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<devtools::ZEDesign> design;
    std::shared_ptr<data::ZEDataSet> set;
    std::vector<std::string> alerts;
};

// ---- the style list

TEST_F(StyleKit, RowsIndentByLevelAndDrawTheArrowBoxOfAGroup) {
    auto l = list(R"(<dataItem itemType="stylelabel" title="g" _level="0" _childCount="3" _expend="YES"/>
                     <dataItem itemType="stylecolor" title="c" key="backcolor" value="#FF00FF00" _level="1"/>
                     <dataItem itemType="stylelabel" title="plain"/>)");
    ASSERT_EQ(l->items().size(), 3u);
    const auto& rows = l->items();
    // The value view is indented by 20 for each level, counted from -1: level 0 gives 20, level 1
    // gives 40, and a row without a level has -1 and gives 0.
    EXPECT_EQ(rows[0]->contentView()->frame().x(), 20);
    EXPECT_EQ(rows[1]->contentView()->frame().x(), 40);
    EXPECT_EQ(rows[2]->contentView()->frame().x(), 0);
    EXPECT_EQ(rows[2]->level, -1);
    // The box is 10 square and centred in the 26-point row: (26 - 10) / 2 = 8.
    EXPECT_EQ(rows[0]->arrowRect(), platform::Rect(5, 8, 10, 10));
    EXPECT_TRUE(rows[0]->expand());
    // Three rows of 26 with a point between and around them.
    EXPECT_EQ(l->realSize, 81);
    // Row n begins at 1 + 27n, so row 1 is at 28, and the third runs from 55 to 81, which is the
    // size of the list. The list takes that size as its own height.
    EXPECT_EQ(l->height, 81);
    EXPECT_EQ(rows[1]->frame(), platform::Rect(1, 28, 298, 26));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZEUIStyleColorItem>(rows[1]->contentView()));
    EXPECT_TRUE(std::dynamic_pointer_cast<ZEUIStyleLabelItem>(rows[2]->contentView()));
}

// A long list builds the value views of the rows it draws; the others come when asked for.
TEST_F(StyleKit, ALongListMakesTheValueViewsOfTheRowsItShows) {
    std::string rows;
    for (int i = 0; i < 200; ++i) rows += "<dataItem itemType=\"stylelabel\" title=\"r" + std::to_string(i) + "\"/>";
    auto l = list(rows);
    ASSERT_EQ(l->items().size(), 200u);
    auto window = platform::Window::create(platform::Rect(0, 0, 300, 100));
    window->contentView()->addSubview(l);
    window->orderFront();
    window->displayIfNeeded();
    const auto& items = l->items();
    // hasContentView only asks, whereas contentView builds the view when there is none. Checking a
    // row with the latter would create the very thing whose absence is tested.
    EXPECT_TRUE(items[0]->hasContentView());
    EXPECT_TRUE(items[2]->hasContentView());  // 55 to 81: inside the 100-point window
    // Row 10 begins at 1 + 10 * 27 = 271, far below the 100 points shown.
    EXPECT_FALSE(items[10]->hasContentView());
    EXPECT_FALSE(items[199]->hasContentView());
    auto far = std::dynamic_pointer_cast<ZEUIStyleLabelItem>(items[199]->contentView());
    ASSERT_TRUE(far);
    EXPECT_EQ(far->title(), "r199");
    EXPECT_EQ(far->frame(), platform::Rect(0, 0, 298, 26));
    window->close();
}

// A reload into the rows a list has: each row takes its new record as a new row would, with nothing
// left of its former state; the rows past the new records go.
TEST_F(StyleKit, AReloadIntoTheRowsItHasLeavesNothingOfTheirFormerState) {
    // The first load leaves traces on purpose: B is selected, A is collapsed and so hides B and c,
    // and row 2 holds a colour view and a style tag. The second load has only plain labels and one
    // row fewer.
    auto l = list(R"(<dataItem itemType="stylelabel" title="A" _level="0" _childCount="2"/>
                     <dataItem itemType="stylelabel" title="B" _level="1"/>
                     <dataItem itemType="stylecolor" title="c" key="backcolor" value="#FF00FF00" styleTag="t" _level="1"/>
                     <dataItem itemType="stylelabel" title="D"/>)");
    ASSERT_EQ(l->items().size(), 4u);
    // Held weakly, so that the test can see whether the list really lets the surplus row go.
    std::weak_ptr<ZEUIStyleItem> gone = l->items()[3];
    l->setCurrentItem(l->items()[1]);
    l->items()[0]->setExpand(false);
    ASSERT_TRUE(l->items()[1]->selected());
    ASSERT_TRUE(l->items()[2]->isHidden());
    // A second set keeps the first one alive in the fixture, so what changes in the rows comes
    // from the reload and not from the old data going away.
    std::shared_ptr<data::ZEDataSet> again;
    l->setDataSource(sourceOf(R"(<dataSet><dataItem itemType="stylelabel" title="x"/>
                                 <dataItem itemType="stylelabel" title="y"/>
                                 <dataItem itemType="stylelabel" title="z" _level="0"/></dataSet>)",
                              again));
    const auto& r = l->items();
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(gone.expired());
    EXPECT_FALSE(l->currentItem());
    std::vector<std::string> titles;
    for (size_t i = 0; i < r.size(); ++i) {
        EXPECT_FALSE(r[i]->selected()) << i;
        EXPECT_FALSE(r[i]->isHidden()) << i;
        // Rows without an _expend value count as expanded, so A's former collapse must not carry
        // over.
        EXPECT_TRUE(r[i]->expand()) << i;
        EXPECT_EQ(r[i]->pk, int64_t(i));
        EXPECT_EQ(r[i]->childCount, 0);
        EXPECT_TRUE(r[i]->styleTag.empty()) << i;
        auto label = std::dynamic_pointer_cast<ZEUIStyleLabelItem>(r[i]->contentView());
        ASSERT_TRUE(label) << i;
        titles.push_back(label->title());
        // One subview means that the former value view was taken out before the new one came in;
        // row 2 changes from a colour view to a label.
        EXPECT_EQ(r[i]->subviews().size(), 1u) << i;
    }
    EXPECT_EQ(titles, (std::vector<std::string>{"x", "y", "z"}));
    EXPECT_EQ(r[0]->level, -1);
    EXPECT_EQ(r[2]->level, 0);
    EXPECT_EQ(l->realSize, 3 * 27);
    // Rows still report to the list.
    r[2]->setSelected(true);
    // A selection made on the row itself reaches the list, so a reused row must still be tied to
    // it.
    EXPECT_EQ(l->currentItem(), r[2]);
}

// Choosing another row marks for drawing the row that lost the selection and the one that got it.
TEST_F(StyleKit, ASelectionChangeRedrawsOnlyTheTwoRowsThatChanged) {
    std::string rows;
    for (int i = 0; i < 12; ++i) rows += "<dataItem itemType=\"stylelabel\" title=\"r" + std::to_string(i) + "\"/>";
    auto l = list(rows);
    auto window = platform::Window::create(platform::Rect(0, 0, 300, 400));
    window->contentView()->addSubview(l);
    window->orderFront();
    // One drawing shows the rows: making their value views marks nothing for another.
    window->displayIfNeeded();
    ASSERT_TRUE(window->dirtyRects().empty());
    const auto& r = l->items();
    // Converting to a null view gives window coordinates, the ones the window's dirty rectangles
    // are in.
    auto inWindow = [&](size_t i) { return r[i]->convertRectToView(r[i]->bounds(), nullptr); };
    auto marked = [&] {
        platform::Rect all;
        // The first rectangle is taken as it is, so the empty starting one adds nothing to the
        // union.
        for (const platform::Rect& d : window->dirtyRects()) all = all.isEmpty() ? d : all.united(d);
        return all;
    };
    l->setCurrentItem(r[3]);
    // Nothing was selected before, so only the row that gains the selection is marked.
    EXPECT_EQ(marked(), inWindow(3));
    window->displayIfNeeded();
    r[6]->setSelected(true);
    // The union of rows 3 and 6 also spans rows 4 and 5, so by itself it would not reveal a marked
    // row between them. The loop after it checks that each rectangle touches one of the two rows
    // that changed.
    EXPECT_EQ(marked(), inWindow(3).united(inWindow(6)));
    for (const platform::Rect& d : window->dirtyRects())
        EXPECT_TRUE(d.intersects(inWindow(3)) || d.intersects(inWindow(6))) << d.x() << "," << d.y();
    window->close();
}

// A's group runs from B to E, while F is at A's own level and stays in view. C starts collapsed,
// so opening A again brings back B, C and E but leaves D hidden. The list's size counts visible
// rows only: 2 * 27 closed, 5 * 27 open.
TEST_F(StyleKit, CollapsingAGroupHidesItsRowsAndExpandingKeepsACollapsedSubgroupClosed) {
    auto l = list(R"(<dataItem itemType="stylelabel" title="A" _level="0" _childCount="4"/>
                     <dataItem itemType="stylelabel" title="B" _level="1" _childCount="0"/>
                     <dataItem itemType="stylelabel" title="C" _level="2" _childCount="1" _expend="NO"/>
                     <dataItem itemType="stylelabel" title="D" _level="3" _childCount="0"/>
                     <dataItem itemType="stylelabel" title="E" _level="1" _childCount="0"/>
                     <dataItem itemType="stylelabel" title="F" _level="0" _childCount="0"/>)");
    const auto& r = l->items();
    ASSERT_EQ(r.size(), 6u);
    auto hidden = [&] {
        std::string out;
        for (auto& row : r) out += row->isHidden() ? "h" : "v";
        return out;
    };
    r[0]->setExpand(false);
    EXPECT_EQ(hidden(), "vhhhhv");
    EXPECT_EQ(l->realSize, 2 * 27);
    r[0]->setExpand(true);
    EXPECT_EQ(hidden(), "vvvhvv");
    EXPECT_EQ(l->realSize, 5 * 27);
}

TEST_F(StyleKit, AClickInTheArrowBoxTogglesTheGroupAndElsewhereSelects) {
    auto l = list(R"(<dataItem itemType="stylelabel" title="A" _level="0" _childCount="1"/>
                     <dataItem itemType="stylelabel" title="B" _level="1"/>)");
    int told = 0;
    l->stateChanged = [&](ZEUIStyleListView&) { ++told; };
    const auto& r = l->items();
    auto at = [&](const std::shared_ptr<ZEUIStyleItem>& row, double x, double y) {
        platform::Event e;
        e.type = platform::EventType::kLeftMouseDown;
        // The row is called directly, without a window, so the point is converted the way a real
        // event would carry it.
        e.locationInWindow = row->convertPointToView(platform::Point{x, y}, nullptr);
        row->mouseDown(e);
    };
    // The box starts at 5, 8 and is 10 square, so 15, 18 is its last corner and still counts as a
    // hit.
    at(r[0], 15, 18);  // the box's far corner, edges included
    EXPECT_TRUE(r[1]->isHidden());
    // Toggling a group is not a selection, so the callback stays silent; it reports a changed
    // current row only.
    EXPECT_EQ(told, 0);
    at(r[0], 15, 18);
    EXPECT_FALSE(r[1]->isHidden());
    at(r[1], 200, 10);
    EXPECT_TRUE(r[1]->selected());
    EXPECT_EQ(l->currentItem(), r[1]);
    EXPECT_EQ(told, 1);
    at(r[0], 200, 10);
    EXPECT_TRUE(r[0]->selected());
    EXPECT_FALSE(r[1]->selected());
    EXPECT_EQ(told, 2);
    l->setCurrentItem(r[0]);
    // Choosing the row that is already current reports nothing, which keeps a listener that sets
    // the selection itself from being called in a circle.
    EXPECT_EQ(told, 2);
}

TEST_F(StyleKit, RowsWriteOnlyAUsersEditAndNeedASheetAndAKey) {
    auto sheet = widgets::ZEWStyleSheet::create();
    const std::string rows = R"(<dataItem itemType="stylecolor" key="backcolor" value="#FF00FF00" styleTag="a"/>
        <dataItem itemType="stylefloat" key="fontsize" value="14" styleTag="a"/>
        <dataItem itemType="stylefont" key="fontname" value="Helvetica" styleTag="a"/>
        <dataItem itemType="styleitem" key="other" value="x"/>
        <dataItem itemType="stylecolor" key="forecolor" value="#FF0000FF"/>)";
    kit::LogCapture log("w96-log");
    auto l = list(rows, sheet);
    // The styleitem row has no value view class of its own, yet it still takes its place in the
    // list; only a log line tells of it.
    ASSERT_EQ(l->items().size(), 5u);
    // Loading writes nothing.
    EXPECT_TRUE(sheet->dictionaryWSS().empty());

    auto color = std::dynamic_pointer_cast<ZEUIStyleColorItem>(l->items()[0]->contentView());
    ASSERT_TRUE(color);
    EXPECT_EQ(color->valueView()->colorHexString().value_or(""), "#FF00FF00");
    color->valueView()->setColorHexString(std::string("#FF112233"));
    // Setting the colour on the editor is only half of an edit: colorValueChange is the handler
    // that writes it, under the row's style tag and key.
    color->colorValueChange(color->valueView());
    EXPECT_EQ(sheet->dictionaryWSS().at("a").at("backcolor"), "#FF112233");

    auto number = std::dynamic_pointer_cast<ZEUIStyleFloatItem>(l->items()[1]->contentView());
    ASSERT_TRUE(number && number->valueView());
    // The number shows one decimal, so 14 reads 14.0. One step up adds a half, and here the step
    // itself writes the value, with no further call.
    EXPECT_EQ(number->valueView()->editContent().value_or(""), "14.0");
    number->valueView()->stepperChange(true);
    EXPECT_EQ(sheet->dictionaryWSS().at("a").at("fontsize"), "14.5");

    // No style tag: the entry with the empty name.
    auto untagged = std::dynamic_pointer_cast<ZEUIStyleColorItem>(l->items()[4]->contentView());
    untagged->valueView()->setColorHexString(std::string("#FF445566"));
    untagged->colorValueChange(untagged->valueView());
    EXPECT_EQ(sheet->dictionaryWSS().at("").at("forecolor"), "#FF445566");

    // Without a sheet: logged, nothing written.
    auto bare = list(rows);
    auto c2 = std::dynamic_pointer_cast<ZEUIStyleColorItem>(bare->items()[0]->contentView());
    c2->valueView()->setColorHexString(std::string("#FF778899"));
    c2->colorValueChange(c2->valueView());
    // Each of the two lists logs its styleitem row once while loading, though the test asks for
    // neither row's value view.
    EXPECT_EQ(log.count("没有找到对应的实现类:styleitem"), 2u);
    EXPECT_EQ(log.count("参数不足无法修改style"), 1u);
    EXPECT_EQ(sheet->dictionaryWSS().at("a").at("backcolor"), "#FF112233");
}

// ---- the designer over a page host

class Designer : public StyleKit {
  protected:
    // One window holds two page hosts side by side, f 300 wide and g in the rest, with the
    // designer as a strip one point high below f. The provider reads active at each call, so a
    // test changes the tab in view just by assigning it.
    void SetUp() override {
        StyleKit::SetUp();
        outer = kit->open(R"(<page name="outer">
          <iframe name="f"/>
          <iframe name="g"/>
          <styleDesign name="sd"/>
          <constraints>
            <vfl format="H:|[f(300)][g]|" views="f,g"/>
            <vfl format="H:|[sd(300)]" views="sd"/>
            <vfl format="V:|[f]-1-[sd(1)]|" views="f,sd"/>
            <vfl format="V:|[g]|" views="g"/>
          </constraints>
        </page>)", {700, 360}, "pages/outer.xml");
        ASSERT_TRUE(outer);
        f = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(outer->getWidgets("f"));
        g = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(outer->getWidgets("g"));
        sd = std::dynamic_pointer_cast<ZEUIStyleDesign>(outer->getWidgets("sd"));
        ASSERT_TRUE(f && g && sd);
        devtools::ZEDesign::setCurrentBrowserProvider([this] { return active; });
        active = f;
    }
    // Writes the page to a file, as the host loads by path, and gives back the host's current
    // page, null when there is none. The layout pass is needed before a test clicks, since the
    // click points come from the widgets' frames.
    std::shared_ptr<page::ZEUIPage> open(browser::ZEUIInnerBrowser& host, const std::string& xml,
                                         const std::string& file) {
        host.navigateCallBack(kit->write(file, xml));
        auto page = host.curPage();
        if (page) kit->window()->layoutIfNeeded();
        return page;
    }
    // Reads one data field from each row in list order, with a dash where a row lacks it, so the
    // result keeps one entry for each row.
    std::vector<std::string> field(const std::string& name) {
        std::vector<std::string> out;
        for (auto& row : sd->styleListView()->items()) out.push_back(row->valueForKeyFromData(name).value_or("-"));
        return out;
    }
    // The middle of a view in window coordinates, which is what the kit's click takes.
    platform::Point centre(platform::View& v) {
        return v.convertPointToView(platform::Point{v.bounds().width() / 2, v.bounds().height() / 2}, nullptr);
    }

    std::shared_ptr<page::ZEUIPage> outer;
    std::shared_ptr<browser::ZEUIInnerBrowser> f, g, active;
    std::shared_ptr<ZEUIStyleDesign> sd;
};

// In page coordinates a lies at 10, 10 with size 100 by 50. box starts at 10 + 100 + 10 = 120, and
// b is inset by 10 inside it, so b lies at 130, 20 with size 50 by 40. The frame checks rely on
// these numbers.
const char* kPicked = R"(<page name="p">
  <style><a><backcolor>0,128,255</backcolor></a><box><backcolor>#FFDDDDDD</backcolor></box><b><backcolor>#FF88CC88</backcolor></b></style>
  <view name="a"/>
  <view name="box"><view name="b"/></view>
  <constraints>
    <vfl format="H:|-10-[a(100)]-10-[box(100)]" views="a,box"/>
    <vfl format="V:|-10-[a(50)]" views="a"/>
    <vfl format="V:|-10-[box(80)]" views="box"/>
    <vfl format="H:|-10-[b(50)]" views="b"/>
    <vfl format="V:|-10-[b(40)]" views="b"/>
  </constraints>
</page>)";

TEST_F(Designer, DesignModePicksWidgetsOfThePageInViewAndRowsPickThemBack) {
    auto page = open(*f, kPicked, "pages/p.xml");
    ASSERT_TRUE(page);
    auto a = page->getWidgets("a"), b = page->getWidgets("b");
    // The switch on the designer widget goes to the shared designer, which takes the layer of the
    // active host, here f, as its panel.
    sd->setEnableDesign(true);
    EXPECT_TRUE(design->enableDesign());
    auto layer = f->getBrowserLayer();
    ASSERT_TRUE(layer && layer->enabledDesign());
    EXPECT_EQ(design->designPanel(), layer);

    // In design mode a click picks a widget. The pick travels from the layer to the shared
    // designer and on to the designer widget, which lists the whole page and selects the picked
    // widget's row.
    kit->click(centre(*b));
    EXPECT_EQ(layer->currentDesignView(), b);
    EXPECT_FALSE(layer->designLayer()->isHidden());
    EXPECT_EQ(design->designObject(), b);
    EXPECT_EQ(sd->designView(), b);
    // The rows walk the page depth first, each parent before its children. The child count takes
    // direct children only: the page has 2, although three widgets lie below it.
    EXPECT_EQ(field("objName"), (std::vector<std::string>{"p", "a", "box", "b"}));
    EXPECT_EQ(field("_level"), (std::vector<std::string>{"0", "1", "1", "2"}));
    EXPECT_EQ(field("_childCount"), (std::vector<std::string>{"2", "0", "1", "0"}));
    // A copy of the row pointers, so the comparison after the next click shows that the same row
    // objects are still there and the list was not built anew.
    const auto rows = sd->styleListView()->items();
    EXPECT_EQ(sd->styleListView()->currentItem(), rows[3]);

    // Another widget of the same page: the same rows, another selection.
    kit->click(centre(*a));
    EXPECT_EQ(sd->designView(), a);
    EXPECT_EQ(sd->styleListView()->items(), rows);
    EXPECT_EQ(sd->styleListView()->currentItem(), rows[1]);

    // Choosing a row frames its widget.
    sd->styleListView()->setCurrentItem(rows[3]);
    // The way back: a chosen row sets the designed widget on the designer widget, the shared
    // designer and the layer alike.
    EXPECT_EQ(sd->designView(), b);
    EXPECT_EQ(design->designObject(), b);
    EXPECT_EQ(layer->currentDesignView(), b);
    // The frame slides over to its widget.
    EXPECT_TRUE(kit->waitUntil([&] { return layer->designLayer()->presentationFrame() == platform::Rect(130, 20, 50, 40); }));
    kit->render("style-design-mode.png");

    // A widget of another page rebuilds the rows from that page.
    auto other = open(*f, R"(<page name="q"><view name="only"/>
      <constraints><vfl format="H:|[only]|" views="only"/><vfl format="V:|[only]|" views="only"/></constraints>
    </page>)",
                      "pages/q.xml");
    ASSERT_TRUE(other);
    // The host still has its layer in design mode after loading the new page, so the click picks
    // at once without another switch.
    kit->click(centre(*other->getWidgets("only")));
    EXPECT_EQ(field("objName"), (std::vector<std::string>{"q", "only"}));

    sd->setEnableDesign(false);
    EXPECT_FALSE(design->enableDesign());
    EXPECT_FALSE(layer->enabledDesign());
}

// The layer taken at the first switch stays the panel. Switching off does not release it, so
// switching on again with g active still drives the layer of f; only setDesignPanel(nullptr) would
// let a new one be chosen.
TEST_F(Designer, OffAndOnAgainWithAnotherTabActiveDrivesTheFirstLayer) {
    ASSERT_TRUE(open(*f, kPicked, "pages/p.xml"));
    ASSERT_TRUE(open(*g, kPicked, "pages/p2.xml"));
    design->setEnableDesign(true);
    EXPECT_TRUE(f->getBrowserLayer()->enabledDesign());
    design->setEnableDesign(false);
    active = g;
    design->setEnableDesign(true);
    EXPECT_TRUE(f->getBrowserLayer()->enabledDesign());
    EXPECT_FALSE(g->getBrowserLayer()->enabledDesign());
    // The mode was set on the shared designer, and the designer widget follows it.
    EXPECT_TRUE(sd->enableDesign());
    // The same value again reaches nothing.
    f->getBrowserLayer()->setEnabledDesign(false);
    // The layer was switched off behind the designer's back while the designer itself still says
    // on. Equal values end early, so this call does not repair the layer.
    design->setEnableDesign(true);
    EXPECT_FALSE(f->getBrowserLayer()->enabledDesign());
}

TEST_F(Designer, APageWithoutSubviewsGivesOneRowWithoutLevel) {
    auto page = open(*f, R"(<page name="empty"/>)", "pages/empty.xml");
    ASSERT_TRUE(page);
    sd->setDesignView(page);
    EXPECT_EQ(field("objName"), std::vector<std::string>{"empty"});
    // With nothing below it the page is no group, so its row has the level of a plain row, without
    // indent.
    EXPECT_EQ(field("_level"), std::vector<std::string>{"-1"});
    EXPECT_EQ(sd->styleListView()->items()[0]->level, -1);
}

// The order of the groups goes from the widget's own name through its type and the types of its
// parents to the text cell entries. The page writes its style in a different order, so the
// expected list cannot come from the file.
TEST_F(Designer, ObjectStyleShowsTheEntriesThatStyleTheWidgetInOrder) {
    auto page = open(*f, R"(<page name="pg">
      <style>
        <price><item2>2</item2><Item10>10</Item10><item1>1</item1></price>
        <label><backcolor>255,0,0</backcolor><fontsize>14</fontsize></label>
        <panel.label><forecolor>#FF00FF00</forecolor></panel.label>
        <page.panel.label><bordercolor>#123</bordercolor></page.panel.label>
        <label.textcell><forecolor>0,0,255</forecolor></label.textcell>
        <price.textcell><fontsize>12</fontsize></price.textcell>
      </style>
      <view name="pan" tagname="panel"><label name="price"/></view>
    </page>)",
                     "pages/pg.xml");
    ASSERT_TRUE(page);
    sd->setDesignType("objectstyle");
    sd->setDesignView(page->getWidgets("price"));
    std::vector<std::string> groups, keys;
    for (auto& row : sd->styleListView()->items()) {
        // Level 0 rows are the group headings and level 1 rows the entries below them; both carry
        // the style tag.
        if (row->level == 0) groups.push_back(row->valueForKeyFromData("styleTag").value_or(""));
        if (row->level == 1 && row->styleTag == "price") keys.push_back(row->valueForKeyFromData("key").value_or(""));
    }
    EXPECT_EQ(groups, (std::vector<std::string>{"price", "label", "panel.label", "page.panel.label",
                                                "label.textcell", "price.textcell"}));
    // Keys sort with their digits read as numbers and without regard to case. A plain byte
    // comparison would put Item10 first, because capitals come before small letters.
    EXPECT_EQ(keys, (std::vector<std::string>{"item1", "item2", "Item10"}));
    EXPECT_EQ(field("title")[0], "price(ZEUILabel)");
    // Joins value, kind and caption of one entry, so a single comparison checks all three; missing
    // stands for an entry that is not listed.
    auto valueOf = [&](const std::string& tag, const std::string& key) {
        for (auto& row : sd->styleListView()->items())
            if (row->styleTag == tag && row->valueForKeyFromData("key") == key)
                return row->valueForKeyFromData("value").value_or("") + "|" +
                       row->valueForKeyFromData("itemType").value_or("") + "|" +
                       row->valueForKeyFromData("title").value_or("");
        return std::string("missing");
    };
    // A colour written as 255,0,0 is shown as hex with alpha in front. Kind and caption come from
    // the key registry; item1 is not in it and falls back to styleitem with no caption.
    EXPECT_EQ(valueOf("label", "backcolor"), "#FFFF0000|stylecolor|背景色");
    EXPECT_EQ(valueOf("label", "fontsize"), "14|stylefloat|字体大小");
    EXPECT_EQ(valueOf("price", "item1"), "1|styleitem|");
    // Viewing copied nothing into the page's own sheet.
    EXPECT_EQ(page->wstylesheet->dictionaryWSS().at("label").size(), 2u);
}

TEST_F(Designer, DataAndFrameStylesShowTheirEntriesAndFrameRowsWriteTheFrameSheet) {
    auto page = open(*f, R"(<page name="d">
      <style><thumbcell><up_fore>255,0,0</up_fore></thumbcell><ledpagetable.thumbcell><fontsize>9</fontsize></ledpagetable.thumbcell></style>
      <view name="v"/>
    </page>)",
                     "pages/d.xml");
    ASSERT_TRUE(page);
    auto groups = [&] {
        std::vector<std::string> out;
        for (auto& row : sd->styleListView()->items())
            if (row->level == 0) out.push_back(row->styleTag);
        return out;
    };
    sd->setDesignType("datastyle");
    sd->setDesignView(page->getWidgets("v"));
    auto data = groups();
    // Other groups may come before the page's own, so only the last two are checked by name.
    ASSERT_GE(data.size(), 2u);
    EXPECT_EQ(data[data.size() - 2], "thumbcell");
    EXPECT_EQ(data.back(), "ledpagetable.thumbcell");
    EXPECT_EQ(sd->styleListView()->style, page->wstylesheet);

    sd->setDesignType("framestyle");
    EXPECT_EQ(groups(), (std::vector<std::string>{"frame.title", "frame.tab", "frame.keyboardgenius", "frame.dockview"}));
    auto frame = design->frameWSStyle();
    ASSERT_TRUE(frame);
    EXPECT_EQ(sd->styleListView()->style, frame);
    std::shared_ptr<ZEUIStyleColorItem> row;
    // Takes the first row of frame.title that has a colour editor; asking for its content view
    // builds the view if needed.
    for (auto& r : sd->styleListView()->items())
        if (!row && r->styleTag == "frame.title")
            row = std::dynamic_pointer_cast<ZEUIStyleColorItem>(r->contentView());
    ASSERT_TRUE(row);
    // The old value is kept because the frame sheet belongs to the shared designer and not to this
    // page. It is put back at the end, so later tests find the sheet as it was.
    const std::string key = row->key(), before = frame->dictionaryWSS().at("frame.title").at(key);
    row->valueView()->setColorHexString(std::string("#FF010203"));
    row->colorValueChange(row->valueView());
    EXPECT_EQ(frame->dictionaryWSS().at("frame.title").at(key), "#FF010203");
    EXPECT_FALSE(page->wstylesheet->dictionaryWSS().count("frame.title"));
    frame->setWSSValue(before, key, "frame.title");
}

// An edit has to show in the live widget without a reload: after the handler runs, the appearance
// of a must hold the new colour. In #FF00FF00 the first pair is alpha, so green is 1 and red is 0.
TEST_F(Designer, EditingAColourRestylesThePageAndFrameRowsWriteOnlyTheFrameSheet) {
    auto page = open(*f, kPicked, "pages/p.xml");
    ASSERT_TRUE(page);
    auto a = std::dynamic_pointer_cast<widgets::ZEUIView>(page->getWidgets("a"));
    sd->setDesignType("objectstyle");
    sd->setDesignView(a);
    std::shared_ptr<ZEUIStyleColorItem> back;
    for (auto& row : sd->styleListView()->items())
        if (row->styleTag == "a" && row->valueForKeyFromData("key") == "backcolor")
            back = std::dynamic_pointer_cast<ZEUIStyleColorItem>(row->contentView());
    ASSERT_TRUE(back);
    back->valueView()->setColorHexString(std::string("#FF00FF00"));
    back->colorValueChange(back->valueView());
    EXPECT_EQ(page->wstylesheet->dictionaryWSS().at("a").at("backcolor"), "#FF00FF00");
    ASSERT_TRUE(a->appearance().backcolor);
    EXPECT_EQ(a->appearance().backcolor->green(), 1.0);
    EXPECT_EQ(a->appearance().backcolor->red(), 0.0);

    // The frame design writes into the frame sheet; the next design goes back to the page's.
    sd->setDesignType("framestyle");
    // Changing the design type alone swaps the sheet the rows write to; the designed widget stays
    // set and need not be given again.
    EXPECT_EQ(sd->styleListView()->style, design->frameWSStyle());
    sd->setDesignType("objectstyle");
    EXPECT_EQ(sd->styleListView()->style, page->wstylesheet);
}

// Style files go to a folder of the test's own, never into the application's resources.
class TempStyleResources : public widgets::ZEStyleResources {
  public:
    TempStyleResources(std::string folder, std::string userStyle)
        : folder_(std::move(folder)), userStyle_(std::move(userStyle)) {}
    std::string resourceFolderPath() const override { return folder_; }
    // The path of a saved style is built on this folder: mine becomes mine_wss.xml inside it.
    std::string userStyleFolderPath() const override { return userStyle_; }

  private:
    std::string folder_;
    std::string userStyle_;
};

TEST_F(Designer, SaveStyleWritesAFileTheSheetLoaderReadsBackAndRefusesBadNames) {
    auto page = open(*f, kPicked, "pages/p.xml");
    ASSERT_TRUE(page);
    // The file matters only for its place: writing it creates the resources folder and tells the
    // test where that is.
    const std::filesystem::path resources = kit->write("resources/keep.txt", std::string());
    // Saved styles go to the user's style folder, never to the shipped ones.
    const std::filesystem::path user = resources.parent_path() / "user";
    std::filesystem::create_directories(user);
    kit::StandIn<platform::FileAccess> places([user] {
        platform::FileAccess::Places p;
        p.userFolder = user;
        return p;
    });
    const std::string userStyle = (user / "style").string();
    kit::StandIn<widgets::ZEStyleResources> styleResources(
        std::make_shared<TempStyleResources>(resources.parent_path().string(), userStyle));
    sd->setDesignView(page->getWidgets("a"));
    // Empty and blank names, a step up to the parent folder, a slash and a control character are
    // each refused with one alert, which makes five.
    for (const char* bad : {"", "  ", "../x", "a/b", "a\x01"}) {
        EXPECT_FALSE(sd->saveStyle(bad)) << bad;
    }
    ASSERT_EQ(alerts.size(), 5u);
    EXPECT_EQ(alerts[0], "样式名称不能为空");
    EXPECT_EQ(alerts[1], "样式名称不能为空");
    const std::string path = widgets::ZEStyleResources::current().userFrameStyleFileForName("mine");
    ASSERT_EQ(path, userStyle + "/mine_wss.xml");
    // Blanks and the line feed around the name are cut off before it is used, so the file is that
    // of plain mine.
    EXPECT_TRUE(sd->saveStyle("  mine \n"));
    ASSERT_TRUE(std::filesystem::exists(path));
    auto read = widgets::ZEWStyleSheet::create();
    read->loadFrameStyleWithFile(path, false);
    // The comparison is with the merged dictionary of the page's sheet, which is what a saved file
    // has to hold. Values are written as they stand: the colour stays 0,128,255 and is not turned
    // into hex.
    EXPECT_EQ(read->dictionaryWSS(), page->wstylesheet->deepMarginStyleDic());
    EXPECT_EQ(read->dictionaryWSS().at("a").at("backcolor"), "0,128,255");
    // Had ../x been let through, its file would lie one level above the style folder, which is the
    // place looked at here.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(path).parent_path().parent_path() / "x_wss.xml"));

    // A style folder that cannot be written: the error alert.
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    std::filesystem::remove_all(folder);
    // An ordinary file now has the folder's name, so nothing can be created below it. The
    // temporary stream closes at the end of this statement, so the file is there before the save.
    std::ofstream(folder.string()) << "not a folder";
    alerts.clear();
    EXPECT_FALSE(sd->saveStyle("mine"));
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0], "保存样式文件失败:mine");
    std::filesystem::remove(folder);
}

// The shipped designer page edits the page of another host.
TEST_F(Designer, TheDesignerPageDrivesDesignModeAndEditsThePageInView) {
    // The page to be designed is in f, the active host, and the designer page goes into g. Its
    // script must therefore act on the other host and not on its own page.
    auto page = open(*f, kPicked, "pages/p.xml");
    ASSERT_TRUE(page);
    std::ifstream in(std::string(HX_SOURCE_DIR) + "/pages/etc/pages/other/testDesign.xml");
    // The extra parentheses around the first iterator keep this from being read as a function
    // declaration.
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto shipped = open(*g, text, "pages/etc/pages/other/testDesign.xml");
    ASSERT_TRUE(shipped);
    auto designer = std::dynamic_pointer_cast<ZEUIStyleDesign>(shipped->getWidgets("styleDesigner"));
    ASSERT_TRUE(designer);
    // The page's own script flips the mode, so the same call at the end switches it off again.
    shipped->executeScript("toggleDesign()");
    EXPECT_TRUE(designer->enableDesign());
    EXPECT_TRUE(f->getBrowserLayer()->enabledDesign());
    kit->click(centre(*page->getWidgets("a")));
    EXPECT_EQ(designer->designView(), page->getWidgets("a"));
    auto layer = f->getBrowserLayer();
    // The frame moves in an animation, so the test waits for the place shown on screen to reach
    // that of a.
    EXPECT_TRUE(kit->waitUntil([&] { return layer->designLayer()->presentationFrame() == platform::Rect(10, 10, 100, 50); }));
    kit->render("style-designer-tree.png");
    // The scroll view around the designer scrolls the rows' full height.
    auto scroll = std::dynamic_pointer_cast<containers::ZEUIScrollView>(shipped->getWidgets("scroll"));
    ASSERT_TRUE(scroll);
    // The four rows, p, a, box and b, take 27 points each, 108 in all. The scroll view has to ask
    // for the same height, or the last rows could not be scrolled to.
    EXPECT_EQ(designer->height, 4 * 27);
    EXPECT_DOUBLE_EQ(scroll->calcNeedSize().height, double(designer->height));
    shipped->executeScript("styleDesigner.setDesignType('objectstyle')");
    // The script reaches the designer by its widget name, and the type set there arrives in the
    // same object the test holds.
    EXPECT_EQ(designer->designType(), "objectstyle");
    EXPECT_FALSE(designer->styleListView()->items().empty());
    kit->render("style-designer-page.png");
    shipped->executeScript("toggleDesign()");
    EXPECT_FALSE(design->enableDesign());
}

}  // namespace
}  // namespace devtools
