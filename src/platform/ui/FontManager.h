#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/graphics/Font.h"
#include "platform/ui/Panel.h"

namespace platform {

class ChoiceListView;
class FontManager;

// The font panel: installed families and a set of sizes; a choice goes to the shared font manager.
class FontPanel : public Panel {
public:
    static std::shared_ptr<FontPanel> sharedFontPanel();
    // Shows the font's family and size as chosen.
    void setPanelFont(const Font& font);
    void chooseFamily(const std::string& family);
    void chooseSize(double size);
    const std::vector<std::string>& families() const { return families_; }
    static const std::vector<double>& standardSizes();

private:
    using Panel::Panel;
    void build();

    std::vector<std::string> families_;
    std::shared_ptr<ChoiceListView> familyList_, sizeList_;
};

// The shared font manager: the selected font of whoever opened the font panel, and the change the
// panel makes to it. Each change in the panel calls the action (the sender answers convertFont).
class FontManager {
public:
    static FontManager& sharedFontManager();

    const Font& selectedFont() const { return selected_; }
    void setSelectedFont(const Font& font, bool isMultiple = false);
    // The font with the panel's latest change applied (family or size; the rest kept).
    Font convertFont(const Font& font) const;
    void setAction(std::function<void(FontManager&)> action) { action_ = std::move(action); }
    void orderFrontFontPanel(const std::shared_ptr<Window>& sender = nullptr);

    // Installed font families, sorted.
    static std::vector<std::string> availableFontFamilies();

    // From the panel.
    void panelChoseFamily(const std::string& family);
    void panelChoseSize(double size);

private:
    Font selected_;
    std::string family_;  // the panel's pending change: empty or 0 when untouched
    double size_ = 0;
    std::function<void(FontManager&)> action_;
};

}  // namespace platform
