/*
 * Draws an object tree as indented, collapsible rows and turns clicks, keys and a context menu
 * into selection, expansion, tick, refresh and delete actions. The rows form a flat list, a parent
 * directly before its descendants, taken from the design panel or, in action-tree mode, from a
 * list handed in. calcPosition writes each row's rectangle into the row; drawing, hit-testing, key
 * movement and scrolling read it, so it must run again after the list or an expended flag changes.
 * Clicks and keys report to the panel through tellSelection, while setSelectedObjectPacket brings
 * a selection in without reporting it back.
 */
#include "designer/ZEUIDesignObjectsTreeView.h"

#include <cmath>

#include <fmt/format.h>

#include "designer/DesignDrawing.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

HX_CLASS(ZEUIDesignObjectsTreeView) {
    using Sender = std::shared_ptr<platform::Object>;
    // The strings must match the action names contextMenu gives its items; the lambdas drop the
    // sender because both commands work on the tree's own state.
    c.declare({
        method("doReflashTree:", [](ZEUIDesignObjectsTreeView& t, Sender) { t.doReflashTree(); }),
        method("doDeleteTreePacket:", [](ZEUIDesignObjectsTreeView& t, Sender) { t.doDeleteTreePacket(); }),
    });
}
HX_CLASS(ZEUIDesignObjectsTreeScrollView) {}
HX_CLASS(ZEUIDesignObjectsTreePanelView) {}

namespace {

using platform::Point;
using platform::Rect;

constexpr const char* kFilenamesType = "NSFilenamesPboardType";
// Icons by row kind; kind 7 is a lock drawn small.
constexpr const char* kIcons[] = {"designedView.png",       "designedDockView.png", "designedXGroupView.png",
                                  "designedXTabView.png",   "designedXPanelView.png", "designedXView.png",
                                  "designedXObject.png",    "designedLock.png"};
const platform::Color kSelection = platform::Color(118 / 255.0, 118 / 255.0, 118 / 255.0);
const platform::Color kRowText = platform::Color::blackColor();

// Held weakly, so being current does not keep a panel alive: once its last owner lets go,
// current() answers null.
std::weak_ptr<ZEUIDesignObjectsTreePanelView>& currentPanel() {
    static std::weak_ptr<ZEUIDesignObjectsTreePanelView> panel;
    return panel;
}

// An unplaced row has width -1 and a placed one kRowWidth, so the width alone tells whether a row
// is on show.
bool visible(const Rect& r) {
    return r.width() > 1;
}

}  // namespace

// Loads the icons in the order of kIcons, because drawRect indexes images_ directly with a row's
// typeOfImage.
ZEUIDesignObjectsTreeView::ZEUIDesignObjectsTreeView() {
    for (const char* name : kIcons) images_.push_back(designImage(name));
    registerForDraggedTypes({kFilenamesType, platform::kPasteboardTypeString});
}

// Setting the same panel again does nothing unless force is set, which lays the rows out afresh
// when their list changed under an unchanged panel. An action tree keeps the list it was given.
void ZEUIDesignObjectsTreeView::setDesignMainView(const std::shared_ptr<dock::ZEUIDockView>& panel, bool force) {
    if (!force && panel == designMainView_) return;
    designMainView_ = panel;
    if (!isActionTree_) rows_ = nullptr;
    calcPosition();
    setNeedsDisplay(true);
}

// From here on rows() answers this list instead of the panel's, rows draw tick boxes in place of
// most icons, and the context menu is off.
void ZEUIDesignObjectsTreeView::setToActionTree(std::shared_ptr<const Rows> rows) {
    isActionTree_ = true;
    rows_ = std::move(rows);
    calcPosition();
    setNeedsDisplay(true);
}

