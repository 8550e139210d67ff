/*
 * Declares the native methods that page scripts can call on ZECommonFunction: mail, document
 * downloads, security page lookups, broadcasts, files, clipboard and panels. The functions in the
 * services namespace do much of the work on plain C++ types, and the registered lambdas turn
 * script values into those types and back. Paths chosen in a panel go into one process-wide set,
 * which later decides what a script may read, hand to another program or use as its save folder,
 * so a path outside the standing places has to be picked before it is used. Images and documents
 * are fetched through two long-lived HTTP clients and finish in callbacks. Registrations of script
 * observers sit in a second shared map, which is what makes removing them possible.
 */
#include "frame/WebServices.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "browser/ZEFileManager.h"
#include "containers/CalendarUtils.h"
#include "data/ZEDataSet.h"
#include "data/ZESDBManager.h"
#include "frame/FrameWebHost.h"
#include "frame/ImageAnswer.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "login/ZESession.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/Text.h"
#include "platform/foundation/HttpClient.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Process.h"
#include "shell/ZEAppSession.h"
#include "browser/WebBridge.h"
#include "browser/ZEUIWebBrowser.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/graphics/Image.h"
#include "platform/graphics/ImageDecoding.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/script/ScriptObject.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/View.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/SavePanel.h"
#include "controls/ZEUIImage.h"
#include "widgets/ZEMarketInfo.h"
#include "xbase/XDialog.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIInnerBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "chart/XChartView.h"
#include "chart/ZEFormulas.h"
#include "containers/ZEUIShrinkView.h"
#include "data/ZEIndustryInfoManager.h"
#include "frame/ZEUILoginView.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Window.h"
#include "widgets/ZEWhereFromText.h"

namespace frame {

namespace services {

namespace {

// Files the user chose in a panel this run: scripts may read them wherever they are.
std::set<std::string>& pickedFiles() {
    // Filled through rememberPicked, and nothing takes an entry out again, so a choice holds until
    // the process ends. Folders are kept here as well as files, so a reader that needs one kind
    // has to test for it.
    static std::set<std::string> files;
    return files;
}

}  // namespace

// Stores the path with symbolic links and ".." resolved, because the lookups resolve their path in
// the same way and then compare whole strings. The weak form of canonical also accepts a path
// whose last parts do not exist yet, which a name from a save panel needs. If resolving fails, the
// path is stored as given.
void rememberPicked(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    pickedFiles().insert(ec ? path : canonical.string());
}

// True for an exact match of the resolved path. A file inside a picked folder does not match here;
// handOverPath makes that wider test itself. An empty path, or one that cannot be resolved, counts
// as not picked.
bool wasPicked(const std::string& path) {
    std::error_code ec;
    auto canonical = std::filesystem::weakly_canonical(path, ec);
    return !path.empty() && !ec && pickedFiles().count(canonical.string());
}

// Runs its checks from the cheapest to the one that disturbs the user: regular file, the
// platform's refusal, the question, then the opening. The result is true when the platform reports
// the file as opened; a missing file, a folder, a refusal, a "no" and a failed start all give
// false.
bool openFileAsked(const std::string& path, bool ask) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    // Asked before the alert, so the user is not invited to approve a file that would be refused
    // anyway. An empty string means there is no objection.
    if (const std::string refusal = platform::refusalToOpen(path); !refusal.empty()) {
        HXLOG_AS("ZECommonFunction", nullptr, "refused to open {}: {}", path, refusal);
        return false;
    }
    if (ask) {
        platform::Alert alert;
        alert.setAlertStyle(platform::AlertStyle::kInformational);
        alert.setMessageText("你想打开此文件吗？");
        // The alert shows the file name without its folder.
        alert.setInformativeText(std::filesystem::path(path).filename().string());
        alert.addButtonWithTitle("打开");
        alert.addButtonWithTitle("取消");
        // Any answer other than the first button counts as a no, so the order in which the two
        // buttons are added matters.
        if (alert.runModal() != platform::kAlertFirstButtonReturn) return false;
    }
    std::string error;
    if (platform::openFile(path, &error)) return true;
    HXLOG_AS("ZECommonFunction", nullptr, "could not open {}: {}", path, error);
    return false;
}

// An empty argument leaves that part of the alert unset. The call is modal: it returns once the
// user has closed the alert, so code after it waits.
void messageBoxText(const std::string& message, const std::string& text) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kInformational);
    if (!message.empty()) alert.setMessageText(message);
    if (!text.empty()) alert.setInformativeText(text);
    alert.runModal();
}

namespace {

// Looks an item up by code and type joined with a bar: code "ABC" and type "1" ask for "ABC|1".
// The callers test the result for null before using it, and test its PageItem too.
std::shared_ptr<widgets::ZEMarketItem> market(const std::string& code, const std::string& type) {
    return widgets::ZEMarketInfo::getInstance().getMarketItemByCode(code + "|" + type);
}

}  // namespace

