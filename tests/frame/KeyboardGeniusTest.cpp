// The code-search box headless against the loopback data server: typed keys in a main window open
// the panel under the title-bar field and search; composition, closing, font steps, choosing a row,
// the recent codes and the code display modes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <tuple>
#include <string>
#include <vector>

#include "browser/ZEUIInnerBrowser.h"
#include "browser/ZEUIWebBrowser.h"
#include "frame/ZEUIMainView.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "frame/KeyboardGeniusCodes.h"
#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyCodes.h"
#include "tests/frame/MainWindowFixture.h"
#include "tests/frame/ShellWindowTest.h"
#include "widgets/ZEMarketInfo.h"

namespace frame {
namespace {

using platform::Point;
using platform::Rect;

// Waits for what the server answers or pushes: the condition is the event itself, and the deadline
// only ends a hang, so a busy machine that answers late does not fail the test.
constexpr int64_t kGeniusServerWaitMs = 60000;

class KeyboardGenius : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        const std::string etc = browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/";
        kit.write((std::filesystem::path(etc) / "pages/menubar/menubar.xml").lexically_relative(kit.folder).string(),
                  frametest::readSource("pages/etc/pages/menubar/menubar.xml"));
        first->buildTitleBar();
        ASSERT_TRUE(kit.waitUntil([&] { return frame::statusViewOf(*first) != nullptr || drawTitle(); }));
        recentTemplate = data::ZESDBManager::getSDBManager()->sqlTempForKey("recent_code_sdb")->sqlModel;
        frame::createKeyboardGeniusWindow();
        panel = frame::KeyboardGeniusWindow();
        list = panel->listView();
    }
    void TearDown() override {
        data::ZESDBManager::getSDBManager()->registerSqlTemp(recentTemplate, std::nullopt, "recent_code_sdb");
        data::ZESDBManager::getSDBManager()->removeDataProviderForKey("recent_code_sdb");
        panel->close();
        ShellWindowTest::TearDown();
    }
    bool drawTitle() {
        first->displayIfNeeded();
        return false;
    }
    platform::HeadlessBackend& backend() { return kit.backend(); }
    void type(platform::Window& w, uint16_t code, const std::string& chars, uint32_t mods = 0) {
        backend().keyDown(w, code, mods, chars);
    }
    // The codes of the shown table once its first row is `first`.
    std::vector<std::string> rowsStartingWith(const std::string& first) {
        std::vector<std::string> out;
        kit.waitUntil(
            [&] {
                out.clear();
                auto t = list->getTablePacket();
                for (int64_t r = 0; t && r < t->tbRows; ++r)
                    out.push_back(t->getDataStringAtRow(r, "STROKE", nullptr).value_or("-"));
                return !out.empty() && out.front() == first;
            },
            kGeniusServerWaitMs);
        return out;
    }
    void writeSecurityPage() {
        const std::string page = widgets::ZEMarketInfo::getInstance().getSecurityPage();
        kit.write(std::filesystem::path(page).lexically_relative(kit.folder).string(),
                  "<page name=\"securitypage\"><view name=\"v\"/></page>");
    }
    // The address the active page was opened with (empty for none).
    std::string activeUrl() {
        auto host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(frame::ZECommonFunction::activeBrowser());
        return host ? host->url() : std::string();
    }
    std::string sentence() {
        auto q = list->getMainQueryPacket();
        const char* s = q ? q->getPhaseSentence() : nullptr;
        return s ? s : "";
    }
    // Recent codes as the recent-code provider answers them: the same query over a fixed list, and a
    // panel made anew to read them.
    void recentCodes(const std::string& quotedList) {
        auto manager = data::ZESDBManager::getSDBManager();
        manager->registerSqlTemp("QSELECT zelkcode,name FROM md.quote collect(" + quotedList + ") LATENCY(1000)",
                                 std::nullopt, "recent_code_sdb");
        manager->removeDataProviderForKey("recent_code_sdb");
        auto recent = manager->dataProviderForKey("recent_code_sdb");
        ASSERT_TRUE(kit.waitUntil([&] {
            auto t = recent->getTablePacket();
            return t && t->tbRows > 0;
        }));
        frame::createKeyboardGeniusWindow();
        panel = frame::KeyboardGeniusWindow();
        list = panel->listView();
    }
    std::string recentTemplate;
    std::shared_ptr<frame::ZEUIKeyboardGeniusWindow> panel;
    std::shared_ptr<frame::ZEUIKeyboardGeniusView> list;
};

