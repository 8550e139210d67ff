// Saved view state: the walks that write a widget tree into a saved document and apply one back, and
// the change baselines that decide what is written.
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <map>
#include <optional>
#include <unordered_map>

#include "data/ZEDataSet.h"
#include "platform/Text.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/object/Class.h"
#include "widgets/InterfaceCast.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets {

using platform::View;
using platform::XMLDocument;
using platform::XMLElement;

namespace {

// A view's change baselines, kept in the view's own side storage: nothing holds the view, and the
// baselines go when it does (a new view at the same address starts without any).
class Baselines : public platform::Object {
  public:
    Baselines() { ++live; }
    ~Baselines() override { --live; }
    std::optional<std::vector<std::pair<std::string, Value>>> properties;
    std::optional<XMLDocument> dataset;
    // One "datamodel" element per data-model name.
    std::vector<XMLDocument> dataModels;
    std::optional<std::vector<std::array<std::string, 7>>> constraints;
    static inline size_t live = 0;
};

constexpr std::string_view kBaselinesKey = "serializeBaselines";

Baselines* baselinesOf(View& view) {
    return view.attachedValue(kBaselinesKey).objectAs<Baselines>().get();
}

Baselines& makeBaselines(View& view) {
    if (Baselines* b = baselinesOf(view)) return *b;
    auto made = std::make_shared<Baselines>();
    view.setAttachedValue(Value(made), kBaselinesKey);
    return *made;
}

// Told by the class record (cheaper than a cast across the widget's several bases; asked of every
// view of a page at each open).
ZEUIView* asWidget(View& view) {
    return view.isKindOfClass(ZEUIView::staticClass()) ? static_cast<ZEUIView*>(&view) : nullptr;
}

bool isSerialized(View& view) {
    ZEUIView* w = asWidget(view);
    return w && w->isSerialize;
}

bool restoreDisabled(View& view) {
    ZEUIView* w = asWidget(view);
    return w && w->disableUnSerialize;
}

// Classes of higher layers, known by name; looked up once they exist.
bool isKindOfNamed(const View& view, const char* name, const platform::Class*& cached) {
    if (!cached) cached = platform::Class::named(name);
    return cached && view.isKindOfClass(*cached);
}
constexpr const char* kInnerPageHost = "ZEUIInnerBrowser";
bool isInnerPageHost(const View& view) {
    static const platform::Class* cls = nullptr;
    return isKindOfNamed(view, kInnerPageHost, cls);
}
bool isLayerToolbar(const View& view) {
    return interfaceOf<const ZESerializeLayerToolbar>(&view);
}
ZESerializeTemplate* asTemplate(View* view) {
    return interfaceOf<ZESerializeTemplate>(view);
}

bool inTemplate(View& view) {
    for (View* v = &view; v; v = v->superview().get())
        if (asTemplate(v)) return true;
    return false;
}

// How saved documents name a view: its serialize id, or its name when it is not a widget.
std::string idOf(const View& view) {
    if (auto* w = dynamic_cast<const ZEUIView*>(&view)) {
        if (w->serializeId()) return *w->serializeId();
        return w->name().value_or("");
    }
    return viewName(view).value_or("");
}

ZESerializePage* pageOf(ZEUIView& widget) {
    auto page = widget.page();
    return dynamic_cast<ZESerializePage*>(page.get());
}

// The saved id of a widget's current dataset: with an identify, the widget's id up to its last "."
// followed by the identify; else the dataset's name.
std::string savedDataSetId(ZEUIView& widget, const data::ZEDataSet& dataSet) {
    if (!dataSet.identify()) return dataSet.name().value_or("");
    std::string id = idOf(widget);
    size_t dot = id.rfind('.');
    return (dot == std::string::npos ? std::string() : id.substr(0, dot + 1)) + *dataSet.identify();
}

// The "sdb" element under an "sdbs" element below `element` whose name is `name` (ignoring case).
// Depth first without recursion: page files come from outside.
XMLElement findNamedSdb(const XMLElement& element, const std::string& name) {
    const std::string wanted = platform::asciiLowercase(name);
    std::vector<XMLElement> work;
    for (XMLElement c = element.firstChild(); c; c = c.nextSibling()) work.push_back(c);
    std::reverse(work.begin(), work.end());
    while (!work.empty()) {
        XMLElement at = work.back();
        work.pop_back();
        if (at.name() == "sdbs") {
            for (XMLElement sdb = at.firstChild("sdb"); sdb; sdb = sdb.nextSibling("sdb"))
                if (platform::asciiLowercase(sdb.attribute("name")) == wanted) return sdb;
            continue;
        }
        std::vector<XMLElement> children;
        for (XMLElement c = at.firstChild(); c; c = c.nextSibling()) children.push_back(c);
        work.insert(work.end(), children.rbegin(), children.rend());
    }
    return {};
}

// The records the page file declares for a toolbar's dataset: the element of the dataset's name, in
// the toolbar's own element or else anywhere in its page's element (pages often declare their rows
// beside the toolbar); without a name, the first one in the toolbar's element.
XMLElement declaredSdb(ZEUIView& toolbar, const data::ZEDataSet& dataSet) {
    const std::optional<std::string>& name = dataSet.name();
    if (!name || name->empty()) return ZESerialize::findXmlSdbNode(toolbar.xmlNode());
    if (XMLElement own = findNamedSdb(toolbar.xmlNode(), *name)) return own;
    if (std::shared_ptr<ZEUIView> page = toolbar.page(); page && page.get() != &toolbar)
        return findNamedSdb(page->xmlNode(), *name);
    return {};
}

// A toolbar's dataset in partial form against the records its page file declares for it; none when
// the page file declares none.
std::optional<XMLDocument> toolbarPartialForm(ZEUIView& toolbar,
                                              const std::shared_ptr<data::ZEDataSet>& dataSet) {
    XMLElement sdb = declaredSdb(toolbar, *dataSet);
    if (!sdb) return std::nullopt;
    auto temporary = std::make_shared<data::ZEDataSet>();
    temporary->loadFromXmlNode(sdb);
    if (temporary->recordCount() == 0) return std::nullopt;
    return ZESerialize::serializePartialDataSet(temporary, dataSet);
}

std::string valueText(const Value& value) {
    return value.isString() ? value.string() : value.description();
}

bool hasChildNodes(const XMLElement& e) {
    return e.firstChild() || !e.text().empty();
}

bool isSizeAttribute(int64_t attribute) {
    return attribute == 7 || attribute == 8;
}

constexpr const char* kConstraintAttributes[] = {
    "firstItem", "firstAttribute", "secondItem", "secondAttribute", "constant", "multiplier", "relation"};

// One saved size constraint: its attributes' texts in kConstraintAttributes order. A save builds these,
// not a document per view, and writes only the changed ones.
using ConstraintRow = std::array<std::string, std::size(kConstraintAttributes)>;

// The rows of the equal size constraints among `held` (its superview's constraints) whose first item is
// the view, in their order.
template <class Held>
std::vector<ConstraintRow> constraintRowsFrom(View& view, const Held& held) {
    std::vector<ConstraintRow> rows;
    for (const auto& c : held) {
        if (c->firstItem().get() != &view || c->relation() != platform::LayoutRelation::kEqual) continue;
        const auto first = static_cast<int64_t>(c->firstAttribute());
        if (!isSizeAttribute(first)) continue;
        auto second = c->secondItem();
        rows.push_back(
            {idOf(view), ZESerialize::convertLayoutAttributeToString(first), second ? idOf(*second) : "null",
             second ? ZESerialize::convertLayoutAttributeToString(static_cast<int64_t>(c->secondAttribute()))
                    : "null",
             fmt::format("{:f}", c->constant()), fmt::format("{:f}", c->multiplier()), "equal"});
    }
    return rows;
}

std::vector<ConstraintRow> constraintRows(View& view) {
    auto superview = view.superview();
    if (!superview) return {};
    return constraintRowsFrom(view, superview->constraints());
}

// A view's equal constraints grouped by their first item (in their order), so that a walk over its
// subviews reads its list once rather than once per subview.
using HeldByItem = std::unordered_map<const View*, std::vector<const platform::LayoutConstraint*>>;
HeldByItem equalConstraintsByFirstItem(const View& view) {
    HeldByItem held;
    for (const auto& c : view.constraints()) {
        if (c->relation() != platform::LayoutRelation::kEqual) continue;
        if (auto first = c->firstItem()) held[first.get()].push_back(c.get());
    }
    return held;
}

void writeConstraint(XMLElement parent, const ConstraintRow& row) {
    XMLElement k = parent.appendChild("constraint");
    for (size_t i = 0; i < row.size(); ++i) k.setAttribute(kConstraintAttributes[i], row[i]);
}

// The row is not among the view's baselines (all there are when it has none).
bool constraintRowChanged(View& view, const ConstraintRow& row) {
    const Baselines* b = baselinesOf(view);
    return !(b && b->constraints &&
             std::find(b->constraints->begin(), b->constraints->end(), row) != b->constraints->end());
}

bool sameDataModel(const XMLElement& a, const XMLElement& b) {
    for (const char* attr : {"name", "lockcolumns", "sortfield", "sorttype", "deletedfields"})
        if (!ZESerialize::isNodeEqual(a, b, attr)) return false;
    std::vector<XMLElement> ca = a.children(), cb = b.children();
    if (ca.size() != cb.size()) return false;
    for (size_t i = 0; i < ca.size(); ++i)
        if (!ZESerialize::isNodeEqual(ca[i], cb[i], "name") ||
            !ZESerialize::isNodeEqual(ca[i], cb[i], "width"))
            return false;
    return true;
}

std::vector<XMLElement> dataModelsOf(const XMLElement& listview) {
    return listview.firstChild().children();
}

const XMLDocument* dataModelBaseline(const Baselines* b, const std::string& name) {
    if (!b) return nullptr;
    for (const XMLDocument& d : b->dataModels)
        if (d.root().attribute("name") == name) return &d;
    return nullptr;
}

std::optional<double> finiteNumber(const XMLElement& e, std::string_view attr, double absent) {
    if (!e.hasAttribute(attr)) return absent;
    const double v = static_cast<double>(std::strtof(e.attribute(attr).c_str(), nullptr));
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

// E1 for a value already read.
bool propertyDiffers(View& view, const std::string& property, const Value& current) {
    const Baselines* b = baselinesOf(view);
    if (!b || !b->properties || current.isNil()) return true;
    for (const auto& [name, value] : *b->properties)
        if (name == property) return !(value == current);
    return true;
}

}  // namespace

size_t ZESerialize::baselineCount() {
    return Baselines::live;
}

// ---- saving

void ZESerialize::serializeForView(View& view, XMLElement root) {
    std::optional<std::string> currentDataSet;
    std::vector<std::pair<std::string, Value>> props;
    std::vector<XMLDocument> parts;  // datasets, then the list's columns
    if (isSerialized(view)) {
        ZEUIView& widget = *asWidget(view);
        std::shared_ptr<data::ZEDataSet> current = widget.dataSet();
        if (current) {
            currentDataSet = savedDataSetId(widget, *current);
            current->setSerializeId(*currentDataSet);
        }
        if (ZESerializeTemplate* t = asTemplate(&view)) t->serialize(root);
        for (const std::string& name : widget.getSerializePropertyArray()) {
            Value value = getPropertyValueForName(widget, name);
            if (!value.isNil() && propertyDiffers(view, name, value))
                props.emplace_back(name, std::move(value));
        }
        if (current && isLayerToolbar(view)) {
            std::optional<XMLDocument> partial = toolbarPartialForm(widget, current);
            if (partial && (inTemplate(view) || datasetChanged(view, partial->root())))
                parts.push_back(std::move(*partial));
        } else if (current) {
            if (auto full = serializeDataSet(current)) parts.push_back(std::move(*full));
        }
        if (ZESerializePage* page = pageOf(widget); page && widget.name()) {
            for (const auto& other : page->findDataSet(*widget.name()))
                if (other && other != current)
                    if (auto full = serializeDataSet(other)) parts.push_back(std::move(*full));
        }
        if (auto* list = dynamic_cast<ZESerializeList*>(&view)) {
            std::optional<XMLDocument> columns = list->serializeColumns();
            if (columns && listviewChanged(view, columns->root())) parts.push_back(std::move(*columns));
        }
    }
    std::vector<ConstraintRow> constraints;
    const std::vector<std::shared_ptr<View>> subviews = view.subviews();
    for (const auto& sub : subviews) {
        if (canResize(*sub)) {
            std::vector<ConstraintRow> rows = constraintRows(*sub);
            const bool always = !rows.empty() && inTemplate(*sub);
            for (ConstraintRow& row : rows)
                if (always || constraintRowChanged(*sub, row)) constraints.push_back(std::move(row));
        }
        if (!isInnerPageHost(view)) serializeForView(*sub, root);
    }
    if (props.empty() && parts.empty() && constraints.empty()) return;
    // Nothing could find an element without a name again.
    const std::string name = elementNameForId(idOf(view));
    if (name.empty()) return;
    XMLElement element = root.appendChild(name);
    if (currentDataSet) element.setAttribute("currentDataSet", *currentDataSet);
    for (const auto& [propName, value] : props) {
        XMLElement prop = element.appendChild("prop");
        prop.setAttribute("name", propName);
        std::optional<XMLDocument> xml;
        if (value.type() == Value::Type::Xml) xml = XMLDocument::parse(value.xmlText());
        if (xml)
            prop.appendCopy(xml->root());
        else
            prop.setAttribute("value", value.type() == Value::Type::Xml ? value.xmlText() : valueText(value));
    }
    for (const XMLDocument& part : parts) element.appendCopy(part.root());
    if (!constraints.empty()) {
        XMLElement holder = element.appendChild("constraints");
        for (const ConstraintRow& row : constraints) writeConstraint(holder, row);
    }
}

XMLDocument ZESerialize::serializeConstraints(View& view) {
    XMLDocument doc;
    XMLElement root = doc.setRoot("constraints");
    for (const ConstraintRow& row : constraintRows(view)) writeConstraint(root, row);
    return doc;
}

std::optional<XMLDocument> ZESerialize::serializeDataSet(const std::shared_ptr<data::ZEDataSet>& dataSet) {
    if (!dataSet) return std::nullopt;
    return dataSet->saveToXmlNode();
}

std::optional<XMLDocument> ZESerialize::serializePartialDataSet(
    const std::shared_ptr<data::ZEDataSet>& temporary, const std::shared_ptr<data::ZEDataSet>& dataSet) {
    if (!temporary || !dataSet) return std::nullopt;
    return dataSet->saveToPartialXmlNode(temporary);
}

// Depth first without recursion: page files come from outside.
XMLElement ZESerialize::findXmlSdbNode(const XMLElement& element) {
    std::vector<XMLElement> parents;
    XMLElement at = element.firstChild();
    for (;;) {
        if (!at) {
            if (parents.empty()) return {};
            at = parents.back().nextSibling();
            parents.pop_back();
        } else if (at.name() == "sdbs") {
            if (XMLElement sdb = at.firstChild("sdb")) return sdb;
            at = at.nextSibling();
        } else if (XMLElement first = at.firstChild()) {
            parents.push_back(at);
            at = first;
        } else {
            at = at.nextSibling();
        }
    }
}

// ---- baselines and change tests

namespace {
// `held`: the view's constraints from its superview, grouped for it by the walk (none at the top).
// `innerHost`: the inner page host class, looked up once for the walk (none when not built in).
void cacheSerializeParamsBelow(View& view, const std::vector<const platform::LayoutConstraint*>* held,
                               const platform::Class* innerHost) {
    ZESerialize::propertyChanged(view, std::nullopt);
    ZESerialize::datasetChanged(view, {});
    if (!held) {
        ZESerialize::constraintsChanged(view, {});
    } else if (std::vector<ConstraintRow> mine = constraintRowsFrom(view, *held); !mine.empty()) {
        makeBaselines(view).constraints = std::move(mine);
    }
    const std::vector<std::shared_ptr<View>> subviews = view.subviews();
    if (subviews.empty()) return;
    const HeldByItem byItem = equalConstraintsByFirstItem(view);
    const std::vector<const platform::LayoutConstraint*> none;
    for (const auto& sub : subviews) {
        if (innerHost && sub->isKindOfClass(*innerHost)) continue;
        auto it = byItem.find(sub.get());
        cacheSerializeParamsBelow(*sub, it == byItem.end() ? &none : &it->second, innerHost);
    }
}
}  // namespace

void ZESerialize::cacheSerializeParams(View& view) {
    cacheSerializeParamsBelow(view, nullptr, platform::Class::named(kInnerPageHost));
}

bool ZESerialize::propertyChanged(View& view, const std::optional<std::string>& property) {
    if (!property) {
        if (!isSerialized(view)) return true;
        ZEUIView& widget = *asWidget(view);
        if (Baselines* b = baselinesOf(view)) b->properties.reset();
        // The saved properties' names as getSerializePropertyArray lists them, without copying the list.
        const std::vector<const platform::Property*> saved = widget.objectClass().savedProperties(widget);
        std::vector<std::pair<std::string, Value>> values;
        values.reserve(saved.size());
        for (const platform::Property* p : saved) {
            Value value = getPropertyValueForName(widget, p->name);
            if (!value.isNil()) values.emplace_back(p->name, std::move(value));
        }
        if (!values.empty()) makeBaselines(view).properties = std::move(values);
        return true;
    }
    return propertyDiffers(view, *property, getPropertyValueForName(view, *property));
}

bool ZESerialize::datasetChanged(View& view, const XMLElement& node) {
    if (!node) {
        if (!isSerialized(view)) return true;
        ZEUIView& widget = *asWidget(view);
        std::shared_ptr<data::ZEDataSet> current = widget.dataSet();
        if (!current) return true;
        std::optional<XMLDocument> form =
            isLayerToolbar(view) ? toolbarPartialForm(widget, current) : serializeDataSet(current);
        if (form) makeBaselines(view).dataset = std::move(form);
        return true;
    }
    const Baselines* b = baselinesOf(view);
    return !(b && b->dataset && isDatasetNodeEqual(b->dataset->root(), node));
}

// Every data model counts: a change in any of them is written (a model without a baseline too).
bool ZESerialize::listviewChanged(View& view, const XMLElement& node) {
    if (!node) {
        auto* list = dynamic_cast<ZESerializeList*>(&view);
        if (!list || !isSerialized(view)) return true;
        std::optional<XMLDocument> defaults = list->serializeDefCols();
        if (!defaults) return true;
        Baselines& b = makeBaselines(view);
        const std::string name = defaults->root().attribute("name");
        auto same = std::find_if(b.dataModels.begin(), b.dataModels.end(),
                                 [&](const XMLDocument& d) { return d.root().attribute("name") == name; });
        if (same != b.dataModels.end())
            *same = std::move(*defaults);
        else
            b.dataModels.push_back(std::move(*defaults));
        return true;
    }
    const Baselines* b = baselinesOf(view);
    std::vector<XMLElement> models = dataModelsOf(node);
    if (models.empty()) return true;
    for (const XMLElement& m : models) {
        const XMLDocument* base = dataModelBaseline(b, m.attribute("name"));
        if (!base || !sameDataModel(base->root(), m)) return true;
    }
    return false;
}

bool ZESerialize::constraintsChanged(View& view, const XMLElement& node) {
    if (!node) {
        std::vector<ConstraintRow> mine = constraintRows(view);
        if (!mine.empty()) makeBaselines(view).constraints = std::move(mine);
        return true;
    }
    const Baselines* b = baselinesOf(view);
    if (!b || !b->constraints) return true;
    // As isNodeEqual: an attribute the node does not have does not count.
    for (const ConstraintRow& k : *b->constraints) {
        bool same = true;
        for (size_t i = 0; same && i < k.size(); ++i)
            same = !node.hasAttribute(kConstraintAttributes[i]) ||
                   node.attribute(kConstraintAttributes[i]) == k[i];
        if (same) return false;
    }
    return true;
}

bool ZESerialize::isNodeEqual(const XMLElement& a, const XMLElement& b, std::string_view attr) {
    if (!a.hasAttribute(attr) || !b.hasAttribute(attr)) return true;
    return a.attribute(attr) == b.attribute(attr);
}

bool ZESerialize::isDatasetNodeEqual(const XMLElement& a, const XMLElement& b) {
    std::vector<XMLElement> ca = a.children(), cb = b.children();
    if (ca.size() != cb.size()) return false;
    for (size_t i = 0; i < ca.size(); ++i)
        if (!isNodeEqual(ca[i], cb[i], "name")) return false;
    return true;
}

bool ZESerialize::isDataModelNodeEqual(const XMLElement& dataModel, const XMLElement& listview) {
    for (const XMLElement& m : dataModelsOf(listview))
        if (m.attribute("name") == dataModel.attribute("name")) return sameDataModel(dataModel, m);
    return false;
}

// ---- restoring

namespace {

// A page restores one element per changed widget, and each look-up would walk the tree: the names are
// indexed once, and again after a restored name.
class NameIndex {
  public:
    std::shared_ptr<View> find(View& root, const std::string& id) {
        if (id.find('.') != std::string::npos) return viewWithSerializeId(root, id);
        if (!index_) index_.emplace(root);
        if (auto hit = index_->find(root, id)) return hit;
        // Not a plain name of the tree (a template's widget, say): the full lookup.
        return viewWithSerializeId(root, id);
    }
    // A restored name may change what the lookups find.
    void invalidate() { index_.reset(); }

