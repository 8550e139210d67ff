/*
 * Reads a column from its page element, answers which data fields it needs and writes it back as
 * XML. loadXmlNode fills the properties and two tables: propMaps, from cell property to data
 * field, and propCellValues, from cell property to fixed value. fieldNames derives the request
 * list from propMaps and caches it, so changes to the maps have to drop that cache. xmlField
 * builds on getDataExt, which leaves out a mapping that loading would recreate.
 */
#include "list/ZEColumn.h"

#include <algorithm>

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"

namespace list {

using platform::Value;
using platform::XMLElement;

// A linear search that keeps entries in insertion order. The result points into the table, so it
// should not be held across a later change.
const std::string* StringMap::find(const std::string& key) const {
    for (const Entry& e : entries_)
        if (e.first == key) return &e.second;
    return nullptr;
}

void StringMap::set(const std::string& key, const std::string& value) {
    for (Entry& e : entries_)
        if (e.first == key) {
            // Overwriting keeps the entry's original position, so the order of written XML and
            // requested fields stays stable.
            e.second = value;
            return;
        }
    entries_.emplace_back(key, value);
}

HX_CLASS(ZEColumn) {
    c.declare({
        property("isfixwidth", &ZEColumn::isfixwidth),
        property("isautowidth", &ZEColumn::isautowidth),
        property("sharedWidgets", &ZEColumn::sharedWidgets),
        property("hidden", &ZEColumn::hidden),
        property("issort", &ZEColumn::issort),
        property("isclick", &ZEColumn::isclick),
        property("expand", &ZEColumn::expand),
        property("name", &ZEColumn::name),
        property("caption", &ZEColumn::caption),
        property("srctable", &ZEColumn::srctable),
        property("click", &ZEColumn::click).script(),
        property("width", &ZEColumn::width),
        property("initWidth", &ZEColumn::initWidth),
        property("align", &ZEColumn::align),
        property("type", &ZEColumn::type),
        property("flagPos", &ZEColumn::flagPos),
        property("groupFlag", &ZEColumn::groupFlag),
        property("format", &ZEColumn::format),
        property("checkvaluefield", &ZEColumn::checkvaluefield),
        property("level", &ZEColumn::level),
        property("subItems", &ZEColumn::subItems),
        property("parentColumn", &ZEColumn::parentColumn),
        property("path", &ZEColumn::path),
        property("style", &ZEColumn::style),
        method("existsFieldName:", &ZEColumn::existsFieldName),
        method("addPropMapWithKey:withFieldName:", &ZEColumn::addPropMapWithKey),
        method("addPropValueWithKey:withValue:", &ZEColumn::addPropValueWithKey),
    });
}

// The alignment starts at -1, outside the 0 to 2 that xmlField has words for.
ZEColumn::ZEColumn() : align(std::make_shared<widgets::ZETextAlignType>(int8_t(-1))) {}

ZEColumn::ZEColumn(const std::string& columnName) : ZEColumn() {
    name = columnName;
    // The same default mapping loadXmlNode gives a column without maps, except that the name keeps
    // its case here.
    propMaps.set("data", columnName);
}

std::shared_ptr<ZEColumn> ZEColumn::copy() const {
    auto c = std::make_shared<ZEColumn>();
    c->name = name;
    c->propMaps = propMaps;
    c->propCellValues = propCellValues;
    c->caption = caption;
    c->srctable = srctable;
    c->click = click;
    c->width = width;
    c->initWidth = initWidth;
    c->isfixwidth = isfixwidth;
    c->isautowidth = isautowidth;
    // Only the pointer is copied: changing the alignment object in place shows in both columns,
    // while assigning a new one does not.
    c->align = align;
    c->type = type;
    c->sharedWidgets = sharedWidgets;
    c->flagPos = flagPos;
    c->groupFlag = groupFlag;
    c->hidden = hidden;
    c->issort = issort;
    c->format = format;
    c->checkvaluefield = checkvaluefield;
    c->level = level;
    c->subItems = subItems;
    c->parentColumn = parentColumn;
    c->expand = expand;
    c->path = path;
    c->style = style;
    // The cached field names are not carried over; the copy works them out on first request.
    return c;
}

// The comparison is exact and the names are lower case, so it relies on loadXmlNode having lowered
// the column name.
bool ZEColumn::isSpecialName(const std::string& n) {
    static const char* kNames[] = {"serialid",         "fieldprimarykey", "fieldzelktype",
                                   "fieldrowmetadata", "fieldfullpath",   "fieldpath"};
    return std::any_of(std::begin(kNames), std::end(kNames), [&](const char* k) { return n == k; });
}

bool ZEColumn::loadXmlNode(const XMLElement& element) {
    // Any other element is refused before a property is touched.
    if (!element || !platform::asciiEqualsIgnoreCase(element.name(), "Field")) return false;
    // Attributes come first because the clamping, the lowering and the choice of default maps
    // below all read the values they set.
    for (const auto& [attr, text] : element.attributes()) widgets::setPropertyValue(*this, Value(text), attr);
    // Both widths are capped before one is copied to the other. A positive width wins: width 80
    // with initWidth 100 gives 80 for both, while width 0 leaves initWidth at 100.
    width = std::min(width, kMaxWidth);
    initWidth = std::min(initWidth, kMaxWidth);
    if (width > 0) initWidth = width;
    if (checkvaluefield && !checkvaluefield->empty())
        checkvaluefield = platform::asciiLowercase(*checkvaluefield);
    if (name && !name->empty()) name = platform::asciiLowercase(*name);
    type = type.empty() ? std::string("text") : platform::asciiLowercase(type);
    for (const XMLElement& child : element.children()) {
        const std::string kind = lowerName(child);
        if (kind == "propmaps") {
            // A PropMaps element replaces earlier maps instead of adding to them; without one they
            // stay. If it turns out empty, the defaults further down apply.
            propMaps.clear();
            propCellValues.reset();
            for (const XMLElement& map : child.children()) {
                if (lowerName(map) != "propmap") continue;
                const std::string prop = map.attribute("prop");
                const std::string field = map.attribute("field");
                // One PropMap may carry both a field and a value; each goes to its own table under
                // the same property.
                if (!prop.empty() && !field.empty()) propMaps.set(prop, platform::asciiLowercase(field));
                // A value without a property name has nowhere to go.
                if (prop.empty()) continue;
                // The attribute takes precedence over a nested element. An empty value attribute
                // stores nothing, and the child is not tried either.
                if (map.hasAttribute("value")) {
                    addPropValueWithKey(prop, map.attribute("value"));
                } else if (XMLElement first = map.firstChild()) {
                    if (!propCellValues) propCellValues.emplace();
                    propCellValues->set(prop, first.toString(false));
                }
            }
        } else if (kind == "uistate") {
            // Several such elements add to the same state object, later attributes overriding
            // earlier ones.
            if (!stateInfo) stateInfo = std::make_shared<widgets::ZEUIStateInfo>();
            for (const auto& [attr, text] : child.attributes())
                widgets::setPropertyValue(*stateInfo, Value(text), attr);
        }
    }
    if (propMaps.empty()) {
        if (type == "treenode") {
            // Fields with a leading underscore are mapped for the cells but left out by
            // fieldNames.
            static const std::pair<const char*, const char*> kTree[] = {
                {"strText", "name"},
                {"code", "guid"},
                {"path", "fieldfullpath"},
                {"fullpath", "fieldfullpath"},
                {"level", "_level"},
                {"expand", "_expand_state"},
                {"childrenCount", "_num_children"},
                {"parentRow", "_parent_row_num"},
                {"compositionNumber", "compositionnum"}};
            for (const auto& [p, f] : kTree) propMaps.set(p, f);
        } else {
            propMaps.set("data", nameText());
        }
    }
    // The maps were changed directly above, so a list cached before this load would be stale.
    fieldNames_.reset();
    return true;
}

// Returns a reference to the cache, which loadXmlNode and addPropMapWithKey discard, so callers
// should not keep it across those calls.
const std::vector<std::string>& ZEColumn::fieldNames() const {
    if (fieldNames_) return *fieldNames_;
    std::vector<std::string> out;
    const std::string n = nameText();
    if (!isSpecialName(n)) {
        // Duplicates are kept. The default tree maps give name, guid, fieldfullpath twice and
        // compositionnum, since the underscore fields drop out.
        for (const auto& [prop, field] : propMaps)
            if (!field.empty() && field[0] != '_') out.push_back(platform::asciiLowercase(field));
        // Reached when every mapped field is empty or starts with an underscore; the column then
        // asks for its own name.
        if (out.empty()) out.push_back(platform::asciiLowercase(n));
    }
    // Added for special columns as well, for which it is the only possible entry.
    if (checkvaluefield && !checkvaluefield->empty()) out.push_back(*checkvaluefield);
    fieldNames_ = std::move(out);
    return *fieldNames_;
}

bool ZEColumn::existsFieldName(const std::string& field) const {
    // Looks at the raw maps, so underscore fields count here although fieldNames omits them, and
    // checkvaluefield does not.
    for (const auto& [prop, f] : propMaps)
        if (platform::asciiEqualsIgnoreCase(f, field)) return true;
    return false;
}

void ZEColumn::addPropMapWithKey(const std::string& prop, const std::string& field) {
    if (prop.empty() || field.empty()) return;
    propMaps.set(prop, platform::asciiLowercase(field));
    fieldNames_.reset();
}

void ZEColumn::addPropValueWithKey(const std::string& prop, const std::string& value) {
    if (prop.empty() || value.empty()) return;
    // The table exists only once there is a value to hold. Fixed values request no data, so the
    // field cache stays valid.
    if (!propCellValues) propCellValues.emplace();
    propCellValues->set(prop, value);
}

XmlDoc ZEColumn::getDataExt() const {
    XmlDoc doc = newElement("Field");
    XMLElement f = doc->root();
    if (flagPos && flagPos->posflag == 1) f.setAttribute("flagPos", "left");
    if (flagPos && flagPos->posflag == 2) f.setAttribute("flagPos", "right");
    if (checkvaluefield && !checkvaluefield->empty()) f.setAttribute("checkvaluefield", *checkvaluefield);
    if (isfixwidth) f.setAttribute("isfixwidth", "YES");
    XMLElement maps;
    // Creates PropMaps on first use, so a column with nothing to write there gets no empty
    // element.
    auto mapsElement = [&] {
        if (!maps) maps = f.appendChild("PropMaps");
        return maps;
    };
    if (propCellValues)
        for (const auto& [prop, value] : *propCellValues) {
            XMLElement m = mapsElement().appendChild("PropMap");
            m.setAttribute("prop", prop);
            std::optional<platform::XMLDocument> parsed;
            // Only the widgets property is turned back into a nested element; text that does not
            // parse falls back to the value attribute.
            if (prop == "widgets") parsed = platform::XMLDocument::parse(value);
            if (parsed && parsed->root())
                m.appendCopy(parsed->root());
            else
                m.setAttribute("value", value);
        }
    const std::string* data = propMaps.find("data");
    // For a column named price, the single map from data to price is omitted, because loadXmlNode
    // recreates it from the name. Tree defaults do not pass this test and are written out.
    const bool defaultMap = propMaps.size() == 1 && data && *data == nameText();
    if (!defaultMap)
        for (const auto& [prop, field] : propMaps) {
            XMLElement m = mapsElement().appendChild("PropMap");
            m.setAttribute("prop", prop);
            m.setAttribute("field", field);
        }
    return doc;
}

XmlDoc ZEColumn::xmlField() const {
    XmlDoc doc = newElement("Field");
    XMLElement f = doc->root();
    static const char* kAlign[] = {"near", "center", "far"};
    const int8_t a = alignCode();
    f.setAttribute("name", nameText());
    f.setAttribute("caption", caption.value_or(""));
    // The width attribute carries initWidth, not the current width.
    f.setAttribute("width", std::to_string(initWidth));
    // The range test guards the table index; any other code is written as "none".
    f.setAttribute("align", a >= 0 && a <= 2 ? kAlign[a] : "none");
    f.setAttribute("hidden", hidden ? "YES" : "NO");
    f.setAttribute("type", type);
    f.setAttribute("sharedWidgets", sharedWidgets ? "YES" : "NO");
    f.setAttribute("srctable", srctable.value_or(""));
    f.setAttribute("format", format.value_or(""));
    f.setAttribute("issort", issort ? "YES" : "NO");
    XmlDoc ext = getDataExt();
    // The extension's attributes and children are merged into this one element, so loadXmlNode can
    // read both parts in one go.
    for (const auto& [attr, value] : ext->root().attributes()) f.setAttribute(attr, value);
    f.appendCopiesOfChildren(ext->root());
    return doc;
}

}  // namespace list
