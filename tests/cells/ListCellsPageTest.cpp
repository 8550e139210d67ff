// Lists over the loopback data server showing the picture cells: a quote list with a thumbnail
// column whose mini charts follow the simulator, and a news list of finance news rows.
#include <gtest/gtest.h>

#include <functional>

#include "cells/ZENewsCells.h"
#include "cells/ZEThumbnailCell.h"
#include "data/ZEDataValue.h"
#include "data/ZEFormater.h"
#include "list/ZEUIListView.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/TimeZone.h"
#include "platform/graphics/Image.h"
#include "shell/ShellState.h"
#include "tests/kit/PageKit.h"

namespace cells {
namespace {

// The kit's server ticks only when asked: tick until the condition holds.
bool listTickUntil(kit::PageKit& kit, const std::function<bool()>& done, int tries = 60) {
    // Each try ticks once and then waits with a limit of 200, so the ticking stops soon after the
    // condition holds. At least one tick is sent even if it held from the start.
    for (int i = 0; i < tries; ++i) {
        kit.server().simulatorTick(1);
        if (kit.waitUntil(done, 200)) return true;
    }
    return false;
}

// The test depends on this page's numbers. The order of the fields makes the chart column 3, and
// the widths put it at x = 90 + 90 + 70 = 250 up to 400. The style colours are the ones the pixel
// probes look for.
const char* kQuotePage = R"(<page name="thumbs">
  <style><data><up_fore>#E02020</up_fore><down_fore>#20A040</down_fore><hold_fore>#808080</hold_fore></data></style>
  <listview name="quotes" rowheight="36" backcolor="#FFFFFF">
    <sdbs><sdb name="q" sql="select zelkcode, name, match, thumbnail from md.quote where type = 'EQA'"/></sdbs>
    <dataSource name="ds" dataProviderName="q"/>
    <Field name="zelkcode" caption="代码" width="90"/>
    <Field name="name" caption="名称" width="90"/>
    <Field name="match" caption="现价" width="70" align="far"/>
    <Field name="thumbnail" type="thumbnail" caption="分时" width="150"/>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[quotes]-(0)-|" views="quotes"/>
    <vfl format="V:|-(0)-[quotes]-(0)-|" views="quotes"/>
  </constraints>
</page>)";

std::shared_ptr<data::ZEThumbnailInfo> thumbAt(list::ZEUIListView& l, int64_t row) {
    auto cell = std::dynamic_pointer_cast<ZEThumbnailCell>(l.getCellAtColumn(3, row));
    return cell ? cell->thumbnail : nullptr;
}

TEST(ListCellsPageTest, ThumbnailColumnShowsMovingMiniCharts) {
    kit::PageKit kit;
    auto page = kit.load(kQuotePage);
    ASSERT_TRUE(page);
    auto l = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("quotes"));
    ASSERT_TRUE(l);
    kit.show(page, {400, 200});
    ASSERT_TRUE(kit.waitUntil([&] { return thumbAt(*l, 0) != nullptr; })) << "no mini chart";
    auto first = thumbAt(*l, 0);
    // Code 18 is a 64-bit integer that getThumbnailData scales down by 10^8, so 250000000 reads as
    // 2.5. Graphic type 0 is the line chart.
    EXPECT_EQ(first->type, 18);
    EXPECT_EQ(first->graphicType, 0);
    EXPECT_GT(first->records, 1);
    EXPECT_EQ(first->totalItems, 241);
    kit.render("list_thumbnails.png");
    // Probes: the chart column holds rise and fall colours (anti-aliased), the code column none.
    auto count = [&](int x0, int x1, bool rise) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 24; y < 200; ++y) {
                const uint32_t p = kit.pixel(x, y);
                // The low byte of a pixel is red, then green, then blue.
                const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                // The thresholds leave room for blended edges. The rise colour #E02020 is (224,
                // 32, 32) and the fall colour #20A040 is (32, 160, 64). The white back fails both
                // tests, and so does the hold grey (128, 128, 128), whose red is too low for one
                // and too high for the other.
                if (rise ? (r > 170 && g < 120 && b < 120) : (g > 120 && r < 110 && b < 130)) ++n;
            }
        return n;
    };
    EXPECT_GT(count(252, 398, true), 10) << "no rising line in the chart column";
    EXPECT_GT(count(252, 398, false), 10) << "no falling line in the chart column";
    EXPECT_EQ(count(0, 88, true) + count(0, 88, false), 0);
    // The simulator moves the mini charts.
    std::vector<platform::Value::Bytes> before;
    // Copies the bytes of five rows before ticking. A row without a chart is kept as an empty
    // list, so a chart that appears later counts as a change too.
    for (int64_t r = 0; r < 5; ++r)
        before.push_back(thumbAt(*l, r) ? thumbAt(*l, r)->data : platform::Value::Bytes{});
    ASSERT_TRUE(listTickUntil(kit, [&] {
        for (int64_t r = 0; r < 5; ++r)
            if (auto t = thumbAt(*l, r); t && t->data != before[static_cast<size_t>(r)]) return true;
        return false;
    })) << "no mini chart moved";
    kit.render("list_thumbnails_moved.png");
}

