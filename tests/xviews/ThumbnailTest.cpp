// The thumbnail strip and a chart on a stand-in dock panel, their range x-actions linked, against the
// loopback data server: the MINIMAP statement it sends, the range it takes from an answer, dragging
// (one x-action per step, yyyymmdd dates, the chart shows the range), following the chart without
// sending, pushed answers keeping the range, a cycle change querying again, and a statement that is
// not MINIMAP staying unsent.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../xbase/XBaseTestViews.h"
#include "DataServer.h"
#include "chart/XChartView.h"
#include "chart/XChartViewColor.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/SystemLog.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "tables/AnswerFormat.h"
#include "tables/AnswerTable.h"
#include "tests/kit/PageKit.h"
#include "xviews/XThumbnailView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XThumbnailView;

constexpr const char* kMiniMap = "minimap  match from md.quote/day fixed '600000.SH' where _date>19000101";

// Weekdays from 2013-01-01 on, as yyyymmdd.
std::vector<int64_t> Weekdays(int count) {
    using namespace std::chrono;
    std::vector<int64_t> out;
    for (sys_days d = sys_days{year{2013} / January / 1}; static_cast<int>(out.size()) < count; d += days{1}) {
        const weekday w{d};
        if (w == Saturday || w == Sunday) continue;
        const year_month_day ymd{d};
        out.push_back(int64_t(int(ymd.year())) * 10000 + unsigned(ymd.month()) * 100 + unsigned(ymd.day()));
    }
    return out;
}

int64_t Millis(int64_t yyyymmdd) {
    using namespace std::chrono;
    const year_month_day ymd{year(int(yyyymmdd / 10000)), month(unsigned(yyyymmdd / 100 % 100)),
                             day(unsigned(yyyymmdd % 100))};
    return sys_days{ymd}.time_since_epoch().count() * 86400000LL;
}

tables::AnswerTable Series(const std::vector<int64_t>& dates, double base) {
    tables::AnswerTable answer("quote", tables::kTableRowMap,
                               {{"_date", tables::kFieldDate, 4}, {"match", tables::kFieldDouble, 8}});
    for (size_t i = 0; i < dates.size(); ++i) {
        uint8_t* row = answer.AddRows(1);
        answer.SetInt(row, 0, dates[i]);
        answer.SetDouble(row, 1, base + static_cast<double>(i % 97) + static_cast<double>(i) / 10);
    }
    return answer;
}

class Thumbnail : public ::testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.stocks = 20;
        kit = std::make_unique<kit::PageKit>(options);
        dock = std::make_shared<xbasetest::StandInDock>();
        dock->setFrame(Rect(0, 0, 800, 460));
        thumb = std::make_shared<XThumbnailView>();
        dock->place(thumb, "thumb");
        thumb->setFrame(Rect(0, 0, 800, 60));
        chart::SetChartColorScheme(0);
        chart = std::make_shared<chart::XChartView>();
        chart->viewDidLoad();
        auto chartObject = dock->place(chart, "chart");
        chart->setFrame(Rect(0, 60, 800, 400));
        probe = std::make_shared<xbasetest::XProbeView>();
        auto probeObject = dock->place(probe, "probe");
        thumb->actionBeginToEnd->addReceiveObject(chartObject);
        thumb->actionBeginToEnd->addReceiveObject(probeObject);
        chart->actionBeginToEnd->addReceiveObject(dock->tree.front()->objectPacket);
        thumbSends = [this] { return probe->received; };
    }
    void TearDown() override {
        if (window) window->close();
        chart->scaleX.piData = nullptr;
        thumb->destroy();
        thumb.reset();
        chart.reset();
        dock.reset();
        kit.reset();
    }
    // The chart's x axis over the dates, as a day chart holds it (times in milliseconds).
    void chartOver(const std::vector<int64_t>& dates) {
        stamps.clear();
        for (int64_t d : dates) stamps.push_back(Millis(d));
        auto& x = chart->scaleX;
        x.nTotalItems = x.nSize = static_cast<int32_t>(stamps.size());
        x.nEnd = x.nSize - 1;
        x.piData = stamps.data();
        chart->sdbData.nTbRows = static_cast<int32_t>(stamps.size());
        chart->styleMasks |= chart::XChartView::kScaleZooming | chart::XChartView::kScaleMoving;
        chart->chartItems = 100;
    }
    void event(platform::EventType type, double x, double y) {
        const auto e = platform::Event::mouse(type, {x, y});
        if (type == platform::EventType::kLeftMouseDown)
            thumb->mouseDown(e);
        else if (type == platform::EventType::kLeftMouseDragged)
            thumb->mouseDragged(e);
        else
            thumb->mouseUp(e);
    }
    bool answered(int64_t answers) {
        return kit->waitUntil([&] { return thumb->answers >= answers && thumb->rows() > 0; }, 10000);
    }
    int64_t firstOnOrAfter(const std::vector<int64_t>& dates, int64_t d) {
        for (size_t i = 0; i < dates.size(); ++i)
            if (dates[i] >= d) return static_cast<int64_t>(i);
        return -1;
    }
    int64_t lastOnOrBefore(const std::vector<int64_t>& dates, int64_t d) {
        int64_t last = -1;
        for (size_t i = 1; i < dates.size(); ++i)
            if (dates[i] <= d) last = static_cast<int64_t>(i);
        return last;
    }

    std::unique_ptr<kit::PageKit> kit;
    std::shared_ptr<xbasetest::StandInDock> dock;
    std::shared_ptr<XThumbnailView> thumb;
    std::shared_ptr<chart::XChartView> chart;
    std::shared_ptr<xbasetest::XProbeView> probe;
    std::function<size_t()> thumbSends;
    std::vector<int64_t> stamps;
    std::shared_ptr<platform::Window> window;
};

