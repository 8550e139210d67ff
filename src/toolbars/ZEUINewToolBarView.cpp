/*
 * Builds a toolbar whose buttons are layers and keeps it in step with a data source.
 * Initialisation creates the container layers, fills the item container from toolbarItem XML
 * children, then replaces those with buttons made from records if a data source exists. Later data
 * callbacks rebuild the buttons and restore selection by name from listSelectedName. Switching
 * data sets files the scroll position and button changes in infoForDifferDS by name, so that they
 * return with the set. Adding and deleting edit the data set's rows, and a button state of 1 marks
 * selection.
 */
#include "toolbars/ZEUINewToolBarView.h"

#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/layer/LayerTransaction.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Pasteboard.h"
#include "toolbars/ToolbarRows.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEWidgetServices.h"

namespace toolbars {

using Text = std::optional<std::string>;

using controls::ZEUILayerForButton;
using platform::Layer;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Value;

// The strings are the lookup names, so their spelling is part of the contract. The builders below
// read showClose and paddings back through getPropertyValueForName, and renaming either entry
// would break that lookup without a compile error.
HX_CLASS(ZEUINewToolBarView) {
    c.savedReplacesBase();
    c.declare({
        property("layoutType", &ZEUINewToolBarView::layoutType),
        property("alignment", &ZEUINewToolBarView::alignment),
        property("horizontal", &ZEUINewToolBarView::horizontal_),
        property("rulesType", &ZEUINewToolBarView::rulesType_),
        property("spaceBetweenButons", &ZEUINewToolBarView::spaceBetweenButons_),
        property("rulesColor", &ZEUINewToolBarView::rulesColor_),
        property("rulesDistence", &ZEUINewToolBarView::rulesDistence_),
        property("rulesFixRange", &ZEUINewToolBarView::rulesFixRange_),
        property("showClose", &ZEUINewToolBarView::showClose),
        property("closeButtonLoaction", &ZEUINewToolBarView::closeButtonLoaction),
        property("paddings", &ZEUINewToolBarView::paddings),
        property("itemWidth", &ZEUINewToolBarView::itemWidth_),
        property("itemHeight", &ZEUINewToolBarView::itemHeight_),
        property("displayType", &ZEUINewToolBarView::displayType),
        property("imageSize", &ZEUINewToolBarView::imageSize),
        property("needShowFunctionButtons", &ZEUINewToolBarView::needShowFunctionButtons),
        property("showaddbutton", &ZEUINewToolBarView::showaddbutton),
        property("functionStyle", &ZEUINewToolBarView::functionStyle),
        property("onaddclick", &ZEUINewToolBarView::onaddclick).script(),
        property("hiddenButtons", &ZEUINewToolBarView::hiddenButtons),
        property("tipButtonDistence", &ZEUINewToolBarView::tipButtonDistence),
        property("verLineColor", &ZEUINewToolBarView::verLineColor),
        property("verLineWidth", &ZEUINewToolBarView::verLineWidth),
        property("verLinePos", &ZEUINewToolBarView::verLinePos),
        property("verLineHoverAlpha", &ZEUINewToolBarView::verLineHoverAlpha),
        property("slideHoverColor", &ZEUINewToolBarView::slideHoverColor),
        property("slideHoverColorDisappear", &ZEUINewToolBarView::slideHoverColorDisappear),
        property("pauseMouseInOutButton", &ZEUINewToolBarView::pauseMouseInOutButton),
        property("buttonDragAble", &ZEUINewToolBarView::buttonDragAble),
        property("allowsMultipleSelection", &ZEUINewToolBarView::allowsMultipleSelection),
        property("initexecutescript", &ZEUINewToolBarView::initexecutescript),
        property("initExeToolbarClick", &ZEUINewToolBarView::initExeToolbarClick),
        property("makeBtnVisible", &ZEUINewToolBarView::makeBtnVisible),
        property("scrollWheelling", &ZEUINewToolBarView::scrollWheelling),
        property("autoWidth", &ZEUINewToolBarView::autoWidth),
        property("currentdata", &ZEUINewToolBarView::currentdata, &ZEUINewToolBarView::setCurrentdata),
        // Saved per user, in this order: the selected button, the current item, the user's button
        // changes, the scroll position, then the dataset's form; not the name.
        property("selectedBtnName", &ZEUINewToolBarView::selectedBtnName,
                 &ZEUINewToolBarView::setSelectedBtnName)
            .saved(),
        declared("currentdata").saved(),
        property("changeButtonInfo", &ZEUINewToolBarView::changeButtonInfo).saved(),
        property("isCloseLocationChanged", &ZEUINewToolBarView::isCloseLocationChanged),
        property("styleDict", &ZEUINewToolBarView::styleDict),
        readonly("currentitem", &ZEUINewToolBarView::currentitem),
        property("dsInfoForSerialize", &ZEUINewToolBarView::dsInfoForSerialize,
                 [](ZEUINewToolBarView& t, Text text) { t.setDsInfoForSerialize(text); }),
        property("leftStartPosition", &ZEUINewToolBarView::leftStartPosition).saved(),
        declared("dsInfoForSerialize").saved(),
        property("fOffset", &ZEUINewToolBarView::fOffset),
        property("bMouseInOut", &ZEUINewToolBarView::bMouseInOut),
        property("isMakeBtnAgain", &ZEUINewToolBarView::isMakeBtnAgain),
        property("resetSlideLayerFrame", &ZEUINewToolBarView::resetSlideLayerFrame),
        property("lastToolbarWidth", &ZEUINewToolBarView::lastToolbarWidth),
        property("lastBtnCountInToolbar", &ZEUINewToolBarView::lastBtnCountInToolbar),
        property("isFirstLayoutToolbar", &ZEUINewToolBarView::isFirstLayoutToolbar),
        property("isRecoverBtnState", &ZEUINewToolBarView::isRecoverBtnState),
        property("lastClickedBtn", &ZEUINewToolBarView::lastClickedBtn),
        property("isShouldWriteToSelectedList", &ZEUINewToolBarView::isShouldWriteToSelectedList),
        // Operations, reached from page scripts by their first keyword.
        method("setCurrentdata:", [](ZEUINewToolBarView& t, Text d) { t.setCurrentdata(d); }),
        method("getCurrentdata", [](ZEUINewToolBarView& t) { return t.currentdata(); }),
        method("selectButton:", [](ZEUINewToolBarView& t, Text d) { t.selectButton(d); }),
        method("fillCurrentitem:", [](ZEUINewToolBarView& t, Text d) { t.fillCurrentitem(d); }),
        method("findButton:", [](ZEUINewToolBarView& t, Text d) { return t.findButton(d); }),
        method("findButtonByName:", [](ZEUINewToolBarView& t, Text d) { return t.findButtonByName(d); }),
        method("getCurrentSelectedBtn", &ZEUINewToolBarView::getCurrentSelectedBtn),
        method("findSelectedLayer", &ZEUINewToolBarView::findSelectedLayer),
        method("getButtonCount", &ZEUINewToolBarView::getButtonCount),
        method("getSelectedBtnName", &ZEUINewToolBarView::getSelectedBtnName),
        method("setSelectedBtnName:", [](ZEUINewToolBarView& t, Text d) { t.setSelectedBtnName(d); }),
        method("addSelectedBtnNameToList:",
               [](ZEUINewToolBarView& t, Text d) { t.addSelectedBtnNameToList(d); }),
        method("DelSelectedBtnNameFromList:",
               [](ZEUINewToolBarView& t, std::string d) { t.DelSelectedBtnNameFromList(d); }),
        method("isBtnInSelectedListByName:",
               [](ZEUINewToolBarView& t, Text d) { return t.isBtnInSelectedListByName(d); }),
        method("updateBtnState", &ZEUINewToolBarView::updateBtnState),
        method("initTask", &ZEUINewToolBarView::initTask),
        method("invokeclick", &ZEUINewToolBarView::invokeclick),
        method("doClickAction", &ZEUINewToolBarView::doClickAction),
        method("doToolbarClick", &ZEUINewToolBarView::doToolbarClick),
        method("enableItem:enabled:", [](ZEUINewToolBarView& t, Text n, bool on) { t.enableItem(n, on); }),
        method("getSelectedButtonIndex",
               [](ZEUINewToolBarView& t) {
                   // The indices are copied one by one into a Value::Array because the C++ method
                   // returns a plain vector of int64_t.
                   Value::Array out;
                   for (int64_t i : t.getSelectedButtonIndex()) out.emplace_back(i);
                   return out;
               }),
        method("isDsEqual:",
               [](ZEUINewToolBarView& t, std::shared_ptr<data::ZEDataSource> s) { return t.isDsEqual(s); }),
        method("layoutAutoSizeAlignBottom", &ZEUINewToolBarView::layoutAutoSizeAlignBottom),
        method("layoutTipButton", &ZEUINewToolBarView::layoutTipButton),
        method("userLayout:", &ZEUINewToolBarView::userLayout),
        method("getAllBtnWidth", &ZEUINewToolBarView::getAllBtnWidth),
        method("getAllBtnHeight", &ZEUINewToolBarView::getAllBtnHeight),
        method("resetButtonState", &ZEUINewToolBarView::resetButtonState),
        method("resetButtonCloseState", &ZEUINewToolBarView::resetButtonCloseState),
        method("recoverButtonMouseState", &ZEUINewToolBarView::recoverButtonMouseState),
        method("clickAddButton", &ZEUINewToolBarView::clickAddButton),
        method("clickLeftButton", &ZEUINewToolBarView::clickLeftButton),
        method("clickRightButton", &ZEUINewToolBarView::clickRightButton),
        method("changeButton", &ZEUINewToolBarView::changeButton),
        method("switchToolbar:currentData:",
               [](ZEUINewToolBarView& t, Value set, Text data) -> bool {
                   // A data set object, or the name of one of the page's data sets.
                   auto ds = std::dynamic_pointer_cast<data::ZEDataSet>(set.object());
                   // The name lookup is tried only when the argument holds no ZEDataSet object. If
                   // there is no page service or neither form gives a data set, ds stays null and
                   // switchToolbar returns false without changing anything.
                   if (!ds && set.isString())
                       if (auto* p = t.pageService()) ds = p->getDataSet(set.stringValue());
                   return t.switchToolbar(ds, data);
               }),
        method("doTryAddButton:withData:andSelected:",
               [](ZEUINewToolBarView& t, Text l, Text d, bool f) { t.doTryAddButton(l, d, f); }),
        method("removeItem:", [](ZEUINewToolBarView& t, Text d) { t.removeItem(d); }),
        method("deleteButton:",
               [](ZEUINewToolBarView& t, std::shared_ptr<ZEUILayerForButton> b) { t.deleteButton(b); }),
        method("isFunctionButtonShow:",
               [](ZEUINewToolBarView& t, Text n) { return t.isFunctionButtonShow(n); }),
        method("makeFunctionButtonVisible:withHidden:",
               [](ZEUINewToolBarView& t, Text n, bool h) { t.makeFunctionButtonVisible(n, h); }),
        method("functionButtonsDistence", &ZEUINewToolBarView::functionButtonsDistence),
        method("isButtonNeedShow:", [](ZEUINewToolBarView& t, Text n) { return t.isButtonNeedShow(n); }),
        method("toolBarFromNode", &ZEUINewToolBarView::toolBarFromNode),
        method("clearData", &ZEUINewToolBarView::clearData),
    });
}

// The single layerButtonDelegate_ made here is attached to the button containers, tips and buttons
// created later. Layer building and observer registration wait for onInitialize, since self()
// cannot work while the constructor is still running.
ZEUINewToolBarView::ZEUINewToolBarView()
    : layerButtonDelegate_(std::make_shared<controls::ZELayerButtonDelegate>()) {
    setTagname(std::string("toolbar"));
    registerForDraggedTypes({platform::kPasteboardTypeMultipleTextSelection});
}

ZEUINewToolBarView::~ZEUINewToolBarView() {
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Relies on shared_from_this, so the view must already be owned by a shared_ptr when this is
// called.
std::shared_ptr<ZEUINewToolBarView> ZEUINewToolBarView::self() {
    return std::static_pointer_cast<ZEUINewToolBarView>(shared_from_this());
}

// Uses the aliasing constructor of shared_ptr: the result points at the delegate base of this view
// but shares the view's own reference count. A separate shared_ptr built from the raw pointer
// would start a second count and destroy the view twice.
std::shared_ptr<controls::ZELayerForButtonDelegate> ZEUINewToolBarView::selfDelegate() {
    auto me = self();
    return std::shared_ptr<controls::ZELayerForButtonDelegate>(
        me, static_cast<controls::ZELayerForButtonDelegate*>(this));
}

std::shared_ptr<platform::View> ZEUINewToolBarView::hostView() {
    return self();
}

namespace {

// Anything other than TRUE or YES in either case counts as not true, including "1" and an empty
// text.
bool isTrueText(std::string_view v) {
    return platform::asciiEqualsIgnoreCase(v, "TRUE") || platform::asciiEqualsIgnoreCase(v, "YES");
}

// This is not the opposite of isTrueText: "0" and an empty text satisfy neither test. The enabled
// setting depends on that, because a button is disabled only by an explicit FALSE or NO and a
// missing value leaves it as it was.
bool isFalseText(std::string_view v) {
    return !v.empty() &&
           (platform::asciiEqualsIgnoreCase(v, "FALSE") || platform::asciiEqualsIgnoreCase(v, "NO"));
}

}  // namespace

// ---- initialisation and building

void ZEUINewToolBarView::onInitialize() {
    // A second run would add another set of container and hover layers and register the observer
    // again. The flag is set only at the end, after the whole sequence has run.
    if (bInitialized_) return;
    ZEUIView::onInitialize();
    // Must come before createBaseLayer, which builds nothing when layer() is null.
    setWantsLayer(true);
    createBaseLayer();
    toolBarFromNode();
    // Runs after the XML build so that the data source wins: it clears the item buttons before
    // adding its own. With no data source it returns before clearing, and the buttons from the XML
    // node stay.
    toolBarFromDataSource(dataSource);
    initTask();
    // The hover indicator: plain coloured layers above everything else.
    auto root = layer();
    auto slide = Layer::layer();
    slide->setBackgroundColor(slideHoverColor);
    slide->setHidden(true);
    auto line = Layer::layer();
    line->setBackgroundColor(lineColor());
    line->setHidden(true);
    // The two hover layers are added last, after the containers from createBaseLayer, which is
    // what places them on top. Both start hidden.
    root->addSublayer(slide);
    root->addSublayer(line);
    slidLayer_ = slide;
    lineslideLayer_ = line;
    // Close button changes reach existing buttons through this registration. The destructor
    // removes the observer again.
    platform::NotificationCenter::defaultCenter().addObserver(
        self(), &ZEUINewToolBarView::settingChangeForCloseButton, kCloseButtonSettingChanged);
    bInitialized_ = true;
}

// Builds the fixed layer tree under the root: item buttons, two hover tip layers, function
// buttons, then the leading and trailing tips. Later code replaces the children of the item
// container but keeps the container itself, so this needs to run once, before any button is built.
void ZEUINewToolBarView::createBaseLayer() {
    auto root = layer();
    if (!root) return;
    auto attach = [&](Layer& l) { layerButtonDelegate_->attach(l); };
    auto normal = std::make_shared<controls::ZEUILayerForRules>();
    attach(*normal);
    normal->setButtonDelegate(selfDelegate());
    root->addSublayer(normal);
    // The root layer keeps the container alive. This member is locked before use, and
    // normaleButtons returns an empty list once the layer is gone.
    normalButtonParent_ = normal;
    auto first = Layer::layer(), second = Layer::layer();
    root->addSublayer(first);
    root->addSublayer(second);
    firstHoveTipLayer_ = first;
    secondHoveTipLayer_ = second;
    auto functions = std::make_shared<controls::ZEUIBaseLayerForButton>();
    attach(*functions);
    root->addSublayer(functions);
    functionButtonParent_ = functions;
    // Needs functionButtonParent_ to be set already, because it returns early without a parent.
    createSubFunctionButtons();
    auto tips = Layer::layer();
    for (const char* side : {"leading", "trailing"}) {
        auto tip = std::make_shared<controls::ZEUILayerForTip>();
        attach(*tip);
        tip->setName(side);
        // The side is stored both as the layer's name and as its data, so either one tells the two
        // tips apart.
        tip->data = side;
        tip->horizontal = horizontal_;
        tip->setHidden(true);
        tips->addSublayer(tip);
    }
    root->addSublayer(tips);
    tipParent_ = tips;
}

// Shared setup for the add, left, right and more buttons. The images text is a comma-separated
// list of state pictures, and isFuncBtn marks the result as a function button as opposed to an
// item made by makeButton.
ButtonRef ZEUINewToolBarView::makeFunctionButton(const std::string& name, const std::string& images) {
    auto b = std::make_shared<ZEUILayerForButton>();
    layerButtonDelegate_->attach(*b);
    b->setName(name);
    b->textFont = appearance().font;
    b->setImage(images);
    b->imagePosition = 1;
    b->isFuncBtn = true;
    return b;
}

void ZEUINewToolBarView::createSubFunctionButtons() {
    auto parent = functionButtonParent();
    if (!parent || !needShowFunctionButtons || needShowFunctionButtons->empty()) return;
    if (isFunctionButtonShow(std::string("add"))) {
        // A functionStyle that is set and not empty replaces the whole image list of the add
        // button, so it has to supply the hover and selected pictures too.
        const std::string images = functionStyle && !functionStyle->empty()
                                       ? *functionStyle
                                       : "toolbaradd,toolbaradd_hover,toolbaradd_selected";
        parent->addSublayer(makeFunctionButton("add", images));
    }
    if (isFunctionButtonShow(std::string("move"))) {
        auto left = makeFunctionButton(
            "left",
            horizontal_
                ? "toolbarleftarrow,toolbarleftarrow_hover,toolbarleftarrow_selected,toolbarleftarrow_disable"
                : "toolbaruparrow,toolbaruparrow_hover,toolbaruparrow_selected,toolbaruparrow_disable");
        // The qualified call runs the base Layer version of setHidden directly, not one that the
        // button class may define. Both arrows begin hidden and need to be shown by later code.
        left->Layer::setHidden(true);
        parent->addSublayer(left);
        auto right =
            makeFunctionButton("right", horizontal_ ? "toolbarrightarrow,toolbarrightarrow_hover,"
                                                      "toolbarrightarrow_selected,toolbarrightarrow_disable"
                                                    : "toolbardownarrow,toolbardownarrow_hover,"
                                                      "toolbardownarrow_selected,toolbardownarrow_disable");
        right->Layer::setHidden(true);
        parent->addSublayer(right);
    }
    if (isFunctionButtonShow(std::string("more"))) {
        auto more = makeFunctionButton(
            "more", "toolbarbuttonmore,toolbarbuttonmore_hover,toolbarbuttonmore_selected");
        more->imagePosition = 0;
        more->setLabel(std::string("更多"));
        more->isDrawBorder = true;
        parent->addSublayer(more);
    }
    // Reached only when needShowFunctionButtons has text but selects none of the add, move or more
    // groups. An empty container is hidden as a whole.
    if (parent->sublayers().empty()) parent->setHidden(true);
}

// Gives a new item button the toolbar-wide defaults. Callers apply the item's own fields or
// attributes afterwards, so that the later write overrides the default; the button is not yet in
// the layer tree when this returns.
ButtonRef ZEUINewToolBarView::makeButton() {
    auto b = std::make_shared<ZEUILayerForButton>();
    layerButtonDelegate_->attach(*b);
    b->textFont = appearance().font;
    b->setButtonDelegate(selfDelegate());
    if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page())) b->styleSheet = p->wstylesheet;
    b->showClose = showClose;
    b->verLineColor = verLineColor;
    b->verLineWidth = verLineWidth;
    b->verLinePos = verLinePos;
    // Zero or a negative size means not set, and the button then keeps the size it was constructed
    // with.
    if (itemWidth_ > 0) b->itemWidth = itemWidth_;
    if (itemHeight_ > 0) b->itemHeight = itemHeight_;
    b->imagePosition = displayType;
    b->imageSize = imageSize;
    return b;
}

