#pragma once

#include <initializer_list>

namespace platform {

// Starts the font system's set-up for the calling thread (the one that draws) on a thread of its own,
// without waiting for it: fontconfig reads its configuration and font caches (on a thread of Pango's),
// then the system family is matched and loaded at its default size and at the given ones (each match
// is a hand-off to another thread of Pango's). It runs while the rest of a start-up does; the calling
// thread's first text takes the result, waiting only for what is left of it. Once per program, and
// only before the calling thread's first text.
void startFontSetUp(std::initializer_list<double> sizes = {});
// Waits for a set-up started above to end (its result stays for the thread's first text): for the end of
// a start-up, as the set-up uses what the program's end takes down.
void finishFontSetUp();

}  // namespace platform
