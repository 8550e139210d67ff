// Template script glue: a closure per template view that declares the template's objects under their
// template-local names, holds the template's own script and hands back an evaluator for its widgets'
// scripts. Also the page's "script" elements as script records.
#include <fmt/format.h>

#include <pugixml.hpp>

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "page/ZELayoutLoader.h"
#include "page/ZETemplateView.h"
#include "platform/AppLog.h"
#include "widgets/ZEScriptText.h"

namespace page {

using widgets::ZEUIView;

namespace {

// Goes between entries and never after the last one, so each joining step first checks that there
// is text on both sides.
constexpr const char* kSeparator = ",\n";

// Names from page files become code here: only script names may, the rest is left out with a line.
bool usable(const std::string& identify, const std::string& name) {
    // Both strings enter the script unquoted: identify as an object key and a variable name, name
    // as the expression that supplies the value. One bad name drops its own entry and the rest of
    // the glue is still built.
    if (widgets::isScriptIdentifier(identify) && widgets::isScriptIdentifier(name)) return true;
    HXLOG_AS("ZELayoutLoader", nullptr, "identify={} name={} is no script name: left out of the template glue", identify,
             name);
    return false;
}

// For identify "grid" and name "grid_1" this adds "grid:grid_1", indented by four spaces, with the
// separator before it unless it is the first entry.
void appendEntry(std::string& text, const std::string& identify, const std::string& name) {
    if (!text.empty()) text += kSeparator;
    text += fmt::format("    {}:{}", identify, name);
}

// For "grid" the line reads var grid = model["grid"]; so the template's script can use the local
// name while the page knows the object under another.
std::string declaration(const std::string& identify) { return fmt::format("var {} = model[\"{}\"]; \n", identify, identify); }

// The function is created inside the closure and calls eval directly, so the code it is given sees
// the closure's variables. That code hands back a value by assigning to result; an exception is
// shown by alert and leaves result as it stood. This text is an argument of the format call, not
// the format itself, so its braces stay single.
constexpr const char* kEvaluator =
    "function(code) { \n"
    "          var result \n"
    "          try  \n"
    "          { \n"
    "              eval(code) \n"
    "          } \n"
    "          catch(exception) \n"
    "          { \n"
    "              alert(exception) \n"
    "          } \n"
    "          return result \n"
    "     } \n";

// A format string: doubled braces come out as single ones, and the five empty pairs take, in
// order, the variable name, the declarations, the script body, the evaluator and the model object.
// The closure is called at once with that model.
constexpr const char* kGlue =
    "var {} = (function(model) \n"
    "{{\n"
    "     // 模板下的对象 \n"
    "     {} \n"
    "/*************内部JS函数体**************/ \n"
    "     {} \n"
    "/*************************************/ \n"
    "     //闭包函数 \n"
    "     return {} \n"
    "}} \n"
    ")({}) \n";

}  // namespace

// Joins the text and CDATA of all descendants in document order, so a script split over several
// CDATA sections comes back whole. Comments are left out.
std::string ZELayoutLoader::textContent(const platform::XMLElement& element) {
    struct Collect : pugi::xml_tree_walker {
        std::string text;
        bool for_each(pugi::xml_node& node) override {
            if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) text += node.value();
            // Returning false would end the walk at this node.
            return true;
        }
    } collect;
    pugi::xml_node(element.internalObject()).traverse(collect);
    return collect.text;
}

// Builds the view part of the model object, parents before their children. A template holding a
// panel (box, p1) with a label (lbl, l1) inside gives box:p1, lbl:l1 and last template:<its name>.
std::string ZELayoutLoader::createViewJSCallParamString(platform::View* view) {
    std::string text;
    if (!view) return text;
    for (const auto& sub : view->subviews()) {
        auto* s = dynamic_cast<ZEUIView*>(sub.get());
        if (!s) continue;
        if (s->identify && !s->identify->empty()) {
            if (usable(*s->identify, s->name().value_or(""))) appendEntry(text, *s->identify, s->name().value_or(""));
        } else {
            HXLOG("createViewJSCallParamString identify=nil viewname={}", s->name().value_or("(null)"));
        }
        // A nested template is listed as one object but not entered, so the views inside it stay
        // out of this template's names.
        if (!dynamic_cast<ZEUIViewTemplate*>(s)) {
            std::string below = createViewJSCallParamString(s);
            if (!below.empty()) {
                if (!text.empty()) text += kSeparator;
                text += below;
            }
        }
    }
    // The recursion does not enter nested templates, so this holds only for the view the outer
    // call was given, and "template" appears once.
    if (auto* t = dynamic_cast<ZEUIViewTemplate*>(view); t && usable("template", t->name().value_or("")))
        appendEntry(text, "template", t->name().value_or(""));
    return text;
}

