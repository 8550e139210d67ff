// What a host of layer-drawn toolbar items (the layer toolbar) answers to its item, rules and tip
// layers. The toolbar implements it; tests host the layers in a plain layer tree with a fake.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Geometry.h"

namespace platform {
class MenuItem;
class View;
}  // namespace platform

namespace controls {

class ZEUIBaseLayerForButton;
class ZEUILayerForButton;

class ZELayerForButtonDelegate {
  public:
    virtual ~ZELayerForButtonDelegate() = default;
    // The host's size: an item's cross-axis size when it has none of its own.
    virtual platform::Size delegateSize() = 0;
    // Bits 1 rule before the first item, 2 rules between items, 4 rule after the last.
    virtual int64_t rulesType() = 0;
    virtual int64_t spaceBetweenButons() = 0;
    virtual std::optional<platform::Color> rulesColor() = 0;
    // The length of a rule; negative: the full extent across the bar.
    virtual double rulesDistence() = 0;
    // Start and end of every rule across the bar.
    virtual platform::Point rulesFixRange() = 0;
    // A height shared by all items of a vertical bar; 0 or less for none.
    virtual int64_t itemHeight() = 0;
    virtual int64_t itemWidth() = 0;
    // An item was hidden or shown: lay the bar out again.
    virtual void reLayout(ZEUIBaseLayerForButton& layer) = 0;
    virtual bool horizontal() = 0;
    virtual bool isToolbarShow() = 0;
    virtual void DelSelectedBtnNameFromList(const std::string& name) = 0;
    // The items in bar order.
    virtual std::vector<std::shared_ptr<ZEUILayerForButton>> normaleButtons() = 0;
    // A menu choice made through a script.
    virtual void menuClickItem(const std::shared_ptr<platform::MenuItem>& item) = 0;
    // The view whose page supplies the items' pictures (the toolbar itself); none outside a view.
    virtual std::shared_ptr<platform::View> hostView() { return nullptr; }
};

}  // namespace controls
