// The dock tab page: content colours, split line and tab strip.
#include "designer/ZEUIDesignObjectDockViewProperty.h"

#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/object/ClassBuilder.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

namespace {

// The strip colour rows and their fields.
struct StripColourDesignObjectDockViewProperty {
    // The key must equal a row key given to addColor in the constructor, because setObject and
    // doSetProperty reach the row through it.
    const char* key;
    int64_t xbase::MainFrameColor::*field;
};
// One table drives both directions: setObject reads each member into its row, and doSetProperty
// writes the edited row back into the same member. A strip colour added to the constructor but not
// here would be neither shown nor stored.
constexpr StripColourDesignObjectDockViewProperty kStripColours[] = {
    {"TabForeground", &xbase::MainFrameColor::tabForeground},
    {"TabBackground", &xbase::MainFrameColor::tabBackground},
    {"TabSelectedForeground", &xbase::MainFrameColor::tabActForeground},
    {"TabSelectedBackground", &xbase::MainFrameColor::tabActBackground},
    {"MouseForeground", &xbase::MainFrameColor::tabMouseForeground},
    {"MouseBackground", &xbase::MainFrameColor::tabMouseBackground},
    {"TabBorderColor", &xbase::MainFrameColor::tabBorderColor},
};
// These three rows are hidden together when the tab has no split view, since they would have
// nothing to describe.
constexpr const char* kSplitKeys[] = {"SplitLine", "SplitLineWidth", "SplitLineColor"};

}  // namespace

HX_CLASS(ZEUIDesignObjectDockViewProperty) {}

// labelWidth is state of the page, so each assignment has to stand before the rows meant to use
// it. Rows step down by 26 from y0, and two rows share a line by using the same y, as
// TabForeground and TabSelectedForeground do at y0 + 130.
ZEUIDesignObjectDockViewProperty::ZEUIDesignObjectDockViewProperty() {
    const double y0 = static_cast<double>(setY);
    labelWidth = 16;
    addCheck("UseSystemColorScheme", std::nullopt, "使用系统颜色", {8, y0, 256, 20});
    labelWidth = 68;
    addColor("Background", "背景", {8, y0 + 26, 100, 20});
    labelWidth = 16;
    addCheck("SplitLine", std::string(), "显示分割线", {8, y0 + 52, 130, 20});
    labelWidth = 30;
    addEditInteger("SplitLineWidth", "宽度", {128, y0 + 52, 68, 20});
    // This colour has no title, so its label takes no width. It starts at x 208, just right of the
    // width field, which ends at 128 + 68 = 196.
    labelWidth = 0;
    addColor("SplitLineColor", std::nullopt, {208, y0 + 52, 32, 20});
    labelWidth = 256;
    addLabel("Tab", "------------------------ 标签属性 -----------------------", "", {8, y0 + 78, 260, 20});
    labelWidth = 16;
    addCheck("UseTabSystemColor", std::nullopt, "使用系统颜色", {8, y0 + 104, 260, 20});
    labelWidth = 68;
    addColor("TabForeground", "前景", {8, y0 + 130, 100, 20});
    addColor("TabBackground", "背景", {8, y0 + 156, 100, 20});
    addColor("TabSelectedForeground", "选中前景", {144, y0 + 130, 100, 20});
    addColor("TabSelectedBackground", "选中背景", {144, y0 + 156, 100, 20});
    addColor("MouseForeground", "悬停前景", {144, y0 + 182, 100, 20});
    addColor("MouseBackground", "悬停背景", {144, y0 + 208, 100, 20});
    addColor("TabBorderColor", "边框色", {8, y0 + 208, 100, 20});
    labelWidth = 65;
    // The row's integer goes to and from tabViewPosition unchanged, so the order of these titles
    // has to match the values the dock view uses.
    addPopUp("TabPosition", "标签位置", {"视图上边", "视图下边", "视图左边", "视图右边"},
             {8, y0 + 234, 200, 22});
    labelWidth = 68;
    addEditInteger("TabWidth", "宽度", {8, y0 + 260, 108, 20});
    addEditInteger("TabHeight", "标签高度", {118, y0 + 260, 108, 20});
    labelWidth = 80;
}

// The group is the direct superview of the content view. The result is null when the content is
// gone, has no superview, or sits in a view of another kind, so callers test it.
std::shared_ptr<dock::ZEUIDockView> ZEUIDesignObjectDockViewProperty::groupView() const {
    auto c = viewObject();
    return c ? std::dynamic_pointer_cast<dock::ZEUIDockView>(c->superview()) : nullptr;
}

// One level further up than groupView. It is null whenever that step or this one fails.
std::shared_ptr<dock::ZEUIDockView> ZEUIDesignObjectDockViewProperty::panelView() const {
    auto g = groupView();
    return g ? std::dynamic_pointer_cast<dock::ZEUIDockView>(g->superview()) : nullptr;
}

// Looks the tab up in the node tree that starts at the panel's dockHead. A null tab, a missing
// panel or a panel without a head gives null instead of a lookup.
std::shared_ptr<dock::ZEUIDockNode> ZEUIDesignObjectDockViewProperty::splitNode(
    const dock::ZEUIDockViewInfo* tab) const {
    auto d = panelView();
    return d && d->dockHead && tab ? d->dockHead->getViewInfoNode(tab) : nullptr;
}

