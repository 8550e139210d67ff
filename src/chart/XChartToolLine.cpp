/*
 * Keeps one line or shape that the user has drawn on a chart, from its first click through
 * editing, saving, painting and hit testing. Anchors are stored as date and value; resolveAnchors
 * turns them into bars and screen points, which the kind's drawing code and the handles then use.
 * Painting and hit testing share that code, told apart by the draw flag, so what is hit follows
 * what is drawn. adjustDot links the mouse, the menu and the drawing: -1 is nothing selected, 0 to
 * 8 an anchor, 100 the whole line. A press goes through hitTestAtPoint, which resolves the anchors
 * before mouseDownAtPoint reads them.
 */
#include "chart/XChartToolLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <strings.h>

#include "chart/ChartDrawText.h"
#include "chart/XChartToolLineDraw.h"
#include "chart/ZEChartServices.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "xbase/ZEUILineWells.h"

namespace chart {

using platform::BezierPath;
using platform::Color;
using platform::GraphicsContext;
using platform::Point;
using platform::Rect;

HX_CLASS(XChartToolLine) {
    using T = XChartToolLine;
    // createContextMenu names its actions by string, so the spelling here, colon included, has to
    // match the one used there. doToolLine: passes on only the item's tag, which is all that tells
    // the menu commands apart.
    c.declare({
        method("isLocked", &T::isLocked),
        method("lock:", &T::lock),
        method("toggleLock", &T::toggleLock),
        method("isHidden", &T::isHidden),
        method("hidden:", &T::hidden),
        method("toggleHide", &T::toggleHide),
        method("setLinesColor:", &T::setLinesColor),
        method("setLinesWidth:", &T::setLinesWidth),
        method("setLinesStyle:", &T::setLinesStyle),
        method("getToolLineId", &T::getToolLineId),
        method("getToolLineName", &T::getToolLineName),
        method("isNew", &T::isNew),
        method("doLockToolLine:", [](T& t, std::shared_ptr<platform::Object>) { t.doLockToolLine(); }),
        method("doHiddenToolLine:", [](T& t, std::shared_ptr<platform::Object>) { t.doHiddenToolLine(); }),
        method("doSetProperty", &T::doSetProperty),
        method("doToolLine:",
               [](T& t, std::shared_ptr<platform::MenuItem> item) {
                   if (item) t.doToolLine(item->tag());
               }),
    });
}

// Only the low 32 bits count, so a sign-extended colour value gives the same colour as the plain
// one.
Color ToolColor(int64_t c) { return Color::fromInt(uint32_t(c)); }

void ToolApplyDash(BezierPath& path, int style, double width) {
    int64_t count = 0;
    const double* dash = xbase::ZEUILineStyleWell::getLineDashWithStyle(style, width, &count);
    // Without a pattern the path is left as it is, which for a new path means a solid line.
    if (dash && count > 0) path.setLineDash(std::vector<double>(dash, dash + count), 0);
}

void ToolFillAndStroke(BezierPath& path, int64_t color, int64_t fill, int width, int style) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    // A fill of 0 means no fill at all. The fill goes before the stroke so that the inner half of
    // the outline is not covered.
    if (fill != 0) {
        ctx->setFillColor(ToolColor(fill));
        path.fill(*ctx);
    }
    const double w = width > 0 ? width : 1;
    path.setLineWidth(w);
    ToolApplyDash(path, style, w);
    ctx->setStrokeColor(ToolColor(color));
    path.stroke(*ctx);
}

namespace {

// Side of an anchor's handle in points. drawFocus has its half, 4, written out, so the two have to
// change together.
constexpr double kHandle = 8;
Color ColorOf(int64_t c) { return ToolColor(c); }
void ApplyDash(BezierPath& path, int style, double width) { ToolApplyDash(path, style, width); }
void FillAndStroke(BezierPath& path, int64_t color, int64_t fill, int width, int style) {
    ToolFillAndStroke(path, color, fill, width, style);
}

// The edges count as inside: an anchor at (100, 50) is taken from x 96 to 104 and y 46 to 54.
bool InSquare(Point p, Point c) {
    return p.x >= c.x - kHandle / 2 && p.x <= c.x + kHandle / 2 && p.y >= c.y - kHandle / 2 &&
           p.y <= c.y + kHandle / 2;
}

}  // namespace

// Holds the line object for one draw or hit test: every conversion goes to it without locking it again.
struct XChartToolLine::HoldCoords {
    explicit HoldCoords(XChartToolLine& line) : line(line), before(line.held) {
        if (before) return;  // an outer draw or hit test holds it
        // The shared pointer is kept here for as long as held points at the object. When the
        // chart's object is gone, held stays null, and users of it have to test for that.
        locked = line.coords.lock();
        line.held = locked.get();
    }
    // Runs before the locked member lets go, so held does not dangle. An inner holder puts back
    // the outer one's pointer and leaves it working.
    ~HoldCoords() { line.held = before; }
    HoldCoords(const HoldCoords&) = delete;
    HoldCoords& operator=(const HoldCoords&) = delete;
    XChartToolLine& line;
    ToolLineCoords* before;
    std::shared_ptr<ToolLineCoords> locked;
};

// ---- creation, record, state

std::shared_ptr<XChartToolLine> XChartToolLine::initWithId(int32_t kindId, const std::shared_ptr<ToolLineCoords>& coords,
                                                           int64_t order, const std::string& fixedKey) {
    // An id that yields no record gives no line, so callers have to expect null.
    auto record = NewToolLineRecord(kindId, order);
    if (!record) return nullptr;
    auto line = std::make_shared<XChartToolLine>();
    line->rec = std::move(*record);
    line->kind = FindToolLineKind(kindId);
    line->coords = coords;
    line->fixedKey = fixedKey;
    return line;
}

std::shared_ptr<XChartToolLine> XChartToolLine::initWithSaveData(const uint8_t* data, size_t size,
                                                                 const std::shared_ptr<ToolLineCoords>& coords) {
    auto read = ReadToolLineRecord(data, size);
    if (!read) return nullptr;
    // The line is set up as a new one first, which finds its kind, and then the whole record is
    // replaced by the one read. The sort order and key come from the saved data.
    auto line = initWithId(read->record.iType, coords, read->record.cOrder, read->key);
    if (!line) return nullptr;
    line->rec = std::move(read->record);
    // A saved line is already placed, so a press on it must edit it and not set further anchors.
    line->bNew = false;
    line->adjustDot = -1;
    // The saved bars are the fallback for anchors whose date the chart does not have;
    // resolveAnchors reads them from fixedIndex.
    for (int k = 0; k < kToolLineMaxAnchors; ++k) line->fixedIndex[k] = line->rec.pos[k].iIndex;
    return line;
}

