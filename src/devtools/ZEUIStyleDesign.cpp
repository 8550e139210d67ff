/*
 * Turns the chosen design into rows: an XML document is built from the design page or its sheet,
 * loaded into the data set and handed to the style list through a data source. A new design view
 * goes through reLoadDataSource, which moves the selection or rebuilds the rows; a new design type
 * rebuilds them directly. In the tree design a row picked in the list comes back as the design
 * view, and the equality checks in the setters end that circle. The page is held weakly, so it may
 * be gone when rows are built.
 */
#include "devtools/ZEUIStyleDesign.h"

#include <algorithm>
#include <cctype>

#include "containers/ZEUIScrollView.h"
#include "controls/ZEUILabel.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "devtools/ZEDesign.h"
#include "devtools/ZEUIStyleListView.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/Alert.h"
#include "widgets/ZEPropertyBindInfo.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWStyleSheet.h"

namespace devtools {

using platform::Rect;
using platform::XMLDocument;
using platform::XMLElement;

HX_CLASS(ZEUIStyleDesign) {
    // The names enableDesign and designView must stay equal to the ones bindDesign binds and the
    // setters announce; a rename in one place alone cuts the link to the service.
    c.declare({
        property("enableDesign", &ZEUIStyleDesign::enableDesign, &ZEUIStyleDesign::setEnableDesign),
        property(
            "designView", [](const ZEUIStyleDesign& d) { return d.designView(); },
            [](ZEUIStyleDesign& d, std::shared_ptr<platform::View> v) { d.setDesignView(v); }),
        property(
            "designType", [](const ZEUIStyleDesign& d) { return d.designType(); },
            [](ZEUIStyleDesign& d, std::string t) { d.setDesignType(std::move(t)); }),
        method("saveStyle:", [](ZEUIStyleDesign& d, std::string name) { return d.saveStyle(name); }),
    });
}

namespace {

// designType_ is compared with these exact strings. A type that matches none of them loads a bare
// dataSet element, which leaves the list without rows.
const std::string kObjectsTree = "objectstree";
const std::string kObjectStyle = "objectstyle";
const std::string kDataStyle = "datastyle";
const std::string kFrameStyle = "framestyle";

// The end comes from a search backwards, so text of blanks alone gives b at the end and e at the
// start; the b < e test turns that into an empty string. " a b " gives "a b", the inner blank
// kept.
std::string trimmed(const std::string& text) {
    const auto blank = [](unsigned char ch) { return std::isspace(ch) != 0; };
    auto b = std::find_if_not(text.begin(), text.end(), blank);
    auto e = std::find_if_not(text.rbegin(), text.rend(), blank).base();
    return b < e ? std::string(b, e) : std::string();
}

void showAlert(const std::string& informative) {
    platform::Alert alert;
    alert.setMessageText("提示");
    alert.setInformativeText(informative);
    alert.addButtonWithTitle("OK");
    alert.runModal();
}

// Full-width ASCII forms (U+FF01..U+FF5E) read as their ASCII letters; letters compare lower-cased.
// Returns the next folded code unit and advances.
uint32_t nextFolded(const std::string& s, size_t& i) {
    // 0xEF leads the three-byte UTF-8 forms from U+F000 to U+FFFF, and the size test keeps a
    // cut-off sequence from being read past the end. Full-width A is EF BC A1: 0xF000, 0xF00 and
    // 0x21 join to 0xFF21, which less 0xFF01 plus 0x21 is 0x41, returned as "a".
    const auto c0 = static_cast<unsigned char>(s[i]);
    if (c0 == 0xEF && i + 2 < s.size()) {
        const auto c1 = static_cast<unsigned char>(s[i + 1]), c2 = static_cast<unsigned char>(s[i + 2]);
        const uint32_t cp = ((c0 & 0x0Fu) << 12) | ((c1 & 0x3Fu) << 6) | (c2 & 0x3Fu);
        if (cp >= 0xFF01 && cp <= 0xFF5E) {
            i += 3;
            return uint32_t(std::tolower(int(cp - 0xFF01 + 0x21)));
        }
    }
    // Other multi-byte characters are handed out one byte at a time; UTF-8 bytes compared in order
    // still sort by code point.
    ++i;
    return uint32_t(std::tolower(c0));
}

// Walks both texts together, comparing digit runs by value and everything else by folded
// character. Zero means equal after folding, not identical: "A07" and "a7" give 0.
int naturalCompare(const std::string& a, const std::string& b) {
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (std::isdigit(static_cast<unsigned char>(a[i])) && std::isdigit(static_cast<unsigned char>(b[j]))) {
            size_t ie = i, je = j;
            while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ++ie;
            while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) ++je;
            // Leading zeros are skipped but the last digit stays, so "000" is compared as "0" and
            // a run is not left empty.
            size_t is = i, js = j;
            while (is + 1 < ie && a[is] == '0') ++is;
            while (js + 1 < je && b[js] == '0') ++js;
            // Without leading zeros the longer run is the larger number, and runs of equal length
            // compare as text. "item2" against "item10" is length 1 against 2, so item2 comes
            // first, and no run is long enough to overflow an integer.
            if (ie - is != je - js) return ie - is < je - js ? -1 : 1;
            if (int c = a.compare(is, ie - is, b, js, je - js)) return c < 0 ? -1 : 1;
            i = ie, j = je;
            continue;
        }
        const uint32_t ca = nextFolded(a, i), cb = nextFolded(b, j);
        if (ca != cb) return ca < cb ? -1 : 1;
    }
    // One text is used up: the one with something left sorts later, so "color" comes before
    // "colors".
    if (i < a.size()) return 1;
    if (j < b.size()) return -1;
    return 0;
}

