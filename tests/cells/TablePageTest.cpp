// Table grids on pages against the loopback data server: a quote panel over one security and a
// variable-row grid, rendered to PNG.
#include <gtest/gtest.h>

#include <functional>

#include "cells/XTableView.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"
#include "widgets/PropertySetting.h"

namespace cells {
namespace {

// The kit's server ticks only when asked: tick until the condition holds.
bool tickUntil(kit::PageKit& kit, const std::function<bool()>& done, int tries = 60) {
    // Each try ticks first and waits after, so a condition that already holds still costs one
    // tick. False comes back when all tries, 60 by default, have run out of their wait.
    for (int i = 0; i < tries; ++i) {
        kit.server().simulatorTick(1);
        if (kit.waitUntil(done, 200)) return true;
    }
    return false;
}

// One cell and one with colspan 2 make 3 columns. The first asks for 0.3 of the width, which is 90
// of the 300 the page is shown at. The labels hold no placeholder, so they can be read before the
// server answers.
const char* kPanelPage = R"x(<page name="panelpage">
  <style><data><flash_border1>#FFC800</flash_border1><flash_border2>#FF9600</flash_border2><flash_border3>#FF0000</flash_border3></data></style>
  <table name="panel" linewidth="1" bordercolor="#B4B9C3" backcolor="#FFFFFF" updateflash="YES" flashtime="500" fontsize="14">
    <sdbs><sdb name="q" sql="select top 1 zelkcode, name, match, change, volume from md.quote where type = 'EQA'"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <tr><td width="0.3" height="30" align="center">名称</td><td colspan="2">{$name}</td></tr>
    <tr><td height="30" align="center">现价</td><td align="right">{$match}</td><td align="right" forecolor="RGB(200,0,0)">{$change}</td></tr>
    <tr><td align="center">成交量</td><td colspan="2" align="right">{$volume}</td></tr>
  </table>
  <constraints>
    <vfl format="H:|-(0)-[panel]-(0)-|" views="panel"/>
    <vfl format="V:|-(0)-[panel]-(0)-|" views="panel"/>
  </constraints>
</page>)x";

std::string textOf(XTableView& t, int r, int c) {
    auto cell = std::dynamic_pointer_cast<ZETextCell>(t.getCell(r, c));
    return cell ? cell->strText : "<none>";
}

TEST(TablePageTest, QuotePanelFollowsTheTicks) {
    kit::PageKit kit;
    auto page = kit.load(kPanelPage);
    ASSERT_TRUE(page);
    auto panel = std::dynamic_pointer_cast<XTableView>(page->getWidgets("panel"));
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->getRow(), 3);
    EXPECT_EQ(panel->getCol(), 3);
    EXPECT_EQ(textOf(*panel, 0, 0), "名称");  // no placeholder: shown at once
    kit.show(page, {300, 90});
    // Until the first answer arrives the cell may be empty or still hold its placeholder, so both
    // are ruled out before the texts are compared.
    ASSERT_TRUE(kit.waitUntil([&] {
        return !textOf(*panel, 1, 1).empty() && textOf(*panel, 1, 1) != "{$match}";
    })) << "no first answer";
    auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(panel->dataSource->dataProvider());
    ASSERT_TRUE(provider);
    EXPECT_EQ(textOf(*panel, 1, 1),
              provider->getFormatValueAtRow(provider->firstRow(), "match")->text.value_or(""));
    EXPECT_FALSE(textOf(*panel, 0, 1).empty());
    // The colour is packed with alpha in the top byte and red in the lowest: RGB(200,0,0) has red
    // 200, which is C8, so it reads FF 00 00 C8.
    EXPECT_EQ(panel->getCell(1, 2)->forecolor, 0xFF0000C8u);  // fixed by its RGB text
    for (int c = 0; c < 3; ++c)
        EXPECT_EQ(panel->getCell(1, c)->timerChangeCounter, 0) << "a first answer flashes nothing";
    const auto& widths = panel->colWidths();
    ASSERT_EQ(widths.size(), 3u);
    // The sum must be exactly 300, while the first width may be off by one from 0.3 * 300 = 90:
    // rounding may move a column's edge but must leave no gap at the right.
    EXPECT_EQ(widths[0] + widths[1] + widths[2], 300);
    EXPECT_NEAR(widths[0], 90, 1);
    EXPECT_EQ(panel->getCell(0, 0)->bbox(), platform::Rect(0, 0, double(widths[0]), 30));
    EXPECT_EQ(panel->getCell(0, 1)->bbox(),
              platform::Rect(double(widths[0]), 0, double(widths[1] + widths[2]), 30));
    kit.render("table_panel.png");

    // Ticks: the price cell changes and flashes.
    bool flashed = false;
    // The condition also records what it sees: flashed stays true once a counter was above zero,
    // even if that counter is zero again at a later look. The name row and the label column are
    // not scanned.
    ASSERT_TRUE(tickUntil(kit, [&] {
        for (int r = 1; r < 3; ++r)
            for (int c = 1; c < 3; ++c)
                if (panel->getCell(r, c)->timerChangeCounter > 0) flashed = true;
        return flashed;
    })) << "no tick changed a cell";
    kit.render("table_panel_flash.png");
}

