/*
 * Builds a toolbar's buttons from XML child nodes or data source rows and manages their selection,
 * labels, overflow menu and saved state. Both sources fill a ZEToolBarItem per button and hand it
 * to addItem, which creates the button, makes the bar its click target and delegate, and appends
 * it to arrNormalButton. The add, arrow and more buttons are made separately and stay outside that
 * list. Switching data sets stores the current item, scroll position and menu choice under the old
 * set's name before the buttons are rebuilt and the new set's entry is applied.
 */
#include "toolbars/ZEUIToolBarView.h"

#include <algorithm>

#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEField.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/layer/Layer.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Pasteboard.h"
#include "toolbars/ToolbarRows.h"
#include "toolbars/ToolbarStateText.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEMenu.h"
#include "widgets/ZEViewExtensions.h"

namespace toolbars {

using controls::ZEUIButton;
using platform::Point;
using platform::Rect;
using platform::Size;
using platform::Value;
using Text = std::optional<std::string>;

HX_CLASS(ZEUIToolBarView) {
    // Saved per user: the current item, the user's button changes and scroll position, and the
    // dataset's form; not the name.
    c.savedReplacesBase();
    c.declare({
        property("showaddbutton", &ZEUIToolBarView::showaddbutton),
        property("onaddclick", &ZEUIToolBarView::onaddclick).script(),
        property("currentdata", &ZEUIToolBarView::currentdata, &ZEUIToolBarView::setCurrentdata).saved(),
        property("displayType", &ZEUIToolBarView::displayType),
        property("layoutType", &ZEUIToolBarView::layoutType),
        property("itemWidth", &ZEUIToolBarView::itemWidth),
        property("itemHeight", &ZEUIToolBarView::itemHeight),
        property("horizontal", &ZEUIToolBarView::horizontal),
        property("allowsMultipleSelection", &ZEUIToolBarView::allowsMultipleSelection),
        property("showClose", &ZEUIToolBarView::showClose),
        property("verLineColor", &ZEUIToolBarView::verLineColor),
        property("verLineWidth", &ZEUIToolBarView::verLineWidth),
        property("verLinePos", &ZEUIToolBarView::verLinePos),
        property("verLineHoverAlpha", &ZEUIToolBarView::verLineHoverAlpha,
                 &ZEUIToolBarView::setVerLineHoverAlpha),
        property("paddings", &ZEUIToolBarView::paddings),
        property("spaceBetweenButons", &ZEUIToolBarView::spaceBetweenButons),
        property("drawBackGround", &ZEUIToolBarView::drawBackGround),
        property("rulesColor", &ZEUIToolBarView::rulesColor),
        property("rulesType", &ZEUIToolBarView::rulesType),
        property("rulesDistence", &ZEUIToolBarView::rulesDistence),
        property("rulesFixRange", &ZEUIToolBarView::rulesFixRange),
        property("buttonMinWidth", &ZEUIToolBarView::buttonMinWidth),
        property("buttonMaxWidth", &ZEUIToolBarView::buttonMaxWidth),
        property("buttonMinHeight", &ZEUIToolBarView::buttonMinHeight),
        property("buttonMaxHeight", &ZEUIToolBarView::buttonMaxHeight),
        property("slideHoverColor", &ZEUIToolBarView::slideHoverColor),
        property("slideHoverColorDisappear", &ZEUIToolBarView::slideHoverColorDisappear),
        property("doNotDeleteTheLastButton", &ZEUIToolBarView::doNotDeleteTheLastButton),
        property("pauseMouseInOutButton", &ZEUIToolBarView::pauseMouseInOutButton),
        // The setter relabels a button and keeps nothing: reading gives none.
        property(
            "params", [](const ZEUIToolBarView&) { return Text(); },
            [](ZEUIToolBarView& t, Text v) { t.setParams(v); }),
        property("imageSize", &ZEUIToolBarView::imageSize),
        property("hiddenButtons", &ZEUIToolBarView::hiddenButtons),
        property("changeButtonInfo", &ZEUIToolBarView::changeButtonInfo).saved(),
        property("buttonOwnerDataInfo", &ZEUIToolBarView::buttonOwnerDataInfo),
        property("initexecutescript", &ZEUIToolBarView::initexecutescript),
        property("needShowFunctionButtons", &ZEUIToolBarView::needShowFunctionButtons),
        property("buttonDragAble", &ZEUIToolBarView::buttonDragAble),
        property("closeButtonLoaction", &ZEUIToolBarView::closeButtonLoaction),
        property(
            "selectedBtnName", [](const ZEUIToolBarView&) { return std::string(); },
            [](ZEUIToolBarView& t, Text v) { t.setSelectedBtnName(v); }),
        property("firstVisibleNormalButtonIndex", &ZEUIToolBarView::firstVisibleNormalButtonIndex).saved(),
        property("resetSlideLayerFrame", &ZEUIToolBarView::resetSlideLayerFrame),
        property("lastVisibleButtonIndex", &ZEUIToolBarView::lastVisibleButtonIndex),
        property("dsInfoForSerialize", &ZEUIToolBarView::dsInfoForSerialize,
                 [](ZEUIToolBarView& t, Text v) { t.setDsInfoForSerialize(v); })
            .saved(),
        property("isShouldWriteToSelectedList", &ZEUIToolBarView::isShouldWriteToSelectedList),
        // Operations, reached from page scripts by their first keyword.
        method("setCurrentdata:", [](ZEUIToolBarView& t, Text d) { t.setCurrentdata(d); }),
        method("toolBarFromNode", &ZEUIToolBarView::toolBarFromNode),
        method("toolBarFromDataSource:",
               [](ZEUIToolBarView& t, std::shared_ptr<data::ZEDataSource> s) { t.toolBarFromDataSource(s); }),
        method("isHiddenButton:", [](ZEUIToolBarView& t, Text n) { return t.isHiddenButton(n); }),
        method("sizeFromUserDefine:",
               [](ZEUIToolBarView&, Text s) {
                   // Scripts receive the size as an array of width and height, so the text "40 30"
                   // comes back as the numbers 40 and 30.
                   const Size z = ZEUIToolBarView::sizeFromUserDefine(s);
                   return Value::Array{Value(z.width), Value(z.height)};
               }),
        method("clearItems", &ZEUIToolBarView::clearItems),
        method("doTryAddButton:withData:andSelected:",
               [](ZEUIToolBarView& t, Text l, Text d, bool f) { t.doTryAddButton(l, d, f); }),
        method("setItemLabel:Label:", [](ZEUIToolBarView& t, Text n, Text l) { t.setItemLabel(n, l); }),
        method("getItemLabel:", [](ZEUIToolBarView& t, Text n) { return t.getItemLabel(n); }),
        method("enableItem:enabled:", [](ZEUIToolBarView& t, Text n, bool on) { t.enableItem(n, on); }),
        method("selectItemView:", [](ZEUIToolBarView& t, ButtonPtr b) { return t.selectItemView(b); }),
        method("selectItem:", [](ZEUIToolBarView& t, ButtonPtr b) { return t.selectItem(b); }),
        method("setVerLineHoverAlpha:", &ZEUIToolBarView::setVerLineHoverAlpha),
        method("flashLayout", &ZEUIToolBarView::flashLayout),
        method("forceFlashLayout:", &ZEUIToolBarView::forceFlashLayout),
        method("flashLayoutAutoSize", &ZEUIToolBarView::flashLayoutAutoSize),
        method("flashLayoutEqual", &ZEUIToolBarView::flashLayoutEqual),
        method("updateSubButtonStatus", &ZEUIToolBarView::updateSubButtonStatus),
        method("calcAllSize:", &ZEUIToolBarView::calcAllSize),
        method("functionButtonDistence", &ZEUIToolBarView::functionButtonDistence),
        method("wasRulesFixRange", &ZEUIToolBarView::wasRulesFixRange),
        method("itemButtonClick:", [](ZEUIToolBarView& t, ButtonPtr b) { t.itemButtonClick(b); }),
        method("plusButtonClick:", [](ZEUIToolBarView& t, ButtonPtr b) { t.plusButtonClick(b); }),
        method("moveButton:", &ZEUIToolBarView::moveButton),
        method("trailingPosition", &ZEUIToolBarView::trailingPosition),
        method("buttonFullVisible:", [](ZEUIToolBarView& t, ButtonPtr b) { return t.buttonFullVisible(b); }),
        method("buttonVisible:", [](ZEUIToolBarView& t, ButtonPtr b) { return t.buttonVisible(b); }),
        method("showItem:", [](ZEUIToolBarView& t, ButtonPtr b) { t.showItem(b); }),
        method("updateMoveButtonStatus", &ZEUIToolBarView::updateMoveButtonStatus),
        method("calcFunctionalButtonAreaWidth", &ZEUIToolBarView::calcFunctionalButtonAreaWidth),
        method("tryCalcButtonSize:",
               [](ZEUIToolBarView& t, Value) {
                   // The C++ call needs an overflow flag, but a script gets just the list of
                   // sizes. The argument it passes is ignored.
                   bool overflow = false;
                   Value::Array out;
                   for (double v : t.tryCalcButtonSize(overflow)) out.emplace_back(v);
                   return out;
               }),
        method("constructSileLayerFrame", &ZEUIToolBarView::constructSileLayerFrame),
        method("addSildeLayer", &ZEUIToolBarView::addSildeLayer),
        method("findCurrentButton", &ZEUIToolBarView::findCurrentButton),
        method("refreshFocusRectForLayer", &ZEUIToolBarView::refreshFocusRectForLayer),
        method("getSelectedBtnName", &ZEUIToolBarView::getSelectedBtnName),
        method("setSelectedBtnName:", [](ZEUIToolBarView& t, Text n) { t.setSelectedBtnName(n); }),
        method("calcSelectedCount:",
               [](ZEUIToolBarView&, Text n) { return ZEUIToolBarView::calcSelectedCount(n); }),
        method("strIsExist:", [](ZEUIToolBarView& t, Text n) { return t.strIsExist(n); }),
        method("addBtnToStr:", [](ZEUIToolBarView& t, Text n) { t.addBtnToStr(n); }),
        method("deleSubStrFromStr:withSubStr:",
               [](ZEUIToolBarView&, Text s, Text p) { return ZEUIToolBarView::deleSubStrFromStr(s, p); }),
        method("addItem:", [](ZEUIToolBarView& t, std::shared_ptr<ZEToolBarItem> i) { return t.addItem(i); }),
        method("setParams:", [](ZEUIToolBarView& t, Text v) { t.setParams(v); }),
        method("nextItem", &ZEUIToolBarView::nextItem),
        method("prevItem", &ZEUIToolBarView::prevItem),
        method("keyFunctionButtionOrder:",
               [](ZEUIToolBarView& t, ButtonPtr b) { t.keyFunctionButtionOrder(b); }),
        method("removeItemView:",
               [](ZEUIToolBarView& t, std::shared_ptr<widgets::ZEUIView> b) { return t.removeItemView(b); }),
        method("removeItemDataFromDataSet:",
               [](ZEUIToolBarView& t, Text d) { t.removeItemDataFromDataSet(d); }),
        method("initTask", &ZEUIToolBarView::initTask),
        method("invokeclick", &ZEUIToolBarView::invokeclick),
        method("changeButton", &ZEUIToolBarView::changeButton),
        method("switchToolbar:currentData:",
               [](ZEUIToolBarView& t, Value set, Text data) -> bool {
                   // A data set object, or the name of one of the page's data sets.
                   auto ds = std::dynamic_pointer_cast<data::ZEDataSet>(set.object());
                   // A name can be resolved only while the page service is there. If neither way
                   // gives a data set, ds stays null and switchToolbar returns false.
                   if (!ds && set.isString())
                       if (auto* p = t.pageService()) ds = p->getDataSet(set.stringValue());
                   return t.switchToolbar(ds, data);
               }),
        method("deleteOneButtonByName:",
               [](ZEUIToolBarView& t, std::string n) { t.deleteOneButtonByName(n); }),
        method("buttonSelected:", [](ZEUIToolBarView& t, std::string d) { return t.buttonSelected(d); }),
        method("findButton:", [](ZEUIToolBarView& t, Text d) { return t.findButton(d); }),
    });
}

namespace {

// Removes spaces at both ends and nothing else, so tabs and line breaks stay. For "  ab " the ends
// found are 2 and 3, which gives "ab"; text made of spaces alone becomes empty.
std::string trimmed(std::string_view text) {
    size_t b = text.find_first_not_of(' '), e = text.find_last_not_of(' ');
    return b == std::string_view::npos ? std::string() : std::string(text.substr(b, e - b + 1));
}

// A missing value is passed on as no value, not as empty text, and closeOnLeft decides what that
// means.
bool closeOnLeftBroadcast(const Value& v) {
    return closeOnLeft(v.isNil() ? std::nullopt : std::optional(v.stringValue()));
}

}  // namespace

// Compares whole words separated by single spaces, with case: "ab cd" lists "cd" but not "c". The
// search moves one past each space, and two spaces in a row count as an empty word between them.
bool listsWord(const Text& list, std::string_view word) {
    if (!list) return false;
    size_t start = 0;
    const std::string& s = *list;
    while (start <= s.size()) {
        size_t end = s.find(' ', start);
        if (end == std::string::npos) end = s.size();
        if (std::string_view(s).substr(start, end - start) == word) return true;
        start = end + 1;
    }
    return false;
}

ZEUIToolBarView::ZEUIToolBarView() {
    setTagname(std::string("toolbar"));
    widgets::setCanFocus(*this, true);
    registerForDraggedTypes({platform::kPasteboardTypeMultipleTextSelection});
}

ZEUIToolBarView::~ZEUIToolBarView() {
    // The raw pointer is passed because self() cannot work here: during destruction no shared
    // owner is left for shared_from_this.
    platform::NotificationCenter::defaultCenter().removeObserver(this);
}

// Needs a shared owner, so it must not be called from the constructor or the destructor.
std::shared_ptr<ZEUIToolBarView> ZEUIToolBarView::self() {
    return std::static_pointer_cast<ZEUIToolBarView>(shared_from_this());
}

std::shared_ptr<controls::ZEButtonParentDelegate> ZEUIToolBarView::selfDelegate() {
    auto me = self();
    // Shares ownership with the bar while pointing at its delegate base, so no second owner of the
    // same object is created.
    return std::shared_ptr<controls::ZEButtonParentDelegate>(
        me, static_cast<controls::ZEButtonParentDelegate*>(this));
}

void ZEUIToolBarView::setVerLineHoverAlpha(double alpha) {
    // Keeps the alpha within 0 to 1, so 1.5 is stored as 1. lineHoverColor relies on this range.
    verLineHoverAlpha_ = std::clamp(alpha, 0.0, 1.0);
}

// Null without a data source, and also when the source's data set is of some other class, so
// callers have to check.
std::shared_ptr<data::ZEDataSet> ZEUIToolBarView::toolbarDataSet() const {
    return dataSource ? std::dynamic_pointer_cast<data::ZEDataSet>(dataSource->dataSet()) : nullptr;
}

// ---- start-up and building

void ZEUIToolBarView::onInitialize() {
    if (initialized_) return;
    // Set before building, so that a repeated call returns at once. propertyDidChange also reads
    // it to tell whether a new data source calls for a rebuild.
    initialized_ = true;
    ZEUIView::onInitialize();
    toolBarFromNode();
    // Runs after the XML nodes on purpose: with a data source it clears the buttons made from
    // them, and without one it returns and leaves them in place.
    toolBarFromDataSource(dataSource);
    createItemsPlus();
    initTask();
    // The layer has to be requested before it is fetched for the two highlight layers below.
    setWantsLayer(true);
    auto root = layer();
    if (root) {
        auto slide = platform::Layer::layer();
        slide->setBackgroundColor(slideHoverColor);
        // Both highlight layers start hidden, so nothing shows until there is a place for them.
        slide->setHidden(true);
        auto line = platform::Layer::layer();
        line->setBackgroundColor(lineHoverColor());
        line->setHidden(true);
        root->addSublayer(slide);
        root->addSublayer(line);
        slidLayer_ = slide;
        lineslideLayer_ = line;
        root->setBackgroundColor(std::nullopt);
        root->setNeedsDisplay();
    }
    // Paired with removeObserver in the destructor.
    platform::NotificationCenter::defaultCenter().addObserver(
        self(), &ZEUIToolBarView::settingChangeForCloseButton, kCloseButtonSettingChanged);
}

void ZEUIToolBarView::propertyDidChange(std::string_view key) {
    widgets::ZEUIView::propertyDidChange(key);
    // The page loader names a widget by its page tag; the bar keeps its own, so that the style
    // sheet's "toolbar" section reaches it.
    if (key == "tagname" && tagname() != "toolbar") return setTagname(std::string("toolbar"));
    // Before start-up the bar builds from its source once it starts.
    if (key != "dataSource" || !initialized_) return;
    // Reached just for a data source changed after start-up; other keys have returned above.
    rebuildFromDataSource();
}

platform::Color ZEUIToolBarView::lineHoverColor() const {
    // Black stands in for a missing line colour; the hover alpha applies in both cases.
    return verLineColor.value_or(platform::Color::blackColor()).withAlpha(verLineHoverAlpha_);
}

// Case matters in the comparison, and spaces around the listed names are ignored. Without a list
// or a name the button counts as shown.
bool ZEUIToolBarView::isHiddenButton(const Text& name) const {
    if (!hiddenButtons || !name) return false;
    // Whole names between commas: "ab,cd" hides "cd" but neither "a" nor "b".
    for (const std::string& part : splitAt(*hiddenButtons, ','))
        if (trimmed(part) == *name) return true;
    return false;
}

// Reads width and height separated by a space: "24 16" gives 24 by 16. Text with fewer than two
// parts gives an empty size, which addItem takes as a request for the bar's own imageSize.
Size ZEUIToolBarView::sizeFromUserDefine(const Text& text) {
    if (!text) return {};
    const std::vector<std::string> parts = splitAt(*text, ' ');
    if (parts.size() < 2) return {};
    return {platform::floatValue(parts[0]), platform::floatValue(parts[1])};
}

// The row map is keyed by the buttons' addresses, so it has to be emptied together with the list;
// a stale address could later belong to another button. The add, arrow and more buttons are not in
// the list and stay.
void ZEUIToolBarView::clearItems() {
    for (const auto& b : arrNormalButton) b->removeFromSuperview();
    arrNormalButton.clear();
    buttonRows_.clear();
}

// Replaces the buttons with one per visible record. Known field names fill the item's own members,
// and the others become parameters that addItem sets as properties on the button. Without a source
// the current buttons stay.
void ZEUIToolBarView::toolBarFromDataSource(const std::shared_ptr<data::ZEDataSource>& source) {
    if (!source) return;
    // A saved scroll position may come from a longer record list. With 5 records, 7 falls back to
    // 0.
    if (firstVisibleNormalButtonIndex < 0 || uint64_t(firstVisibleNormalButtonIndex) > source->recordCount())
        firstVisibleNormalButtonIndex = 0;
    clearItems();
    for (uint64_t i = 0; i < source->recordCount(); ++i) {
        auto item = std::make_shared<ZEToolBarItem>();
        const int64_t row = source->firstrow + int64_t(i);
        for (const auto& field : source->fields()) {
            if (!field || !field->name) continue;
            const std::string& f = *field->name;
            const Value v = source->getFieldValueWithName(f, row);
            const std::string text = v.isNil() ? std::string() : v.stringValue();
            if (f == "name") {
                // An empty name must not overwrite the item's own, because addItem refuses an item
                // without a name.
                if (!text.empty()) item->itemName = text;
            } else if (f == "image") {
                item->itemImage = text;
            } else if (f == "label") {
                item->itemText = text;
            } else if (f == "itemType") {
                item->itemType = text;
            } else if (f == "tagname") {
                item->tagname = text;
            } else if (f == "itemIdentifier") {
                item->itemIdentifier = text;
            } else if (f == "imageSize") {
                item->imageSize = sizeFromUserDefine(text);
            } else if (!v.isNil()) {
                // An empty value from a nil field would override the button's default, so nil
                // fields are left out here.
                item->addItemParam(text, f);
            }
        }
        if (isHiddenButton(item->itemName)) continue;
        // A menu found for the row is kept as the item's node, from which createButtonMenu later
        // builds a submenu.
        if (auto menu = source->findRowMenu(Value(item->itemName))) item->xmlNode = menu->root();
        // Stores the position within the source's records, without firstrow. Hidden and refused
        // rows get no button, so a button's place in arrNormalButton can differ from its record.
        if (addItem(item)) buttonRows_[arrNormalButton.back().get()] = int64_t(i);
    }
    addSildeLayer();
}

void ZEUIToolBarView::toolBarFromNode() {
    const platform::XMLElement& node = xmlNode();
    // A node without children leaves the existing buttons alone; one with children clears them,
    // even if no toolbarItem is among them.
    if (!node || node.children().empty()) return;
    clearItems();
    for (const auto& child : node.children("toolbarItem")) {
        auto item = std::make_shared<ZEToolBarItem>();
        item->xmlNode = child;
        for (const auto& [a, v] : child.attributes()) {
            if (a == "name") {
                if (!v.empty()) item->itemName = v;
            } else if (a == "image") {
                item->itemImage = v;
            } else if (a == "label") {
                item->itemText = v;
            } else if (a == "itemType") {
                item->itemType = v;
            } else if (a == "displayType") {
                // Read as a number; 0 later means that the bar's own displayType applies.
                item->displayType = uint64_t(platform::longLongValue(v));
            } else if (a == "itemIdentifier") {
                item->itemIdentifier = v;
            } else if (a == "imageSize") {
                item->imageSize = sizeFromUserDefine(v);
            } else {
                item->addItemParam(v, a);
            }
        }
        // The hidden list is checked after the attributes have been read, because the name is one
        // of them.
        if (!isHiddenButton(item->itemName)) addItem(item);
    }
    addSildeLayer();
}

// Clicks go to plusButtonClick: rather than itemButtonClick:, and the type number tells the
// buttons apart. The button is not added to arrNormalButton, so it takes no part in selection,
// deletion or the overflow menu.
ButtonPtr ZEUIToolBarView::makeFunctionButton(int64_t type, const std::string& images) {
    auto b = std::make_shared<ZEUIButton>();
    b->setImage(images);
    b->imagePosition = 1;
    widgets::setCanFocus(*b, false);
    b->setButtonDelegate(selfDelegate());
    b->addTarget(self(), "plusButtonClick:");
    b->funcationButtonType = type;
    addSubview(b);
    return b;
}

void ZEUIToolBarView::createItemsPlus() {
    auto add = makeFunctionButton(1, "toolbaradd,toolbaradd_hover,toolbaradd_selected,,toolbaradd_pushdown");
    add->setHidden(!showaddbutton);
    buttonAdd_ = add;
    // The arrow images are picked once from the direction the bar has at start-up: left and right
    // for a horizontal bar, up and down otherwise. Changing horizontal later does not swap them
    // here.
    auto left = makeFunctionButton(
        2, horizontal ? "toolbarleftarrow,toolbarleftarrow_hover,toolbarleftarrow_selected,"
                        "toolbarleftarrow_disable,toolbarleftarrow_pushdown"
                      : "toolbaruparrow,toolbaruparrow_hover,toolbaruparrow_selected,toolbaruparrow_disable,"
                        "toolbaruparrow_pushdown");
    auto right = makeFunctionButton(
        5, horizontal ? "toolbarrightarrow,toolbarrightarrow_hover,toolbarrightarrow_selected,"
                        "toolbarrightarrow_disable,toolbarrightarrow_pushdown"
                      : "toolbardownarrow,toolbardownarrow_hover,toolbardownarrow_selected,"
                        "toolbardownarrow_disable,toolbardownarrow_pushdown");
    for (const auto& m : {left, right}) {
        m->paddingLeft = m->paddingRight = 2;
        m->paddingUp = m->paddingDown = 1;
        // The arrows and the more button start hidden, unlike the add button, which follows
        // showaddbutton from the start.
        m->setHidden(true);
    }
    buttonMoveLeft_ = left;
    buttonMoveRight_ = right;
    auto more = makeFunctionButton(6, "toolbarbuttonmore,toolbarbuttonmore_hover,toolbarbuttonmore_selected");
    more->paddingLeft = more->paddingRight = more->paddingUp = more->paddingDown = 1;
    more->setHidden(true);
    buttonMore_ = more;
}

// Creates the button through the widget registry, so itemIdentifier can choose another button
// class. Returns false without adding anything when the name is empty, the alias is unknown or the
// class is not a button. It does no layout; that is left to the caller.
bool ZEUIToolBarView::addItem(const std::shared_ptr<ZEToolBarItem>& item) {
    if (!item || item->itemName.empty()) return false;
    const std::string alias = item->itemIdentifier.empty() ? std::string("button") : item->itemIdentifier;
    const std::string className = page::ZERegisterWidgets::getInstance().getWidgetsClassWithAlias(alias);
    if (className.empty()) return false;
    // The session setting, when present, wins over the bar's own closeButtonLoaction: "true" in
    // any case means leading, any other value trailing.
    std::string side = closeButtonLoaction.value_or("trailing");
    if (auto* s = ZEToolbarServices::instance())
        if (auto v = s->sessionItem(kCloseButtonOnLeftKey))
            side = platform::asciiEqualsIgnoreCase(*v, "true") ? "leading" : "trailing";
    auto button = std::dynamic_pointer_cast<ZEUIButton>(platform::Class::createNamed(className));
    if (!button) return false;
    button->setTagname(alias);
    widgets::setCanFocus(*button, false);
    button->setPage(page());
    button->setName(item->itemName);
    button->setTitle(item->itemText);
    // An item's displayType of 0 counts as not set and falls back to the bar's.
    button->imagePosition = item->displayType != 0 ? item->displayType : displayType;
    // One nonzero side is enough for the item's own size to be used.
    button->imageSize =
        (item->imageSize.width != 0 || item->imageSize.height != 0) ? item->imageSize : imageSize;
    button->setImage(item->itemImage);
    button->setXmlNode(item->xmlNode);
    button->showClose = showClose;
    button->verLineWidth = verLineWidth;
    button->verLineColor = verLineColor;
    button->verLinePos = verLinePos;
    if (appearance().font) button->appearance().font = appearance().font;
    button->addTarget(self(), "itemButtonClick:");
    if (!button->paddings() && paddings) button->setPaddings(paddings);
    // Parameters are applied after the bar's defaults so that an item can override them, for
    // example with its own showClose.
    if (item->itemParams)
        for (const auto& [key, value] : *item->itemParams)
            widgets::setPropertyValue(*button, Value(value), key);
    if (!item->itemType.empty()) button->type = platform::longLongValue(item->itemType);
    // -1 marks a size the button has not been given, so the bar's width and height fill in only
    // where no parameter has set one.
    if (itemWidth >= 0 && button->itemWidth == -1) button->itemWidth = itemWidth;
    if (itemHeight >= 0 && button->itemHeight == -1) button->itemHeight = itemHeight;
    // Set after the parameters, so an item cannot choose a close side that differs from the rest
    // of the bar.
    button->closeButtonLoaction = side;
    button->setButtonDelegate(selfDelegate());
    // The button is fully configured before it is loaded, initialised and shown.
    button->viewDidLoad();
    button->onInitialize();
    addSubview(button);
    arrNormalButton.push_back(button);
    if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(page()))
        p->setScriptValue(Value(button), item->itemName);
    return true;
}