std::vector<uint8_t> XChartToolLine::getSaveData() {
    // The bars last resolved go into the record, so that initWithSaveData can fall back on them.
    for (int k = 0; k < kToolLineMaxAnchors; ++k) rec.pos[k].iIndex = fixedIndex[k];
    return WriteToolLineRecord(rec, fixedKey);
}

void XChartToolLine::destroy() {
    coords.reset();
    rec.params.clear();
    rec.mark.text.reset();
}

// changeFlag goes up even if the state stays the same.
void XChartToolLine::lock(bool on) {
    rec.bLocked = on ? 1 : 0;
    changeFlag = true;
}
bool XChartToolLine::toggleLock() {
    lock(!isLocked());
    return isLocked();
}
void XChartToolLine::hidden(bool on) {
    rec.bHidden = on ? 1 : 0;
    changeFlag = true;
}
bool XChartToolLine::toggleHide() {
    hidden(!isHidden());
    return isHidden();
}

void XChartToolLine::setLinesColor(int64_t c) {
    rec.lineSet.lColor = rec.lineSetLocate.lColor = c;
    // The fill takes the line's colour with its own top byte: 0xFF3366CC gives 0x663366CC. It is
    // kept up to date even while the kToolFill flag is off.
    rec.lFillColor = (c & 0xffffff) | 0x66000000;
    for (auto& p : rec.params) p.lineSet.lColor = c;
    changeFlag = true;
}
void XChartToolLine::setLinesWidth(int w) {
    // The width is stored in 8 bits with a sign, so callers have to stay within 127. The locating
    // line and the levels in params take the same width.
    rec.lineSet.cWidth = rec.lineSetLocate.cWidth = int8_t(w);
    for (auto& p : rec.params) p.lineSet.cWidth = int8_t(w);
    changeFlag = true;
}
void XChartToolLine::setLinesStyle(int s) {
    rec.lineSet.cStyle = rec.lineSetLocate.cStyle = int8_t(s);
    for (auto& p : rec.params) p.lineSet.cStyle = int8_t(s);
    changeFlag = true;
}

bool XChartToolLine::isExtRectDraw() const { return kind && kind->isExtRectDraw(); }
std::string XChartToolLine::getToolLineName() const { return kind ? kind->name : std::string(); }
// Zero without a kind, which makes the loops over anchors do nothing until the kind has been
// looked up.
int32_t XChartToolLine::anchorCount() const { return kind ? kind->anchors : 0; }

// Uses the object held by an outer draw or hit test, and otherwise locks for this one call. The
// answer is 0 once the chart's object is gone.
double XChartToolLine::xOf(int64_t index) const {
    if (held) return held->toolXFromIndex(index);
    auto c = coords.lock();
    return c ? c->toolXFromIndex(index) : 0;
}
double XChartToolLine::yOf(double value) const {
    if (held) return held->toolYFromValue(value);
    auto c = coords.lock();
    return c ? c->toolYFromValue(value) : 0;
}

// ---- anchors and mouse editing

namespace {
// How far a hand's click may wander between press and release, in points.
constexpr double kClickSlop = 3;
}  // namespace

// An index of 0 to 8 moves one anchor and 100 moves the whole line. The date is stored and not the
// bar, so the anchor stays with its date when bars are added before it.
void XChartToolLine::setPoint(Point p, int64_t index) {
    auto c = coords.lock();
    if (!c) return;
    changeFlag = true;
    if (index != 100) {
        if (index < 0 || index >= kToolLineMaxAnchors) return;
        const int64_t b = c->toolIndexFromX(p.x);
        rec.pos[index].iDateTime = c->toolDateTimeFromIndex(b);
        rec.pos[index].dPos = c->toolValueFromY(p.y);
        return;
    }
    // The shift is counted in bars from the press, and each anchor starts from its place in
    // posDown: a press at bar 40 dragged to bar 43 takes an anchor from 10 to 13. mouseDownAtPoint
    // therefore has to run before any whole-line move.
    const int64_t d = c->toolIndexFromX(p.x) - c->toolIndexFromX(pointPre.x);
    for (int k = 0; k < anchorCount(); ++k) {
        // Without a sideways move the date is left alone, so a vertical drag keeps a date that the
        // chart has no bar for.
        if (d != 0) rec.pos[k].iDateTime = c->toolDateTimeFromIndex(std::max<int64_t>(0, posDown[k].bar + d));
        // The shift is made in screen points and then turned back into a value, so the shape on
        // screen is kept on a logarithmic axis too.
        rec.pos[k].dPos = c->toolValueFromY(p.y - pointPre.y + posDown[k].y);
    }
}

// Both first anchors start at the press and the second is the one held, so a drag stretches the
// line from there. creatingPress lets the release tell a click from a drag.
void XChartToolLine::beginPlacing(Point p) {
    setPoint(p, 0);
    setPoint(p, 1);
    adjustDot = 1;
    pressPoint = p;
    creatingPress = true;
    pressTookAnchor = clickTakesAnchor = false;
}

void XChartToolLine::takeNextAnchor() {
    // The anchor after the kind's last is no anchor (and past the record's nine there is no slot).
    if (adjustDot + 1 < anchorCount()) rec.pos[adjustDot + 1] = rec.pos[adjustDot];
    // Moves on even after the last anchor. With adjustDot equal to anchorCount drags no longer
    // move anything, and the next press or release ends the placing.
    ++adjustDot;
}

bool XChartToolLine::mouseDownAtPoint(Point p) {
    if (bNew) {
        pressPoint = p;
        creatingPress = pressTookAnchor = false;
        if (adjustDot < 1 || adjustDot > 8 || adjustDot >= anchorCount()) {
            // All anchors are taken, so this press only ends the placing.
            bNew = false;
        } else if (adjustDot == 1 || clickTakesAnchor) {
            // A press after a click: the held anchor stays at the press, the next one follows the mouse.
            setPoint(p, adjustDot);
            takeNextAnchor();
            pressTookAnchor = true;
        }
        clickTakesAnchor = false;
    } else {
        HoldCoords hold(*this);
        ToolLineCoords* c = held;
        pointPre = p;
        // Only the kind's anchors move with the mouse (setPoint).
        for (int k = 0; k < anchorCount(); ++k) {
            const int64_t b = c ? c->toolIndexFromDateTime(rec.pos[k].iDateTime) : 0;
            // A negative bar means that the date was not found, and the last resolved bar stands
            // in. The y comes from posFixed, so the anchors must have been resolved before this
            // press.
            posDown[k] = {b < 0 ? fixedIndex[k] : b, yOf(posFixed[k].dPos)};
        }
    }
    // Tells mouseDraggedAtPoint that the press has been handled, so it does not hit test again in
    // the middle of a drag.
    mouseOperateStatus = 1;
    return bNew;
}

