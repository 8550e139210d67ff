// 2,000 text and style cells whose values all changed, refilled and drawn (value, style, draw) into a
// bitmap, against drawing the same texts in the same rectangles with plain platform text layouts.
// Goal: at most 1.5 times.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "cells/CellsClasses.h"
#include "cells/XTableView.h"
#include "cells/ZEStyleCell.h"
#include "cells/ZETextCell.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "widgets/WidgetClasses.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {
namespace {

// With an even number of columns, the parity of a running index equals the parity of its column,
// so text cells fill the even columns and style cells the odd ones.
constexpr int kRows = 100, kCols = 20;  // 2,000 cells, half text and half style

// Boxes tile the bitmap without gaps: row 99, column 19 starts at (1140, 1980) and ends at (1200,
// 2000), the bitmap's far corner.
platform::Rect boxOf(int row, int col) {
    return {col * 60.0, row * 20.0, 60, 20};
}

void BM_RefillAndDrawTwoThousandCells(benchmark::State& state) {
    widgets::registerClasses();
    registerClasses();
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(
        "<wsstyle><basecell><forecolor>#101010</forecolor><negative_num>#00A000</negative_num>"
        "<positive_num>#C80000</positive_num></basecell><data><up_fore>#FF0000</up_fore>"
        "<down_fore>#00FF00</down_fore><hold_fore>#FFFFFF</hold_fore><flash_bkgnd3>#300000</flash_bkgnd3>"
        "</data></wsstyle>",
        "bench_wss.xml", false);
    platform::Bitmap bitmap(kCols * 60, kRows * 20);
    platform::GraphicsContext ctx(bitmap);
    // The cells' draw() takes no context, so this scope has to stay open for as long as refill may
    // run; the plain side passes ctx itself.
    platform::GraphicsContext::Scope scope(ctx);

    std::vector<std::shared_ptr<ZETextCell>> cells;
    for (int i = 0; i < kRows * kCols; ++i) {
        std::shared_ptr<ZETextCell> cell =
            i % 2 ? std::make_shared<ZEStyleCell>() : std::make_shared<ZETextCell>();
        cell->remindMode = 2;
        cell->horalign = 2;
        cells.push_back(cell);
    }
    // Two sets of values, swapped every round, so that every value changes.
    std::vector<std::shared_ptr<data::ZEDataValue>> values[2];
    std::vector<std::string> texts[2];
    const char* styles[2] = {"{'fc':1,'type':2}", "{'fc':2,'type':2,'unit':6}"};
    for (int set = 0; set < 2; ++set) {
        for (int i = 0; i < kRows * kCols; ++i) {
            // Every index differs by 1.25 between the sets: index 2 gives 1000.74 in set 0 and
            // 1001.99 in set 1.
            const double number = 1000 + i * 0.37 + set * 1.25;
            if (i % 2) {
                auto v = std::make_shared<data::ZEStyleValue>();
                v->value = number;
                // A style cell gets its style inside the value, while a text cell is handed the
                // same string by setStyle in refill.
                v->style = styles[set];
                values[set].push_back(v);
            } else {
                // The largest number is about 1740.88, so there are always four digits before the
                // point and seven characters keep exactly two decimals: 1001.990000 becomes
                // 1001.99.
                auto v = std::make_shared<data::ZEFormatValue>(std::to_string(number).substr(0, 7));
                v->fieldFlag = 2;
                v->dataFlag = set ? 1 : 2;
                v->timerChangeCounter = 8;
                values[set].push_back(v);
            }
        }
    }
    int set = 0;
    auto refill = [&] {
        // The flip comes first, so after a call set names the values just drawn; the first call
        // draws set 1.
        set ^= 1;
        for (int i = 0; i < kRows * kCols; ++i) {
            ZETextCell& cell = *cells[i];
            // The cell objects live through all rounds, so the previous content goes before the
            // new style and value come in. Style sheet and box follow, since draw() needs both.
            cell.clearData();
            if (i % 2 == 0) cell.setStyle(std::string(styles[set]));
            cell.setData(platform::Value(values[set][i]));
            cell.applyStyle(sheet);
            // Index 45 is row 2, column 5, so its box starts at (300, 40).
            cell.setBbox(boxOf(i / kCols, i % kCols));
            cell.draw();
        }
    };
    // The texts the cells drew, for the reference.
    for (int s = 0; s < 2; ++s) {
        // Two calls draw set 1, then set 0, filling both text lists and leaving set at 0, level
        // with refSet's start.
        refill();
        for (const auto& cell : cells) texts[set].push_back(cell->strText);
    }
    platform::TextAttributes attrs;
    attrs.font = platform::Font("Helvetica Neue", 14);
    attrs.paragraph.alignment = platform::TextAlignment::kRight;
    // Kept apart from set, so the reference alternates its texts correctly however often each side
    // is run.
    int refSet = 0;
    auto plain = [&] {
        refSet ^= 1;
        for (int i = 0; i < kRows * kCols; ++i) {
            attrs.foreground = platform::Color::fromInt(i % 3 ? 0xFF0000FF : 0xFF00A000);
            platform::AttributedString text(texts[refSet][i], attrs);
            text.drawInRect(ctx, boxOf(i / kCols, i % kCols).insetBy(3, 1));
        }
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(refill, plain, 7, 0.2);
        bench::Report("refill and draw 2,000 text and style cells (value, style, draw)",
                      "draw the same texts with plain text layouts", r, bench::AtMost(1.5));
    }
}
// Measure does its own repeating, so a single iteration gives one measurement and one report.
BENCHMARK(BM_RefillAndDrawTwoThousandCells)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// A variable-row grid of 50 records by 8 cells rebuilt on a pushed change, as the grid does on every
// data callback, against refilling the same cells in place. Goal: at most 2 times.
void BM_VariableGridRebuild(benchmark::State& state) {
    widgets::registerClasses();
    registerClasses();
    constexpr int kRecords = 50, kFields = 8;
    std::string xml = "<table variablerow=\"YES\"><tr>";
    // The placeholders $f0 to $f7 must match the field names appended to the source below.
    for (int f = 0; f < kFields; ++f) xml += "<td height=\"24\">{$f" + std::to_string(f) + "}</td>";
    xml += "</tr></table>";
    auto doc = platform::XMLDocument::parse(xml);
    auto table = std::make_shared<XTableView>();
    table->setXmlNode(doc->root());
    table->variablerow = true;
    table->viewDidLoad();
    // 50 records of 24 each make the frame 1,200 high, room for every row.
    table->setFrame({0, 0, 800, kRecords * 24.0});
    auto source = std::make_shared<data::ZEDataSource>();
    for (int f = 0; f < kFields; ++f) source->appendFieldWithName("f" + std::to_string(f));
    int round = 0;
    // Raises all 400 values by one per call: record 3, field 2 starts at 302 and becomes 303, then
    // 304. Both sides share the counter, so neither is given values already shown.
    auto push = [&] {
        ++round;
        for (int r = 0; r < kRecords; ++r)
            for (int f = 0; f < kFields; ++f)
                source->setFieldValue(platform::Value(std::to_string(r * 100 + f + round)),
                                      "f" + std::to_string(f), r);
    };
    // Fields were appended first, so each value's position here is its field's number. The rows
    // must exist before push writes into them by index.
    for (int r = 0; r < kRecords; ++r) {
        std::vector<platform::Value> values;
        for (int f = 0; f < kFields; ++f) values.emplace_back(std::to_string(r * 100 + f));
        source->appendRecordWithData(values);
    }
    source->totalrows = kRecords;
    // Builds the cells once up front, so refill has cells to work on even if it runs before any
    // rebuild.
    table->reSetVariableCellData(source.get());
    auto rebuild = [&] {
        push();
        table->reSetVariableCellData(source.get());
    };
    // Pushes just as rebuild does, so the cost of changing the data falls on both sides and the
    // difference lies in the table's work.
    auto refill = [&] {
        push();
        table->reFillData(*source);
    };
    for (auto _ : state) {
        bench::Ratio r = bench::Measure(rebuild, refill, 7, 0.2);
        bench::Report("variable-row grid of 50 records by 8 cells rebuilt on a pushed change",
                      "refill the same cells in place", r, bench::AtMost(2));
    }
}
BENCHMARK(BM_VariableGridRebuild)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace cells
