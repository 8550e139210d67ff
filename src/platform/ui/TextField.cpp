#include "platform/ui/TextField.h"

#include <cmath>

namespace platform {

std::shared_ptr<TextField> TextField::labelWithString(const std::string& text) {
    auto f = std::make_shared<TextField>();
    f->setStringValue(text);
    f->setEditable(false);
    f->setSelectable(false);
    f->setBordered(false);
    f->setBackgroundColor(std::nullopt);
    Size s = f->intrinsicContentSize();
    f->setFrameSize(s);
    return f;
}

Size TextField::intrinsicContentSize() const {
    TextAttributes a;
    a.font = font();
    AttributedString s(displayString(), a);
    double h = s.lineHeight() + 6;
    // An editable field has no natural width: it takes what the layout gives it.
    return {isEditable() ? kViewNoIntrinsicMetric : std::ceil(s.size().width) + 6, std::ceil(h)};
}

}  // namespace platform
