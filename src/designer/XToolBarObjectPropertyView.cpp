// The button strip and tab container pages.
#include "designer/XToolBarObjectPropertyView.h"

#include <fmt/format.h>

#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Control.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XTabView.h"
#include "xviews/XToolBar.h"

namespace designer {

namespace {

using xviews::XToolBar;
using xviews::XToolBarColor;

// No table translates between these titles and the strip's numbers: the row's integer goes into
// the low four bits of styleMask as it is. The order of the entries therefore has to follow the
// strip's own numbering; the same holds for the shapes and arrangements below.
const std::vector<std::string> kModes = {"标准", "单选", "多选", "Radio", "Check"};
const std::vector<std::string> kShapes = {"无",       "分割线",   "方形",     "圆角",     "分离方形",
                                          "分离圆角", "顶部标签", "底部标签", "左侧标签", "右侧标签"};
const std::vector<std::string> kArranges = {"水平自动", "水平等宽", "水平均分", "垂直自动", "垂直等高"};

// Pairs a row key with a member of XToolBarColor, so that loadStrip and applyStripColour share one
// list for reading and writing.
struct StripColour {
    const char* key;
    int64_t XToolBarColor::*field;
};
// These keys must match the ones addButtonColourRows passes to addColor. A new button colour needs
// an entry here and a row there, or it is shown without being loaded and stored.
constexpr StripColour kColours[] = {
    {"Foreground", &XToolBarColor::foreground},
    {"Background", &XToolBarColor::background},
    {"SelectedForeground", &XToolBarColor::selectedForeground},
    {"SelectedBackground", &XToolBarColor::selectedBackground},
    {"MouseForeground", &XToolBarColor::mouseForeground},
    {"MouseBackground", &XToolBarColor::mouseBackground},
    {"BorderColor", &XToolBarColor::borderColor},
};

// The rows only a strip with query-made buttons shows.
constexpr const char* kButtonRows[] = {"CanAdd", "DefaultCmd", "DefaultSend", "CanDelete"};

// Writes into the caller's copy, not into the strip, and reports whether the key was a colour. The
// caller has to assign the copy back to toolbarColor for the edit to take effect.
bool applyStripColour(const std::string& key, const ZEUIDesignObjectView& page, XToolBarColor& copy) {
    for (const auto& c : kColours)
        if (key == c.key) {
            copy.*(c.field) = page.getColorValue(key);
            return true;
        }
    return false;
}

// Mode, shape or arrangement: only that field of the mask changes.
bool applyStripField(const std::string& key, int64_t value, int64_t& mask) {
    // The old field is cleared before the new value is merged in, otherwise bits of the previous
    // choice would remain. The value is cut to four bits first, so it cannot spill into a
    // neighbouring field: a Shape value of 5 is stored as 0x5000, an Arrange value of 2 as
    // 0x20000.
    if (key == "Mode")
        mask = (mask & ~XToolBar::kModeMask) | (value & 0xF);
    else if (key == "Shape")
        mask = (mask & ~XToolBar::kShapeMask) | ((value & 0xF) << 12);
    else if (key == "Arrange")
        mask = (mask & ~XToolBar::kArrangeMask) | ((value & 0xF) << 16);
    else
        return false;
    return true;
}

// Rows shared by both pages: shape, arrangement, font, the colours and the two background checks.
void loadStrip(ZEUIDesignObjectView& page, const XToolBar& strip) {
    // The shifts mirror those in applyStripField and must change together with them. A mask of
    // 0x23001, for example, loads Shape 3 and Arrange 2; the low field, 1, is left to the toolbar
    // page, since the tab page has no Mode row.
    const int64_t m = strip.styleMask;
    page.setIntegerValue((m >> 12) & 0xF, "Shape");
    page.setIntegerValue((m >> 16) & 0xF, "Arrange");
    page.setFontName(strip.stringFontName, strip.pointFontSize, "ButtonFont");
    page.setMaskValue(m, "DrawBackground");
    page.setMaskValue(m, "DrawSelectedBackground");
    for (const auto& c : kColours) page.setColorValue(strip.toolbarColor.*(c.field), c.key);
}

// Expects the page's font row to hold the new choice already, so both changeFont methods run
// doChangeFont first.
void applyStripFont(const ZEUIDesignObjectView& page, XToolBar& strip) {
    strip.stringFontName = page.getFontNSName("ButtonFont");
    strip.pointFontSize = page.getFontSize("ButtonFont");
    strip.setNeedsDisplay(true);
}

// Gives null for an empty packet as well as for an object that is not a T, so one test in the
// caller covers both.
template <class T>
std::shared_ptr<T> viewOfXToolBarObjectPropertyView(const ZEUIDesignObjectView::Packet& packet) {
    return packet ? std::dynamic_pointer_cast<T>(packet->object()) : nullptr;
}

void redrawTree() {
    // Both the panel and its tree may be absent, in which case there is nothing to redraw.
    if (auto panel = ZEUIDesignObjectsTreePanelView::current())
        if (auto tree = panel->tree()) tree->setNeedsDisplay(true);
}

// The button colour rows the toolbar and tab pages share, from y down.
void addButtonColourRows(ZEUIDesignObjectView& page, double y) {
    // Each labelWidth assignment applies to the add calls after it, so the order of these lines is
    // part of the layout. The function leaves it at 68, and both constructors set their own value
    // afterwards. The rows take 92 units in height, from y to the bottom of the last line at y +
    // 72 + 20.
    page.labelWidth = 68;
    page.addColor("Foreground", "前景", {16, y, 100, 20});
    page.labelWidth = 8;
    // The check and the Background colour get the same rectangle on purpose: the narrow label
    // width here and the wide one for the colour place them side by side on one line. The selected
    // background below is built the same way.
    page.addDeclaredMaskCheck(XToolBar::staticClass(), "styleMask", "DrawBackground", {16, y + 24, 100, 20});
    page.labelWidth = 68;
    page.addColor("Background", std::nullopt, {16, y + 24, 100, 20});
    page.addColor("SelectedForeground", "选中前景", {144, y, 100, 20});
    page.labelWidth = -4;
    page.addDeclaredMaskCheck(XToolBar::staticClass(), "styleMask", "DrawSelectedBackground", {144, y + 24, 100, 20});
    page.labelWidth = 68;
    page.addColor("SelectedBackground", std::nullopt, {144, y + 24, 100, 20});
    page.addColor("MouseForeground", "悬停前景", {144, y + 48, 100, 20});
    page.addColor("MouseBackground", "悬停背景", {144, y + 72, 100, 20});
    page.addColor("BorderColor", "边框色", {16, y + 72, 100, 20});
}

}  // namespace

// The buttons refer to this method by the text "activeSQL:", so the name declared here and the one
// given to addButton must stay identical.
HX_CLASS(XToolBarObjectPropertyView) {
    c.declare({
        method("activeSQL:",
               [](XToolBarObjectPropertyView& v, std::shared_ptr<platform::Object>) { v.activeSQL(); }),
    });
}
HX_CLASS(XTabObjectPropertyView) {}

// ------------------------------------------------------------------------------------------- toolbar

XToolBarObjectPropertyView::XToolBarObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    labelWidth = 68;
    addPopUp("Mode", "模式", kModes, {14, y0, 236, 20});
    addPopUp("Shape", "按钮形状", kShapes, {14, y0 + 24, 236, 20});
    addPopUp("Arrange", "排列方式", kArranges, {14, y0 + 48, 236, 20});
    addFont("ButtonFont", "字体", {14, y0 + 76, 236, 20});
    labelWidth = 16;
    addCheck("UseSystemColorScheme", std::nullopt,
             declaredTitle(XToolBar::staticClass(), "UseSystemColorScheme"), {8, y0 + 104, 236, 20});
    // The shared rows end at y0 + 220, just above the heading at y0 + 224. A further line of
    // colours there would mean moving everything below.
    addButtonColourRows(*this, y0 + 128);
    labelWidth = 256;
    addLabel("Tab", "------------------------ 按钮设置 -----------------------", "", {16, y0 + 224, 100, 20});
    labelWidth = 8;
    addMaskCheck("ButtonFromSDB", std::nullopt, "数据来源于SDB", XToolBar::kCanAdd, {16, y0 + 248, 120, 20});
    // The target stays null for now, because shared_from_this cannot work while the constructor
    // runs; setClass supplies it later.
    addButton("SDB", std::nullopt, "activeSQL:", nullptr, "设置SDB", {148, y0 + 248, 80, 20});
    addDeclaredMaskCheck(XToolBar::staticClass(), "styleMask", "CanAdd", {16, y0 + 272, 100, 20});
    labelWidth = 68;
    addEditText("DefaultCmd", ZEUIDesignObjectView::declaredCaption(XToolBar::staticClass(), "DefaultCmd"),
                {76, y0 + 272, 160, 20});
    addButton("DefaultSend", std::nullopt, "activeSQL:", nullptr, ">>", {176, y0 + 272, 90, 20});
    labelWidth = 8;
    addDeclaredMaskCheck(XToolBar::staticClass(), "styleMask", "CanDelete", {16, y0 + 296, 100, 20});
    addXAction("XActions", std::nullopt, {8, y0 + 324, 100, 20});
    labelWidth = 80;
}

