// What a button asks of the host that holds it as one of its items (the view-based toolbar).
#pragma once

#include <memory>
#include <string>

namespace platform {
class Event;
class MenuItem;
}  // namespace platform

namespace controls {

class ZEUIButton;

class ZEButtonParentDelegate {
  public:
    virtual ~ZEButtonParentDelegate() = default;
    // The pointer entered or left a visible button.
    virtual void mouseInSubButton(ZEUIButton& button) = 0;
    virtual void mouseOutSubButton(ZEUIButton& button) = 0;
    // Whether the button's close sub-button may delete it.
    virtual bool shouldDelete(ZEUIButton& button) = 0;
    // A menu choice changed the button's title and data; the host saves it.
    virtual void updateSerializeInfo(const std::shared_ptr<platform::MenuItem>& item, ZEUIButton& button) = 0;
    virtual void deleteOneButton(ZEUIButton& button) = 0;
    virtual void deleteOneButtonByName(const std::string& name) = 0;
    // Whether the host's entry with this data is selected already.
    virtual bool buttonSelected(const std::string& data) = 0;
    virtual void dragButton(ZEUIButton& button, const platform::Event& event) = 0;
};

}  // namespace controls
