// "samesubviewbasecontainer": rows x columns sub-views built from one template of the widget's own
// element, bound one to many: each shows one record (from the data source or the page's "parameter"
// elements), shared values go to all. Values reach the sub-views through small observed dictionaries,
// one per sub-view, and every operation's query changes reach the server as one commit. A smaller
// grid parks spare sub-views for reuse. Main thread only.
#pragma once

#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/XMLElement.h"
#include "platform/object/ObservationInfo.h"
#include "widgets/ZEUIView.h"

namespace platform {
class Layer;
}

namespace widgets {
class ZEPropertyBindInfo;
}

namespace containers {

// One sub-view's values: an object whose keys are observable, so the sub-view hears each write.
// Each key has a slot that stays for the dictionary's life, so a grid resolves its keys once and a
// page step writes by slot without a look-up by name.
class ZEBindDictionary : public platform::Object {
    HX_OBJECT(platform::Object)
  public:
    platform::Value valueForUndefinedKey(std::string_view key) const override;
    bool setValueForUndefinedKey(const platform::Value& value, std::string_view key) override;
    // Removes the key (observers hear no value, which they ignore).
    void removeKey(std::string_view key);
    // Stores the text unless the key holds that text already (then observers hear nothing).
    void setTextIfChanged(std::string_view key, const std::string& text);
    // The held keys and their values.
    std::map<std::string, platform::Value, std::less<>> values() const;

    // The slot of a key, made empty (not held) when new.
    size_t slotOf(std::string_view key);
    // The slots of `keys`, resolved again only when `version` differs from the last call's.
    const std::vector<size_t>& slotsFor(const std::vector<std::string>& keys, uint64_t version);
    // `held`, when given, is an observer the caller keeps alive while it is told.
    void setTextIfChanged(size_t slot, const std::string& text, platform::Object* held = nullptr);
    void removeSlot(size_t slot);

  private:
    struct Entry {
        std::string key;
        platform::Value value;
        bool held = false;
        platform::ObservationInfo::DirectCache observers;
    };
    void store(Entry& entry, const platform::Value& value);

    // A deque: an entry stays put while observers told of it add keys.
    std::deque<Entry> entries_;
    std::map<std::string, size_t, std::less<>> index_;
    std::vector<size_t> slots_;
    uint64_t slotsVersion_ = 0;
};

// The focus border over the grid.
class ZEUISameSubViewFrontLayer : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    ZEUISameSubViewFrontLayer();
    ~ZEUISameSubViewFrontLayer() override;
    void setCurrentFocusView(const std::shared_ptr<platform::View>& v);
    std::shared_ptr<platform::View> currentFocusView() const { return currentFocusView_.lock(); }
    void resetFocusLayerFrame(const platform::Rect& r);
    void allowAmination(bool on);
    double focusViewBorderWidth() const { return focusViewBorderWidth_; }
    void setFocusViewBorderWidth(double w);
    const platform::Color& focusViewBorderColor() const { return focusViewBorderColor_; }
    void setFocusViewBorderColor(const platform::Color& c);
    const std::shared_ptr<platform::Layer>& focusLayer() const { return focusLayer_; }
    void scrollWheel(const platform::Event& e) override;
    void rightMouseDragged(const platform::Event& e) override { (void)e; }

  private:
    void ensureLayer();
    std::shared_ptr<platform::Layer> focusLayer_;
    std::weak_ptr<platform::View> currentFocusView_;
    double focusViewBorderWidth_ = 1.0;
    platform::Color focusViewBorderColor_ = platform::Color::redColor();
};

