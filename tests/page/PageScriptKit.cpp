/*
 * Runs test pages against the real script engine while keeping what hosts are asked. The fixture
 * puts its script services in place of the recording ones its base installed, so pages loaded
 * afterwards get their "cwindow" from them, and eval reads results back from the page's own
 * context.
 */
#include "PageScriptKit.h"

#include "page/ZERegisterWidgets.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEViewExtensions.h"

namespace page::testkit {

HX_CLASS(ScriptLog) {
    c.declare({
        method("log:", [](ScriptLog& l, const std::string& line) { l.lines.push_back(line); }),
    });
}
HX_CLASS(FocusView) {}
HX_CLASS(TestHost) {}

void ScriptServices::installCommonGlobals(ZEUIPage&, platform::ScriptContext& context) {
    context.setGlobal("cwindow", platform::Value(log));
}

void FocusView::onInitialize() {
    ZEUIView::onInitialize();
    widgets::setCanFocus(*this, true);
}

void TestHost::layerForView(platform::View& view, const std::optional<std::string>& data) {
    // Without data a view named "btn" gives "btn:(none)"; a view without a name shows as "?".
    rings.push_back(widgets::viewName(view).value_or("?") + ":" + data.value_or("(none)"));
}

void TestHost::setCurrentPage(const std::shared_ptr<ZEUIPage>& page) {
    // The old page leaves first, so two pages never lie in the host together; null just empties
    // it.
    if (shown) shown->removeFromSuperview();
    shown = page;
    if (page) addSubview(page);
}

ScriptPageFixture::ScriptPageFixture() {
    standIns.add<ZEPageServices>(script);
    ZERegisterWidgets::getInstance().registerWidgetsClass("fview", "FocusView", 1);
    ZERegisterWidgets::getInstance().registerWidgetsClass("testhost", "TestHost", 1);
}

std::string ScriptPageFixture::eval(ZEUIPage& page, const std::string& text) {
    platform::ScriptContext* ctx = page.scriptobj();
    return ctx ? ctx->evaluate(text).stringValue() : "(no context)";
}

}  // namespace page::testkit