// Takes a day as the decimal number yyyymmdd. A day counts as a trading day if it exists, the
// calendar does not answer 1 for it, and it falls on Monday to Friday. A Saturday or Sunday gives
// false whatever the calendar holds.
bool isTradeday(int64_t value) {
    using namespace std::chrono;
    // For 20240315, dividing by 10000 gives 2024, dividing by 100 and taking the remainder of 100
    // gives 3, and the last two digits give 15. That is a Friday, so the calendar decides.
    const year_month_day day{year(int(value / 10000)), month(unsigned(value / 100 % 100)), std::chrono::day(unsigned(value % 100))};
    // Numbers that are no date stop here, such as 20240230. This has to come before the conversion
    // to sys_days, whose result for an invalid month or day has no useful weekday.
    if (!day.ok()) return false;
    if (containers::CalendarUtils::isLeaveOfDay(value) == 1) return false;
    const weekday w{sys_days(day)};
    return w != Saturday && w != Sunday;
}

// Finds the page file that the security's page item lists under pageKey. An empty argument, an
// unknown security, a missing page item and an unlisted key all give nullopt, so the caller cannot
// tell them apart.
std::optional<std::string> f5filePath(const std::string& pageKey, const std::string& code, const std::string& type) {
    if (pageKey.empty() || code.empty() || type.empty()) return std::nullopt;
    auto m = market(code, type);
    if (!m || !m->PageItem) return std::nullopt;
    auto it = m->PageItem->f5filename.find(pageKey);
    if (it == m->PageItem->f5filename.end()) return std::nullopt;
    const std::filesystem::path page = widgets::ZEMarketInfo::getInstance().getSecurityPage();
    // The listed name is taken relative to the folder of the security page: with the page at
    // "/p/main.xml" and the entry "x.xml" the result is "/p/x.xml". An absolute entry would
    // replace the folder, as the path operator does. Whether the file exists is not tested.
    return (page.parent_path() / it->second).string();
}

std::optional<std::string> f9filePath(const std::string& code, const std::string& type) {
    auto m = market(code, type);
    // The F5 map serves only as a condition here: a page item with no F5 files has no F9 page
    // either. Which file it is comes from getF9PageUrl.
    if (!m || !m->PageItem || m->PageItem->f5filename.empty()) return std::nullopt;
    return widgets::ZEMarketInfo::getInstance().getF9PageUrl(m);
}

// Names the toolbar data set of a security's page item. A blank name is turned into nullopt, so a
// caller has one "none" case to handle.
std::optional<std::string> maintoolbarbuttonsdataset(const std::string& code, const std::string& type) {
    auto m = market(code, type);
    if (!m || !m->PageItem || m->PageItem->toolbarsdbname.empty()) return std::nullopt;
    return m->PageItem->toolbarsdbname;
}

// Reads a UTF-8 text file that lies in the current user's folder or was picked this run. There are
// three outcomes to keep apart: nullopt when the path is refused, cannot be opened or is not
// UTF-8; an empty string when the file is missing or empty; otherwise its bytes unchanged.
std::optional<std::string> readAllFromFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // Both paths are resolved before they are compared, so a link in the user folder is judged by
    // where it points and ".." cannot lead out of it unnoticed.
    const fs::path canonical = fs::weakly_canonical(path, ec);
    const std::string user = browser::ZEFileManager::defaultZeFileManager().currentUsersPath();
    const fs::path userFolder = user.empty() ? fs::path() : fs::weakly_canonical(user, ec);
    bool inside = false;
    if (!userFolder.empty()) {
        // Compares path components, not text. From "/u/a", the file "/u/a/b.txt" becomes "b.txt"
        // and is inside, while "/u/ab/c.txt" becomes "../ab/c.txt" and is outside, although its
        // text also begins with "/u/a". An empty result means the two paths have no relation, and
        // counts as outside.
        auto rel = canonical.lexically_relative(userFolder);
        inside = !rel.empty() && *rel.begin() != "..";
    }
    // Outside the user folder the file itself must have been picked. A picked folder does not open
    // its contents to this method, unlike in handOverPath.
    if (!inside && !pickedFiles().count(canonical.string())) {
        HXLOG_AS("ZECommonFunction", nullptr, "readAllFromFile refused outside the user folder: {}", path);
        return std::nullopt;
    }
    // A missing file reads as empty text, not as a failure. The test comes after the access check,
    // so for a refused path the caller does not learn whether the file exists.
    if (!fs::exists(canonical, ec)) return std::string();
    std::ifstream in(canonical, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    // Catches a failed open, which sets the fail bit of the stream without the end-of-file bit. An
    // empty file passes, because the failed insertion is recorded on the string stream and not on
    // the input.
    if (!in && !in.eof()) return std::nullopt;
    std::string bytes = text.str();
    // The bytes go back as a script string, so other encodings are turned down here and the user
    // is told why.
    if (!platform::isValidUtf8(bytes)) {
        messageBoxText("错误", "文件格式错误：目前只支持UTF-8编码的文件");
        return std::nullopt;
    }
    return bytes;
}

