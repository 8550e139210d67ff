// The shell's side of the colour preference editor: its widget page's host, and after an edit the first
// main window takes the appearance of the colour scheme and redraws its title view and everything below
// its content view. Also the main view's "设计查看器" operation that docks the editor.
#pragma once

#include <memory>

#include "containers/ZEUIPreferenceSet.h"

namespace dock {
class ZEUIDockViewInfo;
}

namespace frame {

class ZEUIMainView;

class ShellPreferenceServices : public containers::ZEPreferenceServices {
  public:
    std::shared_ptr<containers::ZEDialogPageHost> newPageHost() override;
    void redrawFirstMainWindow() override;
    // Installed once for the process (an editor may outlive one start-up's services).
    static void install();
};

// Docks a new editor "Preference" / "设计查看器" right of the main view's current tab (else its first
// one) at rate 0.2 and activates it; null when the view has no tab to dock beside.
std::shared_ptr<dock::ZEUIDockViewInfo> doSimpleDesign(ZEUIMainView& view);

}  // namespace frame
