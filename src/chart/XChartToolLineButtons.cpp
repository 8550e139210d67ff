/*
 * Runs a strip of drawn buttons that belong to a chart view rather than being views themselves.
 * The box lays them out with setFrame, which has to come before drawing or mouse input means
 * anything, and offers each mouse point to every button's hittest. A button tracks its own hover
 * and opens its own well or list popover, while mouseUp in the box carries out commands on the
 * chart and the active line. A well's change travels from the well to the button's handler, into
 * dataInteger, through sendAction to the box's handler of the same name, and on to the active
 * line. Links to the chart and to action targets are weak, so each use locks them first and does
 * nothing when they are gone.
 */
#include "chart/XChartToolLineButtons.h"

#include <array>
#include <cmath>

#include "platform/ui/Actions.h"
#include "chart/ChartDrawText.h"
#include "chart/ChartScale.h"
#include "chart/ToolLineKinds.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLinesList.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "platform/RunLoop.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Popover.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TrackingArea.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUIDrawObject.h"
#include "xbase/ZEUILineWells.h"

namespace chart {

using platform::BezierPath;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;
using ObjectPtr = std::shared_ptr<platform::Object>;

// These names are what hittest hands to the wells as their actions, so renaming a selector here
// means changing the matching string there too.
HX_CLASS(XChartToolLineButton) {
    using B = XChartToolLineButton;
    c.declare({
        method("doColorChanged:", &B::doColorChanged),
        method("doLineStyleChanged:", &B::doLineStyleChanged),
        method("doLineWidthChanged:", &B::doLineWidthChanged),
        method("reset", &B::reset),
    });
}

// The three change selectors are the ones initWithView gives to the colour, style and width
// buttons, which then call them by name through performSelector.
HX_CLASS(XChartToolLineButtons) {
    using B = XChartToolLineButtons;
    c.declare({
        method("doColorChanged:", &B::doColorChanged),
        method("doLineStyleChanged:", &B::doLineStyleChanged),
        method("doLineWidthChanged:", &B::doLineWidthChanged),
        method("enableButton:withStatus:", &B::enableButton),
    });
}

namespace {

platform::Color Colour(int64_t c) { return DeviceColor(uint64_t(c)); }
const platform::Font& BoxFont() { return ChartFont("Helvetica Neue", 12); }

// One popover serves the lists of all buttons. It is returned by reference so that the first
// opening can create it in place; until then it is null.
std::shared_ptr<platform::Popover>& SharedListPopover() {
    static std::shared_ptr<platform::Popover> popover;
    return popover;
}

// Strokes a polyline in the icon's frame given in unit coordinates (0..1 across, 0..1 up).
void Stroke(GraphicsContext& ctx, const Rect& r, std::initializer_list<Point> unit) {
    BezierPath path;
    bool first = true;
    for (Point u : unit) {
        // For an icon starting at x = 3 and 18 wide, a unit x of 0.5 lands at 3 + 0.5 * 18 = 12.
        const Point p{r.minX() + u.x * r.width(), r.minY() + u.y * r.height()};
        if (first)
            path.moveTo(p);
        else
            path.lineTo(p);
        first = false;
    }
    ctx.strokePath(path);
}

// Sets a letter in the lower right corner of the icon. The font is 0.55 of the icon's height but
// at least 7: a height of 18 gives 9.9, while a height of 10 would give 5.5 and is raised to 7.
void Letter(GraphicsContext& ctx, const Rect& r, const char* text, int64_t color) {
    const auto& font = ChartFont("Helvetica Neue", std::max(7.0, r.height() * 0.55));
    const platform::Size s = ChartTextSize(text, font);
    DrawChartText(ctx, text, font, Colour(color), {r.maxX() - s.width, r.minY(), s.width, s.height});
}

}  // namespace

// ---- one button

XChartToolLineButton::XChartToolLineButton(int64_t t, int64_t f, std::string ttl,
                                           const std::shared_ptr<XChartView>& view)
    : type(t), flags(f), title(std::move(ttl)), chartView_(view) {}

// Null once the chart view has gone, so callers test the result before adding subviews or opening
// a popover.
std::shared_ptr<platform::View> XChartToolLineButton::hostView() const { return chartView_.lock(); }

// The target is held weakly: the box owns its buttons and is also their target, and a strong link
// back would keep both alive for good.
void XChartToolLineButton::setAction(std::string action, const ObjectPtr& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("XChartToolLineButton", target.get(), action_);
}

// Passes the button itself as the only argument, and the receiver reads the new value from its
// dataInteger. A button without an action, or whose target has gone, stays silent.
// shared_from_this requires that the button is owned by a shared_ptr.
void XChartToolLineButton::sendAction() {
    auto target = target_.lock();
    if (!target || action_.empty()) return;
    const std::array<platform::Value, 1> args{platform::Value(shared_from_this())};
    target->performSelector(action_, args);
}

// The wells are hidden but kept, so the next release on the button reuses them instead of building
// new ones.
void XChartToolLineButton::reset() {
    mouseOn = 0;
    if (colorWell) colorWell->setHidden(true);
    if (lineStyleWell) lineStyleWell->setHidden(true);
    if (lineWidthWell) lineWidthWell->setHidden(true);
}

void XChartToolLineButton::setHidden(bool hidden) {
    hidden_ = hidden;
    // Clearing the hover here matters because a hidden button no longer takes the point: without
    // it, showing the button again could bring back an old highlight.
    if (hidden) reset();
}

// Returns 1 when the box has something to repaint or act on. The first contact is spent on
// lighting the button, whatever the operation; wells and the list open only on a release that
// finds the button already lit. Moves and presses on a lit button return 0.
int64_t XChartToolLineButton::hittest(Point p, int64_t operate) {
    if (!hidden_ && Holds(frame, p)) {
        if (mouseOn == 0) {
            mouseOn = 1;
            return 1;
        }
        if (operate != kUp) return 0;
        auto view = hostView();
        switch (type) {
            case kColor:
                if (!colorWell) {
                    colorWell = std::make_shared<xbase::ZEUIColorWell>();
                    if (view) view->addSubview(colorWell);
                }
                // Over the button where it stands now (the chart may have been resized).
                colorWell->setFrame(frame);
                // The well is shown and loaded with the button's current value on every opening,
                // since dataInteger may have been replaced by another active line since the last
                // one.
                colorWell->setHidden(false);
                colorWell->setColor(dataInteger);
                colorWell->setTarget(shared_from_this());
                colorWell->setAction("doColorChanged:");
                colorWell->popoverColorWithAnimates(0);
                return 1;
            case kLineStyle:
            case kLineWidth: {
                // The style and width wells differ only in their value and action, so the shared
                // base pointer carries the placing, colouring and opening below.
                std::shared_ptr<xbase::ZEUILineWellBase> well;
                if (type == kLineStyle) {
                    if (!lineStyleWell) lineStyleWell = std::make_shared<xbase::ZEUILineStyleWell>();
                    lineStyleWell->setLineStyle(dataInteger);
                    lineStyleWell->setAction("doLineStyleChanged:", shared_from_this());
                    well = lineStyleWell;
                } else {
                    if (!lineWidthWell) lineWidthWell = std::make_shared<xbase::ZEUILineWidthWell>();
                    lineWidthWell->setLineWidth(double(dataInteger));
                    lineWidthWell->setAction("doLineWidthChanged:", shared_from_this());
                    well = lineWidthWell;
                }
                // Testing the superview rather than the moment of creation means a well made while
                // there was no view is still attached on a later release.
                if (!well->superview() && view) view->addSubview(well);
                well->setFrame(frame);
                well->setHidden(false);
                well->setForeground(foreground);
                well->setBackground(background);
                well->setNeedsDisplay(true);
                well->popover();
                return 1;
            }
            case kName:
                if (view)
                    popoverToolLinesListView(frame, {kListWidth, kListHeight}, 3, view);
                return 1;
            // The remaining types open nothing themselves. The 1 tells mouseUp in the box that
            // this button was released on, and the command is carried out there.
            default:
                return 1;
        }
    }
    // Reached when the point is outside the frame or the button is hidden. Only the step from lit
    // to unlit counts as a change, so a button that was not lit costs no repaint.
    if (mouseOn != 0) {
        mouseOn = 0;
        return 1;
    }
    return 0;
}

// If the sender is not a colour well, dataInteger keeps its old value but the action is still
// sent. The style and width handlers work the same way.
void XChartToolLineButton::doColorChanged(const ObjectPtr& well) {
    if (auto w = std::dynamic_pointer_cast<xbase::ZEUIColorWell>(well)) dataInteger = w->color();
    sendAction();
}

void XChartToolLineButton::doLineStyleChanged(const ObjectPtr& well) {
    if (auto w = std::dynamic_pointer_cast<xbase::ZEUILineStyleWell>(well)) dataInteger = w->lineStyle();
    sendAction();
}

void XChartToolLineButton::doLineWidthChanged(const ObjectPtr& well) {
    if (auto w = std::dynamic_pointer_cast<xbase::ZEUILineWidthWell>(well))
        dataInteger = int64_t(std::floor(w->lineWidth()));
    sendAction();
}

std::shared_ptr<platform::Popover> XChartToolLineButton::toolLinesPopover() { return SharedListPopover(); }

// Builds the scroll view and its list on the first call and keeps them for later ones. The chart
// must be alive for that first call, otherwise nothing opens; later calls only refresh the size
// and contents.
void XChartToolLineButton::popoverToolLinesListView(const Rect& rect, platform::Size size, int64_t edge,
                                                    const std::shared_ptr<platform::View>& view) {
    if (!toolLinesList) {
        auto chart = chartView_.lock();
        if (!chart) return;
        toolLinesList = std::make_shared<platform::ScrollView>();
        toolLinesList->setFrame({0, 0, size.width, size.height});
        toolLinesList->setHasVerticalScroller(true);
        toolLinesList->setHasHorizontalScroller(false);
        toolLinesList->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
        toolLinesListView = std::make_shared<XChartToolLinesList>(chart);
        toolLinesListView->setFrame({0, 0, size.width, size.height});
        // Hover drives the row icons: the list wants every move over it.
        toolLinesListView->addTrackingArea(std::make_shared<platform::TrackingArea>(
            Rect{}, platform::TrackingArea::kMouseMoved | platform::TrackingArea::kActiveAlways |
                        platform::TrackingArea::kInVisibleRect,
            toolLinesListView));
        toolLinesList->setDocumentView(toolLinesListView);
    }
    auto& popover = SharedListPopover();
    if (!popover) popover = std::make_shared<platform::Popover>();
    // The popover may still be showing, perhaps with another button's list, so it is closed before
    // its content and size are replaced.
    if (popover->isShown()) popover->close();
    toolLinesList->setHidden(false);
    toolLinesList->setFrame({0, 0, size.width, size.height});
    popover->setContentView(toolLinesList);
    popover->setContentSize(size);
    popover->setAnimates(false);
    popover->setBehavior(platform::PopoverBehavior::kTransient);
    toolLinesListView->setNeedsDisplay(true);
    popover->showRelativeToRect(rect, view, platform::RectEdge(int(edge)));
}

// Closes the shared popover whichever button's list it shows, unlike destroy, which first checks
// that the content is its own.
void XChartToolLineButton::closeToolLinesListPopoverView() {
    if (auto& popover = SharedListPopover(); popover && popover->isShown()) popover->close();
}

// Takes down what the button put on screen, then drops its links to the chart and target, after
// which sendAction and the name popover do nothing.
void XChartToolLineButton::destroy() {
    if (toolLinesListView) toolLinesListView->destroy();
    // The popover is shared, so it is closed only while it holds this button's list; another box's
    // open list is left alone.
    if (auto& popover = SharedListPopover(); popover && toolLinesList && popover->contentView() == toolLinesList)
        popover->close();
    // The three wells have different types, so each is converted to a plain view pointer for one
    // loop to handle. Wells that were never opened are null and skipped.
    for (const std::shared_ptr<platform::View>& well :
         {std::shared_ptr<platform::View>(colorWell), std::shared_ptr<platform::View>(lineStyleWell),
          std::shared_ptr<platform::View>(lineWidthWell)})
        if (well) well->removeFromSuperview();
    chartView_.reset();
    target_.reset();
}

// Paints the glyph first, then the drop-down frame and triangle, then the hover frame on top. The
// save and restore pair keeps the colours and line widths set here from reaching the next button.
void XChartToolLineButton::draw() {
    auto* ctx = GraphicsContext::current();
    if (hidden_ || !ctx) return;
    const Rect icon = frame.insetBy(3, 3);
    ctx->save();
    drawGlyph(icon);
    if (flags & kDropDown) {
        ctx->setStrokeColor(Colour(borderColor));
        ctx->setLineWidth(1);
        // A stroke of width 1 is centred on its path, so the inset of 0.5 keeps the whole line
        // inside the frame.
        ctx->strokeRect(frame.insetBy(0.5, 0.5));
        // With a frame 39 wide and 24 high at x = 0, left is 39 - 12 + 1 = 28 and mid is 32, so
        // the triangle spans 29 to 35. Its base is above its tip, so it points down.
        const double left = frame.maxX() - frame.height() / 2 + 1, mid = left + 4, y = frame.midY();
        BezierPath tri;
        tri.moveTo({mid - 3, y + 1.5});
        tri.lineTo({mid + 3, y + 1.5});
        tri.lineTo({mid, y - 1.5});
        tri.close();
        ctx->setFillColor(Colour(foreground));
        ctx->fillPath(tri);
    }
    // hittest lights separators like any other type, so they are excluded here to keep a hover
    // frame off them.
    if (type != kSeparator && mouseOn) {
        ctx->setStrokeColor(Colour(foreground));
        ctx->setLineWidth(1);
        ctx->strokeRect(frame.insetBy(0.5, 0.5));
        if (flags & kDivider) {
            const double x = frame.maxX() - (frame.height() / 2 + 2);
            ctx->strokeLine({x, frame.minY()}, {x, frame.maxY()});
        }
    }
    ctx->restore();
}

// Call this only from draw, which has already checked that there is a current context. What
// dataInteger means depends on the type: a colour, a line style, a line width, a locked flag or a
// text alignment.
void XChartToolLineButton::drawGlyph(const Rect& icon) {
    GraphicsContext& ctx = *GraphicsContext::current();
    const platform::Color fg = Colour(foreground);
    ctx.setStrokeColor(fg);
    ctx.setFillColor(fg);
    ctx.setLineWidth(1);
    // Drop-down buttons keep their glyph left of the triangle strip.
    Rect g = icon;
    // Makes the glyph area as wide as it is high. A frame 39 by 24 gives an icon 33 by 18, and the
    // width is cut to 24 - 6 = 18, which ends well short of the triangle.
    if (flags & kDropDown) g.size.width = std::max(0.0, frame.height() - 6);
    switch (type) {
        case kSeparator:
            ctx.setStrokeColor(Colour(borderColor));
            ctx.strokeLine({frame.midX(), frame.minY() + frame.height() * 0.15},
                           {frame.midX(), frame.minY() + frame.height() * 0.85});
            break;
        case kClose: {
            const platform::Size s = ChartTextSize(title, BoxFont());
            DrawChartText(ctx, title, BoxFont(), fg, {frame.minX(), frame.midY() - s.height / 2, frame.width(), s.height},
                          platform::TextAlignment::kCenter);
            break;
        }
        case kText: {
            const platform::Size s = ChartTextSize(title, BoxFont());
            const auto align = dataInteger == 1   ? platform::TextAlignment::kCenter
                               : dataInteger == 2 ? platform::TextAlignment::kRight
                                                  : platform::TextAlignment::kLeft;
            DrawChartText(ctx, title, BoxFont(), fg, {icon.minX(), frame.midY() - s.height / 2, icon.width(), s.height},
                          align);
            break;
        }
        case kShowHideAll:  // a monitor
            ctx.strokeRect({g.minX() + 1.5, g.minY() + g.height() * 0.3, g.width() - 3, g.height() * 0.6});
            Stroke(ctx, g, {{0.5, 0.3}, {0.5, 0.12}});
            Stroke(ctx, g, {{0.25, 0.1}, {0.75, 0.1}});
            break;
        case kDelete:
            xbase::ZEUIDrawObject::drawTrashBin(frame, 0, foreground, background);
            break;
        case kLock:
            xbase::ZEUIDrawObject::drawLocked(frame, 0, dataInteger != 0 ? 1 : 0, foreground, background);
            break;
        case kColor:
            ctx.setFillColor(platform::Color::fromInt(uint32_t(dataInteger)));
            ctx.fillRect(g.insetBy(1, 1));
            ctx.setStrokeColor(Colour(borderColor));
            ctx.strokeRect(g.insetBy(0.5, 0.5));
            break;
        case kLineStyle: {
            int64_t count = 0;
            const double* dash = xbase::ZEUILineStyleWell::getLineDashWithStyle(dataInteger, 1, &count);
            BezierPath line = BezierPath::line({g.minX(), g.midY()}, {g.maxX(), g.midY()});
            // A style with no dash entries leaves the path solid. The array belongs to the well
            // class, so its entries are copied into a vector.
            if (count > 0) line.setLineDash(std::vector<double>(dash, dash + count), 0);
            ctx.strokePath(line);
            break;
        }
        case kLineWidth:
            // A width of 0 is still drawn as 1, and a large one is capped at the glyph's height.
            // std::clamp needs the upper bound to be no less than the lower, so the glyph must be
            // at least 1 high, which takes a box at least 11 high.
            ctx.setLineWidth(std::clamp<double>(double(dataInteger), 1, g.height()));
            ctx.strokeLine({g.minX(), g.midY()}, {g.maxX(), g.midY()});
            break;
        case kProperty:  // a property sheet
            ctx.strokeRect({g.minX() + 2.5, g.minY() + 0.5, g.width() - 5, g.height() - 1});
            for (double f : {0.3, 0.5, 0.7}) Stroke(ctx, g, {{0.3, f}, {0.7, f}});
            break;
        // Wider than the square glyph area: a frame 144 by 24 leaves 144 - 12 - 6 = 126 for the
        // text, which starts at 3 and ends at 129, before the triangle at 134.
        case kName: {
            const std::string text = nameText();
            const platform::Size s = ChartTextSize(text, BoxFont());
            DrawChartText(ctx, text, BoxFont(), fg,
                          {icon.minX(), frame.midY() - s.height / 2, frame.width() - frame.height() / 2 - 6, s.height});
            break;
        }
        case kMoveChart:  // a four-way arrow, filled when on
            // Apart from the hover frame, this fill is the only sign of the switch's state, and of
            // all the types only this one draws its status.
            if (status == 1) {
                ctx.setFillColor(Colour(foreground).withAlpha(0.3));
                ctx.fillRect(frame.insetBy(1, 1));
            }
            Stroke(ctx, g, {{0.5, 0.05}, {0.5, 0.95}});
            Stroke(ctx, g, {{0.05, 0.5}, {0.95, 0.5}});
            Stroke(ctx, g, {{0.35, 0.8}, {0.5, 0.95}, {0.65, 0.8}});
            Stroke(ctx, g, {{0.35, 0.2}, {0.5, 0.05}, {0.65, 0.2}});
            Stroke(ctx, g, {{0.2, 0.35}, {0.05, 0.5}, {0.2, 0.65}});
            Stroke(ctx, g, {{0.8, 0.35}, {0.95, 0.5}, {0.8, 0.65}});
            break;
        default:
            if (type >= kGroupFirst && type <= kGroupLast) drawGroupGlyph(g);
            break;
    }
}

// Asks the chart afresh on each draw instead of using the button's title, so a renamed, changed or
// removed line shows at the next repaint. Without a chart the text is the one for no lines.
std::string XChartToolLineButton::nameText() const {
    auto chart = chartView_.lock();
    if (auto line = chart ? chart->getActiveToolLine() : nullptr)
        return line->getToolLineName() + (line->getChangeFlag() ? " * " : "");
    if (const int64_t n = chart ? chart->getAllToolLinesCount() : 0; n > 0)
        return "总共" + std::to_string(n) + "条画线";
    return "还没有画线！";
}

// The types 11 to 20 are the tool groups from the box's button table, so a new group needs a case
// here as well as an entry there. Apart from the letters, points are fractions of the glyph area,
// so the drawings scale with the box.
void XChartToolLineButton::drawGroupGlyph(const Rect& g) {
    GraphicsContext& ctx = *GraphicsContext::current();
    switch (type) {
        case 11:  // a line
            Stroke(ctx, g, {{0.1, 0.15}, {0.9, 0.85}});
            break;
        case 12:  // a mark: an up arrow
            Stroke(ctx, g, {{0.5, 0.1}, {0.5, 0.9}});
            Stroke(ctx, g, {{0.25, 0.6}, {0.5, 0.9}, {0.75, 0.6}});
            break;
        case 13:  // golden-section levels with a G
            for (double f : {0.15, 0.45, 0.85}) Stroke(ctx, g, {{0.05, f}, {0.6, f}});
            Letter(ctx, g, "G", foreground);
            break;
        case 14:  // time lines with a T
            for (double f : {0.1, 0.3, 0.6}) Stroke(ctx, g, {{f, 0.05}, {f, 0.95}});
            Letter(ctx, g, "T", foreground);
            break;
        case 15:  // parallels
            Stroke(ctx, g, {{0.05, 0.35}, {0.7, 0.95}});
            Stroke(ctx, g, {{0.3, 0.05}, {0.95, 0.65}});
            break;
        case 16:  // an angle fan
            for (Point end : {Point{0.95, 0.95}, Point{0.95, 0.6}, Point{0.95, 0.3}, Point{0.6, 0.95}})
                Stroke(ctx, g, {{0.05, 0.05}, end});
            break;
        case 17:  // a regression channel
            Stroke(ctx, g, {{0.05, 0.45}, {0.95, 0.95}});
            Stroke(ctx, g, {{0.05, 0.25}, {0.95, 0.75}});
            Stroke(ctx, g, {{0.05, 0.05}, {0.95, 0.55}});
            break;
        case 18:  // a ruler
            ctx.strokeRect({g.minX() + 0.5, g.minY() + g.height() * 0.3, g.width() - 1, g.height() * 0.4});
            for (double f : {0.2, 0.4, 0.6, 0.8}) Stroke(ctx, g, {{f, 0.7}, {f, 0.55}});
            break;
        case 19:  // shapes
            ctx.strokeRect({g.minX() + 0.5, g.minY() + 0.5, g.width() * 0.55, g.height() * 0.55});
            ctx.strokePath(BezierPath::oval({g.minX() + g.width() * 0.35, g.minY() + g.height() * 0.35,
                                             g.width() * 0.6, g.height() * 0.6}));
            break;
        case 20:  // a zigzag pattern
            Stroke(ctx, g, {{0.05, 0.2}, {0.3, 0.8}, {0.5, 0.35}, {0.7, 0.9}, {0.95, 0.1}});
            break;
        default:
            break;
    }
}

// ---- the box

XChartToolLineButtons::XChartToolLineButtons(const std::shared_ptr<XChartView>& view) : chartView_(view) {
    // The titles of types 11 to 20 are not just labels: popupMenu passes them on as the group
    // name, which must equal the group of the entries in the kind table, or the menu comes out
    // empty.
    struct Spec {
        int64_t type, flags;
        const char* title;
    };
    static constexpr Spec kButtons[] = {
        {1, 0, "关闭"},    {0, 0, ""},           {60, 0, ""},         {0, 0, ""},         {11, 1, "直线"},
        {12, 1, "标记"},   {13, 1, "水平分割"},  {14, 1, "时间周期"}, {15, 1, "平行分割线"}, {16, 1, "角度线"},
        {17, 1, "回归线"}, {18, 1, "测量工具"},  {19, 1, "作图形状"}, {20, 1, "形态"},     {0, 0, ""},
        {30, 0, ""},       {31, 0, ""},          {0, 0, ""},          {50, 1, ""},        {40, 1, ""},
        {41, 1, ""},       {42, 1, ""},          {32, 0, ""},         {43, 0, ""},        {31, 0, ""},
        {0, 0, ""},
    };
    for (const Spec& s : kButtons)
        arrayButtons.push_back(std::make_shared<XChartToolLineButton>(s.type, s.flags, s.title, view));
    // These indices count entries in the table above, separators included, so inserting or moving
    // an entry means adjusting them and the hidden range below. Type 31 occurs twice: index 16
    // deletes all lines and index 24 only the active one.
    buttonToolLineName = arrayButtons[18];
    buttonToolLineColor = arrayButtons[19];
    buttonToolLineStyle = arrayButtons[20];
    buttonToolLineWidth = arrayButtons[21];
    buttonToolLineLock = arrayButtons[22];
    buttonToolLineProperty = arrayButtons[23];
    buttonToolLineDel = arrayButtons[24];
    // Indices 19 to 24 edit the active line, and there is none yet. The name button at 18 stays
    // visible because it also opens the list.
    for (size_t i = 19; i <= 24; ++i) arrayButtons[i]->setHidden(true);
}

// The wiring is done here and not in the constructor because the buttons need a shared_ptr to the
// box, which exists only once construction has finished. A box built directly gets no reports from
// its wells.
std::shared_ptr<XChartToolLineButtons> XChartToolLineButtons::initWithView(const std::shared_ptr<XChartView>& view) {
    auto box = std::make_shared<XChartToolLineButtons>(view);
    // The wells report to the box through their buttons.
    box->buttonToolLineColor->setAction("doColorChanged:", box);
    box->buttonToolLineStyle->setAction("doLineStyleChanged:", box);
    box->buttonToolLineWidth->setAction("doLineWidthChanged:", box);
    return box;
}

// Places the buttons left to right, each 8 after the last. In a box 28 high at x = 0, b is 24: the
// close button takes 6 to 54, the separator starts at 62 and the next button at 72. Hidden buttons
// keep their places, so nothing shifts when a line becomes active.
void XChartToolLineButtons::setFrame(const Rect& f) {
    frame_ = f;
    const double b = f.height() - 4;
    double x = f.minX() + 6;
    for (const auto& button : arrayButtons) {
        double w = b + 1;
        if (button->type == XChartToolLineButton::kClose)
            w = 2 * b;
        else if (button->type == XChartToolLineButton::kSeparator)
            w = 2;
        else if (button->type == XChartToolLineButton::kName)
            w = 6 * b;
        else if (button->flags & XChartToolLineButton::kDropDown)
            w = 1.5 * b + 3;
        button->frame = {x, f.minY() + 2, w, b};
        x += w + 8;
    }
}

// Only stores the colours; draw hands them to the buttons each time, so they take effect at the
// next repaint.
void XChartToolLineButtons::setForeground(int64_t fg, int64_t bg, int64_t border) {
    foreground_ = fg;
    background_ = bg;
    borderColor_ = border;
}

void XChartToolLineButtons::draw() {
    auto* ctx = GraphicsContext::current();
    if (hidden_ || !ctx) return;
    ctx->save();
    ctx->setFillColor(Colour(background_));
    ctx->fillRect(frame_);
    ctx->setStrokeColor(Colour(borderColor_));
    ctx->setLineWidth(1);
    ctx->strokeRect(frame_.insetBy(0.5, 0.5));
    // The row is not fitted to the box's width, so buttons that run past its edge are cut off here
    // instead of being drawn over the chart.
    ctx->clipToRect(frame_);
    for (const auto& button : arrayButtons) {
        button->setForeground(foreground_, background_, borderColor_);
        button->draw();
    }
    ctx->restore();
}

void XChartToolLineButtons::redraw() {
    if (auto chart = chartView_.lock()) chart->setNeedsDisplayInRect(frame_);
}

// There is no test against the box's frame, because a move that leaves the box must still clear
// the last lit button. If one move goes straight from one button to another, the first clears and
// the second lights, giving 2.
int64_t XChartToolLineButtons::mouseMove(Point p) {
    if (hidden_) return 0;
    int64_t changed = 0;
    for (const auto& button : arrayButtons) changed += button->hittest(p, XChartToolLineButton::kMove);
    if (changed) redraw();
    return changed;
}

int64_t XChartToolLineButtons::mouseDown(Point p) {
    if (hidden_ || !Holds(frame_, p)) return 0;
    int64_t changed = 0;
    for (const auto& button : arrayButtons) changed += button->hittest(p, XChartToolLineButton::kDown);
    if (changed) redraw();
    // A press on a gap between buttons also counts as the box's own, so the caller can keep it
    // from the chart underneath.
    return 1;
}

// Works in two stages: hittest lets the button open its well or list, then the chain below runs
// the command for that button. Buttons with a member pointer are compared by identity before any
// comparison by type.
int64_t XChartToolLineButtons::mouseUp(Point p) {
    if (hidden_ || !Holds(frame_, p)) return 0;
    // Every button sees the release (a button the mouse left clears its hover); only the button
    // under the release acts.
    std::shared_ptr<XChartToolLineButton> acting;
    for (const auto& button : arrayButtons) {
        // Taken before hittest runs, because a button that was merely left also returns 1 and must
        // not be mistaken for the one released on.
        const bool under = !button->isHidden() && Holds(button->frame, p);
        // hittest stands first in the condition so that the short circuit cannot skip it once an
        // acting button has been found.
        if (button->hittest(p, XChartToolLineButton::kUp) != 0 && under && !acting) acting = button;
    }
    if (!acting) {
        redraw();
        return 1;
    }
    auto chart = chartView_.lock();
    using B = XChartToolLineButton;
    if (acting == buttonToolLineName) {
        // The list is open.
    } else if (acting == buttonToolLineLock) {
        if (toolLine) {
            toolLine->toggleLock();
            // Brings the buttons in line with the new state, as setActiveToolLine does: a locked
            // line shows the closed lock and offers no delete button.
            buttonToolLineLock->dataInteger = toolLine->isLocked() ? 1 : 0;
            buttonToolLineDel->setHidden(toolLine->isLocked());
            if (chart) chart->setNeedsDisplay(true);
        }
        redraw();
    } else if (acting == buttonToolLineDel) {
        if (chart && toolLine) chart->doDeleteToolLine(toolLine);
    } else if (acting->type == B::kClose) {
        acting->status = 0;
        if (chart) {
            chart->enableMovingChart(false);
            chart->doShowToolLinesToolBox();
        }
    } else if (acting->type == B::kShowHideAll) {
        if (chart) chart->doShowHideAllToolLines();
    } else if (acting->type == B::kDelete) {
        if (chart) chart->doDeleteAllToolLines();
    } else if (acting->type == B::kProperty) {
        if (toolLine) {
            std::weak_ptr<XChartToolLine> weak = toolLine;
            // Posted so that the dialog runs after this mouse event has been handled. The weak
            // pointer means a line deleted in the meantime is neither kept alive nor edited.
            platform::RunLoop::main().post([weak] {
                auto line = weak.lock();
                auto* services = ZEChartServices::instance();
                if (line && services) services->runToolLinePropertyDialog(*line);
            });
        }
    } else if (acting->type == B::kMoveChart) {
        acting->status = acting->status == 1 ? 0 : 1;
        redraw();
        if (chart) chart->enableMovingChart(acting->status == 1);
    } else {
        popupMenu(*acting);
        // popupMenu returns once the menu has closed, and the button stays lit until then. Types
        // outside the groups pass through it without a menu and are only reset.
        acting->reset();
        redraw();
    }
    return 1;
}

// Builds the menu anew each time and keeps it in lastMenu_ before showing it. The target hosts the
// menu if it is a view, otherwise the chart does; with neither, the menu is built but not shown.
void XChartToolLineButtons::popupMenu(XChartToolLineButton& button) {
    if (button.title.empty() || button.type < XChartToolLineButton::kGroupFirst ||
        button.type > XChartToolLineButton::kGroupLast)
        return;
    auto target = target_.lock();
    auto menu = BuildToolLineGroupMenu(button.title, action_, target);
    lastMenu_ = menu;
    auto view = std::dynamic_pointer_cast<platform::View>(target);
    if (!view) view = chartView_.lock();
    if (!view) return;
    menu->popUpMenuPositioningItem(nullptr, {button.frame.minX(), button.frame.minY() - 4}, view);
}

// Loads the line's settings into the buttons, from where both the glyphs and the wells take them.
// With null the six editing buttons are hidden and keep their old values, which nothing displays
// until the next line is set.
void XChartToolLineButtons::setActiveToolLine(const std::shared_ptr<XChartToolLine>& line) {
    toolLine = line;
    for (const auto& b : {buttonToolLineColor, buttonToolLineStyle, buttonToolLineWidth, buttonToolLineLock,
                          buttonToolLineProperty, buttonToolLineDel})
        b->setHidden(!line);
    if (line) {
        const auto& rec = line->getToolLineData();
        buttonToolLineName->title = line->getToolLineName();
        buttonToolLineColor->dataInteger = rec.lineSet.lColor;
        buttonToolLineStyle->dataInteger = rec.lineSet.cStyle;
        buttonToolLineWidth->dataInteger = rec.lineSet.cWidth;
        buttonToolLineLock->dataInteger = rec.bLocked;
        // Must follow the loop above, which has just shown the delete button for any line.
        buttonToolLineDel->setHidden(rec.bLocked != 0);
    }
    redraw();
}

// Sets the status without asking for a repaint, and ignores a type that no button has.
void XChartToolLineButtons::enableButton(int64_t type, int64_t status) {
    if (auto b = buttonOfType(type)) b->status = status;
}

// Types can repeat, so the order of the table decides: type 31 finds the delete-all button, not
// the one for the active line.
XChartToolLineButtons::ButtonPtr XChartToolLineButtons::buttonOfType(int64_t type) const {
    for (const auto& b : arrayButtons)
        if (b->type == type) return b;
    return nullptr;
}

void XChartToolLineButtons::setAction(std::string action, const ObjectPtr& target) {
    action_ = std::move(action);
    target_ = target;
    platform::checkAction("XChartToolLineButtons", target.get(), action_);
}

// Last step of a colour change: the button has already stored the new value, and here it reaches
// the line. Without an active line, or with a sender that is not one of the buttons, nothing
// happens.
void XChartToolLineButtons::doColorChanged(const ObjectPtr& button) {
    auto b = std::dynamic_pointer_cast<XChartToolLineButton>(button);
    if (!toolLine || !b) return;
    toolLine->setLinesColor(b->dataInteger);
    if (auto chart = chartView_.lock()) chart->clearCapturedView(true);
}

void XChartToolLineButtons::doLineStyleChanged(const ObjectPtr& button) {
    auto b = std::dynamic_pointer_cast<XChartToolLineButton>(button);
    if (!toolLine || !b) return;
    toolLine->setLinesStyle(int(b->dataInteger));
    if (auto chart = chartView_.lock()) chart->clearCapturedView(true);
}

void XChartToolLineButtons::doLineWidthChanged(const ObjectPtr& button) {
    auto b = std::dynamic_pointer_cast<XChartToolLineButton>(button);
    if (!toolLine || !b) return;
    toolLine->setLinesWidth(int(b->dataInteger));
    if (auto chart = chartView_.lock()) chart->clearCapturedView(true);
}

// The buttons go first, so their popover and wells are off the screen before the box lets go of
// the chart. Releasing toolLine matters because it is a strong reference that would otherwise keep
// the line alive.
void XChartToolLineButtons::destroy() {
    for (const auto& b : arrayButtons) b->destroy();
    target_.reset();
    chartView_.reset();
    toolLine.reset();
}

std::shared_ptr<platform::Menu> BuildToolLineGroupMenu(const std::string& group, const std::string& action,
                                                       const ObjectPtr& target) {
    // A group name that matches no kind gives a menu without items, not null.
    auto menu = std::make_shared<platform::Menu>("ToolLine");
    for (const ToolLineKind& kind : ToolLineKindTable()) {
        if (kind.group != group) continue;
        auto item = menu->addItemWithTitle(kind.name, action);
        // The offset keeps these tags in a range of their own: a kind with id 7 is tagged 10007,
        // and the receiver of the action has to subtract 10000 to get the id back.
        item->setTag(kind.id + 10000);
        item->setTarget(target);
    }
    return menu;
}

}  // namespace chart
