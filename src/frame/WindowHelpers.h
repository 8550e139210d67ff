// What page scripts ask of every main window through cwindow: the F7 dialog, zoom and row space, a
// security's page buttons and the F9 navigation for securities with in-depth pages.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace containers {
class ZEUIDialog;
}
namespace controls {
class ZEUIBokehImage;
}
namespace platform {
class Image;
class View;
class Window;
}  // namespace platform

namespace frame {

// The F7 command's page as a 930 x 570 resizable dialog; the dialog, or null without one.
std::shared_ptr<containers::ZEUIDialog> showF7();
// Every main window's main view applies the stored zoom step to its pages.
void zoomAllPages();
// Stores "rowspace" (clamped to what the main view's keys allow) and has every main view apply it;
// false, and nothing stored, for a negative value.
bool adjustRowSpace(int64_t rowSpace);
// The highest row space the main view's keys allow.
int64_t maxRowSpace();
bool isCodeHasType(const std::string& code, const std::string& button);
// Navigates to the URL when the security's market shows the in-depth button ("shenduziliao"); false
// only without a code. Without a type the type is looked up first.
bool navigatef9(const std::string& url, const std::string& code, const std::optional<std::string>& type);

// A view of the floating side bar docks the bar into its main view (and closes the panel); a view of
// a main window floats its docked bar. Nothing for a view without a window.
void dockSlideBar(const std::shared_ptr<platform::View>& view);
// Toggles the floating side bar of a main window; nothing for any other window.
void showSlideBar(const std::shared_ptr<platform::Window>& window);
// The news picture overlay over the page of the view, with the focus; null without a picture or page.
std::shared_ptr<controls::ZEUIBokehImage> showNewsImage(const std::shared_ptr<platform::Image>& image,
                                                        const std::shared_ptr<platform::Image>& next,
                                                        const std::shared_ptr<platform::View>& view);

}  // namespace frame