TEST_F(Thumbnail, DraggingDrivesTheChartAndTheCursorFollowsTheChart) {
    const std::vector<int64_t> dates = Weekdays(1100);
    ASSERT_TRUE(kit->server().setAnswer(kMiniMap, Series(dates, 10)));
    chartOver(dates);
    thumb->initSql();
    thumb->querySQL();
    // The server answers exactly that statement from its script.
    ASSERT_TRUE(answered(1)) << thumb->getMainQueryPacket()->errorInfo().value_or("no error");
    EXPECT_EQ(std::string(thumb->getMainQueryPacket()->getPhaseSentence()),
              "MINIMAP match FROM md.quote/day FIXED '600000.SH' WHERE _date > 19000101");
    ASSERT_EQ(thumb->rows(), 1100);
    EXPECT_EQ(thumb->dataIndex, 1);
    EXPECT_LT(thumb->dMin, thumb->dMax);
    // The first answer: the fixed dates.
    EXPECT_EQ(thumb->beginIndex, firstOnOrAfter(dates, 20140101));
    EXPECT_EQ(thumb->endIndex, lastOnOrBefore(dates, 20161016));
    EXPECT_EQ(thumbSends(), 0u) << "an answer sends nothing";

    // A press in the middle of the cursor and a drag to the left by 100 points: one x-action per step.
    const Rect map = thumb->mapRect();
    thumb->reflashView();
    const int64_t length = thumb->endIndex - thumb->beginIndex;
    const double middle = thumb->rectCursor.x() + thumb->rectCursor.width() / 2;
    event(platform::EventType::kLeftMouseDown, middle, 30);
    EXPECT_EQ(thumb->adjustIndex, XThumbnailView::kAdjustRange);
    EXPECT_EQ(thumbSends(), 0u) << "none on a press";
    const int64_t begin0 = thumb->beginIndex;
    event(platform::EventType::kLeftMouseDragged, middle - 50, 30);
    event(platform::EventType::kLeftMouseDragged, middle - 100, 30);
    EXPECT_EQ(thumbSends(), 2u);
    EXPECT_EQ(probe->lastReceivedID, 0x10110001);
    const int64_t shift = static_cast<int64_t>(1100 * -100.0 / map.width());
    EXPECT_EQ(thumb->beginIndex, begin0 + shift);
    EXPECT_EQ(thumb->endIndex - thumb->beginIndex, length);
    auto* sent = dynamic_cast<xbase::XActionPacket_CursorRange*>(thumb->actionBeginToEnd->data.get());
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->begin, dates[static_cast<size_t>(thumb->beginIndex)]) << "yyyymmdd";
    EXPECT_EQ(sent->end, dates[static_cast<size_t>(thumb->endIndex)]);
    // The chart shows that range.
    EXPECT_EQ(chart->beginIndex, thumb->beginIndex);
    EXPECT_EQ(chart->chartItems, length + 1);
    event(platform::EventType::kLeftMouseUp, middle - 100, 30);
    EXPECT_EQ(thumb->adjustIndex, XThumbnailView::kAdjustIdle);
    EXPECT_EQ(thumbSends(), 2u) << "none on a release";

    // A range move past the left end starts at row 0 and keeps its length; a grip stops at the other.
    thumb->reflashView();
    const double c = thumb->rectCursor.x() + thumb->rectCursor.width() / 2;
    event(platform::EventType::kLeftMouseDown, c, 30);
    event(platform::EventType::kLeftMouseDragged, c - 2000, 30);
    EXPECT_EQ(thumb->beginIndex, 0);
    EXPECT_EQ(thumb->endIndex, length);
    event(platform::EventType::kLeftMouseUp, c - 2000, 30);
    thumb->reflashView();
    const Rect right = thumb->rectAdjustRight;
    event(platform::EventType::kLeftMouseDown, right.x() + 3, right.y() + 3);
    EXPECT_EQ(thumb->adjustIndex, XThumbnailView::kAdjustRight);
    event(platform::EventType::kLeftMouseDragged, -500, 30);
    EXPECT_EQ(thumb->endIndex, thumb->beginIndex) << "stopped at the other grip";
    event(platform::EventType::kLeftMouseDragged, 5000, 30);
    EXPECT_EQ(thumb->endIndex, 1099) << "stopped at the last row";
    event(platform::EventType::kLeftMouseUp, 5000, 30);

    // Scrolling the chart sends its range; the cursor follows and sends nothing.
    const size_t sends = thumbSends();
    ASSERT_TRUE(chart->setChartBegin(300, 200));
    EXPECT_EQ(thumb->beginIndex, 300);
    const auto* shown = dynamic_cast<xbase::XActionPacket_CursorRange*>(chart->actionBeginToEnd->data.get());
    ASSERT_TRUE(shown);
    EXPECT_EQ(thumb->endIndex, lastOnOrBefore(dates, xviews::RangeValueToDate(shown->end)));
    EXPECT_EQ(thumbSends(), sends);

    // Ranges that miss the chart's items leave its window as it is, and are taken all the same.
    const int64_t begin = chart->beginIndex, items = chart->chartItems;
    for (const auto& [b, e] : std::vector<std::pair<int64_t, int64_t>>{
             {20000101, 20010101}, {20990101, 20991231}, {dates[10], 0}, {dates[20], dates[10]}}) {
        auto range = std::make_shared<xbase::XActionPacket_CursorRange>();
        range->begin = b;
        range->end = e;
        EXPECT_EQ(chart->receiveXAction(std::make_shared<xbase::XActionPacket>(0x10110001, range, std::nullopt)), 1);
        EXPECT_EQ(chart->beginIndex, begin) << b << " " << e;
        EXPECT_EQ(chart->chartItems, items) << b << " " << e;
    }

    // A pushed answer keeps the range.
    const size_t pushes = kit->server().pushAnswer(kMiniMap, Series(dates, 30));
    EXPECT_GE(pushes, 1u);
    const int64_t answers = thumb->answers;
    ASSERT_TRUE(answered(answers + 1));
    EXPECT_EQ(thumb->beginIndex, 300);
    EXPECT_EQ(thumb->endIndex, lastOnOrBefore(dates, xviews::RangeValueToDate(shown->end)));
    EXPECT_EQ(thumbSends(), sends);

    // Strip and chart in a window.
    window = platform::Window::create(Rect(0, 0, 800, 460), platform::kWindowStyleBorderless);
    window->contentView()->addSubview(dock);
    window->makeKeyAndOrderFront();
    thumb->bShowXScale = true;
    thumb->bShowBorder = true;
    thumb->reflashView();
    auto bitmap = dock->bitmapImageRepForCachingDisplayInRect(dock->bounds());
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "thumbnail-strip.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(bitmap->writePNG(out.string()));
    // The light scheme's background at the strip's top-right corner, the cursor's tint inside it.
    const auto bg = bitmap->colorAt(798, 2);
    EXPECT_NEAR(bg.red(), 0xE0 / 255.0, 0.02);
    // The cursor's border (0xFF0066FF: red in the low byte) along its left edge.
    const Rect cur = thumb->rectCursor;
    bool border = false;
    for (int dx = -1; dx <= 1; ++dx) {
        const auto c = bitmap->colorAt(static_cast<int>(cur.x()) + dx, static_cast<int>(cur.midY()));
        border = border || c.red() - c.blue() > 0.4;
    }
    EXPECT_TRUE(border);
}

