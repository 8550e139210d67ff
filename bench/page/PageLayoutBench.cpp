// A 300-widget page (30 rows of 9 cells) laid out by its page-file constraints: from scratch (select,
// make, solve, check for ambiguity) against the platform alone making and solving the same constraint
// set on the same tree; and one style change (3 rows re-select their set) against the page from
// scratch. Goals: the page pass at most 1.5 times the platform alone; a style change that re-selects
// a tenth of the rows at most half a layout from scratch (the solver's incremental removal and
// re-adding of those rows' sets is what it costs).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "bench/Ratio.h"
#include "page/ZEPageConstraints.h"
#include "platform/layout/VisualFormat.h"
#include "tests/page/PageLayoutKit.h"
#include "widgets/ZEViewExtensions.h"

namespace page {
namespace {

constexpr int kRows = 30, kCells = 9;

struct Format {
    std::string owner, format, views;
};

std::string cell(int r, int c) { return "r" + std::to_string(r) + "c" + std::to_string(c); }

// The constraint set as (owner, format, views): each row spreads its cells evenly and pads them
// vertically (the padding of every tenth row depends on the style); the page stacks the rows.
std::vector<Format> formats(bool wide) {
    std::vector<Format> out;
    for (int r = 0; r < kRows; ++r) {
        std::string row = "r" + std::to_string(r), h = "H:|-(4)-", views;
        for (int c = 0; c < kCells; ++c) {
            h += "[" + cell(r, c) + (c ? "(==" + cell(r, 0) + ")" : "") + "]-(4)-";
            views += (c ? "," : "") + cell(r, c);
        }
        out.push_back({row, h + "|", views});
        for (int c = 0; c < kCells; ++c) {
            int pad = r % 10 == 0 && wide ? 6 : 2;
            out.push_back({row, "V:|-(" + std::to_string(pad) + ")-[" + cell(r, c) + "]-(" + std::to_string(pad) + ")-|",
                           cell(r, c)});
        }
    }
    std::string v = "V:|", rows;
    for (int r = 0; r < kRows; ++r) {
        std::string row = "r" + std::to_string(r);
        out.push_back({"page", "H:|[" + row + "]|", row});
        v += "[" + row + "(28)]";
        rows += (r ? "," : "") + row;
    }
    out.push_back({"page", v, rows});
    return out;
}

std::string vfl(const Format& f) { return "<vfl format=\"" + f.format + "\" views=\"" + f.views + "\"/>"; }

// The page file: the style-dependent rows hold their padding in IF/ELSE blocks.
std::string pageXml(bool withConstraints) {
    std::vector<Format> narrow = formats(false), wide = formats(true);
    std::string xml = "<page name=\"page\" frame=\"0 0 1200 900\">";
    for (int r = 0; r < kRows; ++r) {
        std::string row = "r" + std::to_string(r);
        xml += "<row name=\"" + row + "\">";
        for (int c = 0; c < kCells; ++c) xml += "<cell name=\"" + cell(r, c) + "\"/>";
        if (withConstraints) {
            xml += "<constraints>";
            for (size_t i = 0; i < narrow.size(); ++i) {
                if (narrow[i].owner != row) continue;
                if (narrow[i].format == wide[i].format)
                    xml += vfl(narrow[i]);
                else
                    xml += "<IF><IF style=\"wide\">" + vfl(wide[i]) + "</IF><ELSE>" + vfl(narrow[i]) + "</ELSE></IF>";
            }
            xml += "</constraints>";
        }
        xml += "</row>";
    }
    if (withConstraints) {
        xml += "<constraints>";
        for (const Format& f : narrow)
            if (f.owner == "page") xml += vfl(f);
        xml += "</constraints>";
    }
    return xml + "</page>";
}

const std::string& constrainedPage() {
    static const std::string xml = pageXml(true);
    return xml;
}
const std::string& plainPage() {
    static const std::string xml = pageXml(false);
    return xml;
}

void pageFromScratch() {
    layoutkit::PageFixture f(constrainedPage(), "narrow");
    ZEPageConstraints::processConstraints(f.table, f.page.get());
    benchmark::DoNotOptimize(f["r29c8"]->frame());
}

// The same tree, and the same constraints made and solved through the platform directly.
void platformAlone() {
    static const std::vector<Format> set = formats(false);
    layoutkit::PageFixture f(plainPage(), "narrow");
    for (const Format& fm : set) {
        platform::LayoutViews views;
        size_t start = 0;
        for (;;) {
            size_t comma = fm.views.find(',', start);
            std::string name = fm.views.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
            auto v = widgets::viewWithName(*f.page, name);
            v->setTranslatesAutoresizingMaskIntoConstraints(false);
            views[name] = v;
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        widgets::viewWithName(*f.page, fm.owner)->addConstraints(platform::constraintsWithVisualFormat(fm.format, 0, {}, views));
    }
    f.page->layoutSubtreeIfNeeded();
    benchmark::DoNotOptimize(f["r29c8"]->frame());
}

struct StyledPage {
    layoutkit::PageFixture f{constrainedPage(), "narrow"};
    bool wide = false;
    StyledPage() { ZEPageConstraints::processConstraints(f.table, f.page.get()); }
    void change() {
        wide = !wide;
        f.setStyle(wide ? "wide" : "narrow");
        ZEPageConstraints::processViewConstraints(f.page.get());
        benchmark::DoNotOptimize(f["r0c0"]->frame());
    }
};

void BM_PageFromScratch(benchmark::State& state) {
    for (auto _ : state) pageFromScratch();
}
BENCHMARK(BM_PageFromScratch)->Unit(benchmark::kMillisecond);

void BM_PlatformAloneFromScratch(benchmark::State& state) {
    for (auto _ : state) platformAlone();
}
BENCHMARK(BM_PlatformAloneFromScratch)->Unit(benchmark::kMillisecond);

void BM_PageStyleChange(benchmark::State& state) {
    StyledPage page;
    for (auto _ : state) page.change();
}
BENCHMARK(BM_PageStyleChange)->Unit(benchmark::kMillisecond);

void BM_Ratios(benchmark::State& state) {
    for (auto _ : state) {
        bench::Ratio scratch = bench::Measure(pageFromScratch, platformAlone, 11, 0.1);
        bench::Report("lay out a 300-widget page from its constraints", "the platform alone on the same set", scratch,
                      bench::AtMost(1.5));
        StyledPage page;
        bench::Ratio change = bench::Measure([&] { page.change(); }, pageFromScratch, 11, 0.1);
        bench::Report("re-lay the page after a style change (3 of 30 rows)", "the page from scratch", change,
                      bench::AtMost(0.5));
    }
}
BENCHMARK(BM_Ratios)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace page