// The formater "HH:mm" makes the date a five-character text, which the time checks below take
// apart. The PropMaps fill a single cell from five fields, so the list has just column 0.
const char* kNewsPage = R"(<page name="newspage">
  <listview name="news" autorowheight="YES" rowheight="40" backcolor="#FFFFFF">
    <sdbs><sdb name="n" sql="select id, sitename, title, date, newsnap, image from bsnews.news"><Field name="date" formater="HH:mm"/></sdb></sdbs>
    <dataSource name="nds" dataProviderName="n"/>
    <Field name="title" type="financenews" caption="资讯" width="460">
      <PropMaps>
        <PropMap prop="strText" field="title"/>
        <PropMap prop="strDateTime" field="date"/>
        <PropMap prop="sitename" field="sitename"/>
        <PropMap prop="abstract" field="newsnap"/>
        <PropMap prop="imageSmall" field="image"/>
      </PropMaps>
    </Field>
  </listview>
  <constraints>
    <vfl format="H:|-(0)-[news]-(0)-|" views="news"/>
    <vfl format="V:|-(0)-[news]-(0)-|" views="news"/>
  </constraints>
</page>)";

TEST(ListCellsPageTest, NewsListShowsTheServersNews) {
    kit::PageKit kit;
    auto page = kit.load(kNewsPage);
    ASSERT_TRUE(page);
    auto l = std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("news"));
    ASSERT_TRUE(l);
    kit.show(page, {480, 360});
    auto cellAt = [&](int64_t row) {
        return std::dynamic_pointer_cast<ZEFinanceNewsCell>(l->getCellAtColumn(0, row));
    };
    ASSERT_TRUE(kit.waitUntil([&] {
        auto c = cellAt(0);
        return c && !c->strText.empty();
    })) << "no news";
    // This cell is kept for the rest of the test. The picture is awaited through cellAt(0) but
    // read through c, so the list must still use the same cell for row 0.
    auto c = cellAt(0);
    EXPECT_TRUE(c->abstract && !c->abstract->empty());
    EXPECT_TRUE(c->sitename && !c->sitename->empty());
    // The time column shows each item's time of day (in the display zone): one item every 7 minutes.
    auto minute = [&](int64_t row) {
        auto cell = cellAt(row);
        const std::string t = cell && cell->strDateTime ? *cell->strDateTime : "";
        // Gives the minutes, 37 for "09:37", or -1 when the text is missing or not in the form
        // HH:mm.
        return t.size() == 5 && t[2] == ':' ? std::stoi(t.substr(3)) : -1;
    };
    ASSERT_GE(minute(0), 0) << c->strDateTime.value_or("(none)");
    EXPECT_EQ(minute(1), (minute(0) + 7) % 60);
    // The server's own pictures arrive decoded (three items in four carry one), and a row with a
    // picture grows by it: the automatic row height takes the picture row.
    ASSERT_TRUE(kit.waitUntil([&] { return cellAt(0)->imageSmall() != nullptr; }));
    EXPECT_EQ(c->imageSmall()->size().width, 120);
    // 112 is two margins of 16 and a picture 80 high. Row 0 has to exceed it, while row 3, the one
    // in four without a picture, stays below.
    EXPECT_GT(c->estimateHeight(0), 16 + 16 + 80);
    auto bare = cellAt(3);
    ASSERT_TRUE(bare);
    EXPECT_FALSE(bare->imageSmall());
    EXPECT_LT(bare->estimateHeight(0), 16 + 16 + 80);
    kit.render("news_list.png");
}

