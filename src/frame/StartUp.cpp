#include "devtools/DevToolsClasses.h"
#include "formula/FormulaClasses.h"
#include "frame/StartUp.h"
#include "frame/ZEUITipInfoView.h"

#include "frame/FrameWebHost.h"

#include "frame/ZEMainController.h"

#include "chart/ChartClasses.h"
#include "chart/ZEFormulas.h"
#include "controls/ControlsClasses.h"
#include "xviews/XViewsClasses.h"
#include "xviews/XWebView.h"
#include "controls/ZEControlServices.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "browser/BrowserClasses.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIBrowserLayer.h"
#include "cells/CellSupport.h"
#include "cells/CellsClasses.h"
#include "connect/ConnectClasses.h"
#include "connect/SDBLoginSession.h"
#include "containers/ContainersClasses.h"
#include "containers/ZEUIDialog.h"
#include "data/DataClasses.h"
#include "data/DataStartUp.h"
#include "data/ZEDataValue.h"
#include "data/ZELocalDataProvider.h"
#include "data/ZESDBManager.h"
#include "designer/DesignerClasses.h"
#include "dock/DockClasses.h"
#include "dock/DockShellState.h"
#include "formula/HHFormulaInterface.h"
#include "frame/FrameClasses.h"
#include "frame/FrameServices.h"
#include "frame/PreferenceServices.h"
#include "frame/ServiceTable.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "devtools/ZEDesign.h"
#include "frame/ZEUserActionRecord.h"
#include "list/ListClasses.h"
#include "login/LoginClasses.h"
#include "login/ZELoginDataDownload.h"
#include "login/ZESession.h"
#include "login/ZESystemInfo.h"
#include "page/PageClasses.h"
#include "page/ZELayoutLoader.h"
#include "page/ZERegisterWidgets.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetAppearance.h"
#include "platform/AppLog.h"
#include "net/ILog4zManager.h"
#include "platform/DataFolder.h"
#include "platform/FileAccess.h"
#include "platform/PlatformClasses.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/graphics/FontSetUp.h"
#include "platform/graphics/ImageDecoding.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptEngine.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/SdlBackend.h"
#include "shell/ShellClasses.h"
#include "shell/ShellPaths.h"
#include "shell/ShellState.h"
#include "toolbars/ToolbarsClasses.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/WidgetClasses.h"
#include "browser/ZEUISecurityPage.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZEWidgetServices.h"
#include "xbase/XBaseClasses.h"

namespace frame {

namespace {

// The look the application starts in.
constexpr const char* kDefaultFrameLook = "white";

StartUp* g_current = nullptr;

bool hasDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wayland && *wayland);
}

}  // namespace

// What this start-up installed and what it found before, to put back at the end.
struct StartUp::Installed {
    std::filesystem::path previousDataFolder;
    bool dataFolderSet = false;
    std::filesystem::path previousResourceFolder;
    bool resourceFolderSet = false;
    bool logStarted = false;
    std::string dataFolderProblem;
    std::string dataFolderFull;
    std::string screenProblem;
    // One terminal per data folder, for as long as this start-up lives.
    std::unique_ptr<platform::FolderLock> folderLock;
    std::unique_ptr<SessionValues> sessionValues;
    std::unique_ptr<SharedWidgetTimer> widgetTimer;
    std::unique_ptr<ShellXServices> xServices;
    std::unique_ptr<AppDockShellState> dockState;
    std::unique_ptr<ShellControlServices> controlServices;
    std::unique_ptr<ShellChartServices> chartServices;
    std::unique_ptr<ShellToolbarServices> toolbarServices;
    std::unique_ptr<FileManagerSerializeFiles> serializeFiles;
};

void registerAllClasses() {
    platform::registerPlatformClasses();
    connection::registerConnectClasses();
    data::registerClasses();
    widgets::registerClasses();
    page::registerClasses();
    xbase::registerClasses();
    formula::registerClasses();
    chart::registerClasses();
    cells::registerClasses();
    list::registerClasses();
    controls::registerClasses();
    xviews::registerClasses();
    login::registerLoginClasses();
    shell::registerClasses();
    containers::registerClasses();
    toolbars::registerClasses();
    devtools::registerClasses();
    browser::registerBrowserClasses();
    dock::registerClasses();
    designer::registerClasses();
    frame::registerClasses();
    page::ZERegisterWidgets& registry = page::ZERegisterWidgets::getInstance();
    page::ZERegisterWidgets::registerAllWidgets();
    // Cells of data sources make their values by alias below the registry: they get its table.
    for (const auto& [alias, className] : registry.dataValueAliases())
        data::ZEDataValue::registerDataValueAlias(alias, className);
}

