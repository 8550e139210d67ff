// A pane with 500 visible text, number, date and icon records plus the pane's and the chart's title
// lines, drawn into a 1,600 x 1,000 bitmap, against plain Pango layouts of the same texts at the same
// points (and Cairo fills of the same glyph paths) in one run.

#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pangocairo.h>

#include "bench/Ratio.h"
#include "chart/ChartTitleLine.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"

namespace {

// Draws one pane full of text-like records through the chart's own code and sets that against a
// replay by the libraries alone. TextPane builds the records, value lines and titles; TextRecords
// first draws it once under a RecordingContext and hands the calls to PlainTexts, so both sides
// work from the same texts, fonts and positions. That recording must come before the comparison,
// or the reference would have nothing to replay. The timed frames then draw into a bitmap.
constexpr int kItems = 125;  // four records per item: 500 records
constexpr int kWidth = 1600, kHeight = 1000;

// Copies the text with its terminator into a new[] block that the receiver owns. The records hold
// bare pointers, and a pointer into the temporary strings passed here would dangle.
char* Text(const std::string& t) {
    char* out = new char[t.size() + 1];
    std::memcpy(out, t.c_str(), t.size() + 1);
    return out;
}

struct TextPane {
    chart::XChartViewColor colors = chart::DefaultChartViewColor();
    formula::scaleXData scaleX{};
    std::shared_ptr<chart::XChartLineObject> o;
    formula::originalData main{};
    chart::XChartTitleView title{nullptr, &colors};