// Fills the rows from the live views in stages: the content, then its split, then the strip of its
// group. A packet that holds no dock tab, or a tab without a view, ends the method before a row is
// written.
void ZEUIDesignObjectDockViewProperty::setObject(const Packet& packet) {
    bindTargets();
    objectPacket_ = packet;
    auto tab = packet ? std::dynamic_pointer_cast<dock::ZEUIDockViewInfo>(packet->object()) : nullptr;
    if (!tab) return;
    auto c = tab->getAppView(false);
    if (!c) return;
    // This has to be set before splitNode and groupView are called, because both start their walk
    // up the view tree from viewObject().
    viewObject_ = c;
    auto content = std::dynamic_pointer_cast<dock::ZEUIDockView>(c);
    if (content) {
        setIntegerValue(content->useSystemColorScheme ? 1 : 0, "UseSystemColorScheme");
        setColorValue(content->background, "Background");
    }
    auto node = splitNode(tab.get());
    // A node alone is not enough, since the line colour is read from its splitView.
    const bool split = node && node->splitView;
    if (split) {
        setIntegerValue(node->isSplitLine, "SplitLine");
        setIntegerValue(static_cast<int64_t>(node->splitWidth), "SplitLineWidth");
        setColorValue(node->splitView->background, "SplitLineColor");
        setIntegerValue(node->isResizable, "Resizable");
    }
    for (const char* k : kSplitKeys) setHidden(!split, k);
    auto g = groupView();
    setDockView(g);
    if (g) {
        // With no strip the check shows 0 and the colours show 0. Position, width and height are
        // read from the group itself, so they are filled either way.
        const bool strip = static_cast<bool>(g->viewTab);
        setIntegerValue(strip && g->viewTab->useSystemColorScheme ? 1 : 0, "UseTabSystemColor");
        for (const auto& s : kStripColours)
            setColorValue(strip ? g->viewTab->dockTabColor.*(s.field) : 0, s.key);
        setIntegerValue(g->tabViewPosition, "TabPosition");
        setIntegerValue(g->tabViewWidth, "TabWidth");
        setIntegerValue(g->tabViewHeight, "TabHeight");
    }
    setNeedsDisplay(true);
}

// The base method turns the sender into a row, and the row's key then decides which live object is
// changed. The result is null on every path, including a successful edit.
ZEUIDesignObjectView::Row ZEUIDesignObjectDockViewProperty::doSetProperty(
    const std::shared_ptr<platform::Object>& sender) {
    auto c = viewObject();
    if (!c) return nullptr;
    auto row = ZEUIDesignObjectView::doSetProperty(sender);
    if (!row) return nullptr;
    auto g = groupView();
    auto d = panelView();
    // The split node is found here through the group's active tab, whereas setObject looks it up
    // with the packet's own tab.
    std::shared_ptr<dock::ZEUIDockViewInfo> active;
    if (g)
        if (auto info = g->dockInfo()) active = info->getActiveViewInfo();
    auto node = splitNode(active.get());
    const std::string& key = row->key;
    // Used after a change to the split node's own values, which the panel has to lay out again. If
    // the panel is the designer's main view, its design view is repainted too.
    auto relayout = [&] {
        if (!d) return;
        d->reflashViews();
        if (auto m = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(d); m && m->designView())
            m->designView()->setNeedsDisplay(true);
    };
    auto content = std::dynamic_pointer_cast<dock::ZEUIDockView>(c);
    if (key == "UseSystemColorScheme" && content) {
        content->useSystemColorScheme = getIntegerValue(key) != 0;
        c->setNeedsDisplay(true);
    } else if (key == "Background" && content) {
        content->background = getColorValue(key);
        c->setNeedsDisplay(true);
    } else if (node && key == "SplitLine") {
        node->isSplitLine = getIntegerValue(key);
        relayout();
    } else if (node && key == "SplitLineWidth") {
        node->splitWidth = static_cast<double>(getIntegerValue(key));
        relayout();
    } else if (node && key == "SplitLineColor" && node->splitView) {
        // A new colour moves nothing, so repainting the split view is enough and relayout is not
        // called.
        node->splitView->background = getColorValue(key);
        node->splitView->setNeedsDisplay(true);
    } else if (node && key == "Resizable") {
        node->isResizable = getIntegerValue(key);
        relayout();
    }
    setDockView(g);
    if (g && g->viewTab) {
        // The whole record is written back with only the edited field changed.
        xbase::MainFrameColor colors = g->viewTab->dockTabColor;
        // This flag lives on the strip itself, not in the colour record, so it is set directly.
        if (key == "UseTabSystemColor") g->viewTab->useSystemColorScheme = getIntegerValue(key) != 0;
        // At most one key matches. For a row outside the table, such as SplitLine, the record goes
        // back with the values just read.
        for (const auto& s : kStripColours)
            if (key == s.key) colors.*(s.field) = getColorValue(key);
        g->viewTab->setDockTabColor(colors);
        g->viewTab->setNeedsDisplay(true);
    }
    if (g && (key == "TabPosition" || key == "TabWidth" || key == "TabHeight")) {
        const int64_t v = getIntegerValue(key);
        if (key == "TabPosition")
            g->tabViewPosition = v;
        else if (key == "TabWidth")
            g->tabViewWidth = v;
        else
            g->tabViewHeight = v;
        // Called after the new value is stored, so that the group places its view with the new
        // strip position or size.
        g->setAppViewRect();
    }
    return nullptr;
}

}  // namespace designer
