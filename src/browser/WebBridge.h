// The rules of the web page widget and its script bridge that need no web engine: URL preparation
// (placeholders, server names, the session id), the custom tags of links ("!page", "!ann",
// "!command"), the fixed client-function replies, the allow-list of "callfunc", download file names
// and the texts run in web content. Everything here is data in, data out; the widget acts on it.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/Json.h"

namespace platform {
class Value;
}

namespace browser {

namespace webbridge {

// ---- texts
std::string percentDecode(std::string_view text);
// Escapes what may not stand in a URL as it is (blanks, quotes, "#", "%", "<", ">", non-ASCII ...).
std::string percentEncodeURL(std::string_view text);
bool containsIgnoreCase(std::string_view text, std::string_view word);

// The names between braces, in order, without their braces; none when there are none.
std::optional<std::vector<std::string>> splitUrl(const std::string& text);
// The text between "://" and the next "/" (or the end); empty without "://".
std::string hostOf(const std::string& url);

// ---- the session
// What URL preparation needs of the session; the widget fills it from the logged-in session.
struct SessionFacts {
    std::string sessionId;
    // Server name -> address ("host:port"); the session's own servers.
    std::map<std::string, std::string> servers;
    std::string addressOf(const std::string& name) const;
};

// Whether the URL's authority (after "://", up to "/", "?" or "#") is one of the session's servers:
// only those see the session id, as parameter or header.
bool isSessionServerURL(const std::string& url, const SessionFacts& session);
// "?zelk.sessionid=ID" or "&zelk.sessionid=ID" appended.
std::string appendSessionID(const std::string& url, const std::string& sessionId);
// No "zelk.sessionid=" and an attachment download address (both without regard to letter case).
bool needSessionID(const std::string& url);
// Server names before a "/" after "://" become their addresses.
std::string replaceServerIP(const std::string& url, const SessionFacts& session);

struct PreparedURL {
    std::string url;
    std::string host;  // as written, for the download question
    bool sessionServer = false;
};
// Fills placeholders ("{server.NAME}", "{zelksession}", "{zelkcode}"), turns server names into
// addresses and adds the session id for the session's servers. `zelkcode` is read and, when the URL
// names it, filled (from `currentCode` of the settings, else "600000.SH").
PreparedURL prepareURL(const std::string& url, const SessionFacts& session, std::string& zelkcode,
                       const std::string& currentCode);
// The text the web view loads for a prepared network address.
std::string requestText(const std::string& prepared);

// ---- what web content may ask the terminal to open
// Web content is hostile: it may open web addresses and plain terminal pages, never a local file, a
// terminal URL scheme ("script:", "command:", "localfile://") or a page whose URL carries script.
// Longer texts than this are refused outright.
constexpr size_t kMaxWebContentURL = 16 * 1024;
// An http or https address (letter case aside) without blanks or control characters.
bool isWebAddress(std::string_view url);
// What a text web content gives as a web address becomes: itself when it is one, with "http://" in
// front when it names no scheme; none for any other scheme (file, script, command ...).
std::optional<std::string> webAddressOf(const std::string& text);
// A terminal page path web content may open: letters, digits, "_", "-", ".", "/" (and non-ASCII)
// without "..", with parameters whose keys are plain words other than the ones that run script or
// load another address ("script", "pagescript", "oncescript", "weburl", "gobackurl", "suburl"; a
// widget property "name.key" is no plain word) and whose values hold no quote, bracket, ";",
// backslash, "<", ">" or control character.
bool isPlainPagePath(std::string_view url);
// Either of the two.
bool webContentMayOpen(std::string_view url);

// ---- custom tags
// What the terminal needs to answer a tag.
struct TagContext {
    std::string zelkcode;  // the widget's
    std::function<std::string(const std::string& shortcut)> shortcutUrl;  // "F9", "WItree"
    std::function<std::string(int64_t id)> commandUrl;
    std::function<std::string(const std::string& id)> testUrl;  // the command test map
    bool onlyTab = false;
};

struct TagAction {
    enum Kind {
        kNothing,
        kNavigate,       // the common navigation with `url`
        kMinutePage,     // look up the type of `code`, then securityPageUrl(code, type)
        kWebTab,         // a new web tab with `url`, titled `title` when set
        kAlert,          // `message` and `info`
    };
    Kind kind = kNothing;
    std::string url;
    std::string code;
    std::string title;
    std::string message;
    std::string info;
};
// None when the URL holds no tag; every URL with a tag is handled (the action may be nothing).
std::optional<TagAction> customTag(const std::string& url, const TagContext& context);
std::string securityPageUrl(const std::string& code, const std::string& type);
// Parts holding "=": lower-cased key before the first "=", value after it without "'".
std::map<std::string, std::string> customCommandParams(const std::vector<std::string>& parts);
// The fixed ids of the command test map, over the entries of "Base/urlmap.xml" (text, may be empty).
std::map<std::string, std::string> testCommands(const std::string& urlmapXml);

// ---- messages
// The "command" message (cmdid 29979 and 24115): what to open.
TagAction commandMessage(const platform::Json& body, const std::string& sessionId, const SessionFacts& session,
                         bool onlyTab);

struct WindowSize {
    double width = 0, height = 0;
};
// The fixed reply to a client-function request.
std::string clientFuncReply(const std::string& request, std::optional<WindowSize> window,
                            const std::string& communitiesServer);

// The cwindow operations web content may call through "callfunc".
bool callfuncAllowed(const std::string& operation);
struct CommonCall {
    std::string operation;  // e.g. "alert:" (or "reloadPage" without a parameter)
    platform::Json param;
};
// The call a "callfunc" body asks for, when it names cwindow and an allowed operation.
std::optional<CommonCall> callfuncRequest(const platform::Json& body);

// The JSON of a script value (plain values, arrays and dictionaries); none for what JSON cannot carry
// (objects, non-finite numbers) and for undefined.
std::optional<platform::Json> jsonOfValue(const platform::Value& value, int depth = 0);
// The text that calls a function of the web content with the arguments as JSON (never as script).
std::string callScriptText(const std::string& function, const std::optional<platform::Json>& arguments);
// The script that forwards key presses of every frame to the terminal.
const std::string& keyScript();
// The context object: session facts, the widget's size and the servers.
platform::Json contextObject(const SessionFacts& session, const std::string& innerUserId,
                             const std::string& loginName, double width, double height);
// "scheme://authority" of an http or https URL, lower-cased; empty for any other.
std::string originOf(const std::string& url);
// The script that hands the context object to the page's "__zelk_ctx__", run only in a document of
// that origin: a page that navigated elsewhere meanwhile gets nothing.
std::string contextUpdateScript(const std::string& contextJson, const std::string& origin);
// The error page of a failed load.
std::string errorPage(const std::string& failingUrl, const std::string& description);

// ---- downloads
// The file name of a response: Content-Disposition, else the suggestion; a name with "?" takes the
// last path part of the URL before its "?".
std::string downloadFileName(const std::string& contentDisposition, const std::string& suggested,
                             const std::string& responseUrl);
// A name that may be written into a folder: no separator, not "." or "..", no control characters.
bool safeFileName(const std::string& name);
// The path in the folder for the name; a taken name gets " (2)", " (3)" ... before its extension.
std::string uniquePath(const std::string& folder, const std::string& name);
// The kind and the type text of the open-or-save question.
std::string downloadTypeText(const std::string& mimeType, const std::string& fileName);
bool isDownloadMime(const std::string& mimeType);

}  // namespace webbridge

}  // namespace browser
