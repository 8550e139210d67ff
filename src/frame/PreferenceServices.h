// The shell's side of the colour preference editor: after an edit the first main window takes the
// appearance of the colour scheme and redraws its title view and everything below its content view.
#pragma once

#include "containers/ZEUIPreferenceSet.h"

namespace frame {

class ShellPreferenceServices : public containers::ZEPreferenceServices {
  public:
    void redrawFirstMainWindow() override;
    // Installed once for the process (the editor may outlive any one start-up's services).
    static void install();
};

}  // namespace frame