void XToolBarObjectPropertyView::setClass(const platform::Class* viewClass,
                                          const platform::Class* propertyClass) {
    ZEUIDesignObjectView::setClass(viewClass, propertyClass);
    // The two buttons were made before the page could be their target.
    for (const char* key : {"SDB", "DefaultSend"})
        if (auto row = packetForKey(key))
            if (auto control = std::dynamic_pointer_cast<platform::Control>(row->control))
                control->setTarget(shared_from_this());
}

// Hides or shows the rows listed in kButtonRows. The ButtonFromSDB check and the SDB button are
// not among them, so the user can still switch the source back on.
void XToolBarObjectPropertyView::showButtonRows(bool shown) {
    for (const char* key : kButtonRows) setHidden(!shown, key);
}

// Fills the rows in the opposite direction to doSetProperty. If the object is not a button strip,
// only the base class's part takes place.
void XToolBarObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto strip = viewOfXToolBarObjectPropertyView<XToolBar>(packet);
    if (!strip) return;
    const int64_t m = strip->styleMask;
    setIntegerValue(m & 0xF, "Mode");
    loadStrip(*this, *strip);
    loadDeclaredRows(XToolBar::staticClass(), *strip);
    setIntegerValue(strip->buttonsFromSDB, "ButtonFromSDB");
    setMaskValue(m, "CanAdd");
    setMaskValue(m, "CanDelete");
    // Has to follow the strip's current value each time an object is chosen, since the visibility
    // left behind belongs to the previously shown strip.
    showButtonRows(strip->buttonsFromSDB != 0);
    setSDBXActionValue(strip, false, "XActions");
}

