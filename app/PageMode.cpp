/*
 * Runs one library page from login to teardown without the shell's main window. The steps depend
 * on each other: the start-up must succeed, the login must be reported, and only then is the page
 * file requested under the current user's folder, loaded and put into a window. Each wait turns
 * the main run loop, which lets callbacks set the local flags that the wait tests. The same file
 * holds the messages for start-up problems, which the normal launch uses as well.
 */
#include "PageMode.h"

#include <cstdio>
#include <filesystem>
#include <memory>

#include "browser/ZEFileManager.h"
#include "chart/XChartViewColor.h"
#include "connect/ZHFCConnectStatus.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/ui/Alert.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/ShellState.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"
#include "xviews/XTextViews.h"

namespace app {

namespace {

constexpr int64_t kLoginTimeoutMs = 15000;
constexpr int64_t kPageTimeoutMs = 15000;
// Time the page's queries get to answer before a render.
constexpr int64_t kSettleMs = 2000;
constexpr platform::Size kWindowSize{1280, 800};

// Prints the reason and gives the exit code in one step, so that a caller can write `return
// fail(...)`.
int fail(const std::string& what) {
    std::fprintf(stderr, "terminal: %s\n", what.c_str());
    return 1;
}

}  // namespace

int refuseScreen(const frame::StartUp& startUp) {
    std::fprintf(stderr, "terminal: windows cannot be shown: %s\n", startUp.screenProblem().c_str());
    return 1;
}

// Returns without a word when the reason is empty, so callers need not test first. Stderr gets the
// message in every case, before the alert holds up the run until it is answered.
void warnDataFolderFull(const frame::StartUp& startUp) {
    const std::string& why = startUp.dataFolderFull();
    if (why.empty()) return;
    std::fprintf(stderr, "terminal: the data folder is full, nothing can be saved until there is space: %s\n",
                 why.c_str());
    if (!startUp.onScreen()) return;
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kWarning);
    alert.setMessageText("数据文件夹已满，无法保存");
    alert.setInformativeText("设置和上传暂存在内存中，磁盘有空间后再保存。\n" + why);
    alert.runModal();
}

int refuseDataFolder(const frame::StartUp& startUp) {
    const std::string& why = startUp.dataFolderProblem();
    std::fprintf(stderr, "terminal: the data folder cannot be used: %s\n", why.c_str());
    // Off-screen nobody could answer the alert: stderr is the word.
    if (startUp.onScreen()) {
        platform::Alert alert;
        alert.setAlertStyle(platform::AlertStyle::kCritical);
        alert.setMessageText("无法使用数据文件夹");
        alert.setInformativeText(why);
        alert.runModal();
    }
    return 1;
}

int runPageMode(const std::string& pageName, const std::optional<std::string>& png,
                frame::StartUpOptions options) {
    // A page name is a path inside the library: no way out of it.
    if (pageName.empty() || pageName.find("..") != std::string::npos || pageName.front() == '/')
        return fail("not a page of the library: " + pageName);
    // A picture needs no display, so this overrides whatever window mode the caller chose; it must
    // come before the options are moved into the start-up.
    if (png) options.windows = frame::StartUpOptions::Windows::Headless;
    frame::StartUp startUp(std::move(options));
    // The screen comes first, because the two data folder messages may open an alert.
    if (!startUp.screenProblem().empty()) return refuseScreen(startUp);
    if (!startUp.dataFolderProblem().empty()) return refuseDataFolder(startUp);
    warnDataFolderFull(startUp);
    platform::RunLoop& loop = platform::RunLoop::main();
    loop.stopOnTermination();

    auto connected = std::make_shared<int>(0);
    // Registered before the login begins, so that a quick answer is counted. The error callback is
    // empty: a refused login shows only as the wait below ending with the count still at 0.
    startUp.connection().registerConnectNotifyEvent(
        connected, [c = connected.get()] { ++*c; }, [](int32_t, const std::string&) {});
    startUp.connection().setAccount("demo", "demo", 0, "", "", "");
    startUp.connection().beginLogin();
    startUp.connection().connectFromIndex(-1);
    if (!loop.runUntil([&] { return *connected > 0; }, kLoginTimeoutMs))
        return fail("no login to the data server as demo");
    startUp.didLogIn();

    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    // Built after the login, since the folder is that of the current user. The page "news/main"
    // becomes etc/pages/news/main.xml in it.
    const std::string path = files.currentUsersPath() + "/etc/pages/" + pageName + ".xml";
    bool fetched = false;
    // The callback says only that the request has ended, not that it brought a page; the test for
    // the file on disk decides that.
    files.requestPageFile(path, std::nullopt, [&](const std::string&) { fetched = true; });
    if (!loop.runUntil([&] { return fetched; }, kPageTimeoutMs) || !std::filesystem::exists(path))
        return fail("the library has no page " + pageName);
    // The slashes become underscores so that the name is a single file and not a path: "news/main"
    // is kept as "pages_news_main.xml".
    std::string serialized = pageName;
    for (char& ch : serialized)
        if (ch == '/') ch = '_';
    auto page = page::ZELayoutLoader::defaultLayoutLoader().loadPage(
        path, files.getPageSerializePath("pages_" + serialized + ".xml").value_or(""));
    if (!page) return fail("the page " + pageName + " does not load");

    // Charts and X-views take their colours from the scheme the shell would have applied at launch.
    chart::SetChartColorScheme(static_cast<uint64_t>(shell::state().CurrentColorScheme));
    xviews::SetXLabelColorScheme(shell::state().CurrentColorScheme);
    xviews::SetXGroupColorScheme(shell::state().CurrentColorScheme);
    xviews::setTextViewColorScheme(shell::state().CurrentColorScheme);
    auto window = platform::Window::create(platform::Rect({0, 0}, kWindowSize));
    page->setFrame(platform::Rect({0, 0}, kWindowSize));
    // Hidden while it joins the window, so that willDisplayAllSubViews runs before the page is
    // visible and didDisplayAllSubViews after. The teardown below follows the same pattern in
    // reverse.
    page->setHidden(true);
    window->contentView()->addSubview(page);
    window->orderFront();
    page->willDisplayAllSubViews();
    page->setHidden(false);
    page->didDisplayAllSubViews();

    int code = 0;
    if (png) {
        // The condition is never true, so the loop turns for the settle time and the answers to
        // the page's queries can arrive.
        loop.runUntil([] { return false; }, kSettleMs);
        // A failed render only sets the code instead of returning, so the page and window are
        // still taken down.
        if (!platform::HeadlessBackend::snapshot(*window, *png)) code = fail("no render to " + *png);
    } else {
        loop.run();
    }
    page->willUnDisplayAllSubViews();
    page->setHidden(true);
    page->didUnDisplayAllSubViews();
    page->closePage();
    page->removeFromSuperview();
    window->close();
    // Lets work queued by the closing run while the start-up objects still exist; they go when
    // this function returns.
    loop.runUntilIdle();
    return code;
}

}  // namespace app
