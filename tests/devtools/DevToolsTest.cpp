// Text formats of the traffic view, its packet list and copy text, and the query engines dump.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "devtools/QueryLayerViews.h"
#include "devtools/ZEUINetworkFlux.h"
#include "platform/graphics/Color.h"
#include "platform/object/Object.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"
#include <filesystem>
#include "widgets/ZEUIView.h"

namespace devtools {
namespace {

// List lines print a record's time as a clock time, so the expected texts hold only under a fixed
// zone. Setting TZ is not enough by itself: tzset makes the C library read the variable again.
class UtcZone : public ::testing::Test {
  protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::tzset();
    }
};

// The unit is chosen from the raw value and the number is rounded afterwards. So 1048575, one byte
// short of a megabyte, stays in K and rounds up to 1024.0K, while 1234567 / 1048576 = 1.177 prints
// as 1.18M. Below 1024 the bytes print bare, without the thousands comma that the count text has.
TEST(FluxFormats, BytesCountsAndDurations) {
    const struct {
        int64_t v;
        const char* bytes;
        const char* count;
    } cases[] = {
        {0, "0", "0"},
        {999, "999", "999"},
        {1000, "1000", "1,000"},
        {1023, "1023", "1,023"},
        {1024, "1.0K", "1,024"},
        {1048575, "1024.0K", "1,048,575"},
        {1048576, "1.00M", "1,048,576"},
        {1234567, "1.18M", "1,234,567"},
        {1073741824, "1.00G", "1,073,741,824"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FluxDataString(c.v), c.bytes) << c.v;
        EXPECT_EQ(FluxCountString(c.v), c.count) << c.v;
    }
    EXPECT_EQ(FluxDurationString(3661), "1:01:01");
    // 90061 is 86400 + 3661, so a whole day is split off in front of the hours: one day, then
    // 1:01:01. Hours take no leading zero.
    EXPECT_EQ(FluxDurationString(90061), "1, 1:01:01");
    EXPECT_EQ(FluxDurationString(0), "0:00:00");
}

// The braces zero the whole packet, so the fields not set here have known values. The remark goes
// into chEngineName, which the list prints in square brackets. Both elapsed times are
// microseconds: 1500 and 2250 show as 1.50 and 2.25ms.
connection::ClientNetWorkReceivePacket record(int8_t kind, int64_t ms, const char* remark = "page") {
    connection::ClientNetWorkReceivePacket r{};
    r.nChannel = 10;
    r.nDataLen = 256;
    r.nUpdate = kind;
    std::strncpy(r.chChangeFlag, "+", sizeof r.chChangeFlag);
    std::strncpy(r.chEngineName, remark, sizeof r.chEngineName);
    r.iTime = ms;
    r.iEngineElapsedTime = 1500;
    r.iQueryElapsedTime = 2250;
    return r;
}

TEST_F(UtcZone, ListLinesByKindWithTheirColours) {
    // 3600000 + 2 * 60000 + 3 * 1000 + 4 milliseconds.
    const int64_t t = 3723004;  // 1:02:03.004 UTC
    const struct {
        int8_t kind;
        const char* line;
        // With red in the low byte, 0xFF0000FF is red and 0xFFFF0000 is blue; 0xFF0080FF has full
        // red and half green, which is orange.
        uint32_t colour;  // red in the low byte
    } cases[] = {
        {0, "7: 1:02:03.004, (10)[page](+)--> 256", 0xFF000000},
        {1, "7: 1:02:03.004, (10)[page], 1.50/2.25ms, 256", 0xFF0000FF},
        {2, "7: 1:02:03.004, (10)[page]<~~ 1.50ms, 256", 0xFFAAAAAA},
        {3, "7: 1:02:03.004, (10)[page](close)--> 256", 0xFF0080FF},
        {4, "7: 1:02:03.004, (10)[page](upload)--> 256", 0xFFFF0000},
        {5, "7: 1:02:03.004, (10)[page](close upload)--> 256", 0xFF00FF00},
    };
    for (const auto& c : cases) {
        platform::Color colour;
        EXPECT_EQ(ZEUINetworkFlux::getFluxInfoString(record(c.kind, t), 7, &colour), c.line);
        EXPECT_EQ(colour.toInt(), c.colour) << int(c.kind);
    }
    // An unknown kind gives no text at all rather than an empty line, and the colour pointer may
    // be null.
    EXPECT_FALSE(ZEUINetworkFlux::getFluxInfoString(record(9, t), 7, nullptr));
}

// Both text fields are filled to their last byte, so there is no zero to stop at. The formatter
// has to stop at the field sizes, 64 for the name and 24 for the flag; reading on as a C string
// would run into the neighbouring fields.
TEST_F(UtcZone, TextFieldsWithoutTerminatorPrintOnlyTheirBytes) {
    connection::ClientNetWorkReceivePacket r = record(0, 1000);
    std::memset(r.chChangeFlag, 'c', sizeof r.chChangeFlag);
    std::memset(r.chEngineName, 'e', sizeof r.chEngineName);
    const auto line = ZEUINetworkFlux::getFluxInfoString(r, 1, nullptr);
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, "1: 0:00:01.000, (10)[" + std::string(64, 'e') + "](" + std::string(24, 'c') + ")--> 256");
}