// Null for a null view and for a view that is not a ZEUIPage, so callers test the sheet alone.
std::shared_ptr<widgets::ZEWStyleSheet> pageSheet(const std::shared_ptr<widgets::ZEUIView>& view) {
    auto p = std::dynamic_pointer_cast<page::ZEUIPage>(view);
    return p ? p->wstylesheet : nullptr;
}

}  // namespace

bool ZEUIStyleDesign::styleKeyLess(const std::string& a, const std::string& b) {
    // A natural tie is broken by the raw bytes, which gives std::sort a definite order for keys
    // such as "Color" and "color" ("C" is 0x43, "c" is 0x63).
    if (int c = naturalCompare(a, b)) return c < 0;
    return a < b;
}

ZEUIStyleDesign::ZEUIStyleDesign() {
    // Kept as a weak pointer: this widget does not prolong the service's life, and each use locks
    // it and copes with null.
    design_ = ZEDesign::shared();
    // The list joins in onInitialize, once the widget is shared.
    styleListView_ = std::make_shared<ZEUIStyleListView>();
}

// The bindings were given references to this widget, so their observations have to end before it
// goes.
ZEUIStyleDesign::~ZEUIStyleDesign() { unBindDesign(); }

// May run again without harm: the list is added once, the blocks are set once, and bindDesign
// returns while bindings exist.
void ZEUIStyleDesign::onInitialize() {
    ZEUIView::onInitialize();
    if (!styleListView_->superview()) addSubview(styleListView_);
    if (!styleListView_->stateChanged) {
        // This widget owns the list and the list owns the blocks; a strong pointer in them would
        // form a cycle that keeps both alive.
        std::weak_ptr<ZEUIStyleDesign> weak = std::static_pointer_cast<ZEUIStyleDesign>(shared_from_this());
        styleListView_->stateChanged = [weak](ZEUIStyleListView& list) {
            if (auto self = weak.lock()) self->styleListViewStateChange(list);
        };
        styleListView_->sizeChanged = [weak](ZEUIStyleListView&) {
            if (auto self = weak.lock()) self->layoutChilds();
        };
    }
    layoutChilds();
    bindDesign();
}

std::shared_ptr<platform::Object> ZEUIStyleDesign::bindObjNameForName(const std::string& name) {
    if (name == "design") return design_.lock();
    // A widget without a name counts as named "", so an empty name finds it.
    if (name == this->name().value_or("")) return shared_from_this();
    return nullptr;
}

void ZEUIStyleDesign::bindDesign() {
    if (!bindInfoArr_.empty()) return;
    const std::string self = name().value_or("");
    // Each pair is the service's property, then this widget's: "designObject|designView" splits at
    // index 12 and ties designObject to designView.
    for (const char* pair : {"enableDesign|enableDesign", "designObject|designView"}) {
        const std::string text = pair;
        const size_t bar = text.find('|');
        auto info = std::make_shared<widgets::ZEPropertyBindInfo>("design", text.substr(0, bar), self,
                                                                  text.substr(bar + 1));
        info->setTwoWay(true);
        // Resolved directly: a widget itself named "design" still binds to the service.
        auto src = design_.lock();
        // The info is kept even when the service is gone and nothing is observed; bindDesign then
        // does nothing more until unBindDesign empties the array.
        if (src) info->observe(*src, *this);
        bindInfoArr_.push_back(std::move(info));
    }
}

