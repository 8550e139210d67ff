/*
 * Runs widget scripts in a real context where one recorder answers as rec, cwindow and cpage, so
 * whatever a script reports through them lands in a single ordered list.
 */
#include "WidgetScriptKit.h"

#include "platform/object/ClassBuilder.h"

namespace widgets::testkit {

HX_CLASS(ScriptRecorder) {
    c.declare({
        method("add:", &ScriptRecorder::add),
        method("log:", &ScriptRecorder::log),
        method("url", &ScriptRecorder::url),
    });
}

HX_CLASS_NAMED(ScriptPage, "ZETestScriptPage") {}

ScriptPage::ScriptPage() {
    context->setGlobal("rec", platform::Value(rec));
    context->setGlobal("cwindow", platform::Value(rec));
    context->setGlobal("cpage", platform::Value(rec));
    context->setExceptionHandler([this](const platform::ScriptContext::Exception& e) { errors.push_back(e.message); });
}

void ScriptPage::publish(const std::shared_ptr<ZEUIView>& widget) {
    context->setGlobal(widget->name().value_or(""), platform::Value(widget));
}

void ScriptPage::executeScript(ZEUIView& view, const std::string& script) {
    TestPage::executeScript(view, script);
    // Noted before evaluating, so a script that fails is still listed, and one that starts another
    // stands ahead of it.
    evaluated.push_back(script);
    context->evaluate(script);
}

}  // namespace widgets::testkit