TEST_F(KeyboardGenius, TypingInAMainWindowOpensThePanelUnderTheFieldAndSearches) {
    auto field = frame::statusViewOf(*first);
    ASSERT_TRUE(field);
    EXPECT_FALSE(panel->isVisible());
    type(*first, platform::kVK_ANSI_Minus, "-");
    EXPECT_FALSE(panel->isVisible());
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->isKeyWindow());
    const Rect R = field->convertRectToView(field->bounds(), nullptr);
    EXPECT_EQ(panel->frame(),
              Rect(first->frame().x() + R.x() - 44, first->frame().y() + R.maxY() + 1, 360, 330));
    EXPECT_EQ(list->stringValue(), "6");
    // The server's order: code prefixes in catalogue order.
    EXPECT_NE(sentence().find("SEARCH '6'"), std::string::npos) << sentence();
    const std::vector<std::string> six = rowsStartingWith("600000.SH");
    ASSERT_GE(six.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(six.begin(), six.begin() + 3),
              (std::vector<std::string>{"600000.SH", "600001.SH", "600002.SH"}));
    EXPECT_EQ(list->recentRows(), 0);
    // Typing goes on in the panel: "60", then the field is drawn with the text.
    backend().typeText(*panel, "0");
    EXPECT_EQ(list->inputSave(), "60");
    EXPECT_NE(sentence().find("SEARCH '60'"), std::string::npos) << sentence();
    kit::snapshot(*panel, "keyboardgenius/panel.png");
    kit::snapshot(*first, "keyboardgenius/window.png");
    // A panel the user resized keeps its size at the next opening.
    type(*panel, platform::kVK_Escape, "\x1b");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list->stringValue(), "");
    panel->setFrame(Rect(panel->frame().origin, {400, 300}));
    type(*first, platform::kVK_ANSI_Period, ".");
    EXPECT_EQ(panel->frame().size, platform::Size(400, 300));
    EXPECT_EQ(list->stringValue(), ".");
}

// The keyboard moved to another main window while a code was being typed: the search starts anew at
// that window's field, and the field it left shows no half-typed code (digits were split between two
// windows' fields).
TEST_F(KeyboardGenius, TypingMovedToAnotherWindowStartsAnewAtItsField) {
    auto second = mgr().createWindow(nullptr, {}, true);
    ASSERT_TRUE(second);
    second->buildTitleBar();
    ASSERT_TRUE(kit.waitUntil([&] {
        second->displayIfNeeded();
        return frame::statusViewOf(*second) != nullptr;
    }));
    auto field1 = frame::statusViewOf(*first), field2 = frame::statusViewOf(*second);
    ASSERT_TRUE(field1 && field2 && field1 != field2);
    first->makeKeyAndOrderFront();
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_TRUE(panel->isVisible());
    EXPECT_EQ(list->stringValue(), "6");
    const std::optional<std::string> shownBefore = field1->string();
    second->makeKeyAndOrderFront();
    type(*second, platform::kVK_ANSI_0, "0");
    EXPECT_EQ(list->stringValue(), "0") << "the code typed in the first window went on in the second";
    EXPECT_EQ(list->statusView(), field2);
    EXPECT_FALSE(field1->string()) << "the first window's field keeps " << field1->string().value_or("")
                                   << " (it showed " << shownBefore.value_or("(none)") << ")";
    type(*panel, platform::kVK_Escape, "\x1b");
    second->close();
}

