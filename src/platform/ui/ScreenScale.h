#pragma once

namespace platform {

// Device pixels per point from the desktop's settings, as a Linux desktop takes them: GDK_SCALE's whole
// number first, then Xft.dpi against 96 dpi (in quarter steps), then the display's own resolution from
// twice 96 dpi on (in whole steps); 1 to 8, and 1 when none says more. Empty or 0 where one is not set.
double scaleFromDesktop(const char* gdkScale, double xftDpi, double displayDpi);

}  // namespace platform
