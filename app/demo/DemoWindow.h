#pragma once

#include <filesystem>
#include <memory>

#include "platform/ui/Window.h"

namespace demo {

// A window that shows what the platform layer draws: text in Chinese and English, paths, gradients,
// an image and a view that follows the mouse. The same window is rendered headless by a test.
std::shared_ptr<platform::Window> makeDemoWindow(const std::filesystem::path& imagePath);

}  // namespace demo