class Ring : public UtcZone {
  protected:
    // The override replaces the base SetUp, so the zone has to be set by an explicit call. The
    // view is given a bare pointer to the record and the tests go on changing the record behind
    // it; the view is declared after flux, so it is destroyed first.
    void SetUp() override {
        UtcZone::SetUp();
        flux = std::make_unique<connection::ClientNetworkFlux>();
        std::memset(flux.get(), 0, sizeof *flux);
        flux->nMaxReceiveItems = connection::kClientNetworkFluxRing;
        view = std::make_shared<ZEUINetworkFlux>();
    }
    // Writes n records as the connection does: record i (from 1) at (i - 1) mod 120, two per second.
    void write(int n) {
        // Integer division puts the records in pairs: record 1 falls in second 1000, records 2 and
        // 3 in 1001, record 4 in 1002. Record 121 lands in slot 0 again and overwrites record 1.
        for (int i = 1; i <= n; ++i)
            flux->receivePackets[(i - 1) % connection::kClientNetworkFluxRing] =
                record(0, 1000000 + int64_t(i / 2) * 1000);
        // This is the running number of the last record, not a slot, so it goes past the ring
        // size: after write(130) it is 130 while the newest record sits in slot 9.
        flux->nLastReceiveIndex = n;
        view->setClientNetworkFlux(flux.get());
    }
    // Splits at line feeds and drops whatever follows the last one, so a line counts only if the
    // copy text ends it.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        const std::string text = view->copyText();
        for (size_t from = 0, end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
            out.push_back(text.substr(from, end - from));
        return out;
    }
    std::unique_ptr<connection::ClientNetworkFlux> flux;
    std::shared_ptr<ZEUINetworkFlux> view;
};

// Of 130 records the first ten were overwritten, so numbers 130 down to 11 remain. Separator lines
// begin with a dash and are left out of the count.
TEST_F(Ring, MoreThanTheRingListsTheNewestNumberedDownwards) {
    write(130);
    std::vector<std::string> numbers;
    for (const auto& l : lines())
        if (l[0] != '-') numbers.push_back(l.substr(0, l.find(':')));
    ASSERT_EQ(numbers.size(), 120u);
    EXPECT_EQ(numbers.front(), "130");
    EXPECT_EQ(numbers.back(), "11");
}

TEST_F(Ring, ASeparatorFollowsTheFirstLineOfEachNewSecond) {
    write(4);  // records 1..4 in seconds 1000, 1001, 1001, 1002
    const std::string sep(38, '-');
    EXPECT_EQ(lines(), (std::vector<std::string>{"4: 0:16:42.000, (10)[page](+)--> 256",
                                                 "3: 0:16:41.000, (10)[page](+)--> 256", sep,
                                                 "2: 0:16:41.000, (10)[page](+)--> 256",
                                                 "1: 0:16:40.000, (10)[page](+)--> 256", sep}));
}

TEST_F(Ring, NegativeCountsAnEmptyOrZeroRingListNothing) {
    write(0);
    EXPECT_EQ(view->copyText(), "");
    write(5);
    // The count is changed behind the view without attaching the record again, so the copy text
    // must read the record afresh at each call.
    flux->nLastReceiveIndex = -3;
    EXPECT_EQ(view->copyText(), "");
    flux->nLastReceiveIndex = 5;
    flux->nMaxReceiveItems = 0;
    EXPECT_EQ(view->copyText(), "");
    flux->nMaxReceiveItems = 1000;  // claims more than the ring holds: the ring's 120 at most
    // Records 1 to 5 fall in seconds 1000, 1001, 1001, 1002, 1002. That gives five lines, with
    // separators after records 3 and 1.
    EXPECT_EQ(lines().size(), 5u + 2u);
}