// A keystroke dirties the input band only; the rows are drawn again when the answer comes.
TEST_F(KeyboardGenius, AKeystrokeRedrawsTheInputBandUntilTheAnswer) {
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_FALSE(rowsStartingWith("600000.SH").empty());
    panel->displayIfNeeded();
    ASSERT_TRUE(panel->dirtyRects().empty());
    backend().typeText(*panel, "0");
    const Rect band = list->convertRectToView(Rect(0, 0, list->bounds().width(), list->inputBandHeight()), nullptr);
    ASSERT_FALSE(panel->dirtyRects().empty());
    for (const Rect& r : panel->dirtyRects()) EXPECT_TRUE(band.contains(r)) << r.y() << " " << r.height();
}

// Each answer redraws the rows below the band, the band keeps what the keystroke drew: the panel as the
// keystrokes, answers and a font step left it is the panel drawn whole.
TEST_F(KeyboardGenius, TheBandAndRowsAsAnswersLeaveThemAreThePanelDrawnWhole) {
    auto pixels = [&] {
        const platform::Bitmap& b = panel->backingBitmap();
        std::vector<uint32_t> out;
        for (int y = 0; y < b.height(); ++y)
            for (int x = 0; x < b.width(); ++x) out.push_back(b.pixel(x, y));
        return out;
    };
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_FALSE(rowsStartingWith("600000.SH").empty());
    panel->displayIfNeeded();
    for (const char* typed : {"0", "0", "0", "1"}) {
        backend().typeText(*panel, typed);
        panel->displayIfNeeded();  // the band, before the answer
    }
    ASSERT_FALSE(rowsStartingWith("600010.SH").empty());
    auto drawnWhole = [&] {
        panel->displayIfNeeded();
        const std::vector<uint32_t> left = pixels();
        list->setNeedsDisplay(true);
        panel->displayIfNeeded();
        return left == pixels();
    };
    EXPECT_TRUE(drawnWhole()) << "the band or the rows were left stale";
    type(*panel, platform::kVK_ANSI_KeypadPlus, "+", platform::kModifierCommand);
    EXPECT_TRUE(drawnWhole()) << "a font step left the band stale";
    type(*panel, platform::kVK_Escape, "\x1b");
}

TEST_F(KeyboardGenius, RecentCodesMoveUpAndAnEmptyAnswerShowsThem) {
    recentCodes("'000001.SZ'");
    type(*first, platform::kVK_ANSI_0, "0");
    backend().typeText(*panel, "00001");
    // "000001" finds the index 000001.SH first; the browsed 000001.SZ agrees with it and moves up.
    const std::vector<std::string> found = rowsStartingWith("000001.SZ");
    ASSERT_GE(found.size(), 2u);
    EXPECT_EQ(found[0], "000001.SZ");
    EXPECT_EQ(found[1], "000001.SH");
    EXPECT_EQ(list->recentRows(), 1);
    // Nothing matches: the recent codes, none drawn as recent.
    backend().typeText(*panel, "ZZZ");
    EXPECT_TRUE(kit.waitUntil([&] {
        auto t = list->getTablePacket();
        return t && t->tbRecordSize == genius::kRecentRecordSize && t->tbRows == 1 &&
               t->getDataStringAtRow(0, "STROKE", nullptr) == "000001.SZ";
    }));
    EXPECT_EQ(list->recentRows(), 0);
}

TEST_F(KeyboardGenius, CompositionShowsMarkedTextAndSearchesTheCommittedText) {
    type(*first, platform::kVK_ANSI_P, "p");
    backend().typeText(*panel, "");  // nothing committed yet
    backend().compose(*panel, "ing'an", 6);
    EXPECT_TRUE(list->hasMarkedText());
    EXPECT_EQ(list->stringValue(), "ping'an");
    EXPECT_EQ(list->inputSave(), "ping'an");  // the whole line, composition included
    // Return during a composition belongs to the input method: no row is chosen.
    type(*panel, platform::kVK_Return, "\r");
    EXPECT_TRUE(panel->isVisible());
    kit::snapshot(*panel, "keyboardgenius/composing.png");
    backend().typeText(*panel, "平安");
    EXPECT_FALSE(list->hasMarkedText());
    EXPECT_EQ(list->stringValue(), "p平安");
    EXPECT_EQ(list->inputSave(), "p平安");
    EXPECT_NE(sentence().find("SEARCH 'p平安'"), std::string::npos) << sentence();
}

