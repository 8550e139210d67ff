/*
 * Builds a settings view with a tool bar over three pages that share one area: frame colours,
 * chart colours and a hosted widget page. The two colour pages are property grids whose cells are
 * given the addresses of fields in the live colour tables, so no copy is kept here and no save
 * step follows. Everything is made once, when the view first gets a superview. A button click
 * travels from the tool bar through the switch object to showPage, while an edit in either grid
 * ends in a redraw request to the preference services.
 */
#include "containers/ZEUIPreferenceSet.h"

#include <fmt/format.h>

#include "chart/XChartViewColor.h"
#include "containers/ZEUIDialog.h"
#include "controls/XPropertyView.h"
#include "platform/AppLog.h"
#include "widgets/ZEUIView.h"
#include "xbase/MainFrameColor.h"
#include "xviews/XToolBar.h"

namespace containers {

using controls::XProperty_Group;
using controls::XPropertyScrollView;
using platform::Rect;

namespace {

// Returns a reference to the pointer itself, so the getter and the setter share one slot. The slot
// is null until setInstance fills it, and it does not own what it points to.
ZEPreferenceServices*& servicesSlot() {
    static ZEPreferenceServices* services = nullptr;
    return services;
}

// Cell types of the property grid.
constexpr int64_t kLabelCell = 0, kDoubleCell = 5, kCheckCell = 32, kColorCell = 40;

// One line of a colour page. A null field: a header (with a label) or a spacer (without).
struct ColorLine {
    std::string id, label;
    // Address of the field the colour cell is bound to. It has to outlive the grid, so point it at
    // a long-lived table and not at a local.
    int64_t* color = nullptr;
};

// Neither cell gets a data pointer, so the line shows its text in column 0 and binds nothing in
// column 1.
void AddHeader(XProperty_Group& group, const std::string& id, const std::string& label) {
    auto line = group.addLineWithId(id);
    line->setCellForData(0, label, kLabelCell, nullptr, nullptr);
    line->setCellForData(1, "", kLabelCell, nullptr, nullptr);
}

void AddSpacer(XProperty_Group& group, const std::string& id) { group.addLineWithId(id); }

// Column 0 carries the label and column 1 the editor. The grid receives the field's address, not
// its present value.
void AddColor(XProperty_Group& group, const std::string& id, const std::string& label, int64_t* field) {
    auto line = group.addLineWithId(id);
    line->setCellForData(0, label, kLabelCell, nullptr, nullptr);
    line->setCellForData(1, "颜色", kColorCell, nullptr, field);
}

// The field is tested first, so a line with a field is a colour line whatever its label.
// {"TitleBackground", "背景", &f.windowTitleBackground} binds a colour, {"WindowTitle", "窗口标题"}
// becomes a header, and "MainMenu_", which has no label, becomes a spacer. Lines are added in list
// order.
void AddColors(XProperty_Group& group, std::initializer_list<ColorLine> lines) {
    for (const ColorLine& l : lines) {
        if (l.color)
            AddColor(group, l.id, l.label, l.color);
        else if (l.label.empty())
            AddSpacer(group, l.id);
        else
            AddHeader(group, l.id, l.label);
    }
}

// The field must be a double, as the cell type and the pointer have to agree.
void AddNumber(XProperty_Group& group, const std::string& id, const std::string& label, double* field) {
    auto line = group.addLineWithId(id);
    line->setCellForData(0, label, kLabelCell, nullptr, nullptr);
    line->setCellForData(1, "", kDoubleCell, nullptr, field);
}

// One cell edits both values, so the name buffer and the size travel together. Both must be live
// fields, for the same reason as the colours.
void AddFont(XProperty_Group& group, const std::string& id, const std::string& label, char* name, double* size) {
    auto line = group.addLineWithId(id);
    line->setCellForData(0, label, kLabelCell, nullptr, nullptr);
    line->setCellForFontname(1, "", name, 64, size);
}

// Each call makes a fresh page and group in the given grid. Column 0 is 100 wide for the label and
// column 1 is 120 for the editor, matching the columns the Add helpers fill.
std::shared_ptr<XProperty_Group> NewGroup(XPropertyScrollView& scroll) {
    auto page = scroll.createPageWithId("SetParameter");
    XProperty_Group::Widths widths{};
    widths[0] = 100;
    widths[1] = 120;
    return page->addGroupWithId("Paramete", &widths);
}

}  // namespace

// Can answer null, so callers test the result before using it.
ZEPreferenceServices* ZEPreferenceServices::instance() { return servicesSlot(); }
// Takes no ownership: the caller keeps the object alive while it is set. Passing null withdraws
// it; later builds then get the placeholder page and later edits ask for no redraw.
void ZEPreferenceServices::setInstance(ZEPreferenceServices* services) { servicesSlot() = services; }

// Target of the tool bar's buttons. The names, colon included, must match the action strings given
// to addButton in build. The sender is ignored, and the owner is locked on each click, so a click
// after the preference set is gone does nothing.
HX_CLASS(ZEPreferencePageSwitch) {
    using S = ZEPreferencePageSwitch;
    c.declare({
        method("doFrameColor:",
               [](S& s, std::shared_ptr<platform::Object>) {
                   if (auto owner = s.owner.lock()) owner->doFrameColor();
               }),
        method("doChartColor:",
               [](S& s, std::shared_ptr<platform::Object>) {
                   if (auto owner = s.owner.lock()) owner->doChartColor();
               }),
        method("doWidgetStyle:",
               [](S& s, std::shared_ptr<platform::Object>) {
                   if (auto owner = s.owner.lock()) owner->doWidgetStyle();
               }),
    });
}

// The names without a colon take no sender; the buttons do not use them but go through the
// switch's colon forms.
HX_CLASS(ZEUIPreferenceSet) {
    c.declare({
        method("doFrameColor", &ZEUIPreferenceSet::doFrameColor),
        method("doChartColor", &ZEUIPreferenceSet::doChartColor),
        method("doWidgetStyle", &ZEUIPreferenceSet::doWidgetStyle),
        method("doSelectFont:", [](ZEUIPreferenceSet&, std::shared_ptr<platform::Object>) {}),
    });
}

// The number 0 carries no meaning in this code: only the shared pointer is passed on, by
// newColorPage, to the change action of both grids.
ZEUIPreferenceSet::ZEUIPreferenceSet() : changeToken_(std::make_shared<int>(0)) {}

// The host is closed explicitly so that its pages end with this view. There is nothing to close
// when build fell back to the placeholder.
ZEUIPreferenceSet::~ZEUIPreferenceSet() {
    if (widgetStyle) widgetStyle->closeBrowser();
}

void ZEUIPreferenceSet::viewDidMoveToSuperview() {
    platform::View::viewDidMoveToSuperview();
    // The superview is empty when the view has just been taken out, and then nothing is built.
    // Building here and not in the constructor also matters because build calls shared_from_this,
    // which needs a shared owner to exist.
    if (superview()) build();
}

void ZEUIPreferenceSet::build() {
    if (built_) return;
    // Set before any child is made, so moving the view to another superview, or a nested call
    // during building, cannot add a second tool bar and second pages.
    built_ = true;
    switch_ = std::make_shared<ZEPreferencePageSwitch>();
    // The owner is a weak reference; a strong one would close a ring from this view through the
    // switch back to itself and keep the view alive.
    switch_->owner = std::static_pointer_cast<ZEUIPreferenceSet>(shared_from_this());
    toolBar = std::make_shared<xviews::XToolBar>();
    // Keep the buttons in page order 0, 1, 2: the last line of build activates button 0 and
    // expects it to stand for the frame page.
    toolBar->addButton(std::string("FrameColor"), std::string("🏠框架"), nullptr, "doFrameColor:", switch_);
    toolBar->addButton(std::string("ChartColor"), std::string("📈图表"), nullptr, "doChartColor:", switch_);
    toolBar->addButton(std::string("WidgetColor"), std::string("🎏元件"), nullptr, "doWidgetStyle:", switch_);
    toolBar->styleMask = 28737;
    addSubview(toolBar);
    // The frame page is the one left visible. The other two are hidden before they are added, so
    // they do not show up over it.
    frameColor = setFrameColor();
    addSubview(frameColor);
    chartColor = setChartColor();
    chartColor->setHidden(true);
    addSubview(chartColor);
    widgetStyle = setWidgetStyle();
    // Without a host an empty view takes the third page's place, so the third button still
    // switches to something and the layout code needs no special case.
    if (!widgetStyle) widgetPlaceholder = std::make_shared<platform::View>();
    if (auto widget = widgetView()) {
        widget->setHidden(true);
        addSubview(widget);
    }
    // The view may have received its frame before the children existed, so the same frame is
    // applied again to place them. This has to follow the creation of all the pages.
    setFrame(frame());
    toolBar->activeButtonAtIndex(0);
}

// Answers the third page's view, whichever kind build ended up with. It is null before build,
// hence the tests in the callers.
std::shared_ptr<platform::View> ZEUIPreferenceSet::widgetView() const {
    if (widgetStyle) return widgetStyle->hostView();
    return widgetPlaceholder;
}

void ZEUIPreferenceSet::setFrame(const Rect& frame) {
    platform::View::setFrame(frame);
    // Read after the base call, so the children are placed by the new size. The null tests below
    // are needed because a frame can be set before build has run.
    const Rect b = bounds();
    if (toolBar) toolBar->setFrame(Rect(b.x(), b.y(), b.width(), kBarHeight));
    // All three pages get the same area under the bar. The height stops at 0: a view 10 high with
    // a bar of 30 would otherwise give -20.
    const Rect page(b.x(), b.y() + kBarHeight, b.width(), std::max(0.0, b.height() - kBarHeight));
    if (frameColor) frameColor->setFrame(page);
    if (chartColor) chartColor->setFrame(page);
    if (auto widget = widgetView()) widget->setFrame(page);
}

// Exactly one page shows for an index from 0 to 2; showPage(1) hides the frame and widget pages
// and reveals the chart page. Another index would hide all three. Pages are only hidden, not
// destroyed, so each keeps its state.
void ZEUIPreferenceSet::showPage(int index) {
    if (frameColor) frameColor->setHidden(index != 0);
    if (chartColor) chartColor->setHidden(index != 1);
    if (auto widget = widgetView()) widget->setHidden(index != 2);
    setNeedsDisplay(true);
}

void ZEUIPreferenceSet::doFrameColor() { showPage(0); }
void ZEUIPreferenceSet::doChartColor() { showPage(1); }
void ZEUIPreferenceSet::doWidgetStyle() { showPage(2); }

// Shared start of both colour pages. Edits on the chart page therefore run doFrameColorChanged
// too, despite its name.
std::shared_ptr<XPropertyScrollView> ZEUIPreferenceSet::newColorPage() {
    auto scroll = XPropertyScrollView::create();
    scroll->xPropertyView()->setFontSize(12);
    // This view owns the grid and the grid holds the callback, so a strong capture would keep both
    // alive for good.
    std::weak_ptr<ZEUIPreferenceSet> weak = std::static_pointer_cast<ZEUIPreferenceSet>(shared_from_this());
    scroll->setPropertyChangedAction(
        [weak](controls::XProperty_Line&, controls::XProperty_Cell&) {
            if (auto self = weak.lock()) self->doFrameColorChanged();
        },
        changeToken_);
    return scroll;
}

std::shared_ptr<XPropertyScrollView> ZEUIPreferenceSet::setFrameColor() {
    auto scroll = newColorPage();
    auto group = NewGroup(*scroll);
    // Must stay a reference: the cells store addresses of these fields, and those of a local copy
    // would dangle once this method returns.
    auto& f = xbase::gMainFrameColor;
    AddColors(*group, {
                          {"WindowTitle", "窗口标题"},
                          {"TitleBackground", "背景", &f.windowTitleBackground},
                          {"TitleForeground", "前景", &f.windowTitleForeground},
                          {"DeactTitleBackground", "未激活窗口背景", &f.deactiveWindowTitleBackground},
                          {"DeactTitleForeground", "未激活窗口前景", &f.deactiveWindowTitleForeground},
                          {"TitleButtonBackground", "按钮背景", &f.windowTitleButtonBackground},
                          {"TitleButtonForeground", "按钮前景", &f.windowTitleButtonForeground},
                          {"TitleButtonDownBackground", "按钮按下背景", &f.windowTitleButtonDownBackground},
                          {"TitleButtonDownForeground", "按钮按下前景", &f.windowTitleButtonDownForeground},
                          {"MainMenu_", ""},
                          {"MainMenu", "窗口菜单"},
                          {"MainMenuBackground", "窗口菜单背景", &f.menuBarBackground},
                          {"MainMenuForeground", "窗口菜单前景", &f.menuBarForeground},
                          {"MainMenuMouseOnBackground", "窗口菜单悬停背景", &f.menuBarMouseOnBackground},
                          {"MainMenuMouseOnForeground", "窗口菜单悬停前景", &f.menuBarMouseOnForeground},
                          {"MainMenuMouseDownBackground", "窗口菜单按下背景", &f.menuBarMouseDownBackground},
                          // Its own line: the pressed foreground must not take over the hover line.
                          {"MainMenuMouseDownForeground", "窗口菜单按下前景", &f.menuBarMouseDownForeground},
                          {"RainbowBar_", ""},
                          {"RainbowBar", "彩虹条"},
                          {"RainbowBarBackground", "背景", &f.rainbowBarBackground},
                          {"RainbowBarShrinkBackground", "收缩按钮背景", &f.rainbowBarShrinkBackground},
                          {"RainbowBarShrinkForeground", "收缩按钮前景", &f.rainbowBarShrinkForeground},
                          {"RainbowBarShrinkBorder", "收缩按钮边框", &f.rainbowBarShrinkBorderColor},
                          {"RainbowBarShrinkMouseOnBackground", "收缩按钮悬停背景",
                           &f.rainbowBarShrinkMouseOnBackground},
                          {"RainbowBarShrinkMouseOnForeground", "收缩按钮悬停前景",
                           &f.rainbowBarShrinkMouseOnForeground},
                          {"RainbowBarShrinkMouseOnBorder", "收缩按钮悬停边框",
                           &f.rainbowBarShrinkMouseOnBorderColor},
                          {"RainbowBarShrinkMouseDownBackground", "收缩按钮按下背景",
                           &f.rainbowBarShrinkMouseDownBackground},
                          {"RainbowBarShrinkMouseDownForeground", "收缩按钮按下前景",
                           &f.rainbowBarShrinkMouseDownForeground},
                          {"RainbowBarShrinkMouseDownBorder", "收缩按钮按下边框",
                           &f.rainbowBarShrinkMouseDownBorderColor},
                      });
    // The labels count from 1 and the arrays from 0: n = 1 edits entry 0 and n = 8 entry 7, so
    // both arrays need at least eight entries. The label doubles as the line's id.
    for (int n = 1; n <= 8; ++n) {
        const std::string background = fmt::format("彩虹条按钮背景{}", n);
        const std::string foreground = fmt::format("彩虹条按钮前景{}", n);
        AddColor(*group, background, background, &f.rainbowBarItemBackground[n - 1]);
        AddColor(*group, foreground, foreground, &f.rainbowBarItemForeground[n - 1]);
    }
    AddColors(*group, {
                          {"FunctionButtonBackground", "功能按钮背景", &f.funcBackground},
                          {"FunctionButtonForeground", "功能按钮前景", &f.funcForeground},
                          {"FunctionButtonBorder", "功能按钮边框", &f.funcBorderColor},
                          {"FunctionButtonMouseOnForeground", "功能按钮悬停颜色", &f.funcMouseOnForeground},
                          {"FunctionButtonMouseOnBorder", "功能按钮悬停边框", &f.funcMouseOnBorderColor},
                          {"FunctionButtonMouseDownForeground", "功能按钮按下颜色", &f.funcMouseDownForeground},
                          {"FunctionButtonMouseDownBorder", "功能按钮按下边框", &f.funcMouseDownBorderColor},
                          {"WindowTab_", ""},
                          {"WindowTab", "窗口标签"},
                          {"TabBackground", "背景", &f.tabBackground},
                          {"TabForeground", "前景", &f.tabForeground},
                          {"TabBorderColor", "边框", &f.tabBorderColor},
                      });
    // AddColors handles colours only, so the list is broken off here for the font, number and
    // check lines. The order of these calls is the order of the lines on the page.
    AddFont(*group, "TabFont", "标签字体", f.tabFontName, &f.tabFontSize);
    AddNumber(*group, "TabHight", "标签高度", &f.tabHeight);
    AddNumber(*group, "TabMinWidth", "标签项最小宽度", &f.tabMinWidth);
    AddNumber(*group, "TabMaxWidth", "标签项最大宽度", &f.tabMaxWidth);
    // The check cell sits in column 0 and carries its own label, so unlike the other bound lines
    // this one has no cell in column 1.
    group->addLineWithId("TabSeparatedMode")->setCellForData(0, "分离标签项", kCheckCell, nullptr, &f.tabSeparatedMode);
    AddColors(*group, {
                          {"TabSeparatedBackground", "分离标签项背景", &f.tabSeparatedBackground},
                          {"TabSeparatorColor", "标签项分割线/边框", &f.tabSeparatorColor},
                          {"ActTabBackground", "非激活选中标签项背景", &f.tabActBackground},
                          {"ActTabForeground", "非激活选中标签项前景", &f.tabActForeground},
                          {"FocusTabBackground", "激活标签项背景", &f.tabFocusBackground},
                          {"FocusTabForeground", "激活标签项前景", &f.tabFocusForeground},
                          {"FocusTabMarkColor", "激活标签项标记", &f.tabFocusMarkColor},
                          {"MouseTabBackground", "悬停标签项背景", &f.tabMouseBackground},
                          {"MouseTabForeground", "悬停标签项前景", &f.tabMouseForeground},
                          {"MouseTabBorder", "悬停标签项边框", &f.tabMouseBorderColor},
                          {"MouseTabMarkColor", "悬停标签项标记", &f.tabMouseMarkColor},
                          {"WindowStatusBar_", ""},
                          {"WindowStatusBar", "窗口状态栏"},
                          {"StatusBackground", "背景", &f.statusBarBackground},
                          {"StatusForeground", "前景", &f.statusBarForeground},
                          {"KeyboardGeniusSearchBox_", ""},
                          {"KeyboardGeniusSearchBox", "键盘精灵搜索框"},
                          {"KeyboardGeniusBackground", "背景", &f.keyBoardGeniusBackground},
                          {"KeyboardGeniusForeground", "前景", &f.keyBoardGeniusForeground},
                          {"KeyboardGeniusSearch", "搜索镜", &f.keyBoardGeniusSearch},
                          {"KeyboardGeniusBorder", "边框", &f.keyBoardGeniusBorder},
                      });
    return scroll;
}

std::shared_ptr<XPropertyScrollView> ZEUIPreferenceSet::setChartColor() {
    auto scroll = newColorPage();
    auto group = NewGroup(*scroll);
    // A reference for the same reason as in setFrameColor: edits go to the shared default table,
    // and the cells keep pointing into it after this method ends.
    auto& c = chart::DefaultChartViewColor();
    // The ids of the two axis line colours run one ahead of the fields: "scaleLineColor1" binds
    // scaleLineColor, and "scaleLineColor2" binds scaleLineColor1. Check the pointer, not the id,
    // when changing them.
    AddColors(*group, {
                          {"ScaleY", "坐标区域"},
                          {"ScaleYBackground", "坐标区域背景", &c.scaleBackground},
                          {"ScaleYForeground", "坐标值前景", &c.scaleValueColor},
                          {"ScaleYUpForeground", "上涨坐标值前景", &c.scaleValueUpColor},
                          {"ScaleYDownForeground", "下跌坐标值前景", &c.scaleValueDownColor},
                          {"ScaleXForeground1", "X坐标值前景1", &c.scaleTimeColor1},
                          {"ScaleXForeground2", "X坐标值前景2", &c.scaleTimeColor2},
                          {"scaleColor", "坐标标尺刻度", &c.scaleColor},
                          {"scaleLineColor1", "坐标线", &c.scaleLineColor},
                          {"scaleLineColor2", "强调坐标线", &c.scaleLineColor1},
                      });
    AddFont(*group, "ScaleXFont", "X坐标字体", c.chScaleXFontName, &c.pointScaleXFontSize);
    AddFont(*group, "ScaleYFont", "Y坐标字体", c.chScaleYFontName, &c.pointScaleYFontSize);
    AddColors(*group, {
                          {"Graph_", ""},
                          {"Graph", "图形区域"},
                          {"GrapBackground", "图形背景", &c.graphBackground},
                          {"ChartSeparatorColor", "图形边框", &c.graphBorderColor},
                          {"ChartBorderColor", "图表边框", &c.borderColor},
                          {"Cursor_", ""},
                          {"Cursor", "光标"},
                          {"CursorLine", "光标线", &c.cursorLineColor},
                          {"CursorCrossBall", "光标指标值指示", &c.cursorValueIndicatorColor},
                          {"CursorBackground", "游标背景", &c.cursorBackground},
                          {"CursorForeground", "游标前景", &c.cursorForeground},
                          {"ChartGraph_", ""},
                          {"ChartGraph", "图表图形"},
                          {"TitleBackground", "抬头背景(titleBackground)", &c.titleBackground},
                          {"TitleForeground", "抬头前景(titleForeground)", &c.titleForeground},
                      });
    AddFont(*group, "TitleFont", "抬头字体", c.chTitleFontName, &c.pointTitleFontSize);
    AddColors(*group, {
                          {"colorName", "图形名称(colorName)", &c.colorName},
                          {"colorText", "图形文本(colorText)", &c.colorText},
                          {"colorShine", "阳线(colorShine)", &c.colorShine},
                          {"colorShade", "阴线(colorShade)", &c.colorShade},
                          {"colorUp", "上涨色(colorUp)", &c.colorUp},
                          {"colorDown", "下跌色(colorDown)", &c.colorDown},
                          {"colorHold", "持平色(colorHold)", &c.colorHold},
                      });
    // Twelve series colours, again numbered from 1 over an array from 0: "Color1" edits
    // lineColor[0] and "Color12" lineColor[11]. Raising the limit needs a longer array.
    for (int n = 1; n <= 12; ++n) {
        const std::string id = fmt::format("Color{}", n);
        AddColor(*group, id, id, &c.lineColor[n - 1]);
    }
    AddColors(*group, {
                          {"baseIndicatorColor", "基准期指示边框", &c.baseIndicatorColor},
                          {"baseIndicatorFillColor", "基准期指示填充", &c.baseIndicatorFillColor},
                          {"viewForeground", "视图前景", &c.viewForeground},
                          {"viewBackground", "视图背景", &c.viewBackground},
                          {"viewBorderColor", "视图边框", &c.viewBorderColor},
                      });
    return scroll;
}

// Answers null when no services are set or they supply no host; build then makes the placeholder.
// The page is requested at build time, before the third button is ever clicked.
std::shared_ptr<ZEDialogPageHost> ZEUIPreferenceSet::setWidgetStyle() {
    auto* services = ZEPreferenceServices::instance();
    auto host = services ? services->newPageHost() : nullptr;
    if (!host) return nullptr;
    // Nothing is done once the page is shown, because showPage alone decides visibility. A failure
    // is only logged and leaves the host in place. Neither callback captures this view, so a late
    // answer does not depend on it still existing.
    host->downLoadFile(
        kWidgetPage, [](const std::string&) {},
        [](const std::string& url) {
            platform::AppLog::write("", nullptr, "", fmt::format("the widget page {} could not be had", url));
        });
    return host;
}

// Gets no word of which line changed, as the request is the same for every field. Without services
// the edit brings no redraw from here.
void ZEUIPreferenceSet::doFrameColorChanged() {
    if (auto* services = ZEPreferenceServices::instance()) services->redrawFirstMainWindow();
}

}  // namespace containers