// Loads the menu definition from the managed XML file and registers it as a data set. False means
// that the path, the document, the registry or a matching element was not there. It needs the SDB
// manager to exist, so it has to run after the application service has one.
bool initKlineMoreCircleDataSet() {
    auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("klineMoreCircleFilePath");
    if (!path) return false;
    auto doc = platform::XMLDocument::load(*path);
    if (!doc) return false;
    auto registry = ZEAppService::getAppService().getSDBManager();
    if (!registry) return false;
    bool registered = false;
    for (const auto& sdb : doc->root().children("sdb")) {
        // The element is found by one name and registered under another,
        // "klinemorecircle_full_ds". Code that looks the set up needs the second name. The loop
        // does not stop at the first match.
        if (sdb.attribute("name") != "klinemorecirclemenu") continue;
        auto set = std::make_shared<data::ZEDataSet>();
        set->loadFromXmlNode(sdb);
        registry->registerDataSet(set, "klinemorecircle_full_ds");
        registered = true;
    }
    return registered;
}

// Applies a formula to the chart in the current security page. Each step down, from the active
// browser through its page and inner page to the chart widget, may find nothing or another type,
// and the call then ends without effect or message.
void addOrRemoveIndex(const std::string& formula) {
    auto host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(ZECommonFunction::activeBrowser());
    auto security = host ? std::dynamic_pointer_cast<browser::ZEUISecurityPage>(host->curPage()) : nullptr;
    auto inner = security ? security->getInnerPage() : nullptr;
    // The inner page must be of type 1 or 2 and must name its index widget; that name is
    // dereferenced in the next statement, so the test has to stay ahead of it.
    if (!inner || (inner->pageType != 1 && inner->pageType != 2) || !inner->indexChangeWidget) return;
    auto chart = std::dynamic_pointer_cast<chart::XChartView>(inner->getWidgets(*inner->indexChangeWidget));
    if (!chart || chart->chartType != 0 || chart->isHidden()) return;
    auto formulas = chart::ZEFormulas::instance();
    if (!formulas) return;
    // Formulas of the main chart are laid over it by name alone. Others go through onIndexChange,
    // which is given the formula's text and description as well.
    if (formulas->isFormulaMain(formula))
        chart->overlyingMainIndex(formula);
    else
        chart->onIndexChange(formula, formulas->getFormula(formula), formulas->getFormulaDesc(formula));
}

}  // namespace services

using platform::Value;

namespace {

// Turns nil, numbers and objects into an empty string, which the panel and message methods take as
// "use the default" or "leave this part out".
std::string textOf(const platform::Value& v) { return v.isString() ? v.string() : std::string(); }

// Script observers of broadcasts by the script value they wrap, with their registrations.
std::multimap<const void*, uint64_t>& scriptObservers() {
    // A multimap, because one script object may observe several broadcasts and each registration
    // has its own token.
    static std::multimap<const void*, uint64_t> observers;
    return observers;
}

// One client is created on first use and kept for the run, so it outlives the script call that
// starts a request on it.
std::shared_ptr<platform::HttpClient>& imageClient() {
    static std::shared_ptr<platform::HttpClient> client;
    if (!client) client = std::make_shared<platform::HttpClient>();
    return client;
}

// Calls a script function if the value holds one. Nil, plain values and objects that are not
// functions are ignored, so the callers can pass on whatever the script gave them.
void callBack(const Value& callback, std::span<const Value> args) {
    if (!callback.isObject()) return;
    if (auto f = std::dynamic_pointer_cast<platform::ScriptObject>(callback.object()); f && f->isFunction()) f->call(args);
}

// The dialog is sized by imageDialogSize from the image's own size, and its title bar is hidden.
// If no dialog can be made, nothing is shown.
void showImageDialog(const std::shared_ptr<platform::Image>& image) {
    const platform::Size size = frame::imageDialogSize(image->size());
    auto view = controls::ZEUIImage::initWithImage(image);
    auto dialog = xbase::XDialog::initWithTitle("", view, platform::Rect(-1, -1, size.width, size.height), 0);
    if (!dialog) return;
    if (auto title = dialog->titleView()) title->setHidden(true);
    xbase::RunDialogOnce(dialog);
}

// The stored folder if there is one that is not empty, otherwise the download folder. The answer
// says nothing about whether the user agreed to that folder; downloadSaveFolder settles that
// before anything is written.
std::string fileSavePath() {
    auto v = shell::ZEAppSession::defaultSession().getSessionItem("filesavepath");
    return v && !v->empty() ? *v : browser::ZEUIWebBrowser::downloadFolder();
}

// The folder a script's download goes to. The stored folder may have been written by any page or
// server answer: it is used when the user picked it in a panel this run or says yes to it now; else
// the download folder.
std::string downloadSaveFolder() {
    const std::string folder = fileSavePath();
    const std::string standard = browser::ZEUIWebBrowser::downloadFolder();
    // The default folder is recognised by plain text comparison. Another spelling of the same
    // folder therefore goes to the picked test and, failing that, to the question.
    if (folder == standard || services::wasPicked(folder)) return folder;
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kInformational);
    alert.setMessageText("下载到此文件夹吗？");
    alert.setInformativeText(folder);
    alert.addButtonWithTitle("下载到此文件夹");
    alert.addButtonWithTitle("下载到默认文件夹");
    if (alert.runModal() == platform::kAlertFirstButtonReturn) {
        // A yes counts like a choice in a panel: it is not asked again this run, and handOverPath
        // then accepts the files in this folder too. A no is not recorded and leaves the stored
        // setting as it is, so the question returns with the next download.
        services::rememberPicked(folder);
        return folder;
    }
    HXLOG_AS("ZECommonFunction", nullptr, "downloads go to {}: the save folder {} was not confirmed", standard, folder);
    return standard;
}

