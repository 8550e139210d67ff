// What page scripts call on "cwindow" beside navigation and settings: texts of dates and numbers,
// alerts, colours, widgets and data providers, JSON, XML and array texts.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "browser/ZEFileManager.h"
#include "cells/CellSupport.h"
#include "cells/ZETextCell.h"
#include "connect/SDBQueryEngine.h"
#include "data/CommonFormat.h"
#include "data/SystemLog.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "formula/originalData.h"
#include "frame/ZEAppService.h"
#include "browser/WebBridge.h"
#include "frame/ZECommonFunction.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/Image.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Window.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"

namespace frame {

namespace {

using platform::Value;
using platform::XMLElement;

// JSON of plain data only (the web page widget's rule, shared).
std::optional<platform::Json> jsonOf(const Value& v) {
    return browser::webbridge::jsonOfValue(v);
}

// Depth-first search in document order: the node itself is tested before its children, so the root
// handed in can be the answer. For a tree a(b(c), d) the order is a, b, c, d and the first hit
// ends the search. No hit, or an empty node, gives an empty element, which tests false.
XMLElement firstMatch(const XMLElement& node, const std::function<bool(const XMLElement&)>& match) {
    if (!node) return {};
    if (match(node)) return node;
    for (XMLElement child = node.firstChild(); child; child = child.nextSibling())
        if (XMLElement found = firstMatch(child, match)) return found;
    return {};
}

// Commas go between values only, so {1, 2, 3} becomes "1,2,3" with none at the end. A null array
// or a length of zero or less gives an empty text.
template <class T, class Format>
std::string joined(const T* values, int64_t len, Format format) {
    if (!values || len <= 0) return {};
    std::string out;
    for (int64_t i = 0; i < len; ++i) {
        if (i) out += ',';
        out += format(values[i]);
    }
    return out;
}

// Every part read as an integer; written only when there are exactly `len` parts.
template <class Store>
bool splitInto(const std::string& text, int64_t len, Store store) {
    std::vector<std::string> parts = cells::separatedByString(text, ",", false, false);
    // The count is checked before the first store, so a mismatch leaves the caller's array
    // untouched: with len 3, "1,2" returns false and writes nothing.
    if (len <= 0 || static_cast<int64_t>(parts.size()) != len) return false;
    // strtoll reports no error here: a part that is no number stores 0, "12abc" stores 12, and a
    // value beyond 64 bits is clamped to the nearest limit.
    for (int64_t i = 0; i < len; ++i)
        store(i, static_cast<int64_t>(std::strtoll(parts[static_cast<size_t>(i)].c_str(), nullptr, 10)));
    return true;
}

// The pointer is borrowed from the object the value holds, so it must not be kept longer than that
// value. Anything that is not a style sheet gives null.
const widgets::ZEWStyleSheet* sheetOf(const Value& v) {
    return v.isObject() ? dynamic_cast<const widgets::ZEWStyleSheet*>(v.object().get()) : nullptr;
}

// A script hands XML over as text: the root of its parsed document, or none.
std::optional<platform::XMLDocument> xmlOf(const Value& v) {
    // Both an Xml value and an ordinary string are accepted. The callers keep the returned
    // document in a local for as long as they work on its elements.
    const std::string& text = v.type() == Value::Type::Xml ? v.xmlText() : v.string();
    if (text.empty()) return std::nullopt;
    return platform::XMLDocument::parse(text);
}

// An empty element, meaning nothing was found, becomes an empty value instead of an empty text, so
// a script can tell the two apart.
Value xmlText(const XMLElement& e) {
    return e ? Value(e.toString(false)) : Value();
}

}  // namespace

// ---- texts of dates and numbers

std::tm ZECommonFunction::calcDateTime(int64_t packed, int64_t* ms) {
    // The date and number methods from here to outputDebugTime only forward to data::CommonFormat.
    // A change to a rule belongs there, and then reaches its other callers as well.
    return data::CommonFormat::calcDateTime(packed, ms);
}
std::string ZECommonFunction::formatDateTimeString(int64_t packed, const char* format) {
    return data::CommonFormat::formatDateTimeString(packed, format);
}
std::string ZECommonFunction::formatDateTime(int64_t value, const std::string& format) {
    return data::CommonFormat::formatDateTime(value, format);
}
std::string ZECommonFunction::formatDataString(double value, std::string* format, int32_t defaultDec) {
    return data::CommonFormat::formatDataString(value, format, defaultDec);
}
std::optional<std::string> ZECommonFunction::deleteSuffixZeroAndPoint(
    const std::optional<std::string>& text) {
    return data::CommonFormat::deleteSuffixZeroAndPoint(text);
}
std::string ZECommonFunction::getGUID() {
    return data::CommonFormat::getGUID();
}
void ZECommonFunction::outputDebugTime(const std::string& tag) const {
    data::CommonFormat::outputDebugTime(tag);
}

// ---- alerts, colours, widgets and data providers

bool ZECommonFunction::messagebox(const std::optional<std::string>& text) const {
    // Without a text no dialog appears and the answer is false, the same as for a cancel.
    if (!text) return false;
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    alert.setMessageText(*text);
    // The order of the two buttons carries the answer: the return value is compared with the first
    // button's code, so adding the cancel button first would turn every cancel into a true.
    alert.addButtonWithTitle("确定");
    alert.addButtonWithTitle("取消");
    return alert.runModal() == platform::kAlertFirstButtonReturn;
}

std::optional<platform::Color> ZECommonFunction::colorFromWss(const widgets::ZEWStyleSheet* sheet,
                                                              const std::string& object,
                                                              const std::string& name) {
    // The colour rules live in the cells layer's class of the same name; this method and the next
    // three pass their arguments through unchanged.
    return cells::ZECommonFunction::colorFromWss(sheet, object, name);
}
std::optional<platform::Color> ZECommonFunction::getFlashBorderColor(int32_t kind,
                                                                     const widgets::ZEWStyleSheet* sheet,
                                                                     const std::string& dataTag) {
    return cells::ZECommonFunction::getFlashBorderColor(kind, sheet, dataTag);
}
std::optional<platform::Color> ZECommonFunction::getFlashBkgrndColor(int32_t kind,
                                                                     const widgets::ZEWStyleSheet* sheet,
                                                                     const std::string& dataTag) {
    return cells::ZECommonFunction::getFlashBkgrndColor(kind, sheet, dataTag);
}
uint64_t ZECommonFunction::getColorByUpdown(int8_t direction, const widgets::ZEWStyleSheet* sheet,
                                            const std::string& dataTag) const {
    return cells::ZECommonFunction::getColorByUpdown(direction, sheet, dataTag);
}

// Creates a widget and wires it completely: dotted name, page, place in the parent and entry in
// the page. The result is null unless the class derives from ZEUIView, the name is not empty and
// the parent is itself a ZEUIView.
std::shared_ptr<widgets::ZEUIView> ZECommonFunction::createBaseWidget(
    const platform::Class* cls, const std::string& name, const std::shared_ptr<platform::Object>& parent) {
    auto parentView = std::dynamic_pointer_cast<widgets::ZEUIView>(parent);
    // All checks come before the create call, so a refused request builds no object and leaves the
    // parent as it was.
    if (!cls || !cls->isSubclassOf(widgets::ZEUIView::staticClass()) || name.empty() || !parentView)
        return nullptr;
    auto widget = std::dynamic_pointer_cast<widgets::ZEUIView>(cls->create());
    if (!widget) return nullptr;
    // The widget's own name is prefixed with its parent's: "list" inside "panel" becomes
    // "panel.list". A parent without a name still contributes the dot, giving ".list".
    widget->setName(parentView->name().value_or("") + "." + name);
    auto page = parentView->page();
    // The page is set before the widget joins its parent, so it already knows its page when it is
    // attached.
    widget->setPage(page);
    parentView->addSubview(widget);
    // The page registers the widget under the short name, not the dotted one set above. When the
    // parent's page is not a ZEUIPage, the widget is still attached but not registered.
    if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page)) host->addToPage(name, widget);
    return widget;
}

