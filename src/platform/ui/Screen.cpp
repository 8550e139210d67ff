#include "platform/ui/Screen.h"

#include "platform/ui/Application.h"

namespace platform {

std::vector<Screen> Screen::screens() {
    auto list = Application::shared().backend().screens();
    if (list.empty()) list.push_back({Rect(0, 0, 1920, 1080), Rect(0, 0, 1920, 1080), 1.0, "default"});
    return list;
}

Screen Screen::mainScreen() { return screens().front(); }

Screen Screen::screenForRect(const Rect& r) {
    const std::vector<Screen> list = screens();
    Screen best = list.front();
    double bestArea = -1;
    for (const Screen& s : list) {
        Rect i = s.frame.intersection(r);
        double area = i.isEmpty() ? 0 : i.width() * i.height();
        if (area > bestArea) {
            best = s;
            bestArea = area;
        }
    }
    return best;
}

}  // namespace platform