  private:
    std::optional<ViewNameIndex> index_;
};

}  // namespace

void ZESerialize::unSerializeForView(View& view, const XMLElement& root) {
    if (restoreDisabled(view)) return;
    std::vector<std::shared_ptr<View>> found;
    NameIndex index;
    for (const XMLElement& e : root.children()) {
        const std::string name = e.name();
        if (name.empty()) continue;
        std::shared_ptr<View> target = index.find(view, idForElementName(name));
        if (!target) continue;
        found.push_back(target);
        // A widget marked not to be restored keeps what it has; the others still get theirs.
        if (restoreDisabled(*target)) continue;
        const std::string cur = e.attribute("currentDataSet");
        for (const XMLElement& k : e.children()) {
            const std::string kind = k.name();
            if (kind == "constraints") {
                unSerializeConstraints(*target, k);
            } else if (kind == "prop") {
                unSerializeProperty(*target, k);
                if (k.attribute("name") == "name") index.invalidate();
            } else if (kind == "dataSet") {
                if (ZEUIView* w = asWidget(*target); w && w->dataSet()) unSerializeDataSet(*w, k, cur);
            } else if (kind == "listview") {
                if (auto* list = dynamic_cast<ZESerializeList*>(target.get())) list->unserializeColumns(k);
            }
        }
    }
    for (const auto& target : found) disableUnSerializedForView(*target);
}

void ZESerialize::unSerializeProperty(View& view, const XMLElement& prop) {
    if (restoreDisabled(view)) return;
    const std::string name = prop.attribute("name");
    if (hasChildNodes(prop)) {
        if (name.empty()) return;
        const XMLElement child = prop.firstChild();
        const Value value = child ? Value::xml(child.toString(false)) : Value(prop.text());
        // A property that holds an XML element has no text conversion: it takes the element as it is.
        if (!setPropertyValue(view, value, name) && view.objectClass().property(name))
            view.setValue(value, name);
        return;
    }
    const std::string value = prop.attribute("value");
    if (!name.empty() && !value.empty()) setPropertyValue(view, Value(value), name);
}

// The saved records as the user left them, brought up to date with the page file: a saved record takes
// from the page file's record of the same name only the fields the save did not write (a toolbar's
// partial form writes a page record by its name alone). What the user changed, added or removed stays
// so. A record saved by its name alone whose name the page file no longer has carries nothing of the
// user's and is dropped.
XMLDocument ZESerialize::mergedWithPageRecords(const XMLElement& saved,
                                               const std::optional<XMLDocument>& page) {
    XMLDocument merged;
    XMLElement root = merged.setRoot(saved.name());
    for (const auto& [attribute, text] : saved.attributes()) root.setAttribute(attribute, text);
    root.appendCopiesOfChildren(saved);
    std::map<std::string, XMLElement> pageItems;
    if (page && page->root())
        for (const XMLElement& item : page->root().children("dataItem"))
            if (item.hasAttribute("name")) pageItems.emplace(item.attribute("name"), item);
    for (XMLElement item : root.children("dataItem")) {
        if (!item.hasAttribute("name")) continue;
        auto found = pageItems.find(item.attribute("name"));
        if (found == pageItems.end()) {
            if (item.attributes().size() == 1 && !item.firstChild()) root.removeChild(item);
            continue;
        }
        for (const auto& [attribute, text] : found->second.attributes())
            if (!item.hasAttribute(attribute)) item.setAttribute(attribute, text);
        if (!item.firstChild("menu"))
            if (XMLElement menu = found->second.firstChild("menu")) item.appendCopy(menu);
    }
    return merged;
}

void ZESerialize::unSerializeDataSet(ZEUIView& view, const XMLElement& dataSet, const std::string& cur) {
    if (view.disableUnSerialize) return;
    if (cur.empty()) {
        if (std::shared_ptr<data::ZEDataSet> shown = view.dataSet()) {
            shown->removeAllRecord();
            shown->loadFromXmlNode(dataSet);
        }
        return;
    }
    const std::string id = dataSet.attribute("name");
    ZESerializePage* page = pageOf(view);
    std::shared_ptr<data::ZEDataSet> target = page ? page->getDataSetWithSerializeId(id, view) : nullptr;
    // Rows a page declares in an "sdb" element are the widget's own data set, not one the page keeps.
    if (!target && id == cur)
        if (std::shared_ptr<data::ZEDataSet> shown = view.dataSet();
            shown && savedDataSetId(view, *shown) == id)
            target = shown;
    if (!target) return;
    const std::optional<std::string> name = target->name(), identify = target->identify();
    XMLDocument merged = mergedWithPageRecords(dataSet, target->saveToXmlNode());
    target->removeAllRecord();
    target->loadFromXmlNode(merged.root());
    target->setName(name);
    target->setIdentify(identify);
    if (id == cur && view.dataSource) {
        if (auto shown = view.dataSource->dataSet(); shown && shown != target)
            shown->removeDataSource(view.dataSource);
        view.dataSource->setDataSet(target);
    }
}

// A saved size replaces the page-built constraint of the same view and attribute, and only that one:
// a view whose width alone was saved keeps its page-built height, and nothing is added that the page
// did not build. A saved constraint that cannot apply leaves the page-built one in place.
void ZESerialize::unSerializeConstraints(View& view, const XMLElement& constraints) {
    if (restoreDisabled(view)) return;
    std::map<std::string, std::shared_ptr<View>> resolved;
    auto resolve = [&](const std::string& id) -> std::shared_ptr<View> {
        if (id.empty() || id == "null") return nullptr;
        auto it = resolved.find(id);
        if (it == resolved.end()) it = resolved.emplace(id, viewWithSerializeId(view, id)).first;
        return it->second;
    };
    struct Saved {
        std::shared_ptr<View> first, second;
        int64_t attribute, secondAttribute;
        double multiplier, constant;
    };
    std::vector<Saved> saved;
    for (const XMLElement& k : constraints.children("constraint")) {
        std::shared_ptr<View> first = resolve(k.attribute("firstItem"));
        const int64_t attribute = convertStringToLayoutAttribute(k.attribute("firstAttribute"));
        if (!first || !isSizeAttribute(attribute) ||
            convertStringToLayoutRelation(k.attribute("relation")) != 0)
            continue;
        std::optional<double> constant = finiteNumber(k, "constant", 0),
                              multiplier = finiteNumber(k, "multiplier", 1.0);
        if (!constant || !multiplier) continue;
        saved.push_back({first, resolve(k.attribute("secondItem")), attribute,
                         convertStringToLayoutAttribute(k.attribute("secondAttribute")), *multiplier,
                         *constant});
    }
    auto savedFor = [&](const View* item, int64_t attribute) {
        return std::any_of(saved.begin(), saved.end(),
                           [&](const Saved& s) { return s.first.get() == item && s.attribute == attribute; });
    };
    std::vector<std::pair<const View*, int64_t>> replaced;
    const platform::LayoutConstraints own = view.constraints();
    for (const auto& c : own) {
        auto first = c->firstItem();
        const auto attribute = static_cast<int64_t>(c->firstAttribute());
        if (!first || c->relation() != platform::LayoutRelation::kEqual || !savedFor(first.get(), attribute))
            continue;
        view.removeConstraint(c);
        replaced.emplace_back(first.get(), attribute);
    }
    for (const Saved& s : saved) {
        if (std::find(replaced.begin(), replaced.end(),
                      std::pair<const View*, int64_t>(s.first.get(), s.attribute)) == replaced.end())
            continue;
        s.first->setTranslatesAutoresizingMaskIntoConstraints(false);
        view.addConstraint(platform::LayoutConstraint::constraintWithItem(
            s.first, static_cast<platform::LayoutAttribute>(s.attribute), platform::LayoutRelation::kEqual,
            s.second, static_cast<platform::LayoutAttribute>(s.secondAttribute), s.multiplier, s.constant));
    }
}

void ZESerialize::disableUnSerializedForView(View& view) {
    std::shared_ptr<View> x = view.sharedView(), p = x->superview();
    ZESerializeTemplate* found = nullptr;
    for (; x && p; x = p, p = p->superview()) {
        ZESerializeTemplate* tx = asTemplate(x.get());
        ZESerializeTemplate* tp = asTemplate(p.get());
        if (tx && tp && tp->isViewCached(*x)) {
            tx->disableUnSerialize(true);
            found = tx;
            break;
        }
    }
    // No cached template above: the top of the tree stands in for it.
    if (!found) found = asTemplate(x.get());
    ZESerializeTemplate* self = asTemplate(&view);
    const std::vector<std::shared_ptr<View>> subviews = view.subviews();
    for (const auto& c : subviews) {
        ZESerializeTemplate* tc = asTemplate(c.get());
        if (!tc) continue;
        if (self && self->isViewCached(*c)) tc->disableUnSerialize(true);
        if (found && found->isViewCached(*c)) tc->disableUnSerialize(true);
    }
}

}  // namespace widgets