// Unlike createBaseWidget this gives a bare view with no name, page or parent; the caller has to
// attach it. An unknown class, or one that is no ZEUIView, gives null.
std::shared_ptr<widgets::ZEUIView> ZECommonFunction::createViewForClassName(
    const std::string& className) const {
    const platform::Class* cls = platform::Class::named(className);
    if (!cls || !cls->isSubclassOf(widgets::ZEUIView::staticClass())) return nullptr;
    return std::dynamic_pointer_cast<widgets::ZEUIView>(cls->create());
}

// Builds a provider in three steps: a query packet from the default engine, the callback, then the
// query text. The result is never null, even when no engine exists.
std::shared_ptr<data::ZEDataProvider> ZECommonFunction::createDataProvider(
    const std::optional<std::string>& query, const Value& name, const Value& callback) {
    // Without a name the query is created as "undefined_name" with the remark
    // "undefined_name_remark", so unnamed providers all pass the same name to the engine.
    std::string queryName = name.isUndefined() ? "undefined_name" : name.stringValue();
    auto provider = std::make_shared<data::ZEDataProvider>();
    if (auto engine = connection::SDBQueryEngine::defaultEngine()) {
        // shared_from_this requires that this object is already owned by a shared_ptr. The engine
        // answers with an index, and that index, not the name, fetches the packet for the
        // provider.
        int32_t index = engine->createQuery(queryName, queryName + "_remark", shared_from_this());
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
    } else {
        // The missing engine is only logged: the provider is still returned, but without a query
        // data packet.
        HXLOG_AS("ZECommonFunction", this, "createDataProvider: no query engine for {}", queryName);
    }
    // A widget or service a script hands over is asked and told as its own providers do; a plain script
    // object has none of those calls.
    if (!callback.isUndefined() && callback.isObject())
        provider->setCallback(std::dynamic_pointer_cast<data::ZEDataProviderCallback>(callback.object()));
    // The query text goes in last, when the packet and the callback are already in place. It may
    // be absent, as the script binding passes none for anything but a string.
    provider->setSqlmodel(query);
    return provider;
}

