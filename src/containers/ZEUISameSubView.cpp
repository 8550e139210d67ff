/*
 * Turns keys, wheel, mouse and script calls into changes of the base grid's state (template, first
 * visible record, focus index, shared chart parameters), then has the base rebind and lay out. A
 * three-part text is split into strWhere, cmdname and sqlparam, copied to oneToManyData_ and from
 * there written to the sub-views' dictionaries. Sub-views, currentBindData_ and bindInfos_ are
 * parallel lists, so a rotation moves the three together. Writes that can make charts ask for data
 * are preceded by closeGate and followed by commit. The focus overlay is a sub-view too: it must
 * be out before layoutSubView, which puts it back.
 */
#include "containers/ZEUISameSubView.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "chart/XChartView.h"
#include "data/SystemLog.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEViewExtensions.h"
#include "platform/ui/Menu.h"

namespace containers {

using platform::View;

HX_CLASS(ZEUISameSubView) {
    using G = ZEUISameSubView;
    // Saved per user: size, template and both parameter texts, not the base's name.
    c.savedReplacesBase();
    // currentRowCol and templateName are named here without accessors, just to mark them as saved;
    // the base class registers their getters and setters.
    c.declare({
        property("strWhere", &G::strWhere),
        property("cmdname", &G::cmdname),
        property("sqlparam", &G::sqlparam),
        property("clickedItemName", &G::clickedItemName),
        declared("currentRowCol").saved(),
        declared("templateName").saved(),
        property("threeParamOfFenshi", &G::threeParamOfFenshi, &G::setThreeParamOfFenshi).saved(),
        property("threeParamOfKline", &G::threeParamOfKline, &G::setThreeParamOfKline).saved(),
        method("doPageUpOrDown:", &G::doPageUpOrDown),
        method("nextOrPreviousRow:andChangeRowNum:", &G::nextOrPreviousRow),
        method("moveFrontSubviewBackward", &G::moveFrontSubviewBackward),
        method("switchFocus:", &G::switchFocus),
        method("changeFenshiCircle:", &G::changeFenshiCircle),
        method("zoomChart:", &G::zoomChart),
        method("translateChart:", &G::translateChart),
        method("currentFocusViewZelkcode", &G::currentFocusViewZelkcode),
        property("wheelTick", &G::wheelTick),
        property("scrollDirect", &G::scrollDirect),
        property("scrollWheelCount", &G::scrollWheelCount),
        property("bIsBegin", &G::bIsBegin),
    });
}

namespace {

// Virtual key codes as macOS numbers them. Return and the keypad's Enter are separate keys and are
// handled alike in keyDown.
constexpr uint16_t kReturn = 36, kEnter = 76, kTab = 48, kLeft = 123, kRight = 124, kF5 = 96, kPageUp = 116,
                   kPageDown = 121, kDown = 125, kUp = 126;

// Judges a direction by its first letter, so "nextRow" and "Next" both match 'n'; c must be given
// in lower case. The cast is needed because std::tolower is undefined for negative char values,
// such as bytes of UTF-8 text.
bool startsWithLower(const std::optional<std::string>& text, char c) {
    return text && !text->empty() && std::tolower(static_cast<unsigned char>((*text)[0])) == c;
}

}  // namespace

ZEUISameSubView::ZEUISameSubView() {
    // Written to the field directly: setTemplateName would close the gate and start a switch while
    // the object is still being constructed.
    templateName = "fenshi";
    needFrontLayer = true;
}

ZEUISameSubView::~ZEUISameSubView() = default;

// ---- the three chart parameters

void ZEUISameSubView::putSharedParams() {
    // An unset parameter is erased rather than stored as empty text, so assignOneToManyData skips
    // its key and the dictionaries keep what they hold. A parameter that is set but empty is
    // written out as an empty string.
    const std::pair<const char*, const std::optional<std::string>*> shared[] = {
        {"strWhere", &strWhere}, {"cmdname", &cmdname}, {"sqlparam", &sqlparam}};
    for (const auto& [key, value] : shared) {
        if (*value)
            oneToManyData_[key] = platform::Value(**value);
        else
            oneToManyData_.erase(key);
    }
}

// Keeps a parameter text for one template. It reaches the charts at once when that template is the
// current one; otherwise it waits in stored until setTemplateName switches to the template and
// splits it again. A refused text leaves both the stored text and the charts as they were.
void ZEUISameSubView::setThreeParams(const std::optional<std::string>& text, const char* templ, const char* what,
                                     std::optional<std::string>& stored) {
    const std::string cls = objectClass().name();
    if (!text || text->empty()) {
        data::ZESystemLog(fmt::format("{}  ==>传进来{}的参数为空", cls, what));
        return;
    }
    const std::vector<std::string> parts = pieces(*text, '@');
    // pieces keeps empty parts, so "a@@b" has three and is accepted with an empty command, while
    // "a@b" has two and is refused.
    if (parts.size() != 3) {
        data::ZESystemLog(fmt::format("{}  ==>传进来{}的参数个数不为3", cls, what));
        return;
    }
    // Setting the text that is already stored writes nothing to the charts, so it starts no new
    // requests.
    if (templateName == templ && stored != text) {
        strWhere = parts[0], cmdname = parts[1], sqlparam = parts[2];
        putSharedParams();
        closeGate();
        assignOneToManyData();
        commit();
    }
    stored = text;
}

void ZEUISameSubView::setThreeParamOfFenshi(const std::optional<std::string>& text) {
    setThreeParams(text, "fenshi", "分时", threeParamOfFenshi_);
}

void ZEUISameSubView::setThreeParamOfKline(const std::optional<std::string>& text) {
    setThreeParams(text, "kline", "kline", threeParamOfKline_);
}

// Steps the number after the colon in sqlparam. With "x:5", more gives cmdname "6" and sqlparam
// "x:6". A text without a colon is left alone, and parts after the second are dropped.
void ZEUISameSubView::changeFenshiCircle(bool more) {
    const std::vector<std::string> parts = pieces(sqlparam.value_or(""), ':');
    if (parts.size() < 2) return;
    int64_t d = platform::intValue(parts[1]);
    // At 10 a step up stays at 10 and at 1 a step down stays at 1; the parameters are still
    // written again below.
    d = more ? std::min<int64_t>(d + 1, 10) : std::max<int64_t>(d - 1, 1);
    cmdname = std::to_string(d);
    sqlparam = parts[0] + ":" + *cmdname;
    // Every chart gets the stored where clause with the new count (an empty one would lose the chart's
    // selection).
    putSharedParams();
    // The stored text is rebuilt with the new count, so that switching to "kline" and back brings
    // this count again and not the one last set from outside.
    threeParamOfFenshi_ = fmt::format("{}@{}@{}", strWhere.value_or(""), *cmdname, *sqlparam);
    closeGate();
    assignOneToManyData();
    commit();
}

// ---- template switch and size

void ZEUISameSubView::destroySubView(const std::shared_ptr<View>& v, std::string& script) {
    // Takes one sub-view off the page and destroys the chart that it is or contains. The contained
    // chart is searched through the page with v as ancestor, so the search comes before v leaves
    // the page and its superview, and the chart is destroyed after that. Script text is collected
    // in script, for the caller to run once for the whole batch.
    auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page());
    std::shared_ptr<chart::XChartView> chartView = std::dynamic_pointer_cast<chart::XChartView>(v);
    if (chartView) {
        if (auto n = widgets::viewName(*v)) script += "delete " + *n + ";";
    } else if (page) {
        const auto charts = page->findWidgetsWithClassAndAncestor("XChartView", v.get());
        if (!charts.empty()) chartView = std::dynamic_pointer_cast<chart::XChartView>(charts.front());
        if (v->respondsToSelector("unInitialize")) v->performSelector("unInitialize");
    }
    if (auto* w = dynamic_cast<widgets::ZEUIView*>(v.get()); w && page) page->removeFromPage(*w);
    v->removeFromSuperview();
    if (chartView) chartView->destroy();
}

