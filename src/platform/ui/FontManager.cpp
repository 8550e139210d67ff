/*
 * Connects a shared font panel with the font manager that applies its choices. A click in a list
 * goes through chooseFamily or chooseSize to the manager, which records the one pending change,
 * updates its selected font and calls the action. The action's receiver then passes its own fonts
 * to convertFont to get the changed ones. In the other direction, setSelectedFont and
 * orderFrontFontPanel make the panel's lists show the selected font.
 */
#include "platform/ui/FontManager.h"

#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>

#include "platform/ui/ChoiceListView.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace platform {

namespace {
// Starts out null. It is separate from sharedFontPanel so that setSelectedFont can look for an
// open panel without creating one.
std::shared_ptr<FontPanel>& sharedPanel() {
    static std::shared_ptr<FontPanel> panel;
    return panel;
}
}  // namespace

// ---- FontPanel

const std::vector<double>& FontPanel::standardSizes() {
    static const std::vector<double> sizes{9, 10, 11, 12, 13, 14, 16, 18, 20, 24, 28, 36, 48, 64};
    return sizes;
}

std::shared_ptr<FontPanel> FontPanel::sharedFontPanel() {
    auto& p = sharedPanel();
    // A closed panel is replaced by a new one, which also reads the installed families afresh.
    if (!p || p->isClosed()) {
        p.reset(new FontPanel(Rect(120, 120, 360, 300), kWindowStyleTitled | kWindowStyleClosable | kWindowStyleUtilityWindow));
        p->finishCreation();
        p->setTitle("Fonts");
        p->build();
    }
    return p;
}

void FontPanel::build() {
    families_ = FontManager::availableFontFamilies();
    auto content = contentView();
    auto addList = [&](const Rect& frame, std::vector<std::string> items) {
        auto scroll = std::make_shared<ScrollView>(frame);
        content->addSubview(scroll);
        scroll->setHasVerticalScroller(true);
        scroll->setAutohidesScrollers(true);
        auto list = std::make_shared<ChoiceListView>(frame.width() - Scroller::scrollerWidth());
        list->setItems(std::move(items));
        scroll->setDocumentView(list);
        return list;
    };
    // The list gets a copy. families_ must keep the same order, since the click handler below uses
    // the row as an index into it.
    familyList_ = addList(Rect(10, 10, 250, 280), families_);
    std::vector<std::string> sizes;
    // The labels drop any fraction, so this suits whole sizes only.
    for (double s : standardSizes()) sizes.push_back(std::to_string(int(s)));
    sizeList_ = addList(Rect(270, 10, 80, 280), sizes);
    // The handlers capture a plain this: the panel owns the lists, and a shared pointer to the
    // panel in them would form a cycle that keeps it alive.
    familyList_->onClick = [this](size_t row, bool, bool) { chooseFamily(families_[row]); };
    sizeList_->onClick = [this](size_t row, bool, bool) { chooseSize(standardSizes()[row]); };
}

void FontPanel::setPanelFont(const Font& font) {
    auto f = std::find(families_.begin(), families_.end(), font.resolvedFamily());
    familyList_->setSelectedRows(f == families_.end() ? std::vector<size_t>{} : std::vector<size_t>{size_t(f - families_.begin())});
    const auto& sizes = standardSizes();
    // Rounds to find the row: 12.4 points selects 12, at row 3. A size outside the list, such as
    // 15, clears the selection.
    auto s = std::find(sizes.begin(), sizes.end(), std::round(font.pointSize()));
    sizeList_->setSelectedRows(s == sizes.end() ? std::vector<size_t>{} : std::vector<size_t>{size_t(s - sizes.begin())});
}

void FontPanel::chooseFamily(const std::string& family) {
    auto f = std::find(families_.begin(), families_.end(), family);
    // A family that is not listed leaves the selection alone but is still passed to the manager.
    if (f != families_.end()) familyList_->setSelectedRows({size_t(f - families_.begin())});
    FontManager::sharedFontManager().panelChoseFamily(family);
}

void FontPanel::chooseSize(double size) {
    // Written as a negation so that NaN is refused too.
    if (!(size >= 1 && size <= 1000)) return;
    FontManager::sharedFontManager().panelChoseSize(size);
}

// ---- FontManager

FontManager& FontManager::sharedFontManager() {
    static FontManager manager;
    return manager;
}

void FontManager::setSelectedFont(const Font& font, bool) {
    selected_ = font;
    // Forgets the previous panel choice, so convertFont returns fonts unchanged until the next
    // one.
    family_.clear();
    size_ = 0;
    if (auto& p = sharedPanel(); p && !p->isClosed()) p->setPanelFont(font);
}

// At most one of family_ and size_ is pending, because each panel choice clears the other. After
// choosing 18 points and then a family, a 12 point font passed in gets the family and stays at 12,
// while selected_ has taken both changes.
Font FontManager::convertFont(const Font& font) const {
    Font out = font;
    if (!family_.empty()) out = Font(family_, out.pointSize(), out.weight(), out.isItalic());
    if (size_ > 0) out = out.withSize(size_);
    return out;
}

void FontManager::orderFrontFontPanel(const std::shared_ptr<Window>&) {
    auto panel = FontPanel::sharedFontPanel();
    // Needed even for an existing panel's first showing: setSelectedFont skips the panel when
    // there is none or it is closed.
    panel->setPanelFont(selected_);
    panel->orderFront();
}

std::vector<std::string> FontManager::availableFontFamilies() {
    std::vector<std::string> names;
    PangoFontMap* map = pango_cairo_font_map_get_default();
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(map, &families, &count);
    for (int i = 0; i < count; ++i) names.emplace_back(pango_font_family_get_name(families[i]));
    // Only the array belongs to the caller; the families stay with the font map.
    g_free(families);
    // unique removes only neighbouring duplicates, so the sort must come first.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

void FontManager::panelChoseFamily(const std::string& family) {
    family_ = family;
    size_ = 0;
    // The pending change is set before converting, and selected_ is updated before the action
    // runs, so the action sees both in their new state.
    selected_ = convertFont(selected_);
    if (action_) action_(*this);
}

void FontManager::panelChoseSize(double size) {
    size_ = size;
    family_.clear();
    selected_ = convertFont(selected_);
    if (action_) action_(*this);
}

}  // namespace platform
