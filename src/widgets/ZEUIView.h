#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/ZEDataProviderCallback.h"
#include "data/ZEDataProviderPage.h"
#include "data/ZEDataSource.h"
#include "platform/foundation/XMLElement.h"
#include "platform/layer/Transition.h"
#include "platform/object/Dictionary.h"
#include "platform/ui/View.h"
#include "widgets/ZEAction.h"
#include "widgets/ZEWidgetAppearance.h"

namespace data {
class ZEDataProvider;
class ZEDataSet;
}  // namespace data

namespace platform {
class MenuItem;
}

namespace widgets {

class ZEWidgetPage;
class ZEMenu;

// The event, lifecycle and menu scripts a widget's XML may carry, one attribute each.
enum class ZEScript : uint8_t {
    mousedown,
    mouseup,
    rightmousedown,
    rightmouseup,
    mousemoved,
    scrollwheel,
    mouseentered,
    mouseexited,
    click,
    dbclick,
    enter,
    f5,
    oninit,
    onhidden,
    onstartrequest,
    onstoprequest,
    menuupdateui,
    menuclickitem,
    count
};

// The base of every page widget. Every declared property is also the page-XML attribute of that name;
// the page loader sets them in document order. Hooks that subclasses override are virtual and empty
// here; the services of pages, loader and shell are reached through ZEWidgetServices.h.
class ZEUIView : public platform::View,
                 public data::ZEDataSourceCallback,
                 public data::ZEDataProviderCallback,
                 public data::ZEDataProviderOwner,
                 public ZESendActionsDelegate,
                 public ZEReceiveActionsDelegate {
    HX_OBJECT(platform::View)
    using Text = std::optional<std::string>;

    // Every default of the page format. Draws two names and keeps the second: saved state and page
    // scripts know widgets by names numbered that way.
    ZEUIView();
    // Only a name and version 1; none of the other defaults.
    explicit ZEUIView(const platform::Rect& frame);
    ~ZEUIView() override;

    // Identity. The name is drawn from the unique-id service at first use, when the widget's class is
    // known (a C++ constructor does not know it yet).
    const Text& name() const;
    void setName(Text name);
    const Text& getName() const { return name(); }
    const Text& tagname() const { return tagname_; }
    void setTagname(Text tag) { changeProperty("tagname", tagname_, std::move(tag)); }
    const Text& serializeId() const { return serializeId_; }
    const Text& getSerializeId() const { return serializeId_; }
    void calcSerializeId();
    void calcSubviewsSerializeId();
    // The names of the properties saved per user: the saved entries of the class's tables
    // (platform::Class::savedProperties).
    std::vector<std::string> getSerializePropertyArray() const;
    std::string description() const override;
    const platform::XMLElement& xmlNode() const { return xmlNode_; }
    void setXmlNode(platform::XMLElement node) { xmlNode_ = node; }

    // The page: the stored link, else the first ancestor widget's page (then stored).
    std::shared_ptr<ZEUIView> page();
    // The page as its widgets use it; null outside a page.
    ZEWidgetPage* pageService();
    void setPage(const std::shared_ptr<ZEUIView>& page) { page_ = page; }
    // True when the stored page link is alive and names the same page as `seen` (no reference taken).
    bool pageLinkIs(const std::weak_ptr<ZEUIView>& seen) const {
        return !page_.expired() && !page_.owner_before(seen) && !seen.owner_before(page_);
    }

    // Lifecycle, driven by the page loader and the page.
    virtual void viewDidLoad() { calcSerializeId(); }
    virtual void onInitialize();
    virtual void reload(const std::string& key);
    virtual void reloadData() {}
    virtual void flashLayout() {}
    // After style application set the widget's style attributes: re-read them. Redraws when visible.
    virtual void viewDidSetFrameStyle();
    // The page host rings the part of the widget that shows.
    virtual platform::Rect focusRectForLayer() const { return visibleRect(); }
    // A record for the user-action log; none in the base.
    virtual platform::Value userActionRecord(const platform::Value& action) {
        (void)action;
        return {};
    }
    // Providers and requests (ZEUIViewProviders.cpp). Starting answers the last provider's start.
    virtual bool startRequest();
    virtual void stopRequest();
    bool addDataProvider(const std::shared_ptr<data::ZEDataProvider>& provider);
    std::shared_ptr<data::ZEDataProvider> getDataProvider(std::string_view name) const;
    const std::vector<std::shared_ptr<data::ZEDataProvider>>& getDataProviders() const {
        return dataProviders_;
    }
    std::shared_ptr<data::ZEDataProvider> getFirstProvider() const;
    // Forgets the providers without touching their queries.
    void clearDataProviders() { dataProviders_.clear(); }
    void removeSDB();
    std::string getSDBParamValue(std::string_view provider, std::string_view varName) const;
    // The providers the view adds ask it; it holds their requests while hidden or while its page does.
    bool queryIsAllowRequestState() override;
    int64_t numberOfRowsInView(platform::View* view) const;
    std::shared_ptr<data::ZEDataProviderPage> providerPage() override;
    // Bindings (ZEUIViewBindings.cpp): a bound value changed; the context is the binding's record (a
    // ZEProviderBinding). A subclass that observes anything else handles its own contexts first.
    void observeValueForKeyPath(const std::string& keyPath, platform::Object* object,
                                const platform::KeyValueChange& change, void* context) override;
    void setBindDictionaryInfo(const platform::Value& value, const std::string& key);
    void notifyPropertyChange(const platform::Value& value, const std::string& key) {
        setBindDictionaryInfo(value, key);
    }
    platform::Value getBindDictionaryInfo(const std::string& key) const;
    void signalZelkcodeChange(const std::string& code);
    // Runs a script of this widget in its page's script context; nothing outside a page.
    virtual void executeScript(const std::string& script);
    // Takes the subviews, last first, out of their pages' registries, and off the tree when asked.
    void removeChildView(bool removeFromTree);
    // Hides the widget first, so it stops its requests and timer. (Moving it to another parent with
    // addSubview does not hide it: that goes through the platform's own removal.)
    void removeFromSuperview() override;
    void viewWillMoveToSuperview(platform::View* newSuperview) override;
    void viewDidHide() override;
    void viewDidUnhide() override;
    void didAddSubview(platform::View* subview) override;

    // The shared flash timer: OnTimerFlash every flashtime ms while updateflash is on and the widget
    // is visible.
    void RegisterTimer();
    virtual void OnTimerFlash() {}
    int64_t flashtime() const { return flashtime_; }
    void setFlashtime(int64_t ms);
    bool updateflash() const { return updateflash_; }
    void setUpdateflash(bool on) { changeProperty("updateflash", updateflash_, on); }

    // Template type: looks the market of code|type up and switches to its page type, reloading the
    // widget when it had a type and the type changed; answers whether it reloaded.
    bool changeTemplateType(const std::string& code, const std::string& type);
    const Text& templatetypedefault() const { return templatetypedefault_; }
    // Also sets templatetype while that is unset.
    void setTemplatetypedefault(Text type);

    // Visibility and geometry texts.
    void setVisible(bool visible) { setHidden(!visible); }
    bool isVisible() const { return !isHidden(); }
    // Neither the widget nor an ancestor is hidden (the name is historical).
    bool isVisibleOrHasInvisibleAncestor() const { return !isHiddenOrHasHiddenAncestor(); }
    void invalidate() { setNeedsDisplay(true); }
    // The rectangle in screen coordinates as "x y width height", a zero rectangle outside a window.
    std::string viewRect() const;
    std::shared_ptr<platform::Window> viewParentWindow() const { return window(); }

    bool isFlipped() const override { return true; }
    bool acceptsFirstMouse(const platform::Event* event) override {
        (void)event;
        return true;
    }

    // Text attributes.
    const Text& script(ZEScript which) const;
    void setScript(ZEScript which, Text text);

    // Font, text attributes, colours, borders and corners; set through their properties so the layer
    // follows.
    ZEWidgetAppearance& appearance() { return appearance_; }
    const ZEWidgetAppearance& appearance() const { return appearance_; }
    // Fills the background once after a template switch, then draws as a plain view.
    void drawRect(const platform::Rect& dirtyRect) override;
    // Strokes the sides of bordertype; subclasses call it from their own drawing.
    void drawBorder();

    // The data source's provider and dataset; none without a data source.
    std::shared_ptr<data::ZEDataProvider> dataProvider() const;
    std::shared_ptr<data::ZEDataSet> dataSet() const;
    // The data source's changes; subclasses that show its rows override it.
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override {
        (void)source, (void)cells, (void)updateState;
    }
    // A failed query is said over the view (its log line is written where the failure is found, with
    // the statement and the code); none takes the text away again.
    void showQueryFailure(const std::optional<std::string>& text);
    // The failure shown, or none.
    std::optional<std::string> queryFailureText() const;
    // A mistake of the page's element for this widget (a refused attribute, an unknown widget in its
    // place) is said over the widget as well as in the log: each is appended to one note.
    void noteMistake(const std::string& text);
    // The mistakes noted, one a line; empty for none.
    std::string mistakeText() const;
    void dataFailure(data::ZEDataSource&, const std::optional<std::string>& text) override {
        showQueryFailure(text);
    }

    // The stored attributes; other parts and subclasses give them their behaviour. Read them freely;
    // set them by name or through the setters (setAttribute), so that observers, the view and
    // subclasses (propertyDidChange) hear of it.
    void setIdentify(Text v) { changeProperty("identify", identify, std::move(v)); }
    void setRef(Text v) { changeProperty("ref", ref, std::move(v)); }
    void setText(Text v) { changeProperty("text", text, std::move(v)); }
    void setTemplatetype(Text v) { changeProperty("templatetype", templatetype, std::move(v)); }
    void setDataSource(std::shared_ptr<data::ZEDataSource> v) {
        changeProperty("dataSource", dataSource, std::move(v));
    }
    Text identify, ref, desc, text, data, keyname, offsettext, userDefineController;
    Text templatetype, dataInvalidFlag;
    bool enabled = false;
    int64_t width = 0, height = 0;
    int64_t version = 0;
    bool isSerialize = false, disableUnSerialize = false, addtotemplatecache = false, dynamicreload = false;
    platform::Dictionary templateview;
    std::shared_ptr<data::ZEDataSource> dataSource;
    platform::Value::Array listeners;
    bool acceptmousemove = false;
    // The "constraint" and "vfl" elements last applied to the widget (none before the first pass).
    std::optional<std::vector<platform::XMLElement>> constraintArray;
    // Slide animations.
    bool hiddenViewWhenDone = false;
    std::weak_ptr<ZEUIView> needSlideShowView, needSlideHiddenView;

    // Layout constraints and slides (ZEUIViewLayout.cpp).
    void registerSizeChangeNotifications();
    void unregisterSizeChangeNotifications();
    virtual void frameDidChange();
    virtual void frameLiveResize(bool live) { (void)live; }
    // On the parent: puts `with` where `old` was, moving the parent's constraints on `old` to it (and
    // `old`'s own, when asked).
    void replaceKeepingLayoutSuperview(const std::shared_ptr<platform::View>& old,
                                       const std::shared_ptr<platform::View>& with,
                                       bool keepOldViewContraint);
    void modifyWidthConstraint(double value);
    void modifyHeightConstraint(double value);
    using platform::View::addConstraint;
    using platform::View::removeConstraints;
    // Every constraint the widget holds.
    void removeConstraints();
    // Visual format over the page's widgets of the comma-separated names.
    void addConstraint(const std::string& format, const std::string& visibleViews);
    void setJsConstraint(const std::string& json);
    void setJsFrame(const std::string& rect);
    void addJsView(const std::shared_ptr<platform::View>& view);
    static void resetSubviewNeedsLayout(platform::View& view);
    void printContraints();
    static void printViewContraints(platform::View& view);
    void slideShow(const Text& all, const Text& show, const Text& hide, const Text& direct);
    void animationDidStop(bool finished);
    static platform::TransitionSubtype convertDirection(const Text& direct, bool show, bool order);
    void staticShow(const Text& show, const Text& hide);

    // Menus and the widget information (ZEUIViewMenus.cpp).
    std::shared_ptr<ZEMenu> menuFromNode(const platform::XMLElement& node);
    virtual void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item);
    virtual void menuClickItem(const std::shared_ptr<platform::MenuItem>& item);
    void recursionMenuUpdateUI(const std::shared_ptr<platform::Menu>& menu);
    void PopopSelectMenu();
    virtual void defaultItemAction(const std::shared_ptr<platform::Object>& sender);