TEST_F(Thumbnail, TheCycleQueriesAgainAndOnlyMiniMapStatementsGoOut) {
    const std::vector<int64_t> dates = Weekdays(300);
    const std::string weekly = "minimap  match from md.quote/week fixed '600000.SH' where _date>19000101";
    ASSERT_TRUE(kit->server().setAnswer(kMiniMap, Series(dates, 10)));
    ASSERT_TRUE(kit->server().setAnswer(weekly, Series(Weekdays(60), 10)));
    thumb->initSql();
    thumb->querySQL();
    ASSERT_TRUE(answered(1));
    // An end date before row 1 leaves no range, even with row 0 inside the dates.
    thumb->setCursorDate(20121231, dates[0]);
    EXPECT_EQ(thumb->beginIndex, 0);
    EXPECT_EQ(thumb->endIndex, -1);
    EXPECT_TRUE(thumb->cursorRects().empty());
    event(platform::EventType::kLeftMouseDown, 10, 30);
    EXPECT_EQ(thumb->adjustIndex, XThumbnailView::kAdjustIdle) << "no range, no drag";
    thumb->setCursorDate(dates[10], dates[20]);
    EXPECT_EQ(thumb->cursorRects().size(), 3u);

    // A cycle x-action re-queries with the new cycle.
    EXPECT_EQ(thumb->receiveXAction(xbasetest::keyValueAction("tbCycle", "week")), 1);
    EXPECT_EQ(std::string(thumb->getMainQueryPacket()->getPhaseSentence()),
              "MINIMAP match FROM md.quote/week FIXED '600000.SH' WHERE _date > 19000101");
    ASSERT_TRUE(answered(2));
    EXPECT_EQ(thumb->rows(), 60);
    EXPECT_EQ(thumb->beginIndex, 10) << "the range's dates kept";

    // A statement that is not MINIMAP is logged and not sent: the server would answer it with 7 rows.
    const std::string select = "select _date, match from md.quote/day fixed '600000.SH'";
    ASSERT_TRUE(kit->server().setAnswer(select, Series(Weekdays(7), 10)));
    std::vector<std::string> logged;
    data::ZESetSystemLogSink([&](std::string_view line) { logged.emplace_back(line); });
    thumb->getMainQueryPacket()->setStringSQL(select);
    const int64_t answers = thumb->answers;
    thumb->querySQL();
    data::ZESetSystemLogSink(nullptr);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_EQ(logged[0].rfind("必须是minimap请求！［", 0), 0u) << logged[0];
    kit->waitUntil([] { return false; }, 500);
    EXPECT_EQ(thumb->answers, answers) << "nothing sent";
    EXPECT_EQ(thumb->rows(), 60);
}