// Looks for a button to reuse before adding one: first by data, which just changes the label, then
// by label, which hands the data to a button that has none. An empty label is ignored.
void ZEUIToolBarView::doTryAddButton(const Text& label, const Text& data, bool selected) {
    if (!label || label->empty()) return;
    HXLOG("准备添加按钮 text:{}  data:{}  sel:{}", *label, data.value_or("(null)"), selected ? 1 : 0);
    for (const auto& b : arrNormalButton)
        if (b->data && data && platform::asciiEqualsIgnoreCase(*b->data, *data)) {
            b->setTitle(label);
            if (selected) setCurrentdata(data);
            return;
        }
    for (const auto& b : arrNormalButton) {
        if (!b->title() || !platform::asciiEqualsIgnoreCase(*b->title(), *label)) continue;
        if (!b->data || b->data->empty()) {
            b->data = data;
            if (selected) setCurrentdata(data);
            return;
        }
        // Only the first button with this label is considered. If it already has other data, the
        // search ends and a new entry is added.
        break;
    }
    // With a data source the entry is appended to the data set as a row, and no button is created
    // directly in this method.
    if (dataSource) {
        if (auto set = toolbarDataSet()) {
            appendAddedButtonRow(*set, *label, data.value_or(""));
            HXLOG("label:{} data:{}", *label, data.value_or(""));
        }
        if (selected) setCurrentdata(data);
        return;
    }
    auto item = std::make_shared<ZEToolBarItem>();
    item->itemText = *label;
    item->addItemParam(data.value_or(""), std::string("data"));
    if (addItem(item)) {
        // The new button is laid out and shows at once, in either layout.
        if (selected) setCurrentdata(data);
        forceFlashLayout(true);
    }
}