// May be null, when no panel is set or the action tree got no list, so callers test it before use.
// The pointer is borrowed from its owner and should not be kept across calls that can rebuild the
// tree.
const ZEUIDesignObjectsTreeView::Rows* ZEUIDesignObjectsTreeView::rows() const {
    if (isActionTree_) return rows_.get();
    // The panel's own rows: a rebuild replaces the list, so it is read afresh each time.
    return designMainView_ ? designMainView_->arrayObjectsTree() : nullptr;
}

// Answers the same -1 rectangle for a bad index or a null row as an unplaced row carries, so
// visible() rejects all three alike.
Rect ZEUIDesignObjectsTreeView::rectOfRow(int64_t i) const {
    const Rows* list = rows();
    return list && i >= 0 && i < static_cast<int64_t>(list->size()) && (*list)[i] ? (*list)[i]->rect
                                                                                  : Rect{-1, -1, -1, -1};
}

// Compares row pointers, not records: after a rebuild with new row objects the old selection gives
// -1, and keyDown then ignores keys until a row is selected again.
int64_t ZEUIDesignObjectsTreeView::selectedIndex() const {
    const Rows* list = rows();
    if (!list || !selectedTreePacket_) return -1;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i] == selectedTreePacket_) return static_cast<int64_t>(i);
    return -1;
}

// Places row i at the running position and, if it is expanded, its children below it by recursion.
// The caller must make sure that the list exists and that row i is not null. Grade 1 starts at x 8
// and grade 3 at 48; lastX ends as the x of the last row placed.
void ZEUIDesignObjectsTreeView::placeRow(int64_t i, Point& at, double& lastX) {
    const Rows& list = *rows();
    const auto n = static_cast<int64_t>(list.size());
    const Row& row = list[i];
    const double x = static_cast<double>((row->grade - 1) * 20 + 8);
    row->rect = {x, at.y, kRowWidth, kRowHeight};
    at.y += kRowHeight;
    lastX = x;
    if (row->subObjectsCount <= 0 || !row->expended) return;
    // subObjectsCount covers the whole subtree, not just direct children. With 3 under row 0 and 1
    // under row 1, c goes 1, 3, 5: rows 1 and 3 are placed here, and row 2 is left to row 1's own
    // call. The test against n stops a count that runs past the list.
    for (int64_t c = 1; c <= row->subObjectsCount && i + c < n;) {
        if (!list[i + c]) break;
        placeRow(i + c, at, lastX);
        c += std::max<int64_t>(0, list[i + c]->subObjectsCount) + 1;
    }
}

// Lays out the whole tree and sizes the view to fit. It reads the enclosing scroll view's bounds,
// so that view needs its frame first.
void ZEUIDesignObjectsTreeView::calcPosition() {
    Point at{8, 8};
    double lastX = 8, width = kRowWidth, height = kRowHeight;
    if (const Rows* list = rows()) {
        // Every row is first marked as unplaced; those inside collapsed branches are never reached
        // below and keep the mark.
        for (const auto& row : *list)
            if (row) row->rect = {-1, -1, -1, -1};
        const auto n = static_cast<int64_t>(list->size());
        // Visits top-level rows only, stepping over each subtree by its count whether or not it is
        // expanded. A null row ends the layout, leaving the rows after it unplaced.
        for (int64_t i = 0; i < n;) {
            if (!(*list)[i]) break;
            placeRow(i, at, lastX);
            i += std::max<int64_t>(0, (*list)[i]->subObjectsCount) + 1;
        }
    }
    // The document view sits in a clip view inside the scroll view, hence two levels up. Outside a
    // scroll view the spare space stays one row in size.
    auto clip = superview();
    if (auto scroll = clip ? std::dynamic_pointer_cast<platform::ScrollView>(clip->superview()) : nullptr) {
        // Nearly a full page is added below the last row so that it can scroll up towards the top:
        // rows ending at y 208 in a scroll view 424 high give a frame 608 high.
        height = std::max(kRowHeight, scroll->bounds().height() - 24);
        width = std::max(kRowWidth, scroll->bounds().width());
    }
    setFrame({0, 0, lastX + width + 32, at.y + height});
}

