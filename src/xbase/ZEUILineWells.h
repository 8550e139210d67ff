// Line width and line style wells: a swatch with a preview line and a drop-down arrow that opens a
// chooser of nine rows in the shell's shared popover, and the nine-entry dash table that chart tools and
// the property grid draw their lines with. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/ui/View.h"

namespace xbase {

// The chooser: nine rows in an 8-point inset, row 0 at the top; the chosen row filled blue, the row
// under the mouse lit. Subclasses draw a row's line and map a clicked row to their value.
class ZEUILineChooserBase : public platform::View {
    HX_OBJECT(platform::View)
  public:
    bool isFlipped() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    // Target kept weakly; also clears the row under the mouse.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    int64_t rowUnderMouse() const { return mouseOn_; }

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event& event) override;
    void mouseMoved(const platform::Event& event) override;

  protected:
    // 9 - (py + y'/2 - r/2) / r for a height in the view.
    double rowPosition(double py) const;
    virtual int64_t chosenRow() const = 0;
    virtual void choose(double rowPosition) = 0;
    virtual void strokeRow(int64_t row, double x0, double x1, double y) const = 0;

  private:
    std::string action_;
    std::weak_ptr<platform::Object> target_;
    int64_t mouseOn_ = -1;
};

class ZEUILineWidthView : public ZEUILineChooserBase {
    HX_OBJECT(ZEUILineChooserBase)
  public:
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    int64_t lineWidthMouseOn() const { return rowUnderMouse(); }

  protected:
    int64_t chosenRow() const override { return static_cast<int64_t>(lineWidth_) - 1; }
    void choose(double rowPosition) override;
    void strokeRow(int64_t row, double x0, double x1, double y) const override;

  private:
    double lineWidth_ = 1;
};

class ZEUILineStyleView : public ZEUILineChooserBase {
    HX_OBJECT(ZEUILineChooserBase)
  public:
    int64_t lineStyle() const { return lineStyle_; }
    void setLineStyle(int64_t s) { lineStyle_ = s; }
    int64_t lineStyleMouseOn() const { return rowUnderMouse(); }

  protected:
    int64_t chosenRow() const override { return lineStyle_; }
    void choose(double rowPosition) override;
    void strokeRow(int64_t row, double x0, double x1, double y) const override;

  private:
    int64_t lineStyle_ = 0;
};

// The well: background, a preview line in the square at the left, a frame and a drop-down arrow.
class ZEUILineWellBase : public platform::View {
    HX_OBJECT(platform::View)
  public:
    bool isFlipped() const override { return false; }
    // Target kept weakly.
    void setAction(std::string action, const std::shared_ptr<platform::Object>& target);
    int64_t foreground() const { return foreground_; }
    void setForeground(int64_t c) { foreground_ = c; }
    int64_t background() const { return background_; }
    void setBackground(int64_t c) { background_ = c; }

    void drawRect(const platform::Rect& dirty) override;
    void mouseDown(const platform::Event&) override { popover(); }
    // Opens the chooser below the well in the shared popover, 120 x 180, without animation.
    void popover();

  protected:
    virtual double previewWidth() const = 0;
    // Creates the chooser on first use and hands it the well's value and action.
    virtual std::shared_ptr<ZEUILineChooserBase> prepareChooser() = 0;
    // Performs the well's action with the well as its argument.
    void notifyTarget();

  private:
    std::string action_;
    std::weak_ptr<platform::Object> target_;
    int64_t foreground_ = 0xFF000000;
    int64_t background_ = 0xFFFFFFFF;
};

class ZEUILineWidthWell : public ZEUILineWellBase {
    HX_OBJECT(ZEUILineWellBase)
  public:
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double w) { lineWidth_ = w; }
    // The chooser's action: takes its width and tells the target.
    void doLineWidthChanged();
    std::shared_ptr<ZEUILineWidthView> lineWidthView() const { return lineWidthView_; }

  protected:
    double previewWidth() const override { return lineWidth_; }
    std::shared_ptr<ZEUILineChooserBase> prepareChooser() override;

  private:
    double lineWidth_ = 1;
    std::shared_ptr<ZEUILineWidthView> lineWidthView_;
};

class ZEUILineStyleWell : public ZEUILineWellBase {
    HX_OBJECT(ZEUILineWellBase)
  public:
    int64_t lineStyle() const { return lineStyle_; }
    void setLineStyle(int64_t s) { lineStyle_ = s; }
    void doLineStyleChanged();
    std::shared_ptr<ZEUILineStyleView> lineStyleView() const { return lineStyleView_; }

    // The dash lengths of a style (0 ... 8; any other counts as 0, solid) scaled by max(1, width): the
    // entry count goes to `count`, the lengths into one process-wide buffer of five that the next call
    // overwrites.
    static const double* getLineDashWithStyle(int64_t style, double width, int64_t* count);

  protected:
    double previewWidth() const override { return 1; }
    std::shared_ptr<ZEUILineChooserBase> prepareChooser() override;

  private:
    int64_t lineStyle_ = 0;
    std::shared_ptr<ZEUILineStyleView> lineStyleView_;
};

}  // namespace xbase
