// Stand-ins for the page, template view, loader and shared timer that widgets call, and a builder
// that makes a widget tree from attribute maps the way the page loader does.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/object/Class.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"
#include "tests/kit/StandIn.h"

namespace widgets::testkit {

// Records what widgets ask of their page, one line each ("hide:w1", "script:w1:text", ...).
class TestPage : public ZEUIView, public ZEWidgetPage {
    HX_OBJECT(ZEUIView)
    bool allow = true;
    uint32_t state = 2;
    int commits = 0;
    std::vector<std::string> calls;
    std::map<std::string, std::weak_ptr<ZEUIView>> registry;

    bool isAllowRequest() const override { return allow; }
    void setIsAllowRequest(bool on) override { allow = on; }
    void CommitPageGroupRequest() override {
        allow = true;
        ++commits;
    }
    uint32_t pageState() const override { return state; }
    bool setWSSForView(platform::View& view) override {
        calls.push_back("wss:" + viewName(view).value_or("?"));
        return true;
    }
    using ZEUIView::executeScript;
    void executeScript(ZEUIView& view, const std::string& script) override {
        calls.push_back("script:" + view.name().value_or("?") + ":" + script);
    }
    void subviewDidHide(ZEUIView& view) override { calls.push_back("hide:" + view.name().value_or("?")); }
    void subviewDidUnHide(ZEUIView& view) override { calls.push_back("unhide:" + view.name().value_or("?")); }
    void removeFromPage(ZEUIView& view) override { calls.push_back("remove:" + view.name().value_or("?")); }
    void removeDataSource(const std::string& name) override { calls.push_back("dsremove:" + name); }
    std::shared_ptr<ZEUIView> getWidgetWithView(const std::string& name, ZEUIView& view) override;
    std::shared_ptr<ZEUIView> getWidgetWithViewType(const std::string& identify, ZEUIView& view,
                                                    const std::string& type) override;
};

class TestTemplate : public ZEUIView, public ZEWidgetTemplate {
    HX_OBJECT(ZEUIView)
    std::shared_ptr<ZEUIView> getWidgets(const std::string& name) override;
};

class TestLoader : public ZEWidgetLoader {
  public:
    std::vector<std::string> reloaded;
    std::map<std::string, std::string> aliases;
    bool reloadView(ZEUIView& view) override {
        reloaded.push_back(view.name().value_or("?"));
        return true;
    }
    void reloadViewKey(ZEUIView& view, const std::string& key) override {
        reloaded.push_back(view.name().value_or("?") + ":" + key);
    }
    std::string getWidgetsClassWithAlias(std::string_view alias) override {
        auto it = aliases.find(std::string(alias));
        return it == aliases.end() ? std::string() : it->second;
    }

  private:
    kit::StandIn<ZEWidgetLoader> standIn_{this};
};

class TestTimer : public ZEWidgetTimer {
  public:
    std::map<const ZEUIView*, int64_t> intervals;
    void addObjectCallback(const std::shared_ptr<ZEUIView>& widget, int64_t ms) override {
        intervals[widget.get()] = ms;
    }
    void removeObject(const ZEUIView* widget) override { intervals.erase(widget); }

  private:
    kit::StandIn<ZEWidgetTimer> standIn_{this};
};

using Attributes = std::vector<std::pair<std::string, std::string>>;

// The kit's stand-ins carry the names of classes of higher libraries (the page, the template view, the
// toolbar) for the lower libraries' kind-by-name checks. Where those libraries are loaded whole (shared
// libraries, as in the sanitized build) the real class registers first and keeps the name, so build()
// makes a stand-in of that name itself. Returns the class.
const platform::Class& standIn(const platform::Class& cls);

// Creates the class by name (a stand-in of that name first), sets the attributes in order, adds it to the
// parent, gives it the parent's page (a page is its own), registers it in the page and lets it load.
std::shared_ptr<ZEUIView> build(std::string_view className, const Attributes& attributes,
                                const std::shared_ptr<platform::View>& parent = nullptr);

// The application log lines written while `run` runs that hold `from`, each from there on (so that the
// prefixes' addresses are left out).
std::vector<std::string> appLogLines(const std::function<void()>& run, std::string_view from);

}  // namespace widgets::testkit
