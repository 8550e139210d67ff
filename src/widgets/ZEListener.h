#pragma once

#include "platform/object/Object.h"
#include "platform/ui/Event.h"

namespace widgets {

class ZEUIView;

// A page listener attached to widgets by the page loader; the page layer makes the real ones.
class ZEListener : public platform::Object {
    HX_OBJECT(platform::Object)
    // Runs the listener's scripts for the event on the widget; false when the listener consumes it.
    virtual bool doEvent(ZEUIView& widget, const platform::Event& event) {
        (void)widget;
        (void)event;
        return true;
    }
};

}  // namespace widgets