// Reads the session setting again for each button and writes the result to the view as well, so a
// closeButtonLoaction assigned earlier is overwritten by the next build. Without toolbar services
// the setting is empty and closeOnLeft decides from that.
void ZEUINewToolBarView::applyCloseSide(ZEUILayerForButton& button) {
    std::optional<std::string> setting;
    if (auto* s = ZEToolbarServices::instance()) setting = s->sessionItem(kCloseButtonOnLeftKey);
    closeButtonLoaction = std::string(closeOnLeft(setting) ? "leading" : "trailing");
    button.closeButtonLoaction = closeButtonLoaction;
}

// Last step for both builders. A button that isButtonNeedShow rejects never enters the layer tree,
// so it is also absent from normaleButtons and from the indices and lookups based on that list.
void ZEUINewToolBarView::addBuiltButton(const ButtonRef& b) {
    auto parent = normalButtonParent();
    if (!parent) return;
    // An unnamed button is passed on as no name at all, not as an empty name. Binding the
    // temporary to a const reference keeps it alive until the function ends.
    const Text& name = b->name().empty() ? Text() : Text(b->name());
    if (!isButtonNeedShow(name)) return;
    parent->addSublayer(b);
    if (!b->name().empty())
        if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page()))
            p->setScriptValue(Value(b), b->name());
    // True only while dataCallback rebuilds the bar; the button then takes its selection from
    // listSelectedName.
    if (isRecoverBtnState) recoverBtnStateByName(b);
}