StartUp::StartUp(StartUpOptions options) : installed_(std::make_unique<Installed>()) {
    if (g_current) throw std::logic_error("a start-up is running already; start-ups do not nest");
    g_current = this;
    // Fontconfig's set-up (tens of milliseconds) and the matching of the system family at the sizes
    // widgets default to (each match a hand-off between threads of Pango's) run on a thread of their
    // own while everything below does; the login window's first text would otherwise wait for them.
    platform::startFontSetUp({widgets::ZEWidgetAppearance::kDefaultFontSize});
    // The threads of the start-up start before any library opens on another (no thread can start
    // while the loader works): the log's writer is the last.
    const bool startsLog = options.applicationLog && !platform::AppLog::isRunning();
    if (startsLog) platform::AppLog::startWriter();
    const bool wantsScreen = options.windows == StartUpOptions::Windows::Screen ||
                             (options.windows == StartUpOptions::Windows::Automatic && hasDisplay());
    // One library at a time opens on a thread of its own from now on, while what needs no window is set
    // up: on screen SDL's (the window system starts at the end; nothing before it needs a window), then
    // the script engine's once SDL's events are up; off screen the script engine's.
    if (wantsScreen)
        platform::SdlBackend::startLoading();
    else
        platform::startLoadingScriptEngine();

    openDataFolderAndLog(options, startsLog);
    installServices(options);
    startWindowSystem(wantsScreen);
}

// The data folder and the application log first: everything after may write to the log.
void StartUp::openDataFolderAndLog(const StartUpOptions& options, bool startsLog) {
    Installed& in = *installed_;
    if (!options.dataFolder.empty()) {
        in.previousDataFolder = platform::DataFolder::rootOverride();
        in.dataFolderSet = true;
        platform::DataFolder::setRoot(options.dataFolder);
    }
    if (!options.resourceFolder.empty()) {
        in.previousResourceFolder = shell::resourceFolder();
        in.resourceFolderSet = true;
        shell::setResourceFolder(options.resourceFolder);
    }
    // A folder that takes no files or that another terminal holds is said, not written to.
    const std::filesystem::path root = platform::DataFolder::root();
    bool full = false;
    in.dataFolderProblem = platform::DataFolder::problem(root, &full);
    // A full disk is no reason to refuse: the run says so and keeps in memory what it cannot write.
    if (full) in.dataFolderFull = std::move(in.dataFolderProblem);
    if (in.dataFolderProblem.empty()) in.folderLock = platform::FolderLock::acquire(root, &in.dataFolderProblem);
    // Held now: what an earlier run's kill left half saved here is nobody's.
    if (in.folderLock) platform::removeInterruptedWrites(root);
    if (startsLog) {
        platform::AppLog::Options log;
        // Another terminal's folder keeps its log; this run's goes to stderr.
        if (in.folderLock) log.directory = platform::DataFolder::logFolder();
        log.alsoToConsole = options.logToConsole;
        platform::AppLog::start(log);
        in.logStarted = true;
        // The messaging layer's lines join this log; were it gone, its own files stay in this folder too.
        if (in.folderLock)
            halvex::log4z::ILog4zManager::getInstance().setLoggerPath(0, platform::DataFolder::logFolder().c_str());
    }
    HXLOG_AS("AppDelegate", this, "start-up, data folder {}", root.string());
    if (!in.dataFolderProblem.empty()) HXLOG_AS("AppDelegate", this, "{}", in.dataFolderProblem);
    if (!in.dataFolderFull.empty()) HXLOG_AS("AppDelegate", this, "the data folder is full: {}", in.dataFolderFull);
}

