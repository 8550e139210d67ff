// The code editor with 10,000-line texts: setting a formula text and a ZSQL text and drawing the first
// screen (the editor splits the whole text into lines but lays out and draws only the lines on screen),
// against one plain layout of those same lines, in the same font and wrapping, laid out and drawn; and
// one keystroke in line 5,000 (restyle and redraw of the visible lines).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "controls/XDevEditView.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"

namespace {

std::string formulaText() {
    static const char* const kLines[] = {
        "MA5:MA(CLOSE,5),COLORWHITE;",   "VAR1:=(HIGH+LOW+CLOSE)/3;",   "DIF:EMA(CLOSE,12)-EMA(CLOSE,26);",
        "DEA:EMA(DIF,9); // signal line", "MACD:(DIF-DEA)*2,COLORSTICK;", "IF(CROSS(DIF,DEA),1,0) Then \"buy\";"};
    std::string s;
    for (int i = 0; i < 10000; ++i) s += std::string(kLines[i % 6]) + " " + std::to_string(i) + "\n";
    return s;
}

std::string zsqlText() {
    static const char* const kLines[] = {
        "select code,name,price,changerange from md.quote where market = 'SH'",
        "  order by changerange desc limit 20 offset 40",
        "tree sectorname from rd.sectortree expand all",
        "select stroke,name from rd.elf/code search '600' // codes"};
    std::string s;
    for (int i = 0; i < 10000; ++i) s += std::string(kLines[i % 4]) + " -- " + std::to_string(i) + "\n";
    return s;
}

constexpr double kW = 800, kH = 600;

void BM_CodeEditorOpenAndKeystroke(benchmark::State& state) {
    const std::vector<std::string> texts = {formulaText(), zsqlText()};
    platform::Bitmap bitmap(static_cast<int>(kW), static_cast<int>(kH));
    platform::GraphicsContext ctx(bitmap);
    auto view = std::make_shared<controls::XDevTextView>();
    view->syntax().addFormulaKeyWords();
    view->syntax().addZSQLKeyWords();
    view->setFrame({0, 0, kW, kH});
    int which = 0;
    auto editor = [&] {
        view->setString(texts[which++ % 2]);
        view->displayRectIgnoringOpacity({0, 0, kW, kH}, ctx);
    };
    // The lines the editor laid out for each text's first screen, as one text.
    std::string shown[2];
    for (int k = 0; k < 2; ++k) {
        view->setString(texts[k]);
        view->displayRectIgnoringOpacity({0, 0, kW, kH}, ctx);
        size_t lines = 0;
        while (lines < view->paragraphCount() && view->paragraphTop(lines) < kH) ++lines;
        size_t end = 0;
        for (size_t i = 0; i < lines; ++i) end = texts[k].find('\n', end) + 1;
        shown[k] = texts[k].substr(0, end - 1);
    }
    platform::TextAttributes attrs;
    attrs.font = view->fonts().defaultFont;
    attrs.foreground = platform::Color::blackColor();
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kCharWrapping;
    const double width = kW - 2 * controls::XDevTextView::kInset;
    auto plain = [&] {
        platform::AttributedString text(shown[which++ % 2], attrs);
        const double height = text.boundingRect({width, 1e9}).height();
        ctx.setFillColor(platform::Color::whiteColor());
        ctx.fillRect({0, 0, kW, kH});
        text.drawInRect(ctx, {controls::XDevTextView::kInset, controls::XDevTextView::kInset, width, height});
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(editor, plain, 5, 0.2);
        bench::Report("code editor: set a 10,000-line text and draw the first screen",
                      "one plain layout of the lines it shows, same font, laid out and drawn", r, bench::AtMost(1.5));
        // A keystroke in line 5,000 with that line on screen.
        view->setString(texts[0]);
        const size_t at = [&] {
            size_t p = 0;
            for (int line = 0; line < 5000; ++line) p = texts[0].find('\n', p) + 1;
            return p + 3;
        }();
        view->setSelectedRange({at, 0});
        view->scrollRectToVisible(view->firstRectForCaret());
        const double top = view->paragraphTop(view->caretParagraph()) - kH / 2;
        int typed = 0;
        const bench::Ratio keystroke = bench::Millis(
            [&] {
                view->insertText(typed++ % 2 ? "x" : "y");
                view->displayRectIgnoringOpacity({0, top, kW, kH}, ctx);
            },
            41);
        bench::Report("code editor keystroke in line 5,000 of 10,000 (ms)", "1 ms", keystroke, bench::AtMost(4));
    }
}
BENCHMARK(BM_CodeEditorOpenAndKeystroke)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
