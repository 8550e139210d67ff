// The style list (alias "stylelistview"): the records of a data source as rows with indentation
// levels, groups that collapse and expand, and one selected row. Each row holds one value view chosen
// by the record's itemType among the style rows: a caption label, a colour edit, a number stepper or a
// text edit. The editing rows write a user's change into the row's style sheet under the record's
// style tag and key, so the page restyles at once; loading a row writes nothing. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Value.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSource; }
namespace widgets {
class ZEWStyleSheet;
class ZEPropertyBindInfo;
}  // namespace widgets
namespace controls {
class ZEUILabel;
class ZEUIEdit;
}  // namespace controls
namespace containers {
class ZEUIColorEdit;
}

namespace devtools {

// A row, and the base of the value views (whose own level stays -1).
class ZEUIStyleItem : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using Record = platform::Dictionary;

    ZEUIStyleItem();

    // Takes the record: state fields, then a new value view of the record's itemType.
    virtual void setValues(const Record& record);
    // Back to a new row's state, for a list that reloads into the rows it has.
    void resetForReload();
    // The record's text of a field; none when absent or not a text.
    std::optional<std::string> valueForKeyFromData(const std::string& field) const;
    const Record& data() const { return data_; }

    void setExpand(bool expand);
    bool expand() const { return expand_; }
    void setSelected(bool selected);
    bool selected() const { return selected_; }
    bool hovered() const { return hovered_; }

    int64_t level = -1;
    int64_t childCount = 0;
    int64_t levelStep = 20;
    int64_t pk = 0;
    bool autoSize = false;
    std::shared_ptr<widgets::ZEWStyleSheet> style;
    std::string styleTag;
    std::optional<platform::Color> hoverbackcolor, hoverforecolor, selectbackcolor, selectforecolor,
        pushdownbackcolor, pushdownforecolor;
    // Told when selected or expand changes.
    std::function<void(ZEUIStyleItem&, bool)> stateChanged;

    // The value view, made on first need (drawn, asked for): a list of thousands of rows builds only
    // the value views it shows.
    std::shared_ptr<widgets::ZEUIView> contentView();
    bool hasContentView() const { return !contentView_.expired(); }
    // The arrow's box, set when the row draws.
    const platform::Rect& expRect() const { return expRect_; }
    // The arrow's box the row draws at its current size.
    platform::Rect arrowRect() const;

    void layoutChild();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirtyRect) override;
    void mouseDown(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;

  protected:
    // Writes a user's change into the sheet; logs when there is no sheet or key.
    bool writeStyleValue(const std::string& key, const std::string& value);

    Record data_;

  private:
    void notifyState(bool state);
    void makeContentView();

    std::weak_ptr<widgets::ZEUIView> contentView_;
    // The class of the value view still to be made; empty when made or none.
    std::string pendingClass_;
    platform::Rect expRect_;
    bool selected_ = false, hovered_ = false, expand_ = true;
};

class ZEUIStyleLabelItem : public ZEUIStyleItem {
    HX_OBJECT(ZEUIStyleItem)
    ZEUIStyleLabelItem();
    void setValues(const Record& record) override;
    void onInitialize() override;
    const std::string& title() const { return title_; }
    void setTitle(std::string title);
    const std::shared_ptr<controls::ZEUILabel>& label() const { return label_; }
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    std::shared_ptr<controls::ZEUILabel> label_;
    std::string title_;
};

// Caption, key and the editing control side by side.
class ZEUIStyleValueItem : public ZEUIStyleItem {
    HX_OBJECT(ZEUIStyleItem)
    void setValues(const Record& record) override;
    void setTitle(std::string title);
    void setKey(std::string key);
    const std::string& title() const { return title_; }
    const std::string& key() const { return key_; }
    const std::string& value() const { return value_; }
    const std::shared_ptr<controls::ZEUILabel>& titleView() const { return titleView_; }
    const std::shared_ptr<controls::ZEUILabel>& keyView() const { return keyView_; }

  protected:
    void makeLabels();
    // Adds the controls made so far that are not in the row yet.
    void attachControls();
    virtual std::vector<std::shared_ptr<widgets::ZEUIView>> controls() const;
    // Shows a value that came with the record; nothing is written.
    virtual void showValue(const std::string& value) { (void)value; }

    std::shared_ptr<controls::ZEUILabel> titleView_, keyView_;
    std::string title_, key_, value_;
};

class ZEUIStyleColorItem : public ZEUIStyleValueItem {
    HX_OBJECT(ZEUIStyleValueItem)
    ZEUIStyleColorItem();
    // The colour edit's action after a user's pick.
    void colorValueChange(const std::shared_ptr<platform::Object>& sender);
    const std::shared_ptr<containers::ZEUIColorEdit>& valueView() const { return valueView_; }
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  protected:
    void showValue(const std::string& value) override;
    std::vector<std::shared_ptr<widgets::ZEUIView>> controls() const override;

  private:
    std::shared_ptr<containers::ZEUIColorEdit> valueView_;
};

class ZEUIStyleEditItem : public ZEUIStyleValueItem {
    HX_OBJECT(ZEUIStyleValueItem)
    ZEUIStyleEditItem();
    ~ZEUIStyleEditItem() override;
    void onInitialize() override;
    // A user's edit (the edit's content changed): held, written, shown.
    void setValue(std::string value);
    const std::shared_ptr<controls::ZEUIEdit>& valueView() const { return valueView_; }
    std::string editType;
    uint16_t valueType = 0;
    double stepValue = 1;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  protected:
    void showValue(const std::string& value) override;
    std::vector<std::shared_ptr<widgets::ZEUIView>> controls() const override;

  private:
    void bindValue();
    void ubBindValue();

    std::shared_ptr<controls::ZEUIEdit> valueView_;
    std::shared_ptr<widgets::ZEPropertyBindInfo> valueBindInfo_;
    bool loading_ = false;
};

class ZEUIStyleFloatItem : public ZEUIStyleEditItem {
    HX_OBJECT(ZEUIStyleEditItem)
    ZEUIStyleFloatItem();
};

class ZEUIStyleListView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIStyleListView();

    // Replaces every row with one per record of the source; nothing for none.
    void loadFromDataSource(const std::shared_ptr<data::ZEDataSource>& source);
    void onInitialize() override;
    void clearItems();
    const std::vector<std::shared_ptr<ZEUIStyleItem>>& items() const { return itemsList_; }
    std::shared_ptr<ZEUIStyleItem> currentItem() const { return currentItem_.lock(); }
    void setCurrentItem(const std::shared_ptr<ZEUIStyleItem>& item);
    void itemStateChanged(ZEUIStyleItem& item);
    // Stacks the visible rows and sets the list's height to what they take.
    void layoutChilds();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void viewDidMoveToWindow() override;

    int64_t realSize = 28;
    int64_t defaultItemHight = 26;
    int64_t defaultItemWidth = 100;
    std::shared_ptr<widgets::ZEWStyleSheet> style;
    // Told when a row becomes selected.
    std::function<void(ZEUIStyleListView&)> stateChanged;
    // Told when a layout changed the height the rows take.
    std::function<void(ZEUIStyleListView&)> sizeChanged;

  protected:
    void propertyDidChange(std::string_view key) override;

  private:
    // Makes the value views of the rows in sight before the window draws them: made while drawing,
    // they would mark their rows for another drawing.
    void makeShownContentViews();

    std::vector<std::shared_ptr<ZEUIStyleItem>> itemsList_;
    std::weak_ptr<ZEUIStyleItem> currentItem_;
};

}  // namespace devtools