// Off unless the user's settings say "true": a downloaded file is opened only when asked for.
bool isAutoOpenPDF() {
    auto v = shell::ZEAppSession::defaultSession().getSessionItem("isAutoOpenPDF");
    return v && platform::boolValue(*v);
}

// A file a page hands to another program (to open, to attach): one the file rule lets pages read, one
// the user picked in a panel this run or that lies in a picked folder, or a download of the download
// folder. The resolved path is what is handed on; none, with a log line, otherwise.
std::optional<std::string> handOverPath(const std::string& path, const char* operation) {
    namespace fs = std::filesystem;
    // An empty, relative or unprintable path yields no target. It then skips the picked and
    // download tests and is left to the file rule below, which gets the path as the page wrote it.
    const fs::path target = path.empty() || !fs::path(path).is_absolute() || !platform::FileAccess::isPrintable(path)
                                ? fs::path()
                                : platform::FileAccess::resolved(path);
    if (!target.empty()) {
        // Entries may be files or folders: equality covers a picked file, and the containment test
        // covers what lies in a picked folder. The target is already resolved, which is needed to
        // compare it with the resolved entries.
        for (const std::string& picked : services::pickedFiles())
            if (target == fs::path(picked) || platform::FileAccess::isResolvedInside(target, picked))
                return target.string();
        const std::string downloads = browser::ZEUIWebBrowser::downloadFolder();
        if (!downloads.empty() &&
            platform::FileAccess::isResolvedInside(target, platform::FileAccess::resolved(downloads)))
            return target.string();
    }
    // The general rule comes last, so a picked file or a download is accepted without being put to
    // it. The operation name goes along to identify the calling method.
    auto allowed = platform::FileAccess::resolve(path, platform::FileAccess::Use::kRead, operation);
    return allowed ? std::optional<std::string>(allowed->string()) : std::nullopt;
}

// A script's download goes without the save panel only this soon after the user's click or key.
constexpr int64_t kUserClickMs = 1000;

// Separate from the image client, and likewise created once and kept for the run, since a document
// may take much longer than the script call that asked for it.
std::shared_ptr<platform::HttpClient>& downloadClient() {
    static std::shared_ptr<platform::HttpClient> client;
    if (!client) client = std::make_shared<platform::HttpClient>();
    return client;
}

}  // namespace

// Only a file the file rule lets pages read, one picked this run or a download; with the desktop's
// handler for its type, never a program.
bool services::openFileForScript(const std::string& path, bool ask, const char* operation) {
    // Two independent gates: handOverPath decides whether the page may name this file, and
    // openFileAsked whether a file of this kind may be opened. The resolved path from the first is
    // what the second tests and opens.
    auto file = handOverPath(path, operation);
    return file && services::openFileAsked(*file, ask);
}