std::shared_ptr<data::ZEDataProvider> ZECommonFunction::getDataProviderFromSDBManager(
    const std::string& key) const {
    // The service may have no manager; the caller then gets null.
    auto& manager = ZEAppService::getAppService().getSDBManager();
    return manager ? manager->dataProviderForKey(key) : nullptr;
}

// ---- placement

void ZECommonFunction::calcPositionInArea(const platform::Rect& area, const platform::Size& item,
                                          uint8_t position, int64_t space, platform::Rect* outItem,
                                          platform::Rect* outOther) {
    cells::ZECommonFunction::calcPositionInArea(area, item, position, space, outItem, outOther);
}

platform::Rect ZECommonFunction::calcPositionInArea(const platform::Rect& area, const platform::Size& item,
                                                    uint8_t position) {
    return cells::ZECommonFunction::calcPositionInArea(area, item, position);
}

// Fits the item's proportion into the area at full height, centred horizontally. Area {0, 0, 200,
// 100} with a 50 x 50 item: the proportion is 1, the width becomes 100 and the result is {50, 0,
// 100, 100}.
platform::Rect ZECommonFunction::calcFillAreaByProportion(const platform::Rect& area,
                                                          const platform::Size& item) {
    // Both heights are divisors below, so a height of zero or less returns the whole area before
    // any division.
    if (area.height() <= 0 || item.height <= 0) return area;
    const double proportion = item.width / item.height;
    // Only an area wider than the proportion is narrowed. A 100 x 200 area with a square item has
    // 0.5 against 1 and comes back whole, with its height unchanged.
    if (area.width() / area.height() <= proportion) return area;
    const double width = proportion * area.height();
    return {area.x() + (area.width() - width) / 2, area.y(), width, area.height()};
}

// ---- JSON, XML and array texts