// Replaces the item buttons with ones made from the records of the source. Values are applied from
// general to specific: makeButton defaults, the close side, the toolbar's showClose and paddings,
// then the record's fields in field order. A null source leaves the existing buttons alone, while
// a source with no records empties the bar.
void ZEUINewToolBarView::toolBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source) {
    if (!source) return;
    clearData();
    // Read once before the loop, since these toolbar values are the same for each button.
    const Value closeText = widgets::getPropertyValueForName(*this, "showClose");
    const Value paddingText = widgets::getPropertyValueForName(*this, "paddings");
    for (size_t i = 0; i < source->recordCount(); ++i) {
        auto b = makeButton();
        applyCloseSide(*b);
        widgets::setPropertyValue(*b, closeText, "showClose");
        widgets::setPropertyValue(*b, paddingText, "paddings");
        // Field reads need the absolute row, while buttonRows_ keeps the position counted from
        // firstrow. With firstrow 20 and i equal to 3, the values come from row 23 and the stored
        // position is 3.
        const int64_t row = source->firstrow + int64_t(i);
        for (const auto& field : source->fields()) {
            if (!field || !field->name) continue;
            const std::string& f = *field->name;
            const Value v = source->getFieldValueWithName(f, row);
            // Keeps a nil field apart from an empty text. For most sizes and flags below, nil
            // leaves the default in place, whereas label, data and image are reset to no value.
            const bool exists = !v.isNil();
            const std::string text = exists ? v.stringValue() : std::string();
            if (f == "name") {
                if (!text.empty()) {
                    b->setName(text);
                    // A menu found for this record becomes the button's xmlNode, the same member
                    // that holds the toolbarItem element in the XML build. doTryAddButton later
                    // searches it for menu entries.
                    if (auto menu = source->findRowMenu(v)) b->xmlNode = menu->root();
                }
            } else if (f == "label") {
                b->setLabel(exists ? Text(text) : Text());
            } else if (f == "menutButtonType") {
                b->menutButtonType = exists ? Text(text) : Text();
            } else if (f == "data") {
                b->data = exists ? Text(text) : Text();
            } else if (f == "itemWidth") {
                if (exists) b->itemWidth = platform::longLongValue(text);
            } else if (f == "showClose") {
                if (exists) b->showClose = isTrueText(text);
            } else if (f == "paddings") {
                if (exists) b->paddings = text;
            } else if (f == "imageSize") {
                b->imageSize = sizeFromUserDefine(exists ? Text(text) : Text());
            } else if (f == "itemHeight") {
                if (exists) b->itemHeight = platform::longLongValue(text);
            } else if (f == "displayType") {
                if (exists) b->imagePosition = uint64_t(platform::longLongValue(text));
            } else if (f == "selected") {
                // The record's selected value counts only on a normal build. During a rebuild from
                // dataCallback it is skipped, or it would compete with the selection restored by
                // name in addBuiltButton.
                if (!isRecoverBtnState && !text.empty()) b->setSelected(isTrueText(text));
            } else if (f == "buttonType") {
                if (exists) b->buttonType = text;
            } else if (f == "image") {
                b->setImage(exists ? Text(text) : Text());
            } else if (f == "itemType") {
                if (exists) b->type = platform::longLongValue(text);
            } else if (f == "enabled") {
                if (isFalseText(text)) b->setEnabled(false);
            } else {
                // Field names not handled above go to the generic property setter, so a record can
                // set other button properties by column name.
                widgets::setPropertyValue(*b, v, f);
            }
        }
        addBuiltButton(b);
        buttonRows_[b.get()] = int64_t(i);
    }
    setNeedsLayout(true);
}

