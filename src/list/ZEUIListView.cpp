// The list view's core (the quote list and every page list): its class registration and construction,
// properties, saved column state, initialisation and layout, and its columns. Data, cells, drawing,
// rows, keys, mouse, menus and export live in the other ZEUIListView*.cpp files.
// Sections: registration and construction; properties; saved column state; initialisation and
// layout; columns; the header's reports.
#include "list/ZEUIListView.h"

#include <algorithm>
#include <cmath>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "page/ZEListener.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace list {

using platform::Color;
using platform::Rect;
using platform::Value;
using platform::XMLElement;
using ColumnRef = ZEUIListView::ColumnRef;

namespace {

// The zoom step is kept per user only for a list that can zoom on a page of a non-zero type.
bool zoomIsSaved(const platform::Object& object) {
    // The static_cast does no type check, so this predicate belongs only on a property registered
    // by ZEUIListView itself. Any other object would be read as a list.
    auto& list = const_cast<ZEUIListView&>(static_cast<const ZEUIListView&>(object));
    if (!list.canZoom()) return false;
    auto pageView = std::dynamic_pointer_cast<widgets::ZEUIView>(list.page());
    if (!pageView) return false;
    // The page type is read by key, so the page's class need not be known here. A page that is no
    // ZEUIView, a pageType that is not a number and a pageType of 0 all give false, and the step
    // is then left out of the saved state.
    const Value pageType = pageView->valueForKey("pageType");
    return pageType.isNumber() && pageType.intValue() != 0;
}

}  // namespace