TEST_F(Ring, EachKindIsDrawnInItsColour) {
    write(0);
    // The times differ by milliseconds within one second, so no separator pushes the lines off
    // their 16-point steps. Slot k holds kind k, and the newest, kind 5, is drawn first.
    for (int k = 0; k < 6; ++k) flux->receivePackets[k] = record(int8_t(k), 1000000 + k);
    flux->nLastReceiveIndex = 6;  // newest first: kinds 5, 4, 3, 2, 1, 0 from y 446 down, 16 apart
    auto window = platform::Window::create({0, 0, 520, 560});
    window->contentView()->addSubview(view);
    view->setFrame({0, 0, 520, 560});
    auto bitmap = view->bitmapImageRepForCachingDisplayInRect(view->bounds());
    ASSERT_TRUE(bitmap);
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(bitmap->writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "network-flux.png"));
    // The most saturated pixel of each line's band tells its colour (red in the low byte).
    auto lineColour = [&](int line) {
        uint32_t best = 0;
        int bestSpread = -1;
        for (int y = 446 + line * 16; y < 446 + line * 16 + 14; ++y)
            for (int x = 8; x < 400; ++x) {
                const uint32_t p = bitmap->pixel(x, y);
                const int r = p & 0xFF, g = (p >> 8) & 0xFF, b = (p >> 16) & 0xFF;
                // The score is the distance between the strongest and weakest channel plus a
                // quarter of the darkness. Pure red scores 255, black 63 and white 0, so a
                // coloured pixel wins over dark or pale ones in the same band.
                const int spread = std::max({r, g, b}) - std::min({r, g, b}) + (255 - std::max({r, g, b})) / 4;
                if (spread > bestSpread) bestSpread = spread, best = p;
            }
        return best;
    };
    auto channels = [](uint32_t p) { return std::array<int, 3>{int(p & 0xFF), int((p >> 8) & 0xFF), int((p >> 16) & 0xFF)}; };
    const auto green = channels(lineColour(0)), blue = channels(lineColour(1)), orange = channels(lineColour(2)),
               red = channels(lineColour(4));
    EXPECT_GT(green[1], green[0] + 80) << "close upload: green";
    EXPECT_GT(blue[2], blue[0] + 80) << "upload: blue";
    EXPECT_GT(orange[0], orange[2] + 80) << "close: orange";
    EXPECT_GT(orange[1], orange[2] + 40);
    EXPECT_GT(red[0], red[1] + 80) << "answer: red";
}

// The view keeps its texts between draws: after any change of the record a redraw must show what a
// fresh view draws.
TEST_F(Ring, ARedrawAfterTheRecordChangesDrawsAsAFreshViewDoes) {
    const platform::Rect frame(0, 0, 600, 2400);
    auto draw = [&](ZEUINetworkFlux& v) {
        auto bitmap = std::make_unique<platform::Bitmap>(600, 2400);
        platform::GraphicsContext ctx(*bitmap);
        // drawRect is given no context, so the scope makes this bitmap's context the current one
        // for the call.
        platform::GraphicsContext::Scope scope(ctx);
        v.drawRect(v.bounds());
        return bitmap;
    };
    auto same = [](const platform::Bitmap& a, const platform::Bitmap& b) {
        return std::memcmp(a.data(), b.data(), size_t(a.stride()) * size_t(a.height())) == 0;
    };
    // Record 130 sits in slot 129 % 120 = 9 and already has time 1065000, so the first case
    // changes only kind and remark while number and time stay. Slot 3 holds record 124, which
    // loses its line once its kind is unknown. Records 131 to 137 go to slots 10 to 16.
    const struct {
        const char* change;
        std::function<void(connection::ClientNetworkFlux&)> apply;
    } cases[] = {
        {"the newest record rewritten under its number",
         [](auto& f) { f.receivePackets[129 % 120] = record(1, 1065000, "行情列表"); }},
        {"records written past the ring's end", [this](auto&) { write(137); }},
        {"a record of an unknown kind", [](auto& f) { f.receivePackets[3].nUpdate = 9; }},
        {"counters", [](auto& f) { f.iAppTotalReceive = 5 << 20, f.iLowPktTotalSendCount = 1234567; }},
        {"the channel in a label", [](auto& f) { f.iLastChannel = 42; }},
    };
    for (const auto& c : cases) {
        write(130);
        view = std::make_shared<ZEUINetworkFlux>();
        view->setFrame(frame);
        view->setClientNetworkFlux(flux.get());
        // This first draw makes the view build and keep its texts. Without it the draw after the
        // change would start from nothing and could not show a stale one.
        draw(*view);
        c.apply(*flux);
        // Drawn again until both draws fall within one second of the clock the rows show.
        bool compared = false;
        for (int attempt = 0; attempt < 3 && !compared; ++attempt) {
            const int64_t second = CurrentTimeSeconds();
            auto kept = draw(*view);
            auto fresh = std::make_shared<ZEUINetworkFlux>();
            fresh->setFrame(frame);
            fresh->setClientNetworkFlux(flux.get());
            auto expected = draw(*fresh);
            // The clock moved on between the two draws, so their rows may differ for that reason
            // alone; the pair is dropped and drawn again, three times at most.
            if (CurrentTimeSeconds() != second) continue;
            compared = true;
            EXPECT_TRUE(same(*kept, *expected)) << c.change;
        }
        EXPECT_TRUE(compared) << c.change;
    }
}

