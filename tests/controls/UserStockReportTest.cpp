// The watch-list report's own rules without a server: the "watchlist" model text per sector text, the
// script texts with the code as a string literal and names only as identifiers, the missing sector's
// message, and where the setter and add buttons go over local rows.
#include <gtest/gtest.h>

#include "controls/ZEUIButton.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUIUserStockReportView.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "list/ListShellServices.h"
#include "tests/list/ListTestKit.h"
#include "tests/kit/StandIn.h"

namespace controls {
namespace {

// The text is split at slashes, blank pieces are dropped and each remaining piece gives one
// "watchlist". The third case has four pieces, one of them blank, and so yields three; a lone
// slash between blanks yields nothing.
TEST(UserStockReport, WatchlistModelTextPerSector) {
    const struct {
        const char* ids;
        const char* model;
    } cases[] = {
        {"'a'", "watchlist"},
        {"'a'/'b'", "watchlist/watchlist"},
        {"'a' / /'b'/ 'c'", "watchlist/watchlist/watchlist"},
        {"", ""},
        {" / ", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ZEUIUserStockReportView::watchlistFor(c.ids), c.model) << c.ids;
}

TEST(UserStockReport, ScriptTextsQuoteTheCodeAndTakeOnlyIdentifiers) {
    auto view = std::make_shared<ZEUIUserStockReportView>();
    auto provider = std::make_shared<data::ZEDataProvider>();
    provider->setName("sdb1");
    view->addDataProvider(provider);
    // A null script means that none may be produced: "bad name" contains a space and "1list"
    // starts with a digit, so neither is an identifier. In the second case the quotes inside the
    // code come out escaped, which keeps the whole text one string argument. The third code holds
    // a single backslash, and the script must hold two.
    const struct {
        const char* name;
        const char* code;
        const char* script;
    } cases[] = {
        {"list1", "600000.SH", R"(insertUserStock(list1, sdb1, "600000.SH", 3))"},
        {"list1", R"(6"); hack("x)", R"(insertUserStock(list1, sdb1, "6\"); hack(\"x", 3))"},
        {"list1", "a\\b", R"(insertUserStock(list1, sdb1, "a\\b", 3))"},
        {"bad name", "600000.SH", nullptr},
        {"1list", "600000.SH", nullptr},
    };
    for (const auto& c : cases) {
        view->setName(std::string(c.name));
        const auto script = view->insertScript(c.code, 3);
        if (c.script)
            EXPECT_EQ(script, c.script) << c.code;
        else
            EXPECT_FALSE(script) << c.name;
    }
    // The last case left a name that gives no script, so a valid one is set again before the move
    // script is asked for.
    view->setName(std::string("list1"));
    EXPECT_EQ(view->moveScript(4), "moverowUserStock(list1, sdb1, 4)");
}

struct RecordingShell : list::ListShellServices {
    std::vector<std::string> alerts, actions;
    void alert(const std::string& text) override { alerts.push_back(text); }
    void userAction(const std::string& text) override { actions.push_back(text); }
};

TEST(UserStockReport, AMissingSectorBlocksBothButtonsWithTheMessage) {
    auto shell = std::make_shared<RecordingShell>();
    // Has to be in place before the buttons' actions run, because their alerts reach the recording
    // shell through it.
    kit::StandIn<list::ListShellServices> shellStandIn(shell);
    auto view = std::make_shared<ZEUIUserStockReportView>();
    view->setReadyAddRow(0);
    EXPECT_FALSE(view->sectorValid());
    // Both actions must stop at the sector check. Each raises the message once, which makes two
    // equal alerts, and the second must not get as far as opening the code edit.
    view->doAddStock();
    view->doShowSetterDialog();
    EXPECT_EQ(shell->alerts,
              (std::vector<std::string>{"板块不存在，无法添加代码！", "板块不存在，无法添加代码！"}));
    EXPECT_TRUE(view->editSpirit().isHidden());
}

TEST(UserStockReport, TheSetterButtonSitsUnderTheLastRowAndNotOnASortedList) {
    auto view = std::make_shared<ZEUIUserStockReportView>();
    auto ds = listtest::localRows(3);
    view->setDataSource(ds);
    ds->setCallback(view);
    view->setName(std::string("list1"));
    view->onInitialize();
    view->addColumnWithName("code", "代码");
    view->setFrame({0, 0, 300, 200});
    view->flashLayout();
    // The view learns of its rows through this callback, called by hand in place of a finished
    // query. It comes after the column and the layout, so that the last row has a cell to measure
    // from.
    view->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    view->tryShowSetterButton();
    ASSERT_FALSE(view->buttonSetter().isHidden());
    // The column comes first and the row second: with three rows, the last one is row 2. The
    // button starts 2 below the bottom of that cell, at a fixed x of 6.
    auto last = view->getCellAtColumn(0, 2);
    ASSERT_TRUE(last);
    EXPECT_EQ(view->buttonSetter().frame().origin, platform::Point(6, last->bbox().maxY() + 2));
    EXPECT_TRUE(view->allowAddStock());
    // Any insertion would be at odds with a sorted order; a sort flag of 1 alone turns adding off,
    // with rows and sector unchanged.
    view->sorttype->sortflag = 1;
    EXPECT_FALSE(view->allowAddStock());
}

// The add button follows the pointer and may stop over the setter button (an empty list puts both at
// the body's top): it must draw only its image, never a box over the setter's title.
TEST(UserStockReport, TheAddButtonOverTheSetterButtonLeavesItsTitleVisible) {
    auto view = std::make_shared<ZEUIUserStockReportView>();
    auto ds = listtest::localRows(0);
    view->setDataSource(ds);
    ds->setCallback(view);
    view->setName(std::string("list1"));
    view->onInitialize();
    view->addColumnWithName("code", "代码");
    view->setFrame({0, 0, 300, 200});
    view->flashLayout();
    view->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
    view->tryShowSetterButton();
    ASSERT_FALSE(view->buttonSetter().isHidden());
    const platform::Rect setter = view->buttonSetter().frame();
    auto draw = [&](platform::Bitmap& bitmap) {
        platform::GraphicsContext ctx(bitmap);
        view->displayRectIgnoringOpacity(view->bounds(), ctx);
    };
    // The same view is drawn twice, and nothing but the add button changes in between, so a
    // differing pixel can be put down to that button.
    platform::Bitmap alone(300, 200), covered(300, 200);
    draw(alone);
    // Over the title's first characters, as the pointer would leave it, hovered.
    view->buttonAdd().setFrame({setter.x() + 40, setter.y() + 4, 18, 18});
    view->buttonAdd().setHidden(false);
    view->buttonAdd().mouseEntered(platform::Event::mouse(platform::EventType::kMouseEntered, {0, 0}, 0));
    draw(covered);
    // Counts pixels over the setter button's frame, with the right and bottom edges excluded. A
    // filled box behind the 18 by 18 add button could change up to 324 of them; the test accepts
    // none.
    int differing = 0;
    for (int y = int(setter.y()); y < int(setter.maxY()); ++y)
        for (int x = int(setter.x()); x < int(setter.maxX()); ++x)
            differing += !(alone.colorAt(x, y) == covered.colorAt(x, y));
    EXPECT_EQ(differing, 0) << "the add button hides part of the setter button";
}

}  // namespace
}  // namespace controls
