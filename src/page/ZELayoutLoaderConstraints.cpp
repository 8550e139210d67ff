// How the loader hooks the page constraint module: "$" names and style-sheet changes.
#include "page/ZELayoutLoader.h"
#include "page/ZEPageConstraints.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

void ZELayoutLoader::installConstraintHooks() {
    ZEPageConstraints::setActualNameResolver([](widgets::ZEUIView* page, const std::string& name) {
        if (auto* p = dynamic_cast<ZEUIPage*>(page)) return getActualSingleObjName(name, p);
        // A root that is no page object has no registry: its subtree, first match.
        if (!page || !name.starts_with("$")) return page ? name : std::string();
        std::vector<std::shared_ptr<platform::View>> views = widgets::allSubViews(*page);
        views.insert(views.begin(), page->sharedView());
        for (const auto& v : views)
            if (auto* w = dynamic_cast<widgets::ZEUIView*>(v.get());
                w && w->keyname && platform::asciiEqualsIgnoreCase(*w->keyname, std::string_view(name).substr(1)))
                return w->name().value_or("");
        return std::string();
    });
}

}  // namespace page
