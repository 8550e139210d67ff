#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/graphics/Geometry.h"

namespace platform {
class View;
class ScriptContext;
}

namespace data {
class ZEDataProvider;
class ZEDataSet;
class ZEDataSource;
}  // namespace data

namespace widgets {

class ZEUIView;

// What widgets ask of the page loader, the pages and the application shell, which live in higher
// layers: each is a small interface that those layers implement and install at start-up. Without an
// installed service the widget skips the step, as a widget outside any page does. Main thread only.

// A new unique name for an object of the class: "__" + class name + a per-class counter that starts
// at 1 and is never reset ("__ZEUIButton2" is the second name drawn for ZEUIButton).
std::string getUniViewID(std::string_view className);
// Moves the class's counter on as that many calls would, without making their names.
void skipUniViewIDs(std::string_view className, int count);

// The shared flash timer of the shell.
class ZEWidgetTimer {
  public:
    virtual ~ZEWidgetTimer() = default;
    // Calls the widget's OnTimerFlash every interval; an object already registered only gets its
    // interval changed. The timer holds the widget weakly.
    virtual void addObjectCallback(const std::shared_ptr<ZEUIView>& widget, int64_t intervalMs) = 0;
    virtual void removeObject(const ZEUIView* widget) = 0;

    static ZEWidgetTimer* instance();
    static void setInstance(ZEWidgetTimer* timer);
};

// The page loader.
class ZEWidgetLoader {
  public:
    virtual ~ZEWidgetLoader() = default;
    // Rebuilds the widget's children from its XML element; true when it reloaded.
    virtual bool reloadView(ZEUIView& view) = 0;
    // The same for a key; nothing when the element's "key" attribute already is that key.
    virtual void reloadViewKey(ZEUIView& view, const std::string& key) = 0;
    // The registered class name of a widget alias, or "" when the alias is unknown.
    virtual std::string getWidgetsClassWithAlias(std::string_view alias) = 0;

    static ZEWidgetLoader* instance();
    static void setInstance(ZEWidgetLoader* loader);
};

// The page a widget belongs to, as its widgets see it. The page class implements it beside ZEUIView.
class ZEWidgetPage {
  public:
    virtual ~ZEWidgetPage() = default;
    // The request gate: closed while a batch of changes is under way.
    virtual bool isAllowRequest() const = 0;
    virtual void setIsAllowRequest(bool allow) = 0;
    // Opens the gate and commits the page's query engine once.
    virtual void CommitPageGroupRequest() = 0;
    // 0 new, 2 loaded, 8 shown.
    virtual uint32_t pageState() const = 0;
    // Applies the page's style sheet to the view; false when the page has no sheet.
    virtual bool setWSSForView(platform::View& view) = 0;
    // Runs a widget's script in the page's script context.
    virtual void executeScript(ZEUIView& view, const std::string& script) = 0;
    // Menus, widget information and focus layers; a page without them keeps these defaults.
    // The page's script object (its window script context), or null.
    virtual platform::ScriptContext* scriptobj() { return nullptr; }
    virtual std::string url() const { return {}; }
    // Registries by name; none for an unknown or empty name.
    virtual std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<ZEUIView> getWidgets(const std::string& name) { (void)name; return nullptr; }
    // The widget under a point in the page's coordinates.
    virtual std::shared_ptr<ZEUIView> findWidgets(const platform::Point& point, ZEUIView& asking) {
        (void)point, (void)asking;
        return nullptr;
    }
    // Redraws the focus layer for the widget ("focus_focus", "focus_unfocus"; none: as it is).
    virtual void layerForView(ZEUIView& view, const std::optional<std::string>& data) { (void)view, (void)data; }
    // A widget of the page took, respectively gave up, the keyboard focus.
    virtual void subviewDidFocused(ZEUIView& view) { (void)view; }
    virtual void subviewDidUnFocused(ZEUIView& view) { (void)view; }
    virtual void subviewDidHide(ZEUIView& view) = 0;
    virtual void subviewDidUnHide(ZEUIView& view) = 0;
    // Drops the view (and everything below it) from the page's registries.
    virtual void removeFromPage(ZEUIView& view) = 0;
    // Drops the data source of that name from the page's registry; nothing when there is none.
    virtual void removeDataSource(const std::string& name) = 0;
    // The widget of that name seen from the view: its nearest template view's, else the page's.
    virtual std::shared_ptr<ZEUIView> getWidgetWithView(const std::string& name, ZEUIView& view) = 0;
    // The widget of that identify showing that template type, seen from the view.
    virtual std::shared_ptr<ZEUIView> getWidgetWithViewType(const std::string& identify, ZEUIView& view,
                                                           const std::string& type) = 0;
};

// A template view, as saved-state lookups see it. The template view class implements it.
class ZEWidgetTemplate {
  public:
    virtual ~ZEWidgetTemplate() = default;
    // Itself for its name, its identify or "template", else its child of that name.
    virtual std::shared_ptr<ZEUIView> getWidgets(const std::string& name) = 0;
    // Its own registries; none for an unknown name (a provider falls back to the shared registry).
    virtual std::shared_ptr<data::ZEDataProvider> getSdb(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<data::ZEDataSet> getDataSet(const std::string& name) {
        (void)name;
        return nullptr;
    }
    virtual std::shared_ptr<data::ZEDataSource> getDataSource(const std::string& name) {
        (void)name;
        return nullptr;
    }
};

}  // namespace widgets