namespace {

// Mail, the save folder and its settings, opening files and downloading documents.
void registerMailAndDocuments(platform::ClassBuilder<ZECommonFunction>& c) {
    c.declare({
        // Mail through the desktop's handler of mailto: links (GIO), as every other link: no program is
        // named; only files pages may read are attached.
        c.method("sendEmailWithMail:withSubject:Attachments:",
                 [](ZECommonFunction&, const std::string& address, const std::string& subject,
                    const Value& attachments) {
                     std::vector<std::string> files;
                     // A script array arrives as an object and is converted to a plain array
                     // first; a native array is used as it is. Any other value means no
                     // attachments.
                     Value list = attachments.isObject() ? attachments.plainValue() : attachments;
                     // Entries that are not strings, or whose path is refused, are left out and
                     // the mail goes ahead with the rest. The page is not told which ones were
                     // dropped.
                     if (list.isArray())
                         for (const Value& p : list.array())
                             if (auto file = p.isString() ? handOverPath(p.string(), "sendEmailWithMail")
                                                          : std::nullopt)
                                 files.push_back(*file);
                     const std::string url = platform::mailtoURL(address, subject, files);
                     std::string error;
                     if (url.empty()) {
                         HXLOG_AS("ZECommonFunction", nullptr, "sendEmailWithMail: no address to mail to; refused");
                     } else if (!platform::openURL(url, &error)) {
                         HXLOG_AS("ZECommonFunction", nullptr, "sendEmailWithMail: {}", error);
                     } else {
                         HXLOG_AS("ZECommonFunction", nullptr, "Message passed to Mail");
                     }
                 }),
        c.method("getFileSavePath", [](ZECommonFunction&) { return fileSavePath(); }),
        // Only a folder the user picked in a panel this run; an empty folder goes back to the download
        // folder (the session keeps no empty items). False when refused.
        c.method("setFileSavePath:",
                 [](ZECommonFunction&, const std::string& folder) {
                     auto& session = shell::ZEAppSession::defaultSession();
                     if (folder.empty()) {
                         session.removeSessionItem("filesavepath");
                         return true;
                     }
                     std::error_code ec;
                     // The set also holds picked files, so the path must be a folder at this
                     // moment as well. The folder itself has to have been picked; a subfolder of a
                     // picked one is refused.
                     if (!services::wasPicked(folder) || !std::filesystem::is_directory(folder, ec)) {
                         HXLOG_AS("ZECommonFunction", nullptr,
                                  "setFileSavePath refused a folder the user did not pick: {}", folder);
                         return false;
                     }
                     session.setSessionItem("filesavepath", folder, true);
                     return true;
                 }),
        c.method("getIsAutoOpenPDF", [](ZECommonFunction&) { return isAutoOpenPDF(); }),
        c.method("setIsAutoOpenPDF:",
                 [](ZECommonFunction&, bool on) {
                     // Stored as text, which isAutoOpenPDF reads back with boolValue.
                     shell::ZEAppSession::defaultSession().setSessionItem("isAutoOpenPDF",
                                                                          on ? "true" : "false", true);
                 }),
        c.method("getFileNameOrders",
                 [](ZECommonFunction&) {
                     return shell::ZEAppSession::defaultSession().getSessionItem("filenameorders");
                 }),
        c.method("setFileNameOrders:",
                 [](ZECommonFunction&, const std::string& text) {
                     shell::ZEAppSession::defaultSession().setSessionItem("filenameorders", text, true);
                 }),
        c.method("openFileWithFinder:",
                 [](ZECommonFunction&, const std::string& path) {
                     // Opens without a question, yet still under the path and file type checks.
                     // The outcome is dropped, so the script cannot see a refusal;
                     // openFileWithFilePath returns it.
                     services::openFileForScript(path, false, "openFileWithFinder");
                 }),
        // The application a page names is never used: the desktop's handler for the file's type opens
        // it. True when something was started.
        c.method("openFileWithFilePath:withApp:showChoiceDialog:",
                 [](ZECommonFunction&, const std::string& path, const Value&, bool ask) {
                     return services::openFileForScript(path, ask, "openFileWithFilePath");
                 }),
        // A document: where the user says in the save panel, or, when the user's click just asked for
        // it, into the save folder under a safe, unique name. A failed download is shown and nothing is
        // opened; what lands never has an executable bit.
        c.method("downloadPDF:withFileName:",
                 [](ZECommonFunction&, const std::string& url, const std::string& name) {
                     // Checked before anything else because the name is later joined to a folder
                     // or offered in the save panel. A name that fails is reported and not
                     // repaired.
                     if (!browser::webbridge::safeFileName(name)) {
                         services::messageBoxText("下载失败", "文件名不可用：" + name);
                         return;
                     }
                     if (!browser::webbridge::isWebAddress(url)) {
                         services::messageBoxText("下载失败", url);
                         return;
                     }
                     std::string target;
                     // A click or key within the last 1000 ms counts as the user's request, and
                     // the file goes to the save folder without a panel. Otherwise the panel
                     // itself is the consent, and cancelling it ends the call silently.
                     if (platform::Application::shared().userActedWithin(kUserClickMs)) {
                         std::error_code ec;
                         const std::string folder = downloadSaveFolder();
                         // An error here is not reported on the spot. If no usable path comes out
                         // of uniquePath, the empty target is caught below.
                         std::filesystem::create_directories(folder, ec);
                         // Yields a path that is not taken yet, so a second download of the same
                         // name does not replace the first.
                         target = browser::webbridge::uniquePath(folder, name);
                     } else {
                         auto chosen = frame::FrameWebHost().saveDialog(name, "保存");
                         if (!chosen || chosen->empty()) return;
                         target = *chosen;
                     }
                     if (target.empty()) {
                         services::messageBoxText("下载失败", url);
                         return;
                     }
                     platform::HttpRequest r;
                     r.url = url;
                     r.timeoutMs = 0;
                     // The limit is 2147483648 bytes, or 2 GiB. The ull suffix matters: the same
                     // shift on a 32-bit int would not fit.
                     r.maxBytes = 1ull << 31;
                     r.saveTo = target;
                     // Target and name are captured by value because the answer arrives after this
                     // call has returned. On success a name containing "_fileattachment" leads to
                     // the opening question even when the automatic setting is off; other names
                     // need the setting. In both cases openFileAsked still asks the user.
                     downloadClient()->start(std::move(r), [target, name](platform::HttpResponse answer) {
                         if (!answer.ok()) {
                             services::messageBoxText(
                                 "下载失败", answer.error.empty() ? "HTTP " + std::to_string(answer.status)
                                                                  : answer.error);
                             return;
                         }
                         // Downloaded bytes are the server's: opened only when the user says yes.
                         if (name.find("_fileattachment") != std::string::npos || isAutoOpenPDF())
                             services::openFileAsked(target, true);
                     });
                 }),
    });
}

// The security pages: trading days, page files and toolbar sets by security type, lookups and the focus.
void registerSecurityPageServices(platform::ClassBuilder<ZECommonFunction>& c) {
    c.declare({
        c.method("isTradeday:", [](ZECommonFunction&, int64_t day) { return services::isTradeday(day); }),
        c.method("f5filePath:withZelkCode:andZelkType:",
                 [](ZECommonFunction&, const std::string& key, const std::string& code,
                    const std::string& type) { return services::f5filePath(key, code, type); }),
        c.method("f9filePath:andZelkType:",
                 [](ZECommonFunction&, const std::string& code, const std::string& type) {
                     return services::f9filePath(code, type);
                 }),
        c.method("maintoolbarbuttonsdataset:andZelkType:",
                 [](ZECommonFunction&, const std::string& code, const std::string& type) {
                     return services::maintoolbarbuttonsdataset(code, type);
                 }),
        c.method("findZelktypeWithZelkcode:withCallback:",
                 [](ZECommonFunction&, const std::string& code, const Value& callback) {
                     auto registry = ZEAppService::getAppService().getSDBManager();
                     // Without a registry the callback is not called at all, unlike in
                     // findIndustryWithZelkcode, which then answers with nulls. A script waiting
                     // for this answer has to allow for that.
                     if (!registry) return;
                     frame::findZelktype(*registry, code, [callback](const std::string& type) {
                         const Value args[] = {Value(type)};
                         callBack(callback, args);
                     });
                 }),
        // An industry row without a code, or no row, calls back with nothing (null, null).
        c.method("findIndustryWithZelkcode:withCallback:",
                 [](ZECommonFunction&, const std::string& code, const Value& callback) {
                     auto registry = ZEAppService::getAppService().getSDBManager();
                     // One closure serves both the lookup and the case without a registry, so the
                     // script gets the same two arguments either way. It holds its own copy of the
                     // callback and does not depend on this call's parameters.
                     auto answer = [callback](const std::string& industry, const std::string& name) {
                         const Value none;
                         // The code decides for both arguments: with an empty industry code the
                         // name is passed as null too, even if the row has one.
                         const Value args[] = {industry.empty() ? none : Value(industry),
                                               industry.empty() ? none : Value(name)};
                         callBack(callback, args);
                     };
                     if (!registry) {
                         answer("", "");
                         return;
                     }
                     data::ZEIndustryInfoManager::findIndustryWithZelkcode(*registry, code, answer);
                 }),
        c.method("mustBeDoneTaskCallBack:",
                 [](ZECommonFunction&, const Value&) { frame::mustBeDoneTaskCallBack(); }),
        c.method("addOrRemoveIndex:",
                 [](ZECommonFunction&, const std::string& formula) { services::addOrRemoveIndex(formula); }),
        c.method("switchSecuritypageFocus:withLeftShrink:withFocusWidth:",
                 [](ZECommonFunction&, const Value& view, const Value& shrink, const Value& focus) {
                     auto v = std::dynamic_pointer_cast<platform::View>(view.object());
                     auto s = std::dynamic_pointer_cast<containers::ZEUIShrinkView>(shrink.object());
                     auto f = std::dynamic_pointer_cast<platform::View>(focus.object());
                     // All three values must be of the expected types and the view must be in a
                     // window, otherwise the focus stays where it is.
                     if (!v || !s || !f || !v->window()) return;
                     // While the shrink view is closed the main view takes the focus; while it is
                     // open the focus goes to the third argument.
                     v->window()->makeFirstResponder(s->isClose() ? v : f);
                 }),
        c.method("isUrlCached:",
                 [](ZECommonFunction&, const std::string& url) -> int64_t {
                     auto host =
                         std::dynamic_pointer_cast<browser::ZEUIBrowser>(ZECommonFunction::activeBrowser());
                     // Zero stands both for "not cached" and for "no active browser of this type".
                     return host ? int64_t(host->isCachedFile(url)) : 0;
                 }),
        c.method("securityPateType",
                 [](ZECommonFunction&) -> int64_t {
                     // Looks for the security page among the browser's cached pages, so it need
                     // not be the one on display. The result is its pageType, or -1 when there is
                     // no such browser or page.
                     auto host = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(
                         ZECommonFunction::activeBrowser());
                     auto page = host ? std::dynamic_pointer_cast<browser::ZEUISecurityPage>(
                                            host->findCachedFile("etc/pages/f5/securitypage.xml"))
                                      : nullptr;
                     return page ? int64_t(page->pageType) : -1;
                 }),
        // The developer's where-from text of a widget: its own element with its ancestors (a script's
        // copy of the element has none).
        c.method("FindKeyInFile:Node:",
                 [](ZECommonFunction&, const Value& widget, const Value& node) -> std::string {
                     auto view = std::dynamic_pointer_cast<widgets::ZEUIView>(widget.object());
                     // The node is tested for nil and otherwise unused; the text comes from the
                     // element the widget itself holds.
                     if (!view || node.isNil()) return {};
                     return widgets::whereFromText(*view, view->xmlNode());
                 }),
    });
}

// Observers come in two kinds with separate bookkeeping. Script objects are tracked here by token,
// while native objects are known to the notification center by their address. Adding and removing
// must choose the same branch for an observer, or its registration would stay behind.
void registerBroadcasts(platform::ClassBuilder<ZECommonFunction>& c) {
    c.declare({
        // Broadcasts: named notices with a dictionary, to observers by selector.
        c.method("addBroadcastObserver:withSelector:withMessage:",
                 [](ZECommonFunction&, const Value& observer, const std::string& selector,
                    const std::string& name) {
                     if (!observer.isObject() || selector.empty() || name.empty()) return;
                     auto& center = platform::NotificationCenter::defaultCenter();
                     // A script object is a new wrapper on every call: it is held by its registration and
                     // known again by the script value it wraps.
                     if (auto script = std::dynamic_pointer_cast<platform::ScriptObject>(observer.object())) {
                         // Cuts the selector at its first colon to get the script method's name:
                         // "onData:" becomes "onData". A selector without a colon is used whole.
                         const std::string method = selector.substr(0, selector.find(':'));
                         // The closure owns the script object, so the object stays alive for as
                         // long as the registration does. A script that no longer wants the
                         // broadcasts has to call removeBroadcastObserver; dropping its own
                         // reference is not enough.
                         const uint64_t token = center.addObserverForName(
                             name, nullptr, [script, method](const platform::Notification& n) {
                                 const Value args[] = {Value(n.userInfo)};
                                 script->callMethod(method, args);
                             });
                         // The token is the only handle for removing this registration. Adding the
                         // same observer twice makes two entries, and the removal below takes
                         // both.
                         scriptObservers().emplace(script->jsObject(), token);
                         return;
                     }
                     // The closure holds a native observer weakly, so it does not keep the object
                     // alive. Once the object is gone the lock fails and the notice is skipped.
                     std::weak_ptr<platform::Object> weak = observer.object();
                     center.addObserverForName(
                         name, nullptr,
                         [weak, selector](const platform::Notification& n) {
                             auto o = weak.lock();
                             // The selector is tested at delivery, not at registration, so an
                             // observer that does not implement it is accepted and simply gets
                             // nothing.
                             if (!o || !o->respondsToSelector(selector)) return;
                             const Value args[] = {Value(n.userInfo)};
                             o->performSelector(selector, args);
                         },
                         observer.object());
                 }),
        c.method("removeBroadcastObserver:",
                 [](ZECommonFunction&, const Value& observer) {
                     if (!observer.isObject()) return;
                     auto& center = platform::NotificationCenter::defaultCenter();
                     if (auto script = std::dynamic_pointer_cast<platform::ScriptObject>(observer.object())) {
                         // Takes all registrations of this script value, whatever broadcast they
                         // are for. The map entries are erased after the loop, because erasing
                         // them inside it would invalidate the iterator in use.
                         auto [first, last] = scriptObservers().equal_range(script->jsObject());
                         for (auto it = first; it != last; ++it) center.removeObserver(it->second);
                         scriptObservers().erase(first, last);
                         return;
                     }
                     // No token was kept for a native object, so its address identifies the
                     // registrations; it is the same object that was passed as the last argument
                     // when they were made.
                     center.removeObserver(observer.object().get());
                 }),
        c.method("postAnBroadcast:withInfo:",
                 [](ZECommonFunction&, const std::string& name, const Value& info) {
                     // A script object is converted first, so observers receive a plain dictionary
                     // and not the sender's live object.
                     Value plain = info.isObject() ? info.plainValue() : info;
                     if (name.empty() || !plain.isDictionary()) return;  // no information: nothing is posted
                     platform::NotificationCenter::defaultCenter().postNotificationName(name, nullptr,
                                                                                        plain.dictionary());
                 }),
    });
}

void registerFilesAndPanels(platform::ClassBuilder<ZECommonFunction>& c) {
    c.declare({
        // Files, clipboard and panels.
        c.method("readAllFromFile:",
                 [](ZECommonFunction&, const std::string& path) { return services::readAllFromFile(path); }),
        c.method("readAllFromClipboard",
                 [](ZECommonFunction&) -> std::optional<std::string> {
                     // Only for a paste the user asked for in the page whose script asks, a moment
                     // ago (a paste key there, an item of its menu): what the user copied elsewhere
                     // is not for a page to take.
                     platform::ScriptContext* script = platform::ScriptContext::running();
                     // The page is the owner of the script context running right now, not an
                     // argument the script could choose. With no running context, or an owner that
                     // is not a view, there is no page and the request is refused.
                     auto page = script ? std::dynamic_pointer_cast<platform::View>(script->ownerObject()) : nullptr;
                     if (!page || !platform::Pasteboard::userPastedIn(*page)) {
                         HXLOG_AS("ZECommonFunction", nullptr,
                                  "readAllFromClipboard refused: no paste by the user in the page asking ({})",
                                  page ? page->description() : std::string("a script of no page"));
                         // A refusal gives an empty string without an alert, while an empty
                         // clipboard gives nullopt after one. The script can tell the two apart.
                         return std::string();
                     }
                     auto text = platform::Pasteboard::general().stringForType();
                     if (!text) {
                         platform::Alert alert;
                         alert.setMessageText("错误");
                         alert.setInformativeText("剪切板无内容");
                         alert.runModal();
                     }
                     return text;
                 }),
        c.method("getOpenFileName:",
                 [](ZECommonFunction&, const Value& title) -> std::optional<std::string> {
                     auto panel = platform::OpenPanel::openPanel();
                     const std::string t = textOf(title);
                     panel->setTitle(t.empty() ? "打开" : t);
                     panel->setAllowedFileTypes({"txt", "csv"});
                     if (panel->runModal() != platform::kModalResponseOK || panel->URLs().empty())
                         return std::nullopt;
                     const std::string path = panel->URLs().front().string();
                     // Recording the choice is what lets the script go on to read this file with
                     // readAllFromFile or attach it to a mail, wherever it lies.
                     services::rememberPicked(path);
                     return path;
                 }),
        c.method("getFilePath",
                 [](ZECommonFunction&) -> std::optional<std::string> {
                     auto panel = platform::OpenPanel::openPanel();
                     panel->setCanChooseFiles(true);
                     // Folders are allowed here, which makes this the panel to use before
                     // setFileSavePath. Picking a folder also lets the files in it be opened or
                     // attached, though not read through readAllFromFile.
                     panel->setCanChooseDirectories(true);
                     panel->setAllowsMultipleSelection(false);
                     panel->setPrompt("选择");
                     if (panel->runModal() != platform::kModalResponseOK || panel->URLs().empty())
                         return std::nullopt;
                     const std::string path = panel->URLs().front().string();
                     services::rememberPicked(path);
                     return path;
                 }),
        c.method("openSaveDialog:withTitle:",
                 [](ZECommonFunction&, const std::string& name, const Value& title) {
                     auto path = frame::FrameWebHost().saveDialog(
                         name, textOf(title).empty() ? "保存" : textOf(title));
                     // The file may not exist yet; the path is remembered so that the script can
                     // later name what was saved there. A cancelled panel returns nullopt and
                     // records nothing.
                     if (path) services::rememberPicked(*path);
                     return path;
                 }),
        c.method("messageBox:withText:",
                 [](ZECommonFunction&, const Value& message, const Value& text) {
                     // Does the same as messageBoxText but takes raw script values, so nil or a
                     // non-string simply leaves that part of the alert out.
                     platform::Alert alert;
                     alert.setAlertStyle(platform::AlertStyle::kInformational);
                     if (!textOf(message).empty()) alert.setMessageText(textOf(message));
                     if (!textOf(text).empty()) alert.setInformativeText(textOf(text));
                     alert.runModal();
                 }),
        c.method("initKlineMoreCircleDataSet",
                 [](ZECommonFunction&) { services::initKlineMoreCircleDataSet(); }),
        // An image from a data server, shown in a dialog; the request waits at most 10 s, off the main
        // thread.
        c.method("getImageFromUrl:withServer:",
                 [](ZECommonFunction&, const std::string& url, const std::string& server) {
                     // The script names a server and not an address; the address and the session
                     // ID come from the current session. If no request can be built from them, the
                     // call ends quietly.
                     const std::string address =
                         login::ZESession::defaultSession().getServerAddressByName(server);
                     const std::string request =
                         frame::imageRequestUrl(url, address, login::ZESession::defaultSession().sessionID());
                     if (request.empty()) return;
                     platform::HttpRequest r;
                     r.url = request;
                     r.timeoutMs = 10'000;
                     r.connectTimeoutMs = 10'000;
                     // Answer, parsing, decoding and dialog follow one another in callbacks. A
                     // failed request, a status other than "OK" or an empty image list ends the
                     // chain silently; a decoding error is logged. If the answer holds several
                     // images, the first is the one shown.
                     imageClient()->start(std::move(r), [](platform::HttpResponse answer) {
                         if (!answer.ok()) return;
                         auto parsed = frame::parseImageAnswer(answer.body);
                         if (!parsed || parsed->status != "OK" || parsed->images.empty()) return;
                         // The image bytes are copied into a string of their own, because the
                         // parsed answer ends with this callback while the decoding happens later.
                         platform::decodeImageLater(std::string(parsed->images.front()),
                                                    [](std::shared_ptr<platform::Image> image, const std::string& error) {
                                                        if (image)
                                                            showImageDialog(image);
                                                        else
                                                            HXLOG_AS("ZECommonFunction", nullptr,
                                                                     "getImageFromUrl: {}", error);
                                                    });
                     });
                 }),
    });
}

}  // namespace

// The one entry point for the registration. The four helpers are local to this file and add their
// methods to the same builder, so a new script method belongs in one of them or in a further
// helper called from here.
void registerWebServices(platform::ClassBuilder<ZECommonFunction>& c) {
    registerMailAndDocuments(c);
    registerSecurityPageServices(c);
    registerBroadcasts(c);
    registerFilesAndPanels(c);
}

}  // namespace frame
