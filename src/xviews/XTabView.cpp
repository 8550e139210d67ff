/*
 * Runs a tab container whose list of tabs is the toolbar itself: a tab's button carries a design
 * packet, and the packet leads to the page. addTab builds that chain, and doSelectTab walks it to
 * attach the chosen page, detach the others and set activeView. setTabFrame then divides the
 * bounds between the strip and the active page, by the position kept in the low bits of styleMask.
 * Calls that add, find, select or delete design objects are passed on to activeView, with points
 * first converted from the superview's coordinates. Pages out of view stay alive through
 * pageOwners_.
 */
#include "xviews/XTabView.h"

#include <set>

#include "platform/graphics/GraphicsContext.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XDataCell.h"
#include "xviews/XToolBar.h"

namespace xviews {

using platform::Point;
using platform::Rect;

namespace {

// The numbers are the values of the kPositionMask bits, and setTabFrame switches on the same ones,
// so the table and the switch must change together.
constexpr platform::ValueName kTabPositionNames[] = {
    {"Top", 0, "上边"},
    {"Bottom", 1, "下边"},
    {"Left", 2, "左边"},
    {"Right", 3, "右边"},
};
constexpr platform::ValueName kTabViewStyleBits[] = {
    {"DrawTabViewBackground", XTabView::kFillBackground, "画背景"},
    {"DrawTabViewBorder", XTabView::kStrokeBorder, "画边框"},
};

}  // namespace

// Makes members reachable by name. addTab hands the strip the action name "doSelectTab:", so the
// string there and the one registered here must stay equal.
HX_CLASS(XTabView) {
    c.declare({
        property("useSystemColorScheme", &XTabView::useSystemColorScheme),
        property("styleMask", &XTabView::styleMask).bits(kTabViewStyleBits),
        property("toolBar", &XTabView::toolBar),
        property("tabPosition", &XTabView::getTabPosition, &XTabView::setTabPosition)
            .design("Alignment", "标签位置")
            .names(kTabPositionNames),
        method("doSelectTab:",
               [](XTabView& v, std::shared_ptr<platform::Object> b) {
                   // An argument of another class casts to null, which matches no tab's button in
                   // doSelectTab.
                   v.doSelectTab(std::dynamic_pointer_cast<XToolBarButtonPacket>(b));
               }),
        method("setTabFrame", [](XTabView& v) { v.setTabFrame(); }),
    });
}

// Handed out by reference: SetXTabColorScheme writes through it, and views copy from it when they
// are built and when they draw.
XTabColor& applicationTabColor() {
    static XTabColor color{0xFFF0F0F0, 0xFFB6B6B6};
    return color;
}

// Schemes 0 and 10 give the light pair and any other number the dark one, so scheme 1 means a
// black fill with a grey border. Nothing is repainted here; open views pick the colours up in
// drawRect.
void SetXTabColorScheme(int64_t scheme) {
    applicationTabColor() = scheme == 0 || scheme == 10 ? XTabColor{0xFFF0F0F0, 0xFFB6B6B6}
                                                        : XTabColor{0xFF000000, 0xFF707070};
}

XTabView::XTabView() : toolBar(std::make_shared<XToolBar>()), tabColor(applicationTabColor()) {
    toolBar->toolbarColor = applicationToolBarColor();
    toolBar->useSystemColorScheme = true;
    // The old shape bits are cleared before the new ones go in, since a plain OR would mix two
    // shapes. The strip's other style bits stay as they were.
    toolBar->styleMask = (toolBar->styleMask & ~XToolBar::kShapeMask) | 0x6000;
}

namespace {
// Null for a missing button and for one whose payload is not a design packet, so callers have a
// single test to make.
std::shared_ptr<xbase::ZEUIDesignObjectPacket> packetOf(const std::shared_ptr<XToolBarButtonPacket>& b) {
    return b ? std::dynamic_pointer_cast<xbase::ZEUIDesignObjectPacket>(b->addationalObject) : nullptr;
}
}  // namespace

// A button without a page gives a null entry rather than being left out, so an index here is the
// button's index in the strip.
std::vector<std::shared_ptr<XContainerView>> XTabView::pages() const {
    std::vector<std::shared_ptr<XContainerView>> out;
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i) {
        auto packet = packetOf(toolBar->getButtonPacketAtIndex(i));
        out.push_back(packet ? std::dynamic_pointer_cast<XContainerView>(packet->object()) : nullptr);
    }
    return out;
}