void ZEUISameSubView::setTemplateName(const std::string& name) {
    if (name == templateName) return;
    ZEUISameSubViewBase::setTemplateName(name);
    const RowCol rc = currentRowAndCol();
    // Without per-record keys there is nothing to bind yet: the name is kept, and onInitialize
    // builds the sub-views from it.
    if (perRecordKeys().empty()) return;
    const platform::XMLElement node = subViewXmlNode(templateName);
    removeOverlay();
    // A copy of the list, so the removals below don't disturb the loops over it.
    const auto views = templateSubViews();
    for (const auto& v : views)
        if (v->respondsToSelector("unLoadBindInfo")) v->performSelector("unLoadBindInfo");
    // Has to run while the sub-views are still in the grid: unbindAll pairs dictionary i with
    // sub-view i, and once they are removed the observers could no longer be found.
    unbindAll();
    closeGate();
    std::string script;
    // Cached sub-views lost their dictionaries when they were put away, so they just need
    // destroying.
    while (!cachedSubViews_.empty()) {
        auto v = cachedSubViews_.back();
        destroySubView(v, script);
        cachedSubViews_.pop_back();
    }
    for (auto it = views.rbegin(); it != views.rend(); ++it) destroySubView(*it, script);
    if (!script.empty()) executeScript(script);
    commit();
    closeGate();
    // The grid and the cache are both empty by now, so the full number of cells is built from the
    // new template's node.
    createOrCacheSubViews(node, int64_t(rc.first * rc.second));
    // Loads the parameters last stored for the new template. If none were stored, the three become
    // unset and putSharedParams erases them. A template with another name keeps the current three.
    if (templateName == "fenshi" || templateName == "kline") {
        const auto& three = templateName == "fenshi" ? threeParamOfFenshi_ : threeParamOfKline_;
        const std::vector<std::string> parts = three ? pieces(*three, '@') : std::vector<std::string>{};
        auto part = [&](size_t i) { return i < parts.size() ? std::optional(parts[i]) : std::nullopt; };
        strWhere = part(0), cmdname = part(1), sqlparam = part(2);
    }
    putSharedParams();
    closeGate();
    assignOneToManyData();
    assignAllBindData();
    const auto now = templateSubViews();
    // Hides cells past the last record: with first record 4, 6 sub-views and 8 records, sub-views
    // 4 and 5 are hidden. It also covers the case of no records, where assignAllBindData returns
    // before touching the sub-views.
    for (size_t i = 0; i < now.size(); ++i)
        now[i]->setHidden(firstVisibleViewIndex + int64_t(i) >= int64_t(allBindData().size()));
    commit();
    layoutSubView();
}

