#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/ui/Cursor.h"
#include "platform/ui/Screen.h"

namespace platform {

class Bitmap;
class Window;

// The window system's side of one top-level window.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;
    virtual void setFrame(const Rect& frameOnScreen) = 0;
    virtual void setTitle(const std::string& title) = 0;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual void raise() = 0;
    virtual void focus() = 0;
    // Puts the rendered pixels of the dirty rects (the bitmap's device pixels) on screen.
    virtual void present(const Bitmap& bitmap, const std::vector<Rect>& dirty) = 0;
    virtual void setMinimumSize(const Size& size) { (void)size; }
    // The window manager's maximised state where one handles it (none elsewhere: the window then takes
    // the visible frame itself); setting it answers false where none does.
    virtual std::optional<bool> isMaximized() const { return std::nullopt; }
    virtual bool setMaximized(bool on) { (void)on; return false; }
    // Hands the press under way to the window manager, which moves the window (edges 0) or resizes it
    // by those edges (WindowResizeEdge's bits) as it does every window; false where none runs.
    // `pressOnScreen` is where the press was: the manager moves the window by the pointer's travel since.
    virtual bool beginWindowManagerDrag(unsigned edges, const Point& pressOnScreen) {
        (void)edges;
        (void)pressOnScreen;
        return false;
    }
    virtual void setFullScreen(bool on) { (void)on; }
    // Iconifies the window where the window system can; a no-op elsewhere.
    virtual void minimize() {}
    // Whether the window system blends a window's translucent pixels over what lies beneath it.
    // Where it does not (an X display without a compositor, a window of the default visual), such
    // pixels would show black: the window draws the program's own windows beneath it first.
    virtual bool blendsTranslucency() const { return true; }
};

// A window system: the SDL one for screens, the headless one for tests.
class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual std::string name() const = 0;
    virtual std::unique_ptr<NativeWindow> createWindow(Window& window) = 0;
    virtual std::vector<Screen> screens() const = 0;
    virtual void setCursor(Cursor cursor) = 0;
    // The pointer's position in screen coordinates.
    virtual Point mouseLocation() const = 0;

    // Text input: while a text view has the keyboard the input method is on, its candidates placed at
    // the caret. Composed text arrives through Application::setMarkedText and insertText.
    virtual void startTextInput(Window& window, const Rect& caretInWindow) { (void)window; (void)caretInWindow; }
    virtual void stopTextInput() {}
    // The system clipboard's text: what the user copied last, here or in another program; none when
    // the clipboard holds no text (an image, say). Kept in memory where there is no window system.
    // Setting none empties it.
    virtual void setClipboardText(const std::optional<std::string>& text) { clipboard_ = text; }
    virtual std::optional<std::string> clipboardText() const { return clipboard_; }
    // The same for the text selected last (X's primary selection, pasted with the middle button).
    virtual void setSelectionText(const std::optional<std::string>& text) { selection_ = text; }
    virtual std::optional<std::string> selectionText() const { return selection_; }

private:
    std::optional<std::string> clipboard_, selection_;
};

}  // namespace platform
