// Fixtures for page loading: a folder of page files, recording stand-ins for the services around a
// page, and a page class that records the load steps the loader drives.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "page/ZETemplateView.h"
#include "page/ZEUIPage.h"
#include "widgets/ZEUIView.h"
#include "tests/kit/Files.h"
#include "tests/kit/StandIn.h"
#include "tests/kit/UserFolder.h"
#include "tests/platform/foundation/TempFolder.h"

namespace page::testkit {

// The one list every fake writes to, in call order.
std::vector<std::string>& calls();

// A page that records the load steps (alias "recpage").
class RecordingPage : public ZEUIPage {
    HX_OBJECT(ZEUIPage)
    void fillBindInfo() override;
    void fillDataBind() override;
    void applyFrameStyle() override;
};

// A widget class with a tab order (alias "testlist").
class TestList : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
};

// A template view with its own registries (alias "testtemplate").
class TestTemplate : public ZEUIViewTemplate {
    HX_OBJECT(ZEUIViewTemplate)
    std::map<std::string, std::shared_ptr<data::ZEDataProvider>> sdbs;
    std::map<std::string, std::shared_ptr<data::ZEDataSet>> sets;
    std::map<std::string, std::shared_ptr<data::ZEDataSource>> sources;
    std::shared_ptr<widgets::ZEBindManager> binds = std::make_shared<widgets::ZEBindManager>();
    bool addToTemplate(const std::string& n, const std::shared_ptr<data::ZEDataProvider>& p) override {
        return sdbs.emplace(n, p).second;
    }
    bool addToTemplate(const std::string& n, const std::shared_ptr<data::ZEDataSet>& d) override {
        return sets.emplace(n, d).second;
    }
    bool addToTemplate(const std::string& n, const std::shared_ptr<data::ZEDataSource>& d) override {
        return sources.emplace(n, d).second;
    }
    std::shared_ptr<data::ZEDataProvider> templateSdb(const std::string& n) override {
        return sdbs.count(n) ? sdbs[n] : nullptr;
    }
    std::shared_ptr<data::ZEDataSet> templateDataSet(const std::string& n) override {
        return sets.count(n) ? sets[n] : nullptr;
    }
    widgets::ZEBindManager& templateBindManager() override { return *binds; }
    std::shared_ptr<widgets::ZEUIView> templateWidget(const std::string& n) override;
    bool processContraints() const override { return false; }
};

// Records script-context, saved-state and constraint calls; the script globals it was given.
class RecordingServices : public ZEPageServices {
  public:
    std::map<std::string, std::shared_ptr<platform::Object>> globals;
    // The views whose saved state was restored, in order.
    std::vector<const platform::View*> restored;
    void fillJSContext(ZEUIPage& page) override;
    void loadScript(ZEUIPage& page, const std::vector<ZEScriptNode>& scripts) override;
    void evaluateScript(ZEUIPage& page, const std::string& script) override;
    void setScriptGlobal(ZEUIPage& page, const std::string& name, const std::shared_ptr<platform::Object>& object) override;
    void removeScriptGlobal(ZEUIPage& page, const std::string& name) override;
    void unSerializeForView(platform::View& view, const std::string& path) override;
    // Without a script engine every lifecycle function counts as defined, so its call is recorded.
    bool hasScriptFunction(ZEUIPage&, const std::string&) override { return true; }
};

class RecordingExtensions : public ZELoaderExtensions {
  public:
    std::map<std::string, platform::XMLElement> constraints;
    void processConstraints(widgets::ZEUIView& root, const std::map<std::string, platform::XMLElement>& table) override;
};

// Stands the fakes and a resource folder in for the running start-up's services and registers the
// test aliases; clears the call list and the system log lines; puts the services back at the end.
// Pages lie in a logged-in user's real folder, under the terminal's own file rule; the resources lie
// outside it, as the application's own files do, so no page or script of a test may write there.
class PageFixture {
  public:
    PageFixture();
    ~PageFixture();
    // Writes a file under the folder (subfolders made) and answers its path.
    std::string write(const std::string& relative, const std::string& text) const;
    // Writes a file under the resource folder and answers its path.
    std::string writeResource(const std::string& relative, const std::string& text) const;
    // Writes the page and loads it.
    std::shared_ptr<ZEUIPage> load(const std::string& text, const std::string& file = "pages/p.xml");
    kit::UserFolder user;
    // The user's folder.
    std::filesystem::path folder;
    TempFolder resourceFolder{"page-resources"};
    std::filesystem::path resources = resourceFolder.path;
    kit::ApplicationFiles applicationFiles{resources};
    std::shared_ptr<RecordingServices> services;
    std::shared_ptr<RecordingExtensions> extensions;
    std::vector<std::string> systemLog;
    ZELayoutLoader& loader;

    // A test's own stand-in for one service, for the rest of the fixture's life.
    template <class Service>
    void standIn(typename frame::ServiceSlot<Service>::Held service) {
        standIns.add<Service>(std::move(service));
    }

  protected:
    // Ended in reverse, before the folder goes.
    kit::StandIns standIns;
};

}  // namespace page::testkit