// Changes the first button whose name matches exactly, including case; an unknown name does
// nothing.
void ZEUIToolBarView::setItemLabel(const Text& name, const Text& label) {
    if (!name) return;
    for (const auto& b : arrNormalButton)
        if (b->name() == *name) {
            b->setTitle(label);
            return;
        }
}

// An unknown name and a button without a title both give no value.
Text ZEUIToolBarView::getItemLabel(const Text& name) const {
    if (!name) return std::nullopt;
    for (const auto& b : arrNormalButton)
        if (b->name() == *name) return b->title();
    return std::nullopt;
}

void ZEUIToolBarView::enableItem(const Text& name, bool enabled) {
    if (!name) return;
    for (const auto& b : arrNormalButton)
        if (b->name() == *name) {
            b->setEnabled(enabled);
            return;
        }
}

// Toggles the button and returns its new state, so calling it on a selected button deselects it
// and returns false.
bool ZEUIToolBarView::selectItemView(const ButtonPtr& b) {
    if (!b) return false;
    const std::string name = b->name().value_or("");
    if (b->isSelected()) {
        // listSelectedName is kept up just in multiple selection. Erasing removes each occurrence
        // of the name, so a duplicate cannot leave the button listed.
        if (allowsMultipleSelection)
            listSelectedName.erase(std::remove(listSelectedName.begin(), listSelectedName.end(), name),
                                   listSelectedName.end());
        b->setSelected(false);
        return false;
    }
    b->setSelected(true);
    // Types 1 to 3 also make their data the bar's current item; other types are merely marked as
    // selected.
    if (b->type >= 1 && b->type <= 3) setCurrentdata(b->data);
    if (allowsMultipleSelection) listSelectedName.push_back(name);
    return true;
}