bool XChartToolLine::mouseUpAtPoint(Point p) {
    const int64_t a = adjustDot;
    if (bNew && a >= 1 && a <= 8 && a < anchorCount()) {
        // A release where the button went down is a click, not a drag: it leaves the held anchor
        // following the mouse until the next press places it (so clicks place lines as drags do).
        const bool click = std::abs(p.x - pressPoint.x) <= kClickSlop && std::abs(p.y - pressPoint.y) <= kClickSlop;
        // Only a press that began the line or fixed an anchor can leave the next one hanging on
        // the mouse. Any other release, such as a click that sets the third anchor after a dragged
        // first pair, takes the held anchor at once.
        if (click && (pressTookAnchor || creatingPress)) clickTakesAnchor = true;
        else takeNextAnchor();
    } else {
        bNew = false;
    }
    creatingPress = false;
    pressTookAnchor = false;
    mouseOperateStatus = 0;
    return bNew;
}

void XChartToolLine::endPlacing() {
    // A line already placed is left untouched, so its changeFlag does not go up for nothing.
    if (!bNew) return;
    bNew = false;
    clickTakesAnchor = pressTookAnchor = false;
    changeFlag = true;
}

void XChartToolLine::mouseDraggedAtPoint(Point p, const Rect& chart, const Rect& ext) {
    // A drag that arrives without a handled press picks its target first. This comes before the
    // lock test, so a locked line can be selected but not moved.
    if (!bNew && mouseOperateStatus == 0) hitTestAtPoint(p, chart, ext);
    if (isLocked()) return;
    if ((adjustDot >= 0 && adjustDot < anchorCount()) || adjustDot == 100) setPoint(p, adjustDot);
}

namespace {
// Farther than any chart's bars: anchors beyond it come only from damaged or hostile records.
constexpr int64_t kFarBar = int64_t(1) << 40;
}  // namespace

bool XChartToolLine::resolveAnchors() {
    HoldCoords hold(*this);
    ToolLineCoords* c = held;
    if (!c || !kind) return false;
    // For these types the two anchors set a window length that relocatePoint needs. It is measured
    // before the loop, because the loop overwrites fixedIndex.
    const bool regression = rec.iType >= 141 && rec.iType <= 144;
    int64_t window = 0;
    if (regression) {
        const int64_t b0 = c->toolIndexFromDateTime(rec.pos[0].iDateTime);
        const int64_t b1 = c->toolIndexFromDateTime(rec.pos[1].iDateTime);
        const int64_t a0 = b0 < 0 ? fixedIndex[0] : b0, a1 = b1 < 0 ? fixedIndex[1] : b1;
        // Bars no chart holds (a damaged record) fit no window; their difference could overflow.
        if (std::llabs(a0 / 2) <= kFarBar && std::llabs(a1 / 2) <= kFarBar) window = std::llabs(a0 - a1);
    }
    for (int i = 0; i < kind->anchors; ++i) {
        ToolLinePos& pos = rec.pos[i];
        // A date of -1 marks an anchor not yet set, and none after it is resolved. Their old bars
        // and points stay in the arrays, so readers test placed first.
        if (pos.iDateTime == -1) break;
        int64_t b = c->toolIndexFromDateTime(pos.iDateTime);
        // The date is turned into a bar and back again. If that does not give the same date, the
        // chart has no such bar, and the anchor keeps its last known one and not a neighbour.
        if (b < 0 || c->toolDateTimeFromIndex(b) != pos.iDateTime) b = fixedIndex[i];
        if (regression) {
            relocatePoint(i, b, window);
        } else if (rec.szFixedName[i][0]) {
            // A name in szFixedName ties the anchor to one of the chart's base lines. The value
            // goes back into the record each time, so the anchor follows that line. The name may
            // fill all 32 bytes without a terminator, hence strnlen.
            double v = pos.dPos;
            c->toolFixedPos(std::string(rec.szFixedName[i], strnlen(rec.szFixedName[i], 32)), b, v);
            pos.dPos = v;
        }
        posFixed[i] = pos;
        // Kept as the fallback for the next call, and written out by getSaveData.
        fixedIndex[i] = b;
        pointFixed[i] = {c->toolXFromIndex(b), c->toolYFromValue(pos.dPos)};
    }
    return true;
}

bool XChartToolLine::hitTestAtPoint(Point p, const Rect& chart, const Rect& ext) {
    if (isHidden()) {
        adjustDot = -1;
        return false;
    }
    HoldCoords hold(*this);
    if (!kind) kind = FindToolLineKind(rec.iType);
    bool resolved = resolveAnchors();
    // Read before the press is handled, because mouseDownAtPoint can clear bNew.
    const bool placing = bNew;
    mouseDownAtPoint(p);
    // Placing may have copied an anchor into the next one: that one is resolved again.
    if (placing) resolved = resolveAnchors();
    // Handles are tried before the body, so a point that lies on both picks the anchor and does
    // not move the whole line.
    for (int i = 0; i < anchorCount(); ++i) {
        if (!placed(i)) break;
        if (InSquare(p, pointFixed[i])) {
            adjustDot = i;
            return true;
        }
    }
    if (resolved && drawResolved(false, p, chart, ext) == 1) {
        // A kind with one anchor answers 0 and not 100, so it moves as an anchor and its menu
        // offers the anchor entries.
        adjustDot = anchorCount() == 1 ? 0 : 100;
        return true;
    }
    adjustDot = -1;
    return false;
}

// Answers -1 when nothing can be drawn, otherwise 1 for a line that is selected or hit and 0 for
// one that is not.
int64_t XChartToolLine::drawToolLine(bool draw, int64_t, Point p, const Rect& chart, const Rect& ext) {
    if (isHidden()) return -1;
    HoldCoords hold(*this);
    if (!kind) kind = FindToolLineKind(rec.iType);
    if (!kind || !resolveAnchors()) return -1;
    return drawResolved(draw, p, chart, ext);
}

