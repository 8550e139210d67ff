#pragma once

#include <filesystem>
#include <vector>

#include "platform/ui/Event.h"
#include "platform/ui/WindowBackend.h"

namespace platform {

class Window;

// A window system without a display: windows render into their off-screen bitmaps only. Tests drive
// it with injected events, which go through Application::sendEvent like real ones, and with a manual
// clock on the run loop. Its default screen takes GDK_SCALE's density, as a desktop would.
class HeadlessBackend : public WindowBackend {
public:
    explicit HeadlessBackend(std::vector<Screen> screens = {});

    std::string name() const override { return "headless"; }
    std::unique_ptr<NativeWindow> createWindow(Window& window) override;
    std::vector<Screen> screens() const override { return screens_; }
    // New screens (another density, say), as a display change brings them: windows follow at once.
    void setScreens(std::vector<Screen> screens);
    void setCursor(Cursor cursor) override { cursor_ = cursor; }
    Point mouseLocation() const override { return mouse_; }

    Cursor currentCursor() const { return cursor_; }
    // How many times windows were presented (a display pass reached the "screen").
    int presentCount() const { return presents_; }

    // Renders what is pending and writes the window's pixels as PNG.
    static bool snapshot(Window& window, const std::filesystem::path& png);

    // Event injection, in window coordinates. The mouse helpers move the pointer first, as a real
    // pointer would (so tracking areas see the move).
    void moveMouse(Window& window, const Point& p, uint32_t modifiers = 0);
    void mouseDown(Window& window, const Point& p, uint32_t modifiers = 0, int clickCount = 1);
    void mouseDragged(Window& window, const Point& p, uint32_t modifiers = 0);
    void mouseUp(Window& window, const Point& p, uint32_t modifiers = 0, int clickCount = 1);
    void click(Window& window, const Point& p, uint32_t modifiers = 0, int clickCount = 1);
    void rightMouseDown(Window& window, const Point& p, uint32_t modifiers = 0);
    void rightMouseUp(Window& window, const Point& p, uint32_t modifiers = 0);
    void scroll(Window& window, const Point& p, double dx, double dy, bool precise = true);
    void keyDown(Window& window, uint16_t keyCode, uint32_t modifiers = 0, const std::string& characters = {});
    void keyUp(Window& window, uint16_t keyCode, uint32_t modifiers = 0);
    void mouseLeavesWindow(Window& window);
    // Text input as an input method delivers it: committed text, and a composition in progress
    // (cursor in characters). typeText commits directly, as typing without an input method does.
    void typeText(Window& window, const std::string& text);
    void compose(Window& window, const std::string& marked, int cursor);
    void startTextInput(Window& window, const Rect& caretInWindow) override {
        (void)window;
        textInput_ = true;
        caret_ = caretInWindow;
    }
    void stopTextInput() override { textInput_ = false; }
    bool textInputActive() const { return textInput_; }
    const Rect& textInputRect() const { return caret_; }
    // Any event, completed with the window.
    void post(Window& window, Event event);

private:
    friend class HeadlessWindow;
    std::vector<Screen> screens_;
    Cursor cursor_ = Cursor::kArrow;
    Point mouse_;
    int presents_ = 0;
    bool textInput_ = false;
    Rect caret_;
};

}  // namespace platform