void ZEUIStyleDesign::unBindDesign() {
    for (auto& info : bindInfoArr_) info->endObservations();
    bindInfoArr_.clear();
}

void ZEUIStyleDesign::setEnableDesign(bool on) {
    // With a two-way binding the value can come back from the other side; an equal value stops
    // here without a second announcement.
    if (on == enableDesign_) return;
    willChangeValueForKey("enableDesign");
    enableDesign_ = on;
    didChangeValueForKey("enableDesign");
}

// Views are compared by identity. Rows reload after the change is announced, and a null view, or
// one that is not a widget, leaves the present rows standing because reLoadDataSource returns
// early.
void ZEUIStyleDesign::setDesignView(const std::shared_ptr<platform::View>& view) {
    if (view == designView_) return;
    willChangeValueForKey("designView");
    designView_ = view;
    didChangeValueForKey("designView");
    reLoadDataSource();
}

void ZEUIStyleDesign::setDesignType(std::string type) {
    if (type == designType_) return;
    willChangeValueForKey("designType");
    designType_ = std::move(type);
    didChangeValueForKey("designType");
    // The page remembered from the last view choice still applies, so the rows are rebuilt for it
    // without going through reLoadDataSource.
    loadDataSource();
}

// The sheet that row edits are written to. Null when the service, the page or its sheet is
// missing; the rows then refuse to write.
std::shared_ptr<widgets::ZEWStyleSheet> ZEUIStyleDesign::sheetForDesign() const {
    if (designType_ == kFrameStyle) {
        auto d = design_.lock();
        return d ? d->frameWSStyle() : nullptr;
    }
    return pageSheet(designPageView_.lock());
}

void ZEUIStyleDesign::reLoadDataSource() {
    auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(designView_);
    if (!view) return;
    auto page = view->page();
    // On an unchanged page the rows still hold, and at most the selection moves. Object style is
    // left out because its rows belong to the widget and not to the page. The test for a non-null
    // page matters: an expired designPageView_ also locks to null and would otherwise match a view
    // without a page.
    if (designType_ != kObjectStyle && page && page == designPageView_.lock()) {
        localDesignView();
        return;
    }
    designPageView_ = page;
    loadDataSource();
    // The selection can be placed only now, as localDesignView searches the rows just loaded.
    if (designType_ == kObjectsTree) localDesignView();
}

void ZEUIStyleDesign::loadDataSource() {
    if (!dataSource) setDataSource(std::make_shared<data::ZEDataSource>());
    if (!dataSet_) dataSet_ = std::make_shared<data::ZEDataSet>();
    // Old records go first, and the list gets its sheet before it loads, because rows copy the
    // list's style while they are filled.
    dataSet_->removeAllRecord();
    // Every load writes into the sheet of the design it shows.
    styleListView_->style = sheetForDesign();

    // Starts as an empty dataSet element, so a missing view still gives the loading step below a
    // valid root and clears the list.
    XMLDocument doc;
    doc.setRoot("dataSet");
    if (auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(designView_)) {
        auto page = designPageView_.lock();
        if (designType_ == kObjectsTree) doc = makeObjectsTreeXMLNodeForView(page);
        else if (designType_ == kObjectStyle) doc = makeObjectStyleXMLNodeForView(view);
        else if (designType_ == kDataStyle) doc = makeDataStyleXMLNodeForView(page);
        else if (designType_ == kFrameStyle) doc = makeFrameStyleXMLNodeForView(page);
    }
    dataSet_->loadFromXmlNode(doc.root());
    dataSet_->addDataSource(dataSource);
    // On the first load, setting the source makes the list load through its propertyDidChange.
    // Later the list already holds this same source, so it is told to reload and lay out directly.
    if (styleListView_->dataSource == dataSource) {
        styleListView_->loadFromDataSource(dataSource);
        styleListView_->layoutChilds();
    } else {
        styleListView_->setDataSource(dataSource);
    }
    layoutChilds();
}

XMLDocument ZEUIStyleDesign::makeObjectsTreeXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page) {
    XMLDocument doc;
    XMLElement root = doc.setRoot("dataSet");
    root.setAttribute("type", "objectstree");
    // A page without subviews gets level -1, which the row takes as no indent and no arrow;
    // otherwise the page is level 0 and its children start at 1.
    if (page) makeObjectTreeXMLNodeForView(*page, page->subviews().empty() ? -1 : 0, root);
    return doc;
}

