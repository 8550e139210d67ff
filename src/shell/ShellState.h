// The shell's process-wide variables: created or set by the launch, read by the window manager, main
// views, tab strips, title bars and the code-search box. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace connection { class ZHFCConnectStatus; }

namespace shell {

// Views and windows of the higher layers are held by opaque handles until those layers exist.
using ObjectHandle = std::shared_ptr<void>;

struct ShellState {
    ObjectHandle SharedAppDelegate;
    ObjectHandle SharedMainController;
    connection::ZHFCConnectStatus* SharedConnectStatus = nullptr;
    std::string CurrentTimeZone = "local";
    bool CloseButtonOnLeft = false;
    int64_t CurrentColorScheme = 0;  // 0 to 12
    ObjectHandle SharedParagraphStyle;
    int32_t TitleBarHeight = 22;
    ObjectHandle SharedPopover;
    ObjectHandle ColorPickerPopover;
    ObjectHandle DockIndicatorWindow;
    ObjectHandle TempEffectView;
    ObjectHandle KeyboardGeniusWindow;
    ObjectHandle CurrentDockViewInfo;
    std::vector<std::weak_ptr<void>> WindowOrderList;  // front to back
    bool TabDragOutEnabled = false;
    int64_t KeyboardGeniusKeyMode = 1;  // not saved

    // Clamps a scheme number into 0..12.
    void setColorScheme(int64_t scheme);
};

ShellState& state();

}  // namespace shell
