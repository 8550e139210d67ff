// Any bytes read as a page fragment: its constraints are selected, made, re-selected for another
// style, solved and removed without a crash or a hang, and every frame laid out stays a number.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "PageLayoutKit.h"
#include "widgets/ZEViewExtensions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    page::layoutkit::PageFixture f(text, "a");
    page::ZEPageConstraints::processConstraints(f.table, f.page.get());
    f.setStyle("b");
    page::ZEPageConstraints::processViewConstraints(f.page.get());
    f.page->setFrameSize({320, 200});
    f.page->layoutSubtreeIfNeeded();
    for (const auto& v : widgets::allSubViews(*f.page)) {
        if (v->translatesAutoresizingMaskIntoConstraints()) continue;
        const platform::Rect& r = v->frame();
        if (std::isnan(r.x()) || std::isnan(r.y()) || std::isnan(r.width()) || std::isnan(r.height())) std::abort();
    }
    page::ZEPageConstraints::removeConstraints(f.page.get());
    return 0;
}