int64_t XChartToolLine::drawResolved(bool draw, Point p, const Rect& chart, const Rect& ext) {
    if (isHidden()) return -1;
    const int32_t t = rec.iType;
    const bool mark = t >= 160 && t <= 170;
    // With both anchors on one spot there is no line yet, as right after beginPlacing, so only the
    // handles are shown. Types 160 to 170 pass, since a single point is enough for them.
    if (!mark && placed(0) && placed(1) && fixedIndex[0] == fixedIndex[1] && val(0) == val(1)) {
        if (draw && adjustDot != -1) drawFocus();
        return -1;
    }
    // A bar no chart holds (a damaged or hostile record) draws nothing, so no bar arithmetic overflows.
    for (int i = 0; i < kind->anchors && placed(i); ++i)
        if (fixedIndex[i] > kFarBar || fixedIndex[i] < -kFarBar) return -1;
    if (held) m_nDec = held->toolChartDec();
    rectChart = chart;
    // The kind functions answer 100 or another index for a hit and -1 for none. A type outside
    // these ranges keeps -1 and paints nothing but its handles, so a new kind needs a branch here.
    int64_t r = -1;
    if ((t >= 11 && t <= 18) || t == 150)
        r = drawQSX(draw, p);
    else if (t >= 31 && t <= 36)
        r = drawJN(draw, p);
    else if (t >= 41 && t <= 46)
        r = drawZQ(draw, p);
    else if (t >= 51 && t <= 55)
        r = drawPX(draw, p);
    else if (t >= 61 && t <= 67)
        r = drawHJ(draw, p);
    else if (t >= 81 && t <= 92)
        r = drawCL(draw, p);
    else if (t >= 121 && t <= 128)
        r = drawXZ(draw, p);
    else if (t >= 141 && t <= 146)
        r = drawHG(draw, p);
    else if (t == 161 || t == 162) {
        // Small widths are raised to 12 in the record itself, so the new size is also what gets
        // saved.
        if (rec.lineSet.cWidth <= 11) rec.lineSet.cWidth = 12;
        r = drawUpDownMark(draw, rec.lineSet.cWidth, p);
    } else if (t == 163 || (t >= 166 && t <= 170) || t == 191)
        r = drawTextMark(draw, p, chart, ext);
    else if (t >= 180 && t <= 186)
        r = drawXT(draw, p);
    // A hit test stores its result as the new selection, while painting only reads the selection
    // to decide on the handles. That is why painting must not pass draw as false.
    if (!draw) {
        adjustDot = r;
        mouseOperateStatus = 1;
    } else if (adjustDot != -1) {
        drawFocus();
    }
    return adjustDot != -1 ? 1 : 0;
}

void XChartToolLine::drawFocus() {
    GraphicsContext* ctx = GraphicsContext::current();
    auto c = coords.lock();
    if (!ctx || !kind) return;
    BezierPath path;
    for (int i = 0; i < kind->anchors && placed(i); ++i)
        path.appendRoundedRect({pointFixed[i].x - 4, pointFixed[i].y - 4, kHandle, kHandle}, 4, 4);
    path.setLineWidth(2);
    ctx->setFillColor(ColorOf(c ? c->toolHandleFill() : 0));
    ctx->setStrokeColor(ColorOf(c ? c->toolHandleStroke() : 0));
    path.fill(*ctx);
    path.stroke(*ctx);
}

// ---- menu

std::shared_ptr<platform::Menu> XChartToolLine::createContextMenu() {
    auto menu = std::make_shared<platform::Menu>("XChartToolLine");
    // The menu items get the line itself as target, so it must already be owned by a shared
    // pointer when the menu is built.
    auto self = shared_from_this();
    auto add = [&](const std::string& title, const std::string& action, long tag) {
        auto item = menu->addItemWithTitle(title, action);
        item->setTag(tag);
        item->setTarget(self);
        // A locked line's delete and anchor items do nothing: they show so.
        if (action.empty()) item->setEnabled(false);
        return item;
    };
    const std::string name = getToolLineName();
    add((isLocked() ? "解锁“" : "锁定“") + name + "”", "doLockToolLine:", 0);
    add("删除", isLocked() ? "" : "doToolLine:", 1);
    menu->addItem(platform::MenuItem::separatorItem());
    // Only a hit on an anchor leaves adjustDot at 0 to 8, so the choices of what to tie it to are
    // left out after a hit on the body.
    if (adjustDot >= 0 && adjustDot <= 8) {
        auto freeItem = add("可定位到任意值", isLocked() ? "" : "doToolLine:", 100);
        bool checked = false, any = false;
        auto c = coords.lock();
        for (int j = 0; j < 16 && c; ++j) {
            auto base = c->toolBaseLineName(j);
            if (!base) continue;
            any = true;
            // The tag carries the base line's own number, also when earlier numbers have no name,
            // so doToolLine can look it up by tag - 101. Sixteen numbers give tags 101 to 116, the
            // range tested there.
            auto item = add("定位到“" + *base + "”", isLocked() ? "" : "doToolLine:", 101 + j);
            const char* fixed = rec.szFixedName[adjustDot];
            // Upper and lower case count as equal. The length is compared too, because a
            // comparison of at most 32 bytes would take a longer name for its own beginning.
            if (strncasecmp(base->c_str(), fixed, 32) == 0 && base->size() == strnlen(fixed, 32)) {
                item->setState(1);
                checked = true;
            }
        }
        if (!checked) freeItem->setState(1);
        if (any) menu->addItem(platform::MenuItem::separatorItem());
    }
    add("属性", "doToolLine:", 10);
    menu->sayUnresolvedItems("XChartToolLine");
    return menu;
}

void XChartToolLine::doToolLine(int64_t tag) {
    auto c = coords.lock();
    if (tag == 1) {
        // After this call the line itself is not touched again; the redisplay below goes through
        // the local pointer c.
        if (c && !isLocked()) c->toolDelete(*this);
    } else if (tag == 10) {
        doSetProperty();
    } else if (tag == 100) {
        // An empty name means a free anchor: resolveAnchors looks at the first byte and then
        // leaves the value as it is.
        if (adjustDot >= 0 && adjustDot <= 8) std::memset(rec.szFixedName[adjustDot], 0, 32);
    } else if (tag >= 101 && tag <= 116) {
        changeFlag = true;
        auto base = c ? c->toolBaseLineName(int(tag - 101)) : std::nullopt;
        if (base && adjustDot >= 0 && adjustDot <= 8) {
            // Cleared first so that a shorter name leaves no tail of the old one. A name of 32
            // bytes or more fills the field without a terminator.
            std::memset(rec.szFixedName[adjustDot], 0, 32);
            std::memcpy(rec.szFixedName[adjustDot], base->data(), std::min<size_t>(base->size(), 32));
        }
    }
    if (c) c->toolRedisplay();
}

