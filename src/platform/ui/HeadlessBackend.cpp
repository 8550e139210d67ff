/*
 * Stands in for a window system by counting presents and turning calls into events. Mouse, scroll
 * and key helpers build an Event and hand it to post, which attaches the window, records the
 * pointer and sends it through the application. Text input goes to the application directly and
 * makes no key events. The pointer is kept in screen coordinates, so one position serves all
 * windows.
 */
#include "platform/ui/HeadlessBackend.h"

#include <cstdlib>

#include "platform/graphics/Bitmap.h"
#include "platform/ui/Application.h"
#include "platform/ui/ScreenScale.h"
#include "platform/ui/Window.h"

namespace platform {

// Ignores every request except present, which only bumps the backend's counter. It holds a plain
// reference, so the backend must outlive its windows.
class HeadlessWindow : public NativeWindow {
public:
    explicit HeadlessWindow(HeadlessBackend& backend) : backend_(backend) {}
    void setFrame(const Rect&) override {}
    void setTitle(const std::string&) override {}
    void show() override {}
    void hide() override {}
    void raise() override {}
    void focus() override {}
    void present(const Bitmap&, const std::vector<Rect>&) override { ++backend_.presents_; }

private:
    HeadlessBackend& backend_;
};

HeadlessBackend::HeadlessBackend(std::vector<Screen> screens) : screens_(std::move(screens)) {
    // GDK_SCALE renders at a desktop's density without one (GDK_SCALE=2 terminal --png FILE).
    if (screens_.empty())
        screens_.push_back({Rect(0, 0, 1920, 1080), Rect(0, 25, 1920, 1055),
                            scaleFromDesktop(std::getenv("GDK_SCALE"), 0, 0), "headless"});
}

void HeadlessBackend::setScreens(std::vector<Screen> screens) {
    // An empty list keeps the current screens, yet the application is still notified. The
    // assignment comes first so that screens() already gives the new list during that call.
    if (!screens.empty()) screens_ = std::move(screens);
    Application::shared().screenParametersChanged();
}

std::unique_ptr<NativeWindow> HeadlessBackend::createWindow(Window&) {
    return std::make_unique<HeadlessWindow>(*this);
}

bool HeadlessBackend::snapshot(Window& window, const std::filesystem::path& png) {
    // Without this the file could miss changes still waiting to be drawn.
    window.displayIfNeeded();
    return window.backingBitmap().writePNG(png);
}

void HeadlessBackend::typeText(Window& window, const std::string& text) {
    Application::shared().insertText(window, text);
}

void HeadlessBackend::compose(Window& window, const std::string& marked, int cursor) {
    Application::shared().setMarkedText(window, marked, cursor);
}

void HeadlessBackend::post(Window& window, Event event) {
    // The window must already be owned by a shared_ptr, or shared_from_this throws. Any window set
    // on the event beforehand is replaced.
    event.window = std::static_pointer_cast<Window>(window.shared_from_this());
    // Stored before sending, so handlers that ask for mouseLocation get the new place. Exits are
    // left out because mouseLeavesWindow reports (-1, -1), which is not a real pointer position.
    if (event.isMouseEvent() && event.type != EventType::kMouseExited)
        mouse_ = window.convertPointToScreen(event.locationInWindow);
    Application::shared().sendEvent(event);
}

void HeadlessBackend::moveMouse(Window& window, const Point& p, uint32_t modifiers) {
    post(window, Event::mouse(EventType::kMouseMoved, p, modifiers));
}

void HeadlessBackend::mouseDown(Window& window, const Point& p, uint32_t modifiers, int clickCount) {
    // Sends a move only if the pointer is elsewhere. Comparing on screen matters when the same
    // window point is used in two windows at different places.
    if (!(mouse_ == window.convertPointToScreen(p))) moveMouse(window, p, modifiers);
    post(window, Event::mouse(EventType::kLeftMouseDown, p, modifiers, clickCount));
}

void HeadlessBackend::mouseDragged(Window& window, const Point& p, uint32_t modifiers) {
    // No separate move is sent; post updates the pointer from the drag itself.
    post(window, Event::mouse(EventType::kLeftMouseDragged, p, modifiers));
}

void HeadlessBackend::mouseUp(Window& window, const Point& p, uint32_t modifiers, int clickCount) {
    post(window, Event::mouse(EventType::kLeftMouseUp, p, modifiers, clickCount));
}

// Sends one press and release carrying the given count. A clickCount of 2 does not send the first
// click of a double click, so a test that needs it must call this twice, with 1 and then 2.
void HeadlessBackend::click(Window& window, const Point& p, uint32_t modifiers, int clickCount) {
    mouseDown(window, p, modifiers, clickCount);
    mouseUp(window, p, modifiers, clickCount);
}

void HeadlessBackend::rightMouseDown(Window& window, const Point& p, uint32_t modifiers) {
    if (!(mouse_ == window.convertPointToScreen(p))) moveMouse(window, p, modifiers);
    post(window, Event::mouse(EventType::kRightMouseDown, p, modifiers));
}

void HeadlessBackend::rightMouseUp(Window& window, const Point& p, uint32_t modifiers) {
    post(window, Event::mouse(EventType::kRightMouseUp, p, modifiers));
}

void HeadlessBackend::scroll(Window& window, const Point& p, double dx, double dy, bool precise) {
    post(window, Event::scroll(p, dx, dy, precise));
}

void HeadlessBackend::keyDown(Window& window, uint16_t keyCode, uint32_t modifiers, const std::string& characters) {
    post(window, Event::key(EventType::kKeyDown, keyCode, modifiers, characters));
}

void HeadlessBackend::keyUp(Window& window, uint16_t keyCode, uint32_t modifiers) {
    post(window, Event::key(EventType::kKeyUp, keyCode, modifiers));
}

void HeadlessBackend::mouseLeavesWindow(Window& window) {
    post(window, Event::mouse(EventType::kMouseExited, {-1, -1}));
}

}  // namespace platform