bool ZEUIToolBarView::selectItem(const ButtonPtr& b) {
    // Refuses null and buttons that are not in the bar's own list, such as the arrows.
    if (!b || std::find(arrNormalButton.begin(), arrNormalButton.end(), b) == arrNormalButton.end())
        return false;
    return selectItemView(b);
}

// Lists the buttons that buttonVisible reports as not visible, in bar order and with the same
// enabled state. Choosing an entry goes to menuItemClick.
std::shared_ptr<widgets::ZEMenu> ZEUIToolBarView::createButtonMenu() {
    auto menu = std::make_shared<widgets::ZEMenu>();
    menu->setTitle("hideToolBarItemsMenu");
    for (const auto& b : arrNormalButton) {
        if (buttonVisible(b)) continue;
        auto item = std::make_shared<widgets::ZEMenuItem>();
        item->setTitle(b->title().value_or(""));
        item->setEnabled(b->isEnabled());
        item->setRepresentedObject(std::weak_ptr<ZEUIButton>(b));
        // The handler holds the bar weakly, so a menu that is still open does not keep it alive
        // and a late choice does nothing.
        std::weak_ptr<ZEUIToolBarView> weak = self();
        item->setHandler([weak](platform::MenuItem& chosen) {
            if (auto t = weak.lock())
                t->menuItemClick(std::static_pointer_cast<platform::MenuItem>(chosen.shared_from_this()));
        });
        if (b->xmlNode())
            if (auto sub = menuFromNode(b->xmlNode())) {
                // The submenu is tied to its button, not to the bar, so that its choices can be
                // related to that button.
                sub->setParentView(b);
                item->setSubmenu(sub);
            }
        menu->addItem(item);
    }
    return menu;
}

