// Stand-ins for what saved view state asks of the file manager, pages, template views, lists and
// charts, and a page of them built the way the page loader builds one.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "WidgetTestKit.h"
#include "data/ZEDataSet.h"
#include "widgets/ZESerialize.h"
#include "tests/kit/StandIn.h"

namespace widgets::testkit {

class SerialFiles : public ZESerializeFiles {
  public:
    explicit SerialFiles(std::string userFolder) : folder(std::move(userFolder)) {}
    std::optional<std::string> currentUsersPath() override { return folder; }
    std::string folder;

  private:
    kit::StandIn<ZESerializeFiles> standIn_{this};
};

class SerialPage : public TestPage, public ZESerializePage {
    HX_OBJECT(TestPage)
    std::optional<std::string> version;
    bool serializable = true;
    std::vector<std::shared_ptr<data::ZEDataSet>> dataSets;

    bool canSerialize() const override { return serializable; }
    std::optional<std::string> pageVersion() const override { return version; }
    std::vector<std::shared_ptr<data::ZEDataSet>> findDataSet(const std::string& name) override;
    // The last "."-separated part names one of the page's datasets.
    std::shared_ptr<data::ZEDataSet> getDataSetWithSerializeId(const std::string& id,
                                                               ZEUIView& view) override;
};

class SerialTemplate : public TestTemplate, public ZESerializeTemplate {
    HX_OBJECT(TestTemplate)
    std::vector<std::weak_ptr<platform::View>> cached;
    void serialize(platform::XMLElement root) override;
    bool isViewCached(const platform::View& view) const override;
    void disableUnSerialize(bool flag) override;
};

// A button: its click script and title are kept.
class SerialButton : public ZEUIView {
    HX_OBJECT(ZEUIView)
    std::optional<std::string> title;
};

// A chart: its drawings are one XML element.
class SerialChart : public ZEUIView {
    HX_OBJECT(ZEUIView)
    Value serialdata;
    bool bShowToolLinesToolBox = false;
};

// A list with data models of named columns and widths.
class SerialList : public ZEUIView, public ZESerializeList {
    HX_OBJECT(ZEUIView)
    struct Model {
        std::string name;
        std::vector<std::pair<std::string, int64_t>> columns, defaults;
    };
    std::vector<Model> models;
    size_t current = 0;
    int64_t lockcolumns = 0;
    std::optional<platform::XMLDocument> serializeColumns() override;
    std::optional<platform::XMLDocument> serializeDefCols() override;
    void unserializeColumns(const platform::XMLElement& listview) override;
};

// A layer-drawn toolbar: its dataset is kept by record names against its page element's records.
class SerialToolbar : public ZEUIView, public ZESerializeLayerToolbar {
    HX_OBJECT(ZEUIView)
};

std::shared_ptr<data::ZEDataSet> dataSetFromXml(const std::string& xml);
// Gives the widget a data source showing the dataset.
void showDataSet(ZEUIView& widget, const std::shared_ptr<data::ZEDataSet>& dataSet);
// Adds "firstItem.attribute == constant" to the view's superview.
std::shared_ptr<platform::LayoutConstraint> addSizeConstraint(platform::View& view, platform::LayoutAttribute attribute,
                                                              double constant);
std::vector<std::string> column(const data::ZEDataSet& set, const char* field);

// A page of `count` serialized buttons in panels of ten (each panel resizable, with a width and a
// height constraint), a list, a chart and a widget showing a dataset; serialize ids calculated.
std::shared_ptr<SerialPage> buildSerialPage(int buttons);

}  // namespace widgets::testkit