ZEUIDesignObjectView::Row XToolBarObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto strip = viewOfXToolBarObjectPropertyView<XToolBar>(objectPacket_);
    if (!row || !strip) return nullptr;
    // Colour edits collect in this copy and are assigned back below, whichever row was changed.
    XToolBarColor copy = strip->toolbarColor;
    const std::string& key = row->key;
    // The conditions do the work and the first one that accepts the key ends the chain, which is
    // why three of the bodies are empty. applyStripField changes the live styleMask directly
    // through its reference.
    if (applyStripField(key, getIntegerValue(key), strip->styleMask)) {
    } else if (storeDeclaredRow(XToolBar::staticClass(), *strip, row)) {
    } else if (applyStripColour(key, *this, copy)) {
    } else if (key == "ButtonFromSDB") {
        // The setting is kept as the kCanAdd bit or 0, not as 1 or 0, so it should be tested
        // against zero as the next line does.
        strip->buttonsFromSDB = getIntegerValue(key) & XToolBar::kCanAdd;
        showButtonRows(strip->buttonsFromSDB != 0);
    }
    // Runs after the chain so that the check rows are merged into a mask that already holds a new
    // mode, shape or arrangement. Taking the mask before the chain would lose that choice.
    strip->styleMask = getDeclaredMask(XToolBar::staticClass(), "styleMask", strip->styleMask);
    strip->toolbarColor = copy;
    strip->setNeedsDisplay(true);
    return nullptr;
}

void XToolBarObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto strip = viewOfXToolBarObjectPropertyView<XToolBar>(objectPacket_);
    // Another font row, or a font change that reaches no row, leaves the strip untouched.
    if (!row || !strip || row->key != "ButtonFont") return;
    applyStripFont(*this, *strip);
}

void XToolBarObjectPropertyView::doSDBXActionChanged(const std::shared_ptr<platform::Object>&) {
    auto strip = viewOfXToolBarObjectPropertyView<XToolBar>(objectPacket_);
    if (!strip) return;
    // The strip renews its buttons first; then the page lays out its own rows again and only after
    // that measures itself, so that the new frame fits the new layout. The origin is kept and only
    // the size changes.
    strip->resetButtons();
    strip->setNeedsDisplay(true);
    reflashSubviews();
    const platform::Size s = viewSize(bounds());
    setFrame({frame().origin, s});
    setNeedsDisplay(true);
}

