// A page of 2,001 widgets styled from a three-sheet chain (frame, page, inner page) against building
// the same tree without styles, in interleaved rounds. Goals: styling the whole tree under 20 ms, and
// at most 3 times the cost of building it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "bench/Ratio.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetAppearance.h"

namespace widgets {
namespace {

// Times a style sheet applied to a whole widget tree and sets that against the time to build the
// tree. The widget joins a platform view with a ZEWidgetAppearance; make and buildTree give the
// widgets the tag names, names and style tags that the sheet entries use as keys. sheetOf turns
// entry text into sheets, which the benchmark links into a chain before it styles the tree through
// the innermost one.
class BenchStyledWidget : public platform::View {
    HX_OBJECT(platform::View)
    using View::View;
    ZEWidgetAppearance& appearance() { return appearance_; }
    std::string text;

  private:
    ZEWidgetAppearance appearance_;
};

// The appearance properties come from a shared function, so this block adds only the text and a
// by-name entry that forwards to the static viewDidSetFrameStyle.
HX_CLASS(BenchStyledWidget) {
    declareAppearanceProperties(c);
    c.declare({
        property("text", &BenchStyledWidget::text),
        method("viewDidSetFrameStyle",
               [](BenchStyledWidget& w) { ZEWidgetAppearance::viewDidSetFrameStyle(w); }),
    });
}

// An empty name or null tags leaves that property unset. The values go through setPropertyValue,
// so the cost of building includes setting by name.
std::shared_ptr<BenchStyledWidget> make(const char* tag, const std::string& name = {}, const char* tags = nullptr) {
    auto w = std::make_shared<BenchStyledWidget>(platform::Rect(0, 0, 60, 20));
    setPropertyValue(*w, Value(tag), "tagname");
    if (!name.empty()) setPropertyValue(*w, Value(name), "name");
    if (tags) setPropertyValue(*w, Value(tags), "styletags");
    return w;
}

// page > 20 panels > 9 rows > 10 cells (labels and buttons): 2,001 widgets.
std::shared_ptr<BenchStyledWidget> buildTree() {
    // The count is 1 page + 20 panels + 180 rows + 1,800 cells = 2,001.
    auto page = make("page", "main");
    for (int p = 0; p < 20; ++p) {
        auto panel = make("panel", {}, p % 2 ? "boxed" : "boxed,dark");
        for (int r = 0; r < 9; ++r) {
            auto row = make("row");
            for (int c = 0; c < 10; ++c) {
                // Columns 0, 3, 6 and 9 become buttons and the other six labels, which makes 720
                // buttons and 1,080 labels.
                auto cell = c % 3 == 0 ? make("button", {}, "hot") : make("label");
                // Column 5 is a label, and its name follows the row, so price3 occurs once in each
                // panel, 20 times in the tree.
                if (c == 5) setPropertyValue(*cell, Value("price" + std::to_string(r)), "name");
                row->addSubview(cell);
            }
            panel->addSubview(row);
        }
        page->addSubview(panel);
    }
    return page;
}

std::shared_ptr<ZEWStyleSheet> sheetOf(const std::string& entries) {
    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText("<wsstyle>" + entries + "</wsstyle>", "bench.xml", false);
    return sheet;
}

void BM_StyleTwoThousandWidgets(benchmark::State& state) {
    // Keys are tag names (label), style tags (hot) or dotted tag paths written from the outside in
    // (row.label); the sheets below also use widget names (price3, main).
    auto frame = sheetOf(
        "<page><backcolor>#FFFFFF</backcolor><fontsize>12</fontsize></page>"
        "<panel><bordered>YES</bordered><bordercolor>#C8C8C8</bordercolor></panel>"
        "<label><forecolor>#000000</forecolor><fontsize>12</fontsize><horalign>left</horalign></label>"
        "<button><forecolor>#202020</forecolor><backcolor>#E0E0E0</backcolor></button>"
        "<row.label><ellipsis>YES</ellipsis></row.label>"
        "<boxed><borderwidth>1</borderwidth></boxed><dark><backcolor>#101010</backcolor></dark>"
        "<hot><forecolor>RGB(255,0,0)</forecolor></hot>");
    // The label colour is set here and in the frame sheet, so the chain holds two values for one
    // key.
    auto page = sheetOf(
        "<label><forecolor>#303030</forecolor></label><panel.row.label><bold>1</bold></panel.row.label>"
        "<price3><forecolor>#FF0000</forecolor></price3>");
    auto inner = sheetOf("<page.panel.row.button><bordertype>bottom</bordertype></page.panel.row.button>"
                         "<main><backcolor>#F8F8F8</backcolor></main>");
    // Parents are passed as raw pointers; the three local shared pointers keep the sheets alive
    // for the whole benchmark.
    page->setParentWSS(frame.get());
    inner->setParentWSS(page.get());

    auto tree = buildTree();
    double styleMs = 0;
    for (auto _ : state) {
        // The same tree is styled again in each run, so later runs meet widgets that already carry
        // the styles. On the other side the temporary tree dies at the end of its statement, so
        // its destruction counts as building cost.
        bench::Ratio r = bench::Measure([&] { inner->setWSSForView(tree.get()); },
                                        [&] { benchmark::DoNotOptimize(buildTree()); }, 7, 0.2);
        bench::Report("style a 2,001-widget page from a three-sheet chain", "build the same page without styles",
                      r, bench::AtMost(3));
        // A separate loop for the absolute time, as the ratio says nothing of milliseconds: 150 ms
        // for 10 runs would be 15 ms each.
        auto start = std::chrono::steady_clock::now();
        const int runs = 10;
        for (int i = 0; i < runs; ++i) inner->setWSSForView(tree.get());
        styleMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / runs;
    }
    state.counters["style_ms"] = styleMs;
    state.counters["goal_ms"] = 20;
}
// One iteration is enough, since the body repeats the work itself.
BENCHMARK(BM_StyleTwoThousandWidgets)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace widgets