// Relabels a button from text of the form name:label. " save : Store " sets the label of "save" to
// "Store". Empty parts are dropped and anything after the second part is ignored, so this cannot
// clear a label.
void ZEUIToolBarView::setParams(const Text& text) {
    if (!text) return;
    std::vector<std::string> parts;
    for (const std::string& p : splitAt(*text, ':')) {
        std::string t = trimmed(p);
        if (!t.empty()) parts.push_back(std::move(t));
    }
    if (parts.size() >= 2) setItemLabel(parts[0], parts[1]);
}

// ---- saved state and switching

std::string encodeViewStateEntries(const std::map<std::string, ViewStateEntry>& entries) {
    // Writes key, current data, first visible index and button change, each followed by [*], and
    // closes the entry with the block mark. The text fields are escaped, and
    // decodeViewStateEntries reverses that.
    std::string out;
    for (const auto& [key, e] : entries)
        out += escapeStateField(key) + "[*]" + escapeStateField(e.currentdata) + "[*]" +
               std::to_string(e.firstvisiblebutton) + "[*]" + escapeStateField(e.changeButtonInfo) + "[*]<>";
    return out;
}

void decodeViewStateEntries(std::string_view text, std::map<std::string, ViewStateEntry>& into) {
    if (text.empty()) return;
    // Splits first and unescapes afterwards; the other way round, separators inside a field would
    // be taken for real ones.
    for (std::string_view block : splitRaw(text, "<>")) {
        auto parts = splitRaw(block, "[*]");
        // The text ends with a block mark, so the last block is empty. It is dropped here, as is
        // any damaged entry with fewer than four fields.
        if (parts.size() < 4) continue;
        ViewStateEntry e;
        e.currentdata = unescape(parts[1]);
        e.firstvisiblebutton = platform::longLongValue(unescape(parts[2]));
        e.changeButtonInfo = unescape(parts[3]);
        // Overwrites an entry with the same key and leaves the others, so decoding merges into the
        // map instead of replacing it.
        into[unescape(parts[0])] = std::move(e);
    }
}

