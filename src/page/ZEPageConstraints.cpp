#include "page/ZEPageConstraints.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/layout/VisualFormat.h"
#include "platform/ui/View.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetServices.h"

namespace page {

using platform::LayoutAttribute;
using platform::LayoutRelation;
using platform::View;

namespace {

constexpr const char* kClass = "ZEPageConstraints";
// IF blocks nest a level or two in real pages; deeper input is cut off instead of running the
// stack dry.
constexpr int kMaxBlockDepth = 32;
// Ambiguous widgets are named up to this many per pass, then counted.
constexpr size_t kMaxAmbiguityLines = 20;

struct Word {
    std::string_view text;
    int value;
};
constexpr Word kAttributeWords[] = {{"top", 3},     {"bottom", 4}, {"leading", 5}, {"trailing", 6},
                                    {"width", 7},   {"height", 8}, {"centerX", 9}, {"centerY", 10}};
constexpr Word kRelationWords[] = {{"lessThanOrEqual", -1}, {"equal", 0}, {"greaterThanOrEqual", 1}};

// The word's value, or `fallback` for a word not in the list (compared exactly).
template <size_t N>
int wordValue(const Word (&words)[N], std::string_view text, int fallback) {
    for (const Word& w : words)
        if (w.text == text) return w.value;
    return fallback;
}

std::vector<std::string> split(std::string_view text, char separator) {
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t at = text.find(separator, start);
        parts.emplace_back(text.substr(start, at == std::string_view::npos ? text.npos : at - start));
        if (at == std::string_view::npos) return parts;
        start = at + 1;
    }
}

// Single-precision reading, as page numbers are written; what is no finite number reads as 0, so a
// hostile "nan" or "1e99" never reaches the solver.
double pageNumber(const char* text) {
    float f = platform::floatValue(text);
    return std::isfinite(f) ? static_cast<double>(f) : 0.0;
}

platform::XMLElement wrap(pugi::xml_node node) { return platform::XMLElement::fromInternalObject(node.internal_object()); }
pugi::xml_node unwrap(const platform::XMLElement& e) { return pugi::xml_node(e.internalObject()); }

bool styleMatches(const std::optional<std::vector<std::string>>& styles, const std::optional<std::string>& style) {
    return styles && style && std::find(styles->begin(), styles->end(), *style) != styles->end();
}

void select(pugi::xml_node container, const std::optional<std::string>& style, ZEConstraintList& out, int depth) {
    if (depth > kMaxBlockDepth) {
        HXLOG_AS(kClass, container.internal_object(), "IF blocks nested deeper than {} are skipped", kMaxBlockDepth);
        return;
    }
    for (pugi::xml_node child = container.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element) continue;
        std::string_view name = child.name();
        if (name == "constraint" || name == "vfl") {
            out.push_back(wrap(child));
        } else if (name == "IF") {
            auto styles = ZEPageConstraints::conditionForKey("style", child);
            if (styles) {
                if (styleMatches(styles, style)) select(child, style, out, depth + 1);
                continue;
            }
            // An outer block: taken as a whole, once, when one of its own IF blocks names the style
            // (selecting it once per match would make every constraint in it twice); else its ELSE.
            bool matched = false;
            for (pugi::xml_node nested = child.child("IF"); nested && !matched; nested = nested.next_sibling("IF"))
                matched = styleMatches(ZEPageConstraints::conditionForKey("style", nested), style);
            if (matched)
                select(child, style, out, depth + 1);
            else if (pugi::xml_node otherwise = child.child("ELSE"))
                select(otherwise, style, out, depth + 1);
        }
    }
}

// The view of that name in the owner's subtree, else the nearest template view's widget of that name;
// through the pass's index of names when there is one.
std::shared_ptr<View> findItem(View& owner, const std::string& name, const widgets::ViewNameIndex* index) {
    if (auto hit = index ? index->find(owner, name) : widgets::viewWithName(owner, name)) return hit;
    if (widgets::ZEWidgetTemplate* t = widgets::nearestTemplate(owner)) return t->getWidgets(name);
    return nullptr;
}