void XChartToolLine::doSetProperty() {
    // The dialog may drop the chart's last hold on the line; it stays until the dialog is done.
    auto self = std::static_pointer_cast<XChartToolLine>(shared_from_this());
    if (auto* services = ZEChartServices::instance()) services->runToolLinePropertyDialog(*this);
}

void XChartToolLine::doParameterChanged() {
    changeFlag = true;
    if (auto c = coords.lock()) c->toolRedisplay();
}

void XChartToolLine::doSetOrderMark(const std::string& symbol) {
    rec.mark.text = CutUtf8(symbol, rec.iType == 163 ? kToolLineOrderMarkBuffer - 1 : kToolLineMaxText);
    doParameterChanged();
}

// ---- geometry

double XChartToolLine::getCrossData(int64_t s, double vs, int64_t e, double ve, int64_t c, int dir, int scaleType) {
    // Value at bar c of the line through (s, vs) and (e, ve), also beyond its ends. From 100 at
    // bar 10 to 200 at bar 20, bar 30 gives 300, or 400 on a logarithmic axis. dir picks the end
    // whose value is returned exactly, without rounding.
    if (c == s && dir == 0) return vs;
    if (c == e && dir == 1) return ve;
    if (e == s) return vs;
    if (ve == vs) return ve;
    const double t = double(c - s) / double(e - s);
    if (scaleType == 1) {
        if (vs <= 0 || ve <= 0) return 0;
        return std::exp(std::log(vs) + t * (std::log(ve) - std::log(vs)));
    }
    return vs + t * (ve - vs);
}

// Replaces the end points by the extended ones. The flags mean first and second anchor, not left
// and right. An end whose sx or ex is 0 runs to the edge of the data, otherwise it goes on for se
// or ee bars.
void XChartToolLine::getBeeLinePointData(int64_t& iA, double& vA, int64_t& iB, double& vB, int32_t flags, int sx,
                                         int ex, int64_t se, int64_t ee) const {
    auto c = coords.lock();
    const int64_t n = c ? c->toolBufferItems() : 0;
    // On a logarithmic axis a line stays straight on screen when extended: its logarithm is linear.
    const int st = c && c->toolScaleType() == 1 && vA > 0 && vB > 0 ? 1 : 0;
    if (iA == iB) {
        // A vertical line has no slope to follow, so its ends go to the lowest and highest value
        // of the chart, each on its own side.
        const double lo = c ? c->toolMinValue() : vA, hi = c ? c->toolMaxValue() : vB;
        if (vB > vA) {
            if (flags & kToolExtendStart) vA = lo;
            if (flags & kToolExtendEnd) vB = hi;
        } else {
            if (flags & kToolExtendStart) vA = hi;
            if (flags & kToolExtendEnd) vB = lo;
        }
        return;
    }
    if (iA < iB) {
        int64_t s = iA, e = iB;
        if (flags & kToolExtendStart) s = sx != 0 ? iA - se : 0;
        if (flags & kToolExtendEnd) e = ex != 0 ? iB + ee : n;
        s = std::max<int64_t>(s, 0);
        // Both values are worked out before the ends are overwritten. From (10, 5) to (20, 10),
        // extended both ways over 100 items, the ends become (0, 0) and (100, 50).
        const double a = getCrossData(iA, vA, iB, vB, s, 0, st), b = getCrossData(iA, vA, iB, vB, e, 1, st);
        iA = s, vA = a, iB = e, vB = b;
        return;
    }
    // Drawn from right to left: the first anchor has the higher bar. The ends are swapped for
    // getCrossData and put back afterwards, so A is still the start.
    int64_t h = iA, l = iB;
    if (flags & kToolExtendStart) h = sx != 0 ? iA + se : n;
    if (flags & kToolExtendEnd) l = ex != 0 ? iB - ee : 0;
    l = std::max<int64_t>(l, 0);
    const double atL = getCrossData(iB, vB, iA, vA, l, 0, st), atH = getCrossData(iB, vB, iA, vA, h, 1, st);
    iA = h, vA = atH, iB = l, vB = atL;
}

int XChartToolLine::drawBeeLine(bool draw, int64_t iA0, double vA0, int64_t iB0, double vB0, int32_t style, int sx,
                                int ex, int64_t se, int64_t ee, Point p, XChartLineSet& ls, double sc, double ec) {
    // The corrected width is written back through the reference, so callers that pass the record's
    // line set get it changed.
    if (ls.cWidth <= 0) ls.cWidth = 1;
    int64_t iA = iA0, iB = iB0;
    double vA = vA0, vB = vB0;
    getBeeLinePointData(iA, vA, iB, vB, style, sx, ex, se, ee);
    Point pa{xOf(iA), yOf(vA)}, pb{xOf(iB), yOf(vB)};
    if (iA0 == iB0) {
        if (sc != 0) pa.y += vA0 > vB0 ? sc : -sc;
        // Shifts the end by ec points away from the start. Only vertical lines use it; horizontal
        // ones move as a whole by sc, and sloped ones are not shifted.
        if (ec != 0) pb.y += pb.y >= pa.y ? ec : -ec;
    } else if (vA0 == vB0 && sc != 0) {
        pa.y += sc, pb.y += sc;
    }
    // Tested after extending and shifting, so the extended part can be hit too. It comes before
    // the context is asked for, because a hit test runs outside painting.
    if (!draw) return HitTestToolLineSegment(p.x, p.y, pa.x, pa.y, pb.x, pb.y) ? 1 : 0;
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return 0;
    const double w = ls.cWidth;
    // The arrow head is 6 line widths long and 6 wide, so 12 by 12 for a width of 2. A vertical
    // line has it at its second end, a horizontal one at its right end, and a sloped one has none.
    if (style & 0x4000000) {
        BezierPath head;
        if (iA0 == iB0) {
            const double dir = pb.y >= pa.y ? 1 : -1;
            head = BezierPath::polyline({pb, {pb.x - 3 * w, pb.y - dir * 6 * w}, {pb.x + 3 * w, pb.y - dir * 6 * w}}, true);
        } else if (vA0 == vB0) {
            Point tip = pa.x > pb.x ? pa : pb;
            head = BezierPath::polyline({tip, {tip.x - 6 * w, tip.y - 3 * w}, {tip.x - 6 * w, tip.y + 3 * w}}, true);
        }
        if (!head.isEmpty()) {
            ctx->setFillColor(ColorOf(ls.lColor));
            head.fill(*ctx);
        }
    }
    BezierPath path = BezierPath::line(pa, pb);
    path.setLineWidth(w);
    ApplyDash(path, ls.cStyle, w);
    ctx->setStrokeColor(ColorOf(ls.lColor));
    path.stroke(*ctx);
    auto c = coords.lock();
    const int64_t n = c ? c->toolTotalItems() : 0;
    // The value label needs a sloped line, and the test on x keeps the division for the marker's
    // height from dividing by zero.
    if ((style & kToolShowCrossValue) && iA0 != iB0 && n > 0 && pb.x != pa.x) {
        const bool forward = iA0 < iB0;
        const int64_t s = forward ? iA0 : iB0, e = forward ? iB0 : iA0;
        const double vs = forward ? vA0 : vB0, ve = forward ? vB0 : vA0;
        const double v = getCrossData(s, vs, e, ve, n, 1, 0);
        const Point m{xOf(n - 1), yOf(v) - 4.69 * (pb.y - pa.y) / (pb.x - pa.x)};
        ctx->setFillColor(ColorOf(ls.lColor));
        BezierPath::roundedRect({m.x - 2, m.y - 2, 4, 4}, 2, 2).fill(*ctx);
        const std::string text = getStringOfData(v, m_nDec);
        const double h = labelSize(text).height;
        drawLabel(text, {m.x + 2, ve >= vs ? m.y - h : m.y}, rec.lineSet.lColor);
    }
    return 0;
}

