// What the list asks of the application shell, which lives in a higher layer and installs its own
// answer: opening a file, an alert, the user-action log. The defaults open files through the desktop
// and write alerts and user actions to the log. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace widgets {
class ZEUIView;
}

namespace list {

class ListShellServices {
  public:
    virtual ~ListShellServices() = default;
    // Opens an existing file with the desktop's default application, or with the application of that
    // desktop-entry name (never a path or a command). False when the file is not there, the name is not
    // a desktop-entry name, or nothing could be started.
    virtual bool openFile(const std::string& path, const std::optional<std::string>& app);
    // A modal alert with one button.
    virtual void alert(const std::string& text);
    // One line of the user-action log.
    virtual void userAction(const std::string& text);
    // A record of the user-action log reported by a widget; the default writes the line above.
    virtual void userActionOf(widgets::ZEUIView& widget, const std::string& text);
    // An item of the application session ("zoomstep": the page-wide zoom step); none by default.
    virtual std::optional<std::string> sessionItem(const std::string& name);

    static ListShellServices& current();
    // The installed one itself, for a stand-in to put back.
    static std::shared_ptr<ListShellServices> held();
    // None restores the defaults.
    static void install(std::shared_ptr<ListShellServices> services);
};

}  // namespace list
