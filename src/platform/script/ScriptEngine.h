#pragma once

namespace platform {

// Starts opening the script engine's library on a thread of its own, so that it is ready when the first
// script context is made; without it the first context opens it. Every later call does nothing.
void startLoadingScriptEngine();

}  // namespace platform
