// The list's clicks on a page: link cells run their page scripts with the link's texts as escaped
// literals, and right clicks open the body, header and blank menus of the page XML.
#include <gtest/gtest.h>

#include "data/ZEDataProvider.h"
#include "list/ZEUIListView.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "cells/ZETextCell.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "tests/list/ListTestKit.h"
#include "tests/list/PageInk.h"

namespace listtest {
namespace {

using list::ZEUIListView;
using platform::Point;

const char* kLinkPage = R"x(<page name="links">
  <script type="text/javascript">var got = []; var evilRan = false; function evil() { evilRan = true; }</script>
  <listview name="linklist" rowheight="24" backcolor="#FFFFFF" allowblankmenu="NO">
    <Field name="code" caption="代码" width="100"/>
    <Field name="name" caption="名称" type="link" width="160">
      <PropMaps><PropMap prop="data" field="name"/>
        <PropMap prop="click" value="got.push([table, field, linktype, link, title].join('|'))"/></PropMaps>
    </Field>
    <Field name="price" caption="现价" width="90"/>
    <menu title="bodymenu"><items><menuItem title="查看详情"/></items></menu>
    <menu title="headmenu" header="YES"><items><menuItem title="隐藏此列"/></items></menu>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[linklist]-(0)-|" views="linklist"/>
    <vfl format="V:|-(0)-[linklist]-(0)-|" views="linklist"/>
  </constraints>
</page>)x";

class ListEventsPage : public ::testing::Test {
  protected:
    void SetUp() override {
        kit = std::make_unique<kit::PageKit>();
        page = kit->load(kLinkPage, "pages/links.xml");
        ASSERT_TRUE(page);
        list = std::dynamic_pointer_cast<ZEUIListView>(page->getWidgets("linklist"));
        ASSERT_TRUE(list);
    }
    void TearDown() override {
        if (kit && page) kit->close(page);
        kit.reset();
    }
    // Rows with a link field beside the name, answered by a query of a table.
    void fill(int64_t n, const std::vector<std::string>& links) {
        auto ds = std::make_shared<data::ZEDataSource>();
        for (const char* f : {"code", "name", "price", "fieldprimarykey", "name@link"})
            ds->appendFieldWithName(f);
        for (int64_t r = 0; r < n; ++r)
            ds->appendRecordWithData({platform::Value("C" + std::to_string(r)),
                                      platform::Value("N" + std::to_string(r)), platform::Value(double(r)),
                                      platform::Value("K" + std::to_string(r)),
                                      platform::Value(r < int64_t(links.size()) ? links[size_t(r)] : "")});
        ds->totalrows = n;
        auto provider = std::make_shared<data::ZEDataProvider>();
        provider->setSqlmodel(std::string("select code, name from md.quote fixed '600000'"));
        ds->setDataProvider(provider);
        keep = provider;
        kit->show(page, {400, 300});
        list->setDataSource(ds);
        ds->setCallback(list);
        list->dataCallback(*ds, nullptr, data::kZEUpdateStateComplete);
        kit->render("list-links.png");
    }
    Point cellPoint(int64_t col, int64_t row) {
        auto cell = list->getCellAtColumn(col, row);
        const platform::Rect box =
            cell ? cell->clickArea().isEmpty() ? cell->bbox() : cell->clickArea() : platform::Rect{};
        return list->convertPointToView({box.minX() + 4, box.midY()}, nullptr);
    }
    std::string got() { return page->scriptobj()->evaluate("got.join('~')").stringValue(); }
    // The title of the first item of the menu the list shows when the right button goes down and up
    // at p; empty when none opened.
    std::string menuAt(Point p) {
        auto title = std::make_shared<std::optional<std::string>>();
        platform::RunLoop::main().post([this, title] {
            std::string found;
            if (!platform::Menu::trackingWindows().empty())
                if (auto menu = list->menu()) {
                    found = menu->itemAtIndex(0)->title();
                    menu->cancelTracking();
                }
            *title = found;
        });
        kit->backend().rightMouseDown(*kit->window(), p);
        kit->backend().rightMouseUp(*kit->window(), p);
        kit->waitUntil([title] { return title->has_value(); }, 1000);
        return title->value_or("(never ran)");
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<page::ZEUIPage> page;
    std::shared_ptr<ZEUIListView> list;
    std::shared_ptr<data::ZEDataProvider> keep;
};

TEST_F(ListEventsPage, LinkScriptsGetTheirTextsAsLiterals) {
    fill(4, {"http://a/1", "x\"); evil(\"", "x'); evil('", "line1\nline2"});
    struct Case {
        int64_t row;
        std::string want;
    } cases[] = {
        {0, "md.quote|name|3|http://a/1|N0"},
        {1, "md.quote|name|3|x\"); evil(\"|N1"},
        {2, "md.quote|name|3|x'); evil('|N2"},
        {3, "md.quote|name|3|line1<br>line2|N3"},
    };
    std::string all;
    for (const Case& c : cases) {
        kit->click(cellPoint(1, c.row));
        all += (all.empty() ? "" : "~") + c.want;
        EXPECT_EQ(got(), all) << "row " << c.row;
    }
    EXPECT_FALSE(page->scriptobj()->evaluate("evilRan").boolValue());
    // The link texts show, in the cell's own colour when the page's sheets name no link colour.
    for (int64_t row = 0; row < 4; ++row)
        EXPECT_GT(inkPixelsIn(*kit, *list, *list->getCellAtColumn(1, row)), 10) << "row " << row;
    // A link followed twice is recorded once.
    kit->click(cellPoint(1, 0));
    EXPECT_EQ(list->usedLinkRows().at("name").size(), 4u);
    // A click outside the link's text runs nothing.
    const std::string before = got();
    kit->click(cellPoint(0, 2));
    EXPECT_EQ(got(), before);
}

TEST_F(ListEventsPage, RightClicksOpenTheBodyHeaderAndBlankMenus) {
    fill(3, {});
    const Point header = list->headerView()->convertPointToView({50, 10}, nullptr);
    EXPECT_EQ(menuAt(cellPoint(0, 1)), "查看详情");
    EXPECT_EQ(list->cursorrow(), 1);
    EXPECT_EQ(menuAt(header), "隐藏此列");

    // Below the rows with no cursor row: only with allowblankmenu.
    const Point blank = list->convertPointToView({50, list->bodyframe().maxY() - 40}, nullptr);
    list->cancelCursorRow();
    EXPECT_EQ(menuAt(blank), "");
    list->allowblankmenu = true;
    EXPECT_EQ(menuAt(blank), "查看详情");
    EXPECT_EQ(list->cursorrow(), -1);
}

// Ctrl+C on the list copies the cursor row as the other programs read it, its cells as shown with
// tabs between them; the rows of a multi-row selection come one a line; Ctrl+C goes no further.
TEST_F(ListEventsPage, RowsCopyAsTheirShownCellsWithTabs) {
    fill(4, {});
    list->multiselect = true;
    kit->click(cellPoint(0, 2));
    ASSERT_EQ(list->cursorrow(), 2);
    platform::Pasteboard::general().clearContents();
    kit->keyDown(platform::kVK_ANSI_C, "c", platform::kModifierCommand);
    const auto shown = [&](int64_t row) {
        std::string line;
        for (int64_t c = 0; c < 3; ++c) {
            auto cell = std::dynamic_pointer_cast<cells::ZETextCell>(list->getCellAtColumn(c, row));
            line += (c ? "\t" : "") + (cell ? cell->strText : std::string("?"));
        }
        return line;
    };
    EXPECT_EQ(shown(2).substr(0, 6), "C2\tN2\t");
    EXPECT_EQ(platform::Pasteboard::general().stringForType(), shown(2));
    kit->backend().click(*kit->window(), cellPoint(0, 3), platform::kModifierShift);
    ASSERT_EQ(list->copyText(), shown(2) + "\n" + shown(3));
    kit->keyDown(platform::kVK_Help, "", platform::kModifierCommand);
    EXPECT_EQ(platform::Pasteboard::general().stringForType(), shown(2) + "\n" + shown(3));
}

}  // namespace
}  // namespace listtest