// Answers i itself when nothing visible follows, which callers take as the end of the tree.
int64_t ZEUIDesignObjectsTreeView::getNextVisibleIndex(int64_t i) const {
    const Rows* list = rows();
    if (!list) return i;
    for (auto k = i + 1; k < static_cast<int64_t>(list->size()); ++k)
        if (visible(rectOfRow(k))) return k;
    return i;
}

// Indices 0 and 1 both give 0 without a search, so repeated steps settle on the first row.
int64_t ZEUIDesignObjectsTreeView::getPreVisibleIndex(int64_t i) const {
    if (i < 2) return 0;
    for (auto k = i - 1; k >= 0; --k)
        if (visible(rectOfRow(k))) return k;
    return i;
}

void ZEUIDesignObjectsTreeView::drawRect(const Rect& dirty) {
    widgets::ZEUIView::drawRect(dirty);
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    const Rows* list = rows();
    if (!ctx || !list) return;
    ctx->save();
    const platform::TextAttributes text = designText(12, kRowText);
    for (const auto& row : *list) {
        if (!row || row->rect.width() < 0) continue;
        // Rows outside the area being drawn cost no text layout.
        if (row->rect.maxY() < dirty.y() || row->rect.y() > dirty.maxY()) continue;
        const double x = row->rect.x(), y = row->rect.y();
        if (row->subObjectsCount > 0) {
            ctx->setFillColor(platform::Color::grayColor());
            ctx->fillPath(row->expended
                              ? platform::BezierPath::polyline({{x + 2, y + 2}, {x + 14, y + 2}, {x + 8, y + 14}}, true)
                              : platform::BezierPath::polyline({{x + 2, y + 2}, {x + 14, y + 8}, {x + 2, y + 14}}, true));
        }
        const Rect icon{x + 18, y, 16, 16};
        // In an action tree every kind but 1 gets a tick box showing flags; kind 1 keeps its icon.
        if (row->typeOfImage != 1 && isActionTree_) {
            platform::BezierPath box = platform::BezierPath::roundedRect({icon.x(), icon.y() + 2, 12, 12}, 2, 2);
            box.setLineWidth(1);
            ctx->setStrokeColor(kRowText);
            ctx->strokePath(box);
            if (row->flags) {
                platform::BezierPath tick = platform::BezierPath::polyline(
                    {{icon.x() + 2, icon.y() + 8}, {icon.x() + 5, icon.y() + 11}, {icon.x() + 9, icon.y() + 5}}, false);
                tick.setLineWidth(2);
                ctx->strokePath(tick);
            }
        } else {
            // A kind outside 0 to 7 falls back to icon 0, which keeps the index inside images_.
            const int64_t kind = row->typeOfImage >= 0 && row->typeOfImage < 8 ? row->typeOfImage : 0;
            if (const auto& image = images_[kind])
                image->drawInRect(*ctx, kind == 7 ? Rect{x + 24, y + 3, 8, 10} : icon);
        }
        const auto& record = row->objectPacket;
        const platform::AttributedString name(record ? record->stringObjectName.value_or("") : "", text);
        double nx = x + 36;
        // The extra 36 leaves room for the order badge. A name 50 wide is highlighted from x + 35
        // to x + 123; with a badge its text runs from x + 63 to x + 113, still inside.
        const double boxWidth = name.size().width + 36;
        // Filled before the badge and the name, which would otherwise be painted over.
        if (row == selectedTreePacket_) {
            ctx->setFillColor(kSelection);
            ctx->fillPath(platform::BezierPath::roundedRect({nx - 1, y, boxWidth + 2, 16}, 2, 2));
        }
        nx += 3;
        if (record && record->order != 0) {
            ctx->setFillColor(platform::Color(0.93, 0.93, 0.93));
            ctx->fillPath(platform::BezierPath::roundedRect({nx, y + 1, 20, 14}, 3, 3));
            platform::AttributedString(fmt::format("{}", record->order),
                                       designText(12, kRowText, platform::TextAlignment::kCenter))
                .drawInRect(*ctx, {nx, y + 1, 20, 14});
            nx += 24;
        }
        name.drawInRect(*ctx, {nx, y, boxWidth, 16});
    }
    ctx->restore();
}