// XML counterpart of toolBarFromDataSource. A missing node or one without children returns before
// clearData, so existing buttons survive. Once there are children the bar is cleared, and only
// toolbarItem elements produce buttons.
void ZEUINewToolBarView::toolBarFromNode() {
    const platform::XMLElement& node = xmlNode();
    if (!node || node.children().empty()) return;
    clearData();
    const Value closeText = widgets::getPropertyValueForName(*this, "showClose");
    const Value paddingText = widgets::getPropertyValueForName(*this, "paddings");
    for (const auto& child : node.children("toolbarItem")) {
        auto b = makeButton();
        // Applied before the attribute loop so that showClose or paddings on the item itself
        // override the toolbar's value.
        widgets::setPropertyValue(*b, closeText, "showClose");
        widgets::setPropertyValue(*b, paddingText, "paddings");
        b->xmlNode = child;
        applyCloseSide(*b);
        for (const auto& [a, v] : child.attributes()) {
            if (a == "name") {
                if (!v.empty()) b->setName(v);
            } else if (a == "label") {
                b->setLabel(v);
            } else if (a == "menutButtonType") {
                b->menutButtonType = v;
            } else if (a == "data") {
                b->data = v;
            } else if (a == "paddings") {
                b->paddings = v;
            } else if (a == "buttonType") {
                b->buttonType = v;
            } else if (a == "image") {
                b->setImage(v);
            } else if (a == "itemWidth") {
                b->itemWidth = platform::longLongValue(v);
            } else if (a == "itemHeight") {
                b->itemHeight = platform::longLongValue(v);
            } else if (a == "itemType") {
                b->type = platform::longLongValue(v);
            } else if (a == "displayType") {
                b->imagePosition = uint64_t(platform::longLongValue(v));
            } else if (a == "showClose") {
                b->showClose = isTrueText(v);
            } else if (a == "selected") {
                b->setSelected(isTrueText(v));
            } else if (a == "enabled") {
                if (isFalseText(v)) b->setEnabled(false);
            } else if (a == "style") {
            } else {
                // The empty branch above catches style, which keeps that attribute away from this
                // generic setter.
                widgets::setPropertyValue(*b, Value(v), a);
            }
        }
        addBuiltButton(b);
    }
    setNeedsLayout(true);
}

