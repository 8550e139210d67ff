/*
 * Holds the state of design mode and passes changes of it on to the overlay layer. The constructor
 * fills the style registry from a fixed table. Switching the mode on finds the layer through the
 * installed browser provider, unless a panel is already held, and setDesignObject() then hands
 * that panel each newly chosen widget. Both setters announce their change to key-value observers,
 * and observeValueForKeyPath() carries bound values the other way, into properties of this object.
 * The widget, the panel and the shared instance are held weakly, so each use has to cope with
 * their being gone.
 */
#include "devtools/ZEDesign.h"

#include <exception>

#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUIInnerBrowser.h"
#include "data/ProviderBindingEcho.h"
#include "page/ZEUIPage.h"
#include "platform/object/ClassBuilder.h"

namespace devtools {

// Writes by name go through the same setters as direct calls, so they notify observers and reach
// the panel too. designObject reads as null once the view has been destroyed.
HX_CLASS(ZEDesign) {
    c.declare({
        property("enableDesign", &ZEDesign::enableDesign, &ZEDesign::setEnableDesign),
        property(
            "designObject", [](const ZEDesign& d) { return d.designObject(); },
            [](ZEDesign& d, std::shared_ptr<platform::View> v) { d.setDesignObject(v); }),
    });
}

namespace {

// A function-local static is made at its first use, so installing a provider does not depend on
// the initialisation order of other files. The reference returned lets the setter replace it in
// place.
ZEDesign::BrowserProvider& browserProvider() {
    static ZEDesign::BrowserProvider provider;
    return provider;
}

// One row of the table, made of pointers to string literals that nobody has to free. Only classKey
// and key together identify a row: backcolor occurs under default, listview, userstockreport and
// button.
struct StyleKey {
    const char* classKey;
    const char* key;
    const char* caption;
    const char* kind;
};

// The kind goes unchanged into the registry as the last argument of registerClass().
constexpr const char* kColor = "stylecolor";
// This kind covers more than sizes: headercolumns is a number of columns, and drawblank chooses
// whether the row background is extended.
constexpr const char* kFloat = "stylefloat";
constexpr const char* kFont = "stylefont";

// In registration order.
constexpr StyleKey kStyleKeys[] = {
    {"default", "backcolor", "背景色", kColor},
    {"default", "forecolor", "前景色", kColor},
    {"default", "bordercolor", "边框色", kColor},
    {"default", "disabledbackcolor", "未激活背景", kColor},
    {"default", "disabledforecolor", "未激活前景", kColor},
    {"default", "selectbackcolor", "选中背景", kColor},
    {"default", "selectforecolor", "选中前景", kColor},
    {"default", "pushdownbackcolor", "按下背景", kColor},
    {"default", "pushdownforecolor", "按下前景", kColor},
    {"default", "hoverforecolor", "鼠标悬停前景", kColor},
    {"default", "hoverbackcolor", "鼠标悬停背景", kColor},
    {"default", "fontsize", "字体大小", kFloat},
    {"default", "forecolorUp", "涨", kColor},
    {"default", "forecolorDown", "跌", kColor},
    {"default", "forecolorHold", "平", kColor},
    {"default", "tabBackground", "背景", kColor},
    {"default", "tabForeground", "前景", kColor},
    {"default", "tabActBackground", "选中标签背景", kColor},
    {"default", "tabActForeground", "选中标签前景", kColor},
    {"default", "tabFocusBackground", "激活标签背景", kColor},
    {"default", "tabFocusForeground", "激活标签前景", kColor},
    {"default", "tabSeparatorColor", "分割线", kColor},
    {"default", "tabBorderColor", "边框颜色", kColor},
    {"default", "tabMouseBorderColor", "悬停边框色", kColor},
    {"default", "tabFocusMarkColor", "激活标记色", kColor},
    {"default", "tabMouseBackground", "悬停背景", kColor},
    {"default", "tabMouseForeground", "悬停前景", kColor},
    {"default", "tabMouseMarkColor", "悬停标记色", kColor},
    {"default", "tabPadding", "标签边距", kFloat},
    {"default", "tabHeight", "标签高度", kFloat},
    {"default", "tabWidth", "标签宽度", kFloat},
    {"default", "tabFontSize", "标签字体大小", kFloat},
    {"default", "tabFontName", "标签字体名称", kFont},
    {"default", "tabSeparatedMode", "分离标签", kFloat},
    {"default", "tabSeparatedBackground", "分离模式背景", kColor},
    {"default", "windowTitleBackground", "背景", kColor},
    {"default", "windowTitleForeground", "前景", kColor},
    {"default", "windowTitleButtonBackground", "按钮背景", kColor},
    {"default", "windowTitleButtonForeground", "按钮前景", kColor},
    {"default", "windowTitleButtonDownBackground", "按钮按下背景", kColor},
    {"default", "windowTitleButtonDownForeground", "按钮按下前景", kColor},
    {"default", "deactiveWindowTitleBackground", "未激活窗口背景", kColor},
    {"default", "deactiveWindowTitleForeground", "未激活窗口前景", kColor},
    {"default", "keyBoardGeniusBackground", "背景", kColor},
    {"default", "keyBoardGeniusForeground", "前景", kColor},
    {"default", "keyBoardGeniusSearch", "搜索框", kColor},
    {"default", "keyBoardGeniusBorder", "边框", kColor},
    {"default", "dockViewBackground", "背景", kColor},
    {"default", "up_fore", "涨", kColor},
    {"default", "down_fore", "跌", kColor},
    {"default", "hold_fore", "平", kColor},
    {"default", "invalid_fore", "无效数据前景", kColor},
    {"default", "volume_fore", "成交量前景", kColor},
    {"default", "name_fore", "名称前景色", kColor},
    {"default", "zelkcode_fore", "代码前景", kColor},
    {"default", "flash_bkgnd1", "背景闪烁1", kColor},
    {"default", "flash_bkgnd2", "背景闪烁2", kColor},
    {"default", "flash_bkgnd3", "背景闪烁3", kColor},
    {"default", "flash_border1", "边框闪烁1", kColor},
    {"default", "flash_border2", "边框闪烁2", kColor},
    {"default", "flash_border3", "边框闪烁3", kColor},

    {"listview", "backcolor", "奇数行背景", kColor},
    {"listview", "slidecolor", "鼠标滑过", kColor},
    {"listview", "backcolor2", "偶数行背景", kColor},
    {"listview", "cursorrowbkcolor", "光标行背景", kColor},
    {"listview", "cursorrowbordercolor", "光标行边框", kColor},
    {"listview", "cursorrowfrcolor", "光标行前景", kColor},
    {"listview", "multirowbkcolor", "多选行背景", kColor},
    {"listview", "gridlinecolor", "网格线颜色", kColor},
    {"listview", "grouplinecolor", "分栏分隔线", kColor},
    {"listview", "rowlinecolor", "行分隔线", kColor},
    {"listview", "selecttextbackcolor", "选中行背景", kColor},
    {"listview", "selecttextforecolor", "选中行前景", kColor},
    {"listview", "rowheight", "行高", kFloat},
    {"listview", "headerfontsize", "表头字体大小", kFloat},
    {"listview", "lockdividerlinecolor", "锁定列与非锁定列间的分割线色", kColor},
    {"listview", "lockbackcolor", "锁定区背景", kColor},
    {"listview", "lockforecolor", "锁定区前景", kColor},
    {"listview", "headercolumns", "行表头所占的列数", kFloat},
    {"listview", "rowheaderbackcolor", "行表头背景色", kColor},
    {"listview", "rowheaderforecolor", "行表头前景色", kColor},
    {"listview", "rowheaderlinecolor", "行表头线色", kColor},
    {"listview", "drawblank", "行背景延伸", kFloat},
    {"listview", "treenodebackcolor", "树节点背景", kColor},

    {"userstockreport", "backcolor", "奇数行背景", kColor},
    {"userstockreport", "slidecolor", "鼠标滑过", kColor},
    {"userstockreport", "backcolor2", "偶数行背景", kColor},
    {"userstockreport", "cursorrowbkcolor", "光标行背景", kColor},
    {"userstockreport", "cursorrowbordercolor", "光标行边框", kColor},
    {"userstockreport", "cursorrowfrcolor", "光标行前景", kColor},
    {"userstockreport", "multirowbkcolor", "多选行背景", kColor},
    {"userstockreport", "gridlinecolor", "网格线颜色", kColor},
    {"userstockreport", "grouplinecolor", "分栏分隔线", kColor},
    {"userstockreport", "rowlinecolor", "行分隔线", kColor},
    {"userstockreport", "selecttextbackcolor", "选中行背景", kColor},
    {"userstockreport", "selecttextforecolor", "选中行前景", kColor},

    {"header", "headrowheight", "表头高度", kFloat},

    {"toolbar", "rulesColor", "分割线颜色", kColor},
    {"toolbar", "slideHoverColor", "滑过动画色", kColor},
    {"toolbar", "slideHoverColorDisappear", "按钮滑出色", kColor},

    {"button", "backcolor", "背景色", kColor},
    {"button", "forecolor", "前景色", kColor},
    {"button", "bordercolor", "边框色", kColor},
    {"button", "hoverbackcolor", "悬浮背景色", kColor},
    {"button", "hoverforecolor", "悬浮前景色", kColor},
    {"button", "selectbackcolor", "选中背景色", kColor},
    {"button", "selectforecolor", "选中前景", kColor},
    {"button", "pushdownbackcolor", "按下背景色", kColor},
    {"button", "pushdownforecolor", "按下前景色", kColor},
    {"button", "closeBtnNormalbackcolor", "关闭按钮背景", kColor},
    {"button", "closeBtnNormalforecolor", "关闭按钮前景", kColor},
    {"button", "closeBtnHoverbackcolor", "关闭按钮悬停背景", kColor},
    {"button", "closeBtnHoverforecolor", "关闭按钮悬停前景", kColor},

    {"chart", "scaleBackground", "坐标背景", kColor},
    {"chart", "scaleValueColor", "坐标值文本", kColor},
    {"chart", "scaleValueUpColor", "上涨指标文本（分时图）", kColor},
    {"chart", "scaleValueDownColor", "下跌指标文本（分时图）", kColor},
    {"chart", "scaleTimeColor1", "时间坐标文本", kColor},
    {"chart", "scaleTimeColor2", "时间坐标文本（年份）", kColor},
    {"chart", "graphBackground", "指标图形背景", kColor},
    {"chart", "borderColor", "边框", kColor},
    {"chart", "scaleLineColor", "坐标线", kColor},
    {"chart", "scaleLineColor1", "坐标中线（分时图前收盘线）", kColor},
    {"chart", "scaleCrossYColor", "Y坐标交叉背景色", kColor},
    {"chart", "scaleCrossXColor", "X坐标交叉背景色", kColor},
    {"chart", "scaleColor", "坐标标尺线", kColor},
    {"chart", "graphBorderColor", "指标分割线", kColor},
    {"chart", "cursorBackground", "光标背景", kColor},
    {"chart", "cursorForeground", "光标前景", kColor},
    {"chart", "cursorLineColor", "光标线", kColor},
    {"chart", "cursorValueIndicatorColor", "光标指标值指示（圆球）", kColor},
    {"chart", "baseIndicatorColor", "基准期指示边框颜色", kColor},
    {"chart", "baseIndicatorFillColor", "基准期指示填充颜色", kColor},
    {"chart", "titleBackground", "抬头背景", kColor},
    {"chart", "titleForeground", "抬头前景", kColor},
    {"chart", "colorName", "指标名称", kColor},
    {"chart", "colorText", "文本", kColor},
    {"chart", "colorShine", "阳线", kColor},
    {"chart", "colorShade", "阴线", kColor},
    {"chart", "colorUp", "上涨", kColor},
    {"chart", "colorDown", "下跌", kColor},
    {"chart", "colorHold", "持平", kColor},
    {"chart", "lineColor1", "颜色1", kColor},
    {"chart", "viewForeground", "视图前景", kColor},
    {"chart", "viewBackground", "视图背景", kColor},
    {"chart", "viewBorderColor", "视图边框", kColor},
    {"chart", "pointScaleXFontSize", "X坐标字体大小", kFloat},
    {"chart", "pointScaleYFontSize", "Y坐标字体大小", kFloat},
    {"chart", "pointTitleFontSize", "标题字体大小", kFloat},
};

}  // namespace

// A new instance has a full registry but is not the one shared() returns until setShared() is
// called with it.
ZEDesign::ZEDesign() { registerStyleInfo(); }

namespace {
// Being weak, this does not keep the service alive: when its last owner lets go, shared() returns
// null without anyone clearing it.
std::weak_ptr<ZEDesign>& sharedDesign() {
    static std::weak_ptr<ZEDesign> design;
    return design;
}
}  // namespace

std::shared_ptr<ZEDesign> ZEDesign::shared() { return sharedDesign().lock(); }

// A later call replaces the earlier instance, and passing null clears the entry.
void ZEDesign::setShared(const std::shared_ptr<ZEDesign>& design) { sharedDesign() = design; }

// An empty function may be installed; setEnableDesign() tests for that before calling it.
void ZEDesign::setCurrentBrowserProvider(BrowserProvider provider) { browserProvider() = std::move(provider); }

// The reference follows later replacements and may be to an empty function, so test it before a
// call.
const ZEDesign::BrowserProvider& ZEDesign::currentBrowserProvider() { return browserProvider(); }

void ZEDesign::registerStyleInfo() {
    // The order of the rows is the order of registration, so moving a row changes it.
    for (const StyleKey& k : kStyleKeys) {
        // The comparison goes through string_view because == on the const char pointers would
        // compare addresses, not text. Only listview/drawblank gets a description;
        // default/fontsize, for instance, is registered with its caption, an empty description and
        // the kind stylefloat.
        const bool ownDesc = std::string_view(k.classKey) == "listview" && std::string_view(k.key) == "drawblank";
        wsstyleinfo_.registerClass(k.classKey, k.key, k.caption,
                                   ownDesc ? "绘制行背景时，是否将背景延伸到非数据列" : "", k.kind);
    }
}

void ZEDesign::setDesignObject(const std::shared_ptr<platform::View>& object) {
    // A destroyed view locks to null, so passing null after the old object has died counts as no
    // change and nobody is told.
    if (object == designObject_.lock()) return;
    // The two calls must enclose the assignment, so that observers can tell the old value from the
    // new one.
    willChangeValueForKey("designObject");
    designObject_ = object;
    didChangeValueForKey("designObject");
    // The panel is told last, so designObject() already returns the new view if it is read from
    // there.
    if (auto panel = designPanel_.lock()) panel->setCurrentDesignView(object);
}

// Without a held panel, switching on takes the current host's layer, enables it, stores it as the
// panel and hands it the focus widget. Switching off then finds that panel, disables it and
// returns early, so the next switch on drives the same layer without asking the provider.
void ZEDesign::setEnableDesign(bool on) {
    if (on == enabled_) return;
    willChangeValueForKey("enableDesign");
    // The flag changes before any layer is called, so code reached from there reads the new state
    // through enableDesign().
    enabled_ = on;
    didChangeValueForKey("enableDesign");
    // Once found, the panel stays: off and on again drives the same layer.
    if (auto panel = designPanel_.lock()) {
        panel->setEnabledDesign(on);
        return;
    }
    // The first pair of brackets fetches the function and the second calls it. A missing provider
    // and a provider that returns no host both end in null, which skips the layer steps.
    auto current = browserProvider() ? browserProvider()() : nullptr;
    if (auto layer = current ? current->getBrowserLayer() : nullptr) {
        layer->setEnabledDesign(on);
        designPanel_ = layer;
        // This stays null when the host has no page or the page names no default focus widget; the
        // layer is then given null. The name is dereferenced only after both tests have passed.
        std::shared_ptr<platform::View> first;
        if (auto page = current->curPage(); page && page->defaultFocusWidget)
            first = page->getWidgets(*page->defaultFocusWidget);
        layer->setCurrentDesignView(first);
        layer->setNeedsDisplay(true);
    }
    // This is reached only if no live panel was held on entry. A layer found while switching off
    // was stored just above, and forgetting it makes the next switch on ask the provider again,
    // perhaps for another page.
    if (!on) designPanel_.reset();
}

void ZEDesign::observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                      const platform::KeyValueChange& change, void* context) {
    (void)object;
    // The cast is unchecked: whoever registers this observer must pass a ZEProviderBinding as
    // context, and it must still exist when the change arrives.
    auto* binding = static_cast<data::ZEProviderBinding*>(context);
    // A nil value is not carried over, so the target property keeps what it had.
    if (!binding || change.newValue.isNil()) return;
    // The binding works in both directions. With srcProp "a" and destProp "enableDesign", a change
    // of "a" is written to enableDesign, and a change under any other key path is written to "a".
    const std::string target = keyPath == binding->srcProp() ? binding->destProp() : binding->srcProp();
    // The echo test comes before any read or write of the target, since otherwise one change could
    // keep travelling between the two bound sides.
    if (data::IsEchoOfOwnWrite(*binding)) return;
    try {
        // An equal value is not written again: true arriving while enableDesign is true only
        // clears the changed mark. A refused write clears it as well, while after a successful
        // write this method leaves the mark alone.
        if (valueForKeyPath(target) == change.newValue) binding->setChanged(false);
        else if (!setValueForKeyPath(change.newValue, target)) binding->setChanged(false);
    } catch (const std::exception& e) {
        // A failed conversion or setter that throws a standard exception ends here with a log
        // line, so it does not spread into the code that sent the notification.
        binding->setChanged(false);
        HXLOG("{} {} : {} 元件属性绑定 exception:{}", className(), static_cast<const void*>(this), __func__, e.what());
    }
}

}  // namespace devtools