    TextPane() {
        std::strcpy(colors.chScaleYFontName, "Helvetica Neue");
        colors.pointScaleYFontSize = 12;
        std::strcpy(colors.chTitleFontName, "Helvetica Neue");
        colors.pointTitleFontSize = 12;
        scaleX.nTotalItems = scaleX.nSize = kItems;
        scaleX.nEnd = kItems - 1;
        // The record and the line object are given the address of this pane's own scaleX, so a
        // TextPane has to stay where it was built; a copy would still point into the first one.
        main.pScaleX = &scaleX;
        o = chart::XChartLineObject::initWithXChartView(nullptr, &colors, nullptr, &scaleX);
        o->rectChart = o->rectGrp = {0, 0, kWidth, kHeight - 40};
        o->scaleY.dGrpMax = 100;
        o->scaleY.dGrpMin = 0;
        o->endIndex = kItems - 1;
        // The cast comes before the division: 1600 / 125 is 12.8, while whole numbers would give
        // 12 and leave the last 100 points of the width unused.
        o->dItemWidth = double(kWidth) / kItems;
        formula::originalData& d = o->orgDataRef();
        auto* texts = new formula::tagMarkText[kItems];
        auto* numbers = new formula::tagMarkNumber[kItems];
        auto* dates = new formula::tagMarkDateTime[kItems];
        auto* icons = new formula::tagMarkIcon[kItems];
        for (int i = 0; i < kItems; ++i) {
            // Scatters v over 10 to 89: items 0, 1, 2 and 3 get 10, 47, 84 and 41. With the
            // offsets below, from -5 to +8, the positions stay within 5 to 97 and so inside the
            // scale of 0 to 100.
            const double v = 10 + (i * 37) % 80;
            texts[i] = {i, 0, v, 0xFF000000, -1, Text("文字" + std::to_string(i)), 0x11, 0, 0, 12};
            numbers[i] = {i, v - 5, v * 1.2345};
            // Steps by 86,400,000, the milliseconds of one day, so each item shows another date.
            // The LL suffix matters, as 124 steps make 10,713,600,000, too much for 32 bits.
            dates[i] = {i, v + 5, 0, 1700000000000LL + i * 86400000LL};
            // Even items get the odd numbers 1 to 15 and odd items get -1 to -23: item 2 gives 3,
            // item 3 gives -4. The conditional yields an int, which braces would not narrow
            // without the cast.
            icons[i] = {i, v + 8, static_cast<int16_t>(i % 2 ? -1 - i % 23 : 1 + i % 16), 0, 0xFF0000FF, 0};
        }
        formula::AddMarkOutput(&d, 6)->Data.Text = {kItems, texts};
        formula::AddMarkOutput(&d, 14)->Data.Number = {kItems, numbers,        0xFF0000FF, -1, 0,
                                              0x01,   int8_t(2 << 2), 0,          12};
        auto& date = formula::AddMarkOutput(&d, 15)->Data.DateTime;
        // This assignment replaces the whole record, format included, so chFormat can be filled
        // only after it.
        date = {kItems, dates, 0xFF008000, -1, 0, 0x21, 0, 0, 12, {}};
        std::strcpy(date.chFormat, "yyyy/MM/dd");
        formula::AddMarkOutput(&d, 12)->Data.Icon = {kItems, icons};
        std::strcpy(o->m_Prop.chID, "MACD");
        o->m_Prop.n_Params = 3;
        for (int k = 0; k < 3; ++k) o->m_Param.param[k].l_param = 9 + k;
        for (int n = 0; n < 3; ++n) {
            std::strcpy(o->m_Prop.lines[n].szCode, "L=%.2f");
            o->m_Param.b_DrawFlag[n] = 1;
            o->m_Param.lineColor[n] = 0xFF0000FF;
            auto* values = static_cast<double*>(std::malloc(sizeof(double) * kItems));
            // The lines rise by 1, 2 and 3 per item and hold 124, 248 and 372 at the last index,
            // the one draw asks for.
            for (int i = 0; i < kItems; ++i) values[i] = i * (n + 1);
            formula::AddMarkOutput(&d, 0)->Data.BaseLine = {n, 2, 0, kItems - 1, 9999999999999.7, values};
        }
        for (int t = 0; t < 4; ++t) {
            auto* data = new formula::tagTitleData{};
            data->nCount = kItems;
            data->nDec = 2;
            data->pMarks = new char[kItems];
            data->pValues = new double[kItems];
            for (int i = 0; i < kItems; ++i) {
                data->pMarks[i] = 1;
                data->pValues[i] = i * 1.5;
            }
            // t % 2 switches between kinds 23 and 24, so each of them gets two title records.
            formula::AddMarkOutput(&d, 23 + t % 2)->Data.Title = {
                Text("成交:"), Text("arrow"), nullptr, 0xFF0000FF, -1, 0, 0, 0, data};
        }
    }
    // Takes no context: the output goes to the one the caller's Scope has made current, which lets
    // the same code serve the recording and the bitmap.
    void draw() {
        o->drawLines();
        o->drawLineValueAtIndex(kItems - 1, o->rectChart);
        title.drawDataVale(&main, kItems - 1);
        // This strip covers y 970 to 1,000, clear of the record area, which ends at 960.
        title.drawViewObjectLineText(*o, o->getOrgData(), {0, kHeight - 30, kWidth, 30});
    }
};

// The texts of the recorded calls laid out by Pango and the glyph fills by Cairo, at the same points.
struct PlainTexts {
    std::vector<platform::DrawCall> calls;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    ~PlainTexts() { cairo_surface_destroy(surface); }
    void draw() {
        // A new context for each replay starts with default state, so nothing set for the last
        // call of one pass reaches the next.
        cairo_t* cr = cairo_create(surface);
        for (const auto& call : calls) {
            cairo_set_source_rgba(cr, call.color.red(), call.color.green(), call.color.blue(),
                                  call.color.alpha());
            if (call.kind == platform::DrawCall::Kind::kText && call.font) {
                PangoLayout* layout = pango_cairo_create_layout(cr);
                PangoFontDescription* font = pango_font_description_new();
                pango_font_description_set_family(font, call.font->resolvedFamily().c_str());
                pango_font_description_set_absolute_size(font, call.font->pointSize() * PANGO_SCALE);
                pango_layout_set_font_description(layout, font);
                pango_layout_set_text(layout, call.text.c_str(), -1);
                cairo_move_to(cr, call.bounds.origin.x, call.bounds.origin.y);
                pango_cairo_show_layout(cr, layout);
                pango_font_description_free(font);
                g_object_unref(layout);
            } else if (call.kind == platform::DrawCall::Kind::kFill) {
                // A fill is replayed as the rectangle of its bounds, whatever its shape was. Calls
                // that are neither fills nor text with a font draw nothing.
                cairo_rectangle(cr, call.bounds.origin.x, call.bounds.origin.y, call.bounds.size.width,
                                call.bounds.size.height);
                cairo_fill(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_flush(surface);
    }
};

void TextRecords(benchmark::State& state) {
    TextPane pane;
    platform::Bitmap bitmap{kWidth, kHeight};
    platform::GraphicsContext ctx(bitmap);
    PlainTexts plain;
    {
        platform::RecordingContext rec({kWidth, kHeight});
        platform::GraphicsContext::Scope scope(rec);
        pane.draw();
        // Kept by value in plain, because the recording context ends with this block.
        plain.calls = rec.calls();
    }
    auto frame = [&] {
        platform::GraphicsContext::Scope scope(ctx);
        pane.draw();
    };
    for (auto _ : state) frame();
    static bool reported = false;
    if (!reported) {
        reported = true;
        bench::Report("chart pane with 500 text, number, date and icon records and both title lines",
                      "plain Pango layouts of the same texts at the same points",
                      bench::Measure(
                          frame, [&] { plain.draw(); }, 11),
                      bench::AtMost(1.5));
    }
}

BENCHMARK(TextRecords)->Unit(benchmark::kMillisecond);

}  // namespace