// Sets state 1 on a button whose name is in listSelectedName. Names are compared exactly,
// including case, and a button that is not listed keeps the state it has.
void ZEUINewToolBarView::recoverBtnStateByName(const ButtonRef& button) {
    if (!button) return;
    for (const auto& n : listSelectedName)
        if (n == button->name()) {
            button->setButtonState(1);
            return;
        }
}

// Drops the item buttons only; function buttons, tips and hover layers belong to other parents and
// stay.
void ZEUINewToolBarView::clearData() {
    auto parent = normalButtonParent();
    if (!parent) return;
    parent->setSublayers({});
    // The keys are raw button addresses, and a new button may be given an address used before.
    // Emptying the map together with the layers keeps old positions from being read for new
    // buttons.
    buttonRows_.clear();
}

void ZEUINewToolBarView::dataCallback(data::ZEDataSource&, const std::vector<data::ZECellIndex>*, uint8_t) {
    auto* p = pageService();
    // Data changes are ignored until the page state reaches 2, and also when there is no page
    // service.
    if (!p || p->pageState() < 2) return;
    HXLOG("{} {} dataCallback: page switched", "ZEUINewToolBarView", name().value_or(""));
    // Must be set before the rebuild and stay set throughout it, because both the selected field
    // and addBuiltButton check it. It is reset at the end so that later builds follow the record's
    // selected value again.
    isRecoverBtnState = true;
    toolBarFromDataSource(dataSource);
    initTask();
    // The rebuild created new button objects, so the page's styles are applied to the view once
    // more.
    p->setWSSForView(*this);
    isRecoverBtnState = false;
}

