// What pages and the page loader ask of layers above them (script context, saved state, the
// application-wide data registry, page hosts) and of parts of this layer built apart (template views,
// listeners, layout constraints). Each is an interface that its owner installs. The defaults do the
// real work where this layer can reach it (saved state, the shared providers); the page-host hooks
// answer as for a page outside any host until the hosts install theirs. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "page/ZEScriptNode.h"
#include "platform/foundation/XMLElement.h"

namespace data {
class ZEDataProvider;
class ZEDataSet;
class ZEDataSource;
}  // namespace data

namespace platform {
class Object;
class ScriptContext;
class View;
}  // namespace platform

namespace widgets {
class ZEBindManager;
class ZEUIView;
}  // namespace widgets

namespace page {

class ZEUIPage;

// The page's script context, the saved state, the application's shared providers and the page hosts.
class ZEPageServices {
  public:
    virtual ~ZEPageServices() = default;

    // ---- script context: the page's own context (ZEUIPageScript.cpp); fakes may record instead
    // Fills the context with the page's globals ("cpage", named widgets, the common services).
    virtual void fillJSContext(ZEUIPage& page);
    // Registers the widgets at and below the view as globals.
    virtual void fillWidgetsJSContext(ZEUIPage& page, platform::View& view);
    virtual void loadScript(ZEUIPage& page, const std::vector<ZEScriptNode>& scripts);
    virtual void evaluateScript(ZEUIPage& page, const std::string& script);
    virtual void setScriptGlobal(ZEUIPage& page, const std::string& name, const std::shared_ptr<platform::Object>& object);
    virtual void removeScriptGlobal(ZEUIPage& page, const std::string& name);
    virtual void unfillJSData(ZEUIPage& page);
    // Whether the page's scripts define a global function of that name.
    virtual bool hasScriptFunction(ZEUIPage& page, const std::string& name);
    // Sets the application's shared services ("cwindow", "cfile", "csession", ...) in a page's new
    // context; the shell's services do it.
    virtual void installCommonGlobals(ZEUIPage& page, platform::ScriptContext& context) { (void)page, (void)context; }
    // The folders of the page library the session trusts (the data server's page folder, the user's
    // own folder): only pages from there run scripts that come with their URL parameters.
    virtual std::vector<std::string> trustedPageFolders() const { return {}; }

    // The user's "etc" folder of the file manager, where the script console writes its debug page;
    // empty when there is none.
    virtual std::string userEtcFolder() const { return {}; }

    // ---- saved state
    // Restores the saved state of the view (a page, or a template view that was rebuilt) and the
    // widgets below it from the user's file for the path (ZESerialize).
    virtual void unSerializeForView(platform::View& view, const std::string& serializePath);

    // ---- the application's shared providers and datasets (ZESDBManager)
    virtual std::shared_ptr<data::ZEDataProvider> dataProviderForKey(const std::string& key);
    virtual std::shared_ptr<data::ZEDataSet> dataSetForKey(const std::string& key);

    // ---- page hosts
    // Closes every inner page host at or below the view.
    virtual void closeBrowsers(platform::View& view) { (void)view; }
    // The view is the main inner page host of its tab.
    virtual bool isMainPageHost(const platform::View& view) const { (void)view; return false; }
    // The identifier of the main window showing the view, none when it is not in one.
    virtual std::optional<std::string> windowID(const platform::View& view) const { (void)view; return {}; }

    static ZEPageServices& current();
    // The installed one itself, for a stand-in to put back.
    static std::shared_ptr<ZEPageServices> held();
    static void install(std::shared_ptr<ZEPageServices> services);
};

// A page host's record of a page (its URL and parameter table).
class ZEPageInfo {
  public:
    virtual ~ZEPageInfo() = default;
    // Stores the value under the lower-cased key.
    virtual void setParameterValue(const std::string& value, const std::string& key) = 0;
    virtual std::string mainUrl() const = 0;
    // The parameter table: lower-case names and their texts, in the table's order.
    virtual std::vector<std::pair<std::string, std::string>> paramInfo() const { return {}; }
};

// Receives a page's caption changes.
class ZEUIPageDelegate {
  public:
    virtual ~ZEUIPageDelegate() = default;
    virtual void pageCaptionChange(ZEUIPage* page, const std::string& caption) { (void)page, (void)caption; }
};

// A template view as the data and binding elements see it: its own registries and bind manager.
// The template view class implements it.
class ZETemplateScope {
  public:
    virtual ~ZETemplateScope() = default;
    virtual bool addToTemplate(const std::string& name,
                               const std::shared_ptr<data::ZEDataProvider>& provider) = 0;
    virtual bool addToTemplate(const std::string& name, const std::shared_ptr<data::ZEDataSet>& dataSet) = 0;
    virtual bool addToTemplate(const std::string& name,
                               const std::shared_ptr<data::ZEDataSource>& dataSource) = 0;
    virtual std::shared_ptr<data::ZEDataProvider> templateSdb(const std::string& name) = 0;
    virtual std::shared_ptr<data::ZEDataSet> templateDataSet(const std::string& name) = 0;
    virtual widgets::ZEBindManager& templateBindManager() = 0;
    // Its widget of that name (its own registry).
    virtual std::shared_ptr<widgets::ZEUIView> templateWidget(const std::string& name) = 0;
    // Whether constraints of template elements below it are applied as they are made.
    virtual bool processContraints() const = 0;
};

// The element handlers of listeners, templates and layout constraints, which are built apart from the
// loader and installed by their owners. The loader keeps the per-load tables; these read them.
class ZELoaderExtensions {
  public:
    virtual ~ZELoaderExtensions() = default;
    // A "listener" element of the widget.
    virtual void processListenerNode(const platform::XMLElement& element, widgets::ZEUIView& widget);
    // "bindproperties", "templatechilds" and template view elements; the parent slot may be filled.
    // By default the loader's own template handling.
    virtual void processTemplateBindPropertiesNode(const platform::XMLElement& element, platform::View* widget);
    virtual void processTemplateChildNode(const platform::XMLElement& element, platform::View* widget);
    virtual void processTemplateViewNode(const platform::XMLElement& element, std::shared_ptr<platform::View>& slot,
                                         bool processConstraints);
    // A widget with an "identify" value was made: it takes the overrides of its template views.
    virtual void setTemplateSubViewProperty(widgets::ZEUIView& widget, const std::string& identify);
    // Applies the "constraints" elements collected during the load (widget name -> element); by
    // default through the page constraint module.
    virtual void processConstraints(widgets::ZEUIView& root,
                                    const std::map<std::string, platform::XMLElement>& constraints);

    static ZELoaderExtensions& current();
    // The installed one itself, for a stand-in to put back.
    static std::shared_ptr<ZELoaderExtensions> held();
    static void install(std::shared_ptr<ZELoaderExtensions> extensions);
};

}  // namespace page