// Does nothing unless the panel is a ZEUIDesignMainView and a row is selected, so a tree without a
// panel can call it freely.
void ZEUIDesignObjectsTreeView::tellSelection() {
    auto panel = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(designMainView_);
    if (panel && selectedTreePacket_) panel->setSelectedObjectPacket(selectedTreePacket_->objectPacket);
}

// Scrolls only as far as needed: a row below the view is brought to its bottom edge, one above it
// to its top edge. An unplaced row returns early, without a redraw.
void ZEUIDesignObjectsTreeView::scrollToSelection(bool toTopAtZero) {
    if (!selectedTreePacket_ || selectedTreePacket_->rect.width() < 0) return;
    const Rect row = selectedTreePacket_->rect;
    Rect v = visibleRect();
    double top = v.y();
    if (row.y() + kRowHeight > v.y() + v.height())
        top = row.y() + kRowHeight - v.height();
    else if (v.y() > row.y())
        top = row.y();
    // Keys scroll to the very top at the first row; the canvas's selection snaps near the top.
    if (toTopAtZero ? selectedIndex() == 0 : top < 16) top = 0;
    v.origin.y = top;
    scrollRectToVisible(v);
    setNeedsDisplay(true);
}

// Takes a selection from outside and opens the branches hiding it. A packet that is null or has no
// row leaves the highlighted row as it was, though selectedObjectPacket_ still changes.
void ZEUIDesignObjectsTreeView::setSelectedObjectPacket(const Packet& packet) {
    selectedObjectPacket_ = packet;
    const Rows* list = rows();
    if (list && packet) {
        int64_t found = -1;
        for (size_t i = 0; i < list->size(); ++i)
            if ((*list)[i] && (*list)[i]->objectPacket == packet) {
                found = static_cast<int64_t>(i);
                break;
            }
        if (found >= 0) {
            selectedTreePacket_ = (*list)[found];
            int64_t grade = selectedTreePacket_->grade;
            // Walks back through the flat list, expanding the nearest earlier row of each smaller
            // grade. From grade 3 it opens the first grade 2 row it meets, then the first grade 1
            // row, and passes over siblings and their subtrees.
            for (int64_t i = found - 1; i >= 0; --i) {
                const auto& row = (*list)[i];
                if (!row || row->grade >= grade) continue;
                row->expended = true;
                grade = row->grade;
            }
            calcPosition();
        }
    }
    scrollToSelection(false);
}

void ZEUIDesignObjectsTreeView::selectIndex(int64_t index, bool tellPanel) {
    const Rows* list = rows();
    if (!list || index < 0 || index >= static_cast<int64_t>(list->size())) return;
    selectedTreePacket_ = (*list)[index];
    scrollToSelection(true);
    if (tellPanel) tellSelection();
    // Needed as well as the redraw in scrollToSelection, which is skipped when the row has no
    // place.
    setNeedsDisplay(true);
}

void ZEUIDesignObjectsTreeView::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    const Rows* list = rows();
    if (!list) return;
    for (const auto& row : *list) {
        // Rows of collapsed branches lie nowhere.
        if (!row || row->rect.width() < 0) continue;
        const double x = row->rect.x(), y = row->rect.y();
        // Only the height decides which row is hit, so a click to the right of the name counts
        // too. On the edge shared by two rows the earlier one wins, as the loop stops at the first
        // match.
        if (p.y < y || p.y > y + kRowHeight) continue;
        // This strip over the icon or tick box flips flags and leaves the selection alone.
        // Elsewhere the row is selected, and within its first 20 points a row with children also
        // folds or unfolds.
        if (p.x >= x + 22 && p.x <= x + 36) {
            row->flags = row->flags ? 0 : 1;
        } else {
            selectedTreePacket_ = row;
            tellSelection();
            if (p.x >= x && p.x <= x + 20 && row->subObjectsCount > 0) {
                row->expended = !row->expended;
                calcPosition();
            }
        }
        setNeedsDisplay(true);
        return;
    }
}

