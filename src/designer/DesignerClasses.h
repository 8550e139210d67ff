#pragma once

namespace designer {
// Registers the designer's classes (the canvas is made by class name) and installs the containers'
// factory of library objects.
void registerClasses();
}  // namespace designer
