#pragma once

namespace platform {

// Starts the font system's set-up (fontconfig reading its configuration and font caches, on a thread of
// Pango's) without waiting for it, so that it runs while the rest of a start-up does; the first text
// measured or drawn on this thread then waits only for what is left of it. For the thread that draws.
void startFontSetUp();

}  // namespace platform
