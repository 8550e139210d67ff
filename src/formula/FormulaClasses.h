#pragma once

namespace formula {
// Registers the formula layer's classes (the formula fetcher).
void registerClasses();
}  // namespace formula