// Adds the view's row before those of its children, the order the list needs to find a group by
// level alone. A page holding A (which holds B) and C gives levels 0, 1, 2, 1 and child counts 2,
// 1, 0, 0.
void ZEUIStyleDesign::makeObjectTreeXMLNodeForView(widgets::ZEUIView& view, int64_t level, XMLElement& root) {
    XMLElement item = root.appendChild("dataItem");
    const std::string name = view.name().value_or("");
    item.setAttribute("itemType", "stylelabel");
    item.setAttribute("title", name);
    item.setAttribute("objName", name);
    item.setAttribute("horalign", "0");
    item.setAttribute("_level", std::to_string(level));
    int64_t children = 0;
    for (const auto& sub : view.subviews()) {
        // A subview that is not a widget is passed over together with whatever lies below it, and
        // is not counted.
        if (auto widget = std::dynamic_pointer_cast<widgets::ZEUIView>(sub)) {
            makeObjectTreeXMLNodeForView(*widget, level + 1, root);
            ++children;
        }
    }
    item.setAttribute("_childCount", std::to_string(children));
    item.setAttribute("_expend", "YES");
}

// Adds a group row for one sheet entry and below it a row for each of its keys. A missing view,
// sheet or entry, or an empty entry, adds nothing, so callers may try names that need not exist.
void ZEUIStyleDesign::addItemsFor(const std::string& entryName, XMLElement& root) {
    auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(designView_);
    if (!view) return;
    auto sheet = pageSheet(view->page());
    if (!sheet) return;
    auto entry = sheet->wssDictionaryForName(entryName);
    if (!entry || entry->empty()) return;
    const std::string alias = page::ZERegisterWidgets::getInstance().getWidgetAliasForClassName(view->className());
    auto design = design_.lock();

    XMLElement group = root.appendChild("dataItem");
    group.setAttribute("itemType", "stylelabel");
    group.setAttribute("horalign", "0");
    group.setAttribute("title", "::" + entryName);
    group.setAttribute("styleTag", entryName);

    std::vector<std::string> keys;
    keys.reserve(entry->size());
    for (const auto& [key, value] : *entry) keys.push_back(key);
    // Rows follow styleKeyLess and not the dictionary's own order, so the list reads the same
    // after a reload.
    std::sort(keys.begin(), keys.end(), styleKeyLess);
    for (const std::string& key : keys) {
        // The description for this widget alias and key picks the row's kind and caption; without
        // one the row is a "styleitem" with an empty caption.
        auto info = design ? design->wsstyleinfo().descForClass(alias, key) : nullptr;
        std::string value = entry->find(key)->second;
        // Values that read as a colour are shown as upper-case hex whatever their spelling in the
        // sheet; others stay as written.
        if (auto color = platform::coding::color(value)) {
            value = platform::coding::colorToHexString(*color);
            std::transform(value.begin(), value.end(), value.begin(),
                           [](unsigned char ch) { return char(std::toupper(ch)); });
        }
        XMLElement row = root.appendChild("dataItem");
        row.setAttribute("_level", "1");
        row.setAttribute("itemType", info ? info->type : std::string("styleitem"));
        row.setAttribute("title", info ? info->caption : std::string());
        row.setAttribute("key", key);
        row.setAttribute("value", value);
        // Names the entry an edit of this row is written back to.
        row.setAttribute("styleTag", entryName);
    }
    // Level 0 above rows of level 1 is what lets the group's arrow fold them.
    group.setAttribute("_level", "0");
    group.setAttribute("_childCount", std::to_string(keys.size()));
    group.setAttribute("_expend", "YES");
}

XMLDocument ZEUIStyleDesign::makeDataStyleXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page) {
    XMLDocument doc;
    XMLElement root = doc.setRoot("dataSet");
    root.setAttribute("type", "datastyle");
    if (page)
        for (const char* name : {"data", "thumbcell", "listview.thumbcell", "userstockreport.thumbcell",
                                 "ledpagetable.thumbcell"})
            addItemsFor(name, root);
    return doc;
}

XMLDocument ZEUIStyleDesign::makeFrameStyleXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page) {
    XMLDocument doc;
    XMLElement root = doc.setRoot("dataSet");
    root.setAttribute("type", "objectstree");
    styleListView_->style = sheetForDesign();
    if (page)
        for (const char* name : {"frame.title", "frame.tab", "frame.keyboardgenius", "frame.dockview"})
            addItemsFor(name, root);
    return doc;
}

