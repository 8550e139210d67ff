/*
 * Turns XML text into a tree of views under a TestPage, for layout tests to run on. The
 * PageFixture constructor makes the page and its style sheet, then loads; buildChildren walks the
 * parsed elements, registers each view by name and files constraints elements in table. Views and
 * table refer to nodes inside doc, so they depend on the tree from the latest parse.
 */
#include "PageLayoutKit.h"

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEViewExtensions.h"

namespace page::layoutkit {

HX_CLASS_NAMED(TestPage, "ZELayoutTestPage") {
    c.declare({
        readonly("wstylesheet", [](TestPage& p) { return p.wstylesheet; }),
    });
}
HX_CLASS_NAMED(TestTemplate, "LayoutTestTemplate") {}

// Inside a template a name is resolved by that template alone, with no fallback to the page's
// registry. Elsewhere the registry holds weak references, so a view that has been destroyed gives
// null.
std::shared_ptr<widgets::ZEUIView> TestPage::getWidgetWithView(const std::string& name, widgets::ZEUIView& view) {
    if (auto* t = widgets::nearestTemplate(view)) return t->getWidgets(name);
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.lock();
}

std::shared_ptr<widgets::ZEUIView> TestTemplate::getWidgets(const std::string& name) {
    for (const auto& sub : subviews())
        if (widgets::viewName(*sub) == name) return std::dynamic_pointer_cast<widgets::ZEUIView>(sub);
    return nullptr;
}

namespace {

bool isVocabulary(std::string_view name) {
    return name == "constraints" || name == "constraint" || name == "vfl" || name == "IF" || name == "ELSE";
}

// Numbers are separated by spaces and missing trailing ones stay 0: "10 20" stops after the second
// number, giving {10, 20, 0, 0}.
platform::Rect frameOf(pugi::xml_node e) {
    std::string text = e.attribute("frame").value();
    double v[4] = {0, 0, 0, 0};
    size_t at = 0;
    for (double& x : v) {
        while (at < text.size() && text[at] == ' ') ++at;
        x = platform::doubleValue(std::string_view(text).substr(at));
        at = text.find(' ', at);
        if (at == std::string::npos) break;
    }
    return {v[0], v[1], v[2], v[3]};
}

void buildChildren(PageFixture& f, pugi::xml_node element, const std::shared_ptr<widgets::ZEUIView>& parent,
                   int depth = 0) {
    // Fixtures are shallow; a deeper fuzz input is cut here rather than in the code under test.
    if (depth > 64) return;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        if (name == "constraints") {
            // Keyed by the parent's name, so a second constraints element under the same name
            // replaces the first.
            f.table[parent->name().value_or("")] = child;
            continue;
        }
        // The whole subtree is skipped, so widgets nested in an IF or ELSE get no view.
        if (isVocabulary(name)) continue;
        std::shared_ptr<widgets::ZEUIView> w;
        if (name == "template")
            w = std::make_shared<TestTemplate>();
        else
            w = std::make_shared<widgets::ZEUIView>();
        if (auto a = child.attribute("name")) w->setName(std::string(a.value()));
        if (auto a = child.attribute("keyname")) w->keyname = std::string(a.value());
        w->setFrame(frameOf(child));
        w->setXmlNode(platform::XMLElement::fromInternalObject(child.internal_object()));
        parent->addSubview(w);
        w->setPage(f.page);
        // A later view with the same name takes over the entry; unnamed views share the empty key.
        f.page->registry[w->name().value_or("")] = w;
        buildChildren(f, child, w, depth + 1);
    }
}

}  // namespace

PageFixture::PageFixture(std::string_view xml, std::string_view style) {
    page = std::make_shared<TestPage>();
    page->setPage(page);
    // Must come before setStyle, which dereferences the sheet.
    page->wstylesheet = widgets::ZEWStyleSheet::create();
    setStyle(style);
    load(xml);
}

bool PageFixture::load(std::string_view xml) {
    // Cleared before parsing, because load_buffer discards the old tree these nodes point into.
    table.clear();
    if (!doc.load_buffer(xml.data(), xml.size())) return false;
    pugi::xml_node root = doc.document_element();
    if (!root) return false;
    if (auto a = root.attribute("name")) page->setName(std::string(a.value()));
    page->setFrame(frameOf(root));
    page->setXmlNode(platform::XMLElement::fromInternalObject(root.internal_object()));
    buildChildren(*this, root, page);
    return true;
}

void PageFixture::setStyle(std::string_view style) { page->wstylesheet->setStyleName(std::string(style)); }

std::shared_ptr<widgets::ZEUIView> PageFixture::operator[](const std::string& name) const {
    return std::dynamic_pointer_cast<widgets::ZEUIView>(widgets::viewWithName(*page, name));
}

}  // namespace page::layoutkit