void ZEUIToolBarView::setDsInfoForSerialize(const Text& text) {
    if (text) decodeViewStateEntries(*text, infoForDifferDS);
}

// Applies a remembered menu choice to a rebuilt button. The fields are in the order
// updateSerializeInfo writes them: name, title, click script, data and owner data.
void ZEUIToolBarView::changeButton() {
    if (!changeButtonInfo || changeButtonInfo->empty()) return;
    const std::vector<std::string> parts = decodeChangeButtonInfo(*changeButtonInfo);
    // All five fields are needed, since indexes 0 to 4 are read below.
    if (parts.size() <= 4) return;
    auto* p = pageService();
    auto w = p ? std::dynamic_pointer_cast<ZEUIButton>(p->getWidgetWithView(parts[0], *this)) : nullptr;
    if (!w) return;
    w->setTitle(parts[1]);
    w->setScript(widgets::ZEScript::click, parts[2]);
    w->data = parts[3];
    w->ownerButtonData = parts[4];
}

void ZEUIToolBarView::saveStateEntry(const std::string& key) {
    // Creates the entry on first use and overwrites it afterwards.
    ViewStateEntry& e = infoForDifferDS[key];
    e.currentdata = currentdata_.value_or("");
    e.firstvisiblebutton = firstVisibleNormalButtonIndex;
    e.changeButtonInfo = changeButtonInfo.value_or("");
}