// Without a selected row in the list no key does anything. Cases that move set index and leave the
// rest to selectIndex at the end; those that fold or unfold keep index and do their own layout and
// reporting.
void ZEUIDesignObjectsTreeView::keyDown(const platform::Event& e) {
    const Rows* list = rows();
    const int64_t current = selectedIndex();
    if (!list || current < 0) return;
    const auto n = static_cast<int64_t>(list->size());
    // A page is the visible height in steps of 20, at least one: a height of 310.7 is cut to 310
    // and gives 15 steps.
    const int64_t page = std::max<int64_t>(1, static_cast<int64_t>(std::trunc(visibleRect().height())) / 20);
    int64_t index = current;
    const Row& row = (*list)[current];
    switch (e.keyCode) {
        case 49:
            if (isActionTree_) {
                row->flags = row->flags ? 0 : 1;
                setNeedsDisplay(true);
            }
            return;
        case 115: index = 0; break;
        case 116:
            for (int64_t k = 0; k < page; ++k) index = getPreVisibleIndex(index);
            break;
        case 121:
            for (int64_t k = 0; k < page; ++k) index = getNextVisibleIndex(index);
            break;
        case 119:
            // Steps on until getNextVisibleIndex answers its own argument, so it ends on the last
            // visible row rather than the last in the list.
            for (int64_t next = getNextVisibleIndex(index); next != index; next = getNextVisibleIndex(index)) index = next;
            break;
        case 123:
            if (row->subObjectsCount > 0 && row->expended) {
                row->expended = false;
                calcPosition();
                tellSelection();
                setNeedsDisplay(true);
            } else {
                // A row with nothing to fold moves to its parent, the nearest earlier row of
                // smaller grade; a top-level row finds none and stays.
                for (int64_t k = current - 1; k >= 0; --k)
                    if ((*list)[k] && (*list)[k]->grade < row->grade) {
                        index = k;
                        break;
                    }
            }
            break;
        case 124:
            if (!row->expended) {
                row->expended = true;
                calcPosition();
                tellSelection();
                setNeedsDisplay(true);
            }
            break;
        case 125:
            if (index < n - 1) index = getNextVisibleIndex(index);
            break;
        case 126:
            if (index > 0) index = getPreVisibleIndex(index);
            break;
        default: return;
    }
    if (index != current) selectIndex(index, true);
}

// Null for an action tree, or without a panel or a selected row. The items target this view
// through shared_from_this, so it must already be owned by a shared pointer.
std::shared_ptr<platform::Menu> ZEUIDesignObjectsTreeView::contextMenu() {
    if (isActionTree_ || !designMainView_ || !selectedTreePacket_) return nullptr;
    auto menu = std::make_shared<platform::Menu>("Object");
    const auto add = [&](const std::string& title, const char* action, long tag) {
        auto item = std::make_shared<platform::MenuItem>();
        item->setTitle(title);
        item->setAction(action);
        item->setTag(tag);
        item->setTarget(shared_from_this());
        menu->addItem(item);
    };
    add("刷新", "doReflashTree:", 100);
    menu->addItem(platform::MenuItem::separatorItem());
    const auto& record = selectedTreePacket_->objectPacket;
    add(fmt::format("删除“{}”", record ? record->stringObjectName.value_or("") : ""), "doDeleteTreePacket:", 101);
    return menu;
}

