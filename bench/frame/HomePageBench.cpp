// The home page's left panel and 20 home buttons drawn by their widgets against the same paths,
// gradients and texts drawn directly with the platform, in interleaved rounds. Goal: at most 1.5 times.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "frame/ZEUIHomePageButton.h"
#include "frame/ZEUIHomePageLeftView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Value.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEStyleConfigure.h"

namespace {

using platform::Color;
using platform::Rect;

constexpr int kButtons = 20;
constexpr double kPanelWidth = 180, kPanelHeight = 700;
// The last button starts at 10 + 19 * 34 = 656 and ends at 686, and its right edge is 368, so the
// whole column fits the 400 by 720 bitmap.
constexpr double kButtonWidth = 168, kButtonHeight = 30;

// Holds both sides of the comparison on one bitmap: the constructor sets the widgets up once,
// widgets() draws them, and direct() repeats their output from hand-copied geometry and colours. A
// change to a size, position, title or colour on one side has to be made on the other, or the
// ratio compares different pictures.
struct HomeDrawing {
    // Declared before ctx because members are initialised in this order and ctx is built on the
    // bitmap.
    platform::Bitmap bitmap{400, 720};
    platform::GraphicsContext ctx{bitmap};
    std::shared_ptr<frame::ZEUIHomePageLeftView> panel = std::make_shared<frame::ZEUIHomePageLeftView>();
    std::vector<std::shared_ptr<frame::ZEUIHomePageButton>> buttons;
    // The button texts as (upper, lower) pairs, kept so that direct() draws the same strings the
    // buttons were given.
    std::vector<std::pair<std::string, std::string>> titles;

    HomeDrawing() {
        panel->setFrame(Rect(0, 0, kPanelWidth, kPanelHeight));
        for (int i = 0; i < kButtons; ++i) {
            auto b = std::make_shared<frame::ZEUIHomePageButton>();
            const std::string up = "行情" + std::to_string(i), down = "沪深全部" + std::to_string(i);
            titles.emplace_back(up, down);
            widgets::setPropertyValue(*b, platform::Value(std::string("0")), "type");
            widgets::setPropertyValue(*b, platform::Value(up + "," + down), "title");
            widgets::setPropertyValue(*b, platform::Value(std::string("#2F6DB5")), "backcolor");
            widgets::setPropertyValue(*b, platform::Value(std::string("#FFFFFF")), "forecolor");
            // direct() computes the same origin again: 34 from one button to the next, so button 1
            // sits at y = 44.
            b->setFrame(Rect(200, 10 + i * (kButtonHeight + 4), kButtonWidth, kButtonHeight));
            b->onInitialize();
            b->viewDidSetFrameStyle();
            buttons.push_back(b);
        }
    }

    // drawRect is handed only a rectangle, so the scope has to surround these calls; direct()
    // passes ctx explicitly instead. Sharing a name with the widgets namespace is harmless, since
    // a lookup before :: ignores functions.
    void widgets() {
        platform::GraphicsContext::Scope scope(ctx);
        drawAt(*panel);
        for (auto& b : buttons) drawAt(*b);
    }
    // Moves the origin to the view's frame, because the view draws in its own bounds. Without the
    // restore the offsets would add up from one view to the next.
    void drawAt(platform::View& v) {
        ctx.save();
        ctx.translate(v.frame().x(), v.frame().y());
        v.drawRect(v.bounds());
        ctx.restore();
    }