// Moves the bar to another data set and returns false if there is none or it is already the
// current one. What was remembered for the new set takes precedence over the data argument, which
// counts just on the first visit.
bool ZEUIToolBarView::switchToolbar(const std::shared_ptr<data::ZEDataSet>& set, const Text& data) {
    if (!set) return false;
    auto current = dataSource ? dataSource->dataSet() : nullptr;
    // Both sides are compared as the same base class, so that the addresses match for one object.
    if (current && current.get() == static_cast<data::ZEDataSetDelegate*>(set.get())) return false;
    // Entries are keyed by the data set's name, as menu choices key theirs.
    if (current && current->name() && !current->name()->empty()) saveStateEntry(*current->name());
    const std::string target = set->name().value_or("");
    Text apply = data;
    if (auto it = infoForDifferDS.find(target); !target.empty() && it != infoForDifferDS.end()) {
        apply = it->second.currentdata;
        firstVisibleNormalButtonIndex = it->second.firstvisiblebutton;
        changeButtonInfo = it->second.changeButtonInfo;
    } else {
        // A set visited for the first time starts at button 0 with the data passed in. A set
        // without a name is not remembered.
        if (!target.empty()) infoForDifferDS[target] = ViewStateEntry{data.value_or(""), 0, {}};
        firstVisibleNormalButtonIndex = 0;
        changeButtonInfo.reset();
    }
    clearItems();
    if (auto s = slidLayer()) s->setBackgroundColor(slideHoverColorDisappear);
    resetSlideLayerFrame = true;
    if (dataSource) {
        // The source is taken off the old set before it is attached to the new one.
        if (current) current->removeDataSource(dataSource);
        dataSource->setDataSet(set);
    }
    // The scroll position has to be set by now, because building checks it against the new record
    // count.
    toolBarFromDataSource(dataSource);
    flashLayout();
    // Has to follow the rebuild, since it looks up the button by name. The current item comes
    // last, when the buttons carry their final data.
    changeButton();
    setCurrentdata(apply);
    return true;
}

