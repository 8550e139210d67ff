// Exporting the chart: its main table as comma-separated text and its picture as PNG, each written
// whole or not at all and then opened with the desktop's default application; the fixed key; pausing
// the panes' own queries while the chart is hidden.
#include <filesystem>

#include "connect/DBTableField.h"
#include "chart/XChartLineView.h"
#include "chart/XChartView.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/TextFields.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/Process.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/SavePanel.h"

namespace chart {

namespace {

// Turns the main query's held rows into text or the view into a bitmap, and offers a file name
// taken from the code or a page caption. exportData and saveAsImage run the same chain: ask for a
// file, write it, and open it only if the writing succeeded. The date patterns chosen here go to
// cellText for each cell, with null for types that need none. Hiding and showing the chart stop
// and restart the same set of queries, so the two methods must stay in step.
const char* CellFormat(int64_t type) {
    switch (type) {
        case 2:
            return "yyyy/M/dd";
        case 3:
        case 4:
        case 6:
            return "yyyy/MM/dd HH:mm:ss";
        case 7:
            return "yyyy/MM/dd HH:mm:ss.SSS";
        default:
            return nullptr;
    }
}

// The code part before a "|", when the code has one.
std::optional<std::string> CodeName(const std::optional<std::string>& code) {
    if (!code) return std::nullopt;
    const size_t bar = code->find('|');
    // Only a code with a bar names the file: "abc|1" gives "abc", while plain "abc" gives nothing
    // and the caller goes on to the captions.
    if (bar == std::string::npos) return std::nullopt;
    return code->substr(0, bar);
}

// The save panel's answer: the chosen file, or nothing when cancelled.
std::optional<std::filesystem::path> AskFile(const std::string& name) {
    auto panel = platform::SavePanel::savePanel();
    panel->setNameFieldStringValue(name);
    if (panel->runModal() != 1) return std::nullopt;
    return panel->URL();
}

}  // namespace

std::string XChartView::exportCSVText() {
    std::string out;
    const data::ZEQueryModel table = mainQuery();
    // Without a table the text is a lone line end, so a file can still be written.
    if (!table.hasTable()) return "\n";
    for (int64_t i = 0; i < table.fieldCount(); ++i) {
        if (i > 0) out += ',';
        const connection::DBTableField* field = table.field(i);
        // The name is a fixed-size array, so strnlen stops at its end even if no terminator fits.
        // A missing field leaves its column empty but keeps the comma, so the columns stay
        // aligned.
        if (field) platform::appendCsvField(out, std::string_view(field->name, strnlen(field->name, sizeof field->name)));
    }
    out += '\n';
    for (int64_t r = 0; r < table.heldRows(); ++r) {
        for (int64_t j = 0; j < table.fieldCount(); ++j) {
            if (j > 0) out += ',';
            // firstRow counts from 1 and cellText from 0: with firstRow 101 and 50 held rows, rows
            // 100 to 149 are read. A cell without text stays empty between its commas.
            if (auto text = table.cellText(table.firstRow() - 1 + r, j, CellFormat(table.fieldType(j))))
                platform::appendCsvField(out, *text);
        }
        out += '\n';
    }
    return out;
}

// The first name found wins: the code part, the caption of the page two views above the chart's
// own page, for a picture also the own page's caption, then a fixed word. The callers add the
// extension.
std::string XChartView::exportFileName(bool picture) {
    if (auto code = CodeName(zelkcode())) return *code;
    if (auto outer = page()) {
        auto super = outer->superview();
        auto host = super ? super->superview() : nullptr;
        if (auto* p = dynamic_cast<page::ZEUIPage*>(host.get()); p && p->caption()) return *p->caption();
        if (picture)
            if (auto* p = dynamic_cast<page::ZEUIPage*>(outer.get()); p && p->caption()) return *p->caption();
    }
    return picture ? "chart" : "chart数据";
}

bool XChartView::writeCSV(const std::filesystem::path& path) {
    std::string error;
    if (!platform::writeFileAtomically(path, exportCSVText(), &error)) {
        HXLOG("chart export: cannot write {}: {}", path.string(), error);
        return false;
    }
    return true;
}

bool XChartView::writePicture(const std::filesystem::path& path) {
    // No bitmap counts as a failed write, so saveAsImage opens nothing.
    auto bitmap = bitmapImageRepForCachingDisplayInRect(bounds());
    return bitmap && bitmap->writePNG(path);
}

void XChartView::exportData(int64_t) {
    auto path = AskFile(exportFileName(false) + ".csv");
    if (path && writeCSV(*path)) openWithDesktop(*path);
}

void XChartView::saveAsImage() {
    auto path = AskFile(exportFileName(true) + ".png");
    if (path && writePicture(*path)) openWithDesktop(*path);
}

void XChartView::openWithDesktop(const std::filesystem::path& path) {
    std::string error;
    if (!platform::openURL(path.string(), &error))
        HXLOG("chart export: cannot open {}: {}", path.string(), error);
}

void XChartView::viewDidHide() {
    for (const auto& pane : arrayCharts) pane->pauseSDBQueryEngine();
    mainQuery().setRunning(false);
    XView::viewDidHide();
}

// Undoes viewDidHide step by step; an engine paused there but not restarted here would stay paused
// once the chart is back.
void XChartView::viewDidUnhide() {
    for (const auto& pane : arrayCharts) pane->restartSDBQueryEngine();
    mainQuery().setRunning(true);
    clearCapturedView(true);
    XView::viewDidUnhide();
}

std::string XChartView::getFixedKey() const {
    // A zero first byte means that no fixed key is set; then the code is used, or an empty text if
    // there is none.
    if (sdbData.chFixedKey[0]) return sdbData.chFixedKey;
    return zelkcode().value_or(std::string());
}

}  // namespace chart
