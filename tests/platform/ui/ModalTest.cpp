/*
 * Runs alerts and panels as modal windows and checks the code each run returns, the run loop's
 * mode and which windows still take input. A modal run blocks in a nested loop, so the steps that
 * answer or stop it are queued beforehand. The code passed on stopping becomes the result of the
 * innermost run. An alert can also be answered by a headless responder, which needs no queued
 * steps.
 */
#include <gtest/gtest.h>

#include "tests/platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Panel.h"

namespace platform::testing {
namespace {

// The responder is shared by all alerts and may hold references to a test's local variables.
// Clearing it after each test keeps it from answering a later test's alert with variables that are
// gone.
class ModalTest : public HeadlessTest {
protected:
    void TearDown() override {
        Alert::setHeadlessResponder(nullptr);
        HeadlessTest::TearDown();
    }
};

TEST_F(ModalTest, AHeadlessResponderAnswersAlerts) {
    Alert alert;
    alert.setMessageText("删除自选股?");
    alert.addButtonWithTitle("删除");
    alert.addButtonWithTitle("取消");
    std::string seen;
    // The returned code becomes the result of runModal, and the alert is passed in so that its
    // text can be checked.
    Alert::setHeadlessResponder([&](Alert& a) {
        seen = a.messageText();
        return kAlertSecondButtonReturn;
    });
    EXPECT_EQ(alert.runModal(), kAlertSecondButtonReturn);
    EXPECT_EQ(seen, "删除自选股?");
}

// One way to answer an alert. The name becomes part of the test's name, so it may hold only
// letters, digits and underscores; the function is called while the modal run is going on.
struct AlertAnswer {
    const char* name;
    std::function<void(HeadlessBackend&, Alert&)> answer;
    int expected;
};

class AlertAnswers : public ModalTest, public ::testing::WithParamInterface<AlertAnswer> {};

TEST_P(AlertAnswers, EndTheModalRunWithTheButtonsCode) {
    auto main = makeWindow();
    Alert alert;
    alert.setMessageText("Overwrite the file?");
    alert.setInformativeText("The old contents are lost.");
    alert.addButtonWithTitle("Overwrite");
    alert.addButtonWithTitle("Cancel");
    RunLoopMode mode = kDefaultRunLoopMode;
    RunLoop::main().post([&] {
        mode = RunLoop::main().currentMode();
        // Checked from inside the run: afterwards the modal window is null again and the alert's
        // window is hidden.
        EXPECT_EQ(Application::shared().modalWindow(), alert.window());
        EXPECT_TRUE(alert.window()->isKeyWindow());
        GetParam().answer(*backend, alert);
    });
    EXPECT_EQ(alert.runModal(), GetParam().expected);
    EXPECT_EQ(mode, kModalPanelRunLoopMode);
    EXPECT_FALSE(alert.window()->isVisible());
    EXPECT_EQ(Application::shared().modalWindow(), nullptr);
}

// Gives the view's centre in window coordinates, which is what the backend's click expects. Only
// the frame's size is used; the conversion accounts for the position.
Point centre(const View& v) { return v.convertPointToView({v.frame().width() / 2, v.frame().height() / 2}, nullptr); }

INSTANTIATE_TEST_SUITE_P(
    Table, AlertAnswers,
    ::testing::Values(
        AlertAnswer{"ClickSecond",
                    [](HeadlessBackend& b, Alert& a) { b.click(*a.window(), centre(*a.buttons()[1])); },
                    kAlertSecondButtonReturn},
        AlertAnswer{"Return", [](HeadlessBackend& b, Alert& a) { b.keyDown(*a.window(), kVK_Return); },
                    kAlertFirstButtonReturn},
        AlertAnswer{"Escape", [](HeadlessBackend& b, Alert& a) { b.keyDown(*a.window(), kVK_Escape); },
                    kAlertSecondButtonReturn}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ModalTest, AMessageOnSeveralLinesShowsEveryLine) {
    Alert alert;
    // Four lines, the second of them empty, so three should show dark pixels.
    alert.setMessageText("页面:page://a.xml\n\n 元件名:w\n元件 identify: wid");
    auto panel = alert.window();
    panel->displayIfNeeded();
    // Relies on the message being the first subview of the alert's content.
    auto message = panel->contentView()->subviews().at(0);
    const Bitmap& bitmap = panel->backingBitmap();
    // Pixels per point. The message's rectangle is in points and has to be multiplied by this
    // before it can index the bitmap.
    const double scale = bitmap.width() / panel->frame().width();
    Rect r = message->convertRectToView(message->bounds(), nullptr);
    // Bands of rows with dark (text) pixels: one per non-empty line.
    int bands = 0;
    bool inBand = false;
    // Scans only the message's rows and stops at the bitmap's edge, so other texts of the alert
    // are not counted.
    for (int y = int(r.y() * scale); y < int(r.maxY() * scale) && y < bitmap.height(); ++y) {
        bool dark = false;
        for (int x = int(r.x() * scale); x < int(r.maxX() * scale) && x < bitmap.width() && !dark; ++x) {
            Color c = bitmap.colorAt(x, y);
            // More than half opaque, and the three components together below half of their maximum
            // of 3: black gives 0 and counts, white gives 3 and does not. One such pixel makes the
            // whole row dark and ends its scan.
            dark = c.alpha() > 0.5 && c.red() + c.green() + c.blue() < 1.5;
        }
        // Counts only the step from a light row to a dark one, so a line of text many rows high
        // adds one band. The light rows between lines make the next step possible.
        if (dark && !inBand) ++bands;
        inBand = dark;
    }
    EXPECT_EQ(bands, 3);
}

TEST_F(ModalTest, OtherWindowsTakeNoClicksWhileAWindowIsModal) {
    std::vector<std::string> log;
    auto main = makeWindow(Rect(0, 0, 300, 200));
    auto behind = std::make_shared<RecordingView>("behind", Rect(0, 0, 300, 200), &log);
    behind->firstMouse = true;
    main->contentView()->addSubview(behind);
    auto panel = Panel::create(Rect(400, 100, 200, 100));
    auto inside = std::make_shared<RecordingView>("inside", Rect(0, 0, 200, 100), &log);
    panel->contentView()->addSubview(inside);
    auto floating = Panel::create(Rect(700, 100, 100, 100));
    // Exempts this panel from the block, so its view is expected in the log next to the modal
    // panel's.
    floating->setWorksWhenModal(true);
    auto tool = std::make_shared<RecordingView>("tool", Rect(0, 0, 100, 100), &log);
    tool->firstMouse = true;
    floating->contentView()->addSubview(tool);
    floating->orderFront();
    RunLoop::main().post([&] {
        // Neither this click nor the key after it may leave an entry; the log must begin with the
        // modal panel's view.
        backend->click(*main, {50, 50});
        backend->keyDown(*main, kVK_ANSI_A, 0, "a");
        backend->click(*panel, {50, 50});
        backend->click(*floating, {50, 50});
        Application::shared().stopModalWithCode(7);
    });
    EXPECT_EQ(Application::shared().runModalForWindow(panel), 7);
    EXPECT_EQ(log, (std::vector<std::string>{"inside:mouseDown", "inside:mouseUp", "tool:mouseDown", "tool:mouseUp"}));
    // The same click that was ignored during the run gets through once it is over.
    backend->click(*main, {50, 50});
    EXPECT_EQ(log.back(), "behind:mouseUp");
}

TEST_F(ModalTest, AModalWindowThatClosesWithoutStoppingEndsItsRun) {
    auto panel = Panel::create(Rect(100, 100, 200, 100));
    RunLoop::main().post([&] { panel->close(); });
    // Closing supplies no code of its own, so the run reports the abort response. A depth of 0
    // shows that no nested loop is left behind.
    EXPECT_EQ(Application::shared().runModalForWindow(panel), kModalResponseAbort);
    EXPECT_EQ(RunLoop::main().modalDepth(), 0);
}

TEST_F(ModalTest, DelayedWorkFiresDuringAModalRunByDefault) {
    auto panel = Panel::create(Rect(100, 100, 200, 100));
    bool fired = false;
    // No mode is given, so this tests the default. The timer itself stops the run, and a result of
    // 3 can come only from its having fired.
    RunLoop::main().after(30, [&] {
        fired = true;
        Application::shared().stopModalWithCode(3);
    });
    // Moves the test clock past the timer's 30 from inside the modal run.
    RunLoop::main().post([&] { clock->advance(50); });
    EXPECT_EQ(Application::shared().runModalForWindow(panel), 3);
    EXPECT_TRUE(fired);
}

TEST_F(ModalTest, NestedModalRunsStopInnermostFirst) {
    auto outer = Panel::create(Rect(100, 100, 200, 100));
    auto inner = Panel::create(Rect(150, 150, 200, 100));
    int innerCode = 0;
    RunLoop::main().post([&] {
        // Queued from within the outer run and before the inner one starts, so the inner loop
        // picks it up. Code 2 then ends only the inner run, and the code after that call goes on
        // to stop the outer run with 1.
        RunLoop::main().post([&] {
            EXPECT_EQ(Application::shared().modalWindow(), inner);
            Application::shared().stopModalWithCode(2);
        });
        innerCode = Application::shared().runModalForWindow(inner);
        Application::shared().stopModalWithCode(1);
    });
    EXPECT_EQ(Application::shared().runModalForWindow(outer), 1);
    EXPECT_EQ(innerCode, 2);
}

}  // namespace
}  // namespace platform::testing