// Lets a button take over the script and data of a chosen menu entry and records the choice for
// changeButton. Items that are not a ZEMenuItem carry no such data and are ignored.
void ZEUIToolBarView::updateSerializeInfo(const std::shared_ptr<platform::MenuItem>& item,
                                          ZEUIButton& button) {
    auto zitem = std::dynamic_pointer_cast<widgets::ZEMenuItem>(item);
    if (!zitem) return;
    prepareReveal();
    const std::string script = zitem->actionScript;
    const std::string itemData = zitem->data;
    changeButtonInfo = encodeChangeButtonInfo(
        {button.name().value_or(""), button.title().value_or(""), script, itemData, zitem->ownerButtonData});
    button.setScript(widgets::ZEScript::click, script);
    button.data = itemData;
    // The button's owner data, when it has any, decides the current item; otherwise the chosen
    // entry's data does.
    setCurrentdata(button.ownerButtonData ? *button.ownerButtonData : zitem->data);
    if (dataSource && !dataSource->name.empty()) saveStateEntry(dataSource->name);
}

bool ZEUIToolBarView::shouldDelete(ZEUIButton&) {
    // With the flag set, deletion is allowed at two buttons and refused at one.
    return !(doNotDeleteTheLastButton && arrNormalButton.size() <= 1);
}

// Turns the reference into the list's shared pointer first; a button outside the normal list is
// ignored.
void ZEUIToolBarView::deleteOneButton(ZEUIButton& button) {
    if (auto b = findNormal(button)) removeItemView(b);
}

void ZEUIToolBarView::deleteOneButtonByName(const std::string& name) {
    if (name.empty()) return;
    for (const auto& b : arrNormalButton)
        if (b->name() == name) {
            deleteOneButton(*b);
            // The loop must end here, because the removal can change the list it is walking
            // through.
            return;
        }
}

// Compares the data exactly, unlike findButton, which ignores case. The first button with this
// data decides, even if a later one is selected.
bool ZEUIToolBarView::buttonSelected(const std::string& data) {
    if (data.empty()) return false;
    for (const auto& b : arrNormalButton)
        if (b->data == data) return b->isSelected();
    return false;
}

// Returns the first button whose data matches, ignoring ASCII case, or null. Buttons without data
// are skipped.
ButtonPtr ZEUIToolBarView::findButton(const Text& data) const {
    if (!data) return nullptr;
    for (const auto& b : arrNormalButton)
        if (b->data && platform::asciiEqualsIgnoreCase(*b->data, *data)) return b;
    return nullptr;
}

// Compares addresses, so two buttons with the same name or data are not confused. Gives null for
// the add, arrow and more buttons.
ButtonPtr ZEUIToolBarView::findNormal(const ZEUIButton& button) const {
    for (const auto& b : arrNormalButton)
        if (b.get() == &button) return b;
    return nullptr;
}

// Stores the side for the bar as well as for the existing buttons, so that addItem can use it for
// later ones when the session has no setting of its own.
void ZEUIToolBarView::settingChangeForCloseButton(const platform::Notification& note) {
    const bool left = closeOnLeftBroadcast(note.userInfo.objectForKey(kCloseButtonOnLeftKey));
    closeButtonLoaction = std::string(left ? "leading" : "trailing");
    for (const auto& b : arrNormalButton) {
        b->closeButtonLoaction = closeButtonLoaction;
        // The close box changes sides, so each button has to be laid out again before it is
        // redrawn.
        b->flashLayout();
        b->setNeedsDisplay(true);
    }
}

void ZEUIToolBarView::recordUserAction(int64_t type, const std::string& text) {
    // Without the toolbar services the record is dropped and the action itself goes on.
    if (auto* s = ZEToolbarServices::instance()) s->pushUserActionRecord(*this, type, text);
}

}  // namespace toolbars
