// A page whose widget scripts run in a real script context, with the globals page scripts rely on
// (cwindow.log, cpage.url, every widget by name) and a recorder "rec" scripts report to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "WidgetTestKit.h"
#include "platform/script/ScriptContext.h"

namespace widgets::testkit {

class ScriptRecorder : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::string> lines;
    void add(const std::string& line) { lines.push_back(line); }
    // cwindow.log and cpage.url.
    void log(const std::string& line) { lines.push_back("log:" + line); }
    std::string url() const { return "page://test"; }
};

class ScriptPage : public TestPage {
    HX_OBJECT(TestPage)
    ScriptPage();
    std::shared_ptr<ScriptRecorder> rec = std::make_shared<ScriptRecorder>();
    std::unique_ptr<platform::ScriptContext> context = std::make_unique<platform::ScriptContext>();
    // Every text evaluated, in order.
    std::vector<std::string> evaluated;
    std::vector<std::string> errors;

    // Makes the widget a global under its name, as the page does for named widgets.
    void publish(const std::shared_ptr<ZEUIView>& widget);
    void executeScript(ZEUIView& view, const std::string& script) override;
    void subviewDidFocused(ZEUIView& view) override { rec->add("focus:" + view.name().value_or("")); }
    void subviewDidUnFocused(ZEUIView& view) override { rec->add("unfocus:" + view.name().value_or("")); }
};

}  // namespace widgets::testkit
