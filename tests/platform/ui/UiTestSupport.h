/*
 * Gives UI tests a simulated window system and a view that shows how events travel. Input posted
 * through the backend goes by way of the window to a view, and RecordingView appends a line to a
 * vector the test supplies, so views sharing one log also show the order they were reached in. The
 * run loop and application are shared between tests, so a derived SetUp must call the base one
 * before making windows.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/RunLoop.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace platform::testing {

// A fresh headless window system with a manual clock for every test.
class HeadlessTest : public ::testing::Test {
protected:
    void SetUp() override {
        clock = std::make_shared<ManualClock>(1000);
        RunLoop::main().setClock(clock);
        backend = std::make_shared<HeadlessBackend>();
        Application::shared().reset();
        Application::shared().setBackend(backend);
    }
    void TearDown() override {
        // Leftover work runs while the manual clock is still installed; only then does the shared
        // run loop get the system clock back.
        Application::shared().reset();
        RunLoop::main().runUntilIdle();
        RunLoop::main().setClock(SystemClock::shared());
    }
    // The new window becomes key, taking that status from an earlier one. With the default frame,
    // window point (40, 50) is screen point (140, 100).
    std::shared_ptr<Window> makeWindow(Rect frame = Rect(100, 50, 400, 300)) {
        auto w = Window::create(frame);
        w->makeKeyAndOrderFront();
        return w;
    }

    std::shared_ptr<ManualClock> clock;
    std::shared_ptr<HeadlessBackend> backend;
};

// A view that records the events and notices it gets, as "name:event" lines in a shared log.
class RecordingView : public View {
public:
    RecordingView(std::string name, const Rect& frame, std::vector<std::string>* log)
        : View(frame), name_(std::move(name)), log_(log) {}

    bool handles = false;  // when false, events go on up the responder chain
    bool acceptsFocus = false;
    bool firstMouse = false;
    std::vector<Rect> drawn;

    void mouseDown(const Event& e) override {
        if (record("mouseDown")) View::mouseDown(e);
    }
    void mouseUp(const Event& e) override {
        if (record("mouseUp")) View::mouseUp(e);
    }
    void mouseDragged(const Event& e) override {
        if (record("mouseDragged")) View::mouseDragged(e);
    }
    void rightMouseDown(const Event& e) override {
        if (record("rightMouseDown")) View::rightMouseDown(e);
    }
    void scrollWheel(const Event& e) override {
        if (record("scrollWheel")) View::scrollWheel(e);
    }
    void keyDown(const Event& e) override {
        if (record("keyDown")) View::keyDown(e);
    }
    // Hover and visibility notices are logged without calling View, whatever handles says.
    void mouseEntered(const Event&) override { log_->push_back(name_ + ":entered"); }
    void mouseExited(const Event&) override { log_->push_back(name_ + ":exited"); }
    void mouseMoved(const Event& e) override { log_->push_back(name_ + ":moved"); (void)e; }
    void viewDidHide() override { log_->push_back(name_ + ":didHide"); }
    void viewDidUnhide() override { log_->push_back(name_ + ":didUnhide"); }
    bool acceptsFirstResponder() const override { return acceptsFocus; }
    bool acceptsFirstMouse(const Event*) override { return firstMouse; }
    // Paints nothing; keeps the dirty rect, in this view's own coordinates.
    void drawRect(const Rect& dirty) override { drawn.push_back(dirty); }

private:
    // Logs the event; true when it should go on up the chain.
    bool record(const char* what) {
        log_->push_back(name_ + ":" + what);
        // With handles false on nested views, one press logs "inner:mouseDown", then
        // "outer:mouseDown".
        return !handles;
    }
    std::string name_;
    // Not owned and not checked for null: it must outlive the view.
    std::vector<std::string>* log_;
};

}  // namespace platform::testing