void ZEUINewToolBarView::settingChangeForCloseButton(const platform::Notification& note) {
    // The new value is taken from the notification itself, under the same key that applyCloseSide
    // uses for the session setting. A missing entry is handed to closeOnLeft as no setting.
    const Value v = note.userInfo.objectForKey(kCloseButtonOnLeftKey);
    closeButtonLoaction = std::string(
        closeOnLeft(v.isNil() ? std::nullopt : std::optional(v.stringValue())) ? "leading" : "trailing");
    for (const auto& b : normaleButtons()) {
        b->closeButtonLoaction = closeButtonLoaction;
        b->redraw();
    }
}

// Changes the first item button whose name matches exactly, including case. Function buttons are
// not searched, and an unknown name has no effect.
void ZEUINewToolBarView::enableItem(const Text& name, bool enabled) {
    if (!name) return;
    for (const auto& b : normaleButtons())
        if (b->name() == *name) {
            b->setEnabled(enabled);
            return;
        }
}

// Returns positions among the item buttons on display, in layer order. With states 0, 1, 1 the
// result is 1 and 2. These are not record numbers: if the first record's button was not shown, the
// second record's button has position 0.
std::vector<int64_t> ZEUINewToolBarView::getSelectedButtonIndex() const {
    std::vector<int64_t> out;
    auto buttons = normaleButtons();
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->buttonState() == 1) out.push_back(int64_t(i));
    return out;
}

std::shared_ptr<data::ZEDataSet> ZEUINewToolBarView::toolbarDataSet() const {
    return dataSource ? std::dynamic_pointer_cast<data::ZEDataSet>(dataSource->dataSet()) : nullptr;
}