// Upright and level lines are hit within 2 points. Sloped ones are measured vertically, within 3
// points and inside their bounding box: from (0, 0) to (100, 50), the line is at 20 for x 40, so y
// 22 hits and 24 does not.
bool XChartToolLine::HitTestToolLineSegment(double x, double y, double x0, double y0, double x1, double y1) {
    if (x0 == x1) return std::fabs(x - x0) <= 2 && y >= std::min(y0, y1) && y <= std::max(y0, y1);
    if (y0 == y1) return std::fabs(y - y0) <= 2 && x >= std::min(x0, x1) && x <= std::max(x0, x1);
    if (x < std::min(x0, x1) || x > std::max(x0, x1) || y < std::min(y0, y1) || y > std::max(y0, y1)) return false;
    const double yl = y0 + (x - x0) * (y1 - y0) / (x1 - x0);
    return std::fabs(y - yl) <= 3;
}

// A negative size is turned round and covers the same area: x 100 with width -40 becomes x 60 with
// width 40.
Rect XChartToolLine::getValidateRect(Rect r) {
    if (r.size.width < 0) r.origin.x += r.size.width, r.size.width = -r.size.width;
    if (r.size.height < 0) r.origin.y += r.size.height, r.size.height = -r.size.height;
    return r;
}

namespace {

// Hit on the outline within 2 points; the rectangle is normalised first, so one drawn right to left
// or top to bottom is hittable too.
bool RectOutlineHit(Rect r, Point p) {
    r = XChartToolLine::getValidateRect(r);
    const double x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    const bool side = (std::fabs(p.x - x) <= 2 || std::fabs(p.x - (x + w)) <= 2) && p.y >= y && p.y < y + h;
    const bool edge = (std::fabs(p.y - y) <= 2 || std::fabs(p.y - (y + h)) <= 2) && p.x >= x && p.x <= x + w;
    return side || edge;
}

}  // namespace

int XChartToolLine::drawRectangle(bool draw, Rect r, Point p, int64_t color, int64_t fill, int width, int style) {
    // Only the outline answers, so a press inside a filled rectangle goes through it.
    if (!draw) return RectOutlineHit(r, p) ? 1 : 0;
    BezierPath path = BezierPath::rect(getValidateRect(r));
    FillAndStroke(path, color, fill, width, style);
    return 0;
}

int XChartToolLine::drawRoundRectangle(bool draw, Rect r, double radius, Point p, int64_t color, int64_t fill,
                                       int width, int style) {
    // The radius is not used here, so the corners are hit as if they were square.
    if (!draw) return RectOutlineHit(r, p) ? 1 : 0;
    BezierPath path = BezierPath::roundedRect(getValidateRect(r), radius, radius);
    FillAndStroke(path, color, fill, width, style);
    return 0;
}

int XChartToolLine::drawPolygon(bool draw, const std::vector<Point>& pts, Point p, int64_t color, int64_t fill) {
    if (!draw) {
        // Tests only the sides between neighbouring points, so the caller has to repeat the first
        // point at the end to have the closing side hit.
        for (size_t i = 0; i + 1 < pts.size(); ++i)
            if (HitTestToolLineSegment(p.x, p.y, pts[i].x, pts[i].y, pts[i + 1].x, pts[i + 1].y)) return 1;
        return 0;
    }
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx || pts.empty()) return 0;
    BezierPath path;
    path.moveTo(pts[0]);
    for (size_t i = 1; i < pts.size(); ++i) path.lineTo(pts[i]);
    ctx->setStrokeColor(ColorOf(color));
    path.stroke(*ctx);
    ctx->setFillColor(ColorOf(fill));
    path.fill(*ctx);
    return 0;
}

// Joins two screen points as they are, without extension or arrow head. The line set is const, so
// the width correction stays local.
int XChartToolLine::drawBeeLine(bool draw, Point from, Point to, Point p, const XChartLineSet& ls) {
    if (!draw) return HitTestToolLineSegment(p.x, p.y, from.x, from.y, to.x, to.y) ? 1 : 0;
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return 0;
    BezierPath path = BezierPath::line(from, to);
    const double w = ls.cWidth > 0 ? ls.cWidth : 1;
    path.setLineWidth(w);
    ApplyDash(path, ls.cStyle, w);
    ctx->setStrokeColor(ColorOf(ls.lColor));
    ctx->setFillColor(ColorOf(ls.lColor));
    path.stroke(*ctx);
    return 0;
}

std::string XChartToolLine::getStringOfData(double value, int decimals) {
    static const char* const kFormats[] = {"%1.0f", "%3.1f", "%4.2f", "%5.3f", "%6.4f", "%7.5f"};
    // Counts outside 0 to 5 fall back to two decimals, so 3.14159 with 7 decimals is written 3.14.
    const char* format = decimals >= 0 && decimals <= 5 ? kFormats[decimals] : "%4.2f";
    char buf[64];
    std::snprintf(buf, sizeof buf, format, value);
    return buf;
}

// Has to use the same font as drawLabel, since callers place labels by this size.
platform::Size XChartToolLine::labelSize(const std::string& text, double size) const {
    return ChartTextSize(text, ChartFont("Helvetica Neue", size));
}