// The single td is a template repeated for the records, three to a row through groups. Its click
// script has a placeholder of its own, filled from the cell's record, and evil() exists to show
// whether a record's text could run as script.
const char* kGridPage = R"x(<page name="gridpage">
  <script type="text/javascript">var captured = []; var evilRan = false; function evil() { evilRan = true; }</script>
  <table name="grid" variablerow="YES" groups="3" allowselect="YES" linewidth="1" bordercolor="#B4B9C3" backcolor="#FFFFFF">
    <sdbs><sdb name="g" sql="select top 7 zelkcode, name, match from md.quote"/></sdbs>
    <dataSource name="gds" dataProviderName="g"/>
    <tr><td height="30" align="center" click="captured.push('{$ZELKCODE}')">{$name} {$match}</td></tr>
  </table>
  <constraints>
    <vfl format="H:|-(0)-[grid]-(0)-|" views="grid"/>
    <vfl format="V:|-(0)-[grid(90)]" views="grid"/>
  </constraints>
</page>)x";

TEST(TablePageTest, VariableRowsRunCellScripts) {
    kit::PageKit kit;
    auto page = kit.load(kGridPage);
    ASSERT_TRUE(page);
    auto grid = std::dynamic_pointer_cast<XTableView>(page->getWidgets("grid"));
    ASSERT_TRUE(grid);
    kit.show(page, {450, 120});
    ASSERT_TRUE(kit.waitUntil([&] { return grid->getRow() == 3; })) << "no answer";
    EXPECT_EQ(grid->getCol(), 3);
    int enabled = 0;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (!grid->getCell(r, c)->disable) ++enabled;
    // Seven records in groups of three need 3 rows, which hold 9 cells. The last record, index 6,
    // lands at (2, 0), so (2, 1) and (2, 2) are left over and disabled.
    EXPECT_EQ(enabled, 7);
    EXPECT_TRUE(grid->getCell(2, 1)->disable);
    EXPECT_FLOAT_EQ(grid->ruleColWidths()[0], 1 / 3.0f);
    auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(grid->dataSource->dataProvider());
    // Cells fill row by row, so the cell at (1, 1) clicked below shows record 1 * 3 + 1 = 4,
    // counted from the first row.
    const std::string code = provider->getStringValueAtRow(provider->firstRow() + 4, "zelkcode").value_or("");
    // An empty code would equal the empty capture list, and the click check below would pass
    // without any script having run.
    ASSERT_FALSE(code.empty());
    kit.render("table_grid.png");

    const platform::Rect box = grid->getCell(1, 1)->bbox();
    kit.click({box.midX(), box.midY()});
    auto captured = [&] { return page->scriptobj()->evaluate("captured.join('|')").stringValue(); };
    EXPECT_EQ(captured(), code);
    const platform::Rect off = grid->getCell(2, 2)->bbox();
    kit.click({off.midX(), off.midY()});  // a disabled cell runs nothing
    EXPECT_EQ(captured(), code);

    // A record value that tries to leave its quotes stays a text.
    grid->executeScript(fillScriptField("captured.push('{$ZELKCODE}')", "{$ZELKCODE}", "x'); evil('"));
    // Put in unescaped, the value would turn the script into captured.push('x'); evil('') and just
    // x would be captured. The whole text after the separator shows that its quotes stayed inside
    // the string.
    EXPECT_EQ(captured(), code + "|x'); evil('");
    EXPECT_FALSE(page->scriptobj()->evaluate("evilRan").boolValue());
}

// A restyle takes each cell's tag as it is then: a tag written since the last pass, or a cell put in
// another's place, gets the style of its own tag.
TEST(TablePageTest, RestyleFollowsTagsWrittenSince) {
    kit::PageKit kit;
    auto page = kit.load(R"x(<page name="tagpage">
  <style><special><forecolor>#102030</forecolor></special><other><forecolor>#405060</forecolor></other></style>
  <table name="grid"><tr><td>a</td><td>b</td><td>c</td></tr></table>
</page>)x");
    ASSERT_TRUE(page);
    auto grid = std::dynamic_pointer_cast<XTableView>(page->getWidgets("grid"));
    ASSERT_TRUE(grid);
    auto replacement = std::make_shared<ZETextCell>();
    widgets::setPropertyValue(*replacement, platform::Value(std::string("other")), "tagname");
    grid->viewDidSetFrameStyle();
    const uint64_t plain = grid->getCell(0, 1)->forecolor;
    // The untagged colour must differ from the special one, or the check after the next pass would
    // hold even if the tag had no effect.
    ASSERT_NE(plain, 0xFF302010u);
    widgets::setPropertyValue(*grid->getCell(0, 1), platform::Value(std::string("special")), "tagname");
    grid->viewDidSetFrameStyle();
    EXPECT_EQ(grid->getCell(0, 1)->forecolor, 0xFF302010u);  // #102030
    EXPECT_EQ(grid->getCell(0, 0)->forecolor, plain);
    // The replacement got its tag before it was in the grid and no pass has styled it yet, so the
    // colour must come from the pass that follows.
    grid->setCell(replacement, 0, 2);
    grid->viewDidSetFrameStyle();
    EXPECT_EQ(grid->getCell(0, 2)->forecolor, 0xFF605040u);  // #405060
}

}  // namespace
}  // namespace cells