void ZEUISameSubView::setCurrentRowCol(const std::optional<std::string>& text) {
    // Stored before the checks, since menuUpdateUI uses it to mark the size item; an empty text or
    // "nil" therefore changes the mark but not the grid.
    clickedItemName = text;
    if (!text || text->empty() || *text == "nil") return;
    ZEUISameSubViewBase::setCurrentRowCol(text);
    if (perRecordKeys().empty() || templateName.empty()) return;
    closeGate();
    removeOverlay();
    ZEUISameSubViewBase::setCurrentRowCol(text);
    layoutSubView();
}

// ---- paging, rows and focus

bool ZEUISameSubView::doPageUpOrDown(const std::optional<std::string>& direction) {
    // Moves firstVisibleViewIndex by one page of rows times columns. The result matters to
    // switchFocus, which moves the focus across the page edge when it is true.
    if (!direction || direction->empty()) return false;
    const RowCol rc = currentRowAndCol();
    const int64_t page = int64_t(rc.first * rc.second), n = int64_t(allBindData().size());
    if (startsWithLower(direction, 'u')) {
        const int64_t p = firstVisibleViewIndex - page;
        // With pages of 4, going up from record 4 shows record 0 and returns true; from record 2
        // it also shows record 0, but returns false because a full page was not there.
        firstVisibleViewIndex = std::max<int64_t>(p, 0);
        changePage();
        return p >= 0;
    }
    if (startsWithLower(direction, 'd')) {
        // The last page may be part full: 10 records in pages of 4 start at 0, 4 and 8, and at 8 a
        // further step is refused.
        if (firstVisibleViewIndex + page >= n) return false;
        firstVisibleViewIndex += page;
        changePage();
        return true;
    }
    return true;
}

