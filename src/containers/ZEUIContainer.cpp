/*
 * Builds a widget's children from a template, adds optional scroll bars and leaves the placing to
 * a layouter picked by layoutType. onInitialize makes the children, the bars, the parameters and
 * the layouter in that order. After that both a forced layout and a bar movement end in
 * runLayouter, which hands startPoint to the layouter through layoutParameter. The bars call back
 * in two ways: scrollBarRange tells them how much content there is, and positionChange takes their
 * offset. The toolbar container is separate and needs no layouter, as it measures its first child
 * and gives the second the rest.
 */
#include "containers/ZEUIContainer.h"

#include <array>

#include "page/ZELayoutLoader.h"
#include "page/ZELayouter.h"
#include "platform/Text.h"
#include "platform/layout/VisualFormat.h"
#include "platform/object/Class.h"
#include "platform/ui/Event.h"

namespace containers {

using platform::XMLElement;

HX_CLASS(ZEUIContainer) {
    c.declare({
        property("layoutType", &ZEUIContainer::layoutType),
        property("scrollbarType", &ZEUIContainer::scrollbarType),
        property("layoutParameter", &ZEUIContainer::layoutParameter),
        property("startPoint", &ZEUIContainer::startPoint),
        method("forceLayout", &ZEUIContainer::forceLayout),
        method("createSubViews", &ZEUIContainer::createSubViews),
    });
}

HX_CLASS(ZEUIToolbarContainer) {
    c.declare({
        property("spacingWidth", &ZEUIToolbarContainer::spacingWidth),
    });
}

ZEUIContainer::ZEUIContainer() = default;
ZEUIContainer::~ZEUIContainer() = default;

void ZEUIContainer::onInitialize() {
    setWantsLayer(true);
    ZEUIView::onInitialize();
    // The children are added before the bars, so the bars end up later in the subview order and
    // lie on top.
    createSubViews();
    createScrollbars();
    constructLayoutParameter();
    layouter_ = createLayouter();
}

std::shared_ptr<page::ZELayouter> ZEUIContainer::createLayouter() const {
    return page::ZELayouter::layouterForType(layoutType);
}

void ZEUIContainer::replaceVariable(XMLElement node, const std::string& variable, const std::string& value,
                                    int flags) {
    // An empty variable has to stop here, since an empty search string is found in every text.
    if (!node || variable.empty()) return;
    // Only attribute values change, never their names. The match ignores word borders: with
    // variable "id" and value "7", the value "grid" becomes "gr7".
    if (flags & kAttributes)
        for (const auto& [name, text] : node.attributes())
            if (text.find(variable) != std::string::npos)
                node.setAttribute(name, platform::replaceAll(text, variable, value));
    if (flags & kText) {
        const std::string text = node.text();
        if (!text.empty() && text.find(variable) != std::string::npos)
            node.setText(platform::replaceAll(text, variable, value));
    }
    if (flags & kChildren)
        for (XMLElement child = node.firstChild(); child; child = child.nextSibling())
            replaceVariable(child, variable, value, flags);
}

XMLElement ZEUIContainer::expandTemplate(const XMLElement& owner, platform::XMLDocument& into) {
    if (!owner) return {};
    const auto templates = owner.children("template");
    if (templates.size() != 1) return {};
    const auto parametersList = templates[0].children("parameters");
    if (parametersList.size() != 1) return {};
    const auto parameters = parametersList[0].children("parameter");
    if (parameters.empty()) return {};
    std::vector<XMLElement> prototypes;
    // Everything beside the parameters element is a prototype, copied once per parameter. Two
    // parameters and three prototypes give six elements, the first parameter's three coming first.
    for (XMLElement child = templates[0].firstChild(); child; child = child.nextSibling())
        if (!platform::asciiEqualsIgnoreCase(child.name(), "parameters")) prototypes.push_back(child);
    XMLElement collect = into.setRoot("copies");
    for (const XMLElement& parameter : parameters) {
        std::vector<XMLElement> copies;
        for (const XMLElement& p : prototypes) copies.push_back(collect.appendCopy(p));
        // The attributes are applied one after another to the same copies, so a later one also
        // sees text an earlier one put in. With a="b1" and then b="2", the text "a" becomes "b1"
        // and then "21".
        for (const auto& [name, value] : parameter.attributes())
            for (const XMLElement& copy : copies) replaceVariable(copy, name, value, kAttributes | kChildren | kText);
    }
    return collect;
}

void ZEUIContainer::createSubViews() {
    auto doc = std::make_unique<platform::XMLDocument>();
    const XMLElement collect = expandTemplate(xmlNode(), *doc);
    if (!collect || !collect.firstChild()) return;
    // Moving the pointer leaves the document itself in place, so collect stays valid for the
    // loader below.
    copies_ = std::move(doc);
    page::ZELayoutLoader::defaultLayoutLoader().addToPage(std::dynamic_pointer_cast<platform::View>(shared_from_this()),
                                                   collect);
    // With the mask left on, autoresizing would add constraints of its own that compete with
    // explicit ones. The bars do not exist yet and get the same setting in makeBar.
    for (const auto& v : subviews()) {
        v->setWantsLayer(true);
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
    }
}

std::shared_ptr<ZEUIScrollerBarInContainer> ZEUIContainer::makeBar(bool vertical) {
    auto bar = std::make_shared<ZEUIScrollerBarInContainer>();
    bar->setWantsLayer(true);
    bar->setHidden(false);
    addSubview(bar);
    bar->setDelegate(std::dynamic_pointer_cast<ZEScrollerBarDelegate>(shared_from_this()));
    if (vertical) bar->setHorizontal(false);
    bar->onInitialize();
    bar->setTranslatesAutoresizingMaskIntoConstraints(false);
    // The key must match the name used in the format strings. The bar is already a subview here,
    // which constraints between it and the container require.
    const platform::LayoutViews views{{vertical ? "_vScrollBar" : "_hScrollBar", bar}};
    const std::array<const char*, 2> formats =
        vertical ? std::array<const char*, 2>{"H:[_vScrollBar(==14)]-0-|", "V:|-0-[_vScrollBar]-0-|"}
                 : std::array<const char*, 2>{"H:|-0-[_hScrollBar]-0-|", "V:[_hScrollBar(==14)]-0-|"};
    for (const char* f : formats) addConstraints(platform::constraintsWithVisualFormat(f, 0, {}, views));
    return bar;
}

void ZEUIContainer::createScrollbars() {
    // Any other type, "none" included, creates no bar, and the weak pointers then lock to null.
    if (scrollbarType == "vertical" || scrollbarType == "both") vScrollBar_ = makeBar(true);
    if (scrollbarType == "horizontal" || scrollbarType == "both") hScrollBar_ = makeBar(false);
}

void ZEUIContainer::runLayouter() {
    if (!layouter_) return;
    // The layouters read their start only from the dictionary.
    layoutParameter.setObject(startPoint, "StartPoint");
    layouter_->layout(this, &layoutParameter);
}

void ZEUIContainer::forceLayout() {
    // Leaving before the first real frame also protects "ItemSize": it is built only when absent,
    // so widths of 0 would otherwise be kept.
    if (!layouter_ || bounds() == platform::Rect()) return;
    // The vertical layouter stacks by "ItemSize", which nothing else gives a container: take the
    // children's page heights (else their frames) once.
    if (dynamic_cast<page::ZEVerticalLayouter*>(layouter_.get()) && !layoutParameter.contains("ItemSize")) {
        platform::Value::Array sizes;
        for (const auto& v : subviews()) {
            auto* w = dynamic_cast<widgets::ZEUIView*>(v.get());
            // The bars are subviews too and would otherwise be stacked as if they were content.
            if (!w || v->isKindOfClass("ZEUIScrollerBarInContainer")) continue;
            sizes.emplace_back(platform::Size{bounds().width(),
                                              w->height > 0 ? double(w->height) : v->frame().height()});
        }
        layoutParameter.setObject(std::move(sizes), "ItemSize");
    }
    runLayouter();
    // The bars follow the layouter, so they are laid out against the new arrangement.
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->layoutScrollBar();
}

void ZEUIContainer::drawRect(const platform::Rect& dirty) {
    (void)dirty;
    for (auto bar : {vScrollBar(), hScrollBar()})
        if (bar) bar->setNeedsDisplay(true);
}

void ZEUIContainer::scrollWheel(const platform::Event& e) {
    if (auto bar = vScrollBar()) bar->scrollWheel(e);
    if (auto bar = hScrollBar()) bar->scrollWheel(e);
}

platform::Size ZEUIContainer::scrollBarRange() {
    platform::Size s;
    // The stacked items' own sizes, when the layouter has them: it hides the items it scrolled out,
    // and hidden views would otherwise shrink the range under the bar.
    if (const platform::Value* items = layoutParameter.find("ItemSize"); items && items->isArray()) {
        // Both directions are summed whichever way the items run: three items of 200 by 30 give
        // 600 by 90.
        for (const auto& v : items->array()) {
            s.width += v.size().width;
            s.height += v.size().height;
        }
        return s;
    }
    for (const auto& v : subviews()) {
        if (v->isHidden() || v->isKindOfClass("ZEUIScrollerBarInContainer")) continue;
        s.width += v->bounds().width();
        s.height += v->bounds().height();
    }
    return s;
}

// A missing bar locks to null and cannot equal the address of a real one, so a call from an
// unknown bar falls through to the return. Only the layouter runs afterwards, not forceLayout, so
// the bars are not laid out again while one of them is moving.
void ZEUIContainer::positionChange(ZEUIScrollerBarInContainer& bar, double position) {
    if (&bar == hScrollBar().get()) {
        if (bounds().width() == 0) return;
        startPoint.x = position;
    } else if (&bar == vScrollBar().get()) {
        if (bounds().height() == 0) return;
        startPoint.y = position;
    } else {
        return;
    }
    runLayouter();
}

void ZEUIToolbarContainer::flashLayout() {
    const platform::Rect b = bounds();
    if (b == platform::Rect() || subviews().size() != 2) return;
    const auto first = subviews()[0], second = subviews()[1];
    // The first toolbar must have its frame and its own layout before currentSize is read, as the
    // second one's place depends on it. With a width of 400, a spacing of 10 and a first size of
    // 150, the second starts at 160 and is 240 wide. When nothing is left its width is 0, not
    // negative.
    first->setFrame(b);
    const platform::Value no(false);
    if (first->respondsToSelector("userLayout:")) first->performSelector("userLayout:", std::span(&no, 1));
    const double w1 = first->respondsToSelector("currentSize") ? first->performSelector("currentSize").size().width
                                                               : first->frame().width();
    const double rest = b.width() - spacingWidth - w1;
    second->setFrame({spacingWidth + w1, 0, rest > 0.001 ? rest : 0, b.height()});
    if (second->respondsToSelector("userLayout:")) second->performSelector("userLayout:", std::span(&no, 1));
}

}  // namespace containers
