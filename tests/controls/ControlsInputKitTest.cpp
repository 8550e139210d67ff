// Typing on pages against the loopback data server: the code-search edit's list of matches (placing,
// arrow keys, Return, "select " dropped, nothing asked while hidden), Return without an observer, and a list
// column whose shared edit writes into the data source.
#include <gtest/gtest.h>

#include <filesystem>

#include "cells/ZELinkCell.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUITextView.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "list/ZEUIKeyboardSpiritList.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "tests/list/ListTestKit.h"

namespace controls {
namespace {

using platform::Rect;

const char* kSearchPage = R"XML(<page name="search">
  <script type="text/javascript">var hits = [];</script>
  <edit name="code" type="spirit" editable="1" spiritHeight="200" spiritWidth="300"
        editedscript="hits.push('picked')"/>
  <edit name="plain" editable="1" excuteAfterEnter="hits.push('enter')" enter="hits.push('default')"/>
  <constraints>
    <vfl format="H:|-(10)-[code(150)]" views="code"/>
    <vfl format="H:|-(10)-[plain(150)]" views="plain"/>
    <vfl format="V:|-(10)-[code(24)]-(10)-[plain(24)]" views="code,plain"/>
  </constraints>
</page>)XML";

class SearchKit : public ::testing::Test {
  protected:
    void SetUp() override {
        page = kit.open(kSearchPage, {400, 300});
        ASSERT_TRUE(page);
        code = std::dynamic_pointer_cast<ZEUIEdit>(page->getWidgets("code"));
        ASSERT_TRUE(code && code->spiritList() && code->floatSpirit());
    }
    std::string hits() { return page->scriptobj()->evaluate("hits.join(',')").stringValue(); }
    uint64_t requests() { return kit.server().stats().requests.load(); }
    std::string codeAt(int64_t row) {
        auto* l = code->spiritList();
        return l->dataSource ? l->dataSource->getFieldValueByName("stroke", row) : std::string();
    }
    // No request reaches the server within a few passes of the loop.
    bool staysQuiet(uint64_t before) {
        kit.waitUntil([&] { return requests() != before; }, 300);
        return requests() == before;
    }

    kit::PageKit kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIEdit> code;
};

TEST_F(SearchKit, TypingShowsMatchesTheArrowsMoveAndReturnPicks) {
    code->focusTextField();
    kit.backend().typeText(*kit.window(), "600");
    auto* list = code->spiritList();
    ASSERT_TRUE(kit.waitUntil([&] { return list->numberOfRows() > 1; }));
    for (int64_t row = 0; row < list->numberOfRows() && row < 5; ++row)
        EXPECT_EQ(codeAt(row).rfind("600", 0), 0u) << codeAt(row);
    auto panel = code->floatSpirit()->floatWnd();
    ASSERT_TRUE(panel->isVisible());
    const Rect field = kit.window()->convertRectToScreen(code->convertRectToView(code->bounds(), nullptr));
    EXPECT_EQ(panel->frame(), Rect(field.x(), field.maxY(), 300, 200))
        << "below the edit, at its minimum width";
    // The edit with its text, and next to it the open panel (a window of its own).
    const auto edit = kit.render("code-search-edit.png");
    kit::snapshot(*panel, edit.parent_path() / "code-search-list.png");
    kit.keyDown(platform::kVK_DownArrow);
    const int64_t row = list->cursorrow();
    kit.keyDown(platform::kVK_DownArrow);
    EXPECT_EQ(list->cursorrow(), row + 1);
    const std::string picked = codeAt(row + 1);
    kit.keyDown(platform::kVK_Return);
    EXPECT_EQ(code->editContent(), picked);
    EXPECT_EQ(hits(), "picked");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list->numberOfRows(), 0) << "the rows are dropped when the panel hides";
}

TEST_F(SearchKit, TheWordSelectIsDroppedOnlyWithItsBlank) {
    auto* list = code->spiritList();
    const struct {
        const char* typed;
        const char* searched;
    } cases[] = {{"select 600", "600"}, {"SELECT 600", "SELECT 600"}, {"select600", "select600"}};
    for (const auto& c : cases) {
        list->setSearchContent(std::string(c.typed));
        EXPECT_EQ(list->searchContent(), c.searched);
    }
    EXPECT_EQ(list->sql, std::nullopt);
    EXPECT_EQ(list->getFirstProvider()->sqlmodel(), list::ZEUIKeyboardSpiritList::kDefaultQuery);
}