// Binds the names used by markup, saved state and page scripts to the list. An entry given as a
// member pointer writes the field directly, with no further effect. An entry given as a pair of
// lambdas goes through a setter, because that value has caches, the header or another field to
// keep in step. When a field gains such a side effect, its entry has to change from the first form
// to the second.
HX_CLASS(ZEUIListView) {
    c.declare({
        property(
            "datamodel", [](ZEUIListView& l) { return l.datamodel(); },
            [](ZEUIListView& l, const std::string& n) { l.setDatamodel(n); }),
        property("type", &ZEUIListView::type),
        property("displaymode", &ZEUIListView::displaymode),
        property("transposed", &ZEUIListView::transposed),
        property("headercolumns", &ZEUIListView::headercolumns),
        property(
            "lockcolumns", [](ZEUIListView& l) { return l.lockcolumns(); },
            [](ZEUIListView& l, uint64_t n) { l.setLockcolumns(n); })
            .saved(),
        property("lockgroups", &ZEUIListView::lockgroups),
        property(
            "groupRows", [](ZEUIListView& l) { return l.groupRows(); },
            [](ZEUIListView& l, int64_t n) { l.groupRowsSet = n; }),
        property("multilevel", &ZEUIListView::multilevel),
        readonly("levelcolwidth", [](ZEUIListView& l) { return l.levelcolwidth; }),
        property("leveliconsize", &ZEUIListView::leveliconsize),
        property("dynamicheader", &ZEUIListView::dynamicheader),
        property("dynamicheaderDone", &ZEUIListView::dynamicheaderDone),
        property("allowsort", &ZEUIListView::allowsort),
        property("threesort", &ZEUIListView::threesort),
        property("sortfield", &ZEUIListView::sortfield),
        property("sorttype", &ZEUIListView::sorttype),
        property("orderby", &ZEUIListView::orderby),
        property("formatDivisor", &ZEUIListView::formatDivisor),
        property("formatDivisorUnit", &ZEUIListView::formatDivisorUnit),
        property(
            "formatDecimalDigits", [](ZEUIListView& l) { return l.formatDecimalDigits(); },
            [](ZEUIListView& l, int64_t n) { l.setFormatDecimalDigits(n); }),
        property(
            "currentpath", [](ZEUIListView& l) { return l.currentpath; },
            [](ZEUIListView& l, const std::optional<std::string>& p) { l.setCurrentpath(p); }),
        readonly("currentcaption", [](ZEUIListView& l) { return l.currentcaption; }),
        property("preDate", &ZEUIListView::preDate),
        property(
            "fontsize", [](ZEUIListView& l) { return l.fontsize(); },
            [](ZEUIListView& l, double s) { l.setFontsize(s); }),
        property(
            "headerfontsize", [](ZEUIListView& l) { return l.headerfontsize(); },
            [](ZEUIListView& l, double s) { l.setHeaderfontsize(s); }),
        property(
            "rowheight", [](ZEUIListView& l) { return l.rowheight(); },
            [](ZEUIListView& l, int64_t h) { l.setRowheight(h); }),
        property(
            "rowspace", [](ZEUIListView& l) { return l.rowspace; },
            [](ZEUIListView& l, int64_t s) { l.setRowspace(s); }),
        property("autorowheight", &ZEUIListView::autorowheight),
        property("endspacelines", &ZEUIListView::endspacelines),
        property("allowzoom", &ZEUIListView::allowzoom),
        property(
            "zoomstep", [](ZEUIListView& l) { return l.zoomstep; },
            [](ZEUIListView& l, double s) { l.setZoomstep(s); })
            .saved(&zoomIsSaved),
        readonly("isZooming", [](ZEUIListView& l) { return l.isZooming; }),
        readonly("hasZoom", [](ZEUIListView& l) { return l.hasZoom(); }),
        property("hideheader", &ZEUIListView::hideheader),
        property("adjustcolumn", &ZEUIListView::adjustcolumn),
        property("candragcolumn", &ZEUIListView::candragcolumn),
        property("proportionwidth", &ZEUIListView::proportionwidth),
        property("titlecenter", &ZEUIListView::titlecenter),
        property("caption", &ZEUIListView::caption),
        property("containertype", &ZEUIListView::containertype),
        property("multiselect", &ZEUIListView::multiselect),
        property(
            "cursorrow", [](ZEUIListView& l) { return l.cursorrow(); },
            [](ZEUIListView& l, int64_t r) { l.setCursorrow(r); }),
        property(
            "cursorcolumn", [](ZEUIListView& l) { return l.cursorcolumn(); },
            [](ZEUIListView& l, int64_t col) { l.setCursorcolumn(col); }),
        property("defaultcursorrow", &ZEUIListView::defaultcursorrow),
        property(
            "rowkey", [](ZEUIListView& l) { return l.rowkey(); },
            [](ZEUIListView& l, const std::optional<std::string>& k) { l.setRowkey(k); }),
        readonly("cursorrowdata", [](ZEUIListView& l) { return l.cursorrowdata(); }),
        property("killfocusshowcursor", &ZEUIListView::killfocusshowcursor),
        property("willGotoRow", &ZEUIListView::willGotoRow),
        property("willselectcolname", &ZEUIListView::willselectcolname),
        property("willselectrowvalue", &ZEUIListView::willselectrowvalue),
        property("cursorrowscript", &ZEUIListView::cursorrowscript).script(),
        property(
            "backcolor", [](ZEUIListView& l) { return l.appearance().backcolor; },
            [](ZEUIListView& l, std::optional<Color> col) { l.setBackcolor(col); }),
        property(
            "backcolor2", [](ZEUIListView& l) { return l.backcolor2(); },
            [](ZEUIListView& l, std::optional<Color> col) { l.setBackcolor2(col); }),
        property("cursorrowbkcolor", &ZEUIListView::cursorrowbkcolor),
        property("cursorrowbkcolor2", &ZEUIListView::cursorrowbkcolor2),
        property("cursorrowfrcolor", &ZEUIListView::cursorrowfrcolor),
        property("multirowbkcolor", &ZEUIListView::multirowbkcolor),
        property("multirowbordercolor", &ZEUIListView::multirowbordercolor),
        property("lockbackcolor", &ZEUIListView::lockbackcolor),
        property("lockforecolor", &ZEUIListView::lockforecolor),
        property("lockdividerlinecolor", &ZEUIListView::lockdividerlinecolor),
        property("rowheaderbackcolor", &ZEUIListView::rowheaderbackcolor),
        property("rowheaderforecolor", &ZEUIListView::rowheaderforecolor),
        property("rowheaderlinecolor", &ZEUIListView::rowheaderlinecolor),
        property("sliderowMode", &ZEUIListView::sliderowMode),
        property("slidecolor", &ZEUIListView::slidecolor),
        property("draglinecolor", &ZEUIListView::draglinecolor),
        property("grouplinecolor", &ZEUIListView::grouplinecolor),
        property("groupbackcolor2", &ZEUIListView::groupbackcolor2),
        property("gridlinecolumn", &ZEUIListView::gridlinecolumn),
        property("gridlinerow", &ZEUIListView::gridlinerow),
        property("gridlinecolor", &ZEUIListView::gridlinecolor),
        property("rowlinecolor", &ZEUIListView::rowlinecolor),
        property("rowlinespace", &ZEUIListView::rowlinespace),
        property("rowlinetype", &ZEUIListView::rowlinetype),
        property(
            "remindMode", [](ZEUIListView& l) { return l.remindMode(); },
            [](ZEUIListView& l, const std::string& t) { l.setRemindMode(t); }),
        property(
            "remindArea", [](ZEUIListView& l) { return l.remindArea(); },
            [](ZEUIListView& l, const std::string& t) { l.setRemindArea(t); }),
        property("remindmode", &ZEUIListView::remindmode),
        property("remindarea", &ZEUIListView::remindarea),
        property("remindFieldName", &ZEUIListView::remindFieldName),
        property("useselecttext", &ZEUIListView::useselecttext),
        property("selecttextbackcolor", &ZEUIListView::selecttextbackcolor),
        property("selecttextforecolor", &ZEUIListView::selecttextforecolor),
        property("treenodebackcolor", &ZEUIListView::treenodebackcolor),
        property("treeleafbackcolor", &ZEUIListView::treeleafbackcolor),
        property("treelevelbackcolor", &ZEUIListView::treelevelbackcolor),
        property("drawblank", &ZEUIListView::drawblank),
        property("allowscroll", &ZEUIListView::allowscroll),
        property("autohidescroll", &ZEUIListView::autohidescroll),
        property("linestepping", &ZEUIListView::linestepping),
        property("pagekeytodownup", &ZEUIListView::pagekeytodownup),
        property("allowblankmenu", &ZEUIListView::allowblankmenu),
        property("dblclickactive", &ZEUIListView::dblclickactive),
        property("candragrow", &ZEUIListView::candragrow),
        property("allowedit", &ZEUIListView::allowedit),
        property("insertRow", &ZEUIListView::insertRow),
        property("editrow", &ZEUIListView::editrow),
        property("treecheck", &ZEUIListView::treecheck),
        property("treewholerow", &ZEUIListView::treewholerow),
        property("ondataerror", &ZEUIListView::ondataerror).script(),
        property("ondatasuccess", &ZEUIListView::ondatasuccess).script(),
        readonly("numberOfColumns", [](ZEUIListView& l) { return l.numberOfColumns(); }),
        readonly("numberOfRows", [](ZEUIListView& l) { return l.numberOfRows(); }),
        readonly("pageDataRows", [](ZEUIListView& l) { return l.pageDataRows(); }),
        readonly("firstVisibleGroup", [](ZEUIListView& l) { return l.firstVisibleGroup(); }),
        readonly("selectedRowsToString", [](ZEUIListView& l) { return l.selectedRowsToString(); }),
        readonly("allowRowDragging", [](ZEUIListView& l) { return l.allowRowDragging(); }),
        property(
            "firstVisibleRow", [](ZEUIListView& l) { return l.firstVisibleRow(); },
            [](ZEUIListView& l, int64_t r) { l.setFirstVisibleRow(r); }),
        property(
            "lastVisibleRow", [](ZEUIListView& l) { return l.lastVisibleRow(); },
            [](ZEUIListView& l, int64_t r) { l.setLastVisibleRow(r); }),
        readonly("isTree", [](ZEUIListView& l) { return l.isTree(); }),
        readonly("isQuoteTree", [](ZEUIListView& l) { return l.isQuoteTree(); }),
        readonly("beginQueryRow", [](ZEUIListView& l) { return l.beginQueryRow(); }),
        readonly("endQueryRow", [](ZEUIListView& l) { return l.endQueryRow(); }),
        readonly("beginQueryCol", [](ZEUIListView& l) { return l.beginQueryCol(); }),
        readonly("endQueryCol", [](ZEUIListView& l) { return l.endQueryCol(); }),
        readonly("bodyframe", [](ZEUIListView& l) { return l.bodyframe(); }),
        readonly("isEditing", [](ZEUIListView& l) { return l.isEditing(); }),
        readonly("cacheRequestPage", [](ZEUIListView& l) { return l.cacheRequestPage(); }),
        readonly("headerView", [](ZEUIListView& l) { return l.headerView(); }),
        method("didScrollKnob:toPos:", [](ZEUIListView& l, std::shared_ptr<xbase::XScroller> s,
                                          double pos) { l.didScrollKnob(s.get(), pos); }),
        method("addColumnWithName:withCaption:",
               [](ZEUIListView& l, const std::string& n, const std::string& cap) {
                   // Calls the list's method and not the header's, so a script's name is
                   // lowercased and the data source's attach flag for that field is set too.
                   return l.addColumnWithName(n, cap);
               }),
        method("insertColumnAtIndex:withName:withCaption:",
               [](ZEUIListView& l, int64_t i, const std::string& n, const std::string& cap) {
                   return l.insertColumnAtIndex(i, n, cap);
               }),
        method("removeColumnWithName:", &ZEUIListView::removeColumnWithName),
        method("columnWithName:", &ZEUIListView::columnWithName),
        method("columnWithIndex:", &ZEUIListView::columnWithIndex),
        method("getQueryFieldNames", &ZEUIListView::getQueryFieldNames),
        method("cancelCursorRow", &ZEUIListView::cancelCursorRow),
        method("cancelSelectedRows", &ZEUIListView::cancelSelectedRows),
        method("cursorrowDataForField:", &ZEUIListView::cursorrowDataForField),
        method("scrollToBegin", &ZEUIListView::scrollToBegin),
        method("scrollToEnd", &ZEUIListView::scrollToEnd),
        method("flashLayout", &ZEUIListView::flashLayout),
        // Zoom, the transposed layout, formats and the column sets page scripts edit.
        method("zoom:", &ZEUIListView::zoom),
        method("transposeLayout:", &ZEUIListView::transposeLayout),
        method("resetFormat", &ZEUIListView::resetFormat),
        method("copyColumnsToDataSet:excludeHiddenColumn:",
               [](ZEUIListView& l, std::shared_ptr<data::ZEDataSet> set, bool exclude) {
                   // A script can pass nothing here. The list's method takes a reference, so a
                   // null set has to be turned away before it is dereferenced.
                   if (set) l.copyColumnsToDataSet(*set, exclude);
               }),
        method("restoreColumnsToDataSet:",
               [](ZEUIListView& l, std::shared_ptr<data::ZEDataSet> set) {
                   if (set) l.restoreColumnsToDataSet(*set);
               }),
        method("rebuildHeaderColumnsWithDataSource:",
               [](ZEUIListView& l, std::shared_ptr<data::ZEDataSource> source) {
                   if (source) l.rebuildHeaderColumnsWithDataSource(*source);
               }),
        method("reverttoDefault", &ZEUIListView::reverttoDefault),
        method("getFieldNameAtColumn:", &ZEUIListView::getFieldNameAtColumn),
        // The export of every row of the list's query (or a range) into a file the script names.
        method("exportData:withFileType:", &ZEUIListView::exportData),
        method("exportDataExt:withFileType:fromRow:toRow:", &ZEUIListView::exportDataExt),
        method("copy:", &ZEUIListView::copy),
    });
}

