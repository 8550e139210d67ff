// The floating panel under a combo box, a code-search edit or a date picker, and the object that
// builds it around the view it shows.
#pragma once

#include <memory>

#include "platform/ui/Panel.h"

namespace controls {

class ZEUIComboBox;

class ZEComboboxPanel : public platform::Panel {
    HX_OBJECT(platform::Panel)

    static std::shared_ptr<ZEComboboxPanel> create(const platform::Rect& contentRect, unsigned styleMask);

    bool hiddenOnLoseKey = false;
    std::weak_ptr<ZEUIComboBox> combobox;

    bool canBecomeKeyWindow() const override { return true; }
    // Losing key status closes the panel and lets its combo box build its text.
    void resignKeyWindow() override;
    void resignMainWindow() override;

  protected:
    using platform::Panel::Panel;
};

class ZEUIComboBoxDropList : public platform::Object {
    HX_OBJECT(platform::Object)

    bool hiddenOnLoseKey = true;
    bool makeKey = true;
    std::weak_ptr<platform::View> impDropList;
    platform::Rect frame{0, 0, 700, 500};

    const std::shared_ptr<ZEComboboxPanel>& floatWnd() const { return floatWnd_; }
    // Builds the panel once, with the shown view pinned to its four edges.
    void attechDropList();
    void show(bool on);

  private:
    std::shared_ptr<ZEComboboxPanel> floatWnd_;
};

}  // namespace controls
