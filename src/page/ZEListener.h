// A widget's event listener from a "listener" element: the events it handles (left mouse button and
// named keys), the one script run for each, and whether the event then goes on to the widget.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/XMLElement.h"
#include "widgets/ZEListener.h"

namespace page {

class ZEListener : public widgets::ZEListener {
    HX_OBJECT(widgets::ZEListener)
    using Text = std::optional<std::string>;

    Text name, script, target, selection;
    // Event name -> post text; "NO" in any letter case keeps the event from the widget.
    std::map<std::string, std::string> events;

    // Fills the listener from a "listener" element; any other element is ignored.
    void loadFromXmlNode(const platform::XMLElement& element);
    // True when the event may go on to the widget's own handling.
    bool doEvent(widgets::ZEUIView& widget, const platform::Event& event) override;

    // The names an input event is known by, in the order they are handled.
    static std::vector<std::string> eventNames(const platform::Event& event);
    // The "listener" element of a widget: a listener appended to its list.
    static void processListenerNode(const platform::XMLElement& element, widgets::ZEUIView& widget);
};

}  // namespace page
