// The page loader: turns a page file into a tree of widgets rooted at a page, and drives the page
// through its load steps in a fixed order. One per process; main thread only. The per-load tables
// (constraints, scripts) are consumed before any page script runs, so a load started from a page
// script during another load is safe.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "page/ZEScriptNode.h"
#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEWidgetServices.h"

namespace platform {
class Object;
class View;
}  // namespace platform

namespace widgets {
class ZEUIView;
}

namespace page {

class ZEUIPage;
class ZEUIViewTemplate;

// The entries of one element-definition or template document, by name; owns its document.
struct ZEElementTable {
    std::shared_ptr<platform::XMLDocument> document;
    std::unordered_map<std::string, platform::XMLElement> entries;
};
using ZEElementTableRef = std::shared_ptr<const ZEElementTable>;

class ZELayoutLoader : public widgets::ZEWidgetLoader {
  public:
    using Slot = std::shared_ptr<platform::View>;

    // The single loader, made on first use (it reads the default documents then).
    static ZELayoutLoader& defaultLayoutLoader();

    // ---- page files
    // The loaded page, or null (a file that does not parse, or whose root is not a page).
    std::shared_ptr<ZEUIPage> loadPage(const std::string& pagePath, const std::string& serializePath);
    // The same for page text held in memory, loaded as if read from that path.
    std::shared_ptr<ZEUIPage> loadPageFromText(std::string_view text, const std::string& pagePath,
                                               const std::string& serializePath);
    // The root of a new tree, without any load step; null when the file yields none.
    std::shared_ptr<platform::View> createPage(const std::string& pagePath);
    // The same from text already in memory, as if read from that path.
    std::shared_ptr<platform::View> createPageFromText(std::string_view text, const std::string& pagePath);

    // ---- elements
    // The element dispatch for one element, with the widget in the slot as the current widget.
    void createWidgetsFromXml(const platform::XMLElement& element, Slot& slot);
    // Creates the widget for the element and its subtree; null for an unknown alias.
    std::shared_ptr<platform::View> createWidgetsWithXml(const platform::XMLElement& element, Slot& slot);
    // A new object of the class registered for the alias, tag name set; null when none.
    std::shared_ptr<platform::Object> createWidgets(std::string_view alias);
    // The initialisation pass: onInitialize and "oninit", depth first, pages already loaded skipped.
    void onInitPage(platform::View* view);
    // A template view from the element under the widget in the slot, its constraints applied.
    void createTempalteFromXml(const platform::XMLElement& element, Slot& slot);
    // Adds the widgets of the element's children to the container.
    void addToPage(const std::shared_ptr<platform::View>& container, const platform::XMLElement& element);

    // ---- template elements (ZELayoutLoaderTemplates.cpp)
    void processTemplateViewNode(const platform::XMLElement& element, Slot& slot, bool processConstraints);
    void processTemplateChildNodeAttributes(const platform::XMLElement& element, ZEUIViewTemplate& view,
                                            platform::View* parent, bool ownView);
    void createChildNodeForTemplate(const platform::XMLElement& definition, ZEUIViewTemplate& view, Slot& parent);
    static int64_t calcTemplateViewSubViewCount(const platform::XMLElement& element);
    void processTemplateChildNode(const platform::XMLElement& element, platform::View* view);
    static std::string parseViewTemplateType(const platform::XMLElement& element);
    void createTemplateChildView(const platform::XMLElement& child, platform::View* parent, const std::string& type);
    std::shared_ptr<platform::View> createCachedView(const std::string& identify, const platform::XMLElement& element,
                                                     const std::shared_ptr<widgets::ZEUIView>& page);
    void processTemplateBindPropertiesNode(const platform::XMLElement& element, platform::View* view);
    static void setTemplateSubViewProperty(widgets::ZEUIView* widget, const std::string& identify);
    static const std::map<std::string, std::string>* getAncestorTemplateCacheOfProperty(platform::View* view,
                                                                                      const std::string& identify);