// Moves the first sub-view to the end, A B C D becoming B C D A, and turns the dictionaries and
// bind infos the same way, so each sub-view keeps the record it shows.
void ZEUISameSubView::moveFrontSubviewBackward() {
    removeOverlay();
    const auto views = templateSubViews();
    if (views.empty()) return;
    auto first = views.front();
    // Naming platform::View calls that version directly and skips an override in the widget's
    // class, as the sub-view comes straight back. The local pointer keeps it alive in between.
    first->platform::View::removeFromSuperview();
    addSubview(first);
    if (!currentBindData_.empty())
        std::rotate(currentBindData_.begin(), currentBindData_.begin() + 1, currentBindData_.end());
    if (!bindInfos_.empty()) std::rotate(bindInfos_.begin(), bindInfos_.begin() + 1, bindInfos_.end());
}

// Scrolls by rows while sub-views whose records stay on screen keep their dictionaries. The order
// is fixed: remember the focused sub-view, rotate, move firstVisibleViewIndex, then let changePage
// fill the cells. Because texts that did not change are not told again, just the cells of the new
// rows hear anything.
void ZEUISameSubView::nextOrPreviousRow(const std::optional<std::string>& direction, int64_t n) {
    const RowCol rc = currentRowAndCol();
    const int64_t r = int64_t(rc.first), c = int64_t(rc.second), count = int64_t(allBindData().size());
    // A step of r rows or more would leave no record on screen to keep, so n must stay below r.
    if (!direction || direction->empty() || n <= 0 || n >= r) return;
    removeOverlay();
    std::shared_ptr<View> kept;
    // The focus is remembered as a sub-view and not as an index, because the rotation changes the
    // index; the new one is looked up at the end.
    auto focused = [&]() -> std::shared_ptr<View> {
        const auto views = templateSubViews();
        return currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size()
                   ? views[size_t(currentFocusViewIndex)]
                   : nullptr;
    };
    auto rotate = [&](int64_t times) {
        for (int64_t i = 0; i < times; ++i) moveFrontSubviewBackward();
    };
    const int64_t first = firstVisibleViewIndex;
    if (startsWithLower(direction, 'n')) {
        // Finds the largest step up to n that leaves a record in the first cell of the bottom row.
        // With 3 rows, 2 columns, 9 records and n = 2: from record 0 the step is 2 (0+4+4 < 9),
        // from record 2 it is 1 (2+2+4 < 9), and from record 4 there is none.
        int64_t m = 0;
        for (int64_t k = n; k >= 1 && m == 0; --k)
            if (first + k * c + (r - 1) * c < count) m = k;
        // The overlay was taken out above, so even a refused step has to lay out in order to put
        // it back.
        if (m == 0) return layoutSubView();
        kept = focused();
        rotate(m * c);
        firstVisibleViewIndex = first + m * c;
        changePage();
    } else if (startsWithLower(direction, 'p')) {
        const int64_t p = first - n * c;
        if (p >= 0) {
            kept = focused();
            // Turning the first (r - n) * c sub-views to the end brings the last n * c to the
            // front. With 3 rows, 2 columns and n = 1, A B C D E F becomes E F A B C D; E and F
            // take the new top row.
            rotate((r - n) * c);
            firstVisibleViewIndex = p;
            changePage();
        } else if (first >= 0 && first < r) {
            // Too little above for n rows: the list goes back to record 0 without a rotation and
            // the cells are refilled. The focus follows its record, so with first = 1 and focus 2,
            // record 3 is then in sub-view 3.
            const auto views = templateSubViews();
            const int64_t at = first + currentFocusViewIndex;
            kept = at >= 0 && at < r * c && size_t(at) < views.size() ? views[size_t(at)]
                                                                        : (views.empty() ? nullptr : views.front());
            firstVisibleViewIndex = 0;
            changePage();
        } else {
            // Tries shorter steps that stay at or above record 0. With 3 rows, 2 columns, first =
            // 3 and n = 2, two rows would give -1, so one row is taken and first becomes 1.
            int64_t m = 0;
            for (int64_t k = n - 1; k >= 1 && m == 0; --k)
                if (first - k * c >= 0 && first - k * c < count) m = k;
            if (m == 0) return layoutSubView();
            kept = focused();
            rotate((r - m) * c);
            firstVisibleViewIndex = first - m * c;
            changePage();
        }
    } else {
        return layoutSubView();
    }
    // If the remembered sub-view ended up hidden, the index that changePage left is kept.
    if (kept && !kept->isHidden()) {
        const auto views = templateSubViews();
        auto it = std::find(views.begin(), views.end(), kept);
        if (it != views.end()) currentFocusViewIndex = it - views.begin();
    }
    layoutSubView();
    showFocus();
}

