// The user sector setting page: the chosen list shows the page's names and the delete buttons edit
// them; the other buttons change nothing.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/ZEDataSet.h"
#include "frame/ZEUIUserSectorSetPage.h"
#include "list/ZEUIListView.h"
#include "tests/kit/PageKit.h"

namespace frame {
namespace {

namespace fs = std::filesystem;

// The list shows the data set named chosen, and multiselect lets the delete test mark two rows at
// once. The constraints matter as well: press() clicks at the middle of a button's laid-out
// rectangle, so the buttons need real, separate places beside the list.
const char* kPage = R"(<usersectorset_dialog name="sectors">
  <listview name="report1" rowheight="24" multiselect="YES">
    <sdbs><sdb name="chosen" datatype="xml"><field name="name"/></sdb></sdbs>
    <dataSource name="rows" dataProviderName="chosen"/>
  </listview>
  <button name="buttonDel" title="删除"/>
  <button name="buttonDelAll" title="全部删除"/>
  <button name="buttonOk" title="确定"/>
  <constraints>
    <vfl format="H:|-(0)-[report1(240)]-(10)-[buttonDel(80)]" views="report1,buttonDel"/>
    <vfl format="H:[report1]-(10)-[buttonDelAll(80)]" views="report1,buttonDelAll"/>
    <vfl format="H:[report1]-(10)-[buttonOk(80)]" views="report1,buttonOk"/>
    <vfl format="V:|-(0)-[report1(200)]" views="report1"/>
    <vfl format="V:|-(10)-[buttonDel(26)]-(10)-[buttonDelAll(26)]-(10)-[buttonOk(26)]" views="buttonDel,buttonDelAll,buttonOk"/>
  </constraints>
</usersectorset_dialog>)";

// Holds one loaded page under two pointers: page for generic calls such as getWidgets(), and
// sectors for the names and the chosen list. Tests compare selectedSector(), the names the page
// keeps, with shownRows(), the names the list displays, since an edit has to reach both.
class UserSectorSetPage : public ::testing::Test {
  protected:
    void open(const std::string& xml) {
        page = kit.load(xml, "pages/sectors.xml");
        ASSERT_TRUE(page);
        // The cast succeeds only if the root tag of the XML created the sector page class.
        sectors = std::dynamic_pointer_cast<frame::ZEUIUserSectorSetPage>(page);
        ASSERT_TRUE(sectors);
        kit.show(page, {500, 300});
    }
    void TearDown() override {
        if (page) kit.close(page);
    }
    // Sends a real click through the window instead of calling a handler. For buttonDel the
    // constraints give x = 240 + 10 and y = 10, so its middle is at (250 + 40, 10 + 13) = (290,
    // 23) from the page's top left.
    void press(const char* name) {
        auto button = page->getWidgets(name);
        ASSERT_TRUE(button) << name;
        const platform::Rect r = button->convertRectToView(button->bounds(), nullptr);
        kit.click({r.x() + r.width() / 2, r.y() + r.height() / 2});
    }
    // Gives an empty result when the page has no chosen list.
    std::vector<std::string> shownRows() {
        std::vector<std::string> names;
        auto list = sectors->listSelected();
        for (int64_t row = 0; list && row < list->numberOfRows(); ++row)
            if (auto ds = list->dataSet()) names.push_back(ds->valueForName("name", row).stringValue());
        return names;
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<frame::ZEUIUserSectorSetPage> sectors;
};

using Names = std::vector<std::string>;

TEST_F(UserSectorSetPage, DeleteRemovesTheSelectedRowsHighestFirst) {
    open(kPage);
    EXPECT_EQ(sectors->selectedSector(), (Names{"板块1", "板块2", "板块3"}));
    EXPECT_EQ(shownRows(), sectors->selectedSector());
    auto list = sectors->listSelected();
    list->selectRow(0, true);
    // The second selection adds to the first, so rows 0 and 2 are both marked. Deleting row 2
    // before row 0 keeps the indexes valid; the other way round, the third name would have moved
    // to row 1 and been missed.
    list->selectRow(2, true);
    press("buttonDel");
    EXPECT_EQ(sectors->selectedSector(), Names{"板块2"});
    EXPECT_EQ(shownRows(), Names{"板块2"});
    press("buttonOk");  // closes nothing, changes nothing
    EXPECT_EQ(sectors->selectedSector(), Names{"板块2"});
    press("buttonDelAll");
    EXPECT_TRUE(sectors->selectedSector().empty());
    EXPECT_TRUE(shownRows().empty());
    press("buttonDelAll");
    EXPECT_TRUE(sectors->selectedSector().empty());
    // On an empty list both change nothing (a row outside the list is skipped).
    press("buttonDel");
    EXPECT_TRUE(sectors->selectedSector().empty());
}

TEST_F(UserSectorSetPage, WithoutTheChosenListTheButtonsStillEditTheNames) {
    std::string xml = kPage;
    // Renames every mention, constraints included, so the layout still holds. The replacement has
    // the same length and does not contain the searched name, so searching again from the same
    // position comes to an end.
    for (size_t at = xml.find("report1"); at != std::string::npos; at = xml.find("report1", at))
        xml.replace(at, 7, "others1");
    open(xml);
    EXPECT_FALSE(sectors->listSelected());
    press("buttonDel");
    // Without a list there is no selection, so Delete leaves the three names alone, while Delete
    // All needs no selection and still clears them.
    EXPECT_EQ(sectors->selectedSector().size(), 3u);
    press("buttonDelAll");
    EXPECT_TRUE(sectors->selectedSector().empty());
}

TEST_F(UserSectorSetPage, TheShippedDialogPageShowsTheMarketsSectors) {
    std::ifstream in(fs::path(HX_SOURCE_DIR) / "pages/etc/pages/library/usersectorset.xml");
    std::stringstream text;
    text << in.rdbuf();
    page = kit.load(text.str(), "pages/library/usersectorset.xml");
    ASSERT_TRUE(page);
    sectors = std::dynamic_pointer_cast<frame::ZEUIUserSectorSetPage>(page);
    ASSERT_TRUE(sectors);
    kit.show(page, {640, 420});
    auto tree = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("tree1"));
    ASSERT_TRUE(tree);
    // The tree's rows arrive some time after the page is shown, so they are waited for; the chosen
    // names are there without waiting.
    EXPECT_TRUE(kit.waitUntil([&] { return tree->numberOfRows() > 0; }));
    EXPECT_EQ(shownRows().size(), 3u);
    EXPECT_FALSE(kit.render("user-sector-set.png").empty());
}

}  // namespace
}  // namespace frame
