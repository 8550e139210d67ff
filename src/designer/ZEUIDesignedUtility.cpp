// The property inspector panel, its tab strip and the host that shows the active tab's page.
#include "designer/ZEUIDesignedUtility.h"

#include <cmath>
#include <map>

#include "designer/ZEUIDesignObjectActionProperty.h"
#include "designer/ZEUIDesignObjectDockViewProperty.h"
#include "designer/ZEUIDesignObjectPositionViewProperty.h"
#include "designer/ZEUIDesignObjectSDBPropertyView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockView.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Image.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Scroller.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XPanelView.h"
#include "xviews/XToolBar.h"

namespace designer {

using platform::Rect;

namespace {

// Held weakly, so the panel lives only as long as its owners keep it; once they let go, shared()
// returns null. Each panel that runs build() takes the place of the one before.
std::weak_ptr<ZEUIDesignedUtility>& sharedPanel() {
    static std::weak_ptr<ZEUIDesignedUtility> panel;
    return panel;
}

// The tabs' template images, drawn once: a gear, a link arrow, a bookmark, a person, two people.
std::shared_ptr<platform::Image> templateImage(const std::string& name) {
    // Keyed by name and never emptied, so the images stay for the life of the process and a second
    // panel reuses them.
    static std::map<std::string, std::shared_ptr<platform::Image>> cache;
    if (auto it = cache.find(name); it != cache.end()) return it->second;
    platform::Bitmap bitmap(32, 32);
    {
        // The inner block ends the context before the bitmap is turned into an image.
        platform::GraphicsContext ctx(bitmap);
        // Shapes below are given in a 16 by 16 space; the scale of 2 spreads them over the 32 by
        // 32 pixels.
        ctx.scale(2, 2);
        ctx.setStrokeColor(platform::Color(0.25, 0.25, 0.25));
        ctx.setFillColor(platform::Color(0.25, 0.25, 0.25));
        ctx.setLineWidth(1.4);
        if (name == "NSActionTemplate") {
            ctx.strokePath(platform::BezierPath::oval({4, 4, 8, 8}));
            // Four lines through the centre (8, 8), 45 degrees apart, make the eight teeth. For i
            // = 0 the line runs from (14.5, 8) to (1.5, 8).
            for (int i = 0; i < 4; ++i) {
                const double a = i * 3.14159265 / 4;
                ctx.strokePath(platform::BezierPath::line({8 + 6.5 * std::cos(a), 8 + 6.5 * std::sin(a)},
                                                          {8 - 6.5 * std::cos(a), 8 - 6.5 * std::sin(a)}));
            }
            // The white disc has to come after the teeth, since it covers the place where their
            // lines cross; the outline is then drawn over it.
            ctx.setFillColor(platform::Color::whiteColor());
            ctx.fillPath(platform::BezierPath::oval({5.5, 5.5, 5, 5}));
            ctx.strokePath(platform::BezierPath::oval({5.5, 5.5, 5, 5}));
        } else if (name == "NSFollowLinkFreestandingTemplate") {
            ctx.strokePath(platform::BezierPath::oval({1.5, 1.5, 13, 13}));
            ctx.strokePath(platform::BezierPath::polyline({{5.5, 10.5}, {10.5, 5.5}}, false));
            ctx.strokePath(platform::BezierPath::polyline({{6.5, 5.5}, {10.5, 5.5}, {10.5, 9.5}}, false));
        } else if (name == "NSBookmarksTemplate") {
            ctx.fillPath(
                platform::BezierPath::polyline({{4, 2}, {12, 2}, {12, 14}, {8, 10.5}, {4, 14}}, true));
        } else if (name == "NSUser") {
            ctx.fillPath(platform::BezierPath::oval({5, 1.5, 6, 6}));
            ctx.fillPath(platform::BezierPath::roundedRect({2.5, 8.5, 11, 6}, 3, 3));
        } else {
            // Reached by every name not tested above, so "NSUserGroup" gets its two people here,
            // as would an unknown name.
            ctx.fillPath(platform::BezierPath::oval({2, 2.5, 5, 5}));
            ctx.fillPath(platform::BezierPath::oval({9, 2.5, 5, 5}));
            ctx.fillPath(platform::BezierPath::roundedRect({0.5, 8.5, 7.5, 6}, 3, 3));
            ctx.fillPath(platform::BezierPath::roundedRect({8, 8.5, 7.5, 6}, 3, 3));
        }
    }
    auto image = platform::Image::fromBitmap(bitmap);
    cache.emplace(name, image);
    return image;
}

}  // namespace

HX_CLASS(ZEUIDesignSetObjectPropertyView) {}

HX_CLASS(ZEUIDesignedUtility) {
    using Sender = std::shared_ptr<platform::Object>;
    c.declare({
        method("onSelectButton:", [](ZEUIDesignedUtility& u, Sender s) { u.onSelectButton(s); }),
        method("actionUtilityObjectForKey:",
               [](ZEUIDesignedUtility& u, std::string key) { u.actionUtilityObjectForKey(key); }),
        method("setUtilityObject", &ZEUIDesignedUtility::setUtilityObject),
    });
}

// ------------------------------------------------------------------------------------------------ host

ZEUIDesignSetObjectPropertyView::ZEUIDesignSetObjectPropertyView() = default;

// Pages are tried in the order they were made and the first match wins. Because the test accepts
// subclasses, a page made for one class also serves objects of the classes derived from it.
std::shared_ptr<ZEUIDesignObjectView> ZEUIDesignSetObjectPropertyView::propertyView(
    const Packet& packet) const {
    auto view = packet ? packet->object() : nullptr;
    if (!view) return nullptr;
    for (const auto& v : arraySetPropViews_)
        if (v->getPropertyClass() && view->objectClass().isSubclassOf(*v->getPropertyClass())) return v;
    return nullptr;
}

// The pages are cached, so selecting another object of the same kind often asks for the page
// already shown; the document is then left in place.
void ZEUIDesignSetObjectPropertyView::show(const std::shared_ptr<platform::View>& page) {
    if (documentView() != page) setDocumentView(page);
}

// The packet must not be null; callers test it first. The page is filled before it is measured, so
// that viewSize() can depend on the new object. The frame set here is provisional where the caller
// goes on to setViewSize(), which adds room for a scroller.
void ZEUIDesignSetObjectPropertyView::showPage(const std::shared_ptr<ZEUIDesignObjectView>& page,
                                               const Packet& packet) {
    page->setObjectName(packet->stringObjectName, packet->stringObjectID, packet->order);
    page->setObject(packet);
    show(page);
    const Rect b = bounds();
    const platform::Size s = page->viewSize(b);
    page->setFrame({b.x(), b.y(), s.width, s.height});
}

// Picks a page in three steps: a cached one that fits the object, a new one made from the packet's
// property class, or the shared base page. A null packet, a packet without an object and a dock
// tab's packet all go to setObjectFrame() instead, which clears the host for the null packet and
// shows the dock page for the other two.
void ZEUIDesignSetObjectPropertyView::setObject(const Packet& packet,
                                                const std::shared_ptr<dock::ZEUIDockView>& dock) {
    const bool tab = packet && std::dynamic_pointer_cast<dock::ZEUIDockViewInfo>(packet->object());
    if (packet && !tab && packet->object()) {
        std::shared_ptr<ZEUIDesignObjectView> v;
        const platform::Class* viewClass = packet->viewClass;
        const platform::Class* propertyClass = packet->propertyClass;
        // A data panel's cell is edited on the data panel's page.
        if (!propertyClass && std::dynamic_pointer_cast<xviews::XPanelDataCell>(packet->object())) {
            // The packet brings no property class for such a cell, so the page class is looked up
            // by name at run time. If the lookup gives null, the base page is used below.
            viewClass = &packet->object()->objectClass();
            propertyClass = platform::Class::named("XPanelObjectPropertyView");
        }
        if (propertyClass) {
            v = propertyView(packet);
            if (!v) {
                // The cast gives null when the class makes something other than a designer page;
                // nothing is cached then and the base page steps in.
                v = std::dynamic_pointer_cast<ZEUIDesignObjectView>(propertyClass->create());
                if (v) {
                    // The classes are set before the page is cached, because propertyView()
                    // compares against them on the next selection.
                    v->setClass(viewClass, propertyClass);
                    arraySetPropViews_.push_back(v);
                }
            }
        }
        // An object whose own page is not built shows the base page.
        if (!v) {
            if (!propertyBase_) propertyBase_ = std::make_shared<ZEUIDesignObjectView>();
            // One base page serves many view classes, so its class is set anew on every use, with
            // no property class.
            propertyBase_->setClass(packet->viewClass, nullptr);
            v = propertyBase_;
        }
        // The dock view is handed over before showPage(), so the page already has it when its
        // object is set.
        v->setDockView(dock);
        showPage(v, packet);
    } else {
        // setObjectFrame() sizes the document itself, so the call to setViewSize() below is
        // skipped.
        setObjectFrame(packet);
        return;
    }
    setViewSize();
}

void ZEUIDesignSetObjectPropertyView::setObjectFrame(const Packet& packet) {
    if (packet) {
        if (!propertyFrame_) propertyFrame_ = std::make_shared<ZEUIDesignObjectDockViewProperty>();
        showPage(propertyFrame_, packet);
    } else {
        // Without a packet the host is emptied, and setViewSize() then hides the vertical
        // scroller.
        setDocumentView(nullptr);
    }
    setViewSize();
}

void ZEUIDesignSetObjectPropertyView::setObjectPosition(const Packet& packet,
                                                        const std::shared_ptr<ZEUIDesignPanView>& canvas) {
    designView_ = canvas;
    if (packet) {
        if (!propertyPosition_) propertyPosition_ = std::make_shared<ZEUIDesignObjectPositionViewProperty>();
        // The page gets the current canvas each time, before its object, as the cached page may
        // still hold the canvas of an earlier selection.
        propertyPosition_->setDesignView(canvas);
        showPage(propertyPosition_, packet);
    } else {
        setDocumentView(nullptr);
    }
    setViewSize();
}

// The query page does not pass through showPage(): it is shown, filled from the packet and only
// then measured with calcRect(), whose result depends on the width it is offered.
void ZEUIDesignSetObjectPropertyView::setObjectSQL(const Packet& packet) {
    if (packet) {
        if (!propertySQL_) propertySQL_ = ZEUIDesignObjectSDBPropertyView::create();
        show(propertySQL_);
        propertySQL_->createSDBPropery(packet);
        const Rect b = bounds();
        Rect r = propertySQL_->calcRect(b);
        // A page taller than the host is measured again 16 narrower, to leave room for the
        // vertical scroller, and gets 16 more height. If a host of 300 by 400 yields 300 by 600,
        // the second call is offered a width of 284.
        if (r.height() > b.height()) {
            r = propertySQL_->calcRect({r.x(), r.y(), r.width() - 16, r.height()});
            r.size.height += 16;
        }
        propertySQL_->setFrame(r);
    } else {
        setDocumentView(nullptr);
    }
    setHasVerticalScroller(true);
    setHasHorizontalScroller(true);
}

void ZEUIDesignSetObjectPropertyView::setObjectAction(const Packet& packet,
                                                      const std::shared_ptr<ZEUIDesignPanView>& canvas) {
    designView_ = canvas;
    if (packet) {
        if (!propertyAction_) propertyAction_ = std::make_shared<ZEUIDesignObjectActionProperty>();
        propertyAction_->setDesignView(canvas);
        showPage(propertyAction_, packet);
        // Asks for a redraw even when the same page stays in place with the same frame.
        propertyAction_->setNeedsDisplay(true);
    } else {
        setDocumentView(nullptr);
    }
    setViewSize();
}

void ZEUIDesignSetObjectPropertyView::setFrame(const Rect& frame) {
    // The base class goes first, because setViewSize() reads the new bounds().
    platform::ScrollView::setFrame(frame);
    setViewSize();
}

// Lays out the current document again after a page change or a resize. The query page keeps both
// scrollers and is at least as tall as the host; other pages take the size they ask for.
void ZEUIDesignSetObjectPropertyView::setViewSize() {
    auto doc = documentView();
    if (!doc) {
        setHasVerticalScroller(false);
        return;
    }
    const Rect b = bounds();
    if (doc == propertySQL_) {
        // With a host 400 high, a content height of 390 gives 394 and the page is stretched to
        // 400; a content height of 600 gives a page of 604.
        const double h = propertySQL_->calcRect(b).height() + 4;
        doc->setFrame({b.x(), b.y(), b.width(), std::max(b.height(), h)});
        setHasVerticalScroller(true);
        setHasHorizontalScroller(true);
        return;
    }
    auto page = std::dynamic_pointer_cast<ZEUIDesignObjectView>(doc);
    const platform::Size s = page ? page->viewSize(b) : doc->frame().size;
    const bool wide = s.width > b.width();
    // A page wider than the host gets 16 extra height for the horizontal scroller: 320 by 500 in a
    // host 300 wide becomes 320 by 516.
    const double e = wide ? 16 : 0;
    setHasHorizontalScroller(wide);
    setHasVerticalScroller(s.height > b.height() + e);
    doc->setFrame({b.x(), b.y(), s.width, s.height + e});
}

// ----------------------------------------------------------------------------------------------- panel

ZEUIDesignedUtility::ZEUIDesignedUtility() {
    toolBar_ = std::make_shared<xviews::XToolBar>();
    toolBar_->useSystemColorScheme = true;
    toolBar_->styleMask = 0x1021;
    objProperty_ = std::make_shared<ZEUIDesignSetObjectPropertyView>();
    objProperty_->setHasVerticalScroller(true);
}

std::shared_ptr<ZEUIDesignedUtility> ZEUIDesignedUtility::shared() {
    return sharedPanel().lock();
}

void ZEUIDesignedUtility::installInspectorHook() {
    // The hook captures no panel but looks it up on every call, so it can be installed before any
    // panel exists and follows the newest one. Without a panel the selection is dropped. The
    // canvas must be owned by a shared_ptr, or shared_from_this() throws.
    ZEUIDesignPanView::setInspectorHook([](const Packet& selected,
                                           const std::shared_ptr<dock::ZEUIDockView>& dock,
                                           ZEUIDesignPanView& canvas) {
        if (auto panel = shared())
            panel->setObject(selected, dock,
                             std::static_pointer_cast<ZEUIDesignPanView>(canvas.shared_from_this()));
    });
}

void ZEUIDesignedUtility::build() {
    // Made through the class factory, the panel is shared only once it is framed: it becomes the
    // shared panel and builds its strip then.
    sharedPanel() = std::static_pointer_cast<ZEUIDesignedUtility>(shared_from_this());
    auto self = shared_from_this();
    // Each row holds the key that setUtilityObject() compares, the title and the image name; a key
    // changed here must be changed there too.
    static constexpr const char* kTabs[][3] = {{"Object", "样式", "NSActionTemplate"},
                                               {"Position", "位置", "NSFollowLinkFreestandingTemplate"},
                                               {"SDB", "SDB", "NSBookmarksTemplate"},
                                               {"ActionInterior", "内部交互", "NSUser"},
                                               {"ActionGroup", "外部交互", "NSUserGroup"}};
    for (const auto& t : kTabs)
        toolBar_->addButton(std::string(t[0]), std::string(t[1]), templateImage(t[2]),
                            "onSelectButton:", self);
    addSubview(toolBar_);
    addSubview(objProperty_);
    // Comes last because the button at index 0 has to exist. It is the "Object" tab, which
    // setUtilityObject() also assumes while no button is active.
    toolBar_->activeButtonAtIndex(0);
}

void ZEUIDesignedUtility::setFrame(const Rect& frame) {
    // The strip's superview is the panel once build() has run, so the building happens on the
    // first frame only.
    if (toolBar_->superview().get() != this) build();
    platform::View::setFrame(frame);
    const Rect b = bounds();
    toolBar_->setFrame({b.x(), b.y(), b.width(), 22});
    // The host takes what the 22 high strip leaves: 578 of a panel 600 high. Its own setFrame()
    // then sizes the page again.
    objProperty_->setFrame({b.x(), 22, b.width(), b.height() - 22});
}

// Remembers the selection so that a later tab change can show the same object on another page. The
// packet is kept alive by the panel, while the dock view and the canvas are held weakly.
void ZEUIDesignedUtility::setObject(const Packet& packet, const std::shared_ptr<dock::ZEUIDockView>& dock,
                                    const std::shared_ptr<ZEUIDesignPanView>& canvas) {
    object_ = packet;
    dockView_ = dock;
    designView_ = canvas;
    setUtilityObject();
}

void ZEUIDesignedUtility::onSelectButton(const std::shared_ptr<platform::Object>& button) {
    // A sender that is not a tool bar button becomes null, which setUtilityObject() treats as the
    // "Object" tab.
    activeButton_ = std::dynamic_pointer_cast<xviews::XToolBarButtonPacket>(button);
    setUtilityObject();
}

void ZEUIDesignedUtility::actionUtilityObjectForKey(const std::string& key) {
    // Goes through the strip, so that its highlighted button and the page do not drift apart;
    // activeButton_ itself is assigned only in onSelectButton().
    toolBar_->activeButtonForKey(key);
}

// Brings canvas and host in line with the active tab. Both a new selection and a tab click end
// here, so it has to work with no object, no canvas and no button.
void ZEUIDesignedUtility::setUtilityObject() {
    const std::string key = activeButton_ && activeButton_->key ? *activeButton_->key : "Object";
    auto canvas = designView_.lock();
    if (key == "ActionGroup") {
        // The canvas is in its action-setting mode only while "ActionGroup" is active; the other
        // tabs switch it off below. Testing the mode first avoids a redraw when it does not
        // change.
        if (canvas && !canvas->isSettingAction()) {
            canvas->setIsSettingAction(true);
            canvas->setNeedsDisplay(true);
        }
        objProperty_->setObjectAction(object_, canvas);
        return;
    }
    if (canvas && canvas->isSettingAction()) {
        canvas->setIsSettingAction(false);
        canvas->setNeedsDisplay(true);
    }
    if (key == "Object")
        objProperty_->setObject(object_, dockView_.lock());
    else if (key == "Position")
        objProperty_->setObjectPosition(object_, canvas);
    else if (key == "SDB")
        objProperty_->setObjectSQL(object_);
}

}  // namespace designer