void XChartToolLine::drawLabel(const std::string& text, Point at, int64_t color, double size) {
    GraphicsContext* ctx = GraphicsContext::current();
    if (!ctx) return;
    const platform::Font& font = ChartFont("Helvetica Neue", size);
    const platform::Size s = ChartTextSize(text, font);
    DrawChartText(*ctx, text, font, ColorOf(color), {at.x, at.y, s.width + 1, s.height});
}

// ---- the kinds

int64_t XChartToolLine::drawQSX(bool draw, Point p) {
    const int32_t t = rec.iType;
    auto c = coords.lock();
    if (t == 15) {
        // Type 15 is kept upright by giving the first anchor the date and bar of the second, in a
        // hit test as well as in painting. The bar is copied too because the anchors have already
        // been resolved.
        rec.pos[0].iDateTime = rec.pos[1].iDateTime;
        fixedIndex[0] = fixedIndex[1];
        if (draw && (rec.iFlags & kToolShowValues) && c) {
            // The low 48 bits are taken as milliseconds and shown as a UTC day: 86400000 gives
            // 70/01/02.
            const int64_t stamp = c->toolDateTimeFromIndex(fixedIndex[1]) & 0xffffffffffffLL;
            const time_t secs = time_t(stamp / 1000);
            std::tm tm{};
            gmtime_r(&secs, &tm);
            char text[16];
            std::strftime(text, sizeof text, "%y/%m/%d", &tm);
            const double x = xOf(fixedIndex[1]), y = yOf(val(1));
            drawLabel(text, {x + 2, y - labelSize(text).height - 2}, rec.lineSet.lColor);
        }
    }
    if (t == 14) {
        // Type 14 is kept level by giving the first anchor the value of the second.
        rec.pos[0].dPos = rec.pos[1].dPos;
        if (draw && (rec.iFlags & kToolShowValues) && c) {
            int64_t iA = bar(0), iB = bar(1);
            double vA = val(0), vB = val(1);
            getBeeLinePointData(iA, vA, iB, vB, rec.iFlags, rec.line.cStartExType, rec.line.cEndExType,
                                rec.line.iStartEx, rec.line.iEndEx);
            // The value stands at the right end of the extended line, whichever way it was drawn,
            // but no further right than the chart's end bar.
            int64_t label = std::max(iA, iB);
            if (label != 0) label = std::min(label, c->toolEndIndex());
            const std::string text = getStringOfData(val(1), m_nDec);
            const platform::Size s = labelSize(text);
            drawLabel(text, {xOf(label) - s.width - 2, yOf(val(1)) - s.height + 1}, rec.lineSet.lColor);
        }
    }
    const int hit = drawBeeLine(draw, bar(0), val(0), bar(1), val(1), rec.iFlags, rec.line.cStartExType,
                                rec.line.cEndExType, rec.line.iStartEx, rec.line.iEndEx, p, rec.lineSet, 0, 0);
    if (!draw) return hit ? 100 : -1;
    if ((rec.iFlags & kToolShowValues) && t != 14 && t != 15) {
        if (bar(0) == bar(1) && val(0) == val(1)) return -1;
        char text[64];
        const double x0 = xOf(bar(0)), y0 = yOf(val(0)), x1 = xOf(bar(1)), y1 = yOf(val(1));
        // Upright and level lines get fixed angles, which also keeps both divisions below from a
        // zero divisor. Others show the value change per bar and the angle on screen in degrees:
        // 100 to 105 over 10 bars gives 0.500, while the angle changes with the chart's zoom.
        if (bar(0) == bar(1))
            std::snprintf(text, sizeof text, "%s", val(0) > val(1) ? "270'" : "90'");
        else if (val(0) == val(1))
            std::snprintf(text, sizeof text, "%s", bar(0) < bar(1) ? "0'" : "180'");
        else
            std::snprintf(text, sizeof text, "%4.3f /D,%3.2f' ", (val(1) - val(0)) / double(bar(1) - bar(0)),
                          std::atan((y0 - y1) / (x1 - x0)) * 57.29577951307855);
        drawLabel(text, {x0 + 2, y0 + 2}, rec.lineSet.lColor);
    }
    return -1;
}

int64_t XChartToolLine::drawXT(bool draw, Point p) {
    const int n = anchorCount();
    // Joins neighbouring anchors up to the first one not set, so a figure still being placed shows
    // the legs it has.
    for (int i = 0; i + 1 < n; ++i) {
        if (!placed(i) || !placed(i + 1)) break;
        if (drawBeeLine(draw, bar(i), val(i), bar(i + 1), val(i + 1), rec.iFlags, rec.line.cStartExType,
                        rec.line.cEndExType, rec.line.iStartEx, rec.line.iEndEx, p, rec.lineSet, 0, 0) &&
            !draw)
            return 100;
    }
    if (!draw || !(rec.iFlags & (kToolShowParams | kToolShowValues))) return -1;
    // The text grows with the line: width 1 gives size 12. The colour gets a full top byte, so the
    // labels stay opaque on a translucent line.
    const double size = rec.lineSet.cWidth + 11;
    const int64_t color = (rec.lineSet.lColor & 0xffffff) | 0xff000000;
    for (int k = 0; k < n && placed(k); ++k) {
        // True for an anchor lower than its neighbours. The first and the last one set have only
        // one neighbour to compare with.
        bool low;
        if (k == 0)
            low = n > 1 && placed(1) && val(1) > val(0);
        else if (k == n - 1 || !placed(k + 1))
            low = val(k - 1) > val(k);
        else
            low = val(k - 1) > val(k) && val(k + 1) > val(k);
        const double x = xOf(bar(k)), y = yOf(val(k));
        // Both sides leave 2 points to the anchor: with y 100 and height 14 a low point's text
        // covers 84 to 98, any other starts at 102.
        auto rowY = [&](double h) { return low ? y + 2 - (h + 4) : y + 2; };
        double left = x;
        if (rec.iFlags & kToolShowParams) {
            const std::string num = std::to_string(k + 1);
            const platform::Size s = labelSize(num, size);
            // The number is centred on the anchor and the value follows 6 points after it; a value
            // without a number is centred itself.
            left = x - s.width / 2;
            drawLabel(num, {left, rowY(s.height)}, color, size);
            left += s.width + 6;
        }
        if (rec.iFlags & kToolShowValues) {
            char text[64];
            std::snprintf(text, sizeof text, "%4.3f", val(k));
            const platform::Size s = labelSize(text, size);
            if (!(rec.iFlags & kToolShowParams)) left = x - s.width / 2;
            drawLabel(text, {left, rowY(s.height)}, color, size);
            if (rec.iFlags & kToolShowParams) {
                GraphicsContext* ctx = GraphicsContext::current();
                ctx->setStrokeColor(ColorOf(color));
                ctx->strokeLine({left, rowY(s.height)}, {left + s.width, rowY(s.height)});
            }
        }
    }
    return -1;
}

