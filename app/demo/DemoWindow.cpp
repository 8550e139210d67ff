/*
 * Builds a window of three bands: a fixed drawing on top, a strip that reacts to the mouse, and a
 * row of controls placed by constraints. Drawing views keep no picture of their own; they paint
 * again from their fields, and the mouse handlers change those fields and ask for a redraw. One
 * menu object serves both the window and the right click over the drawing. Its handlers and the
 * button reach the card and the field through weak pointers, so no callback keeps a view alive.
 */
#include "DemoWindow.h"

#include <fmt/format.h>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/layer/Layer.h"
#include "platform/layout/VisualFormat.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/TextField.h"
#include "platform/ui/View.h"
#include "platform/ui/ViewAnimator.h"

namespace demo {

using namespace platform;

namespace {

TextAttributes text(const char* family, double size, Color color, FontWeight weight = FontWeight::kRegular) {
    TextAttributes a;
    a.font = Font(family, size, weight);
    a.foreground = color;
    return a;
}

// The static part: headings, a quote table, a chart of paths and a gradient band, and the image.
class ShowcaseView : public View {
public:
    ShowcaseView(const Rect& frame, std::shared_ptr<Image> image) : View(frame), image_(std::move(image)) {}

    // Paints back to front at fixed coordinates measured from the top left; only the heading band
    // follows the view's width.
    void drawRect(const Rect&) override {
        GraphicsContext& g = *GraphicsContext::current();
        Gradient(Color::fromRGB255(24, 32, 48), Color::fromRGB255(44, 62, 92)).drawInRect(g, Rect(0, 0, bounds().width(), 56), 90);
        AttributedString("行情终端 Market Terminal", text("PingFang SC", 22, Color::whiteColor(), FontWeight::kBold))
            .drawAtPoint(g, {16, 14});

        // A small quote table.
        const char* rows[][3] = {{"上证指数", "3245.67", "+1.23%"}, {"深证成指", "10876.54", "-0.48%"},
                                 {"创业板指", "2178.90", "+0.15%"}, {"Hang Seng", "17512.33", "-1.02%"}};
        for (int i = 0; i < 4; ++i) {
            // Rows are 26 apart, at y 72, 98, 124 and 150. Rows 0 and 2 get a grey stripe, which
            // starts 3 above the text and is 24 high, leaving a gap of 2 before the next row.
            double y = 72 + i * 26;
            if (i % 2 == 0) {
                g.setFillColor(Color::fromRGB255(245, 247, 250));
                g.fillRect(Rect(16, y - 3, 300, 24));
            }
            // The sign in the text picks the colour: '+' is red and anything else green, as
            // Chinese markets show rises and falls.
            bool up = rows[i][2][0] == '+';
            Color c = up ? Color::fromRGB255(214, 40, 40) : Color::fromRGB255(20, 150, 60);
            AttributedString(rows[i][0], text("PingFang SC", 14, Color::fromRGB255(30, 30, 30))).drawAtPoint(g, {24, y});
            TextAttributes num = text("Helvetica Neue", 14, c);
            // Right-aligned, so that the digits line up at the right edge of each column, x 220
            // for the price and x 306 for the change.
            num.paragraph.alignment = TextAlignment::kRight;
            AttributedString(rows[i][1], num).drawInRect(g, Rect(120, y, 100, 20));
            AttributedString(rows[i][2], num).drawInRect(g, Rect(226, y, 80, 20));
        }
        // A long name truncated at the tail.
        TextAttributes tail = text("Helvetica Neue", 13, Color::fromRGB255(90, 90, 90));
        tail.paragraph.lineBreakMode = LineBreakMode::kTruncatingTail;
        AttributedString("China Securities Index 300 total return (CNY) 沪深300全收益", tail)
            .drawInRect(g, Rect(24, 180, 280, 18));

        // Paths: a line chart with a dashed average, candles and a rounded frame.
        Rect chart(340, 72, 280, 130);
        g.setFillColor(Color::fromRGB255(250, 250, 252));
        g.fillPath(BezierPath::roundedRect(chart, 8, 8));
        // The clip keeps the filled area and the lines inside the rounded corners. It must be
        // undone before the frame is drawn, and the matching restore does that.
        g.save();
        BezierPath::roundedRect(chart, 8, 8).addClip(g);
        BezierPath area;
        const double values[] = {60, 52, 70, 64, 88, 80, 96, 90, 110, 104, 118};
        area.moveTo({chart.minX(), chart.maxY()});
        // Eleven points 28 apart span exactly the chart's width of 280. Values are heights above
        // the bottom edge, y 202: the last one, 118, lands at y 84. A value above 130 would leave
        // the chart and be clipped.
        for (int i = 0; i < 11; ++i) area.lineTo({chart.minX() + i * 28, chart.maxY() - values[i]});
        // Down to the bottom right corner, so that closing the path runs along the bottom edge and
        // the gradient fills everything under the curve.
        area.lineTo({chart.maxX(), chart.maxY()});
        area.close();
        Gradient(Color::fromRGB255(66, 133, 244, 140), Color::fromRGB255(66, 133, 244, 10)).drawInPath(g, area, 90);
        BezierPath line;
        for (int i = 0; i < 11; ++i) line.lineTo({chart.minX() + i * 28, chart.maxY() - values[i]});
        line.setLineWidth(2);
        line.setLineJoin(LineJoin::kRound);
        g.setStrokeColor(Color::fromRGB255(66, 133, 244));
        g.strokePath(line);
        // The values add up to 932, which over 11 points is about 84.7; the dashed line stands at
        // 85.
        BezierPath avg = BezierPath::line({chart.minX(), chart.maxY() - 85}, {chart.maxX(), chart.maxY() - 85});
        avg.setLineDash({6, 4}, 0);
        g.setStrokeColor(Color::fromRGB255(240, 160, 0));
        g.strokePath(avg);
        g.restore();
        // Drawn after the restore so that the clip does not cut it, and set in by half a unit so
        // that a stroke one unit wide stays within the chart's edge.
        BezierPath frame = BezierPath::roundedRect(chart.insetBy(0.5, 0.5), 8, 8);
        g.setStrokeColor(Color::fromRGB255(200, 205, 215));
        g.strokePath(frame);

        // Candles with arcs for the markers.
        for (int i = 0; i < 8; ++i) {
            // Open and close are y positions, not prices, so a smaller close is a rise. Candle 0
            // goes from 250 to 236 and is red; candle 1 goes from 242 to 243 and is green.
            double x = 350 + i * 34, open = 250 - (i % 3) * 8, close = 236 + (i % 4) * 7;
            bool up = close < open;
            Color c = up ? Color::fromRGB255(214, 40, 40) : Color::fromRGB255(20, 150, 60);
            g.setStrokeColor(c);
            g.strokeLine({x + 6, 220}, {x + 6, 272});
            g.setFillColor(c);
            // The body starts at the upper of the two positions and is at least 3 high, so that
            // candle 1, with a difference of 1, can still be seen.
            g.fillRect(Rect(x, std::min(open, close), 12, std::max(3.0, std::abs(open - close))));
            BezierPath dot;
            dot.arc({x + 6, 284}, 3, 0, 360);
            g.fillPath(dot);
        }

        // The view also works without an image: the place stays empty and the caption is drawn all
        // the same.
        if (image_) image_->drawInRect(g, Rect(24, 214, 120, 80), ImageScaling::kProportionallyUpOrDown);
        AttributedString("图片 Image", text("PingFang SC", 12, Color::fromRGB255(90, 90, 90))).drawAtPoint(g, {160, 246});
    }

private:
    std::shared_ptr<Image> image_;
};

// Lights up while the mouse is over it and shows where the mouse is.
class HoverView : public View {
public:
    using View::View;

