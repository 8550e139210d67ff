// How the loader hooks the page constraint module: "$" names and style-sheet changes.
#include "page/ZELayoutLoader.h"
#include "page/ZEPageConstraints.h"
#include "page/ZEUIPage.h"

namespace page {

void ZELayoutLoader::installConstraintHooks() {
    ZEPageConstraints::setActualNameResolver([](widgets::ZEUIView* page, const std::string& name) {
        return getActualSingleObjName(name, dynamic_cast<ZEUIPage*>(page));
    });
}

void ZELayoutLoader::watchStyleForConstraints(ZEUIPage& page) {
    if (!page.wstylesheet) return;
    // Chained: the page's own style-change handler (its script) keeps running.
    widgets::ZEWStyleSheet::StyleChanged previous = page.wstylesheet->styleChanged();
    std::weak_ptr<platform::View> weak = page.sharedView();
    page.wstylesheet->setStyleChanged([previous, weak](widgets::ZEWStyleSheet& sheet) {
        if (previous) previous(sheet);
        auto view = weak.lock();
        auto* p = dynamic_cast<ZEUIPage*>(view.get());
        if (p && p->pageState() > 1) ZEPageConstraints::processViewConstraints(p);
    });
}

}  // namespace page