// The header must exist before setHeaderfontsize, setLockcolumns or any other call that forwards
// to it. Links back to the list (the delegates, the list body, the scroll views) wait for
// onInitialize, because shared_from_this cannot be used before a shared_ptr owns the object.
ZEUIListView::ZEUIListView() {
    setTagname(std::string("listview"));
    // The font takes the size the appearance already holds, or 14 when that is zero or less.
    // setFontsize below then resizes this font, and it would leave the font empty if none were set
    // here.
    appearance().font =
        platform::Font("Helvetica Neue", appearance().fontsize > 0 ? appearance().fontsize : 14);
    // A list takes the keyboard: a click on it makes it first responder, so its keys and cursor work.
    widgets::setCanFocus(*this, true);
    headerOwner_ = std::make_shared<ZEUIListHeaderView>();
    headerView_ = headerOwner_;
    headerOwner_->acceptmousemove = true;
    setFontsize(14);
    setHeaderfontsize(14);
    // Derived from the font size, so it follows setFontsize: 14 * 1.7 = 23.8, cut to 23 points.
    setRowheight(int64_t(appearance().fontsize * 1.7));
    zoomRowHeight_ = rowheight_;
    const Color grey8(0.8, 0.8, 0.8);
    cursorrowbkcolor = grey8;
    multirowbkcolor = grey8;
    // Written to the field directly and not through setBackcolor2, so backcolor2Set_ is not raised
    // and recomputeOddEven can still tell this default from a colour someone chose.
    backcolor2_ = Color(246 / 255.0, 246 / 255.0, 246 / 255.0);
    oddevenBackcolor_ = true;
    slidecolor = grey8;
    grouplinecolor = Color::grayColor();
    gridlinecolor = Color::grayColor();
    rowlinecolor = Color::redColor();
    rowlinetype = std::make_shared<widgets::ZELineType>(uint8_t(1));
    rowheaderforecolor = Color::blackColor();
    verticalScroller_ = std::make_shared<xbase::XScroller>();
    horizontalScroller_ = std::make_shared<xbase::XScroller>();
    horizontalScroller_->scrollerType = xbase::XScroller::kHorizontal;
    // Going through the setters fills both the text that the property returns and the numeric
    // code: "border" gives remindmode 1 and "cell" gives remindarea 0.
    setRemindMode("border");
    setRemindArea("cell");
    registerRowDragTypes();
    selecttextbackcolor = Color(180 / 255.0, 0.1, 0.1);
    selecttextforecolor = Color::whiteColor();
}

ZEUIListView::~ZEUIListView() = default;

// ---- properties

void ZEUIListView::setDatamodel(const std::string& name) {
    // Switching to the present name does nothing, which is why onInitialize empties datamodel_
    // before it calls this for the first load. The status is saved before the name changes, so
    // that columns, sort and parameters go to the model being left and not to the one being
    // entered.
    if (name == datamodel_) return;
    auto provider = dataProvider();
    saveCurrentDataModelStatus();
    datamodel_ = name;
    auto model = currentDataModel();
    // When no model is found the new name stays in place, but the columns, sort and listeners of
    // the former model are left as they were and no layout is run.
    if (!model) return;
    setLockcolumns(model->lockcolumns);
    // The list keeps its own sort when the model has no sort field. The sort type is made as a new
    // object, so that a later change of the list's sort does not reach into the model; a model
    // without a type gives flag 0.
    if (allowsort && model->sortfield && !model->sortfield->empty()) {
        sortfield = model->sortfield;
        sorttype =
            std::make_shared<widgets::ZESortType>(model->sorttype ? model->sorttype->sortflag : int8_t(0));
    }
    // These run before buildColumns because it reads properties such as transposed and
    // displaymode. They also run after the lock count and sort above, so an entry for one of those
    // properties replaces the value just taken from the model.
    if (const auto& others = model->otherPropertys())
        for (const auto& [prop, text] : *others) widgets::setPropertyValue(*this, Value(text), prop);
    if (model->xmlNode()) buildColumns(model->xmlNode()->root());
    // The parameters follow the XML so that values saved from an earlier visit are put over
    // whatever the XML loads. hasSqlParameters is raised by saveCurrentDataModelStatus, so a model
    // that has not been saved yet adds nothing here.
    if (provider && model->xmlSDB()) {
        provider->loadFromXML(model->xmlSDB()->root());
        if (model->hasSqlParameters)
            for (const auto& [key, value] : model->sqlParameters) provider->setSQLModelParamValue(value, key);
    }
    // Has to come after buildColumns, since the marks sit on the header's leaf items and those
    // have just been replaced.
    if (allowsort) headerOwner_->refreshLeafItemSortStatus();
    switchDataModelListener();
    flashLayout();
}

uint64_t ZEUIListView::lockcolumns() const {
    // The count is kept in the header alone, which lays out by it. A second copy in the list could
    // drift from it.
    return headerOwner_->lockcolumns;
}
void ZEUIListView::setLockcolumns(uint64_t n) {
    // Only stores the number. It starts no layout, so a caller that wants to see the new lock area
    // runs flashLayout afterwards, as setDatamodel does.
    headerOwner_->lockcolumns = n;
}

void ZEUIListView::setFormatDecimalDigits(int64_t digits) {
    // A negative count of digits is raised to 0.
    formatDecimalDigits_ = std::max<int64_t>(0, digits);
}