TEST_F(KeyboardGenius, EscapeCloseButtonDeactivationAndAutoHideClose) {
    // Escape: hidden, input cleared, the field back to its placeholder.
    type(*first, platform::kVK_ANSI_A, "a");
    type(*panel, platform::kVK_Escape, "\x1b");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list->stringValue(), "");
    EXPECT_FALSE(frame::statusViewOf(*first)->string());

    // The close button keeps the input and gives the focus back to the main window.
    type(*first, platform::kVK_ANSI_B, "b");
    panel->displayIfNeeded();
    const Point close = list->convertPointToView(Point{list->rectClose().midX(), list->rectClose().midY()}, nullptr);
    backend().click(*panel, close);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_EQ(list->stringValue(), "b");

    // Leaving the application hides it; coming back shows it again.
    platform::Application::shared().activateIgnoringOtherApps(true);
    type(*first, platform::kVK_ANSI_C, "c");
    EXPECT_EQ(list->stringValue(), "bc");
    platform::Application::shared().deactivate();
    EXPECT_FALSE(panel->isVisible());
    platform::Application::shared().activateIgnoringOtherApps(true);
    EXPECT_TRUE(panel->isVisible());

    // An auto-hiding field: losing the focus hides the panel and forgets the input.
    frame::statusViewOf(*first)->autohidden = true;
    panel->makeKeyAndOrderFront();
    first->makeKeyAndOrderFront();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list->stringValue(), "");
}

TEST_F(KeyboardGenius, CommandKeypadPlusAndMinusStepTheFontBetween9And48) {
    type(*first, platform::kVK_ANSI_1, "1");
    const uint32_t cmd = platform::kModifierCommand;
    type(*panel, platform::kVK_ANSI_KeypadPlus, "+");  // without Command: typing, not a size step
    EXPECT_EQ(list->pointFontSize(), 15);
    type(*panel, platform::kVK_ANSI_KeypadPlus, "+", cmd);
    EXPECT_EQ(list->pointFontSize(), 16);
    EXPECT_EQ(list->inputBandHeight(), 30);
    for (int i = 0; i < 40; ++i) type(*panel, platform::kVK_ANSI_KeypadPlus, "+", cmd);
    EXPECT_EQ(list->pointFontSize(), 48);
    for (int i = 0; i < 50; ++i) type(*panel, platform::kVK_ANSI_KeypadMinus, "-", cmd);
    EXPECT_EQ(list->pointFontSize(), 9);
}

TEST_F(KeyboardGenius, EnterOpensTheSecurityPageAndRecordsTheCode) {
    writeSecurityPage();
    type(*first, platform::kVK_ANSI_6, "6");
    backend().typeText(*panel, "00001");
    ASSERT_EQ(rowsStartingWith("600001.SH").front(), "600001.SH");
    type(*panel, platform::kVK_Return, "\r");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(list->stringValue(), "");
    EXPECT_TRUE(first->isKeyWindow());
    ASSERT_TRUE(kit.waitUntil([&] {
        auto host =
            std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(frame::ZECommonFunction::activeBrowser());
        return host && host->url().find("ZelkCode=600001.SH") != std::string::npos &&
               host->url().find("zelktype") != std::string::npos;
    }));
}

// Return before the answer for the typed code waits for that answer and chooses in it: the answer of
// the shorter text committed before (its first row 600000.SH) is not taken for it.
TEST_F(KeyboardGenius, EnterBeforeTheAnswerChoosesInTheAnswerForTheTypedCode) {
    writeSecurityPage();
    type(*first, platform::kVK_ANSI_6, "6");
    backend().typeText(*panel, "0000");
    backend().typeText(*panel, "1");  // while "60000" is still under way
    type(*panel, platform::kVK_Return, "\r");
    EXPECT_TRUE(panel->isVisible()) << "chosen before the answer";
    ASSERT_TRUE(kit.waitUntil([&] { return activeUrl().find("ZelkCode=") != std::string::npos; },
                              kGeniusServerWaitMs))
        << "nothing opened";
    EXPECT_NE(activeUrl().find("ZelkCode=600001.SH"), std::string::npos) << activeUrl();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_FALSE(list->enterHeld());
    EXPECT_EQ(list->stringValue(), "");
    EXPECT_TRUE(first->isKeyWindow());
}

