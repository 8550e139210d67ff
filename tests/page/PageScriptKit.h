// Pages with their real script context: the page services as the application runs them, with a
// "cwindow" that records what event scripts log, the trusted page folders a test names, and the
// texts the engine was given. Focusable widgets and an inner page host for focus tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "PageTestKit.h"
#include "page/ZEPageHost.h"
#include "platform/script/ScriptContext.h"

namespace page::testkit {

// The common global "cwindow": its log lines.
class ScriptLog : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::string> lines;
};

class ScriptServices : public ZEPageServices {
  public:
    std::shared_ptr<ScriptLog> log = std::make_shared<ScriptLog>();
    std::vector<std::string> trusted;
    std::vector<std::string> evaluated;
    void installCommonGlobals(ZEUIPage& page, platform::ScriptContext& context) override;
    std::vector<std::string> trustedPageFolders() const override { return trusted; }
    void evaluateScript(ZEUIPage& page, const std::string& script) override {
        evaluated.push_back(script);
        ZEPageServices::evaluateScript(page, script);
    }
};

// A focusable widget with a tab order (alias "fview").
class FocusView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    void onInitialize() override;
};

// An inner page host (alias "testhost", with a tab order): the page it shows and the rings asked.
class TestHost : public widgets::ZEUIView, public ZEPageHost {
    HX_OBJECT(widgets::ZEUIView)
    std::shared_ptr<ZEUIPage> shown;
    std::vector<std::string> rings;
    bool f9Shown = false;
    std::shared_ptr<ZEUIPage> curPage() const override { return shown; }
    void layerForView(platform::View& view, const std::optional<std::string>& data) override;
    bool f9NewestPricShowStatue() const override { return f9Shown; }
    void setF9NewestPricShowStatue(bool on) override { f9Shown = on; }
    void setCurrentPage(const std::shared_ptr<ZEUIPage>& page);
};

class ScriptPageFixture : public PageFixture {
  public:
    ScriptPageFixture();
    std::shared_ptr<ScriptServices> script = std::make_shared<ScriptServices>();
    // Evaluates in the page's context and answers the result as text.
    static std::string eval(ZEUIPage& page, const std::string& text);
};

}  // namespace page::testkit