int64_t XChartToolLine::drawXZ(bool draw, Point p) {
    const int32_t t = rec.iType;
    // Zero without the flag, which FillAndStroke takes as no fill.
    const int64_t F = (rec.iFlags & kToolFill) ? rec.lFillColor : 0;
    const double x0 = xOf(bar(0)), y0 = yOf(val(0)), x1 = xOf(bar(1)), y1 = yOf(val(1));
    const XChartLineSet& ls = rec.lineSet;
    if (t == 121 || t == 122) {
        if (ls.cShow) {
            if (draw) {
                BezierPath guide;
                guide.moveTo({x0, y0});
                guide.lineTo({x0, y1});
                guide.lineTo({x1, y1});
                FillAndStroke(guide, ls.lColor, 0, ls.cWidth, ls.cStyle);
            } else if (HitTestToolLineSegment(p.x, p.y, x0, y0, x0, y1) ||
                       HitTestToolLineSegment(p.x, p.y, x0, y1, x1, y1) ||
                       HitTestToolLineSegment(p.x, p.y, x1, y1, x0, y0)) {
                return 100;
            }
        }
        // The ellipses themselves answer no hit. With cShow off, only the anchors' handles can be
        // grabbed.
        if (!draw) return -1;
        auto ellipse = [&](Rect r, const XChartLineSet& set) {
            r = getValidateRect(r);
            BezierPath path = BezierPath::roundedRect(r, r.size.width / 2, r.size.height / 2);
            FillAndStroke(path, set.lColor, F, set.cWidth, set.cStyle);
        };
        // The first level styles the main ellipse, so the loop for the further ones starts at 1.
        const XChartLineSet& first = rec.params.empty() ? ls : rec.params[0].lineSet;
        // Mirrors the second anchor's bar about the first: bars 10 and 16 give 4. The ellipse is
        // centred on the first anchor's bar and the second one's value, and touches both anchors.
        const double left = xOf(2 * bar(0) - bar(1));
        ellipse({left, y0, x1 - left, 2 * (y1 - y0)}, first);
        if (t == 122 && rec.params.size() >= 2) {
            const int64_t D = bar(1) - bar(0);
            for (size_t i = 1; i < rec.params.size(); ++i) {
                const ToolLineParam& lv = rec.params[i];
                if (!lv.lineSet.cShow) continue;
                const double r = lv.dValue;
                // Each level scales the ellipse about the same centre height. Bars 10 and 16 with
                // level 1.5 reach from 2 to 19, and values 100 and 90 put the near edge at 105.
                const double xa = xOf(int64_t(double(bar(0)) + 1 - double(D) * r));
                const double xb = xOf(int64_t(double(bar(0)) + double(D) * r));
                const double ya = yOf(val(1) + (val(0) - val(1)) * r);
                ellipse({xa, ya, xb - xa, 2 * (y1 - ya)}, lv.lineSet);
            }
        }
        return -1;
    }
    if (t >= 123 && t <= 126) {
        if (ls.cShow && (rec.iFlags & kToolLocateLine)) {
            if (drawBeeLine(draw, bar(0), val(0), bar(1), val(1), 0, 0, 0, 0, 0, p, rec.lineSetLocate, 0, 6) &&
                !draw)
                return 100;
        }
        const Rect box{x0, y0, x1 - x0, y1 - y0};
        const int hit = (t == 125 || t == 126)
                            ? drawRoundRectangle(draw, box, std::max(5.0, 0.1 * std::fabs(box.size.width)), p,
                                                 ls.lColor, F, ls.cWidth, ls.cStyle)
                            : drawRectangle(draw, box, p, ls.lColor, F, ls.cWidth, ls.cStyle);
        if (hit && !draw) return 100;
        if (t == 124) {
            // Each level widens the box by its share of half the size on every side. Bars 10 to 30
            // and values 100 to 80 with level 0.5 give bars 5 to 36 and values 105 to 75.
            const int64_t H = (bar(1) - bar(0)) / 2;
            for (const ToolLineParam& lv : rec.params) {
                if (!lv.lineSet.cShow) continue;
                const double r = lv.dValue;
                const double xa = xOf(int64_t(double(bar(0)) - double(H) * r));
                const double xb = xOf(int64_t(double(bar(1)) + 1 + double(H) * r));
                const double ya = yOf(val(0) + (val(0) - val(1)) * 0.5 * r);
                const double yb = yOf(val(1) - (val(0) - val(1)) * 0.5 * r);
                if (drawRectangle(draw, {xa, ya, xb - xa, yb - ya}, p, lv.lineSet.lColor, F, lv.lineSet.cWidth,
                                  lv.lineSet.cStyle) &&
                    !draw)
                    return 100;
            }
        }
        return -1;
    }
    // 127 triangle, 128 parallelogram
    if (!placed(2)) {
        // Until the third anchor is set only the first side is shown. The line set is copied
        // because drawBeeLine may write a width into it.
        XChartLineSet set = rec.lineSet;
        const int hit = drawBeeLine(draw, bar(0), val(0), bar(1), val(1), 0, 0, 0, 0, 0, p, set, 0, 6);
        return hit && !draw ? 100 : -1;
    }
    std::vector<Point> pts{{x0, y0}, {x1, y1}, {xOf(bar(2)), yOf(val(2))}};
    if (t == 128) {
        // The fourth corner closes the parallelogram: (10, 100), (20, 110) and (25, 130) give (15,
        // 120). On a logarithmic axis the ratio is kept instead, about 118.2 here, so that the
        // sides stay parallel on screen.
        const int64_t b = bar(2) + bar(0) - bar(1);
        const bool log = scaleType() == 1 && val(0) > 0 && val(1) > 0 && val(2) > 0;
        const double v = log ? std::exp(std::log(val(2)) - (std::log(val(1)) - std::log(val(0)))) : val(2) - (val(1) - val(0));
        pts.push_back({xOf(b), yOf(v)});
    }
    // drawPolygon does not close the figure, so the first corner is repeated.
    pts.push_back(pts.front());
    return drawPolygon(draw, pts, p, ls.lColor, F) && !draw ? 100 : -1;
}

}  // namespace chart