void XTabView::setFrame(const Rect& frame) {
    XContainerView::setFrame(frame);
    // Without a shared_ptr owner, as during construction, the view cannot hand itself out as a
    // superview, so adding the strip waits for a later setFrame.
    if (weak_from_this().expired()) return;
    if (toolBar->superview().get() != this) addSubview(toolBar);
    setTabFrame();
}

// With bounds of 300 x 200 at the origin and the default tabSize of 64 x 20, position 0 gives a
// strip 20 high and a page at y 20, 180 high; position 2 gives a strip 64 wide and a page at x 64,
// 236 wide. For a position above 3 both keep the full bounds. Only the active page is laid out.
void XTabView::setTabFrame() {
    const Rect b = bounds();
    Rect strip = b, page = b;
    switch (getTabPosition()) {
        case 0:
            strip.size.height = tabSize.height;
            page.origin.y = b.y() + tabSize.height;
            page.size.height = b.height() - tabSize.height;
            break;
        case 1:
            strip.size.height = tabSize.height;
            strip.origin.y = b.height() - tabSize.height;
            page.size.height = b.height() - tabSize.height;
            break;
        case 2:
            strip.size.width = tabSize.width;
            page.origin.x = b.x() + tabSize.width;
            page.size.width = b.width() - tabSize.width;
            break;
        case 3:
            strip.size.width = tabSize.width;
            strip.origin.x = b.width() - tabSize.width;
            page.size.width = b.width() - tabSize.width;
            break;
        default:
            break;
    }
    toolBar->setFrame(strip);
    if (activeView) activeView->setFrame(page);
}

void XTabView::setTabPosition(int64_t position) {
    // Only the low four bits are replaced, so the fill and border flags survive: 0x20 with
    // position 2 becomes 0x22.
    styleMask = (styleMask & ~kPositionMask) | (position & kPositionMask);
    setTabFrame();
}

// Goes through the whole strip instead of stopping at the match, because the page shown before has
// to be detached too. Buttons that carry no page are passed over.
void XTabView::doSelectTab(const std::shared_ptr<XToolBarButtonPacket>& button) {
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i) {
        auto b = toolBar->getButtonPacketAtIndex(i);
        auto packet = packetOf(b);
        auto page = packet ? std::dynamic_pointer_cast<XContainerView>(packet->object()) : nullptr;
        if (!page) continue;
        if (b == button) {
            activeView = page;
            if (page->superview().get() != this) addSubview(page);
        } else {
            page->removeFromSuperview();
        }
    }
    // A page gets no frame while it is out of view, so the newly shown one may still have the size
    // of an earlier layout.
    setTabFrame();
}

// Answers the lowest free number, not the count plus one: with Tab1 and Tab3 in the strip the
// result is Tab2. Buttons without a key take no number, and the search ends because the used keys
// are finite.
std::string XTabView::getNewButtonKey() const {
    std::set<std::string> used;
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i)
        if (auto key = toolBar->getButtonPacketAtIndex(i)->key) used.insert(*key);
    for (int64_t n = 1;; ++n) {
        const std::string key = "Tab" + std::to_string(n);
        if (!used.count(key)) return key;
    }
}

void XTabView::destroy() {
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i) {
        auto packet = packetOf(toolBar->getButtonPacketAtIndex(i));
        if (!packet) continue;
        // The page is torn down while the packet still leads to it; after the next line it could
        // no longer be reached this way.
        if (auto page = std::dynamic_pointer_cast<XContainerView>(packet->object())) page->destroy();
        packet->setObject(nullptr);
    }
    setTabFrame();
}

void XTabView::drawRect(const Rect& dirtyRect) {
    // Copied at each draw while the strip follows the scheme, so a new scheme shows at the next
    // repaint and a tabColor set by hand is overwritten.
    if (toolBar->useSystemColorScheme) tabColor = applicationTabColor();
    XContainerView::drawRect(dirtyRect);
    if (!(styleMask & (kFillBackground | kStrokeBorder))) return;
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The fill goes first, as it covers the whole bounds and would otherwise paint over the
    // border. The default styleMask of 32 asks for the border alone.
    if (styleMask & kFillBackground) {
        ctx->setFillColor(colorFromInteger(tabColor.background));
        ctx->fillRect(bounds());
    }
    if (styleMask & kStrokeBorder) {
        ctx->setStrokeColor(colorFromInteger(tabColor.borderColor));
        ctx->setLineWidth(1);
        ctx->strokeRect(bounds());
    }
}