// After an early Return, what the user does next, or a failed search, drops the choice: the answer, when
// it comes, opens nothing, and the panel stays as that left it.
TEST_F(KeyboardGenius, AnEarlyEnterIsDroppedByWhatFollowsIt) {
    writeSecurityPage();
    const std::string home = activeUrl();
    struct Case {
        const char* what;
        std::function<void()> act;
        bool shown;
    } const cases[] = {
        {"a keystroke", [&] { backend().typeText(*panel, "2"); }, true},
        {"Delete", [&] { type(*panel, platform::kVK_Delete, "\x7f"); }, true},
        {"Escape", [&] { type(*panel, platform::kVK_Escape, "\x1b"); }, false},
        {"the close button",
         [&] {
             backend().click(*panel, list->convertPointToView(
                                         Point{list->rectClose().midX(), list->rectClose().midY()}, nullptr));
         },
         false},
        {"the main window taking the keys", [&] { first->makeKeyAndOrderFront(); }, true},
        {"no link", [&] { list->getMainQueryPacket()->queryEngine()->queryFail(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        list->escapeInput();
        type(*first, platform::kVK_ANSI_6, "6");
        backend().typeText(*panel, "00001");
        panel->displayIfNeeded();
        type(*panel, platform::kVK_Return, "\r");
        ASSERT_TRUE(list->enterHeld());
        auto query = list->getMainQueryPacket();
        const uint64_t answers = query->deliveries();
        c.act();
        EXPECT_FALSE(list->enterHeld());
        ASSERT_TRUE(kit.waitUntil([&] { return query->deliveries() > answers; }, kGeniusServerWaitMs));
        EXPECT_EQ(panel->isVisible(), c.shown);
        EXPECT_EQ(activeUrl(), home);
    }
}

// A web page whose address carries a code takes the chosen security itself: no page opens over it.
TEST_F(KeyboardGenius, EnterInAWebPageWithACodeSwitchesItsCode) {
    type(*first, platform::kVK_ANSI_6, "6");
    backend().typeText(*panel, "00001");
    const auto rows = rowsStartingWith("600001.SH");
    ASSERT_FALSE(rows.empty());
    // The web page comes to the front while the panel is open (keys in a web page go to the page).
    auto tab = first->mainView()->doNewTabWebView();
    ASSERT_TRUE(tab);
    auto web = std::dynamic_pointer_cast<browser::ZEUIWebBrowser>(tab->getAppView(false));
    ASSERT_TRUE(web);
    web->navigate("http://127.0.0.1:9/quote.html?ZelkCode=600000.SH&x=1");
    ASSERT_EQ(frame::ZECommonFunction::activeBrowser(), web);
    type(*panel, platform::kVK_Return, "\r");
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(web->url(), "http://127.0.0.1:9/quote.html?ZelkCode=600001.SH&x=1");
    EXPECT_EQ(frame::ZECommonFunction::activeBrowser(), web);
}

// The code chosen with Enter goes up on the shared timer; the recent-code provider the box holds open
// shows it from the server's push, and the box lists it as a recent code.
TEST_F(KeyboardGenius, AChosenCodeIsReadBackByTheOpenRecentProvider) {
    writeSecurityPage();
    auto recent = data::ZESDBManager::getSDBManager()->dataProviderForKey("recent_code_sdb");
    ASSERT_TRUE(recent);
    ASSERT_TRUE(kit.waitUntil([&] { return recent->getTablePacket() != nullptr; }, kGeniusServerWaitMs));
    ASSERT_EQ(recent->numberOfRows(), 0);
    type(*first, platform::kVK_ANSI_6, "6");
    backend().typeText(*panel, "00002");
    ASSERT_EQ(rowsStartingWith("600002.SH").front(), "600002.SH");
    type(*panel, platform::kVK_Return, "\r");
    ASSERT_TRUE(kit.waitUntil([&] { return recent->numberOfRows() == 1; }, kGeniusServerWaitMs))
        << "rows shown: " << recent->numberOfRows();
    EXPECT_EQ(recent->getTablePacket()->getDataStringAtRow(0, "zelkcode", nullptr).value_or(""), "600002.SH");
    // An answer without rows shows the recent codes.
    type(*first, platform::kVK_ANSI_Z, "Z");
    backend().typeText(*panel, "ZZ");
    EXPECT_TRUE(kit.waitUntil(
        [&] {
            auto t = list->getTablePacket();
            return t && t->tbRecordSize == genius::kRecentRecordSize && t->tbRows == 1 &&
                   t->getDataStringAtRow(0, "STROKE", nullptr) == "600002.SH";
        },
        kGeniusServerWaitMs));
}

// A shown table of hand-made rows: STROKE (with a code-type text after its NUL), DATA and TYPE.
std::shared_ptr<connection::ZHFCTableBasePacket> chosenRows(
    const std::vector<std::tuple<std::string, std::string, int16_t>>& rows) {
    auto t = genius::createRecentKey(nullptr, 0);
    std::vector<connection::DBTableField> fields(t->pTbField(), t->pTbField() + t->tbFields);
    std::vector<uint8_t> records(rows.size() * genius::kRecentRecordSize, 0);
    for (size_t i = 0; i < rows.size(); ++i) {
        uint8_t* r = records.data() + i * genius::kRecentRecordSize;
        const auto& [stroke, data, type] = rows[i];
        std::memcpy(r, stroke.data(), std::min<size_t>(stroke.size(), 64));
        std::memcpy(r + 164, data.data(), std::min<size_t>(data.size(), 256));
        std::memcpy(r + 420, &type, 2);
    }
    t->setLocalTable(std::move(fields), genius::kRecentRecordSize, std::move(records));
    return t;
}

TEST_F(KeyboardGenius, TheChosenRowsAddress) {
    using std::string_literals::operator""s;
    list->setTbDataPacket(chosenRows({{"600000.SH\0A"s, "", 0},
                                      {"F10", "etc/pages/a.xml?x=1&gobackurl=true&y=2&gobackurl=true", 1},
                                      {"F11", "etc/pages/b.xml?gobackurl=true", 1},
                                      {"600000.SH", "", 2}}));
    struct Case {
        int64_t row;
        bool command;
        std::string address;
    } const cases[] = {
        // The active page (the home tab, page type 1) asks for the minute view.
        {0, false,
         widgets::ZEMarketInfo::getInstance().getSecurityPage() +
             "?ZelkCode=600000.SH&zelktype=A&pagetype=1&script=activeview('f5m')&pagescript=activeview('minute')"},
        {1, true, "etc/pages/a.xml?x=1&y=2"},
        {2, true, "etc/pages/b.xml?gobackurl=true"},
        {3, false, ""},  // neither a security nor a command: nothing opens
    };
    for (const Case& c : cases) {
        list->cursorRow = c.row;
        bool command = false;
        std::string stroke;
        EXPECT_EQ(list->addressForCursorRow(&command, &stroke), c.address) << c.row;
        EXPECT_EQ(command, c.command) << c.row;
    }
}

TEST_F(KeyboardGenius, ADoubleClickOnACommandRowOpensItsAddress) {
    kit.write("pages/etc/pages/cmd.xml", "<page name=\"cmd\"><view name=\"v\"/></page>");
    const std::string etc = browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/";
    kit.write((std::filesystem::path(etc) / "pages/cmd.xml").lexically_relative(kit.folder).string(),
              "<page name=\"cmd\"><view name=\"v\"/></page>");
    type(*first, platform::kVK_ANSI_F, "f");
    list->setTbDataPacket(chosenRows({{"F99", "etc/pages/cmd.xml?k=1&gobackurl=true", 1}}));
    panel->displayIfNeeded();
    const Point row = list->convertPointToView({50, list->rectList().y() + 5}, nullptr);
    backend().click(*panel, row, 0, 1);
    backend().click(*panel, row, 0, 2);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(first->isKeyWindow());
    EXPECT_TRUE(kit.waitUntil([&] {
        auto host =
            std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(frame::ZECommonFunction::activeBrowser());
        return host && host->url().find("cmd.xml?k=1") != std::string::npos &&
               host->url().find("gobackurl") == std::string::npos;
    }));
}

TEST_F(KeyboardGenius, DraggingTheTitleBarOverTheFieldDoesNotMoveTheWindow) {
    auto field = frame::statusViewOf(*first);
    ASSERT_TRUE(field);
    const Rect f = field->convertRectToView(field->bounds(), nullptr);
    const Rect before = first->frame();
    const Point start{f.x() + 20, f.midY()};
    backend().mouseDown(*first, start);
    backend().mouseDragged(*first, {start.x + 40, start.y + 30});
    backend().mouseUp(*first, {start.x + 40, start.y + 30});
    EXPECT_EQ(first->frame(), before);
    // A press on the field opens the panel with the input it holds, the field drawn pushed.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(field->fieldState(), frame::ZEUIKeyboardGeniusStatusView::kPushed);
    type(*panel, platform::kVK_Escape, "\x1b");
    EXPECT_EQ(field->fieldState(), frame::ZEUIKeyboardGeniusStatusView::kNormal);
}

TEST_F(KeyboardGenius, CodeDisplayModesDrawBadgeAndCodeInTheirOrder) {
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_FALSE(rowsStartingWith("600000.SH").empty());
    // Ink in a stretch of the first row: badge borders are blue (command colours for rows without a
    // type), code text is black.
    struct Ink {
        int blue = 0, dark = 0;
    };
    auto inkIn = [&](double x0, double x1) {
        list->setNeedsDisplay(true);
        panel->displayIfNeeded();
        Ink ink;
        const double y0 = list->inputBandHeight(), y1 = y0 + double(list->rowHeight());
        for (double y = y0 + 1; y < y1 - 1; ++y)
            for (double x = x0; x < x1; ++x) {
                const Point p = list->convertPointToView({x, y}, nullptr);
                const uint32_t c = panel->backingBitmap().pixel(int(p.x), int(p.y));
                const int r = c & 0xff, g = (c >> 8) & 0xff, b = (c >> 16) & 0xff;
                if (b > r + 60 && b > g + 60) ++ink.blue;
                if (r < 80 && g < 80 && b < 80) ++ink.dark;
            }
        return ink;
    };
    // Badge then code: the badge at the cell's start, the code behind it.
    Ink start = inkIn(0, 40);
    EXPECT_GT(start.blue, 20);
    EXPECT_EQ(start.dark, 0);
    // Code then badge: the code at the start, the badge further right.
    list->doChangeKeyMode(genius::kCodeThenBadge);
    start = inkIn(0, 40);
    EXPECT_EQ(start.blue, 0);
    EXPECT_GT(start.dark, 20);
    EXPECT_GT(inkIn(120, 200).blue, 20);
    kit::snapshot(*panel, "keyboardgenius/codethenbadge.png");
    // As received: no badge anywhere in the row.
    list->doChangeKeyMode(genius::kCodeAsReceived);
    EXPECT_EQ(inkIn(0, 200).blue, 0);
    kit::snapshot(*panel, "keyboardgenius/asreceived.png");
    list->doChangeKeyMode(genius::kBadgeThenCode);
}

// The title-bar field's text, typed or placeholder, stands in the middle of its box: the ink of its
// first glyphs is as far from the box's top as from its bottom.
TEST_F(KeyboardGenius, TheFieldsTextIsCentredInItsBox) {
    auto field = frame::statusViewOf(*first);
    ASSERT_TRUE(field);
    const Rect R = field->convertRectToView(field->bounds().insetBy(1, 1), nullptr);
    // Rows [top, bottom) holding ink (far from the fill at the box's right end) in columns [x0, x1).
    auto inkRows = [&](double x0, double x1, const char* png) {
        panel->displayIfNeeded();  // the panel hands the field its input as it draws
        field->setNeedsDisplay(true);
        kit::snapshot(*first, std::string("keyboardgenius/") + png);
        const platform::Bitmap& shot = first->backingBitmap();
        const uint32_t fill = shot.pixel(int(R.maxX()) - 4, int(R.midY()));
        auto far = [&](uint32_t c) {
            int d = 0;
            for (int k = 0; k < 24; k += 8) d += std::abs(int((c >> k) & 0xff) - int((fill >> k) & 0xff));
            return d > 150;
        };
        int top = -1, bottom = -1;
        for (int y = int(R.minY()) + 1; y < int(R.maxY()) - 1; ++y)
            for (int x = int(R.x() + x0); x < int(R.x() + x1); ++x)
                if (far(shot.pixel(x, y))) {
                    if (top < 0) top = y;
                    bottom = y + 1;
                    break;
                }
        return std::pair<int, int>(top, bottom);
    };
    // The placeholder behind the magnifier: its first two characters.
    const double side = R.height() - 10, text = R.height() / 2 + 6 + side + 8;
    auto [top, bottom] = inkRows(text, text + 28, "field-placeholder.png");
    ASSERT_GE(top, 0) << "no placeholder drawn";
    EXPECT_NEAR(top - R.minY(), R.maxY() - bottom, 2.0) << "placeholder ink rows " << top << ".." << bottom
                                                        << " in the box " << R.minY() << ".." << R.maxY();
    type(*first, platform::kVK_ANSI_6, "6");
    backend().typeText(*panel, "0");
    ASSERT_EQ(list->inputSave(), "60");
    // The typed text: its first digit.
    std::tie(top, bottom) = inkRows(R.height() / 2, R.height() / 2 + 8, "field-typed.png");
    ASSERT_GE(top, 0) << "no text drawn";
    EXPECT_NEAR(top - R.minY(), R.maxY() - bottom, 2.0) << "text ink rows " << top << ".." << bottom
                                                        << " in the box " << R.minY() << ".." << R.maxY();
    type(*panel, platform::kVK_Escape, "\x1b");
}

// Rows of the answer alternate their background; the slots below the last row stay plain, so that
// a short answer does not look like a list of empty rows.
TEST_F(KeyboardGenius, OnlyRowsOfTheAnswerAreStriped) {
    // The background at the right end of the slots 0 .. n-1 (no text there).
    auto slotColours = [&](int n) {
        list->setNeedsDisplay(true);
        panel->displayIfNeeded();
        std::vector<uint32_t> out;
        for (int r = 0; r < n; ++r) {
            const double y = list->inputBandHeight() + double(list->rowHeight()) * (r + 0.5);
            const Point p = list->convertPointToView({list->bounds().width() - 30, y}, nullptr);
            out.push_back(panel->backingBitmap().pixel(int(p.x), int(p.y)));
        }
        return out;
    };
    type(*first, platform::kVK_ANSI_6, "6");
    ASSERT_GE(rowsStartingWith("600000.SH").size(), 4u);
    const std::vector<uint32_t> many = slotColours(4);
    EXPECT_NE(many[1], many[2]) << "the rows of the answer are not striped";
    EXPECT_EQ(many[1], many[3]);
    backend().typeText(*panel, "00001");
    ASSERT_EQ(rowsStartingWith("600001.SH").size(), 1u);
    kit::snapshot(*panel, "keyboardgenius/one-row.png");
    const std::vector<uint32_t> one = slotColours(6);
    EXPECT_EQ(one[1], many[2]) << "an empty slot under the answer is not the plain background";
    for (size_t r = 2; r < one.size(); ++r) EXPECT_EQ(one[r], one[1]) << "slot " << r << " is striped";
    type(*panel, platform::kVK_Escape, "\x1b");
}

}  // namespace
}  // namespace frame