void ZEUISameSubView::showFocus() {
    const auto views = templateSubViews();
    // Switched off before the border is moved, so that it jumps to the new sub-view instead of
    // sliding there.
    frontLayer()->allowAmination(false);
    if (currentFocusViewIndex >= 0 && size_t(currentFocusViewIndex) < views.size())
        frontLayer()->setCurrentFocusView(views[size_t(currentFocusViewIndex)]);
}

void ZEUISameSubView::switchFocus(bool backward) {
    if (backward) {
        // From the first sub-view the page goes up, and nextFocusView then wraps from 0 to the
        // last visible one, so the focus lands at the end of the previous page. If no full page
        // was there, the focus stays.
        if (currentFocusViewIndex == 0) {
            const bool moved = doPageUpOrDown(std::string("up"));
            frontLayer()->allowAmination(false);
            if (!moved) return;
        }
        nextFocusView(false);
        return;
    }
    if (isCurrentFocusViewTheLastView()) {
        // Sets the index alone; keyDown calls showFocus afterwards to move the border.
        if (doPageUpOrDown(std::string("down"))) currentFocusViewIndex = 0;
        frontLayer()->allowAmination(false);
        return;
    }
    const auto views = templateSubViews();
    const size_t next = size_t(currentFocusViewIndex + 1);
    // The check for a visible neighbour comes first because nextFocusView would otherwise wrap
    // round to sub-view 0.
    if (next < views.size() && !views[next]->isHidden()) nextFocusView(true);
}

// ---- charts

std::shared_ptr<chart::XChartView> ZEUISameSubView::focusedChart() const {
    const auto views = templateSubViews();
    if (currentFocusViewIndex < 0 || size_t(currentFocusViewIndex) >= views.size()) return nullptr;
    const auto& v = views[size_t(currentFocusViewIndex)];
    if (auto c = std::dynamic_pointer_cast<chart::XChartView>(v)) return c;
    if (!v->isKindOfClass("ZEUIViewTemplate")) return nullptr;
    auto page = std::dynamic_pointer_cast<page::ZEUIPage>(const_cast<ZEUISameSubView*>(this)->page());
    if (!page) return nullptr;
    const auto charts = page->findWidgetsWithClassAndAncestor("XChartView", v.get());
    return charts.empty() ? nullptr : std::dynamic_pointer_cast<chart::XChartView>(charts.front());
}

std::string ZEUISameSubView::currentFocusViewZelkcode() const {
    auto c = focusedChart();
    return c ? c->zelkcode().value_or("") : std::string();
}

