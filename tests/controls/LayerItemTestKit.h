// What the layer item tests, the fuzz target and the benchmark share: a host bar standing in for the
// layer toolbar, with the toolbar's defaults, and a sheet of the icons the items name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/ZEUILayerForButton.h"
#include "platform/layer/LayerTransaction.h"
#include "widgets/ZEWStyleSheet.h"

namespace controls::testing {

class FakeBar : public ZELayerForButtonDelegate {
  public:
    platform::Size size{300, 24};
    int64_t rules = 2, space = 1, height = -1;
    OptColor color;
    double distance = -1;
    platform::Point fix{-1, -1};
    bool horiz = true;
    std::vector<std::shared_ptr<ZEUILayerForButton>> items;
    int relayouts = 0;
    std::vector<std::shared_ptr<platform::MenuItem>> menus;

    platform::Size delegateSize() override { return size; }
    int64_t rulesType() override { return rules; }
    int64_t spaceBetweenButons() override { return space; }
    std::optional<platform::Color> rulesColor() override { return color; }
    double rulesDistence() override { return distance; }
    platform::Point rulesFixRange() override { return fix; }
    int64_t itemHeight() override { return height; }
    int64_t itemWidth() override { return -1; }
    void reLayout(ZEUIBaseLayerForButton&) override { ++relayouts; }
    bool horizontal() override { return horiz; }
    bool isToolbarShow() override { return true; }
    void DelSelectedBtnNameFromList(const std::string&) override {}
    std::vector<std::shared_ptr<ZEUILayerForButton>> normaleButtons() override { return items; }
    void menuClickItem(const std::shared_ptr<platform::MenuItem>& item) override { menus.push_back(item); }
};

// Icons by state, each in its own colour so that a drawn colour tells which name was used.
inline const char* kItemSheetXml = R"(<wsstyle>
  <icon.toolbaradd><type>toolbar</type><icontype>add</icontype><forecolor>#0000A0</forecolor><bordercolor>#0000A0</bordercolor></icon.toolbaradd>
  <icon.toolbaradd_hover><type>toolbar</type><icontype>add</icontype><forecolor>#00A000</forecolor><bordercolor>#00A000</bordercolor></icon.toolbaradd_hover>
  <icon.toolbaradd_selected><type>toolbar</type><icontype>add</icontype><forecolor>#A00000</forecolor><bordercolor>#A00000</bordercolor></icon.toolbaradd_selected>
  <icon.toolbaradd_disabled><type>toolbar</type><icontype>add</icontype><forecolor>#808080</forecolor><bordercolor>#808080</bordercolor></icon.toolbaradd_disabled>
  <icon.home><type>misc</type><icontype>homeico</icontype><forecolor>#303030</forecolor></icon.home>
</wsstyle>)";

inline std::shared_ptr<widgets::ZEWStyleSheet> itemSheet() {
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(kItemSheetXml, "layer_items_wss.xml", false);
    return sheet;
}

// Sets a layer's frame at once, without the implicit animation.
inline void place(platform::Layer& layer, const platform::Rect& frame) {
    platform::LayerTransaction::begin();
    platform::LayerTransaction::setDisableActions(true);
    layer.setFrame(frame);
    platform::LayerTransaction::commit();
}

}  // namespace controls::testing