// Classes, then every service and hook the libraries reach, in the order they need each other.
void StartUp::installServices(const StartUpOptions& options) {
    Installed& in = *installed_;
    // Classes by name and the alias table, before any page, list or cell is made.
    registerAllClasses();
    // The user settings the cells read (rise-and-fall colours, language): the session's.
    ZECommonFunction::installCellSettings();

    // What pages and scripts may reach of the files follows the logged-in user.
    installService<platform::FileAccess>(shell::scriptPlaces);

    // The session (the transport's login session) and the connection manager (query-engine and
    // upload host of every engine).
    login::ZESession::defaultSession();
    if (options.loginSession) installService<connection::SDBLoginSession>(options.loginSession);
    connection_ = std::make_unique<connection::ZHFCConnectStatus>();
    if (options.clientOptions) connection_->setClientOptions(*options.clientOptions);
    if (options.tickTimer) connection_->setTickTimer(options.tickTimer());
    if (options.clock) connection_->setClock(options.clock);
    if (!options.userFolder.empty()) connection_->setUserFolder(options.userFolder);
    if (!options.servers.empty())
        connection_->setServerList(options.servers, static_cast<int64_t>(options.servers.size()));
    shell::state().SharedConnectStatus = connection_.get();

    // The data layer: the session's placeholders and the shared value formatter.
    in.sessionValues = std::make_unique<SessionValues>(*connection_);
    installService<data::ZEDataSession>(options.dataSession ? options.dataSession : in.sessionValues.get());
    data::StartUpOptions dataOptions;
    // Unless the caller decides, dates show in the zone the user's session names ("timeZone").
    dataOptions.displayTimeZone =
        options.displayTimeZone ? options.displayTimeZone : [] { return shell::state().CurrentTimeZone; };
    dataOptions.localeIdentifier = options.localeIdentifier;
    data::startUp(dataOptions);

    // Widgets: resources and the frame style sheet, the shared timer, saved state's user folder.
    if (options.styleResources) {
        installService<widgets::ZEStyleResources>(options.styleResources);
    } else {
        auto resources = std::make_shared<AppStyleResources>();
        installService<widgets::ZEStyleResources>(resources);
        // The application service named its default look before there were resources to read it
        // from: read it now. A session look without a file of its own keeps the default one.
        if (auto frame = resources->frameWSStyle()) {
            frame->clearFrameStyle();
            frame->loadFrameStyle(kDefaultFrameLook);
        }
        const std::string look = data::ZEDataSession::instance()->style();
        if (std::filesystem::exists(resources->frameStyleFileForName(look))) resources->switchFrameWSStyle(look);
    }
    in.widgetTimer = std::make_unique<SharedWidgetTimer>();
    installService<widgets::ZEWidgetTimer>(options.widgetTimer ? options.widgetTimer : in.widgetTimer.get());
    in.xServices = std::make_unique<ShellXServices>();
    installService<xbase::XShellServices>(in.xServices.get());
    xviews::XWebView::setStartPageURL("file://" + (shell::resourceFolder() / "etc" / "web" / "start.html").string());
    // The task bar's and switcher's icon of every window.
    platform::Application::shared().setIconFile((shell::resourceFolder() / "AppIcon.png").string());
    in.dockState = std::make_unique<AppDockShellState>();
    installService<dock::DockShellState>(in.dockState.get());
    in.controlServices = std::make_unique<ShellControlServices>(*connection_);
    installService<controls::ZEControlServices>(options.controlServices ? options.controlServices
                                                                     : in.controlServices.get());
    in.toolbarServices = std::make_unique<ShellToolbarServices>();
    installService<toolbars::ZEToolbarServices>(in.toolbarServices.get());
    installService<list::ListShellServices>(std::make_shared<ShellListServices>());
    in.chartServices = std::make_unique<ShellChartServices>();
    installService<chart::ZEChartServices>(in.chartServices.get());
    InstallChartTips(true);
    ShellPreferenceServices::install();
    in.serializeFiles = std::make_unique<FileManagerSerializeFiles>();
    installService<widgets::ZESerializeFiles>(options.serializeFiles ? options.serializeFiles
                                                                  : in.serializeFiles.get());

    // Pages: the loader (the widget loader too) with the resources above, and the page services.
    page::ZELayoutLoader::defaultLayoutLoader().initGlobalRes();
    installService<page::ZEPageServices>(options.pageServices ? options.pageServices
                                                       : std::make_shared<AppPageServices>());
    installService<page::ZELoaderExtensions>(options.loaderExtensions);
    installService<browser::WebHost>(std::make_shared<FrameWebHost>());

    // The file manager's folders for the market configuration; the market data refreshed after a
    // login; local datasets stamped with the application's version.
    installService<hooks::MarketFolders>([](std::string_view key) {
        return browser::ZEFileManager::defaultZeFileManager().manageZEFilePath(std::string(key)).value_or("");
    });
    installService<hooks::MarketRefresh>([] { return widgets::ZEMarketInfo::getInstance().doUpdateData(); });
    data::ZELocalDataProvider::setApplicationVersion(login::ZESystemInfo::getVersion());

    // The formula engine's maps; the application service with the shared providers' templates.
    formula::HHFormulaInterface::setResourcePath(shell::resourceFolder().c_str());
    ZEAppService::getAppService();

    // Page hosts: dialogs make theirs here; the browser layer tells the designer what it picks; the
    // common-function service exists before the first page asks for its globals.
    installService<hooks::DialogPageHosts>([] { return std::make_shared<browser::ZEUIBrowser>(); });
    installService<hooks::DesignListener>([](const std::shared_ptr<platform::View>& view) {
        ZEAppService::getAppService().getDesign().setDesignObject(view);
    });
    installService<hooks::DesignBrowser>(
        []() -> std::shared_ptr<browser::ZEUIInnerBrowser> { return ZECommonFunction::curBrowser(); });
    ZECommonFunction::getInstance();
    installSecurityPageServices();
}