void ZEUISameSubView::zoomChart(bool in) {
    auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page());
    if (!page) return;
    closeGate();
    // The step is a fifth of the chart's own item count: a chart with 100 items gets -20 for in
    // and 20 for out. Converting to double first keeps fractions, so 7 items give 1.4.
    for (const auto& v : page->findWidgetsWithClass("XChartView"))
        if (auto c = std::dynamic_pointer_cast<chart::XChartView>(v))
            c->zoomChart(double(c->chartItems) * (in ? -1.0 : 1.0) / 5.0);
    commit();
}

void ZEUISameSubView::translateChart(double dx) {
    auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page());
    if (!page) return;
    closeGate();
    for (const auto& v : page->findWidgetsWithClass("XChartView"))
        if (auto c = std::dynamic_pointer_cast<chart::XChartView>(v)) c->moveChart(dx);
    commit();
}

// ---- events

void ZEUISameSubView::keyDown(const platform::Event& e) {
    // Keys with a case here stop here, even when they change nothing, such as F5 under a third
    // template name; the others go to the base.
    switch (e.keyCode) {
        case kReturn:
        case kEnter:
            if (auto c = focusedChart()) c->keyDown(e);
            return;
        case kTab:
            switchFocus(false);
            // Needed after switchFocus, since some of its branches change just the index or the
            // page.
            return showFocus();
        case kLeft:
            switchFocus(true);
            return showFocus();
        case kRight:
            switchFocus(false);
            return showFocus();
        case kF5:
            if (templateName == "fenshi")
                setTemplateName("kline");
            else if (templateName == "kline")
                setTemplateName("fenshi");
            return;
        case kPageUp:
            doPageUpOrDown(std::string("up"));
            return;
        case kPageDown:
            doPageUpOrDown(std::string("down"));
            return;
        case kDown:
        case kUp:
            if (templateName == "fenshi")
                changeFenshiCircle(e.keyCode == kDown);
            else
                zoomChart(e.keyCode == kDown);
            return;
        default:
            ZEUISameSubViewBase::keyDown(e);
    }
}

void ZEUISameSubView::scrollWheel(const platform::Event& e) {
    const double t = e.timestamp;
    // Events closer than 0.06 s to the last accepted one are dropped, which limits how fast rows
    // can step. wheelTick moves on further down, after events without a delta have been turned
    // away.
    if (t - wheelTick < 0.06) return;
    data::ZESystemLog(fmt::format("wheelTick1 {:f}", t - wheelTick));
    double dy = e.scrollingDeltaY, dx = e.scrollingDeltaX;
    if (dy == 0 && dx == 0) return;
    const bool precise = e.hasPreciseScrollingDeltas;
    // Small trackpad swipes are enlarged: a precise dx of 10 becomes 30, and the candle charts are
    // then moved by 30 * 0.2 = 6.
    if (dx != 0 && precise && dx > -50 && dx < 50) dx *= 3;
    if (e.phase == platform::kEventPhaseBegan) bIsBegin = true;
    else if (e.phase == platform::kEventPhaseChanged) bIsBegin = false;
    // scrollDirect locks a gesture to one axis: -1 undecided, 0 vertical, 1 horizontal. A pause of
    // more than 0.5 s frees it. While undecided, a vertical part wins over a horizontal one, so a
    // slanted swipe doesn't scroll rows and shift charts together.
    if (t - wheelTick > 0.5) scrollDirect = -1;
    if (e.momentumPhase != platform::kEventPhaseNone) {
        // Momentum leaves the axis undecided, and both moves below ask for a decided one, so the
        // glide after a gesture has no effect.
        scrollDirect = -1;
    } else if (scrollDirect == 0) {
        dx = 0;
    } else if (scrollDirect == 1) {
        dy = 0;
    } else if (dy != 0) {
        scrollDirect = 0;
    } else if (dx != 0) {
        scrollDirect = 1;
    }
    wheelTick = t;
    if (dx != 0 && templateName == "kline" && scrollDirect == 1) return translateChart(dx * (precise ? 0.2 : 2.0));
    if (dy == 0 || scrollDirect != 0) return;
    const std::string direction = dy > 0 ? "previousRow" : "nextRow";
    data::ZESystemLog(fmt::format("dDelY {:f}", std::abs(dy)));
    // In a one-row grid nextOrPreviousRow returns at once, and the closing layoutSubView then puts
    // the overlay back. After a normal step the overlay is in again, and that call ends at its
    // sub-view count check.
    auto rowStep = [&] {
        removeOverlay();
        nextOrPreviousRow(direction, 1);
        layoutSubView();
    };
    // Deltas of 4 or more are not counted; they move a row when bIsBegin is set.
    if (std::abs(dy) < 4 && ++scrollWheelCount >= (precise ? 20 : 1)) {
        rowStep();
        scrollWheelCount = 0;
    }
    if (bIsBegin) {
        // The count starts afresh, so small steps from before the gesture don't bring an extra
        // row.
        scrollWheelCount = 0;
        rowStep();
    }
}