double ZEUIListView::fontsize() const {
    // The zoom step is added in points: a base of 14 with a step of 2 gives 16. The base in the
    // appearance stays unzoomed, so passing this result back to setFontsize while zoomed would
    // build the step into the base and count it twice.
    return appearance().fontsize + (hasZoom() ? zoomstep : 0);
}

void ZEUIListView::setFontsize(double size) {
    // Works on a copy, so the old font is still in the appearance when setAttribute gets both the
    // old and the new value. A list without a font gets only the new size.
    std::optional<platform::Font> font = appearance().font;
    if (font) font = font->withSize(size);
    setAttribute("fontsize", appearance().fontsize, size);
    setAttribute("font", appearance().font, std::move(font));
    // The zoomed row height is scaled by the font size, so a new size makes the cached height
    // stale. Zero tells rowheight() to work it out again.
    zoomRowHeight_ = 0;
}

double ZEUIListView::headerfontsize() const {
    return headerOwner_->fontsize();
}
void ZEUIListView::setHeaderfontsize(double size) {
    headerOwner_->setFontsize(size);
}

int64_t ZEUIListView::rowheight() const {
    // Without zoom the cached height is not looked at. The space between rows is part of the
    // result in both cases, so callers must not add rowspace themselves.
    if (!hasZoom()) return std::max<int64_t>(1, rowheight_ + rowspace);
    if (zoomRowHeight_ == 0 || isZooming) {
        const double s = appearance().fontsize;
        // Scales the row by the same ratio as the font. With a height of 23, no space, font size
        // 14 and step 2 this is 23 * 16 / 14 = 26.28, cut to 26. While isZooming is set it is
        // worked out at each call; otherwise the cache holds until a setter zeroes it. A font size
        // of zero or less takes the plain height, since it could not be divided by.
        zoomRowHeight_ =
            s > 0 ? int64_t(double(rowheight_ + rowspace) * (s + zoomstep) / s) : rowheight_ + rowspace;
    }
    // A row is never less than a point high: every row and slot count divides by it.
    return std::max<int64_t>(1, zoomRowHeight_);
}

void ZEUIListView::setRowheight(int64_t h) {
    // The clamp comes before the comparison, so 0 or a negative height counts as 1. The height is
    // also kept as the default, which buildColumns goes back to each time it loads a set of
    // columns.
    h = std::max<int64_t>(1, h);
    if (h == rowheight_) return;
    rowheight_ = h;
    defaultRowHeight_ = h;
}

void ZEUIListView::setRowspace(int64_t space) {
    rowspace = space;
    // The space is scaled together with the row, so the cached zoomed height includes the old
    // value and must be dropped.
    zoomRowHeight_ = 0;
}

void ZEUIListView::setZoomstep(double step) {
    zoomstep = step;
    zoomRowHeight_ = 0;
    // Hands the header its own stored base size again, so that it takes up the new step.
    // headerfontsize() would be the wrong source, as the header's reading is zoom-aware and the
    // step would become part of the base.
    headerOwner_->setFontsize(headerOwner_->appearance().fontsize);
}

void ZEUIListView::setRemindMode(const std::string& text) {
    remindModeText_ = text;
    // Text other than the two known words, empty text included, gives 0. The text itself is kept
    // as given in remindModeText_.
    remindmode = text == "bkgrnd" ? 2 : (text == "border" ? 1 : 0);
}

void ZEUIListView::setRemindArea(const std::string& text) {
    remindAreaText_ = text;
    remindarea = text == "row" ? 1 : 0;
}

void ZEUIListView::recomputeOddEven() {
    // Colours are all sRGB here, so they compare by value. backcolor2 keeps its grey default until set:
    // a backcolor set against the default turns stripes off, as a colour of another space compares.
    const auto& back = appearance().backcolor;
    // Stripes are on only when the two colours count as different. No colour on either side turns
    // them off; a colour on just one side turns them on. With both present and backcolor2 still at
    // its default they count as the same, whatever the values. Only when backcolor2 was set are
    // the values compared.
    bool same;
    if (!back && !backcolor2_)
        same = true;
    else if (!back || !backcolor2_)
        same = false;
    else if (!backcolor2Set_)
        same = true;
    else
        same = *back == *backcolor2_;
    oddevenBackcolor_ = !same;
}

void ZEUIListView::setBackcolor(OptColor color) {
    // The appearance's setter runs only when setAttribute reports true, while the stripes are
    // worked out again either way.
    if (setAttribute("backcolor", appearance().backcolor, color)) appearance().setBackcolor(*this, color);
    recomputeOddEven();
}

void ZEUIListView::setBackcolor2(OptColor color) {
    backcolor2_ = color;
    // Raised for an empty colour as well: clearing backcolor2 is a choice too, and from then on
    // the constructor's default no longer counts.
    backcolor2Set_ = true;
    recomputeOddEven();
}

// The column count is asked first: the class is looked up by name.
bool ZEUIListView::isTree() const {
    // dictCells_ has an entry per column name. buildColumns empties it, so isTree and isQuoteTree
    // both answer false from then until flashLayout has rebuilt the cells.
    return dictCells_.size() == 1 && !firstColumnCells_.empty() &&
           firstColumnCells_[0]->isKindOfClass("ZETreeNodeCell");
}

bool ZEUIListView::isQuoteTree() const {
    // Differs from isTree only in the number of columns, so the two cannot both be true: one
    // column makes a tree, two or more with a tree node in the first make a quote tree.
    return dictCells_.size() > 1 && !firstColumnCells_.empty() &&
           firstColumnCells_[0]->isKindOfClass("ZETreeNodeCell");
}

uint64_t ZEUIListView::attachFieldFlag() const {
    return dataSource ? dataSource->attachFieldFlag() : 0;
}

void ZEUIListView::setDelegate(const std::shared_ptr<ZEUIListViewDelegate>& d) {
    delegate_ = d;
    // The delegate is asked once for each of the 13 method bits (0 to 12) and the answers are
    // kept. A delegate whose answers change later has to be set again. Setting none leaves the
    // flags at 0.
    delegateFlags_ = 0;
    if (!d) return;
    for (int bit = 0; bit <= 12; ++bit) {
        auto m = static_cast<ZEUIListViewDelegate::Method>(1 << bit);
        if (d->respondsTo(m)) delegateFlags_ |= uint16_t(m);
    }
}

void ZEUIListView::setNeedsDisplayInRect(const Rect& rect) {
    Rect r = rect;
    // In a quote tree, a partial area that takes in the top or bottom edge of a tree node's cell
    // is widened to the full width of the list. With a list of x 0 and width 900, an area of x 200
    // and width 80 beside such a cell becomes x 0 and width 900. Its vertical extent is kept.
    if (isQuoteTree() && r.minX() != rectList_.minX() && r.size.width != rectList_.size.width) {
        for (const auto& cell : firstColumnCells_) {
            if (!cell->isKindOfClass("ZETreeNodeCell")) continue;
            const Rect& b = cell->bbox();
            const bool topIn = b.minY() >= r.minY() && b.minY() <= r.maxY();
            const bool bottomIn = b.maxY() >= r.minY() && b.maxY() <= r.maxY();
            if (topIn || bottomIn) {
                r.origin.x = rectList_.minX();
                r.size.width = rectList_.size.width;
                // One hit is enough, since a further cell would set the same x and width again.
                break;
            }
        }
    }
    platform::View::setNeedsDisplayInRect(r);
}