    // The same drawing straight on the context.
    void direct() {
        // Static, so the gradients are built on the first call only and later rounds pay just for
        // drawing them.
        static const platform::Gradient panelGradient(
            {Color::fromRGB255(152, 185, 230), Color::fromRGB255(189, 212, 246), Color::fromRGB255(200, 221, 252),
             Color::fromRGB255(205, 224, 254), Color::fromRGB255(187, 211, 245), Color::fromRGB255(150, 182, 233)},
            {0, 0.2, 0.3, 0.4, 0.65, 1});
        static const platform::Gradient invite(Color::fromRGB255(249, 182, 4), Color::fromRGB255(196, 70, 0));
        const double w = kPanelWidth, h = kPanelHeight;
        // Fills all but the right 10 units with the gradient and paints that strip white: at width
        // 180 the gradient covers 0 to 170. The two points give only a horizontal direction, so
        // the clip bounds the height, and it must be restored before the strip, which lies outside
        // it.
        auto background = [&](const Rect& r) {
            ctx.save();
            ctx.clipToRect(Rect(r.x(), r.y(), r.width() - 10, r.height()));
            panelGradient.drawFromPoint(ctx, {r.x(), r.y()}, {r.x() + r.width() - 10, r.y()});
            ctx.restore();
            ctx.setFillColor(Color::whiteColor());
            ctx.fillRect(Rect(r.x() + r.width() - 10, r.y(), 10, r.height()));
        };
        auto text = [&](const std::string& s, double size, Color c, const Rect& r) {
            platform::TextAttributes a;
            a.font = platform::Font::fontWithName("Helvetica Neue", size);
            a.foreground = c;
            a.shadow = platform::Shadow{{0, 0}, 6, Color::whiteColor()};
            a.paragraph.alignment = platform::TextAlignment::kCenter;
            platform::AttributedString(s, a).drawInRect(ctx, r);
        };
        background(Rect(0, 440, w, h));
        ctx.setFillColor(Color::fromRGB255(230, 96, 32));
        ctx.fillPath(platform::BezierPath::roundedRect(Rect(20, h - 152, 17, 16), 2, 2));
        text("F1", 12.5, Color::whiteColor(), Rect(20.5, h - 154, 17, 16));
        text("我要服务", 13.5, Color::fromRGB255(64, 64, 64), Rect(40, h - 152, w - 70, 16));
        // The outline and its four cross lines are collected in one path and stroked once; with h
        // = 700 the lines fall at y = 582, 598, 599 and 600.
        platform::BezierPath phone = platform::BezierPath::roundedRect(Rect(22, h - 119, 13, 20), 0.25, 0.25);
        for (double below : {1.0, 17.0, 18.0, 19.0}) {
            phone.moveTo({22, h - 119 + below});
            phone.lineTo({35, h - 119 + below});
        }
        phone.setLineWidth(1.2);
        ctx.setStrokeColor(Color::fromRGB255(30, 150, 233));
        ctx.strokePath(phone);
        ctx.setFillColor(Color(1, 1, 1, 0.2));
        // Both dots are centred on x = 28.5, the middle of the 13-wide outline that starts at 22.
        ctx.fillPath(platform::BezierPath::oval(Rect(27.25, h - 102.25, 2.5, 2.5)));
        ctx.fillPath(platform::BezierPath::oval(Rect(27.75, h - 119.25, 1.5, 1.5)));
        text("移动APP", 13.5, Color::fromRGB255(64, 64, 64), Rect(39, h - 117, w - 67, 16));
        invite.drawInRect(ctx, Rect(11, h - 80, w - 32, 23), 90);
        ctx.setStrokeColor(Color::fromRGB255(252, 187, 4));
        ctx.strokePath(platform::BezierPath::roundedRect(Rect(10.5, h - 80, w - 31, 23), 2, 1));
        text("邀好友用终端", 13, Color::fromRGB255(238, 238, 238), Rect(10.5, h - 78, w - 31, 23));
        text("免责声明", 12, Color::fromRGB255(96, 96, 96), Rect(0, h - 26, w - 10, 20));
        ctx.setStrokeColor(Color::fromRGB255(155, 181, 209));
        for (double up : {128.0, 89.0, 49.0}) ctx.strokePath(platform::BezierPath::line({5, h - up}, {w - 16, h - up}));
        // Painted after the lower entries without covering them: it stops at y = 440 and the
        // highest entry starts at h - 154 = 546.
        background(Rect(0, 0, w, 440));

        auto& style = widgets::ZEStyleConfigure::instance();
        const platform::Font upFont = style.fontByName("font16"), downFont = style.fontByName("font11");
        for (int i = 0; i < kButtons; ++i) {
            const double x = 200, y = 10 + i * (kButtonHeight + 4), bw = kButtonWidth, bh = kButtonHeight;
            // Body and arrow form one path, filled once. For button 0 the arrow leaves the edge at
            // x = 357.5 between y = 21 and 29 and peaks at (362.5, 25).
            platform::BezierPath tag = platform::BezierPath::rect(Rect(x, y, bw - 10.5, bh));
            tag.moveTo({x + bw - 10.5, y + bh / 2 - 4});
            tag.lineTo({x + bw - 5.5, y + bh / 2});
            tag.lineTo({x + bw - 10.5, y + bh / 2 + 4});
            tag.close();
            ctx.setFillColor(Color::fromRGB255(0x2F, 0x6D, 0xB5));
            ctx.fillPath(tag);
            platform::TextAttributes a;
            a.foreground = Color::whiteColor();
            a.strokeWidth = -0.5;
            a.shadow = platform::Shadow{{0.5, 0.5}, 0.5, Color(0.5, 0.5, 0.5)};
            a.font = upFont;
            const auto& [up, down] = titles[size_t(i)];
            platform::AttributedString upper(up, a);
            const double height = bh - 2, u = upper.size().height;
            Rect box(x + 4, y + 1, bw - 8, 0.75 * height);
            // Centres a text lower than its box, then lifts it by 1. The box is 0.75 * 28 = 21
            // high, so a text 17 high moves down by 2 - 1 = 1; one of 21 or more stays at y + 1.
            if (u < 0.75 * height) box.origin.y = y + 1 + (0.75 * height - u) / 2 - 1;
            upper.drawInRect(ctx, box);
            a.font = downFont;
            // The attributes are reused for the lower text, so this change must follow the drawing
            // of the upper one.
            a.shadow->blurRadius = 1;
            platform::AttributedString lower(down, a);
            // Measured from the box, so the lower text follows any shift of the upper one. A text
            // 15 high starts at box.y() + 21 - (9 - 2) = box.y() + 14.
            lower.drawAtPoint(ctx, {x + 4, box.y() + 0.75 * height - (0.6 * lower.size().height - 2)});
        }
    }
};

// Built on first use and shared by the three benchmarks, so the set-up cost falls on the first
// iteration of whichever runs first.
HomeDrawing& drawing() {
    static HomeDrawing d;
    return d;
}

void BM_HomePanelAndButtonsByWidgets(benchmark::State& state) {
    for (auto _ : state) drawing().widgets();
}
BENCHMARK(BM_HomePanelAndButtonsByWidgets)->Unit(benchmark::kMicrosecond);

void BM_HomePanelAndButtonsDirect(benchmark::State& state) {
    for (auto _ : state) drawing().direct();
}
BENCHMARK(BM_HomePanelAndButtonsDirect)->Unit(benchmark::kMicrosecond);

void BM_HomePageWidgetsVsDirectRatio(benchmark::State& state) {
    for (auto _ : state) {
        // Fetched before Measure, which keeps building the widgets out of the timed lambdas.
        auto& d = drawing();
        bench::Report("the home page's left panel and 20 home buttons drawn by their widgets",
                      "the same paths, gradients and texts drawn directly",
                      bench::Measure([&] { d.widgets(); }, [&] { d.direct(); }, 11, 0.2), bench::AtMost(1.5));
    }
}
// One iteration is enough, as Measure runs the rounds itself and each further iteration would
// print another report.
BENCHMARK(BM_HomePageWidgetsVsDirectRatio)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