void ZEUISameSubView::focusUnder(const platform::Event& e) {
    // Sub-view frames are in the grid's own coordinates, so the window position is converted
    // first. A point between sub-views leaves the focus alone.
    const platform::Point p = convertPointFromView(e.locationInWindow, nullptr);
    auto v = mousePositionInView(p);
    if (!v) return;
    const auto views = templateSubViews();
    auto it = std::find(views.begin(), views.end(), v);
    if (it == views.end()) return;
    currentFocusViewIndex = it - views.begin();
    frontLayer()->setCurrentFocusView(v);
}

void ZEUISameSubView::mouseDown(const platform::Event& e) { focusUnder(e); }

// The tag is compared without regard to case, the name attribute exactly.
platform::XMLElement ZEUISameSubView::menuXmlNode() const {
    for (const platform::XMLElement& child : xmlNode().children())
        if (platform::asciiEqualsIgnoreCase(child.name(), "menu") && child.attribute("name") == templateName)
            return child;
    return {};
}

void ZEUISameSubView::rightMouseUp(const platform::Event& e) {
    focusUnder(e);
    const platform::XMLElement node = menuXmlNode();
    if (!node) return;
    // Built anew for each click, so its items carry no marks from an earlier one; menuUpdateUI can
    // therefore just set marks and need not clear them.
    auto menu = widgets::ZEMenu::menuWithXMLNode(node);
    if (!menu) return;
    menu->setParentView(std::static_pointer_cast<widgets::ZEUIView>(sharedView()));
    for (long i = 0; i < menu->numberOfItems(); ++i)
        if (auto item = menu->itemAtIndex(i); item && !item->isSeparatorItem()) menuUpdateUI(item);
    menu->popUpMenuPositioningItem(nullptr, convertPointFromView(e.locationInWindow, nullptr), sharedView());
}

void ZEUISameSubView::menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) {
    auto* zi = dynamic_cast<widgets::ZEMenuItem*>(item.get());
    if (!zi || item->isSeparatorItem()) return;
    // An item is marked when its data equals the last size text, the command or the template name:
    // after a size of "2,2" is set, the item with data "2,2" is marked.
    for (const std::optional<std::string>* marked : {&clickedItemName, &cmdname})
        if (*marked && zi->data == **marked) return item->setState(1);
    if (zi->data == templateName) item->setState(1);
}

void ZEUISameSubView::flashLayout() {
    // layoutSubView does nothing unless the sub-views number exactly rows times columns, so the
    // overlay has to be out.
    removeOverlay();
    layoutSubView();
}

void ZEUISameSubView::viewDidUnhide() {
    ZEUISameSubViewBase::viewDidUnhide();
    if (auto page = std::dynamic_pointer_cast<page::ZEUIPage>(this->page()))
        page->setDefaultFocusWidget(frontLayer()->name());
}

}  // namespace containers
