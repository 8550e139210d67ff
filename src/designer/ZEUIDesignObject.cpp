/*
 * Keeps the fixed table of things that can be dropped on a design canvas and turns one of them
 * into a live view with its record. Entries hold class names as plain text that is resolved on
 * request, so an entry whose class is not registered can still be listed, while creating from it
 * gives null. Creation resolves the class, works out the frame, instantiates the view, fills in
 * sample content and wraps the view in a packet. Only then is the view added to the target and,
 * where it is query-bound, its query started. Each null return comes before the target is touched,
 * so a failed drop leaves it unchanged.
 */
#include "designer/ZEUIDesignObject.h"

#include <fmt/format.h>

#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "widgets/ZEUIView.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XTextViews.h"
#include "xviews/XToolBar.h"

namespace designer {

// Only these four fields are declared as named properties; the two class names and the size are
// reachable from C++ alone.
HX_CLASS(ZEUIDesignObject) {
    c.declare({
        property("title", &ZEUIDesignObject::title),
        property("imageName", &ZEUIDesignObject::imageName),
        property("type", &ZEUIDesignObject::type),
        property("styleMask", &ZEUIDesignObject::styleMask),
    });
}

namespace {

// Starting text for a dropped XTextView: a short KDJ indicator formula, kept in the formula
// language's own syntax.
constexpr const char* kKdjSample =
    "//这是一个KDJ指标的计算公式\nINPUT:N(9), M1(3,1,100,2), M2(3);\n"
    "RSV:=(MATCH-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;";

// The standard controls under the names the terminal's own classes carry.
std::string_view builtName(std::string_view name) {
    // Scanned from the top for an exact, case-sensitive match. The ten names are the ones the
    // library table uses for standard controls, so a new standard control in the table needs a
    // pair here unless it is registered under the same name.
    static const std::pair<std::string_view, std::string_view> kNames[] = {
        {"NSButton", "Button"},
        {"NSTextField", "TextField"},
        {"NSSecureTextField", "SecureTextField"},
        {"NSDatePicker", "DatePicker"},
        {"NSSearchField", "SearchField"},
        {"NSTokenField", "TokenField"},
        {"NSPopUpButton", "PopUpButton"},
        {"NSColorWell", "ColorWell"},
        {"NSStepper", "Stepper"},
        {"NSLevelIndicator", "LevelIndicator"},
    };
    for (const auto& [from, to] : kNames)
        if (from == name) return to;
    // A name without a pair comes back as the caller's own view, so the result lives no longer
    // than the string passed in.
    return name;
}

// The library's text-field type that stands for a label.
constexpr int64_t kLabelFieldType = 2;

}  // namespace

// Fills every field of a new entry in one call. It checks nothing: an empty class name is legal
// and is what makes an entry a header or, with a type from 1000 to 1009, a dock entry.
std::shared_ptr<ZEUIDesignObject> ZEUIDesignObject::initWithTitle(std::string title, std::string viewClassName,
                                                                  std::string propertyClassName, int64_t type,
                                                                  int64_t styleMask, std::string imageName,
                                                                  platform::Size size) {
    auto e = std::make_shared<ZEUIDesignObject>();
    e->title = std::move(title);
    e->viewClassName = std::move(viewClassName);
    e->propertyClassName = std::move(propertyClassName);
    e->type = type;
    e->styleMask = styleMask;
    e->imageName = std::move(imageName);
    e->size = size;
    return e;
}

// Resolves the name afresh on each call, for example "NSButton" through builtName to "Button". A
// registered class that does not derive from View counts as missing, so a caller with a non-null
// result may treat it as a view class.
const platform::Class* ZEUIDesignObject::getClass() const {
    if (viewClassName.empty()) return nullptr;
    const platform::Class* cls = platform::Class::named(builtName(viewClassName));
    return cls && cls->isSubclassOf(platform::View::staticClass()) ? cls : nullptr;
}

// Property class names are looked up as written, without builtName, and the base class is not
// checked. Null is a normal answer here, since entries such as XShrin and Label name no property
// page.
const platform::Class* ZEUIDesignObject::getPropertyClass() const {
    return propertyClassName.empty() ? nullptr : platform::Class::named(propertyClassName);
}

// The static is filled on the first call and shared by all callers, so the entry pointers stay the
// same for the whole run and a change to one entry is seen everywhere.
const std::vector<std::shared_ptr<ZEUIDesignObject>>& designLibraryEntries() {
    static const std::vector<std::shared_ptr<ZEUIDesignObject>> entries = [] {
        struct Row {
            const char* title;
            const char* cls;
            const char* prop;
            int64_t type;
            int64_t mask;
            const char* image;
            double w, h;
        };
        // The meaning of the type column depends on the class: 4 stands on both Radio and Pop Up
        // Button, and 1000 to 1002 mark dock entries. A row with no class and type 0 is a group
        // header, whatever its size. XToolbar, XButton, XRadio and XCheck all make an XToolBar of
        // 180 by 20 and differ only in title and style mask.
        static const Row kRows[] = {
            {"Split View", "", "", 0, 0, "", 0, 0},
            {"Vertical Split View", "", "", 1000, 0, "VerticalSplitView.png", 0, 0},
            {"Horizontal Split View", "", "", 1001, 0, "HorizontalSplitView.png", 0, 0},
            {"Tab View", "", "", 1002, 0, "TabView.png", 0, 0},
            {"XChart", "", "", 0, 0, "", 120, 36},
            {"XChart", "XChartView", "XChartObjectPropertyView", 1, 0, "", 400, 320},
            {"XList", "XListView", "XListObjectPropertyView", 1, 0, "", 180, 240},
            {"XThumbnail", "XThumbnailView", "XThumbnailObjectPropertyView", 1, 0, "", 480, 64},
            {"XBrowser", "XBrowserView", "XBrowserObjectPropertyView", 1, 0, "", 180, 240},
            {"XScrollPanel", "XPanelScrollView", "XPanelObjectPropertyView", 1, 0, "", 180, 240},
            {"XPanel", "XPanelView", "XPanelObjectPropertyView", 1, 0, "", 180, 240},
            {"XLabel", "XLabelView", "XLabelObjectPropertyView", 1, 0, "", 180, 20},
            {"XEdit", "XEdit", "XEditObjectPropertyView", 1, 0, "", 180, 22},
            {"XTextView", "XTextView", "XTextObjectPropertyView", 1, 0, "", 180, 120},
            {"XTab", "XTabView", "XTabObjectPropertyView", 1, 0, "", 240, 200},
            {"XToolbar", "XToolBar", "XToolBarObjectPropertyView", 1, 0x11041, "", 180, 20},
            {"XGroup", "XGroupView", "XGroupObjectPropertyView", 1, 0, "", 180, 200},
            {"XShrin", "XShrinkView", "", 1, 0, "", 180, 20},
            {"XButton", "XToolBar", "XToolBarObjectPropertyView", 1, 0x15040, "", 180, 20},
            {"XRadio", "XToolBar", "XToolBarObjectPropertyView", 1, 0x10043, "", 180, 20},
            {"XCheck", "XToolBar", "XToolBarObjectPropertyView", 1, 0x10044, "", 180, 20},
            {"XWebView", "XWebView", "", 1, 0, "", 640, 480},
            {"XSelectView", "XSelectView", "", 1, 0, "", 640, 400},
            {"XMapView", "XMapView", "", 1, 0, "", 640, 400},
            {"Cococa View", "", "", 0, 0, "", 0, 0},
            {"Table View", "ZEUIWorkToolBox", "ZEUIDesignObjectTableViewProperty", 0, 0, "", 120, 360},
            {"Cococa Control", "", "", 0, 0, "", 0, 0},
            {"Button", "NSButton", "ZEUIDesignObjectButtonProperty", 0, 0, "", 120, 36},
            {"Check", "NSButton", "ZEUIDesignObjectButtonProperty", 3, 0, "", 120, 24},
            {"Radio", "NSButton", "ZEUIDesignObjectButtonProperty", 4, 0, "", 120, 24},
            {"Label", "NSTextField", "", 2, 0, "", 120, 24},
            {"Edit", "NSTextField", "ZEUIDesignObjectTextFieldProperty", 1, 0, "", 120, 24},
            {"Search Field", "NSSearchField", "", 5, 0, "", 120, 20},
            {"Token", "NSTokenField", "", 6, 0, "", 120, 24},
            {"Password Field", "NSSecureTextField", "", 7, 0, "", 120, 24},
            {"Pop Up Button", "NSPopUpButton", "", 4, 0, "", 120, 36},
            {"Date Picker", "NSDatePicker", "", 8, 0, "", 120, 36},
            {"Color Well", "NSColorWell", "", 9, 0, "", 48, 36},
            {"Stepper", "NSStepper", "", 0, 0, "", 16, 36},
            {"Level Idicator", "NSLevelIndicator", "", 0, 0, "", 120, 36},
        };
        std::vector<std::shared_ptr<ZEUIDesignObject>> out;
        // Row order is kept, so each header stays directly in front of the entries of its group.
        for (const Row& r : kRows)
            out.push_back(ZEUIDesignObject::initWithTitle(r.title, r.cls, r.prop, r.type, r.mask, r.image,
                                                          {r.w, r.h}));
        return out;
    }();
    return entries;
}

std::shared_ptr<xbase::ZEUIDesignObjectPacket> CreateDesignObjectFromLibraryEntry(
    const std::shared_ptr<ZEUIDesignObject>& entry, const std::shared_ptr<platform::View>& target,
    const platform::View* pointView, int64_t order, const platform::Point& point) {
    if (!entry || !target) return nullptr;
    const platform::Class* cls = entry->getClass();
    if (!cls) return nullptr;
    const double w = entry->size.width, h = entry->size.height;
    // Without a pointView, or when it is the target itself, the point is taken to be in the
    // target's coordinates already.
    const platform::Point p = pointView && pointView != target.get() ? target->convertPointFromView(point, pointView)
                                                                    : point;
    // Centres the view on the point but keeps its origin from going negative. A 180 by 20 entry
    // dropped at (50, 100) would start at x -40, so it lands at (0, 90). Nothing limits the right
    // and bottom edges.
    const double x0 = std::max(0.0, p.x - w * 0.5), y0 = std::max(0.0, p.y - h * 0.5);
    // Uses the resolved class's name, not the entry's, because "NSButton" is only known here as
    // "Button".
    auto view = std::dynamic_pointer_cast<platform::View>(platform::Class::createNamed(cls->name()));
    if (!view) return nullptr;
    const platform::Rect frame{x0, y0, w, h};
    // Sample content by kind of view. The first cast that succeeds wins and the rest are skipped,
    // so the order of the branches matters where one class derives from another.
    if (auto* button = dynamic_cast<platform::Button*>(view.get())) {
        button->setTitle(entry->title);
        button->setButtonType(entry->type);
    } else if (auto* text = dynamic_cast<xviews::XTextView*>(view.get())) {
        if (text->documentView()) text->documentView()->setString(kKdjSample);
    } else if (auto* bar = dynamic_cast<xviews::XToolBar*>(view.get())) {
        bar->styleMask = entry->styleMask;
        // Two sample buttons give the new strip something to show.
        bar->addButton(std::string("MinuteK"), std::string("1分钟"), nullptr, {}, nullptr);
        bar->addButton(std::string("Day"), std::string("日线"), nullptr, {}, nullptr);
    } else if (auto* edit = dynamic_cast<xviews::XEdit*>(view.get())) {
        edit->setFrame(frame);
        edit->textControl().setStringValue("文本编辑");
    } else if (auto* field = dynamic_cast<platform::TextField*>(view.get());
               field && entry->type == kLabelFieldType) {
        // A label: fixed text without frame or ground, showing the entry's title so that it can be seen.
        field->setStringValue(entry->title);
        // Edit, Search Field, Token and Password Field carry types 1, 5, 6 and 7, so they do not
        // come through here and stay as their class makes them.
        field->setEditable(false);
        field->setSelectable(false);
        field->setBordered(false);
        field->setBackgroundColor(std::nullopt);
    } else if (auto* popUp = dynamic_cast<platform::PopUpButton*>(view.get())) {
        // A pop-up takes its title as its one selected item.
        popUp->setTitle(entry->title);
    }
    auto packet = std::make_shared<xbase::ZEUIDesignObjectPacket>(view, frame, cls, entry->getPropertyClass(),
                                                                  entry->type, entry->styleMask);
    packet->order = order;
    // The third XList with order 7 becomes "XList-7". The order is the only part that tells two
    // objects of one entry apart, so the caller must not reuse it.
    packet->stringObjectID = fmt::format("{}-{}", entry->title, order);
    packet->stringObjectName = packet->stringObjectID;
    target->addSubview(view);
    // Called by hand once the view sits in the target, so the widget already has its superview
    // when it loads.
    if (auto* widget = dynamic_cast<widgets::ZEUIView*>(view.get())) widget->viewDidLoad();
    // Set again at the end, so the drop frame wins over any frame the view was given while it was
    // being added and loaded.
    packet->rectFrame = frame;
    view->setFrame(frame);
    // The packet is handed over between preparing the SQL and running it, so the query starts with
    // its record in place.
    if (auto* query = dynamic_cast<xbase::XSQLDataDelegate*>(view.get())) {
        query->initSql();
        query->setObjectPacket(packet);
        query->querySQL();
    }
    return packet;
}

}  // namespace designer
