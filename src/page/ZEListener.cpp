/*
 * Turns a "listener" element into a map from event names to post texts and answers input events
 * from it. Setup loads the element and appends the listener to the widget's list. Later doEvent
 * translates an input event into names, runs the script for each name found in the map and reports
 * whether the widget may still handle the event.
 */
#include "page/ZEListener.h"

#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEUIView.h"

namespace page {

HX_CLASS(ZEListener) {
    c.declare({
        property("name", &ZEListener::name),
        property("script", &ZEListener::script),
        property("target", &ZEListener::target),
        property("selection", &ZEListener::selection),
    });
}

void ZEListener::loadFromXmlNode(const platform::XMLElement& element) {
    if (!element || element.name() != "listener") return;
    for (const auto& [key, value] : element.attributes()) setValue(platform::Value(value), key);
    // Read once and shared by all the events of the element; without the attribute they are kept
    // from the widget.
    const std::string post = element.hasAttribute("post") ? element.attribute("post") : std::string("NO");
    for (const platform::XMLElement& child : element.children("event"))
        if (child.hasAttribute("name")) events[child.attribute("name")] = post;
}

std::vector<std::string> ZEListener::eventNames(const platform::Event& event) {
    using platform::EventType;
    switch (event.type) {
        case EventType::kLeftMouseDown:
            // A double click arrives as mousedown, then mouseup and click, then mousedown and
            // dbclick, then mouseup alone, because the release tests for a click count of exactly
            // 1.
            if (event.clickCount >= 2) return {"mousedown", "dbclick"};
            return {"mousedown"};
        case EventType::kLeftMouseUp:
            if (event.clickCount == 1) return {"mouseup", "click"};
            return {"mouseup"};
        case EventType::kKeyDown: break;
        default: return {};
    }
    const char* key = nullptr;
    switch (event.keyCode) {
        case 36:
        case 76: key = "enter"; break;
        case 49: key = "space"; break;
        case 96: key = "f5"; break;
        case 97: key = "f6"; break;
        case 101: key = "f9"; break;
        case 115: key = "home"; break;
        case 116: key = "pgup"; break;
        case 119: key = "end"; break;
        case 121: key = "pgdn"; break;
        case 123: key = "left"; break;
        case 124: key = "right"; break;
        case 125: key = "down"; break;
        case 126: key = "up"; break;
        default: break;
    }
    // A listener for both "keydown" and the key's own name runs its script twice for one press.
    if (key) return {"keydown", key};
    return {"keydown"};
}

// One matching "NO" is enough to hold the event back, but the remaining names are still handled.
// With no match the event goes on.
bool ZEListener::doEvent(widgets::ZEUIView& widget, const platform::Event& event) {
    bool result = true;
    for (const std::string& n : eventNames(event)) {
        auto it = events.find(n);
        if (it == events.end()) continue;
        // Copied: the script may change the listener.
        const std::string post = it->second;
        if (script && !script->empty())
            if (auto wrapped = widget.addParamForScript(script, &event)) widget.executeScript(*wrapped);
        if (platform::asciiEqualsIgnoreCase(post, "NO")) result = false;
    }
    return result;
}

void ZEListener::processListenerNode(const platform::XMLElement& element, widgets::ZEUIView& widget) {
    if (!element) return;
    auto listener = std::make_shared<ZEListener>();
    listener->loadFromXmlNode(element);
    widget.listeners.emplace_back(listener);
}

}  // namespace page