// Without a script the server answers from its own day history: dates first, then the close.
TEST_F(Thumbnail, TheServerAnswersMiniMapFromItsDayHistory) {
    thumb->initSql();
    thumb->querySQL();
    ASSERT_TRUE(answered(1)) << thumb->getMainQueryPacket()->errorInfo().value_or("no error");
    ASSERT_GT(thumb->rows(), 100);
    EXPECT_EQ(thumb->tablePacket->getFieldNameAtColumn(0, 0).value_or(""), "_date");
    EXPECT_EQ(thumb->tablePacket->getFieldNameAtColumn(1, 0).value_or(""), "match");
    EXPECT_EQ(thumb->dataIndex, 1);
    EXPECT_LT(thumb->dMin, thumb->dMax);
    for (int64_t i = 1; i < thumb->rows(); ++i) ASSERT_LT(thumb->dateAtRow(i - 1), thumb->dateAtRow(i)) << i;
}

// The scheme colours exactly; a drawing with the system scheme takes the current record.
TEST(ThumbnailColors, SchemeZeroIsLightEveryOtherDark) {
    struct Case {
        int64_t scheme;
        xviews::XThumbnailColor want;
    } cases[] = {
        {0, {0xFF808080, 0xFFE0E0E0, 0xFF999999, 0x88999999, 0xFF000000, 0xFF0066FF, 0x0F0066FF, 0xFF66CCFF}},
        {1, {0xFF666666, 0xFF222222, 0xFF666666, 0x99666666, 0xFF888888, 0xFF0066FF, 0x1F003366, 0xFF003366}},
        {10, {0xFF666666, 0xFF222222, 0xFF666666, 0x99666666, 0xFF888888, 0xFF0066FF, 0x1F003366, 0xFF003366}},
    };
    for (const Case& c : cases) {
        xviews::SetXThumbnailColorScheme(c.scheme);
        const auto& got = xviews::applicationThumbnailColor();
        const int64_t* g = &got.borderColor;
        const int64_t* w = &c.want.borderColor;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(g[i], w[i]) << "scheme " << c.scheme << " field " << i;
    }
    xviews::SetXThumbnailColorScheme(0);
    EXPECT_EQ(xviews::RangeValueToDate(20140102), 20140102);
    EXPECT_EQ(xviews::RangeValueToDate(Millis(20140102) | (int64_t{3} << 48)), 20140102) << "marks dropped";
}

}  // namespace
}  // namespace xviewstest
