/*
 * Builds widget trees for tests and answers their lookups by name. Classes registered through
 * standIn take precedence in build, which sets attributes, attaches the widget to its parent and
 * page, and enters it in the page's registry. The page later resolves names from that registry,
 * unless the asking view sits in a template, which then answers from its own children.
 */
#include "WidgetTestKit.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "tests/kit/LogCapture.h"

namespace widgets::testkit {

HX_CLASS_NAMED(TestPage, "ZEUIPage") {}
HX_CLASS_NAMED(TestTemplate, "ZEUIViewTemplate") {}

namespace {
// A function-local static, so the list exists by the time the globals below, or those of other
// source files, register during start-up.
std::vector<const platform::Class*>& standIns() {
    static std::vector<const platform::Class*> classes;
    return classes;
}
[[maybe_unused]] const platform::Class& g_pageStandIn = standIn(TestPage::staticClass());
[[maybe_unused]] const platform::Class& g_templateStandIn = standIn(TestTemplate::staticClass());

// The search begins with the view itself, so a template counts as its own nearest one.
TestTemplate* nearestTemplate(platform::View* v) {
    for (; v; v = v->superview().get())
        if (auto* t = dynamic_cast<TestTemplate*>(v)) return t;
    return nullptr;
}
}  // namespace

std::shared_ptr<ZEUIView> TestPage::getWidgetWithView(const std::string& name, ZEUIView& view) {
    // Inside a template the answer is final: a name it does not know gives null, even if the page
    // has a widget so named.
    if (TestTemplate* t = nearestTemplate(&view)) return t->getWidgets(name);
    auto it = registry.find(name);
    return it == registry.end() ? nullptr : it->second.lock();
}

std::shared_ptr<ZEUIView> TestPage::getWidgetWithViewType(const std::string& identify, ZEUIView& view,
                                                          const std::string& type) {
    if (TestTemplate* t = nearestTemplate(&view)) {
        auto hit = t->getWidgets(identify);
        // The type only filters the template itself: asking for "template" with a type other than
        // its templatetype gives null, while a matching child is returned whatever the type.
        return hit && hit.get() == t && t->templatetype != type ? nullptr : hit;
    }
    return getWidgetWithView(identify, view);
}

std::shared_ptr<ZEUIView> TestTemplate::getWidgets(const std::string& name) {
    if (name.empty()) return nullptr;
    if (name == this->name() || name == identify || name == "template")
        return std::static_pointer_cast<ZEUIView>(shared_from_this());
    // Only direct children are searched, and the first match wins.
    for (const auto& sub : subviews())
        if (viewName(*sub) == name) return std::dynamic_pointer_cast<ZEUIView>(sub);
    return nullptr;
}

const platform::Class& standIn(const platform::Class& cls) {
    standIns().push_back(&cls);
    return cls;
}

std::shared_ptr<ZEUIView> build(std::string_view className, const Attributes& attributes,
                                const std::shared_ptr<platform::View>& parent) {
    std::shared_ptr<platform::Object> made;
    for (const platform::Class* cls : standIns())
        if (cls->name() == className) made = cls->create();
    if (!made) made = platform::Class::createNamed(className);
    auto widget = std::dynamic_pointer_cast<ZEUIView>(made);
    // Attributes are set before the widget has a parent or page, so their setters cannot rely on
    // either.
    for (const auto& [name, text] : attributes) setPropertyValue(*widget, Value(text), name);
    std::shared_ptr<ZEUIView> page;
    if (dynamic_cast<TestPage*>(widget.get())) page = widget;
    if (parent) {
        parent->addSubview(widget);
        page = widget->page();
    }
    if (page) {
        widget->setPage(page);
        // A later widget of the same name replaces the earlier one. The entry is weak, so the
        // registry keeps no widget alive.
        if (auto* testPage = dynamic_cast<TestPage*>(page.get())) testPage->registry[*widget->name()] = widget;
    }
    widget->viewDidLoad();
    return widget;
}

std::vector<std::string> appLogLines(const std::function<void()>& run, std::string_view from) {
    kit::LogCapture log("hx-widgets-log");
    run();
    std::vector<std::string> lines = log.lines(std::string(from));
    for (auto& line : lines) line = line.substr(line.find(from));
    return lines;
}

}  // namespace widgets::testkit
