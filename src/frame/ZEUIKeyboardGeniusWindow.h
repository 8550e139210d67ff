// The entry to the code search: the title-bar search field (page widget "keyboardgenius"), the one
// floating panel that holds the code-search list, and the start keys of the main windows.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Panel.h"
#include "widgets/ZEUIView.h"

namespace frame {

class ZEUIKeyboardGeniusView;

class ZEUIMainWindow;

class ZEUIKeyboardGeniusStatusView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    enum State : int { kNormal = 1, kHovered = 2, kPushed = 3 };

    ZEUIKeyboardGeniusStatusView();
    // The input to show; none shows the placeholder and returns the field to normal.
    void setString(const std::optional<std::string>& text);
    const std::optional<std::string>& string() const { return stringInput_; }
    int fieldState() const { return state_; }

    bool autohidden = false;
    bool hiddentitle = false;
    std::optional<platform::Color> searchcolor, fillcolor;

    void drawRect(const platform::Rect& dirtyRect) override;
    // Narrower than its search mark and a few characters (a narrow window squeezes it): not shown,
    // not clicked.
    static constexpr double kLeastWidth = 90;
    bool squeezed() const { return bounds().width() < kLeastWidth; }
    std::shared_ptr<platform::View> hitTest(const platform::Point& pointInSuperview) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    // The four colours (0xAABBGGRR) drawn now: fill, fore, search, border.
    struct Colors {
        uint32_t fill, fore, search, border;
    };
    Colors currentColors();

  private:
    std::optional<std::string> stringInput_;
    int state_ = kNormal;
};

class ZEUIKeyboardGeniusWindow : public platform::Panel {
    HX_OBJECT(platform::Panel)

    static std::shared_ptr<ZEUIKeyboardGeniusWindow> create(const platform::Rect& contentRect);
    // Floating, with the list as content, its query set up, mouse moves received.
    void initContentView();
    std::shared_ptr<ZEUIKeyboardGeniusView> listView() const;

    void setInputChar(const std::string& text, const std::shared_ptr<platform::Window>& target,
                      const std::shared_ptr<platform::View>& firstResponder,
                      const std::shared_ptr<ZEUIKeyboardGeniusStatusView>& statusView);
    void enterInput();
    void escapeInput();
    void deleteInput();
    void resignKeyWindow() override;
    bool canBecomeKeyWindow() const override { return true; }

  protected:
    using platform::Panel::Panel;
};

// The application's one code-search panel (made at launch; none before).
std::shared_ptr<ZEUIKeyboardGeniusWindow> KeyboardGeniusWindow();
// Makes the panel (10, 10, 100, 100, never shown yet) and installs the main windows' start-key opener.
void createKeyboardGeniusWindow();
// Letters, digits and ".".
bool IsKeyboardGeniusStartKey(const std::string& text);
// Places the panel under the main window's search field, shows and focuses it, and searches the text.
void ShowKeyboardGenius(const std::string& text, const std::shared_ptr<platform::Window>& window,
                        const std::shared_ptr<platform::View>& view);
// The field a main window shows (the one that drew last).
std::shared_ptr<ZEUIKeyboardGeniusStatusView> statusViewOf(const frame::ZEUIMainWindow& window);

}  // namespace frame
