// What the toolbar tests share: pages holding one toolbar "tb" against the loopback server, and a
// user-action log that keeps its lines.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "page/ZEUIPage.h"
#include "platform/script/ScriptContext.h"
#include "tests/kit/PageKit.h"
#include "toolbars/ZEToolbarServices.h"
#include "toolbars/ZEUINewToolBarView.h"
#include "tests/kit/StandIn.h"

namespace toolbars::testing {

// Session items other than kCloseButtonOnLeftKey read as absent, and so does that one until a test
// fills closeOnLeft. Derived services can override further calls and keep the action log.
class RecordingServices : public ZEToolbarServices {
  public:
    std::optional<std::string> closeOnLeft;
    std::vector<std::string> actions;
    std::optional<std::string> sessionItem(const std::string& name) override {
        return name == kCloseButtonOnLeftKey ? closeOnLeft : std::nullopt;
    }
    // Stores type and text as one line, so type 6 with text T becomes "6 T" and a test can compare
    // both in one step. The view is not recorded.
    void pushUserActionRecord(widgets::ZEUIView&, int64_t eventType, const std::string& text) override {
        actions.push_back(std::to_string(eventType) + " " + text);
    }
};

// The shell's commands, key functions and files as the bars ask for them, recorded.
class CommandServices : public RecordingServices {
  public:
    std::map<int64_t, std::string> urls;
    std::vector<std::string> labels, shortcuts;
    std::vector<std::string> navigated, shortcutsRun;
    std::string quickCommandFile, stylePage;
    void navigate(const std::string& url) override { navigated.push_back(url); }
    // count is asked first because urls[id] would add an empty entry for an unknown id; such an id
    // gives an empty text.
    std::string commandUrl(int64_t id) override { return urls.count(id) ? urls[id] : std::string(); }
    void doCommandByShortCut(const std::string& s) override { shortcutsRun.push_back(s); }
    std::optional<std::string> keyFunctionLabel(int64_t n) override {
        // A negative number or one past the end of the list gives nothing, so with labels left
        // empty no key function has a label.
        return n >= 0 && size_t(n) < labels.size() ? std::optional(labels[size_t(n)]) : std::nullopt;
    }
    std::optional<std::string> keyFunctionShortcut(int64_t n) override {
        return n >= 0 && size_t(n) < shortcuts.size() ? std::optional(shortcuts[size_t(n)]) : std::nullopt;
    }
    std::string quickCommandFilePath() override { return quickCommandFile; }
    std::string systemStylePagePath() override { return stylePage; }
};

// "<toolbarItem .../>" for each label, named and carrying data by the lower-case label.
inline std::string items(const std::vector<std::string>& labels, const std::string& extra = {}) {
    // Labels go into the attributes unescaped, so they must not contain quotes or other characters
    // special to XML.
    std::string out;
    for (const auto& l : labels)
        out += "<toolbarItem name=\"" + l + "\" label=\"" + l + "\" data=\"" + l + "\" " + extra + "/>";
    return out;
}

// A page with the toolbar at the top left, `width` by `height`.
inline std::string toolbarPage(const std::string& attributes, const std::string& body, int width = 400,
                               int height = 24, const std::string& extra = {}) {
    // hits is declared ahead of the toolbar so that click scripts can push to it, and the
    // constraints pin tb at 0,0 with an exact size.
    return "<page name=\"bar\"><script type=\"text/javascript\">var hits = [];</script>" + extra +
           "<toolbar name=\"tb\" " + attributes + ">" + body +
           "</toolbar><constraints><vfl format=\"H:|-(0)-[tb(" + std::to_string(width) +
           ")]\" views=\"tb\"/><vfl format=\"V:|-(0)-[tb(" + std::to_string(height) +
           ")]\" views=\"tb\"/></constraints></page>";
}

class ToolbarKit {
  public:
    std::shared_ptr<ZEUINewToolBarView> open(const std::string& xml, platform::Size size = {500, 300}) {
        page = kit.open(xml, size);
        if (!page) return nullptr;
        auto tb = toolbar();
        // Laid out before it is returned, so a test can read frames straight away. A page that did
        // not open gives null.
        if (tb) tb->userLayout(true);
        return tb;
    }
    std::shared_ptr<ZEUINewToolBarView> toolbar() {
        return kit::widget<ZEUINewToolBarView>(page, "tb");
    }
    std::string eval(const std::string& js) { return page->scriptobj()->evaluate(js).stringValue(); }
    std::string hits() { return eval("hits.join(',')"); }

    // servicesStandIn takes the address of services, which is therefore declared first and
    // destroyed after it.
    RecordingServices services;
    kit::PageKit kit;
    kit::StandIn<ZEToolbarServices> servicesStandIn{&services};
    std::shared_ptr<page::ZEUIPage> page;
};

}  // namespace toolbars::testing