Value ZECommonFunction::convertJSONToNSList(const std::string& text) const {
    auto j = platform::parseJson(text);
    // Text that does not parse and bare values such as "5" both give an empty value; only an array
    // or an object at the top level is converted.
    return j && (j->is_array() || j->is_object()) ? platform::valueFromJson(*j) : Value();
}

std::string ZECommonFunction::convertArrayToJSON(const Value& value) const {
    // An empty text stands for two cases: the value is neither array nor dictionary, or it holds
    // something that jsonOf cannot express as plain data.
    if (!value.isArray() && !value.isDictionary()) return {};
    auto j = jsonOf(value);
    return j ? platform::jsonText(*j) : std::string();
}

XMLElement ZECommonFunction::searchXMLNode(const XMLElement& node, const std::string& nodeName,
                                           const std::string& attrName, const std::string& attrValue) {
    // The element name, the presence of the attribute and its value must all match. Because
    // presence is tested, a search for an empty value finds only elements that really carry the
    // attribute.
    return firstMatch(node, [&](const XMLElement& e) {
        return e.name() == nodeName && e.hasAttribute(attrName) && e.attribute(attrName) == attrValue;
    });
}

XMLElement ZECommonFunction::FindNodebyName(const XMLElement& node, const std::string& name) {
    // The search compares the "name" attribute, not the tag. An empty name is refused, as it could
    // otherwise match an element whose name attribute is empty.
    if (name.empty()) return {};
    return firstMatch(node, [&](const XMLElement& e) { return e.attribute("name") == name; });
}

std::optional<std::string> ZECommonFunction::getAttribute(const XMLElement& element,
                                                          const std::string& name) {
    // Keeps absent and empty apart: a missing attribute gives nothing, one that is present but
    // empty gives an empty text.
    if (!element || !element.hasAttribute(name)) return std::nullopt;
    return element.attribute(name);
}

void ZECommonFunction::AddAttribute(XMLElement& element, const std::string& name,
                                    const std::optional<std::string>& value) {
    // The typed variants below all end here, so this one guard covers them. A missing value leaves
    // an existing attribute as it is; it does not remove it.
    if (!element || name.empty() || !value) return;
    element.setAttribute(name, *value);
}
void ZECommonFunction::AddIntAttribute(XMLElement& element, const std::string& name, int32_t value) {
    AddAttribute(element, name, std::to_string(value));
}
void ZECommonFunction::AddLongAttribute(XMLElement& element, const std::string& name, int64_t value) {
    AddAttribute(element, name, std::to_string(value));
}
void ZECommonFunction::AddDoubleAttribute(XMLElement& element, const std::string& name, double value) {
    // "%f" writes the largest double with 309 digits before the point, so with sign, point, six
    // decimals and terminator it needs 318 bytes and fits. The text has exactly six decimals: 1.5
    // becomes "1.500000" and 0.0000001 becomes "0.000000".
    char buffer[400];
    std::snprintf(buffer, sizeof buffer, "%f", value);
    AddAttribute(element, name, std::string(buffer));
}
void ZECommonFunction::AddStrAttribute(XMLElement& element, const std::string& name, const char* value) {
    // A std::string must not be built from a null pointer, so null is caught here and leaves the
    // element unchanged.
    if (value) AddAttribute(element, name, std::string(value));
}