TEST_F(SearchKit, NothingReachesTheServerWhileThePanelIsHidden) {
    ASSERT_TRUE(code->spiritList()->isHidden());
    const uint64_t before = requests();
    code->spiritList()->setSearchContent(std::string("600"));
    EXPECT_TRUE(staysQuiet(before));
    EXPECT_EQ(code->spiritList()->numberOfRows(), 0);
}

TEST_F(SearchKit, ATextTheQueryCannotCarryLeavesNoRowsEvenWhenEarlierAnswersArrive) {
    code->focusTextField();
    auto* list = code->spiritList();
    // Each keystroke asks; the answers for "6" and "60" may still be on their way after "\\" is typed.
    kit.backend().typeText(*kit.window(), "600");
    ASSERT_TRUE(kit.waitUntil([&] { return list->numberOfRows() > 1; }));
    kit.backend().typeText(*kit.window(), "\\");
    EXPECT_EQ(code->editContent(), "600\\");
    EXPECT_TRUE(list->searchRefused());
    EXPECT_FALSE(kit.waitUntil([&] { return list->numberOfRows() > 0; }, 500))
        << "rows of an earlier text came back";
    // Taking the backslash out makes the text one the query carries again.
    kit.keyDown(platform::kVK_Delete);
    EXPECT_FALSE(list->searchRefused());
}

// Each typed text shows its own rows, never the rows held for the text before it; a refused text
// followed by one the query carries (the same as before it, or a new one) shows that text's rows.
TEST_F(SearchKit, EachTextShowsItsOwnRowsAlsoAfterARefusedOne) {
    code->focusTextField();
    auto* list = code->spiritList();
    auto showsRowsOf = [&](const std::string& text) {
        return kit.waitUntil([&] {
            if (list->numberOfRows() == 0) return false;
            for (int64_t row = 0; row < list->numberOfRows() && row < 5; ++row)
                if (codeAt(row).rfind(text, 0) != 0) return false;
            return true;
        });
    };
    // The kit's market: 600000 to 600019 among others.
    kit.backend().typeText(*kit.window(), "60000");
    ASSERT_TRUE(showsRowsOf("60000"));
    kit.keyDown(platform::kVK_Delete);
    kit.backend().typeText(*kit.window(), "1");
    EXPECT_TRUE(showsRowsOf("60001")) << "shows " << codeAt(0);
    kit.keyDown(platform::kVK_Delete);
    ASSERT_TRUE(showsRowsOf("6000"));
    kit.backend().typeText(*kit.window(), "\\");
    ASSERT_TRUE(list->searchRefused());
    kit.keyDown(platform::kVK_Delete);
    EXPECT_TRUE(showsRowsOf("6000")) << "the text before the refused one: " << list->numberOfRows() << " rows";
    kit.backend().typeText(*kit.window(), "\\");
    list->setSearchContent(std::string("60000"));
    EXPECT_TRUE(showsRowsOf("60000")) << "a new text after the refused one: " << list->numberOfRows() << " rows";
}

// Typing on while the panel shows asks for the new text but leaves the rows as drawn until the answer;
// the cursor still goes back to the first row.
TEST_F(SearchKit, TypingOnKeepsTheDrawnRowsUntilTheAnswer) {
    code->focusTextField();
    auto* list = code->spiritList();
    auto panel = code->floatSpirit()->floatWnd();
    auto showsRowsOf = [&](const std::string& text) {
        return kit.waitUntil([&] { return list->numberOfRows() > 1 && codeAt(0).rfind(text, 0) == 0; });
    };
    kit.backend().typeText(*kit.window(), "6000");
    ASSERT_TRUE(showsRowsOf("6000"));
    kit.keyDown(platform::kVK_DownArrow);
    kit.keyDown(platform::kVK_DownArrow);
    ASSERT_GT(list->cursorrow(), 0);
    panel->displayIfNeeded();
    ASSERT_TRUE(panel->dirtyRects().empty());
    const uint64_t before = requests();
    kit.backend().typeText(*kit.window(), "1");
    EXPECT_EQ(list->cursorrow(), 0);
    const double rowHeight = double(list->rowheight());
    for (const Rect& r : panel->dirtyRects())
        EXPECT_LE(r.height(), 2 * rowHeight) << "only the cursor rows, not the whole list: " << r.height();
    EXPECT_TRUE(showsRowsOf("60001")) << "shows " << codeAt(0);
    EXPECT_GT(requests(), before);
}

// Without an observer Return runs no excuteAfterEnter, but the widget's enter script (a form's
// default action, as the login page's password field logs in).
TEST_F(SearchKit, ReturnWithoutAnObserverRunsOnlyTheEnterScript) {
    kit.click({40, 56});
    kit.backend().typeText(*kit.window(), "x");
    kit.keyDown(platform::kVK_Return);
    EXPECT_EQ(hits(), "default");
}

