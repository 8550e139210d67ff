// The self-drawn button strip of designed panels (also the tab strip of tab containers and the tool
// strip of editors): one selection mode, one of ten shapes, one of five arrangements, an optional add
// box (a search popover over the strip's query adds the chosen row) and delete boxes. A click performs
// the button's operation on its target, or sends its key/value x-action with the strip's command key.
// Layout is computed at every drawing and hit tests use the last one. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "xbase/XView.h"

namespace platform {
class BezierPath;
class Color;
class Image;
}  // namespace platform

namespace xbase {
class XActionPacket;
}

namespace xviews {

class XListSearchView;

struct XToolBarColor {
    int64_t foreground, background, selectedForeground, selectedBackground, mouseForeground, mouseBackground,
        borderColor;
};

// Schemes 0 and 10 light, any other dark; without a record, the application's defaults.
void SetXToolBarColorScheme(int64_t scheme, XToolBarColor* record);
XToolBarColor& applicationToolBarColor();

class XToolBarButtonPacket : public platform::Object {
    HX_OBJECT(platform::Object)

    XToolBarButtonPacket() = default;
    XToolBarButtonPacket(std::optional<std::string> key, std::optional<std::string> title,
                         std::shared_ptr<platform::Image> image, std::string selector,
                         std::shared_ptr<platform::Object> target);
    const std::optional<std::string>& getKey() const { return key; }
    std::shared_ptr<xbase::XActionPacket> getSendXActionPacket() const { return actionPacket; }

    bool isSelected = false;
    std::optional<std::string> key;
    std::optional<std::string> title;
    std::shared_ptr<platform::Image> image;
    std::string selector;
    // Held weakly: the target usually owns the strip (a tab view, the designer's utility pane), so a strong
    // reference kept the target, its strip and its pages alive for good.
    std::weak_ptr<platform::Object> target;
    std::shared_ptr<platform::Object> addationalObject;
    std::shared_ptr<xbase::XActionPacket> actionPacket;
    platform::Rect rect;
};

class XToolBar : public xbase::XView {
    HX_OBJECT(xbase::XView)
    using Button = std::shared_ptr<XToolBarButtonPacket>;

    enum : int64_t {
        kModeMask = 0xF,
        kModePush = 0,
        kModeSingle = 1,
        kModeMultiple = 2,
        kModeRadio = 3,
        kModeCheck = 4,
        kDrawBackground = 0x20,
        kDrawSelectedBackground = 0x40,
        kShapeMask = 0xF000,
        kArrangeMask = 0xF0000,
        kCanDelete = 0x400000,
        kCanAdd = 0x800000,
    };
    static constexpr const char* kDefaultSQL = "tree  sectorname from rd.sectortree";

    XToolBar();
    ~XToolBar() override;

    void initSql() override;
    void querySQL() override {}
    void destroy() override;
    void setColorScheme(int64_t scheme) { SetXToolBarColorScheme(scheme, &toolbarColor); }
    bool isFlipped() const override { return true; }

    // ---- buttons
    Button addButton(const std::optional<std::string>& key, const std::optional<std::string>& title,
                     const std::shared_ptr<platform::Image>& image, const std::string& selector,
                     const std::shared_ptr<platform::Object>& target);
    void removeAllButtons();
    bool removeButtonAtIndex(int64_t index);
    bool removeButtonForKey(const std::string& key);
    void resetButtons();
    // Full width: strips of 128 buttons or more work.
    int64_t getButtonsCount() const { return buttons ? static_cast<int64_t>(buttons->size()) : 0; }
    Button getButtonPacketAtIndex(int64_t index) const;
    Button buttonForKey(const std::string& key) const;
    std::optional<std::string> getButtonTitleAtIndex(int64_t index) const;
    std::optional<std::string> getButtonTitleForKey(const std::string& key) const;
    void setButtonTitle(const std::optional<std::string>& title, int64_t index);
    void setButtonTitle(const std::optional<std::string>& title, const std::string& key);
    std::shared_ptr<platform::Object> getButtonAddationalObjectAtIndex(int64_t index) const;
    std::shared_ptr<platform::Object> getButtonAddationalObjectForKey(const std::string& key) const;
    void setButtonAddationalObject(const std::shared_ptr<platform::Object>& object, int64_t index);
    void setButtonAddationalObject(const std::shared_ptr<platform::Object>& object, const std::string& key);

    // ---- activation and mouse
    void activeButtonObject(const Button& button);
    Button activeButtonAtIndex(int64_t index);
    Button activeButtonForKey(const std::string& key);
    Button activeButtonAtPoint(const platform::Point& p);
    int64_t mouseAtPoint(const platform::Point& p);
    void setMouseOnIndex(int64_t index) { mouseOnIndex = index; }
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseDragged(const platform::Event&) override {}
    // The search box's answer: a new button keyed by the chosen row.
    void doPopoverSetSelectedDataString(const Text& value, const Text& key, const Text& keyField) override;
    // A page action passed to the design panel holding the strip (the first one up its superviews), as
    // sent by the strip; false without such a panel.
    bool doZEUIAction(const std::shared_ptr<xbase::ZEUICommandPacket>& action);

    // ---- drawing
    void drawRect(const platform::Rect& dirtyRect) override;
    // Lays the buttons out as a drawing would, without drawing.
    void layoutButtons();
    static void appendHalfRoundedRect(platform::BezierPath& path, int64_t type, const platform::Rect& r,
                                      double radius);

    std::optional<std::vector<Button>> buttons;
    Button activeButton;
    platform::Rect rectAdd, rectDelete;
    bool isOnDeleteButton = false;
    std::shared_ptr<XListSearchView> xListSearchView;
    bool useSystemColorScheme = true;
    int64_t styleMask = 0x1041;
    int64_t buttonsFromSDB = 0;
    std::optional<std::string> stringFontName = "Helvetica Neue";
    int64_t pointFontSize = 13;
    int64_t mouseOnIndex = -1;
    std::optional<std::string> stringCmd = std::string();
    XToolBarColor toolbarColor;

    int64_t mode() const { return styleMask & kModeMask; }
    int64_t shape() const { return (styleMask & kShapeMask) >> 12; }
    int64_t arrange() const { return (styleMask & kArrangeMask) >> 16; }
    bool isVertical() const { return arrange() == 3 || arrange() == 4; }

  private:
    struct Layout;
    Layout computeLayout();
    void perform(const Button& button, bool sendXAction);
    void openAddBox();
    int64_t indexOf(const Button& button) const;
    void drawToolBarBackground(const platform::Rect& r);
    void drawButtonBackground(const platform::Rect& r, double radius, bool active, int64_t index);
    void drawRadio(const Button& button, const platform::Rect& r);
    void drawCheck(const Button& button, const platform::Rect& r);
    void drawAddButtonInRect(const platform::Rect& r);
    void drawDeleteButtonInRect(const platform::Rect& r, bool highlight);
};

}  // namespace xviews
