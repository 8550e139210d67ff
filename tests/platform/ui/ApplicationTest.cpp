/*
 * Tests the application object's event monitors, activation and termination, along with run-loop
 * timers and the phases of wheel gestures. The fixture gives each test a window with a recording
 * view and a recording delegate, so that the order of calls can be compared as a list of strings.
 * Input comes through the headless backend and time from a clock moved by hand; where an effect
 * waits for the run loop, the test turns the loop before checking.
 */
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Panel.h"
#include "platform/ui/ScrollGesture.h"

#include "UiTestSupport.h"

using namespace platform;
using namespace platform::testing;

namespace {

// Notes each callback in the order it arrives. The reply can be changed between calls to steer the
// next termination request.
struct RecordingDelegate : ApplicationDelegate {
    std::vector<std::string> log;
    TerminateReply reply = TerminateReply::kTerminateNow;
    void applicationWillFinishLaunching() override { log.push_back("willFinish"); }
    void applicationDidFinishLaunching() override { log.push_back("didFinish"); }
    void applicationDidBecomeActive() override { log.push_back("active"); }
    void applicationDidResignActive() override { log.push_back("resign"); }
    void applicationDidChangeScreenParameters() override { log.push_back("screens"); }
    TerminateReply applicationShouldTerminate() override {
        log.push_back("should");
        return reply;
    }
    void applicationWillTerminate() override { log.push_back("willTerminate"); }
};

class ApplicationTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow();
        view = std::make_shared<RecordingView>("v", Rect(0, 0, 400, 300), &log);
        view->handles = true;
        window->contentView()->addSubview(view);
        delegate = std::make_shared<RecordingDelegate>();
        Application::shared().setDelegate(delegate);
    }
    std::shared_ptr<Window> window;
    // Filled by the view; the delegate keeps its own list, so input and application callbacks are
    // compared separately.
    std::vector<std::string> log;
    std::shared_ptr<RecordingView> view;
    std::shared_ptr<RecordingDelegate> delegate;
};

}  // namespace

TEST_F(ApplicationTest, LocalMonitorsChangeOrSwallowEventsAndGlobalOnesSeeThemAfter) {
    Application& app = Application::shared();
    std::vector<std::string> seen;
    int swallow = app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kLeftMouseDown), [&](const Event& e) {
        seen.push_back("local");
        // Returning no event swallows a double click; returning a copy lets the press go on.
        return e.clickCount == 2 ? std::nullopt : std::optional<Event>(e);
    });
    app.addLocalMonitorForEventsMatchingMask(eventMaskFromType(EventType::kKeyDown), [&](const Event& e) {
        Event changed = e;
        // Every key becomes Escape here, and the global monitor must report that code although the
        // test presses A.
        changed.keyCode = kVK_Escape;
        return std::optional<Event>(changed);
    });
    // Both presses reach this monitor, even the swallowed one: in the expected list the first
    // "global:1" stands before the second "local".
    app.addGlobalMonitorForEventsMatchingMask(kEventMaskAny, [&](const Event& e) {
        seen.push_back("global:" + std::to_string(int(e.type)) + (e.isKeyEvent() ? ":" + std::to_string(e.keyCode) : ""));
    });

    backend->mouseDown(*window, {10, 10}, 0, 2);  // swallowed: the view never hears it
    EXPECT_TRUE(log.empty());
    backend->mouseDown(*window, {10, 10});
    EXPECT_EQ(log, std::vector<std::string>{"v:mouseDown"});
    app.removeMonitor(swallow);
    backend->keyDown(*window, kVK_ANSI_A);
    // The helper moves the pointer there first (type 5).
    EXPECT_EQ(seen, (std::vector<std::string>{"global:5", "local", "global:1", "local", "global:1",
                                              "global:10:" + std::to_string(kVK_Escape)}));
}

