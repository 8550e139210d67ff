#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/KeptPictures.h"
#include "platform/ui/TitleBarView.h"

namespace platform {

class GraphicsContext;
class Menu;

// One of the three standard buttons of a borderless window that draws its own title area: close,
// miniaturise, zoom. A release inside the button acts; a press that leaves the button does nothing.
class StandardWindowButton : public View {
  public:
    enum class Kind { kClose, kMiniaturize, kZoom };
    static constexpr double kSize = 12;

    StandardWindowButton(Kind kind, const Rect& frame);
    Kind kind() const { return kind_; }
    void drawRect(const Rect& dirty) override;
    void mouseDown(const Event& e) override;
    void mouseUp(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }
    // The button's look in `dot`, drawn as paths (the view draws a kept picture of it where it can).
    static void drawDot(GraphicsContext& ctx, Kind kind, bool pressed, const Rect& dot);

  private:
    Kind kind_;
    bool pressed_ = false;
};

// An edge or corner of a borderless window that resizes it while dragged, as a live resize. The
// opposite edges stay where they are; the window's size limits hold.
class WindowResizeEdge : public WindowFrameDragView {
  public:
    enum Edge : unsigned { kLeft = 1, kTop = 2, kRight = 4, kBottom = 8 };
    static constexpr double kThickness = 4;

    WindowResizeEdge(unsigned edges, const Rect& frame);
    unsigned edges() const { return edges_; }
    unsigned windowResizeEdges() const override { return edges_; }
    void resetCursorRects() override;
    // The frame a drag by `travel` gives a window that had `start`, within the size limits.
    static Rect resizedFrame(const Rect& start, unsigned edges, const Point& travel, const Size& minSize,
                             const Size& maxSize);

  protected:
    bool beginDrag(Window& window, const Event& e) override;
    void dragBy(Window& window, const Point& travel) override;
    void endDrag(Window& window) override;

  private:
    unsigned edges_;
    Rect startFrame_;
};

// Lays the eight resize edges of a borderless window along the edges of `host` (the window's content
// view), above its other subviews, and keeps them there when the host is laid out again.
void layoutWindowResizeEdges(View& host);

// The menu bar of a window that draws its own title area: the titles of the menu's visible items in a
// row; pressing one opens its submenu below it. Hidden items, items without a submenu that have no
// action and submenus with nothing visible take no room.
class MenuBarView : public View {
  public:
    MenuBarView();
    explicit MenuBarView(const Rect& frame);

    std::shared_ptr<Menu> menu() const { return menu_; }
    void setMenu(const std::shared_ptr<Menu>& menu);
    Color textColor = Color::fromRGB255(30, 30, 30);
    Color highlightColor = Color::fromRGB255(0, 0, 0, 40);
    double fontSize = 13;
    double itemPadding = 8;
    // The colour the bar lies on, when its host paints one: the bar then paints it under its titles
    // itself, opaquely, and draws the whole through a kept picture (it is drawn at every step of a
    // live resize). Set by the host as it draws.
    std::optional<Color> groundColor;

    // The titles shown and their rects, in the bar's coordinates (for drawing, hit tests and tests).
    struct Slot {
        long index;  // in the menu
        Rect rect;
    };
    std::vector<Slot> slots() const;
    // The width the visible titles need.
    double intrinsicWidth() const;
    // Opens the submenu of the menu's item at `index` below its title (or runs its action); false when
    // nothing was there.
    bool openItemAtIndex(long index);

    void drawRect(const Rect& dirty) override;
    Rect opaqueRect() override;
    void mouseDown(const Event& e) override;
    bool acceptsFirstMouse(const Event*) override { return true; }

  private:
    void paintTitles(GraphicsContext& ctx, const std::vector<Slot>& shown);
    // A title's size in the bar's font, measured once: the bar is laid out and drawn at every step of
    // a live resize.
    Size titleSize(const std::string& title) const;

    std::shared_ptr<Menu> menu_;
    long highlighted_ = -1;
    mutable std::vector<std::pair<std::string, Size>> titleSizes_;
    mutable double titleSizesFontSize_ = 0;
    // The titles as last drawn, in slot order: one drawn again in the same font and colour keeps its
    // laid-out text (the bar is drawn at every step of a live resize).
    struct DrawnTitle {
        std::string title;
        Color colour;
        double fontSize = 0;
        AttributedString text;
    };
    std::vector<DrawnTitle> drawnTitles_;
    KeptPictures picture_{4};
};

}  // namespace platform