// Compares record counts, then checks that each text name in the other data set occurs somewhere
// in this one. Order does not matter, and records whose name is not a string are skipped. Two
// absent sources both count 0 records and compare equal.
bool ZEUINewToolBarView::isDsEqual(const std::shared_ptr<data::ZEDataSource>& source) const {
    auto mine = dataSource ? dataSource->dataSet() : nullptr;
    auto theirs = source ? source->dataSet() : nullptr;
    const uint64_t myCount = dataSource ? dataSource->recordCount() : 0;
    const uint64_t theirCount = theirs ? theirs->recordCount() : 0;
    if (myCount != theirCount) return false;
    for (uint64_t i = 0; i < theirCount; ++i) {
        const Value n = theirs->valueForName("name", int64_t(i));
        if (!n.isString()) continue;
        bool found = false;
        for (uint64_t j = 0; mine && j < mine->recordCount() && !found; ++j) {
            const Value m = mine->valueForName("name", int64_t(j));
            found = m.isString() && m.stringValue() == n.stringValue();
        }
        if (!found) return false;
    }
    return true;
}

// Expects width and height separated by a space: "16 24" gives 16 by 24. Missing text or fewer
// than two parts gives a zero size, and parts after the second are ignored.
Size ZEUINewToolBarView::sizeFromUserDefine(const Text& text) {
    if (!text || text->empty()) return {};
    auto parts = splitAt(*text, ' ');
    if (parts.size() < 2) return {};
    return {platform::floatValue(parts[0]), platform::floatValue(parts[1])};
}

std::string ZEUINewToolBarView::description() const {
    std::string out = name().value_or("") + "[" + std::to_string(bounds().size.width) + "]  buttons:";
    for (const auto& b : normaleButtons())
        out += "name:" + b->label().value_or("") + "  [" + std::to_string(b->frame().origin.x) + "," +
               std::to_string(b->frame().size.width) + "]";
    return out;
}

// Returns a snapshot holding shared references, so callers can change the layer tree while looping
// over it. The cast leaves out sublayers that are not buttons.
std::vector<ButtonRef> ZEUINewToolBarView::normaleButtons() const {
    std::vector<ButtonRef> out;
    auto parent = normalButtonParent_.lock();
    if (!parent) return out;
    out.reserve(parent->sublayers().size());
    for (const auto& l : parent->sublayers())
        if (auto b = std::dynamic_pointer_cast<ZEUILayerForButton>(l)) out.push_back(std::move(b));
    return out;
}

std::vector<ButtonRef> ZEUINewToolBarView::normaleButtons() {
    return static_cast<const ZEUINewToolBarView*>(this)->normaleButtons();
}

std::vector<ButtonRef> ZEUINewToolBarView::functionButtons() const {
    std::vector<ButtonRef> out;
    auto parent = functionButtonParent_.lock();
    if (!parent) return out;
    for (const auto& l : parent->sublayers())
        if (auto b = std::dynamic_pointer_cast<ZEUILayerForButton>(l)) out.push_back(std::move(b));
    return out;
}

// Ignores case, unlike the exact name match in enableItem, and returns null when the function
// button was not created.
ButtonRef ZEUINewToolBarView::functionButton(const std::string& name) const {
    for (const auto& b : functionButtons())
        if (platform::asciiEqualsIgnoreCase(b->name(), name)) return b;
    return nullptr;
}

void ZEUINewToolBarView::recordUserAction(const std::string& text) {
    if (auto* s = ZEToolbarServices::instance()) s->pushUserActionRecord(*this, 6, text);
}

// ---- saved state and switching

std::string ZEUINewToolBarView::dsInfoForSerialize() const {
    return encodeStateEntries(infoForDifferDS);
}

// Empty or missing text returns early, so the entries already in infoForDifferDS are kept.
void ZEUINewToolBarView::setDsInfoForSerialize(const Text& text) {
    if (!text || text->empty()) return;
    decodeStateEntries(*text, infoForDifferDS);
}

// Applies a stored change to one button. The decoded parts are, in order, the button name, label,
// click script, data and ownerButtonData. Fewer than five parts or an unknown name changes
// nothing, and the button has to exist already, so call this after the bar is built.
void ZEUINewToolBarView::changeButton() {
    if (!changeButtonInfo || changeButtonInfo->empty()) return;
    auto parts = decodeChangeButtonInfo(*changeButtonInfo);
    if (parts.size() < 5) return;
    auto b = findButtonByName(parts[0]);
    if (!b) return;
    b->setLabel(parts[1]);
    b->click = parts[2];
    b->data = parts[3];
    b->ownerButtonData = parts[4];
}

// Creates the entry or overwrites the old one with the view's present values. Unset texts are
// stored as empty ones; that works for changeButtonInfo because changeButton treats both as
// nothing to do.
void ZEUINewToolBarView::saveEntry(const std::string& key) {
    StateEntry& e = infoForDifferDS[key];
    e.currentdata = currentdata_.value_or("");
    e.leftStartPosition = float(leftStartPosition);
    e.changeButtonInfo = changeButtonInfo.value_or("");
}

// The key here is the data source's name, whereas switchToolbar uses the name of the data set.
void ZEUINewToolBarView::recordMenuState() {
    if (dataSource && !dataSource->name.empty()) saveEntry(dataSource->name);
}