// ---- saved column state

void ZEUIListView::saveCurrentDataModelStatus() {
    // The counterpart of setDatamodel: what is written here is what that method reads when the
    // model is entered again. It works on the current model, so it must run before datamodel_
    // changes.
    auto m = currentDataModel();
    if (!m) return;
    m->lockcolumns = lockcolumns();
    if (allowsort) {
        // A separate object, so that the list can go on changing its sort type without altering
        // the saved one. A list without a sort type saves flag 0.
        m->sorttype = std::make_shared<widgets::ZESortType>(sorttype ? sorttype->sortflag : int8_t(0));
        m->sortfield = sortfield;
        headerOwner_->refreshLeafItemSortStatus();
    }
    if (auto provider = dataProvider()) {
        // Cloned, so the model keeps these values while the provider moves on to another model's
        // parameters. The flag below lets an empty saved set be told from one that was not saved.
        m->sqlParameters = provider->cloneSqlParameter();
        m->hasSqlParameters = true;
    }
    headerOwner_->serializeColumnsTo(*m);
    m->dataModelViaMergePage();
}

std::optional<platform::XMLDocument> ZEUIListView::serializeColumns() {
    const auto& cols = headerOwner_->columns();
    // A header built dynamically is not kept, and a list whose columns have not been loaded has
    // nothing to save. Returning here also leaves the model untouched.
    if (dynamicheader || !cols || cols->empty()) return std::nullopt;
    saveCurrentDataModelStatus();
    if (auto m = currentDataModel()) headerOwner_->serializeColumnsTo(*m);
    XmlDoc doc = dataModelMgr_->serializeInfo();
    // Going through text gives the caller a document of its own, so editing it cannot reach the
    // manager's models.
    return platform::XMLDocument::parse(doc->toString(false));
}

std::optional<platform::XMLDocument> ZEUIListView::serializeDefCols() {
    auto m = currentDataModel();
    if (!m || !m->xmlDefault()) return std::nullopt;
    // The default columns are read into a temporary header, so the list's live columns, items and
    // widths stay as they are on screen.
    auto temp = std::make_shared<ZEUIListHeaderView>();
    auto cols = temp->columnsFromXml(m->xmlDefault()->root());
    if (!cols || cols->empty()) return std::nullopt;
    // From here on the current model itself is written, not a copy: it takes the list's lock count
    // and parameters and then the default columns of the temporary header. The checks above come
    // first so that a failed load changes nothing.
    m->lockcolumns = lockcolumns();
    if (auto provider = dataProvider()) {
        m->sqlParameters = provider->cloneSqlParameter();
        m->hasSqlParameters = true;
    }
    temp->serializeColumnsTo(*m);
    return platform::XMLDocument::parse(m->serializeInfo()->toString(false));
}

void ZEUIListView::unserializeColumns(const XMLElement& listview) {
    // An empty element is ignored and the models keep their present state.
    if (listview) dataModelMgr_->unserialzeInfo(listview);
}

void ZEUIListView::switchDataModelListener() {
    // The default model keeps the listeners the list already has. Another model uses the listener
    // children of its default XML and, only if there are none, those of the list's own node; the
    // two sets are not mixed. Tag names are compared in lower case.
    if (datamodel_ == "default_datamodel") return;
    std::vector<XMLElement> found;
    if (auto m = currentDataModel(); m && m->xmlDefault())
        for (const XMLElement& child : m->xmlDefault()->root().children())
            if (lowerName(child) == "listener") found.push_back(child);
    if (found.empty() && xmlNode())
        for (const XMLElement& child : xmlNode().children())
            if (lowerName(child) == "listener") found.push_back(child);
    Value::Array fresh;
    for (const XMLElement& e : found) {
        auto l = std::make_shared<page::ZEListener>();
        l->loadFromXmlNode(e);
        fresh.push_back(Value(l));
    }
    // Replaced as a whole, so listeners of the former model do not stay active. When neither
    // source has any, the list ends with none.
    listeners = std::move(fresh);
}

// ---- initialisation and layout

void ZEUIListView::onInitialize() {
    // The superview test makes this wiring happen once, even if the list is initialised again. The
    // header and both scrollers need a shared pointer to the list, which the constructor could not
    // give them.
    if (!headerOwner_->superview()) {
        addSubview(headerOwner_);
        headerOwner_->setDelegate(std::dynamic_pointer_cast<ZEUIListView>(shared_from_this()));
        headerOwner_->setListbody(std::dynamic_pointer_cast<ZEUIListView>(shared_from_this()));
        verticalScroller_->setDelegate(shared_from_this());
        verticalScroller_->setScrollView(std::dynamic_pointer_cast<platform::View>(shared_from_this()));
        horizontalScroller_->setDelegate(shared_from_this());
        horizontalScroller_->setScrollView(std::dynamic_pointer_cast<platform::View>(shared_from_this()));
    }
    ZEUIView::onInitialize();
    if (type && type->isGroup()) candragcolumn = false;
    if (xmlNode()) {
        dataModelMgr_->loadDataWithXml(xmlNode());
        // The name is copied before the field is emptied. With the field empty, setDatamodel does
        // not see an unchanged name and so goes through the whole load of columns, sort and
        // parameters.
        const std::string name = datamodel_;
        datamodel_.clear();
        setDatamodel(name);
        widgets::ZESerialize::listviewChanged(*this, XMLElement());
    }
    if (auto provider = dataProvider(); provider && provider->sqlmodel()) {
        const std::string sql = *provider->sqlmodel();
        // A statement that starts with the word ctree and a space, in any letter case, makes the
        // list multilevel and locks as many columns as it selects. The length is tested first
        // because substr is to yield all six characters.
        if (sql.size() >= 6 && platform::asciiEqualsIgnoreCase(sql.substr(0, 6), "ctree ")) {
            multilevel = true;
            uint64_t locks = 0;
            const std::string lower = platform::asciiLowercase(sql);
            const size_t from = lower.find(" from ");
            // Position 6 is where the field list begins. In "ctree from t" the match is at 5, and
            // from - 6 would wrap round to a huge length, so that case counts no columns. In
            // "ctree a, b from t" the match is at 10, the field list is "a, b" and two columns are
            // locked.
            if (from != std::string::npos && from >= 6) {
                const std::string select = sql.substr(6, from - 6);
                size_t start = 0;
                // The test is <= so that the last item, which has no comma after it, still gets
                // its pass. For it comma becomes the size and start one more than the size, which
                // ends the loop.
                while (start <= select.size()) {
                    size_t comma = select.find(',', start);
                    if (comma == std::string::npos) comma = select.size();
                    std::string item = select.substr(start, comma - start);
                    // An item of blanks only is handled as well: the first erase then removes
                    // everything, and the second starts at npos + 1, which is 0.
                    item.erase(0, item.find_first_not_of(" \t"));
                    item.erase(item.find_last_not_of(" \t") + 1);
                    if (!item.empty() && item != "*") ++locks;
                    start = comma + 1;
                }
            }
            // Replaces the lock count that setDatamodel took from the model above. It is set to 0
            // when only "*" or nothing is selected.
            setLockcolumns(locks);
        }
    }
    const auto& cols = headerOwner_->columns();
    // Needed only when the load above left the header without columns, for example when the list
    // has no XML node of its own. Columns already built are not built twice.
    if ((!cols || cols->empty()) && currentDataModel() && currentDataModel()->xmlNode())
        buildColumns(currentDataModel()->xmlNode()->root());
    if (allowsort) headerOwner_->refreshLeafItemSortStatus();
    if (displaymode && displaymode->isReversePush())
        if (auto provider = dataProvider()) provider->reverseMode = true;
}