    // Events, keys and scripts (ZEUIViewEvents.cpp).
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void rightMouseDown(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void keyDown(const platform::Event& e) override;
    void keyUp(const platform::Event& e) override;
    bool acceptsFirstResponder() const override;
    // Tell the page, and accept.
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void setFocus();
    ZEUIView* getResponder() { return this; }
    // Replaces the placeholders, wraps with the event and runs; false for an unset or empty script.
    bool ExecuteEvent(const Text& script, const std::string& type, const Text& code,
                      const platform::Event* event);
    // Every listener sees the event; false when one of them consumed it.
    bool executeEventForListener(const platform::Event& event);
    static std::string getCodeName(uint16_t keyCode);
    std::string convertEventToJSONString(const platform::Event* event);
    Text addParamForScript(const Text& script, const platform::Event* event = nullptr);
    std::string processScriptForTemplate(const std::string& script);
    static void registerScript(const std::string& operation, const std::string& scriptName);
    static std::optional<std::string> registeredScriptName(const std::string& operation);
    void updateTrackingAreas() override;
    void updateUserTrack();
    void addUserTrackingArea() { updateUserTrack(); }
    void removeUserTrackingArea();

    // Page actions, through the widget's table (ZEUIViewActions.cpp). Without a table the queries
    // answer false and the rest does nothing.
    void addSenderAction(const ActionRef& action, const std::optional<std::string>& event) override;
    void removeSenderAction(const ActionRef& action, const std::optional<std::string>& event) override;
    void sendActionForEvent(const std::optional<std::string>& event) override;
    void registerReceiveAction(const ActionRef& action) override;
    bool allowReceivedAction(const ActionDataRef& record, int64_t kind) override;
    bool allowReceivedAction(const ActionRef& action) override;
    bool receiveAction(const ActionRef& action) override;
    bool receiveAction(const ActionDataRef& record, int64_t kind) override;
    bool receiveActions(const std::vector<ActionDataRef>& records, int64_t kind) override;
    ZEAction* actionTable() const { return actions_ ? &*actions_ : nullptr; }

  protected:
    // The left button went down inside the widget; cleared on construction.
    bool pressed_ = false;
    std::vector<std::shared_ptr<data::ZEDataProvider>> dataProviders_;

  private:
    void drawName() const;
    // After a right click: the menu of the widget's XML element, if any (ZEUIViewMenus.cpp).
    void popUpContextMenu(const platform::Event& e);
    // Closes the page's request gate for a switch (true when this call closed it); the end commits
    // the batch when it did.
    bool beginPageBatch();
    void endPageBatch(bool closed);

    mutable Text name_;
    mutable uint8_t namesToDraw_ = 1;
    mutable const platform::Class* namedClass_ = nullptr;
    bool layerBackedAtInit_ = false;
    Text tagname_, serializeId_, templatetypedefault_;
    platform::XMLElement xmlNode_;
    std::weak_ptr<ZEUIView> page_;
    // The few scripts a widget has (most have none).
    std::vector<std::pair<ZEScript, Text>> scripts_;
    int64_t flashtime_ = 0;
    bool updateflash_ = false;
    ZEWidgetAppearance appearance_ = ZEWidgetAppearance::unset();
    std::shared_ptr<platform::TrackingArea> trackingArea_;
    // In place: every widget made by the loader has one.
    mutable std::optional<ZEAction> actions_;
    int frameObserver_ = 0;
    // The note over the view while its query has failed.
    std::shared_ptr<platform::View> failureNote_;
    // The note of its element's mistakes, over its top left corner.
    std::shared_ptr<platform::View> mistakeNote_;
};

}  // namespace widgets
