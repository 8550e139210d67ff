// The composition root: the one start-up routine of the terminal and of the tests. It installs every
// service the lower layers ask for with its real behaviour, in the order the application delegate
// starts them, and takes them down in reverse when it ends. A test replaces one service through the
// options, or later with a stand-in of the kit (tests/kit/StandIn.h), and keeps the rest real. Main
// thread only; one at a time.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "connect/ZHFCConnectStatus.h"
#include "platform/FileAccess.h"

namespace connection { class SDBLoginSession; }
namespace data { class ZEDataSession; }

namespace page {
class ZELoaderExtensions;
class ZEPageServices;
}  // namespace page

namespace controls {
class ZEControlServices;
}

namespace widgets {
class ZESerializeFiles;
class ZEStyleResources;
class ZEWidgetLoader;
class ZEWidgetTimer;
}  // namespace widgets

namespace frame {

struct StartUpOptions {
    // The data folder ("--data-dir"); empty keeps the current one.
    std::filesystem::path dataFolder;
    // The application's shipped resources; empty keeps the shell's.
    std::filesystem::path resourceFolder;
    // The application log in the data folder's log folder.
    bool applicationLog = true;
    bool logToConsole = false;

    // The window system: the screen when there is a display (Automatic), or off-screen windows.
    enum class Windows { Automatic, Screen, Headless };
    Windows windows = Windows::Automatic;

    // The data servers, tried in order ("--server").
    std::vector<connection::ZHFCConnectStatus::ServerItem> servers;
    // The connection manager's neighbours; none keeps its own (the network client's defaults, the
    // shared timer's one-second tick, the wall clock, the account's folder in the data folder).
    std::optional<HalvexBase::IHalvexBaseClient::Options> clientOptions;
    std::function<std::unique_ptr<connection::ZHFCConnectStatus::TickTimer>()> tickTimer;
    connection::ZHFCConnectStatus::Clock clock;
    std::string userFolder;

    // Services a test may replace; none installs the real one. What is given must outlive the start-up.
    connection::SDBLoginSession* loginSession = nullptr;
    std::shared_ptr<page::ZEPageServices> pageServices;
    std::shared_ptr<page::ZELoaderExtensions> loaderExtensions;
    std::shared_ptr<widgets::ZEStyleResources> styleResources;
    data::ZEDataSession* dataSession = nullptr;
    widgets::ZEWidgetTimer* widgetTimer = nullptr;
    widgets::ZEWidgetLoader* widgetLoader = nullptr;
    widgets::ZESerializeFiles* serializeFiles = nullptr;
    controls::ZEControlServices* controlServices = nullptr;

    // The value formatter's settings (see data::StartUpOptions).
    std::function<std::string()> displayTimeZone;
    std::optional<std::string> localeIdentifier;
};

class StartUp {
  public:
    explicit StartUp(StartUpOptions options = {});
    // Takes down everything it installed, in reverse order.
    ~StartUp();
    StartUp(const StartUp&) = delete;
    StartUp& operator=(const StartUp&) = delete;

    // The process-wide connection manager this start-up made.
    connection::ZHFCConnectStatus& connection() { return *connection_; }
    // What follows the server's acceptance of a login: the user's folder is laid out and the base
    // files brought into it (saved state, formulas and page files live there).
    void didLogIn();
    // Whether windows go to the screen (false: off-screen).
    bool onScreen() const { return onScreen_; }
    // Why this run cannot use its data folder (it takes no files, or another terminal holds it), empty
    // when it can. The log then goes to stderr; the terminal says why and ends.
    const std::string& dataFolderProblem() const;
    // Why the data folder takes no writes when it only lacks space, else empty: the run goes on.
    const std::string& dataFolderFull() const;
    // Why windows cannot reach the display this run was asked to show them on (the screen library
    // cannot be loaded), empty when they can or when none was asked for. The terminal says why and ends.
    const std::string& screenProblem() const;
    // The one running now, none outside a start-up. Start-ups do not nest.
    static StartUp* current();

  private:
    struct Installed;
    // The constructor's three steps.
    void openDataFolderAndLog(const StartUpOptions& options, bool startsLog);
    void installServices(const StartUpOptions& options);
    void startWindowSystem(bool wantsScreen);

    std::unique_ptr<Installed> installed_;
    std::unique_ptr<connection::ZHFCConnectStatus> connection_;
    bool onScreen_ = false;
};

// Registers every area's classes and the built-in alias table; the routine calls it, and so may a
// tool that only needs classes by name. A second call changes nothing.
void registerAllClasses();
// What the security page needs of the shell (recent codes, alerts, the active tab's page).
void installSecurityPageServices();

}  // namespace frame