TEST_F(SearchKit, ASharedEditInAListColumnWritesTheCellAndMovesDown) {
    auto l = listtest::makeList(R"(<listview hideheader="YES"><Field name="code" width="60"/>
        <Field name="name" type="widgets" sharedWidgets="YES" width="120">
        <PropMaps><PropMap prop="data" field="name"/><PropMap prop="widgets"><edit name="ed" editable="1"/></PropMap></PropMaps>
        </Field></listview>)",
                                {300, 200}, listtest::localRows(20));
    l->setRowheight(20);
    kit.window()->contentView()->addSubview(l);
    l->setFrame({0, 90, 300, 200});
    l->flashLayout();
    const auto& cells = l->dictCells().at("name");
    ASSERT_GT(cells.size(), 3u);
    const Rect box = cells[2]->bbox();
    kit.click({box.midX(), 90 + box.midY()});
    EXPECT_EQ(l->cursorrow(), 2);
    auto edit = std::dynamic_pointer_cast<ZEUIEdit>(
        std::dynamic_pointer_cast<cells::ZEControlCell>(cells[2])->control());
    ASSERT_TRUE(edit && edit->edit());
    EXPECT_FALSE(edit->isHidden());
    EXPECT_EQ(edit->editContent(), "N2");
    edit->edit()->selectText();
    kit.backend().typeText(*kit.window(), "新名");
    kit.keyDown(platform::kVK_DownArrow);
    EXPECT_EQ(l->dataSource->getFieldValueByName("name", 2), "新名");
    EXPECT_EQ(l->cursorrow(), 3);
    l->removeFromSuperview();
}

const char* kFormPage = R"XML(<page name="form" backcolor="#FFFFFF">
  <label name="caption" title="数量" horalign="left" forecolor="#303030" backcolor="#E8EEF4"/>
  <edit name="amount" type="stepper" editable="1" editContent="5" bordered="1" bordercolor="#8090A0"
        backcolor="#FFFFFF" stepperLineColor="#405060" stepperHighLightLineColor="#FFFFFF"
        stepperHighLightBackGroundColor="#3070C0"/>
  <edit name="secret" type="password" editable="1" editContent="abc" backcolor="#FFFFFF"/>
  <combobox name="kind" editContent="限价" backcolor="#FFFFFF" dropdownstartingcolor="#F0F0F0"
            dropdownendingcolor="#C8C8C8" dropdownlabelcolor="#404040" bordercolor="#8090A0" borderwidth="1">
    <listview name="kinds" hideheader="YES"><Field name="code" width="80"/></listview>
  </combobox>
  <textfield name="note" placeholderString="备注" backcolor="#FFFFFF"/>
  <constraints>
    <vfl format="H:|-(10)-[caption(80)]-(10)-[amount(120)]" views="caption,amount"/>
    <vfl format="H:|-(10)-[secret(120)]-(10)-[kind(120)]" views="secret,kind"/>
    <vfl format="H:|-(10)-[note(300)]" views="note"/>
    <vfl format="V:|-(10)-[caption(24)]-(10)-[secret(24)]-(10)-[note(80)]" views="caption,secret,note"/>
    <vfl format="V:|-(10)-[amount(24)]-(10)-[kind(20)]" views="amount,kind"/>
  </constraints>
</page>)XML";

TEST(FormKit, EditsLabelComboAndTextAreaOnAPage) {
    kit::PageKit kit;
    auto page = kit.open(kFormPage, {340, 190});
    ASSERT_TRUE(page);
    auto amount = std::dynamic_pointer_cast<ZEUIEdit>(page->getWidgets("amount"));
    ASSERT_TRUE(amount && amount->edit());
    EXPECT_EQ(amount->editContent(), "5");
    kit.click({100 + 113, 10 + 6});  // the upper half of the stepper strip
    EXPECT_EQ(amount->editContent(), "6");
    const auto png = kit.render("controls-form.png");
    EXPECT_TRUE(std::filesystem::exists(png));
    // The label's own background, and the drop-down button's gradient at the combo box's right end.
    EXPECT_EQ(kit.pixel(60, 12), 0xFFF4EEE8u);
    EXPECT_NE(kit.pixel(140 + 113, 44 + 2), 0xFFFFFFFFu);
    auto note = std::dynamic_pointer_cast<ZEUITextView>(page->getWidgets("note"));
    ASSERT_TRUE(note);
    EXPECT_TRUE(note->editTxt().showsHolder());
    EXPECT_GE(note->editTxt().frame().width(), 280) << "the text fills the area, so its placeholder shows";
}

}  // namespace
}  // namespace controls
