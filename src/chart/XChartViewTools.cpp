// The chart's drawing tools: the active tool line, arming a kind, deleting, hiding and locking tool
// lines, and the drawing files that keep them per security, chart kind and cycle.
#include <algorithm>

#include "chart/ChartText.h"
#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/XChartView.h"
#include "chart/ZEChartServices.h"
#include "chart/ZEKeyValueMapFile.h"
#include "platform/ui/Menu.h"
#include "xbase/XActionPacket.h"

namespace chart {

namespace {

// A file-name part that cannot leave its folder: separators, ".." and control characters become "_".
std::string SafeNamePart(std::string text) {
    // The cast to an unsigned byte keeps the bytes of non-ASCII characters from counting as
    // control characters where char is signed. "a/../b" becomes "a____b": the separators go first,
    // then the two dots.
    for (char& c : text)
        if (c == '/' || c == '\\' || uint8_t(c) < 0x20 || c == 0x7f) c = '_';
    text = ReplaceAllText(std::move(text), "..", "__");
    return text;
}

// The security the drawings belong to: the chart's code, or the code its query is made for.
std::string DrawCode(const XChartView& chart) {
    if (chart.zelkcode() && !chart.zelkcode()->empty()) return *chart.zelkcode();
    return chart.getVarialValue("ZelkCode").value_or("");
}

// Visits the main object of each pane and those laid over it, whereas several methods below look
// only at the object with index 0.
template <typename F>
void ForEachLineObject(const std::vector<std::shared_ptr<XChartLineView>>& panes, F&& f) {
    for (const auto& pane : panes)
        for (const auto& object : pane->arrayLineObjects) f(*object);
}

}  // namespace

// Adjust dot 0 marks the active line and -1 takes the mark away. A line still being drawn becomes
// active without touching the dots. Passing null leaves no line active.
void XChartView::setActiveToolLine(const std::shared_ptr<XChartToolLine>& line, bool redraw) {
    if (line && line->isNew()) {
        toolLine = line;
    } else {
        if (toolLine) toolLine->setAdjustDot(-1);
        toolLine = line;
        if (toolLine) toolLine->setAdjustDot(0);
    }
    if (toolLineButtons) toolLineButtons->setActiveToolLine(toolLine);
    if (redraw) setNeedsDisplay(true);
}

void XChartView::setBShowToolLinesToolBox(bool on) {
    // The flag keeps the wish even while drawing is disabled; viewDidLoad calls this again to make
    // the box once it can be shown.
    bShowToolLinesToolBox = on;
    // The box follows the flag: asking for a box that is already shown keeps it (a restored state
    // saying "shown" must not hide it while the flag stays on).
    const bool wanted = on && bEnableDrawToolLine;
    if (wanted == (toolLineButtons != nullptr)) return;
    if (toolLineButtons) {
        // The box is taken down before the pointer is dropped, and moving the chart is then
        // switched back.
        toolLineButtons->destroy();
        toolLineButtons.reset();
        enableMovingChart(false);
    } else {
        auto self = std::static_pointer_cast<XChartView>(shared_from_this());
        toolLineButtons = XChartToolLineButtons::initWithView(self);
        toolLineButtons->setAction("doDrawToolLine:", self);
        toolLineButtons->setActiveToolLine(toolLine);
    }
    setSubViewsPos();
    clearCapturedView(true);
}

void XChartView::doShowToolLinesToolBox() { setBShowToolLinesToolBox(!bShowToolLinesToolBox); }

// Clears the main object of each pane without saving, so that reloadOwnerDraw can use it before it
// restores lines; the doDelete methods are the ones that also write the file.
void XChartView::removeAllToolLines(bool redraw) {
    resetToolLine(redraw);
    for (const auto& pane : arrayCharts)
        if (auto object = pane->getLineObjectAtIndex(0)) object->removeAllToolLines(true);
}

// Deletes only in the pane under the cursor. The active line is given up first, even if there
// turns out to be no such pane.
void XChartView::doDeleteLineObjectAllToolLines() {
    resetToolLine(false);
    auto pane = cursorView.lock();
    if (!pane) return;
    if (auto object = pane->getLineObjectAtIndex(0)) object->doDeleteAllToolLines();
    setNeedsDisplay(true);
    SaveOwnerDrawLines();
}

void XChartView::doDeleteAllToolLines() {
    resetToolLine(false);
    ForEachLineObject(arrayCharts, [](XChartLineObject& o) { o.doDeleteAllToolLines(); });
    setNeedsDisplay(true);
    SaveOwnerDrawLines();
}

void XChartView::doDeleteToolLine(const std::shared_ptr<XChartToolLine>& target) {
    // A copy: the argument may be the active line, which the reset clears.
    const std::shared_ptr<XChartToolLine> line = target;
    resetToolLine(false);
    // A locked line is kept, though it is no longer the active one after the reset.
    if (!line || line->isLocked()) return;
    for (const auto& pane : arrayCharts)
        for (const auto& object : pane->arrayLineObjects)
            if (object->doDeleteToolLine(line)) {
                SaveOwnerDrawLines();
                setNeedsDisplay(true);
                return;
            }
}

int64_t XChartView::getAllToolLinesCount() const {
    int64_t n = 0;
    ForEachLineObject(arrayCharts, [&n](XChartLineObject& o) { n += int64_t(o.arrayToolLines.size()); });
    return n;
}

// One line decides for all: the first pane whose main object reports a state sets the direction.
// If that line is shown (0) all are hidden, otherwise all are shown, so a mixed set becomes
// uniform. If each reports -1, nothing changes.
void XChartView::doShowHideAllToolLines() {
    resetToolLine(true);
    int h = -1;
    for (const auto& pane : arrayCharts)
        if (auto object = pane->getLineObjectAtIndex(0); object && (h = object->isFirstToolLineHidden()) != -1) break;
    if (h == -1) return;
    ForEachLineObject(arrayCharts, [h](XChartLineObject& o) { o.hideAllToolLines(h == 0); });
    clearCapturedView(true);
}

// Works like doShowHideAllToolLines, with the lock in place of hiding, but leaves the active line
// as it is.
void XChartView::doLockUnLockAllToolLines() {
    int l = -1;
    for (const auto& pane : arrayCharts)
        if (auto object = pane->getLineObjectAtIndex(0); object && (l = object->isFirstToolLineLocked()) != -1) break;
    if (l == -1) return;
    ForEachLineObject(arrayCharts, [l](XChartLineObject& o) { o.lockAllToolLines(l == 0); });
    clearCapturedView(true);
}

void XChartView::doDrawToolLine(int64_t tag) {
    if (!bEnableDrawToolLine) return;
    // Button tags are the kind plus 10000: tag 10003 arms kind 3, the number menuUpdateUI compares
    // with "linetype_3". doDrawToolLineByType takes the kind itself.
    nPrepareDrawToolLineType = int32_t(tag - 10000);
    resetToolLine(true);
    bResetCursorRects = true;
}

void XChartView::doDrawToolLineByType(int32_t kind) {
    if (!bEnableDrawToolLine) return;
    nPrepareDrawToolLineType = kind;
    setNeedsDisplay(true);
    bResetCursorRects = true;
}

// With drawing disabled the answer is no, whatever the lines report, so OnBeforeChangeCode does
// not save.
bool XChartView::toolLinesChanged() const {
    if (!bEnableDrawToolLine || arrayCharts.empty()) return false;
    bool changed = false;
    ForEachLineObject(arrayCharts, [&changed](XChartLineObject& o) { changed = changed || o.toolLinesChanged(); });
    return changed;
}

// ---- drawing files

std::string XChartView::getDrawLineFilePath() const {
    auto* services = ZEChartServices::instance();
    // Without services the folder part starts from an empty users path; the methods that read or
    // write the file check for that first, while setSqlparam only compares paths.
    const std::string users = services ? services->currentUsersPath() : std::string();
    // For code 600000.SH, chart type 0 and cycle "day" the name becomes "600000.SH_kline_day.dat".
    std::string name = SafeNamePart(DrawCode(*this)) + "_" + (chartType == 0 ? "kline" : "minute");
    std::string cycle;
    if (const auto* list = getReceiveXActions())
        for (const auto& action : *list) {
            if (!action || !xbase::isKeyValueXAction(action->actionID)) continue;
            auto* entry = dynamic_cast<xbase::XActionPacket_StringForKey*>(action->data.get());
            // The key must match in case, and the first such action decides.
            if (!entry || entry->key != std::string("tbCycle")) continue;
            cycle = entry->stringValue.value_or("");
            break;
        }
    if (!cycle.empty()) {
        // Strips the adjustment words and turns the brackets and commas into "_": "min(5,forward)"
        // becomes "min(5," and then "min_5_".
        for (const char* drop : {"forward", "backward", ")", " "}) cycle = ReplaceAllText(cycle, drop, "");
        cycle = ReplaceAllText(ReplaceAllText(cycle, ",", "_"), "(", "_");
        name += "_" + SafeNamePart(cycle);
    }
    name += ".dat";
    std::replace(name.begin(), name.end(), '|', '_');
    std::string folder = users + "/chartdrawer";
    std::replace(folder.begin(), folder.end(), '|', '_');
    return folder + "/" + name;
}

// Names one set of drawings inside the file, so the same file can hold several, told apart by
// cmdname and by the main object of the first pane. A change in how it is built would leave stored
// drawings unfound.
std::string XChartView::getDrawLineKey() const {
    std::string key = std::string(chartType == 0 ? "kline" : "minute") + "_" + DrawCode(*this) + "_" +
                      cmdname.value_or("");
    if (!arrayCharts.empty())
        if (auto object = arrayCharts.front()->getLineObjectAtIndex(0)) key += "_" + object->name;
    return key;
}

// Writes the drawings of the first pane's main object only. An empty list is written too, which is
// how a deletion reaches the file.
void XChartView::SaveOwnerDrawLines() {
    if (!bEnableDrawToolLine || arrayCharts.empty() || DrawCode(*this).empty()) return;
    auto* services = ZEChartServices::instance();
    if (!services || services->currentUsersPath().empty()) return;
    const std::string path = getDrawLineFilePath();
    auto object = arrayCharts.front()->getLineObjectAtIndex(0);
    if (!object) return;
    const std::vector<uint8_t> stream = object->getToolLinesData();
    auto& store = ZEKeyValueMapFile::get();
    store.SetData(path, getDrawLineKey(), stream.data(), int32_t(stream.size()));
    store.Save(path);
    // Cleared only after the lines were handed to the store, so that toolLinesChanged reports
    // later edits.
    object->clearToolLinesChanged();
}

// Called from two sides: an empty text says that the chart's rows have arrived, any other that the
// drawing file has. Whichever comes second does the restoring.
void XChartView::reloadOwnerDraw(const std::string& text) {
    if (text.empty())
        dataChartReady = true;
    else
        dataLinesReady = true;
    if (!bEnableDrawToolLine || !dataChartReady || !dataLinesReady) return;
    auto* services = ZEChartServices::instance();
    if (!services || services->currentUsersPath().empty()) return;
    const uint8_t* data = nullptr;
    int32_t length = 0;
    const bool found = ZEKeyValueMapFile::get().GetData(getDrawLineFilePath(), getDrawLineKey(), data, length);
    // Runs even when nothing is stored, so that lines of the previous security or cycle do not
    // stay on the chart.
    removeAllToolLines(false);
    if (found && length > 0 && !arrayCharts.empty())
        if (auto object = arrayCharts.front()->getLineObjectAtIndex(0)) {
            object->restoreToolLines(data, size_t(length));
            setNeedsDisplay(true);
        }
}

void XChartView::downloadOwnerDraw() {
    if (!bEnableDrawToolLine || DrawCode(*this).empty()) return;
    auto* services = ZEChartServices::instance();
    if (!services || services->currentUsersPath().empty()) return;
    // The download may finish after the chart is gone; a weak pointer lets the callback notice
    // this without keeping the chart alive.
    std::weak_ptr<XChartView> self = std::static_pointer_cast<XChartView>(shared_from_this());
    const std::string path = getDrawLineFilePath();
    // Noted so that doReceive does not ask for the same file a second time while it is on its way.
    requestedDrawPath = path;
    // The store keeps a map it already holds (its unsent changes stay); a file fetched before the
    // first read is read by the reload.
    ZEKeyValueMapFile::get().downloadFile(path, [self, path](const std::string&) {
        auto chart = self.lock();
        // If the code or cycle changed in the meantime, the path differs and the late file is
        // ignored.
        if (chart && chart->getDrawLineFilePath() == path) chart->reloadOwnerDraw(path);
    });
}

// Picks the tool line at a point. The previous line is tried first, so where lines cross it stays
// selected; if another line or none is hit, it loses its adjust dot.
std::shared_ptr<XChartToolLine> XChartLineView::setToolLine(platform::Point p,
                                                           const std::shared_ptr<XChartToolLine>& previous) {
    auto main = getLineObjectAtIndex(0);
    if (!main) return nullptr;
    if (previous && previous->hitTestAtPoint(p, main->rectChart, main->rectRange)) return previous;
    auto hit = main->hitTestToolLine(p);
    if (hit && hit == previous) return previous;
    if (previous) previous->setAdjustDot(-1);
    return hit;
}

// The menu belongs to the active tool line, so the point itself is not used; with no active line
// or no pane under the cursor there is no menu.
std::shared_ptr<platform::Menu> XChartView::toolLineMenuAtPoint(platform::Point) {
    if (!bEnableDrawToolLine || !toolLine || !cursorView.lock()) return nullptr;
    return toolLine->createContextMenu();
}

}  // namespace chart