void ZEUIDesignObjectsTreeView::rightMouseUp(const platform::Event& e) {
    if (isActionTree_ || !designMainView_ || !selectedTreePacket_) return;
    // Handled as a normal click first, so that the menu names the row just selected under the
    // pointer.
    mouseDown(e);
    if (auto menu = contextMenu()) platform::Menu::popUpContextMenu(menu, e, sharedView());
}

namespace {
// Null when the panel is no main view or shows another kind of design view; the commands below
// then only lay the rows out again.
std::shared_ptr<ZEUIDesignPanView> canvasOf(const std::shared_ptr<dock::ZEUIDockView>& panel) {
    auto main = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(panel);
    return main ? std::dynamic_pointer_cast<ZEUIDesignPanView>(main->designView()) : nullptr;
}
}  // namespace

void ZEUIDesignObjectsTreeView::doReflashTree() {
    if (auto canvas = canvasOf(designMainView_)) canvas->createObjectsTree();
    // createObjectsTree can replace the row list, and new rows have no valid rectangles until they
    // are placed.
    calcPosition();
    setNeedsDisplay(true);
}

void ZEUIDesignObjectsTreeView::doDeleteTreePacket() {
    // Needs both selections: selectedObjectPacket_ arrives through setSelectedObjectPacket, while
    // clicks and keys set the tree row. The record deleted is the tree row's.
    if (!selectedObjectPacket_ || !selectedTreePacket_) return;
    if (auto canvas = canvasOf(designMainView_)) canvas->deleteObjectPacket(selectedTreePacket_->objectPacket);
    calcPosition();
    setNeedsDisplay(true);
}

// ---- the scroll view and the panel

ZEUIDesignObjectsTreeScrollView::ZEUIDesignObjectsTreeScrollView()
    : tree_(std::make_shared<ZEUIDesignObjectsTreeView>()) {}

// The order matters: the tree must be the document view and the scroll view must have its new
// frame before calcPosition, which finds the scroll view through the tree's superviews and
// replaces the tree's frame with one that fits the rows.
void ZEUIDesignObjectsTreeScrollView::setFrame(const Rect& frame) {
    // The parts of a scroll view are made once it is shared.
    if (!documentView()) {
        setHasVerticalScroller(true);
        setHasHorizontalScroller(true);
        setAutohidesScrollers(true);
        setDocumentView(tree_);
    }
    platform::ScrollView::setFrame(frame);
    tree_->setFrame(frame);
    tree_->calcPosition();
}

ZEUIDesignObjectsTreePanelView::ZEUIDesignObjectsTreePanelView()
    : scroll_(std::make_shared<ZEUIDesignObjectsTreeScrollView>()) {}

// The panel that most recently took in its scroll view, or null if there was none or it is gone.
std::shared_ptr<ZEUIDesignObjectsTreePanelView> ZEUIDesignObjectsTreePanelView::current() {
    return currentPanel().lock();
}

void ZEUIDesignObjectsTreePanelView::setFrame(const Rect& frame) {
    // Made through the class factory, the panel is shared only now: it becomes the current panel
    // and takes its scroll view.
    if (scroll_->superview().get() != this) {
        addSubview(scroll_);
        currentPanel() = std::static_pointer_cast<ZEUIDesignObjectsTreePanelView>(shared_from_this());
    }
    platform::View::setFrame(frame);
    const Rect b = bounds();
    // Keeps a strip 30 high free at y 0: a panel 400 high gives the scroll view 370.
    scroll_->setFrame({0, 30, b.width(), b.height() - 30});
}

void ZEUIDesignObjectsTreePanelView::setDesignMainView(const std::shared_ptr<dock::ZEUIDockView>& panel, bool force) {
    scroll_->tree()->setDesignMainView(panel, force);
}

void ZEUIDesignObjectsTreePanelView::setSelectedObjectPacket(const Packet& packet) {
    scroll_->tree()->setSelectedObjectPacket(packet);
}

}  // namespace designer