bool ZEUIListView::isEndScrollVertical() const {
    // The vertical offset runs from 0 at the top down to -range at the bottom. With a range of
    // 300, -300 is the end and -299 is not. A list that needs no scrolling has range 0 and is not
    // counted as being at the end.
    const double range = getScrollerRange().second;
    return range > 0 && offsetY_ <= -range;
}

void ZEUIListView::flashLayout() {
    // Lays the whole list out while keeping its scroll place. The place is read first, then the
    // header is laid out, the body takes what height is left, the cells are rebuilt, and the place
    // is put back against the new ranges. Each step uses results of the one before, so the order
    // matters.
    auto header = headerOwner_;
    const auto [hRange, vRange] = getScrollerRange();
    bool atEnd;
    // A group-row list moves sideways, so its end is judged by the header's offset. One point of
    // slack is allowed because the offset is a whole number while the range can have a fraction.
    if (type && type->isGroupRow())
        atEnd = hRange > 0 && std::abs(double(header->offsetX()) + hRange) <= 1;
    else
        atEnd = isEndScrollVertical();
    double vFraction = 0, hFraction = 0;
    if (!atEnd) {
        // The place is kept as a share of the range, since the range itself may change. An offset
        // of -100 in a range of 400 is -0.25; if the new range is 600, the list is scrolled to
        // -150. The minus sign is carried through.
        vFraction = vRange > 0 ? offsetY_ / vRange : 0;
        hFraction = hRange > 0 ? double(header->offsetX()) / hRange : 0;
    }
    const Rect b = bounds();
    // A list without an area cannot be laid out. Leaving here keeps the header, the cells and the
    // scroll offsets from the last real layout.
    if (b.size.width == 0 || b.size.height == 0) return;
    const bool hadCells = !dictCells_.empty();
    rectHeader_ = b;
    if (hideheader) {
        rectHeader_.size.height = 0;
        header->setHidden(true);
    } else {
        const auto& font = header->appearance().font;
        const double pt = font ? font->pointSize() : header->fontsize();
        // A first height only: a 14 point font gives 23.8, cut to 23. The header may choose
        // another one while it lays itself out, so its frame is read back below before the body's
        // area is worked out.
        rectHeader_.size.height = double(int64_t(pt * 1.7));
        header->setHidden(false);
    }
    header->setFrame(rectHeader_);
    if (header->offsetX() < 0) {
        const auto& leaves = header->getHeaderLeafItems();
        if (!leaves.empty()) {
            // After the list grew wider, a header scrolled to the left may leave a gap on the
            // right. The columns are moved right to close it, up to one row height from the edge.
            // With offset -200, the last column ending at 600 and a limit of 700, the new offset
            // is -100. It is capped at 0 so that the first column is not pushed inwards.
            const int64_t end = leaves.back()->x + leaves.back()->width();
            const int64_t limit = int64_t(b.maxX()) - rowheight();
            if (end < limit) {
                int64_t x = header->offsetX() + (limit - end);
                header->setOffsetX(std::min<int64_t>(0, x));
            }
        }
    }
    // A hidden header still lays the columns out: the body paints and hit-tests by its results.
    header->flashLayout();
    // A hidden header is not read back, so its area keeps the height of 0 and the body starts at
    // the top of the list.
    if (!hideheader) rectHeader_ = header->frame();
    rectList_ = b;
    rectList_.origin.y = b.origin.y + rectHeader_.size.height;
    rectList_.size.height = b.size.height - rectHeader_.size.height;
    rebuildCells();
    // Held true while the scroll place is put back, so that the steps in between are not taken as
    // the user's scrolling; startRequest follows once the place is final. The former value is
    // restored, and not plain false, for a caller that had already raised it.
    const bool saved = notRequest_;
    notRequest_ = true;
    const auto [newH, newV] = getScrollerRange();
    // Zooming and live resizing hold on to the first visible row and not to a share of the range.
    // With first row 10, no cut and a new row height of 26 the offset becomes -260, so row 10 is
    // again at the top.
    if (isZooming || resizing_) {
        applyScroll(verticalScroller_.get(),
                    zoomOffsetY_ * double(rowheight()) - double(rowheight() * zoomFirstRow_));
    } else if (atEnd) {
        scrollToEnd();
    } else {
        if (hFraction != 0) applyScroll(horizontalScroller_.get(), hFraction * newH);
        if (vFraction != 0) applyScroll(verticalScroller_.get(), vFraction * newV);
    }
    notRequest_ = saved;
    resetCellPosition(false);
    refillIfMoved();
    resetScroller();
    startRequest();
    // Cells made from nothing hold no data, and a list that already had its first data may not get
    // another delivery soon. They are filled from what is there.
    if (!hadCells && !isFirstData_) reloadData();
    setNeedsDisplay(true);
}

void ZEUIListView::reloadData() {
    resetScroller();
    // With no rows the cells are emptied one by one, or they would go on showing the values of the
    // former data.
    if (numberOfRows() == 0) {
        for (auto& [name, cells] : dictCells_)
            for (auto& cell : cells) cell->clearData();
        return;
    }
    updateData();
}

void ZEUIListView::viewDidSetFrameStyle() {
    // A new colour scheme's sheet gives the cells new colours, the base text colour of each column too.
    auto sheet = pageStyleSheet();
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
        auto it = dictCells_.find(column->nameText());
        if (it == dictCells_.end()) continue;
        // The new base colour is worked out from the one stored for the column and then stored in
        // its place. It is given to the cells before the sheet is applied, so a colour in the
        // sheet can still replace it.
        const uint64_t base = baseCellForecolor(columnForecolor_[column->nameText()]);
        columnForecolor_[column->nameText()] = base;
        for (const auto& cell : it->second) {
            if (!cell) continue;
            cell->forecolor = base;
            if (sheet) cell->applyStyle(sheet);
        }
        // A second pass after the sheet, so the list's own font and its zoomed size win over a
        // size the sheet may have set.
        for (const auto& cell : it->second)
            if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell)) {
                if (appearance().font) text->setTextfont(*appearance().font);
                text->setFontsize(fontsize());
                if (autorowheight) text->multiline = true;
            }
    }
    if (!isHidden()) flashLayout();
    ZEUIView::viewDidSetFrameStyle();
}