void makeConstraint(pugi::xml_node node, View& owner, const widgets::ViewNameIndex* index) {
    auto* widget = dynamic_cast<widgets::ZEUIView*>(&owner);
    widgets::ZEUIView* page = widget ? widget->page().get() : nullptr;
    std::shared_ptr<View> first, second;
    int firstAttribute = 0, secondAttribute = 0, relation = 0;
    double multiplier = 1.0, constant = 0.0;
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view key = a.name();
        if (key == "firstItem" || key == "secondItem") {
            bool isFirst = key == "firstItem";
            std::string name = ZEPageConstraints::getActualObjName(a.value(), page);
            std::shared_ptr<View> item = findItem(owner, name, index);
            if (!item)
                platform::ReadingPlace::say(kClass, &owner, "setConstraintByNode",
                                            fmt::format("{}setConstraintByNode {} is nil name is {}",
                                                        isFirst ? "###" : "#", key, name));
            (isFirst ? first : second) = std::move(item);
        } else if (key == "firstAttribute") {
            firstAttribute = wordValue(kAttributeWords, a.value(), firstAttribute);
        } else if (key == "secondAttribute") {
            secondAttribute = wordValue(kAttributeWords, a.value(), secondAttribute);
        } else if (key == "relation") {
            relation = wordValue(kRelationWords, a.value(), relation);
        } else if (key == "multiplier") {
            multiplier = pageNumber(a.value());
        } else if (key == "constant") {
            constant = pageNumber(a.value());
        }
    }
    if (!first) return;
    first->setTranslatesAutoresizingMaskIntoConstraints(false);
    owner.addConstraint(platform::LayoutConstraint::constraintWithItem(
        first, static_cast<LayoutAttribute>(firstAttribute), static_cast<LayoutRelation>(relation), second,
        static_cast<LayoutAttribute>(secondAttribute), multiplier, constant));
}

void makeVisualFormat(pugi::xml_node node, View& owner, const widgets::ViewNameIndex* index) {
    std::string format = node.attribute("format").value();
    if (format.empty()) return;
    platform::LayoutViews views;
    std::string names = node.attribute("views").value();
    if (!names.empty()) {
        for (const std::string& name : split(names, ',')) {
            auto view = findItem(owner, name, index);
            if (!view) continue;
            view->setTranslatesAutoresizingMaskIntoConstraints(false);
            views[name] = std::move(view);
        }
    }
    unsigned options = 0;
    std::string optionNames = node.attribute("options").value();
    if (!optionNames.empty())
        for (const std::string& option : split(optionNames, ',')) options |= platform::layoutFormatOptionNamed(option);
    std::string error;
    platform::LayoutConstraints list = platform::constraintsWithVisualFormat(format, options, {}, views, &error);
    if (!error.empty())
        platform::ReadingPlace::say(kClass, &owner, "makeVisualFormat", fmt::format("vfl refused: {}", error));
    owner.addConstraints(list);
}

// All "constraints" elements of the widget's own element, in document order.
ZEConstraintList selectFromElement(pugi::xml_node element, View& view) {
    ZEConstraintList list;
    for (pugi::xml_node c = element.child("constraints"); c; c = c.next_sibling("constraints"))
        ZEPageConstraints::processConstraintsXMLNode(c, &view, &list);
    return list;
}

void applyNode(pugi::xml_node node, View& owner, const widgets::ViewNameIndex* index) {
    platform::ReadingPlace::At at(platform::XMLElement::fromInternalObject(node.internal_object()));
    std::string_view name = node.name();
    if (name == "constraint")
        makeConstraint(node, owner, index);
    else if (name == "vfl")
        makeVisualFormat(node, owner, index);
}

// A pass over many widgets looks their names up in one index of the tree.
void applyList(View& view, ZEConstraintList list, const widgets::ViewNameIndex& index) {
    for (const platform::XMLElement& e : list)
        if (pugi::xml_node node = unwrap(e)) applyNode(node, view, &index);
    if (auto* widget = dynamic_cast<widgets::ZEUIView*>(&view)) widget->constraintArray = std::move(list);
}

// Solves the tree once and names the views the constraints leave ambiguous. Only for a root that has
// a size: before its page is placed, every edge constraint would be measured against nothing.
void checkLayout(View& root) {
    if (root.bounds().width() <= 0 || root.bounds().height() <= 0) return;
    root.layoutSubtreeIfNeeded();
    size_t ambiguous = 0;
    auto check = [&](View& v) {
        if (v.translatesAutoresizingMaskIntoConstraints() || !v.hasAmbiguousLayout()) return;
        if (++ambiguous <= kMaxAmbiguityLines)
            HXLOG_AS(kClass, &v, "ambiguous layout: the constraints leave the frame of {} open, kept at {} {} {} {}",
                     widgets::viewName(v).value_or("(unnamed)"), v.frame().x(), v.frame().y(), v.frame().width(),
                     v.frame().height());
    };
    check(root);
    for (auto& v : widgets::allSubViews(root)) check(*v);
    if (ambiguous > kMaxAmbiguityLines)
        HXLOG_AS(kClass, &root, "ambiguous layout: {} views in all", ambiguous);
}

ZEPageConstraints::ActualNameResolver& resolver() {
    static ZEPageConstraints::ActualNameResolver r;
    return r;
}

}  // namespace

std::optional<std::vector<std::string>> ZEPageConstraints::conditionForKey(std::string_view key, pugi::xml_node node) {
    if (key.empty() || !node) return std::nullopt;
    pugi::xml_attribute a = node.attribute(std::string(key).c_str());
    if (!a || !*a.value()) return std::nullopt;
    return split(a.value(), ',');
}