// Writes the var lines that unpack the model inside the closure; each local name is the key that
// createViewJSCallParamString writes for that view.
std::string ZELayoutLoader::createViewJSCallObjName(platform::View* view) {
    std::string text;
    if (!view) return text;
    for (const auto& sub : view->subviews()) {
        auto* s = dynamic_cast<ZEUIView*>(sub.get());
        if (!s) continue;
        if (!s->identify || s->identify->empty()) {
            HXLOG("createViewJSCallObjName identify=nil viewname={}", s->name().value_or("(null)"));
            continue;
        }
        if (usable(*s->identify, s->name().value_or(""))) text += declaration(*s->identify);
        if (!dynamic_cast<ZEUIViewTemplate*>(s)) {
            std::string below = createViewJSCallObjName(s);
            if (!below.empty()) text += below + "\n";
        }
    }
    // Gives scripts the fixed name "template" for their own template, whatever name the page gave
    // it.
    if (auto* t = dynamic_cast<ZEUIViewTemplate*>(view); t && usable("template", t->name().value_or("")))
        text += declaration("template");
    return text;
}

// The model entries for the template's own providers, then its data sets. Data sources are not
// part of the model.
std::string ZELayoutLoader::createSdbJSCallParamString(ZEUIViewTemplate& view) {
    std::string text;
    auto visit = [&](const std::optional<std::string>& identify, const std::string& name) {
        if (!identify || identify->empty()) {
            HXLOG("createSdbJSCallParamString identify=nil sdbname={}", name);
            return;
        }
        if (usable(*identify, name)) appendEntry(text, *identify, name);
    };
    for (const auto& [key, p] : view.getSdbs().items()) visit(p->identify, p->name());
    for (const auto& [key, d] : view.getDatasets().items()) visit(d->identify(), d->name().value_or(""));
    return text;
}

// The var lines for the same objects, chosen by the same two checks as in
// createSdbJSCallParamString, so every name declared here has its entry in the model.
std::string ZELayoutLoader::createSdbJSCallObjName(ZEUIViewTemplate& view) {
    std::string text;
    for (const auto& [key, p] : view.getSdbs().items()) {
        if (!p->identify || p->identify->empty())
            HXLOG("createSdbJSCallObjName identify=nil sdbname={}", p->name());
        else if (usable(*p->identify, p->name()))
            text += declaration(*p->identify);
    }
    for (const auto& [key, d] : view.getDatasets().items()) {
        if (!d->identify() || d->identify()->empty())
            HXLOG("createSdbJSCallObjName identify=nil datasetname={}", d->name().value_or("(null)"));
        else if (usable(*d->identify(), d->name().value_or("")))
            text += declaration(*d->identify());
    }
    return text;
}

std::optional<std::string> ZELayoutLoader::createTemplateJSCall(ZEUIViewTemplate& view, const platform::XMLElement& element) {
    std::string body;
    if (platform::XMLElement script = element.firstChild("script")) {
        body = textContent(script);
    } else if (!view.embedScript()) {
        // Without a script element glue is made only when embedScript is set; nullopt tells the
        // caller that there is none.
        return std::nullopt;
    } else {
        // A harmless expression that fills the body slot, so the closure still returns its
        // evaluator.
        body = "(null)";
    }
    const std::string templateName = view.name().value_or("");
    // The name becomes part of a script variable, so it is checked before any text is built.
    if (!widgets::isScriptIdentifier(templateName)) {
        HXLOG("template name {} is no script name: no glue", templateName);
        return std::nullopt;
    }
    std::string views = createViewJSCallParamString(&view);
    std::string providers = createSdbJSCallParamString(view);
    // The comma between the two parts is written only when there are providers or data sets to
    // follow.
    std::string model = providers.empty() ? "{\n" + views + "\n}" : "{\n" + views + ",\n" + providers + "\n}";
    std::string declarations = createViewJSCallObjName(&view) + createSdbJSCallObjName(view);
    HXLOG("ZELayoutLoader createViewJSCallParamString identify={}, js_call_param_str={{{}}}",
          view.identify.value_or("(null)"), model);
    HXLOG("ZELayoutLoader createViewJSCallObjName identify={}, js_call_param_str={{{}}}",
          view.identify.value_or("(null)"), declarations);
    return fmt::format(fmt::runtime(kGlue), "_template_js_call_for_" + templateName, declarations, body, kEvaluator,
                       model);
}

}  // namespace page
