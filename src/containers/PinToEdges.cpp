#include "containers/PinToEdges.h"

#include "platform/layout/VisualFormat.h"
#include "platform/ui/View.h"

namespace containers {

platform::LayoutConstraints pinToEdges(platform::View& parent, const std::shared_ptr<platform::View>& child) {
    if (!child) return {};
    if (child->superview().get() != &parent) parent.addSubview(child);
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    const platform::LayoutViews views{{"child", child}};
    platform::LayoutConstraints all;
    for (const char* format : {"H:|[child]|", "V:|[child]|"}) {
        auto list = platform::constraintsWithVisualFormat(format, 0, {}, views);
        all.insert(all.end(), list.begin(), list.end());
    }
    parent.addConstraints(all);
    return all;
}

}  // namespace containers