void XToolBarObjectPropertyView::activeSQL() {
    // Serves both the SDB and the DefaultSend button, and does nothing when there is no shared
    // utility.
    if (auto utility = ZEUIDesignedUtility::shared()) utility->actionUtilityObjectForKey("SDB");
}

// ----------------------------------------------------------------------------------------------- tab

XTabObjectPropertyView::XTabObjectPropertyView() {
    const double y0 = static_cast<double>(setY);
    labelWidth = 68;
    addPopUp("Alignment", declaredCaption(xviews::XTabView::staticClass(), "Alignment"),
             declaredTitles(xviews::XTabView::staticClass(), "tabPosition"), {14, y0, 236, 20});
    addPopUp("Shape", "按钮形状", kShapes, {14, y0 + 24, 236, 20});
    addPopUp("Arrange", "排列方式", kArranges, {14, y0 + 52, 236, 20});
    addFont("ButtonFont", "字体", {14, y0 + 80, 236, 20});
    labelWidth = 10;
    addCheck("UseTabSystemColor", std::nullopt, "使用系统颜色", {14, y0 + 108, 236, 20});
    labelWidth = 8;
    addDeclaredMaskCheck(xviews::XTabView::staticClass(), "styleMask", "DrawTabViewBackground", {16, y0 + 132, 100, 20});
    labelWidth = 68;
    addColor("TabViewBackground", std::nullopt, {16, y0 + 132, 100, 20});
    labelWidth = 8;
    addDeclaredMaskCheck(xviews::XTabView::staticClass(), "styleMask", "DrawTabViewBorder", {16, y0 + 156, 100, 20});
    labelWidth = 68;
    addColor("TabViewBorderColor", std::nullopt, {16, y0 + 156, 100, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 标签属性 -----------------------", "", {8, y0 + 180, 260, 20});
    addButtonColourRows(*this, y0 + 204);
    labelWidth = 80;
    // The title rows start here, below the shared colour rows, which end at y0 + 204 + 92 = y0 +
    // 296. They are not made in the constructor because their number depends on the chosen
    // container.
    buttonInformationY = y0 + 308;
}

void XTabObjectPropertyView::setObject(const Packet& packet) {
    ZEUIDesignObjectView::setObject(packet);
    auto tabs = viewOfXToolBarObjectPropertyView<xviews::XTabView>(packet);
    // The page edits two objects, the container and the strip inside it, so a container without a
    // strip is not loaded at all.
    if (!tabs || !tabs->toolBar) return;
    const XToolBar& strip = *tabs->toolBar;
    setIntegerValue(tabs->styleMask, "DrawTabViewBackground");
    setIntegerValue(tabs->styleMask, "DrawTabViewBorder");
    setColorValue(tabs->tabColor.background, "TabViewBackground");
    setColorValue(tabs->tabColor.borderColor, "TabViewBorderColor");
    loadDeclaredRows(tabs->objectClass(), *tabs);
    setIntegerValue(strip.useSystemColorScheme ? 1 : 0, "UseTabSystemColor");
    loadStrip(*this, strip);
    // Takes its container from objectPacket_ and not from the argument, so it depends on the base
    // call at the top having run.
    setToolbarButtonInformation();
}

// Rebuilds one title row per tab. Row keys count from 1 while button indexes count from 0, and
// doSetProperty relies on the same offset to find its way back.
void XTabObjectPropertyView::setToolbarButtonInformation() {
    auto tabs = viewOfXToolBarObjectPropertyView<xviews::XTabView>(objectPacket_);
    if (!tabs || !tabs->toolBar) return;
    // Removes the rows of the last fill before adding new ones, using the count kept from then.
    // Going from five tabs to three would otherwise leave tab4 and tab5 on the page and add tab1
    // to tab3 twice.
    for (int64_t n = 1; n <= buttonCount; ++n) deletePropertyForKey(fmt::format("tab{}", n));
    const double lw = labelWidth;
    labelWidth = 68;
    int64_t added = 0;
    for (int64_t i = 0; i < tabs->toolBar->getButtonsCount(); ++i) {
        const auto button = tabs->toolBar->getButtonPacketAtIndex(i);
        auto page = button
                        ? std::dynamic_pointer_cast<xbase::ZEUIDesignObjectPacket>(button->addationalObject)
                        : nullptr;
        // For index 2 the key is "tab3" and the row lies 48 below buttonInformationY.
        const std::string key = fmt::format("tab{}", i + 1);
        addEditText(key, fmt::format("标签{}", i + 1),
                    {0, buttonInformationY + 24.0 * static_cast<double>(i), 220, 20});
        // A button without a design packet still gets its row, so that keys and indexes stay in
        // step, but the row has no text.
        setStringValue(page ? page->stringObjectName : std::nullopt, key);
        ++added;
    }
    labelWidth = lw;
    // Must equal the number of rows just added, as the next rebuild deletes exactly tab1 up to
    // this count.
    buttonCount = added;
}

// Stores the edited row in the container or in its strip, then reads back the titles of all tabs
// whichever row was changed. The final result is null on every path.
ZEUIDesignObjectView::Row XTabObjectPropertyView::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    if (!objectPacket_) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    auto tabs = viewOfXToolBarObjectPropertyView<xviews::XTabView>(objectPacket_);
    if (!row || !tabs || !tabs->toolBar) return nullptr;
    XToolBar& strip = *tabs->toolBar;
    const std::string& key = row->key;
    const int64_t m0 = tabs->styleMask;
    if (key == "DrawTabViewBackground" || key == "DrawTabViewBorder") {
        const int64_t bit = packetForKey(key)->mask;
        // Replaces only the row's own bit and keeps the rest. With bit 0x4 and an old mask of 0x6,
        // a row value without that bit gives 0x2 and one with it gives 0x6.
        tabs->styleMask = (m0 & ~bit) | (getIntegerValue(key) & bit);
    }
    auto tabColour = tabs->tabColor;
    if (key == "TabViewBackground") tabColour.background = getColorValue(key);
    if (key == "TabViewBorderColor") tabColour.borderColor = getColorValue(key);
    tabs->tabColor = tabColour;
    tabs->setNeedsDisplay(true);

    XToolBarColor copy = strip.toolbarColor;
    // The container's declared properties are tried first; only a key they do not accept is looked
    // up among the strip's settings. Unknown keys, such as those of the title rows, fall through
    // to applyStripColour, which ignores them.
    if (storeDeclaredRow(tabs->objectClass(), *tabs, row)) {
    } else if (key == "Shape" || key == "Arrange") {
        applyStripField(key, getIntegerValue(key), strip.styleMask);
    } else if (key == "UseTabSystemColor") {
        strip.useSystemColorScheme = getIntegerValue(key) != 0;
    } else {
        applyStripColour(key, *this, copy);
    }
    int64_t m = strip.styleMask;
    // The result of each call is the input of the next, so both checks end up in the mask. This
    // comes after applyStripField, so a new shape or arrangement is kept.
    for (const char* k : {"DrawBackground", "DrawSelectedBackground"}) m = getMaskValue(k, m);
    strip.styleMask = m;
    strip.toolbarColor = copy;
    bool renamed = false;
    for (int64_t i = 0; i < strip.getButtonsCount(); ++i) {
        // A tab without a row (added since the page was filled) keeps its title.
        const auto title = getStringValue(fmt::format("tab{}", i + 1));
        const auto button = strip.getButtonPacketAtIndex(i);
        if (!title || !button) continue;
        if (auto page = std::dynamic_pointer_cast<xbase::ZEUIDesignObjectPacket>(button->addationalObject)) {
            // The comparison has to precede the assignment, or no change would ever be seen. Once
            // set, the flag stays set for the remaining tabs.
            renamed = renamed || page->stringObjectName != title;
            page->stringObjectName = title;
        }
        // The title is held twice, as the page's object name and on the button itself, and both
        // have to be updated to agree.
        button->title = title;
    }
    // Redraws the object tree once after the loop, and only when some page's name really changed.
    if (renamed) redrawTree();
    strip.setNeedsDisplay(true);
    return nullptr;
}

void XTabObjectPropertyView::changeFont() {
    auto row = doChangeFont();
    auto tabs = viewOfXToolBarObjectPropertyView<xviews::XTabView>(objectPacket_);
    // The font belongs to the strip and not to the container, so a container without a strip has
    // nothing to change.
    if (!row || !tabs || !tabs->toolBar || row->key != "ButtonFont") return;
    applyStripFont(*this, *tabs->toolBar);
}

}  // namespace designer
