#include "SerializeTestKit.h"

#include <fmt/format.h>

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets::testkit {

using platform::XMLDocument;
using platform::XMLElement;

HX_CLASS(SerialPage) {}
HX_CLASS(SerialTemplate) {}
HX_CLASS(SerialButton) {
    c.savedReplacesBase();
    c.declare({
        declared("click").saved(),
        property("title", &SerialButton::title).saved(),
    });
}
HX_CLASS(SerialChart) {
    c.savedReplacesBase();
    c.declare({
        property("serialdata", &SerialChart::serialdata).saved(),
        property("bShowToolLinesToolBox", &SerialChart::bShowToolLinesToolBox).saved(),
    });
}
HX_CLASS(SerialList) {
    c.savedReplacesBase();
    c.declare({
        property("lockcolumns", &SerialList::lockcolumns).saved(),
    });
}
HX_CLASS(SerialToolbar) {}
// Nothing here reads this reference; it exists so that standIn runs once during static
// initialisation, before any test body.
[[maybe_unused]] static const platform::Class& g_toolbarStandIn = standIn(SerialToolbar::staticClass());

// Returns the datasets belonging to the given owner, in page order; the result is empty, not an
// error, when there are none.
std::vector<std::shared_ptr<data::ZEDataSet>> SerialPage::findDataSet(const std::string& name) {
    std::vector<std::shared_ptr<data::ZEDataSet>> out;
    for (const auto& d : dataSets)
        if (d->belongTo() == name) out.push_back(d);
    return out;
}

std::shared_ptr<data::ZEDataSet> SerialPage::getDataSetWithSerializeId(const std::string& id, ZEUIView&) {
    // Without a dot the whole id is used. For "page1.quotes" the last dot is at 5, so the text
    // from 6, "quotes", is looked up.
    const std::string last = id.substr(id.rfind('.') == std::string::npos ? 0 : id.rfind('.') + 1);
    // Either the name or the identifier may match, and the first dataset in page order wins when
    // several do.
    for (const auto& d : dataSets)
        if (d->name() == last || d->identify() == last) return d;
    return nullptr;
}

// The cache holds weak pointers, so views that have since been destroyed are skipped and leave
// nothing under root.
void SerialTemplate::serialize(XMLElement root) {
    for (const auto& weak : cached)
        if (auto v = weak.lock()) ZESerialize::serializeForView(*v, root);
}

// Compares by address, not by name. An expired entry locks to null, which can't equal the address
// of a live view.
bool SerialTemplate::isViewCached(const platform::View& view) const {
    for (const auto& weak : cached)
        if (weak.lock().get() == &view) return true;
    return false;
}

void SerialTemplate::disableUnSerialize(bool flag) {
    // The qualified name is needed because this method hides the base class's flag of the same
    // name.
    ZEUIView::disableUnSerialize = flag;
    for (const auto& v : allSubViews(*this))
        if (auto* w = dynamic_cast<ZEUIView*>(v.get())) w->ZEUIView::disableUnSerialize = flag;
}

namespace {
// Shared by both list writers, so current and default columns have the same layout. The lock count
// belongs to the list, hence each model of a list carries the same value.
void fillModel(XMLElement m, const std::string& name, int64_t lock,
               const std::vector<std::pair<std::string, int64_t>>& columns) {
    m.setAttribute("name", name);
    m.setAttribute("lockcolumns", std::to_string(lock));
    for (const auto& [col, width] : columns) {
        XMLElement f = m.appendChild("Field");
        f.setAttribute("name", col);
        f.setAttribute("width", std::to_string(width));
    }
}
}  // namespace

// Writes listview > datamodels > datamodel > Field, the nesting unserializeColumns walks. A list
// without models gives no document rather than an empty one.
std::optional<XMLDocument> SerialList::serializeColumns() {
    if (models.empty()) return std::nullopt;
    XMLDocument doc;
    XMLElement models_ = doc.setRoot("listview").appendChild("datamodels");
    for (const Model& m : models) fillModel(models_.appendChild("datamodel"), m.name, lockcolumns, m.columns);
    return doc;
}

std::optional<XMLDocument> SerialList::serializeDefCols() {
    // The index is checked first, so models[current] is not evaluated out of range.
    if (current >= models.size() || models[current].defaults.empty()) return std::nullopt;
    XMLDocument doc;
    // Here the datamodel itself is the root, with no listview around it, as only the current model
    // is written.
    fillModel(doc.setRoot("datamodel"), models[current].name, lockcolumns, models[current].defaults);
    return doc;
}

// Matches models and columns by name and changes widths only. Saved names the list lacks are
// ignored, and columns that were not saved keep their width: a saved "code" of 120 turns m1's 80
// into 120 and leaves "price" at 60.
void SerialList::unserializeColumns(const XMLElement& listview) {
    for (const XMLElement& saved : listview.firstChild().children("datamodel")) {
        for (Model& m : models) {
            if (m.name != saved.attribute("name")) continue;
            // A Field without a width attribute sets 0. If a name is saved twice, the later one
            // stays.
            for (const XMLElement& f : saved.children())
                for (auto& [col, width] : m.columns)
                    if (col == f.attribute("name")) width = platform::longLongValue(f.attribute("width", "0"));
        }
    }
}

std::shared_ptr<data::ZEDataSet> dataSetFromXml(const std::string& xml) {
    auto set = std::make_shared<data::ZEDataSet>();
    // Text that doesn't parse leaves the set as constructed, so callers get a non-null pointer
    // either way.
    if (auto doc = XMLDocument::parse(xml)) set->loadFromXmlNode(doc->root());
    return set;
}

void showDataSet(ZEUIView& widget, const std::shared_ptr<data::ZEDataSet>& dataSet) {
    // An existing data source is kept and only its dataset is changed, so others holding that
    // source still share it.
    if (!widget.dataSource) widget.dataSource = std::make_shared<data::ZEDataSource>();
    widget.dataSource->setDataSet(dataSet);
}

std::shared_ptr<platform::LayoutConstraint> addSizeConstraint(platform::View& view, platform::LayoutAttribute attribute,
                                                              double constant) {
    auto c = platform::LayoutConstraint::constraintWithItem(view.sharedView(), attribute, platform::LayoutRelation::kEqual,
                                                            nullptr, platform::LayoutAttribute::kNotAnAttribute, 1.0,
                                                            constant);
    // The view must already have a superview, since the result is dereferenced unchecked.
    view.superview()->addConstraint(c);
    return c;
}

std::vector<std::string> column(const data::ZEDataSet& set, const char* field) {
    std::vector<std::string> out;
    for (uint64_t i = 0; i < set.recordCount(); ++i)
        out.push_back(set.valueForName(field, static_cast<int64_t>(i)).stringValue());
    return out;
}

std::shared_ptr<SerialPage> buildSerialPage(int buttons) {
    auto page = std::static_pointer_cast<SerialPage>(build("SerialPage", {{"name", "page1"}}));
    page->version = "1.2";
    std::shared_ptr<ZEUIView> panel;
    for (int i = 0; i < buttons; ++i) {
        // Index 0 opens the first panel, so no button is built without one. With 25 buttons the
        // panels open at 0, 10 and 20, and the last holds b20 to b24. With none, no panel is made.
        if (i % 10 == 0) {
            panel = build("ZEUIView", {{"name", fmt::format("panel{}", i / 10)}, {"canResize", "yes"}}, page);
            addSizeConstraint(*panel, platform::LayoutAttribute::kWidth, 100);
            addSizeConstraint(*panel, platform::LayoutAttribute::kHeight, 40);
        }
        build("SerialButton", {{"name", fmt::format("b{}", i)}, {"isSerialize", "yes"}, {"title", fmt::format("T{}", i)}},
              panel);
    }
    auto list = std::static_pointer_cast<SerialList>(build("SerialList", {{"name", "list1"}, {"isSerialize", "yes"}}, page));
    // In each model the first column group is the current one and the second the defaults; they
    // start out equal.
    list->models = {{"m1", {{"code", 80}, {"price", 60}}, {{"code", 80}, {"price", 60}}},
                    {"m2", {{"vol", 50}}, {{"vol", 50}}}};
    ZESerialize::listviewChanged(*list, {});  // as the list does when it initialises
    auto chart = std::static_pointer_cast<SerialChart>(build("SerialChart", {{"name", "chart1"}, {"isSerialize", "yes"}}, page));
    chart->serialdata = Value::xml(R"(<lines><line x="1"/></lines>)");
    auto quotes = build("ZEUIView", {{"name", "quotes"}, {"isSerialize", "yes"}}, page);
    auto shown = dataSetFromXml(R"(<dataSet name="quotes_ds"><dataItem name="a" label="A"/><dataItem name="b" label="B"/></dataSet>)");
    auto extra = dataSetFromXml(R"(<dataSet name="extra_ds" belongTo="quotes"><dataItem name="x" label="X"/></dataSet>)");
    // The two sets are found by different routes: "extra_ds" names "quotes" as its owner, while
    // "quotes_ds" has no owner and is instead shown by the widget.
    page->dataSets = {shown, extra};
    showDataSet(*quotes, shown);
    return page;
}

}  // namespace widgets::testkit