TEST_F(ApplicationTest, LaunchActivationAndPanelsThatHideOnDeactivate) {
    Application& app = Application::shared();
    std::vector<std::string> notices;
    // The empty name takes in notifications of any name, so the exact comparison at the end also
    // fails on an unexpected extra one.
    auto token = NotificationCenter::defaultCenter().addObserverForName("", nullptr,
                                                                        [&](const Notification& n) { notices.push_back(n.name); });
    app.finishLaunching();
    auto panel = Panel::create(Rect(0, 0, 100, 100));
    panel->setHidesOnDeactivate(true);
    panel->orderFront();

    app.windowSystemFocusChanged(true);
    // Focus moving between our own windows: lost, then gained before the loop turns.
    app.windowSystemFocusChanged(false);
    app.windowSystemFocusChanged(true);
    // The loss of focus takes effect only when the loop turns, and by then the gain has cancelled
    // it. The three calls together leave one "active" and no "resign" in the log.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(app.isActive());
    EXPECT_TRUE(panel->isVisible());

    // Nothing regains focus before the loop turns this time, so the application deactivates; the
    // panel hides while the ordinary window stays.
    app.windowSystemFocusChanged(false);
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(app.isActive());
    EXPECT_FALSE(panel->isVisible());
    EXPECT_TRUE(window->isVisible());
    app.activateIgnoringOtherApps();
    // Activation alone brings the panel back, with no second orderFront and no turn of the loop.
    EXPECT_TRUE(panel->isVisible());
    app.screenParametersChanged();

    EXPECT_EQ(delegate->log, (std::vector<std::string>{"willFinish", "didFinish", "active", "resign", "active", "screens"}));
    EXPECT_EQ(notices, (std::vector<std::string>{kApplicationDidFinishLaunchingNotification, kApplicationDidBecomeActiveNotification,
                                                 kApplicationDidResignActiveNotification, kApplicationDidBecomeActiveNotification,
                                                 kApplicationDidChangeScreenParametersNotification}));
    // The observer writes to a vector local to this test, so it must be gone before the test
    // returns.
    NotificationCenter::defaultCenter().removeObserver(token);
}

TEST_F(ApplicationTest, TerminateAsksTheDelegateFirst) {
    Application& app = Application::shared();
    int handled = 0;
    // Called when a termination goes through, so a count of 0 means it was refused or is still
    // waiting.
    app.setTerminateHandler([&] { ++handled; });
    delegate->reply = TerminateReply::kTerminateCancel;
    app.terminate();
    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(window->isClosed());
    delegate->reply = TerminateReply::kTerminateLater;
    app.terminate();
    EXPECT_EQ(handled, 0);
    // The late answer completes the pending request without asking the delegate again, which is
    // why the log holds two "should" entries for two terminate calls.
    app.replyToApplicationShouldTerminate(true);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(window->isClosed());
    EXPECT_EQ(delegate->log, (std::vector<std::string>{"should", "should", "willTerminate"}));
}

TEST_F(ApplicationTest, TimerFireRunsNowAndEndsOnlyOneShotTimers) {
    int oneShot = 0, repeating = 0;
    auto once = RunLoop::main().addTimer(1000, false, [&](Timer&) { ++oneShot; });
    auto every = RunLoop::main().addTimer(1000, true, [&](Timer&) { ++repeating; });
    once->fire();
    every->fire();
    EXPECT_FALSE(once->isValid());
    EXPECT_TRUE(every->isValid());
    // The one-shot timer was used up by fire and stays at 1; the repeating one adds its regular
    // turn to the manual one and reaches 2.
    clock->advance(1000);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(oneShot, 1);
    EXPECT_EQ(repeating, 2);
    // The callback refers to a local counter, so the timer must not run after the test ends.
    every->invalidate();
}

TEST_F(ApplicationTest, PreciseWheelStepsFormAGestureThatEndsWhenTheyPause) {
    ScrollGesture gesture(150);
    std::vector<Event> ended;
    auto step = [&](bool precise) {
        Event e = Event::scroll({10, 10}, 0, -4, precise);
        // A pause brings no input event of its own, so the gesture hands its closing event to this
        // callback.
        gesture.annotate(e, [&](Event end) { ended.push_back(end); });
        return e.phase;
    };
    EXPECT_EQ(step(false), kEventPhaseNone);  // a plain wheel
    EXPECT_EQ(step(true), kEventPhaseBegan);
    // 100 is short of the 150 pause, so the next step continues the gesture; a further 150 without
    // a step ends it.
    clock->advance(100);
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(step(true), kEventPhaseChanged);
    EXPECT_TRUE(ended.empty());
    clock->advance(150);
    RunLoop::main().runUntilIdle();
    // An ASSERT, because the lines below index the first element.
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].phase, kEventPhaseEnded);
    // The closing event only marks the end; it must not scroll any further.
    EXPECT_EQ(ended[0].scrollingDeltaY, 0);
    EXPECT_EQ(step(true), kEventPhaseBegan);
}
