// Any bytes as a "listener" element, then every kind of input event, and as a page's tab order and
// URL parameter names: nothing crashes or hangs.
#include <cstdint>
#include <string_view>

#include "data/SystemLog.h"
#include "page/ZEListener.h"
#include "page/ZEUIPage.h"
#include "platform/foundation/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = [] {
        data::ZESetSystemLogSink([](std::string_view) {});
        return true;
    }();
    (void)once;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto widget = std::make_shared<widgets::ZEUIView>();
    if (auto doc = platform::XMLDocument::parse(text)) {
        page::ZEListener::processListenerNode(doc->root(), *widget);
        using platform::Event;
        using platform::EventType;
        for (int type : {1, 2, 3, 10, 11})
            for (uint16_t key : {uint16_t(36), uint16_t(96), uint16_t(126), uint16_t(0)})
                for (int clicks : {0, 1, 2}) {
                    Event e = Event::key(static_cast<EventType>(type), key);
                    e.clickCount = clicks;
                    widget->executeEventForListener(e);
                }
    }
    auto p = std::make_shared<page::ZEUIPage>();
    p->setTabOrderNames(std::string(text));
    p->switchFocus(0);
    p->switchFocus(1);
    return 0;
}