// Moves the bar to another data set and swaps the state kept for each. If set A is scrolled to 120
// and set B is new, A's entry keeps 120 and B starts at 0; switching back to A restores 120.
// Returns false for a null set or the one already in use, and true otherwise, even when there is
// no data source to attach.
bool ZEUINewToolBarView::switchToolbar(const std::shared_ptr<data::ZEDataSet>& set, const Text& data) {
    if (!set) return false;
    auto current = dataSource ? dataSource->dataSet() : nullptr;
    // The cast brings both pointers to the same base type, so that the comparison is between
    // addresses of the same subobject.
    if (current && current.get() == static_cast<data::ZEDataSetDelegate*>(set.get())) return false;
    // Entries are keyed by the data set's name; a set without one keeps no entry.
    if (current && current->name() && !current->name()->empty()) saveEntry(*current->name());
    const std::string target = set->name().value_or("");
    if (auto it = infoForDifferDS.find(target); !target.empty() && it != infoForDifferDS.end()) {
        // Only the scroll position and button change come from the entry. The current item is
        // taken from the data argument at the end.
        leftStartPosition = it->second.leftStartPosition;
        changeButtonInfo = it->second.changeButtonInfo;
    } else {
        if (!target.empty()) infoForDifferDS[target] = StateEntry{data.value_or(""), 0, {}};
        leftStartPosition = 0;
        changeButtonInfo.reset();
    }
    if (dataSource) {
        // The source is taken off the old set before it is given the new one, so the old set no
        // longer lists it.
        if (current) current->removeDataSource(dataSource);
        dataSource->setDataSet(set);
    }
    if (auto* p = pageService()) p->setWSSForView(*this);
    setNeedsLayout(true);
    // Follows the change of data set because it looks its button up by name. It can also replace
    // that button's data, so it runs before setCurrentdata.
    changeButton();
    setCurrentdata(data);
    return true;
}

// ---- adding and deleting

void ZEUINewToolBarView::doTryAddButton(const Text& label, const Text& data, bool selected) {
    if (!label || label->empty()) return;
    HXLOG("准备添加按钮 text:{}  data:{}  sel:{}", *label, data.value_or("(null)"), selected ? 1 : 0);
    const std::string d = data.value_or("");
    for (const auto& b : normaleButtons()) {
        bool match = false;
        // An unset menutButtonType is treated as a menu type, so such a button matches through its
        // XML menu. Only the value none, in either case, leads to the direct comparison of data.
        if (!platform::asciiEqualsIgnoreCase(b->menutButtonType.value_or(""), "none")) {
            match = b->xmlNode && findMenuWithXMLNode(b->xmlNode, label, data);
        } else {
            match = b->data && data && platform::asciiEqualsIgnoreCase(*b->data, *data);
        }
        if (match) {
            b->setLabel(label);
            if (selected) setCurrentdata(data);
            // A match is selected and clicked even when selected is false; that flag only decides
            // whether the current data is updated first.
            b->setButtonState(1);
            doToolbarClick();
            return;
        }
    }
    for (const auto& b : normaleButtons()) {
        if (!b->label() || !platform::asciiEqualsIgnoreCase(*b->label(), *label)) continue;
        if (!b->data || b->data->empty()) {
            b->data = data;
            if (selected) setCurrentdata(data);
            return;
        }
        // Only the first button with this label is considered. If it already has data, the search
        // stops and a new row is appended, so two buttons may share a label.
        break;
    }
    if (!dataSource) {
        HXLOG("doTryAddButton datasource is nil");
        return;
    }
    // The new button is not created here. The row is added to the data set, and a button appears
    // when the bar is next built from its data source.
    if (auto set = dataSource->dataSet()) {
        appendAddedButtonRow(*set, *label, d);
        HXLOG("label:{} data:{}", *label, d);
    }
    if (selected) setCurrentdata(data);
}

// Removes the button's rows and its layer. If it was selected and others remain, a neighbour takes
// over; otherwise the current data is left alone.
void ZEUINewToolBarView::deleteButton(const ButtonRef& b) {
    if (!b) return;
    ButtonRef successor;
    auto buttons = normaleButtons();
    if (b->buttonState() == 1 && buttons.size() >= 2) {
        // The successor is chosen before anything is removed, while positions are still valid. The
        // next button is preferred and the previous one is used at the end: of three buttons,
        // deleting position 0 selects 1, and deleting position 2 also selects 1.
        for (size_t i = 0; i < buttons.size(); ++i)
            if (buttons[i] == b) successor = i + 1 < buttons.size() ? buttons[i + 1] : buttons[i - 1];
    }
    // Rows are matched by data, so others with the same value go too. A button without data
    // removes no row, only its layer on the next line.
    removeItem(b->data);
    b->removeFromSuperlayer();
    if (successor) {
        setCurrentdata(successor->data);
        // Runs after setCurrentdata, so the successor's click script starts with its data already
        // current.
        if (successor->click && !successor->click->empty()) runWrapped(successor->click);
    }
    setNeedsLayout(true);
}

void ZEUINewToolBarView::removeItem(const Text& data) {
    if (!data || !dataSource) return;
    auto set = std::dynamic_pointer_cast<data::ZEDataSet>(dataSource->dataSet());
    if (!set) return;
    auto rows = set->findRecordsForName("data", Value(*data));
    // Last first, so that the positions still to remove stay valid.
    std::sort(rows.begin(), rows.end());
    // With matches at rows 1 and 3, row 3 goes first. Removing row 1 first would move the other
    // match to row 2, and the stored 3 would point to a different record.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it) set->removeRecordAtRow(*it);
}

}  // namespace toolbars