    // ---- template script glue (ZEScriptGlue.cpp)
    std::string createViewJSCallParamString(platform::View* view);
    std::string createViewJSCallObjName(platform::View* view);
    std::string createSdbJSCallParamString(ZEUIViewTemplate& view);
    std::string createSdbJSCallObjName(ZEUIViewTemplate& view);
    std::optional<std::string> createTemplateJSCall(ZEUIViewTemplate& view, const platform::XMLElement& element);
    // The text of the element and all its descendants, concatenated.
    static std::string textContent(const platform::XMLElement& element);

    // ---- reload and relayout (ZELayoutLoaderReload.cpp)
    bool reloadViewWithKey(widgets::ZEUIView* view, const std::string& key);
    bool reloadViews(ZEUIPage* page, const std::vector<std::shared_ptr<widgets::ZEUIView>>& views,
                     const std::vector<std::string>& keys);
    bool reloadTemplate(ZEUIViewTemplate* view);
    bool reloadViewImp(widgets::ZEUIView* view);
    static void relayoutView(platform::View* view);
    static void relayoutscrollView(platform::View* view);
    static void removeSDB(platform::View* view);
    static void doRequest(platform::View* view);
    static std::shared_ptr<widgets::ZEUIView> getWidgetFromChild(platform::View* view, const std::string& name);

    // ---- special elements (the current widget may be null)
    void processBindNode(const platform::XMLElement& element, platform::View* widget);
    void processDataBindNode(const platform::XMLElement& element, ZEUIPage* page);
    void processPropBindNode(const platform::XMLElement& element, platform::View* widget);
    void processNodeBindInfo(const platform::XMLElement& sdb, platform::View* widget);
    void processSdbsNode(const platform::XMLElement& element, platform::View* widget);
    void processDataSourceNode(const platform::XMLElement& element, platform::View* widget);
    void processActionsNode(const platform::XMLElement& element, platform::View* widget);
    void processStyleNode(const platform::XMLElement& element, platform::View* widget);
    void processLinkNode(const platform::XMLElement& element, platform::View* widget);
    void processScriptNode(const platform::XMLElement& element);

    // ---- names and ancestors
    // A "$" key name becomes the names of the page's widgets with that key name, joined with ";"
    // (what binding lists split); other names come back unchanged.
    static std::string getActualObjName(const std::string& name, ZEUIPage* page);
    // The same for an item that takes one widget (a constraint): the first match only.
    static std::string getActualSingleObjName(const std::string& name, ZEUIPage* page);
    static std::shared_ptr<platform::View> getAncestorKindOfClass(std::string_view className, platform::View* view);
    static std::shared_ptr<platform::View> getRootAncestorKindOfClass(std::string_view className, platform::View* view);

    // ---- documents
    void initGlobalRes();
    ZEElementTableRef wssDocToElementDic(const std::string& path) const;
    ZEElementTableRef templateDocToElementDic(const std::string& path) const;
    std::vector<std::string> getCSSPaths(const std::string& pagePath, const platform::XMLDocument* document) const;
    std::vector<ZEElementTableRef> getCssDocArray(const std::vector<std::string>& paths) const;
    void loadTemplateWithFile(const std::string& path);
    platform::XMLElement getTemplateXmlFromDoc(const std::string& name) const;
    // The same for a template view's ref; the view keeps the document the element lives in.
    platform::XMLElement templateDefinition(ZEUIViewTemplate& t) const;
    std::vector<ZEElementTableRef> getTemplateDocArray(const std::vector<std::string>& paths) const;

    // ---- definitions and variables
    // `variablesPossible` false: the element's text was seen to define no page variable.
    void mergeCssToMain(const std::vector<ZEElementTableRef>* definitions, const platform::XMLElement& root,
                        bool variablesPossible = true);
    void replaceSpecificContent(const platform::XMLElement& element, const std::vector<ZEElementTableRef>& definitions);
    static platform::XMLElement getElement(const std::vector<ZEElementTableRef>& definitions, const std::string& name);
    static void replaceVariable(const platform::XMLElement& element, std::map<std::string, std::string>& variables);