void StartUp::startWindowSystem(bool wantsScreen) {
    Installed& in = *installed_;
    // The window system, last: nothing above needs a window, and SDL's library opened on a thread of its
    // own meanwhile (what is left of that is waited for here).
    platform::Application& app = platform::Application::shared();
    std::shared_ptr<platform::WindowBackend> backend;
    if (wantsScreen) {
        std::string error;
        // A display with no SDL to reach it is a broken install, not a headless run.
        in.screenProblem = platform::SdlBackend::libraryProblem();
        // The script engine's library opens beside SDL's video start; the loader opens one library at a
        // time, and SDL's events open theirs first.
        if (in.screenProblem.empty()) backend = platform::SdlBackend::create(&error, platform::startLoadingScriptEngine);
        if (!backend) HXLOG_AS("AppDelegate", this, "no screen ({}); windows stay off-screen",
                               in.screenProblem.empty() ? error : in.screenProblem);
    }
    onScreen_ = backend != nullptr;
    if (!backend) backend = std::make_shared<platform::HeadlessBackend>();
    app.setBackend(std::move(backend));
    // The script engine's library opens on a thread of its own while the login page is made; its scripts
    // are its first use. It started above, or once SDL's events were up; when the screen failed before
    // that, it starts now (a second start does nothing).
    platform::startLoadingScriptEngine();
}

void StartUp::didLogIn() {
    browser::ZEFileManager::defaultZeFileManager().copyBaseFiles();
    ShellChartServices::requestChartResManagerAfterLogin();
}

StartUp::~StartUp() {
    Installed& in = *installed_;
    // What the start-up began on threads of their own ends first: a run may end before its first text
    // or script (a data folder it cannot use), and their work must not outlive what the program's end
    // takes down.
    platform::finishFontSetUp();
    platform::finishLoadingScriptEngine();
    // Pictures still decoding would answer to cells and pages about to go.
    platform::stopImageDecoding();
    // Main windows hold pages: they go while the services those pages use are still there.
    releaseMainWindows();
    // The page-library manager's queries run on this start-up's connection.
    browser::ZEFileManager::defaultZeFileManager().resetDownAndUpLoader();
    installService<hooks::DesignListener>({});
    installService<hooks::DesignBrowser>({});
    installService<hooks::DialogPageHosts>({});
    browser::ZEUISecurityPage::setServices({});
    installService<hooks::MarketRefresh>({});
    installService<hooks::MarketFolders>({});
    installService<page::ZELoaderExtensions>(nullptr);
    installService<page::ZEPageServices>(nullptr);
    installService<browser::WebHost>(nullptr);
    installService<platform::FileAccess>({});
    installService<widgets::ZESerializeFiles>(nullptr);
    installService<widgets::ZEWidgetTimer>(nullptr);
    installService<xbase::XShellServices>(nullptr);
    installService<dock::DockShellState>(nullptr);
    installService<controls::ZEControlServices>(nullptr);
    installService<chart::ZEChartServices>(nullptr);
    InstallChartTips(false);
    installService<toolbars::ZEToolbarServices>(nullptr);
    installService<list::ListShellServices>(nullptr);
    chart::ZEFormulas::resetInstance();
    installService<widgets::ZEWidgetLoader>(&page::ZELayoutLoader::defaultLayoutLoader());
    installService<widgets::ZEStyleResources>(nullptr);
    installService<data::ZEDataSession>(nullptr);
    // The shared providers ran on this connection's shared engine.
    data::ZESDBManager::getSDBManager()->removeAllDataProviders();
    // Engines close and the link goes down on the run loop; let that finish before the rest goes.
    shell::state().SharedConnectStatus = nullptr;
    connection_.reset();
    installService<connection::SDBLoginSession>(&login::ZESession::defaultSession());
    platform::RunLoop::main().runUntilIdle();
    ZEUserActionRecord::defaultUserActionRecord()->stopUserActionRecord();
    platform::Application::shared().reset();
    HXLOG_AS("AppDelegate", this, "shut down");
    if (in.logStarted) platform::AppLog::stop();
    in.folderLock.reset();
    if (in.resourceFolderSet) shell::setResourceFolder(in.previousResourceFolder);
    if (in.dataFolderSet) platform::DataFolder::setRoot(in.previousDataFolder);
    if (g_current == this) g_current = nullptr;
}

const std::string& StartUp::dataFolderProblem() const {
    return installed_->dataFolderProblem;
}

const std::string& StartUp::dataFolderFull() const {
    return installed_->dataFolderFull;
}

const std::string& StartUp::screenProblem() const {
    return installed_->screenProblem;
}

StartUp* StartUp::current() {
    return g_current;
}

}  // namespace frame
