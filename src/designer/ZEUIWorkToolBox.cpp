/*
 * Sets up and draws a scrolling table with three columns for order, name and description. The
 * constructor configures the table and gives it its header and data cells, but the table becomes
 * the scroll view's document only on the first setFrame(). The cells and the row view share one
 * text routine, which draws into the current graphics context, so their drawing has an effect only
 * during a drawing pass.
 */
#include "designer/ZEUIWorkToolBox.h"

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Pasteboard.h"

namespace designer {

using platform::Color;
using platform::Rect;

HX_CLASS(ZEUIWorkToolBoxCell) {
    c.declare({
        property("txt", &ZEUIWorkToolBoxCell::txt, &ZEUIWorkToolBoxCell::setTxt),
    });
}

HX_CLASS(ZEUIWorkToolBoxFieldCell) {}

HX_CLASS(ZEUIWorkToolBoxCellView) {
    c.declare({
        property("text", &ZEUIWorkToolBoxCellView::text, &ZEUIWorkToolBoxCellView::setText),
        property("isGroupRow", &ZEUIWorkToolBoxCellView::isGroupRow, &ZEUIWorkToolBoxCellView::setIsGroupRow),
    });
}

HX_CLASS(ZEUIWorkToolBox) {}

namespace {

constexpr const char* kFilenamesTypeWorkToolBox = "NSFilenamesPboardType";
// The system's green, as the data cell's fill.
constexpr Color kSystemGreen = Color::fromRGB255(40, 205, 65);
constexpr Color kGroupFill = Color(0.92, 0.92, 1.0);
constexpr Color kGroupFrame = Color(0.66, 0.66, 1.0);

// Black "Helvetica Neue" 14 in the rectangle, from its top.
void drawText(const std::string& text, const Rect& r, platform::TextAlignment alignment) {
    auto* ctx = platform::GraphicsContext::current();
    // Outside a drawing pass there is no current context, and the call does nothing.
    if (!ctx || text.empty()) return;
    platform::TextAttributes attrs;
    attrs.font = platform::Font("Helvetica Neue", 14);
    attrs.foreground = Color::blackColor();
    attrs.paragraph.alignment = alignment;
    // Text wider than the rectangle is cut at its end and marked with an ellipsis.
    attrs.paragraph.lineBreakMode = platform::LineBreakMode::kTruncatingTail;
    platform::AttributedString(text, attrs).drawInRect(*ctx, r);
}

}  // namespace

// ---- cells and row view

ZEUIWorkToolBoxCell::ZEUIWorkToolBoxCell() {
    lineBreakMode = platform::LineBreakMode::kTruncatingTail;
}

void ZEUIWorkToolBoxCell::drawInteriorWithFrame(const Rect& frame, platform::View&) {
    // An empty text shows dashes on the bare row background; the early return keeps the green fill
    // for cells that have a text.
    if (txt_.empty()) {
        drawText("------------", frame, platform::TextAlignment::kLeft);
        return;
    }
    // The fill comes before the text, which it would otherwise cover.
    if (auto* ctx = platform::GraphicsContext::current()) {
        ctx->setFillColor(kSystemGreen);
        ctx->fillRect(frame);
    }
    drawText(txt_, frame, platform::TextAlignment::kLeft);
}

void ZEUIWorkToolBoxFieldCell::drawInteriorWithFrame(const Rect& frame, platform::View&) {
    // The text starts at 1 and ends as far from the bottom as from the top, assuming equal margins
    // around the frame. A frame at y 3 with height 20 gives a height of 24, so the text area spans
    // 1 to 25 of 26.
    drawText(stringValue(), Rect(frame.x(), 1, frame.width(), frame.height() + 2 * frame.y() - 2),
             platform::TextAlignment::kCenter);
}

void ZEUIWorkToolBoxCellView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    Rect text(b.x() + 30, b.y(), b.width() - 8, b.height());
    // A group row is filled and framed before its text is drawn, and its text starts at 2 instead
    // of 30.
    if (isGroupRow_) {
        ctx->setFillColor(kGroupFill);
        ctx->fillRect(b);
        ctx->setStrokeColor(kGroupFrame);
        ctx->setLineWidth(1);
        // Inset by half the width so the whole one-point line lies on the view's edge pixels.
        ctx->strokeRect(Rect(b.x() + 0.5, b.y() + 0.5, b.width() - 1, b.height() - 1));
        text = Rect(b.x() + 2, b.y(), b.width(), b.height());
    }
    drawText(text_, text, platform::TextAlignment::kLeft);
    // The whole image is scaled into a square as high as the row. In an ordinary row 20 high it
    // covers x 6 to 26, just before the text at 30.
    if (image_)
        ctx->drawImage(*image_, Rect(text.x() - 24, b.y(), b.height(), b.height()), Rect({0, 0}, image_->size()));
}

// ---- the scroll view and its table

ZEUIWorkToolBox::ZEUIWorkToolBox() : view_(std::make_shared<controls::ZEUITableView>()) {
    auto& t = *view_;
    t.gridColor = platform::TableView::kGridColor;
    t.usesAlternatingRowBackgroundColors = true;
    t.backgroundColor = Color::greenColor();
    // At most one row is selected at a time, and none is allowed too.
    t.allowsMultipleSelection = false;
    t.allowsEmptySelection = true;
    t.allowsColumnSelection = true;
    t.allowsColumnResizing = true;
    t.allowsColumnReordering = true;
    t.floatsGroupRows = true;
    t.allowsExpansionToolTips = true;
    // Sent up the responder chain with no target; nothing answers them.
    t.action = "ontablerowclicked:";
    t.doubleAction = "ontableviewrowdoubleClicked:";
    const struct {
        const char *identifier, *title;
        double width;
    } columns[] = {{"order", "序号", 40}, {"name", "名称", 100}, {"description", "说明", 200}};
    // Each column gets a header cell of its own, while the data cell set below is a single object
    // given to the table as a whole.
    for (const auto& c : columns)
        t.addTableColumn({c.identifier, c.title, c.width, std::make_shared<ZEUIWorkToolBoxFieldCell>(c.title)});
    t.rowHeight = 20;
    t.cell = std::make_shared<ZEUIWorkToolBoxCell>();
    // Called after the columns are added, since their widths are what it works on.
    t.sizeToFit();
    // Strings and file names are the two kinds of drag the table registers for.
    t.registerForDraggedTypes({platform::kPasteboardTypeString, kFilenamesTypeWorkToolBox});
}

void ZEUIWorkToolBox::setFrame(const Rect& frame) {
    // The parts of a scroll view are made once it is shared, which its maker does first.
    if (!documentView()) {
        // Scrollers and document are in place before the base class sets the frame, so the first
        // layout already includes them. Later calls find the document and skip this block.
        setHasVerticalScroller(true);
        setHasHorizontalScroller(true);
        setDocumentView(view_);
    }
    platform::ScrollView::setFrame(frame);
}

}  // namespace designer