std::string ZECommonFunction::getCharArrString(const int8_t* values, int64_t len) {
    // std::to_string takes the value as an integer, so 65 is written as "65" and not as the letter
    // A.
    return joined(values, len, [](int8_t v) { return std::to_string(v); });
}
std::string ZECommonFunction::getLongArrString(const int64_t* values, int64_t len) {
    return joined(values, len, [](int64_t v) { return std::to_string(v); });
}
std::string ZECommonFunction::getUnionArrString(const formula::analysis_ParamUnion* values, int64_t len) {
    // Only the l_param member is written. setUnionArrString fills the same member, so the two must
    // change together to keep the text readable.
    return joined(values, len,
                  [](const formula::analysis_ParamUnion& v) { return std::to_string(v.l_param); });
}
bool ZECommonFunction::setCharArrString(const std::string& text, int8_t* values, int64_t len) {
    // Only the low eight bits are kept: 255 is stored as -1 and 300 as 44. What getCharArrString
    // writes, such as "-1", therefore reads back as the same value.
    return values &&
           splitInto(text, len, [&](int64_t i, int64_t v) { values[i] = static_cast<int8_t>(v & 0xFF); });
}
bool ZECommonFunction::setLongArrString(const std::string& text, int64_t* values, int64_t len) {
    return values && splitInto(text, len, [&](int64_t i, int64_t v) { values[i] = v; });
}
bool ZECommonFunction::setUnionArrString(const std::string& text, formula::analysis_ParamUnion* values,
                                         int64_t len) {
    return values && splitInto(text, len, [&](int64_t i, int64_t v) { values[i].l_param = v; });
}

// Keeps a grid of two cells per row without duplicates. Adding A, B and C to an empty table gives
// the row [A, empty], then [A, B], then a second row [C, empty].
void ZECommonFunction::addtotable(XMLElement& table, const cells::ZETextCell& cell) const {
    if (!table) return;
    std::vector<XMLElement> rows = table.children();
    // Every cell of every row is compared before anything changes, so a text that is already there
    // leaves the table exactly as it was.
    for (const XMLElement& row : rows)
        for (const XMLElement& column : row.children())
            if (column.text() == cell.strText) return;
    if (!rows.empty()) {
        std::vector<XMLElement> columns = rows.back().children();
        // Only the last row can have a free slot: exactly two cells, the second without text.
        // Filling it adds no row, so the height set earlier still holds and the method returns.
        if (columns.size() == 2 && columns[1].text().empty()) {
            columns[1].setText(cell.strText);
            if (cell.click) columns[1].setAttribute("click", *cell.click);
            // A filled slot stops being a place to add something and becomes an item that can be
            // deleted, so its click attributes are exchanged. "onitemdelclick" has to be a
            // function of the page's script.
            columns[1].removeAttribute("addclick");
            columns[1].setAttribute("delclick", "onitemdelclick(id)");
            return;
        }
    }
    XMLElement row = table.appendChild("tr");
    // Both cells are created at once even though only the first gets content. The empty second one
    // is what the next call recognises as its free slot.
    for (int i = 0; i < 2; ++i) {
        XMLElement column = row.appendChild("td");
        column.setAttribute("celltype", "multicol");
        column.setAttribute("focusshowdel", "true");
        if (i == 0) {
            column.setText(cell.strText);
            if (cell.click) column.setAttribute("click", *cell.click);
            column.setAttribute("delclick", "onitemdelclick(id)");
        }
    }
    // The height follows from the row count after the append, at 25 per row: three rows give "75".
    table.setAttribute("height", std::to_string(static_cast<int64_t>(table.children().size()) * 25));
}

// The element handed in is the one that changes; styleName is not used to look anything up, it is
// only checked for being empty and named in the log. A missing value changes nothing.
void ZECommonFunction::ModifyWSSAttribute(XMLElement& element, const std::string& styleName,
                                          const std::string& attr,
                                          const std::optional<std::string>& value) const {
    if (!element || styleName.empty() || attr.empty() || !value) return;
    element.removeAttribute(attr);
    element.setAttribute(attr, *value);
    // The default style sheet belongs to the installed program: it is never rewritten from here.
    HXLOG_AS("ZECommonFunction", this,
             "ModifyWSSAttribute: {}.{} changed in the page only, not in the default style sheet", styleName,
             attr);
}

int64_t ZECommonFunction::runModalForWindow(const std::shared_ptr<platform::Object>& viewOrWindow) const {
    std::shared_ptr<platform::Window> window = std::dynamic_pointer_cast<platform::Window>(viewOrWindow);
    // A view stands for the window it is in. A view outside any window, or an object that is
    // neither view nor window, ends in the -1 below.
    if (auto view = std::dynamic_pointer_cast<platform::View>(viewOrWindow)) window = view->window();
    if (!window) return -1;
    return platform::Application::shared().runModalForWindow(window);
}