std::optional<std::string> ZEPageConstraints::styleNameForView(View* view) {
    auto* widget = dynamic_cast<widgets::ZEUIView*>(view);
    std::shared_ptr<widgets::ZEUIView> page = widget ? widget->page() : nullptr;
    if (!page) return std::nullopt;
    const platform::Property* p = page->objectClass().property("wstylesheet");
    auto sheet = p ? std::dynamic_pointer_cast<widgets::ZEWStyleSheet>(p->get(*page).object()) : nullptr;
    if (!sheet) return std::nullopt;
    return sheet->styleName();
}

void ZEPageConstraints::processConstraintsXMLNode(pugi::xml_node container, View* view, ZEConstraintList* out) {
    if (!container || !view || !out) return;
    select(container, styleNameForView(view), *out, 0);
}

void ZEPageConstraints::setConstraintByNode(pugi::xml_node node, View* owner) {
    if (!node || !owner) return;
    applyNode(node, *owner, nullptr);
}

bool ZEPageConstraints::compareConstraintArray(const std::optional<ZEConstraintList>& a,
                                               const std::optional<ZEConstraintList>& b) {
    if (!a || !b) return !a && !b;
    if (a->size() != b->size()) return false;
    // As multisets: order does not change a layout, but a repeated element does.
    auto sorted = [](const ZEConstraintList& list) {
        std::vector<const void*> nodes;
        nodes.reserve(list.size());
        for (const auto& e : list) nodes.push_back(e.internalObject());
        std::sort(nodes.begin(), nodes.end());
        return nodes;
    };
    return sorted(*a) == sorted(*b);
}

void ZEPageConstraints::processConstraints(const ZEConstraintTable& table, View* root) {
    if (!root) return;
    std::optional<widgets::ViewNameIndex> index;  // made by the first entry that needs it
    for (const auto& [name, element] : table) {
        if (!element) continue;
        if (!index) index.emplace(*root);
        std::shared_ptr<View> view = index->find(*root, name);
        if (!view) continue;
        // Constraints made earlier (by a previous pass or a script) are not doubled; the root of the
        // pass is always given its own.
        if (view.get() != root && !view->constraints().empty()) continue;
        // All of the widget's "constraints" elements count, as they do when a style change re-selects;
        // otherwise the first style change would re-lay a widget whose selection did not change.
        auto* widget = dynamic_cast<widgets::ZEUIView*>(view.get());
        pugi::xml_node parent = element.parent();
        ZEConstraintList list;
        if (widget && parent && unwrap(widget->xmlNode()) == parent)
            list = selectFromElement(parent, *view);
        else
            processConstraintsXMLNode(element, view.get(), &list);
        applyList(*view, std::move(list), *index);
    }
    checkLayout(*root);
}

void ZEPageConstraints::processViewConstraints(View* view) {
    auto* top = dynamic_cast<widgets::ZEUIView*>(view);
    if (!top) return;
    std::vector<std::shared_ptr<View>> views = widgets::allSubViews(*top);
    views.insert(views.begin(), top->sharedView());
    // Made by the first widget whose set changed: a style change that changes no set walks nothing more.
    std::optional<widgets::ViewNameIndex> index;
    for (const auto& v : views) {
        auto* widget = dynamic_cast<widgets::ZEUIView*>(v.get());
        if (!widget || !widget->xmlNode()) continue;
        pugi::xml_node element = unwrap(widget->xmlNode());
        if (!element.child("constraints")) continue;
        std::optional<ZEConstraintList> list = selectFromElement(element, *widget);
        if (compareConstraintArray(widget->constraintArray, list)) continue;
        widget->removeConstraints(widget->constraints());
        if (!index) index.emplace(*top);
        applyList(*widget, std::move(*list), *index);
    }
    checkLayout(*top);
}

void ZEPageConstraints::removeConstraints(View* view) {
    if (!view) return;
    std::function<void(View&)> strip = [&](View& v) {
        for (auto& sub : std::vector<std::shared_ptr<View>>(v.subviews())) {
            sub->removeConstraints(sub->constraints());
            strip(*sub);
        }
    };
    strip(*view);
}

void ZEPageConstraints::setActualNameResolver(ActualNameResolver r) { resolver() = std::move(r); }

std::string ZEPageConstraints::getActualObjName(const std::string& name, widgets::ZEUIView* page) {
    if (name.empty() || name[0] != '$') return name;
    if (resolver()) return resolver()(page, name);
    if (!page) return {};
    std::string_view key = std::string_view(name).substr(1);
    std::string joined;
    auto take = [&](View& v) {
        auto* w = dynamic_cast<widgets::ZEUIView*>(&v);
        if (w && w->keyname && platform::asciiEqualsIgnoreCase(*w->keyname, key)) joined += w->name().value_or("");
    };
    take(*page);
    for (auto& v : widgets::allSubViews(*page)) take(*v);
    return joined;
}

}  // namespace page
