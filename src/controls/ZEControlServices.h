// What the controls ask of the application shell, which lives in a higher layer and installs its
// answer at start-up: the count of user-data uploads still queued, quitting, the main window's main
// view, and the wall clock with the system time zone. Without an installed service nothing is pending,
// quitting does nothing, no view is the main view and the clock is the machine's. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/foundation/TimeZone.h"

namespace platform {
class View;
}

namespace controls {

class ZEControlServices {
  public:
    virtual ~ZEControlServices() = default;
    // Upload packets still waiting to be sent.
    virtual int64_t pendingUploadCount() = 0;
    // Ends the application through the shell's quit path (which keeps what is still queued).
    virtual void terminate() = 0;
    // Whether the view is the main window's main view.
    virtual bool isMainView(const platform::View& view) = 0;
    // Seconds since 1970 and the zone the user's clock runs in.
    virtual double now() = 0;
    virtual platform::TimeZone systemTimeZone() = 0;

    static ZEControlServices* instance();
    static void setInstance(ZEControlServices* services);
};

}  // namespace controls
