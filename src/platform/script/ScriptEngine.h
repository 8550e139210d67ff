#pragma once

namespace platform {

// Starts opening the script engine's library on a thread of its own, and the engine's one-time set-up
// after it, so that both are done when the first script context is made; without it the first context
// does them. Every later call does nothing.
void startLoadingScriptEngine();
// Waits for a load started above to end, without using the engine: for the end of a start-up, as the
// engine's set-up uses what the program's end takes down.
void finishLoadingScriptEngine();

}  // namespace platform