TEST_F(Ring, CopyPutsTheListOnTheClipboardAndOpensATemporaryFile) {
    write(4);
    std::vector<std::string> opened;
    // The opener is replaced so that the test starts no editor; it records the path and reports
    // success.
    view->opener = [&](const std::string& path) {
        opened.push_back(path);
        return true;
    };
    view->doCopy();
    EXPECT_EQ(platform::Pasteboard::general().stringForType().value_or(""), view->copyText());
    ASSERT_EQ(opened.size(), 1u);
    const std::filesystem::path file(opened[0]);
    EXPECT_EQ(file.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(file.filename().string().rfind("srLog", 0), 0u);
    EXPECT_TRUE(std::filesystem::exists(file)) << "kept for the editor until the program ends";
}

// ---- the engines dump

class Target : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    // A fixed text, which the dump prints in brackets as the query's target, so the whole line can
    // be compared.
    std::string description() const override { return "target"; }
};
HX_CLASS(Target) {}

// Three queries in one engine cover the forms of a line: q0 has a target and a query text, q1 has
// neither and falls back to its SQL string, q2 points to a hidden view. The last change prints as
// a word: plus as 新增, question mark as 未知, blank as 没变.
TEST(EnginesDump, EnginesAndQueriesInKnownStates) {
    auto open = connection::SDBQueryEngine::initWithName("a", "行情");
    open->setChannel(3);
    auto closed = connection::SDBQueryEngine::initWithName("b", "页面");
    closed->setChannel(4);
    closed->enableCommit(false);
    auto target = std::make_shared<Target>();
    auto q0 = open->getQueryWithIndex(open->createQuery("q0", "", target));
    q0->setStringSQL(std::string("select * from md.quote"));
    q0->setQueryStatus(1);
    q0->setLastChange('+');
    q0->setStringQuery(std::string("SELECT * FROM md.quote"));
    auto q1 = open->getQueryWithIndex(open->createQuery("q1", "", nullptr));
    q1->setStringSQL(std::string("select code from md.quote"));
    q1->setLastChange('?');
    auto hidden = std::make_shared<widgets::ZEUIView>();
    hidden->setHidden(true);
    auto q2 = open->getQueryWithIndex(open->createQuery("q2", "", hidden));
    q2->setStringQuery(std::string("SELECT name FROM md.quote"));
    q2->setLastChange(' ');
    const std::string text = QueryEnginesText({open, closed});
    EXPECT_EQ(text.substr(0, text.find(" 错误")),
              "\nChannel=3, Name=行情, \n"
              "      00: (1,新增, ) [target] SELECT * FROM md.quote\n"
              "      01: (0,未知,x) [(null)] select code from md.quote\n");
    // The line of q2 starts with the error mark in place of the indent, and h marks its hidden
    // target. What follows the comma is not compared.
    EXPECT_NE(text.find(" 错误 02: (0,没变, ) [h, "), std::string::npos) << text;
    // The second engine has no queries, so its heading, with the note that commits are disabled,
    // ends the dump.
    EXPECT_EQ(text.substr(text.find("\nChannel=4")), "\nChannel=4, Name=页面, 禁止提交\n");
}

}  // namespace
}  // namespace devtools
