/*
 * Answers a colour lookup from three levels: a sheet's ready colours, then its style entries by
 * tag path, then the sheet itself, filling the upper levels on the way back. Both levels live in
 * one record per sheet id, which is thrown away when the sheet's names differ from those it was
 * filled under.
 */
#include "widgets/ZEColorManager.h"

#include "widgets/PropValueCoding.h"
#include "widgets/ZEStyleResources.h"

namespace widgets {

ZEColorManager& ZEColorManager::defaultInstance() {
    static ZEColorManager* shared = new ZEColorManager();  // outlives every sheet ending at exit
    return *shared;
}

std::optional<platform::Color> ZEColorManager::colorWithObject(std::string_view tagPath, std::string_view name,
                                                               const ZEWStyleSheet* sheet) {
    // Holds the frame sheet for the whole call, since sheet is only a bare pointer into it.
    std::shared_ptr<ZEWStyleSheet> frame;
    if (!sheet) {
        frame = ZEStyleResources::current().frameWSStyle();
        sheet = frame.get();
    }
    if (!sheet || tagPath.empty() || name.empty()) return std::nullopt;

    SheetCache& cache = sheets_[sheet->sheetId()];
    // Compared in place: copying the names cost two strings a cell.
    const std::string_view styleName = sheet->styleNameView(), resName = sheet->resNameView();
    if (cache.styleName != styleName || cache.resName != resName)
        cache = SheetCache{std::string(styleName), std::string(resName), {}, {}};
    // A cached colour is found without copying the key's texts.
    if (auto it = cache.dictColors.find(KeyLess::View(tagPath, name)); it != cache.dictColors.end())
        return it->second;

    auto style = cache.dictWss.find(tagPath);
    if (style == cache.dictWss.end() || !style->second) {
        auto found = sheet->wssDictionaryForStrTagPath(tagPath);
        // Failures are not cached, so a path or name that gives no colour is looked up again on
        // the next call.
        if (!found) return std::nullopt;
        style = cache.dictWss.insert_or_assign(std::string(tagPath), std::move(found)).first;
    }
    auto value = style->second->find(name);
    if (value == style->second->end() || value->second.empty()) return std::nullopt;
    auto color = colorFromText(value->second);
    // Only a converted colour is entered, so a hit in dictColors needs no further check.
    if (color) cache.dictColors.emplace(std::make_pair(std::string(tagPath), std::string(name)), *color);
    return color;
}

void ZEColorManager::clear() { sheets_.clear(); }

void ZEColorManager::clearWithWss(const ZEWStyleSheet& sheet) { sheets_.erase(sheet.sheetId()); }

}  // namespace widgets