// The result has two entries, width then height, even without an image, so a caller can index it
// unchecked. Fractions are cut off, not rounded: 15.9 gives 15.
std::vector<float> ZECommonFunction::gainImageSize(const platform::Image* image) {
    if (!image) return {0, 0};
    const platform::Size size = image->size();
    return {static_cast<float>(std::trunc(size.width)), static_cast<float>(std::trunc(size.height))};
}

std::shared_ptr<platform::Object> ZECommonFunction::openTestPage() {
    auto folder = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("getPagePath");
    if (!folder) return nullptr;
    // The query part is appended after the path has become text; inside the path it would count as
    // part of the file name.
    return navigatePage((std::filesystem::path(*folder) / "other" / "test.xml").string() +
                        "?targetbrowser=newtab");
}

// ---- what scripts reach

void registerCommonFunctionHelpers(platform::ClassBuilder<ZECommonFunction>& c) {
    // Scripts find these methods by the exact text, in which each colon stands for one argument.
    // Renaming an entry breaks the pages that call it, while the C++ method behind it can be
    // renamed freely. The lambdas turn loose script values into the typed arguments the methods
    // expect.
    c.declare({
        c.method("outputDebugTime:", &ZECommonFunction::outputDebugTime),
        c.method("messagebox:", &ZECommonFunction::messagebox),
        c.method("runModalForWindow:", &ZECommonFunction::runModalForWindow),
        c.method("openTestPage", [](const ZECommonFunction&) { return ZECommonFunction::openTestPage(); }),
        // A script holds pictures as image objects.
        c.method("gainImageSize:",
                 [](const ZECommonFunction&, const std::shared_ptr<platform::Object>& image) {
                     // Null or an object that is no ZEImage gives a null image here, so the script
                     // receives [0, 0] and no error.
                     auto* held = dynamic_cast<widgets::ZEImage*>(image.get());
                     Value::Array size;
                     for (float v : ZECommonFunction::gainImageSize(held ? held->image().get() : nullptr))
                         size.emplace_back(v);
                     return Value(std::move(size));
                 }),
        c.method("getColorByUpdown:withWss:andDataTag:",
                 [](const ZECommonFunction& f, int64_t direction, const Value& sheet, const Value& tag) {
                     // The direction is narrowed to eight bits, which keeps -1, 0 and 1 but turns
                     // 256 into 0. A tag that is no string counts as empty.
                     return f.getColorByUpdown(static_cast<int8_t>(direction), sheetOf(sheet),
                                               tag.isString() ? tag.string() : std::string());
                 }),
        // Scripts name the class by its text.
        c.method("createBaseWidget:withName:withParent:",
                 [](const ZECommonFunction&, const Value& cls, const Value& name, const Value& parent) {
                     // Bad input is not checked here but turned into what createBaseWidget
                     // refuses: a name that is no string becomes empty and a parent that is no
                     // object becomes null.
                     auto widget =
                         ZECommonFunction::createBaseWidget(platform::Class::named(cls.stringValue()),
                                                            name.isString() ? name.string() : std::string(),
                                                            parent.isObject() ? parent.object() : nullptr);
                     // A null widget is turned into an empty value explicitly, so the script does
                     // not receive an object value with nothing in it.
                     return widget ? Value(std::static_pointer_cast<platform::Object>(widget)) : Value();
                 }),
        c.method("createViewForClassName:",
                 [](const ZECommonFunction& f, const std::string& name) {
                     auto widget = f.createViewForClassName(name);
                     return widget ? Value(std::static_pointer_cast<platform::Object>(widget)) : Value();
                 }),
        c.method("createDataProvider:withName:withCallback:",
                 [](ZECommonFunction& f, const Value& query, const Value& name, const Value& callback) {
                     // Only a real string counts as a query; anything else leaves the provider
                     // without one. The result needs no null test, because createDataProvider
                     // always returns a provider.
                     std::optional<std::string> text;
                     if (query.isString()) text = query.string();
                     return Value(std::static_pointer_cast<platform::Object>(
                         f.createDataProvider(text, name, callback)));
                 }),
        c.method("getDataProviderFromSDBManager:",
                 [](const ZECommonFunction& f, const std::string& key) {
                     auto provider = f.getDataProviderFromSDBManager(key);
                     return provider ? Value(std::static_pointer_cast<platform::Object>(provider)) : Value();
                 }),
    });
    // Three names share one conversion, and the text decides the result: "convertJSONToArray:"
    // given an object still returns a dictionary.
    for (const char* name : {"convertJSONToNSList:", "convertJSONToArray:", "convertJSONToDictionary:"})
        c.declare({c.method(name, [](const ZECommonFunction& f, const std::string& text) {
            return f.convertJSONToNSList(text);
        })});
    // The spelling of the second name is part of what scripts call and has to stay as it is.
    for (const char* name : {"convertArrayToJSON:", "convertDictionayToJSON:"})
        c.declare({c.method(name, [](const ZECommonFunction& f, const Value& v) {
            // A script object is reduced to its plain data first, since convertArrayToJSON accepts
            // only arrays and dictionaries.
            return f.convertArrayToJSON(v.isObject() ? v.plainValue() : v);
        })});
    c.declare({
        // XML reaches scripts as text: the found element's text, or null.
        c.method("searchXMLNode:nodeName:attrName:attrValue:",
                 [](const ZECommonFunction&, const Value& xml, const std::string& nodeName,
                    const std::string& attrName, const std::string& attrValue) {
                     auto doc = xmlOf(xml);
                     return doc ? xmlText(ZECommonFunction::searchXMLNode(doc->root(), nodeName, attrName,
                                                                          attrValue))
                                : Value();
                 }),
        c.method("FindNodebyName:Name:",
                 [](const ZECommonFunction&, const Value& xml, const std::string& name) {
                     auto doc = xmlOf(xml);
                     return doc ? xmlText(ZECommonFunction::FindNodebyName(doc->root(), name)) : Value();
                 }),
        // The table's new text; the cell is a text cell or a script object with "strText" and "click".
        c.method("addtotable:cell:",
                 [](const ZECommonFunction& f, const Value& xml, const Value& cellValue) {
                     // The work is done on a document parsed from the script's text. The text the
                     // script holds does not change, so it has to use the returned one.
                     auto doc = xmlOf(xml);
                     if (!doc) return Value();
                     cells::ZETextCell cell;
                     if (auto given = cellValue.objectAs<cells::ZETextCell>()) {
                         cell.strText = given->strText;
                         cell.click = given->click;
                     } else {
                         Value plain = cellValue.isObject() ? cellValue.plainValue() : cellValue;
                         cell.strText = plain.valueForKey("strText").stringValue();
                         // Only a string counts as a click action; otherwise the cell has none and
                         // addtotable writes no click attribute.
                         if (Value click = plain.valueForKey("click"); click.isString())
                             cell.click = click.string();
                     }
                     // The root is taken as the table itself, so the script must pass the table's
                     // own text and not a page that contains it.
                     XMLElement table = doc->root();
                     f.addtotable(table, cell);
                     // The whole table is returned even when the item was already in it and
                     // nothing was added.
                     return xmlText(table);
                 }),
        c.method("ModifyWSSAttribute:Name:Attr:Value:",
                 [](const ZECommonFunction& f, const Value& xml, const std::string& style,
                    const std::string& attr, const Value& value) {
                     auto doc = xmlOf(xml);
                     if (!doc) return Value();
                     XMLElement e = doc->root();
                     // The change applies to the root of the given text. A nil value becomes a
                     // missing one, which ModifyWSSAttribute ignores; other values are written as
                     // their text.
                     f.ModifyWSSAttribute(e, style, attr,
                                          value.isNil() ? std::nullopt : std::optional(value.stringValue()));
                     return xmlText(e);
                 }),
    });
}

}  // namespace frame