    // ---- per-load tables
    const std::map<std::string, platform::XMLElement>& constraintDic() const { return _constraintDic; }
    const std::vector<ZEScriptNode>& scriptList() const { return scriptList_; }
    const std::optional<std::string>& currentPagePath() const { return currentPagePath_; }

    // ---- ZEWidgetLoader (reloads are built with the reload work)
    bool reloadView(widgets::ZEUIView& view) override;
    void reloadViewKey(widgets::ZEUIView& view, const std::string& key) override;
    std::string getWidgetsClassWithAlias(std::string_view alias) override;

    // A link reference made into a path the page may read: inside the page's folder or the
    // application's resources, never above them. Null (and a log line) for a refused reference.
    static std::optional<std::string> confineLinkPath(std::string reference, const std::string& pageFolder);

    // Elements nested deeper than this (counting template expansion) are not built.
    static constexpr int kMaxTreeDepth = 200;
    // At most this many elements are dispatched by one outermost build (a page with its templates).
    static constexpr size_t kMaxElementsPerBuild = 200000;

  private:
    // The load steps after the tree is built: null when the root is no page.
    std::shared_ptr<ZEUIPage> runLoadSteps(const std::shared_ptr<platform::View>& root, const std::string& pagePath,
                                           const std::string& serializePath);
    ZELayoutLoader();
    void clearLoadTables();
    // Counts the dispatch nesting and the elements of one build.
    class DispatchScope {
      public:
        explicit DispatchScope(ZELayoutLoader& loader);
        ~DispatchScope();
        DispatchScope(const DispatchScope&) = delete;
        DispatchScope& operator=(const DispatchScope&) = delete;
        // Whether the element may be built; logs why not.
        bool allowed(const platform::XMLElement& element);

      private:
        ZELayoutLoader& loader_;
    };
    // Whether the template of that name is being expanded on the stack; logs a refusal.
    bool templateBeingExpanded(const std::string& ref) const;
    // Marks a template's content as being built while the scope lasts.
    class ExpandingScope {
      public:
        ExpandingScope(ZELayoutLoader& loader, std::string ref);
        ~ExpandingScope();
        ExpandingScope(const ExpandingScope&) = delete;
        ExpandingScope& operator=(const ExpandingScope&) = delete;

      private:
        ZELayoutLoader& loader_;
    };
    std::shared_ptr<platform::View> buildTree(std::shared_ptr<platform::XMLDocument> document,
                                              const std::string& pagePath, bool variablesPossible = true);
    // Constraint processing is wired in here (the constraint module reads _constraintDic).
    void processConstraints(widgets::ZEUIView& root);
    // _constraintDic without the entries whose widget is gone: their element may be in a document
    // that went with it.
    const std::map<std::string, platform::XMLElement>& liveConstraints();
    // "$" names of constraints resolve through the page registry (first match).
    static void installConstraintHooks();
    void mergeElement(const platform::XMLElement& element, const std::vector<ZEElementTableRef>& definitions,
                      std::set<std::string>& merging, size_t& budget, int depth);

    // Widget name -> that widget's "constraints" element; filled by the dispatch.
    std::map<std::string, platform::XMLElement> _constraintDic;
    // The widget each entry was recorded for.
    std::map<std::string, std::weak_ptr<platform::View>> constraintOwners_;
    std::vector<ZEScriptNode> scriptList_;
    std::map<std::string, ZEElementTableRef> definitionCache_;
    std::map<std::string, ZEElementTableRef> templateCache_;
    std::string defaultTemplatePath_;  // where the default template document was read last
    std::optional<std::string> currentPagePath_;
    int dispatchDepth_ = 0;
    size_t elementBudget_ = kMaxElementsPerBuild;
    bool budgetLogged_ = false;
    // Template names whose content is being built, innermost last.
    std::vector<std::string> expanding_;
};

}  // namespace page