void ZEUIListView::viewDidUnhide() {
    ZEUIView::viewDidUnhide();
    // The flag keeps the list from being registered again at each unhide without a hide in
    // between. viewDidHide takes it out and lowers the flag.
    if (!liveResizeInstalled_) {
        // The page passes the list on to its main window, which tells it when a live resize starts
        // and ends.
        if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page()))
            host->registerLiveResizeWidgets(std::static_pointer_cast<platform::View>(shared_from_this()));
        liveResizeInstalled_ = true;
        liveSize_ = bounds().size;
    }
    if (!isFirstData_) {
        if (rowkey_ && !rowkey_->empty()) {
            // The key is copied first because reset empties the field. setRowkey then starts from
            // an empty key, so the same value is applied as if it were new and the row is looked
            // for again now that the list is visible.
            Text key = rowkey_;
            rowkey_.reset();
            setRowkey(key);
        }
    }
}

void ZEUIListView::viewDidHide() {
    if (liveResizeInstalled_)
        if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page()))
            host->unregisterLiveResizeWidgets(std::static_pointer_cast<platform::View>(shared_from_this()));
    liveResizeInstalled_ = false;
    ZEUIView::viewDidHide();
}

void ZEUIListView::frameLiveResize(bool live) {
    if (!live) {
        resizing_ = false;
        zoomOffsetY_ = 0;
        zoomFirstRow_ = 0;
        return;
    }
    // resizing_ is true only during the flashLayout below, so a call that arrives from within that
    // layout stops here.
    if (resizing_) return;
    resizing_ = true;
    // Both are read before the layout, while the rows still stand where the user sees them.
    // flashLayout uses them in its resizing branch to bring the same row back to the top.
    zoomFirstRow_ = firstVisibleRow();
    zoomOffsetY_ = firstRowCutProportion();
    flashLayout();
    resizing_ = false;
}

bool ZEUIListView::becomeFirstResponder() {
    const bool ok = ZEUIView::becomeFirstResponder();
    if (ok) setNeedsDisplay(true);
    return ok;
}

// ---- columns

void ZEUIListView::buildColumns(const XMLElement& element) {
    // Reset even for an empty element, which otherwise leaves columns, cells and flags as they
    // were.
    haveAutoColumnWidth_ = false;
    if (!element) return;
    rowheight_ = defaultRowHeight_;
    auto cols = headerOwner_->columnsFromXml(element);
    // Cells are kept by column name and belong to the former columns. They are made again by the
    // next flashLayout, so a caller has to run one before the list can show data.
    dictCells_.clear();
    firstColumnCells_.clear();
    if (dataSource && cols) {
        // Bits 1 and 8 are worked out afresh from the new columns, while the others are carried
        // over. The bit values match the table in modifyAttachFieldFlagWithName and must be
        // changed in both places. Starting from 0, a set with a serialid column and a treenode
        // column ends as 1 + 8 + 4 + 2 = 15.
        uint64_t flag = dataSource->attachFieldFlag() & ~uint64_t(1 | 8);
        bool typeColumn = false, codeField = false;
        for (const auto& c : *cols) {
            if (c->nameText() == "serialid") flag |= 1;
            if (c->nameText() == "fieldzelktype") typeColumn = true;
            if (c->type == "treenode") {
                haveTreeNodeColumn_ = true;
                flag |= 8;
            }
            const auto& fields = c->fieldNames();
            if (std::find(fields.begin(), fields.end(), "zelkcode") != fields.end()) codeField = true;
        }
        flag |= 4 | 2;
        auto provider = dataProvider();
        // A list that asks for zelkcode but has no fieldzelktype column gets a hidden one, so the
        // type comes with the data. The bit set here also makes getQueryFieldNames ask for "type".
        // The column is added after the loop over cols has ended.
        if ((codeField && !typeColumn) ||
            (!codeField && provider && provider->existsParameterWithKey("tables"))) {
            flag |= 16;
            auto hiddenType = std::make_shared<ZEColumn>("fieldzelktype");
            hiddenType->caption = "zelkcode_type";
            hiddenType->hidden = true;
            headerOwner_->addColumn(hiddenType);
        }
        dataSource->setAttachFieldFlag(flag);
    }
    haveClickCell_ = false;
    const auto leaves = headerOwner_->getHeaderLeafColumns();
    for (const auto& c : leaves) {
        if (c->isclick) haveClickCell_ = true;
        if (c->type == "style") haveStyleCell_ = true;
        if (haveStyleCell_ || c->type == "link" || c->stateInfo) {
            c->isclick = true;
            haveClickCell_ = true;
        }
        if (c->isautowidth) haveAutoColumnWidth_ = true;
    }
    // A lone tree column is made to size itself, as there is no other column to share the width
    // with. A transposed list is left out.
    if (leaves.size() == 1 && leaves[0]->type == "treenode" && !transposed) {
        leaves[0]->isautowidth = true;
        haveAutoColumnWidth_ = true;
    }
    // Runs over all loaded columns, hidden ones too, so a hidden field's format is known to the
    // provider as well.
    if (auto provider = dataProvider(); provider && cols)
        for (const auto& c : *cols)
            if (c->format && !c->format->empty()) provider->setFieldFormater(c->format, c->nameText());
    // A push list starts at its end and other lists at their beginning. This comes last because
    // the columns must be in place before a scroll position makes sense.
    if (displaymode && displaymode->isPush())
        scrollToEnd();
    else
        scrollToBegin();
}

void ZEUIListView::modifyAttachFieldFlagWithName(const std::string& name, bool add) {
    static const std::pair<const char*, uint64_t> kBits[] = {{"serialid", 1},
                                                             {"fieldprimarykey", 2},
                                                             {"fieldrowmetadata", 4},
                                                             {"fieldfullpath", 8},
                                                             {"fieldzelktype", 16}};
    // Expects a lowercase name, as the callers here provide. A name outside the table changes
    // nothing. With a flag of 6, adding "serialid" gives 7 and removing it gives 6 again.
    if (!dataSource) return;
    for (const auto& [n, bit] : kBits)
        if (name == n) {
            const uint64_t flag = dataSource->attachFieldFlag();
            dataSource->setAttachFieldFlag(add ? (flag | bit) : (flag & ~bit));
        }
}

ColumnRef ZEUIListView::insertColumnAtIndex(int64_t index, const std::string& name,
                                            const std::string& caption) {
    // Lowercased because the flag table and the checks in buildColumns compare with lowercase
    // names; "SerialID" would otherwise miss its bit.
    const std::string lower = platform::asciiLowercase(name);
    modifyAttachFieldFlagWithName(lower, true);
    return headerOwner_->insertColumnAtIndex(index, lower, caption);
}

ColumnRef ZEUIListView::addColumnWithName(const std::string& name, const std::string& caption) {
    const std::string lower = platform::asciiLowercase(name);
    modifyAttachFieldFlagWithName(lower, true);
    return headerOwner_->addColumnWithName(lower, caption);
}