class ZEUISameSubViewBase : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
  public:
    using RowCol = std::pair<uint64_t, uint64_t>;

    ZEUISameSubViewBase();
    ~ZEUISameSubViewBase() override;

    // Page attributes.
    std::string templateName;
    double spacing = 2.0;
    platform::Point topLeft{2.0, 2.0};
    std::optional<std::string> subViewNeedInfo, oneToManyInfo;
    bool needFrontLayer = false;

    const std::optional<std::string>& currentRowCol() const { return currentRowCol_; }
    virtual void setCurrentRowCol(const std::optional<std::string>& text);
    const std::optional<std::string>& minRowCol() const { return minRowCol_; }
    void setMinRowCol(const std::optional<std::string>& text);
    const std::optional<std::string>& maxRowCol() const { return maxRowCol_; }
    void setMaxRowCol(const std::optional<std::string>& text);
    virtual void setTemplateName(const std::string& name);

    RowCol currentRowAndCol() const { return current_; }
    RowCol maxRowAndCol() const { return max_; }
    const std::vector<std::shared_ptr<platform::View>>& cachedSubViews() const { return cachedSubViews_; }
    const std::vector<std::shared_ptr<ZEBindDictionary>>& currentBindData() const { return currentBindData_; }
    const std::vector<std::map<std::string, std::string>>& allBindData() const { return allBindData_; }
    const std::map<std::string, platform::Value>& oneToManyData() const { return oneToManyData_; }
    int64_t firstVisibleViewIndex = 0;
    int64_t currentFocusViewIndex = 0;
    const std::shared_ptr<ZEUISameSubViewFrontLayer>& frontLayer() const { return frontLayer_; }

    // The key lists: split at ",", blanks trimmed, empty items dropped.
    static std::vector<std::string> keyList(const std::optional<std::string>& text);
    std::vector<std::string> perRecordKeys() const { return keyList(subViewNeedInfo); }
    std::vector<std::string> sharedKeys() const { return keyList(oneToManyInfo); }
    std::vector<std::string> combinedKeys() const;

    void onInitialize() override;
    void viewDidUnhide() override;
    void flashLayout() override;
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void changePage();
    void nextFocusView(bool forward);
    bool isCurrentFocusViewTheLastView() const;
    std::shared_ptr<platform::View> mousePositionInView(const platform::Point& p) const;
    void bringLayerFront();
    void setOneToManyDataValue(const std::string& key, const platform::Value& value);

    platform::XMLElement subViewXmlNode(const std::string& name) const;
    void createOrCacheSubViews(const platform::XMLElement& node, int64_t n);
    void changeBindInfo(bool add, const std::shared_ptr<platform::View>& v);
    void processParameterNode();
    void assignAllBindData();
    // Shows the first `limit` sub-views with the records from the first visible one and hides those
    // past the last record.
    void bindVisibleRecords(const std::vector<std::shared_ptr<platform::View>>& views, size_t limit);
    void assignOneToManyData();
    bool isSectorIDChanged();
    void layoutSubView();
    // The sub-views other than the overlay.
    std::vector<std::shared_ptr<platform::View>> templateSubViews() const;

  protected:
    // Every piece, empty ones included, untrimmed.
    static std::vector<std::string> pieces(const std::string& text, char separator);
    void closeGate();
    void commit();
    void removeOverlay();
    void unbindAll();

    // The chart grid rotates and rebuilds these with its sub-views.
    std::vector<std::shared_ptr<platform::View>> cachedSubViews_;
    std::vector<std::shared_ptr<ZEBindDictionary>> currentBindData_;
    std::vector<std::map<std::string, std::shared_ptr<widgets::ZEPropertyBindInfo>>> bindInfos_;
    std::map<std::string, platform::Value> oneToManyData_;

  private:
    std::optional<RowCol> parsePair(const std::optional<std::string>& text, const char* what) const;

    std::optional<std::string> currentRowCol_, minRowCol_, maxRowCol_;
    RowCol current_{3, 3}, min_{1, 1}, max_{50, 50};
    // The per-record keys resolved once: their list, remade (with a new version the dictionaries
    // resolve their slots by) when subViewNeedInfo changes, and each record's text per key (none
    // where the record has none), remade when the records change.
    void resolveRecordTexts();
    std::optional<std::string> resolvedKeysText_;
    bool keysResolved_ = false;
    std::vector<std::string> resolvedKeys_;
    uint64_t keysVersion_ = 0;
    std::vector<std::vector<const std::string*>> recordTexts_;
    bool recordTextsValid_ = false;

    bool constructDone_ = false;
    bool firstTimeAssignValue_ = true;
    std::vector<std::map<std::string, std::string>> allBindData_;
    std::shared_ptr<ZEUISameSubViewFrontLayer> frontLayer_;
    platform::LayoutConstraints overlayConstraints_;
    std::string previousSql_;
};

}  // namespace containers
