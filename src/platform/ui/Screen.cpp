#include "platform/ui/Screen.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/ui/Application.h"
#include "platform/ui/ScreenScale.h"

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

double scaleFromDesktop(const char* gdkScale, double xftDpi, double displayDpi) {
    if (gdkScale && *gdkScale) {
        char* end = nullptr;
        const long n = std::strtol(gdkScale, &end, 10);
        if (*end == '\0' && n >= 1 && n <= 8) return double(n);
    }
    if (xftDpi > 0 && std::isfinite(xftDpi)) return std::clamp(std::round(xftDpi / 96.0 * 4) / 4, 1.0, 8.0);
    // A display's own figure comes from its size in millimetres, often a little off (or made up): it
    // counts only in whole steps from twice the usual resolution on.
    if (displayDpi > 0 && std::isfinite(displayDpi) && std::round(displayDpi / 96.0) >= 2)
        return std::min(std::round(displayDpi / 96.0), 8.0);
    return 1.0;
}

}  // namespace platform