bool ZEUIListView::removeColumnWithName(const std::string& name) {
    const std::string lower = platform::asciiLowercase(name);
    modifyAttachFieldFlagWithName(lower, false);
    return headerOwner_->removeColumnWithName(lower);
}

std::vector<ColumnRef> ZEUIListView::columnsWithHidden(bool hidden) const {
    // Despite its name, the argument does not select only hidden columns: true gives all of them,
    // hidden ones included, and false gives the visible leaves. Before the first load, true gives
    // an empty list.
    if (!hidden) return headerOwner_->getHeaderLeafColumns();
    return headerOwner_->columns().value_or(std::vector<ColumnRef>());
}

ColumnRef ZEUIListView::columnWithName(const std::string& name) const {
    return headerOwner_->columnWithName(name);
}

ColumnRef ZEUIListView::columnWithIndex(int64_t index) const {
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    // The index counts visible leaves, not the full list of columns, so hiding a column shifts the
    // indexes after it.
    if (index < 0 || index >= int64_t(leaves.size())) return nullptr;
    return leaves[size_t(index)]->column;
}

bool ZEUIListView::isVisibleHeaderitemIndex(int64_t index) const {
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    if (index < 0 || index >= int64_t(leaves.size())) return false;
    // Locked leaves do not scroll, so they count as visible without a look at their position.
    if (index < headerOwner_->getLeafLockCols()) return true;
    const auto& item = leaves[size_t(index)];
    const double left = double(item->x), right = double(item->x + item->width());
    // The scrolling part begins to the right of the locked columns. With the list at 0 and a lock
    // width of 100, a leaf at 40 with width 60 ends at 100 and is fully covered; with width 61 it
    // counts as visible. Touching an edge is not enough on either side.
    const double bodyLeft = rectList_.minX() + double(headerOwner_->lockWidth);
    return right > bodyLeft && left < rectList_.maxX();
}

std::string ZEUIListView::getQueryFieldNames() {
    // The result depends on the scroll position and the last layout, because an ungrouped list
    // asks only for the columns in view. Fields keep the order in which they are first met and
    // appear once: visible fields a and b with hidden ones b and c give "a,b,c".
    fieldNames_.clear();
    std::vector<std::string> names;
    auto add = [&](const std::vector<std::string>& fields) {
        for (const std::string& f : fields)
            if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
    };
    const auto& leaves = headerOwner_->getHeaderLeafItems();
    const bool groupRow = type && type->isGroupRow();
    // A group-row list takes all its leaves, whichever part is scrolled into view.
    for (size_t i = 0; i < leaves.size(); ++i)
        if (groupRow || isVisibleHeaderitemIndex(int64_t(i))) add(leaves[i]->column->fieldNames());
    if (const auto& cols = headerOwner_->columns())
        for (const auto& c : *cols)
            if (c->hidden) add(c->fieldNames());
    // Turned on its side, the rows shown are the columns as they were: their fields are asked for.
    if (transposed) {
        for (const auto& c : transRowheaderData_) add(c->fieldNames());
        for (const auto& c : transHidedColumn_) add(c->fieldNames());
    }
    if (attachFieldFlag() & 16) add({"type"});
    for (const std::string& n : names) fieldNames_ += (fieldNames_.empty() ? "" : ",") + n;
    // With no field at all "*" is returned, while fieldNames_ itself stays empty.
    return fieldNames_.empty() ? std::string("*") : fieldNames_;
}

ZEUIListView::Text ZEUIListView::getFieldNamesWithHidden(bool hidden, bool containColumnName) const {
    std::vector<std::string> names;
    auto add = [&](const std::string& f) {
        if (std::find(names.begin(), names.end(), f) == names.end()) names.push_back(f);
    };
    for (const auto& c : columnsWithHidden(hidden)) {
        // A column's own name comes after its fields and is added only if no field bears it
        // already: a column n with fields a and b gives "a,b,n". Unlike getQueryFieldNames this
        // ignores the scroll position, and gives none instead of "*" when there are no names.
        for (const std::string& f : c->fieldNames()) add(f);
        if (containColumnName) add(c->nameText());
    }
    if (names.empty()) return std::nullopt;
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : ",") + n;
    return out;
}

int64_t ZEUIListView::fitcolumnWidthWithFieldName(const std::string& name) const {
    auto it = dictCells_.find(name);
    // -1 means that no width could be found, either because the column has no cells or because
    // none of them is a text cell. Callers must not take it as a width.
    if (it == dictCells_.end()) return -1;
    int64_t widest = -1;
    for (const auto& cell : it->second)
        if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell))
            widest = std::max<int64_t>(widest, int64_t(text->getFitArea().width));
    // One long text may not fill the list: the width is cut to a third, so a list 900 wide allows
    // at most 300.
    const int64_t third = int64_t(rectList_.size.width / 3);
    if (widest > third) widest = third;
    return widest;
}

void ZEUIListView::refreshColumnInfo() {
    for (const auto& column : headerOwner_->getHeaderLeafColumns()) {
        auto it = dictCells_.find(column->nameText());
        // A column added since the last flashLayout has no cells yet and is passed over. The
        // others get the column's alignment and flag position in place, without being rebuilt.
        if (it == dictCells_.end()) continue;
        for (const auto& cell : it->second) {
            cell->horalign = column->alignCode();
            if (auto text = std::dynamic_pointer_cast<cells::ZETextCell>(cell))
                text->flagPos = column->flagPos ? column->flagPos->posflag : 0;
        }
    }
}

Rect ZEUIListView::groupAreaAtIndex(int64_t index) const {
    auto header = headerOwner_;
    const int64_t groups = header->groups();
    const int64_t w = header->listWidth;
    // No groups or no width: no area, and nothing to divide by.
    if (!type || type->isNormal() || index < 0 || index >= groups || w <= 0) return {};
    if (type->isGroupColumn()) {
        const double x = rectList_.minX() + double(index * w);
        // The last group takes what is left of the list, so rounding leaves no bare strip. With
        // three groups of 200 in a list 650 wide, the last starts at 400 and is 250 wide.
        const double width = index == groups - 1 ? rectList_.maxX() - x : double(w);
        return Rect{{x, rectList_.minY()}, {width, rectList_.size.height}};
    }
    // f counts the groups scrolled fully out on the left. With offset -450 and width 200, f is 2.
    // The remainder keeps the sign in C++, here -50, so group 2 starts 50 points left of the list
    // and group 3 at 150. Groups outside the page's share give an empty area.
    const int64_t f = -header->offsetX() / w;
    if (index - f < 0 || index - f >= header->pageGroups()) return {};
    const double x = rectList_.minX() + double(header->offsetX() % w) + double((index - f) * w);
    const double width = double(w) + (index == groups - 1 ? 0.5 : 0);
    return Rect{{x, rectList_.minY()}, {width, rectList_.size.height}};
}

// ---- the header's reports (sorting and menus come with the list's mouse handling)

void ZEUIListView::clickExpandHeaderColumn(const ColumnRef& column, uint8_t oldExpandState) {
    (void)column, (void)oldExpandState;
}

// ---- data and drawing

}  // namespace list