// The view must already be owned by a shared_ptr, because shared_from_this() throws otherwise. The
// payload is attached before the button is made active, since doSelectTab finds the page only
// through it.
std::shared_ptr<XContainerView> XTabView::addTab() {
    if (toolBar->superview().get() != this) addSubview(toolBar);
    const std::string name = getNewButtonKey();
    auto page = std::make_shared<XContainerView>();
    auto packet = std::make_shared<xbase::ZEUIDesignObjectPacket>();
    packet->setObject(page);
    packet->stringObjectName = name;
    packet->setSuperView(toolBar);
    // The packet is the button's payload; the strip owns the page through the tab view's pages list.
    pageOwners_.push_back(page);
    auto button = toolBar->addButton(name, name, nullptr, "doSelectTab:", shared_from_this());
    button->addationalObject = packet;
    toolBar->activeButtonForKey(name);
    return page;
}

XContainerView::PacketPtr XTabView::addSubObject(const std::shared_ptr<platform::Object>& entry, const Point& p,
                                                 const std::shared_ptr<platform::View>& mainView, int64_t order) {
    const Point q = fromSuperview(p);
    // An object goes into the active page only if the point is off the strip, whose edges count as
    // part of it. Every other case opens a new tab and puts the object there. The page receives q,
    // which is in this view's coordinates, those of the page's superview.
    if (activeView && !platform::pointInRectInclusive(q, toolBar->frame()) && toolBar->getButtonsCount() > 0)
        return activeView->addSubObject(entry, q, mainView, order);
    auto page = addTab();
    return page->addSubObject(entry, q, mainView, order);
}

XContainerView::PacketPtr XTabView::getDesignObjecPacketAtPoint(const Point& p, bool onlyView) {
    if (!activeView) return nullptr;
    const Point q = fromSuperview(p);
    if (platform::pointInRectInclusive(q, activeView->frame())) return activeView->getDesignObjecPacketAtPoint(q, onlyView);
    // A point outside the page is offered to the strip in its own coordinates, so a click on a tab
    // can switch to it. With onlyView set the lookup leaves the active tab alone. Either way no
    // packet is answered.
    if (!onlyView) toolBar->activeButtonAtPoint(toolBar->convertPointFromView(q, this));
    return nullptr;
}

bool XTabView::addSelectedObjects(Packets& list, const Point& p) {
    const Point q = fromSuperview(p);
    return activeView && platform::pointInRectInclusive(q, activeView->frame()) && activeView->addSelectedObjects(list, q);
}

XContainerView::PacketPtr XTabView::deleteObject(const PacketPtr& packet) {
    return activeView ? activeView->deleteObject(packet) : nullptr;
}

// Every tab's packet gets the same rectangle, that of the whole strip, not of its own button.
// Objects inside are converted for the active page only.
void XTabView::convertObjectsRectToMainView(const platform::View& mainView) {
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i)
        if (auto packet = packetOf(toolBar->getButtonPacketAtIndex(i)))
            packet->rectPostionInMainFrame = toolBar->convertRectToView(toolBar->bounds(), &mainView);
    if (activeView) activeView->convertObjectsRectToMainView(mainView);
}

Rect XTabView::convertRect(const Rect& rect, const platform::View& mainView, const Packet* target) {
    // Without an active page the answer has width and height -1, which tells it apart from an
    // empty rectangle at the origin.
    return activeView ? activeView->convertRect(rect, mainView, target) : Rect(0, 0, -1, -1);
}

// Appends rows in depth-first order: the tab's row goes in before its page adds its own, so
// children follow their parent. The count covers all levels: two tabs whose pages report 3 and 0
// objects add 1 + 3 + 1 + 0 = 5 to the row.
void XTabView::addSubObjectsToTree(ObjectsTree& list, const std::shared_ptr<xbase::ZEUIDesignObjectsTreePacket>& row) {
    if (!row) return;
    row->typeOfImage = xbase::ZEUIDesignObjectsTreePacket::kImageTab;
    for (int64_t i = 0; i < toolBar->getButtonsCount(); ++i) {
        auto packet = packetOf(toolBar->getButtonPacketAtIndex(i));
        if (!packet) continue;
        row->subObjectsCount += 1;
        auto node = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
        node->grade = row->grade + 1;
        node->objectPacket = packet;
        node->expended = true;
        list.push_back(node);
        if (auto page = std::dynamic_pointer_cast<XContainerView>(packet->object())) page->addSubObjectsToTree(list, node);
        row->subObjectsCount += node->subObjectsCount;
    }
}

}  // namespace xviews