// The news time travels with its market's zone (UTC+8). With the session's zone setting "source" it
// shows the market's wall clock whatever the machine's zone; with "local" (the default) it moves with
// the machine's zone.
TEST(ListCellsPageTest, NewsTimesFollowTheDisplayZone) {
    data::ZEFormater& formater = data::ZEFormater::defaultFormater();
    // The session's zone setting and the formater are shared by the whole process, so both are put
    // back at the end.
    const std::string savedMode = shell::state().CurrentTimeZone;
    auto firstTimes = [&](const std::string& mode, const char* machine) {
        // Mode and zone are set before the page is loaded, so that the texts are formatted with
        // them. Each run uses a kit and a page of its own.
        shell::state().CurrentTimeZone = mode;  // the session's "timeZone" item
        formater.setLocalTimeZone(*platform::TimeZone::named(machine));
        kit::PageKit kit;
        auto page = kit.load(kNewsPage);
        auto l = page ? std::dynamic_pointer_cast<list::ZEUIListView>(page->getWidgets("news")) : nullptr;
        std::vector<std::string> out;
        if (!l) return out;
        kit.show(page, {480, 360});
        auto text = [&](int64_t row) {
            auto cell = std::dynamic_pointer_cast<ZEFinanceNewsCell>(l->getCellAtColumn(0, row));
            return cell && cell->strDateTime ? *cell->strDateTime : std::string();
        };
        // The result is not used: after a timeout the texts stay empty and fail the checks below.
        kit.waitUntil([&] { return !text(1).empty(); });
        for (int64_t r = 0; r < 2; ++r) out.push_back(text(r));
        return out;
    };
    const auto sourceNY = firstTimes("source", "Etc/GMT+5");
    const auto sourceTokyo = firstTimes("source", "Asia/Tokyo");
    const auto localNY = firstTimes("local", "Etc/GMT+5");
    const auto localTokyo = firstTimes("local", "Asia/Tokyo");
    // Restored before the first ASSERT, because a failing one leaves the function at once and
    // later tests would run with the changed zone.
    shell::state().CurrentTimeZone = savedMode;
    formater.setLocalTimeZone(platform::TimeZone::local());
    ASSERT_EQ(sourceNY.size(), 2u);
    EXPECT_EQ(sourceNY, sourceTokyo) << "the value's own zone does not follow the machine";
    auto hour = [](const std::string& t) { return t.size() == 5 ? std::stoi(t.substr(0, 2)) : -100; };
    for (size_t r = 0; r < 2; ++r) {
        SCOPED_TRACE(r);
        EXPECT_GE(hour(sourceNY[r]), 9) << "the market's day starts at 09:00";
        EXPECT_LT(hour(sourceNY[r]), 16);
        ASSERT_EQ(localNY[r].size(), 5u);
        EXPECT_EQ(localNY[r].substr(2), sourceNY[r].substr(2)) << "the minutes stay";
        // 09:30 at UTC+8 is 20:30 of the day before at UTC-5: (9 - 20 + 24) % 24 = 13. Adding 24
        // keeps the remainder from going negative. The zone name "Etc/GMT+5" means UTC-5, as the
        // sign in these names is reversed.
        EXPECT_EQ((hour(sourceNY[r]) - hour(localNY[r]) + 24) % 24, 13)
            << "UTC+8 against UTC-5 (no summer time)";
        EXPECT_EQ((hour(localTokyo[r]) - hour(sourceNY[r]) + 24) % 24, 1) << "UTC+9 against UTC+8";
    }
}

}  // namespace
}  // namespace cells
