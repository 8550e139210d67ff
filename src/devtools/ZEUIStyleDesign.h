// The style designer (alias "styleDesign"): one style list whose rows show, in one of four designs,
// the widget tree of the page being designed, the style entries of the widget being designed, the
// page's data-colour entries or the window frame's entries, and write a user's edit into the page's
// sheet (the frame sheet for the frame design) at once. Bound both ways to the design service: its
// enableDesign is the design-mode switch and the widget picked on a page becomes its designView.
// saveStyle: writes the merged sheets as a named style file. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/XMLDocument.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSet; }

namespace widgets {
class ZEPropertyBindInfo;
class ZEWStyleSheet;
}  // namespace widgets

namespace devtools {

class ZEDesign;

class ZEUIStyleListView;

class ZEUIStyleDesign : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIStyleDesign();
    ~ZEUIStyleDesign() override;

    bool enableDesign() const { return enableDesign_; }
    void setEnableDesign(bool on);
    std::shared_ptr<platform::View> designView() const { return designView_; }
    // A different view is held and the rows reloaded.
    void setDesignView(const std::shared_ptr<platform::View>& view);
    const std::string& designType() const { return designType_; }
    void setDesignType(std::string type);
    // Saves the design page's merged sheets under the trimmed name; an empty or unsafe name, or a
    // failed write, shows an alert. True when the file was written.
    bool saveStyle(const std::string& name);

    // "design": the service; the widget's own name: the widget.
    std::shared_ptr<platform::Object> bindObjNameForName(const std::string& name);
    void bindDesign();
    void unBindDesign();
    void reLoadDataSource();
    void loadDataSource();
    void localDesignView();
    void styleListViewStateChange(ZEUIStyleListView& list);
    void layoutChilds();

    // The designs' dataset elements (each a "dataSet" root).
    platform::XMLDocument makeObjectsTreeXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page);
    platform::XMLDocument makeObjectStyleXMLNodeForView(const std::shared_ptr<platform::View>& view);
    platform::XMLDocument makeDataStyleXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page);
    platform::XMLDocument makeFrameStyleXMLNodeForView(const std::shared_ptr<widgets::ZEUIView>& page);
    void makeObjectTreeXMLNodeForView(widgets::ZEUIView& view, int64_t level, platform::XMLElement& root);
    void addItemsFor(const std::string& entryName, platform::XMLElement& root);

    const std::shared_ptr<ZEUIStyleListView>& styleListView() const { return styleListView_; }
    std::shared_ptr<widgets::ZEUIView> designPageView() const { return designPageView_.lock(); }
    const std::shared_ptr<data::ZEDataSet>& dataSetHeld() const { return dataSet_; }
    std::shared_ptr<ZEDesign> design() const { return design_.lock(); }

    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

    // Sorts style keys: letter case and width ignored, digit runs compared as numbers, never two
    // different keys equal.
    static bool styleKeyLess(const std::string& a, const std::string& b);

  private:
    std::shared_ptr<widgets::ZEWStyleSheet> sheetForDesign() const;

    std::vector<std::shared_ptr<widgets::ZEPropertyBindInfo>> bindInfoArr_;
    std::weak_ptr<ZEDesign> design_;
    std::weak_ptr<widgets::ZEUIView> designPageView_;
    std::shared_ptr<ZEUIStyleListView> styleListView_;
    std::shared_ptr<data::ZEDataSet> dataSet_;
    bool enableDesign_ = false;
    std::shared_ptr<platform::View> designView_;
    std::string designType_ = "objectstree";
    int64_t laidOutHeight_ = -1;
};

}  // namespace devtools