    // The previous area is removed first; otherwise each call would add one more, and the mouse
    // would be reported once for each.
    void updateTrackingAreas() override {
        if (area_) removeTrackingArea(area_);
        area_ = std::make_shared<TrackingArea>(bounds(),
                                               TrackingArea::kMouseEnteredAndExited | TrackingArea::kMouseMoved |
                                                   TrackingArea::kActiveAlways | TrackingArea::kInVisibleRect,
                                               sharedResponder());
        addTrackingArea(area_);
    }
    void mouseEntered(const Event&) override {
        inside_ = true;
        setNeedsDisplay(true);
    }
    void mouseExited(const Event&) override {
        inside_ = false;
        setNeedsDisplay(true);
    }
    void mouseMoved(const Event& e) override {
        // The event gives the place in the window; the null view stands for the window's own
        // coordinates, and the result is in this view's, as the label shows it.
        mouse_ = convertPointFromView(e.locationInWindow, nullptr);
        setNeedsDisplay(true);
    }
    void resetCursorRects() override { addCursorRect(bounds(), Cursor::kPointingHand); }

    void drawRect(const Rect&) override {
        GraphicsContext& g = *GraphicsContext::current();
        // Set in by 1 because a stroke lies half on each side of its path: the highlighted border
        // is 2 wide and would otherwise be cut off at the view's edge.
        Rect b = bounds().insetBy(1, 1);
        g.setFillColor(inside_ ? Color::fromRGB255(255, 243, 205) : Color::fromRGB255(238, 241, 246));
        g.fillPath(BezierPath::roundedRect(b, 10, 10));
        BezierPath border = BezierPath::roundedRect(b, 10, 10);
        border.setLineWidth(inside_ ? 2 : 1);
        g.setStrokeColor(inside_ ? Color::fromRGB255(240, 160, 0) : Color::fromRGB255(190, 196, 206));
        g.strokePath(border);
        std::string label = inside_ ? fmt::format("鼠标 Mouse {:.0f}, {:.0f}", mouse_.x, mouse_.y)
                                    : std::string("把鼠标移到这里 Hover here");
        TextAttributes a = text("PingFang SC", 15, Color::fromRGB255(60, 60, 60));
        a.paragraph.alignment = TextAlignment::kCenter;
        AttributedString(label, a).drawInRect(g, Rect(0, bounds().height() / 2 - 10, bounds().width(), 22));
    }

private:
    std::shared_ptr<TrackingArea> area_;
    // Chooses the colours, the border width and the text in drawRect; the mouse position is shown
    // only while this is true.
    bool inside_ = false;
    Point mouse_;
};

}  // namespace

// Shows the context menu on a right click.
class MenuHost : public View {
public:
    MenuHost(const Rect& frame, std::shared_ptr<Menu> menu) : View(frame), menu_(std::move(menu)) {}
    void rightMouseDown(const Event& e) override { Menu::popUpContextMenu(menu_, e, sharedView()); }

private:
    std::shared_ptr<Menu> menu_;
};

// The bands fill the content from top to bottom: the drawing from y 0 to 300, the mouse strip from
// 312 to 384 and the row from 392 to 432. The views belong to the returned window's view tree,
// which the caller keeps alive by holding the window.
std::shared_ptr<Window> makeDemoWindow(const std::filesystem::path& imagePath) {
    auto window = Window::create(Rect(120, 120, 640, 440));
    window->setTitle("Platform demo 平台演示");
    window->setBackgroundColor(Color::whiteColor());
    auto content = window->contentView();
    auto showcase = std::make_shared<ShowcaseView>(Rect(0, 0, 640, 300), Image::fromFile(imagePath));
    showcase->setAutoresizingMask(kViewWidthSizable);
    content->addSubview(showcase);
    auto hover = std::make_shared<HoverView>(Rect(16, 312, 608, 72));
    // The width follows the window and the space above gives way, so the strip keeps its distance
    // to the lower edge when the height changes.
    hover->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    content->addSubview(hover);

    // A row laid out by constraints: a code field, a button, and a card that the button animates.
    auto row = std::make_shared<View>(Rect(0, 392, 640, 40));
    row->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
    content->addSubview(row);
    auto field = std::make_shared<TextField>();
    field->setPlaceholderString("代码/拼音/名称 Code");
    auto card = std::make_shared<View>();
    // Comes before the next two lines, which need the layer for the colour and the rounded
    // corners.
    card->setWantsLayer(true);
    card->layer()->setBackgroundColor(Color::fromRGB255(48, 120, 230));
    card->layer()->setCornerRadius(6);
    // Both the button and the menu item copy the function below; the weak pointer makes it do
    // nothing once the card is gone.
    std::weak_ptr<View> weakCard = card;
    auto animate = [weakCard] {
        auto c = weakCard.lock();
        if (!c) return;
        // Slide the card across its track and fade it on the way; the constraints give it its place
        // again at the next layout.
        Rect f = c->frame();
        // The card's opacity says which way to go, so clicks alternate: a full card fades to 0.35
        // and moves 120 to the right, a faded one returns to 1 and moves 120 back.
        double to = c->alphaValue() < 1 ? 1.0 : 0.35;
        AnimationContext::runAnimationGroup([&] {
            c->animator().setFrameOrigin({f.x() + (to < 1 ? 120 : -120), f.y()});
            c->animator().setAlphaValue(to);
        }, 0.4);
    };
    auto button = Button::buttonWithTitle("动画 Animate", [animate](Button&) { animate(); });
    for (auto& v : std::vector<std::shared_ptr<View>>{field, button, card}) {
        // Without this the frame and resizing mask of each view would become constraints too and
        // conflict with those below. The views join the row first, as the constraints relate them
        // to it.
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        row->addSubview(v);
    }
    LayoutViews views{{"field", field}, {"button", button}, {"card", card}};
    // The field runs from x 16 to 256, then come the button and a card 40 wide, with at least 16
    // left free on the right. The option also aligns the vertical centres of all three.
    row->addConstraints(constraintsWithVisualFormat("H:|-16-[field(240)]-[button]-[card(40)]-(>=16)-|",
                                                    kLayoutFormatAlignAllCenterY, {}, views));
    // Only the field is placed vertically: top 8 and height 24 put its centre at y 20, the middle
    // of the row. The card needs just a height, since the shared centre places it at 8 to 32 as
    // well.
    row->addConstraints(constraintsWithVisualFormat("V:|-8-[field(24)]", 0, {}, views));
    row->addConstraints(constraintsWithVisualFormat("V:[card(24)]", 0, {}, views));

    // The window's menu, also shown by a right click on the chart: its key equivalents work anywhere.
    auto menu = std::make_shared<Menu>("Demo");
    menu->addItemWithTitle("动画 Animate", {}, "A")->setHandler([animate](MenuItem&) { animate(); });
    std::weak_ptr<TextField> weakField = field;
    menu->addItemWithTitle("清空 Clear field", {}, "k")->setHandler([weakField](MenuItem&) {
        if (auto f = weakField.lock()) f->setStringValue("");
    });
    menu->addItem(MenuItem::separatorItem());
    menu->addItemWithTitle("关于 About…")->setHandler([](MenuItem&) {
        Alert alert;
        alert.setMessageText("Platform demo 平台演示");
        alert.setInformativeText("Menus, text input, layout constraints and layer animations.");
        alert.runModal();
    });
    window->setMenu(menu);
    // Covers the same rectangle as the drawing and is added after it, so it lies on top and gets
    // the right clicks there.
    auto menuHost = std::make_shared<MenuHost>(Rect(0, 0, 640, 300), menu);
    menuHost->setAutoresizingMask(kViewWidthSizable);
    content->addSubview(menuHost);
    return window;
}

}  // namespace demo
