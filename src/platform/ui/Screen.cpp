#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace platform {

std::vector<Screen> Screen::screens() {
    auto list = Application::shared().backend().screens();
    if (list.empty()) list.push_back({Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 1.0, "default"});
    return list;
}

Screen Screen::mainScreen() { return screens().front(); }

}  // namespace platform
