// A small button drawn straight into a host view's own drawing (close, maximise/restore, move, chevron
// disc, back, home, further entries, messages and text buttons): a plain object that knows its rectangle
// in the host view, its glyph type, three colour sets and a target-action pair. The host forwards its
// mouse points (through XChartButtonManager) and draws the button from inside its drawing pass; the
// button itself only marks its rectangle of the host for display. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class GraphicsContext;
class View;
}  // namespace platform

namespace xbase {

class XChartButton : public platform::Object {
    HX_OBJECT(platform::Object)

    // Glyph types.
    enum Type : int64_t {
        kClose = 0,
        kShrinkLeft = 1,
        kShrinkRight = 2,
        kShrinkUp = 3,
        kShrinkDown = 4,
        kBack = 5,
        kHome = 9,
        kMoreMenu = 10,
        kMessage = 11,
        kText = 12,
        kRoundText = 13,
        kMaxRestore = 20,
        kMoveChart = 21,
    };
    // Mouse event kinds, numbered as the platform's event types.
    enum MouseKind : int64_t { kMouseDown = 1, kMouseUp = 2, kMouseMoved = 5, kMouseDragged = 6 };

    // A hidden button with a zero frame, drawing into and invalidating `view` (held weakly).
    XChartButton(int64_t type, const std::shared_ptr<platform::View>& view);
    // The same with a title for the text types; no font means "Helvetica Neue" at 13 points.
    XChartButton(int64_t type, std::string title, std::optional<platform::Font> font,
                 const std::shared_ptr<platform::View>& view);

    int64_t type() const { return type_; }
    // Replaces the glyph without redrawing.
    void modifyType(int64_t type) { type_ = type; }

    // Colour integers 0xAABBGGRR: normal, pointer over, pressed.
    void setColor(int64_t foreground, int64_t background, int64_t border);
    void setMouseOnColor(int64_t foreground, int64_t background, int64_t border);
    void setMouseDownColor(int64_t foreground, int64_t background, int64_t border);
    int64_t foreground() const { return foreground_; }
    int64_t background() const { return background_; }
    int64_t colorBorder() const { return colorBorder_; }

    // The action goes to `target` on a click with `object` (and `object1` when set) as arguments. The
    // three-argument form clears `object1`.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& object,
                   const std::shared_ptr<platform::Object>& target);
    void setAction(std::string action, const std::shared_ptr<platform::Object>& object,
                   const std::shared_ptr<platform::Object>& object1,
                   const std::shared_ptr<platform::Object>& target);
    const std::string& action() const { return action_; }
    std::shared_ptr<platform::Object> object() const { return object_.lock(); }
    std::shared_ptr<platform::Object> object1() const { return object1_.lock(); }
    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    std::shared_ptr<platform::View> superview() const { return superview_.lock(); }

    // Draws into the current graphics context; nothing when hidden or without width or height.
    void draw();
    // The title's size in the button's font, plus 6 in width.
    platform::Size sizeOfButton() const;

    // Tracks one mouse event of `kind` at `point` (host view coordinates); 1 while the pointer is over
    // the button or a press that started on it is in progress, else 0.
    int64_t isMouseOperate(int64_t kind, const platform::Point& point);

    bool isHidden() const { return isHide_; }
    void setHidden(bool hidden);
    // With `andDraw`, the old and the new rectangle are marked for display.
    void setFrame(const platform::Rect& frame, bool andDraw);
    const platform::Rect& getFrame() const { return frame_; }
    // The maximise/restore glyph draws the maximise form for state 0; no redraw.
    void setState(int64_t state) { state_ = state; }
    int64_t getState() const { return state_; }

    bool isMouseOn() const { return isMouseOn_; }
    bool isMouseDown() const { return isMouseDown_; }

    // Hides the button, clears the pointer flags and the frame.
    void resetFlags();
    // Forgets the action, `object` and target (not `object1`), then resetFlags.
    void reset();

    std::string title() const { return title_; }
    void setTitle(std::string title) { title_ = std::move(title); }
    int64_t data() const { return data_; }
    void setData(int64_t data) { data_ = data; }
    const std::optional<platform::Font>& font() const { return font_; }

    static platform::Font defaultFont();

  private:
    struct ColorSet {
        int64_t foreground, background, border;
    };
    ColorSet currentColors() const;
    void invalidate(const platform::Rect& rect) const;
    void sendAction();

    void drawWindowControl(platform::GraphicsContext& ctx) const;
    void drawShrink(platform::GraphicsContext& ctx) const;
    void drawShape(platform::GraphicsContext& ctx) const;
    void drawTextButton(platform::GraphicsContext& ctx) const;

    bool isHide_ = true;
    bool isMouseOn_ = false;
    bool isMouseDown_ = false;
    int64_t state_ = 0;
    std::string action_;
    std::weak_ptr<platform::Object> object_;
    std::weak_ptr<platform::Object> object1_;
    std::weak_ptr<platform::Object> target_;
    std::weak_ptr<platform::View> superview_;
    int64_t foreground_ = 0xFF888888;
    int64_t background_ = 0;
    int64_t colorBorder_ = 0;
    int64_t colorMouseOnForeground_ = 0xFFFFFFFF;
    int64_t colorMouseOnBackground_ = 0xFF0000FF;
    int64_t colorMouseOnBorder_ = 0xFF0000FF;
    int64_t colorMouseDownForeground_ = 0xFFFFFFFF;
    int64_t colorMouseDownBackground_ = 0xFF000099;
    int64_t colorMouseDownBorder_ = 0xFF000099;
    std::optional<platform::Font> font_;
    int64_t type_ = 0;
    platform::Rect frame_;
    std::string title_;
    int64_t data_ = 0;
};

}  // namespace xbase