XMLDocument ZEUIStyleDesign::makeObjectStyleXMLNodeForView(const std::shared_ptr<platform::View>& view) {
    XMLDocument doc;
    XMLElement root = doc.setRoot("dataSet");
    auto widget = std::dynamic_pointer_cast<widgets::ZEUIView>(view);
    if (!widget) return doc;
    XMLElement header = root.appendChild("dataItem");
    header.setAttribute("itemType", "stylelabel");
    header.setAttribute("title", widget->name().value_or("") + "(" + widget->className() + ")");
    header.setAttribute("horalign", "1");
    // Without a page there is no sheet to read, so the header row stands alone.
    if (!widget->page()) return doc;
    addItemsFor(widget->name().value_or(""), root);
    std::string path;
    // Each tag is put in front of the path so far, and every step is looked up: tags a, b, c try
    // "a", "b.a" and "c.b.a".
    for (const std::string& tag : widgets::ZEWStyleSheet::tagPathForView(*widget)) {
        path = path.empty() ? tag : tag + "." + path;
        addItemsFor(path, root);
    }
    // Labels may also have entries for their text cell, looked up by tag and by name.
    if (dynamic_cast<controls::ZEUILabel*>(widget.get())) {
        addItemsFor(widget->tagname().value_or("") + ".textcell", root);
        addItemsFor(widget->name().value_or("") + ".textcell", root);
    }
    return doc;
}

// Selects the first row bearing the view's name; without a match the selection stays. The row's
// report returns through styleListViewStateChange, where setDesignView stops if the name leads to
// the same view.
void ZEUIStyleDesign::localDesignView() {
    if (designType_ != kObjectsTree || !designView_) return;
    auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(designView_);
    const std::string name = view ? view->name().value_or("") : std::string();
    for (const auto& item : styleListView_->items()) {
        auto objName = item->valueForKeyFromData("objName");
        if (objName && *objName == name) {
            styleListView_->setCurrentItem(item);
            return;
        }
    }
}

void ZEUIStyleDesign::styleListViewStateChange(ZEUIStyleListView& list) {
    // In the other designs rows stand for style entries, so picking one must not change the design
    // view.
    if (designType_ != kObjectsTree) return;
    std::shared_ptr<platform::View> chosen;
    auto page = designPageView_.lock();
    if (auto item = list.currentItem(); item && page) {
        if (auto objName = item->valueForKeyFromData("objName")) chosen = widgets::viewWithName(*page, *objName);
    }
    // Null when there is no current row, the page is gone or the row has no objName; the design
    // view is then cleared while the rows stay.
    setDesignView(chosen);
}

void ZEUIStyleDesign::layoutChilds() {
    const int64_t listHeight = styleListView_->height;
    styleListView_->setFrame(Rect(0, 0, bounds().width(), double(listHeight)));
    // Read again because a new width makes the list lay itself out in setFrame, which can change
    // its height and re-enter this method through sizeChanged.
    height = styleListView_->height;
    if (height == laidOutHeight_) return;
    // Stored before the scroll view is told, so a layout it sets off ends at the test above. The
    // initial -1 lets the first height through.
    laidOutHeight_ = height;
    if (auto scroll = std::dynamic_pointer_cast<containers::ZEUIScrollView>(superview()))
        scroll->upDateLayoutInfo(name().value_or(""), std::to_string(height));
}

void ZEUIStyleDesign::setFrame(const Rect& frame) {
    // Compared before the base call replaces the frame. Height is left out because it follows from
    // the rows.
    const bool widthChanged = frame.width() != this->frame().width();
    ZEUIView::setFrame(frame);
    if (widthChanged) styleListView_->setFrame(Rect(0, 0, bounds().width(), double(styleListView_->height)));
}

// Checks run from the view to the name to the sheet, and nothing is written until they pass. A
// missing view or page sheet returns false without an alert; the name checks and a failed write
// show one.
bool ZEUIStyleDesign::saveStyle(const std::string& rawName) {
    auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(designView_);
    if (!view) return false;
    const std::string name = trimmed(rawName);
    if (name.empty()) {
        showAlert("样式名称不能为空");
        return false;
    }
    if (!widgets::isSafeStyleName(name)) {
        showAlert("样式名称不能包含路径分隔符、“..”或控制字符");
        return false;
    }
    auto sheet = pageSheet(view->page());
    if (!sheet) return false;
    if (!sheet->saveForStyleName(name, true)) {
        HXLOG("保存样式文件失败:{}", name);
        showAlert("保存样式文件失败:" + name);
        return false;
    }
    HXLOG("保存样式文件:{}", name);
    return true;
}

}  // namespace devtools
