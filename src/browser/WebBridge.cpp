/*
 * Turns what web pages ask for, as addresses, "!page"-style tags or JSON messages, into prepared
 * URLs, TagAction values, reply texts and scripts. Nothing here opens a page itself: the caller
 * gets a description of the step and carries it out. An address goes through prepareURL, which
 * fills its placeholders and decides about the session id, and requestText then encodes the
 * result. Tags enter at customTag and messages at commandMessage, and the two meet in webTabAction
 * for web tabs. Session data comes in as a SessionFacts argument, so calls share no changing
 * state; uniquePath alone looks at the disk.
 */
#include "browser/WebBridge.h"

#include <cmath>
#include <filesystem>
#include <set>

#include "platform/Text.h"
#include "platform/TextFields.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Value.h"

namespace browser {

namespace webbridge {

namespace {

std::string lower(std::string_view text) { return platform::asciiLowercase(text); }

// Compares lowercased copies of both texts. An empty word counts as found at the start position,
// as long as that lies within the text.
size_t findIgnoreCase(std::string_view text, std::string_view word, size_t from = 0) {
    if (word.empty()) return from <= text.size() ? from : std::string::npos;
    const std::string t = lower(text), w = lower(word);
    return t.find(w, from);
}

std::string trimBlanks(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && (text[b] == ' ' || text[b] == '\t')) ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    return std::string(text.substr(b, e - b));
}

// Keeps empty pieces: "a,,b" gives three parts and an empty text gives one empty part. The result
// therefore has at least one element, which lets commandTag read parts[0] without a test.
std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return parts;
}

std::string removeAll(std::string text, char c) {
    std::erase(text, c);
    return text;
}

// Texts that go into terminal page URLs and the scripts they name: a quote, bracket, "&" or ";" could
// add parameters or script of its own, so such values are refused.
bool plainValue(const std::string& value) {
    // The bytes are read as unsigned, so those of multi-byte characters do not fall below 0x20 and
    // are accepted. An empty value passes too; callers that need a value test for that themselves.
    for (unsigned char c : value)
        if (c < 0x20 || std::string_view("'\"&;()\\<>#%?=`").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    return true;
}

TagAction alert(std::string message, std::string info = {}) {
    TagAction a;
    a.kind = TagAction::kAlert;
    a.message = std::move(message);
    a.info = std::move(info);
    return a;
}

TagAction navigateTo(std::string url) {
    TagAction a;
    a.kind = TagAction::kNavigate;
    a.url = std::move(url);
    return a;
}

// Calling an empty std::function throws, so a callback that is not set answers with an empty text
// instead.
std::string call(const std::function<std::string(const std::string&)>& f, const std::string& arg) {
    return f ? f(arg) : std::string();
}

std::string authority(const std::string& url) {
    size_t at = url.find("://");
    if (at == std::string::npos) return {};
    at += 3;
    size_t end = url.find_first_of("/?#", at);
    return lower(url.substr(at, end == std::string::npos ? std::string::npos : end - at));
}

}  // namespace

// Decodes in one pass, so "%2541" becomes "%41" and not "A". An escape that is cut short or has a
// non-hex digit stays as it stands, and "+" is not turned into a blank.
std::string percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 &&
            hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            // Skips the two digits; the loop's own step passes the percent sign.
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Works byte by byte, so a multi-byte character becomes several escapes. "%" is not among the kept
// characters, which means that escapes already in the text are encoded again: "%20" becomes
// "%2520". requestText undoes this where it is unwanted.
std::string percentEncodeURL(std::string_view text) {
    static const std::string_view kLegal = "!$&'()*+,-./:;=?@_~";
    std::string out;
    for (unsigned char c : text) {
        // isalnum depends on the locale and may accept bytes above 0x7f; the second test makes
        // sure those are escaped.
        if (std::isalnum(c) && c < 0x80) out += static_cast<char>(c);
        else if (kLegal.find(static_cast<char>(c)) != std::string_view::npos) out += static_cast<char>(c);
        else {
            static const char* digits = "0123456789ABCDEF";
            out += '%';
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

bool containsIgnoreCase(std::string_view text, std::string_view word) {
    return findIgnoreCase(text, word) != std::string::npos;
}

std::optional<std::vector<std::string>> splitUrl(const std::string& text) {
    return platform::placeholderNames(text);
}

// Ends at the first "/" and keeps the case and port as written. The result may be a server name
// rather than a real host, which is why prepareURL looks it up with addressOf.
std::string hostOf(const std::string& url) {
    size_t at = url.find("://");
    if (at == std::string::npos) return {};
    at += 3;
    size_t end = url.find('/', at);
    return url.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

// An exact match wins over one that differs in case. An empty result means the name is unknown,
// and callers test for exactly that.
std::string SessionFacts::addressOf(const std::string& name) const {
    auto it = servers.find(name);
    if (it != servers.end()) return it->second;
    for (const auto& [n, address] : servers)
        if (platform::asciiEqualsIgnoreCase(n, name)) return address;
    return {};
}

// Decides which addresses may carry the session id. The scheme must be http or https and the whole
// authority, port included, must equal a configured address; a mere prefix or a subdomain does not
// match.
bool isSessionServerURL(const std::string& url, const SessionFacts& session) {
    const std::string scheme = lower(url.substr(0, url.find("://")));
    if (scheme != "http" && scheme != "https") return false;
    const std::string host = authority(url);
    if (host.empty()) return false;
    for (const auto& [name, address] : session.servers) {
        std::string a = lower(address);
        if (size_t s = a.find("://"); s != std::string::npos) a = a.substr(s + 3);
        while (!a.empty() && a.back() == '/') a.pop_back();
        if (!a.empty() && a == host) return true;
    }
    return false;
}

// Starts a query or extends the one that is there. It does not look for an id already present;
// prepareURL asks needSessionID first.
std::string appendSessionID(const std::string& url, const std::string& sessionId) {
    return url + (url.find('?') == std::string::npos ? "?zelk.sessionid=" : "&zelk.sessionid=") + sessionId;
}

// Holds just for the report attachment page, and is false once the parameter is present, so
// prepareURL does not add it twice.
bool needSessionID(const std::string& url) {
    return !containsIgnoreCase(url, "zelk.sessionid=") && containsIgnoreCase(url, "ReportAttachDownloadByDocID.aspx?docid=");
}

std::string replaceServerIP(const std::string& url, const SessionFacts& session) {
    size_t at = url.find("://");
    if (at == std::string::npos) return url;
    std::string text = url;
    const size_t start = at + 3;
    for (size_t i = start; i < text.size(); ++i) {
        if (text[i] != '/') continue;
        const std::string name = text.substr(start, i - start);
        if (name.empty()) continue;
        const std::string address = session.addressOf(name);
        if (address.empty()) continue;
        // Only the host is replaced: the same letters in the path are the page's own.
        text = text.substr(0, start) + address + text.substr(i);
        // This position is the slash behind the address, and the loop steps past it. The new
        // address on its own is thus not looked up again, even if it equals another server name.
        i = start + address.size();  // go on after the replaced host
        if (i >= text.size()) break;
    }
    return text;
}

// The order matters: placeholders are filled first, then server names become addresses, and only
// that final address decides whether the session id goes in. zelkcode is read and written: if it
// is empty when "{zelkcode}" is met, it takes currentCode or the fixed default, and the caller
// keeps that value.
PreparedURL prepareURL(const std::string& input, const SessionFacts& session, std::string& zelkcode,
                       const std::string& currentCode) {
    PreparedURL out;
    std::string url = input;
    // If no list of names comes back, the text is handled as one without placeholders.
    std::vector<std::string> names = splitUrl(url).value_or(std::vector<std::string>{});
    out.host = hostOf(url);
    if (!out.host.empty() && !session.addressOf(out.host).empty() && !containsIgnoreCase(url, "zelk.sessionid")) {
        // Adds the placeholder and not the id itself, so this parameter passes the same server
        // test below as one the page wrote.
        url += url.find('?') == std::string::npos ? "?zelk.sessionid={zelksession}" : "&zelk.sessionid={zelksession}";
        bool known = false;
        for (const auto& n : names) known = known || n == "zelksession";
        // The names were read before the parameter was added. Without this entry wantsSession
        // would stay false and the new placeholder would not be filled.
        if (!known) names.push_back("zelksession");
    }
    // Only notes the wish. If the final address is not one of the session's servers, the
    // placeholder stays in the URL as plain text.
    bool wantsSession = false;
    // Each name is filled once: one filling replaces all its occurrences.
    std::set<std::string> filled;
    for (const std::string& name : names) {
        if (name.empty() || !filled.insert(platform::asciiLowercase(name)).second) continue;
        // Unset means a name this function does not know, whose placeholder stays; a value that is
        // set but empty removes the placeholder.
        std::optional<std::string> value;
        // The prefix has seven characters, so "server.f5" looks up "f5". An unknown server gives
        // an empty text, and its placeholder vanishes from the URL.
        if (name.rfind("server.", 0) == 0) value = session.addressOf(name.substr(7));
        else if (platform::asciiEqualsIgnoreCase(name, "zelksession")) wantsSession = true;
        else if (platform::asciiEqualsIgnoreCase(name, "zelkcode")) {
            if (zelkcode.empty()) zelkcode = currentCode.empty() ? "600000.SH" : currentCode;
            value = zelkcode;
        }
        if (value) url = platform::replaceAllIgnoreCase(url, "{" + name + "}", *value);
    }
    // Must come before the server test, which compares real addresses and would not recognise a
    // server name.
    url = replaceServerIP(url, session);
    out.sessionServer = isSessionServerURL(url, session);
    // The session id is filled last and only for the session's own servers: a page naming
    // "{zelksession}" in another site's address learns nothing.
    if (wantsSession && out.sessionServer) url = platform::replaceAllIgnoreCase(url, "{zelksession}", session.sessionId);
    // Covers report attachment addresses that arrive without a session parameter.
    if (out.sessionServer && needSessionID(url)) url = appendSessionID(url, session.sessionId);
    out.url = url;
    return out;
}

// Encoding turns "#" into "%23", so it is turned back to keep the fragment a fragment.
std::string requestText(const std::string& prepared) {
    std::string text = platform::replaceAll(percentEncodeURL(prepared), "%23", "#");
    // In addresses with "SectorName=" the percent signs are restored as well, so existing escapes
    // survive: "%E4" becomes "%25E4" and then "%E4" again.
    if (text.find("SectorName=") != std::string::npos) text = platform::replaceAll(text, "%25", "%");
    return text;
}

std::string securityPageUrl(const std::string& code, const std::string& type) {
    return "/etc/pages/f5/securitypage.xml?zelkcode=" + code + "&zelktype=" + type +
           "&pageType=1&script=activeview('f5')";
}

// Skips parts without "=", such as the command number in front. Keys are lowercased, so lookups
// must use lower case; the value runs from the first "=" to the end and loses its single quotes.
// "SubjectID='12'" gives subjectid with 12. Of a repeated key the last value stays, and blanks are
// not trimmed.
std::map<std::string, std::string> customCommandParams(const std::vector<std::string>& parts) {
    std::map<std::string, std::string> params;
    for (const std::string& part : parts) {
        size_t eq = part.find('=');
        if (eq == std::string::npos) continue;
        params[lower(part.substr(0, eq))] = removeAll(part.substr(eq + 1), '\'');
    }
    return params;
}

namespace {

// "29979": a web address in a new web tab titled with the title, or with only-tab on, through the
// common navigation's web dialog. Anything that is not a web address opens nothing.
TagAction webTabAction(const std::string& url, std::string title, bool onlyTab,
                       const std::function<std::string(const std::string&)>& withSession = {}) {
    // From here on the address has its scheme, even when the text came without one.
    std::optional<std::string> address = webAddressOf(url);
    if (!address) return {};
    // Runs before the two ways part, so the dialog and the tab get the same address.
    if (withSession) address = withSession(*address);
    if (onlyTab) {
        // The title is one parameter: nothing in it may start another.
        std::erase_if(title, [](char c) { return c == '&' || c == '#' || static_cast<unsigned char>(c) < 0x20; });
        return navigateTo(*address + "&dialogTitle=" + title);
    }
    TagAction act;
    act.kind = TagAction::kWebTab;
    act.url = *address;
    // Here the title travels beside the address and not inside it, so it is kept unchanged.
    act.title = std::move(title);
    return act;
}

// Reads the last pair of round brackets as a kind and a code: "!page(minute,'600000.SH')" asks for
// the minute page of 600000.SH. A malformed tag gives an alert that carries the whole tag as its
// info.
std::optional<TagAction> pageTag(const std::string& a, const TagContext& context) {
    const size_t open = a.rfind('('), close = a.rfind(')');
    // The order test also protects the length below, which would wrap around if the closing
    // bracket came first.
    if (open == std::string::npos || close == std::string::npos || close < open) return alert("无效格式", a);
    std::vector<std::string> parts;
    for (const std::string& p : split(a.substr(open + 1, close - open - 1), ','))
        if (std::string t = trimBlanks(p); !t.empty()) parts.push_back(t);
    // Blank parts were dropped above, so "(minute,,X)" still counts as two.
    if (parts.size() != 2) return alert("无效格式", a);
    const std::string kind = lower(parts[0]);
    const std::string code = removeAll(parts[1], '\'');
    if (kind.empty() || code.empty() || !plainValue(code)) return alert("无效格式", a);
    if (kind == "minute") {
        TagAction act;
        act.kind = TagAction::kMinutePage;
        act.code = code;
        return act;
    }
    if (kind == "f9") return navigateTo(call(context.shortcutUrl, "F9") + "&zelkcode=" + context.zelkcode);
    return alert("无法识别的页面类型：" + kind + "！！！", a);
}

// Takes the code between the first "('" and the first "')" and opens the F9 page for it. Empty
// quotes give a default action with no message, while missing ones give an alert.
std::optional<TagAction> annTag(const std::string& a, const TagContext& context) {
    const size_t open = a.find("('"), close = a.find("')");
    // The closing mark must lie at least two characters after the opening one, or the length below
    // would be negative.
    if (open == std::string::npos || close == std::string::npos || close < open + 2) return alert(a);
    const std::string code = a.substr(open + 2, close - open - 2);
    if (code.empty()) return TagAction{};
    if (!plainValue(code)) return alert("无效格式", a);
    return navigateTo(call(context.shortcutUrl, "F9") + "&zelkcode=" + code);
}

// Handles both "[...]" and "(...)". A lone number is looked up as a page; with parameters, the
// first part selects the command and the rest are read as key=value pairs.
std::optional<TagAction> commandTag(const std::string& a, const TagContext& context) {
    size_t open = a.find('['), close = a.find(']');
    if (open == std::string::npos) open = a.find('(');
    if (close == std::string::npos) close = a.find(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return TagAction{};
    const std::string inner = a.substr(open + 1, close - open - 1);
    const std::vector<std::string> parts = split(inner, ',');
    const std::string notYet = "web:暂时还未实现该命令: " + inner;
    if (parts.size() == 1) {
        // commandUrl takes the command as an integer and comes first; testUrl takes the same text
        // as written and is asked only when that gives nothing.
        std::string u = context.commandUrl ? context.commandUrl(platform::intValue(inner)) : std::string();
        if (u.empty()) u = call(context.testUrl, inner);
        return u.empty() ? alert(notYet) : navigateTo(u);
    }
    const std::string& d = parts[0];
    auto q = customCommandParams(parts);
    // A missing key reads as empty. Where absent and empty must differ, the code below asks
    // q.count instead.
    auto get = [&](const char* key) -> std::string {
        auto it = q.find(key);
        return it == q.end() ? std::string() : it->second;
    };
    // Values land in page URLs and in the script calls those URLs name.
    for (const auto& [key, value] : q)
        if (key != "url" && key != "title" && !plainValue(value)) return alert("无效格式", a);
    // The most specific parameter wins: subjectid with subjectcomponent, then subjectid, then
    // subjectname, then the bare F9 page. "[1400,zelkcode=X,subjectid=7]" gives the F9 address
    // followed by ";fixedBySubjectID('7')&zelkcode=X".
    if (d == "1400") {
        const std::string f = call(context.shortcutUrl, "F9");
        std::string c = get("zelkcode");
        // A tag without its own code uses the one from the context.
        if (c.empty()) c = context.zelkcode;
        const std::string subjectId = get("subjectid"), component = get("subjectcomponent"), name = get("subjectname");
        if (!c.empty() && q.count("subjectid")) {
            if (q.count("subjectcomponent"))
                return navigateTo(f + ";fixedBySubjectID('" + subjectId + "','" + component + "')&zelkcode=" + c);
            return navigateTo(f + ";fixedBySubjectID('" + subjectId + "')&zelkcode=" + c);
        }
        if (!c.empty() && q.count("subjectname")) return navigateTo(f + ";fixedBySubjectName('" + name + "')&zelkcode=" + c);
        return navigateTo(f);
    }
    if (d == "1402") {
        std::string u = call(context.shortcutUrl, "WItree");
        if (const std::string id = get("industryid"); !id.empty()) u += "?script=setIndustryId('" + id + "')";
        return navigateTo(u);
    }
    // The url and title were exempt from the plainValue test above. webTabAction checks the
    // address and strips the title where it becomes part of a URL.
    if (d == "29979") {
        const std::string u = get("url");
        if (u.empty()) return TagAction{};
        return webTabAction(u, get("title"), context.onlyTab);
    }
    // For other commands just the number counts: the parameters are not passed on, and testUrl is
    // not asked.
    const std::string u = context.commandUrl ? context.commandUrl(platform::intValue(d)) : std::string();
    return u.empty() ? alert(notYet) : navigateTo(u);
}

}  // namespace

// Accepts http and https in either case, with at least one more byte after the scheme. Blanks and
// control characters are refused anywhere in the text, while bytes from 0x80 up pass.
bool isWebAddress(std::string_view url) {
    if (url.size() > kMaxWebContentURL) return false;
    const std::string head = lower(url.substr(0, 8));
    // The length of the scheme that matched, or 0 for neither.
    const size_t rest = head.rfind("http://", 0) == 0 ? 7 : head.rfind("https://", 0) == 0 ? 8 : 0;
    if (rest == 0 || url.size() == rest) return false;
    for (unsigned char c : url)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

std::optional<std::string> webAddressOf(const std::string& text) {
    if (isWebAddress(text)) return text;
    // A scheme is letters (digits, "+", "-", ".") before the first ":", ahead of any "/", "?" or "#".
    const size_t colon = text.find(':');
    if (colon != std::string::npos && colon < text.find_first_of("/?#")) return std::nullopt;
    if (text.rfind("//", 0) == 0) return std::nullopt;
    const std::string address = "http://" + text;
    if (!isWebAddress(address)) return std::nullopt;
    return address;
}

// Accepts a relative or rooted page path with an optional query. The path has no room for ":", so
// an address with a scheme cannot pass. Each query piece is then checked by key and by value.
bool isPlainPagePath(std::string_view url) {
    if (url.empty() || url.size() > kMaxWebContentURL) return false;
    const size_t question = url.find('?');
    const std::string_view path = url.substr(0, question);
    if (path.empty()) return false;
    for (unsigned char c : path)
        if (!(std::isalnum(c) || c >= 0x80 || c == '_' || c == '-' || c == '.' || c == '/')) return false;
    // Looks at whole segments: "a/../b" is refused while "a..b" passes. The loop includes the end
    // position so that the last segment is tested as well.
    for (size_t start = 0; start <= path.size();) {
        const size_t slash = std::min(path.find('/', start), path.size());
        if (path.substr(start, slash - start) == "..") return false;
        start = slash + 1;
    }
    if (question == std::string_view::npos) return true;
    std::string_view query = url.substr(question + 1);
    // The page's parameter reader takes "weburl=" and "gobackurl=" wherever they stand, even inside
    // another value: such words are refused anywhere in the query.
    for (std::string_view word : {"script=", "weburl=", "gobackurl=", "suburl="})
        if (findIgnoreCase(query, word) != std::string::npos) return false;
    // The search above needs the "=" sign; this list also catches such a key standing alone, as in
    // "a=1&script".
    static const std::string_view kScriptKeys[] = {"script", "pagescript", "oncescript", "weburl", "gobackurl", "suburl"};
    for (;;) {
        const size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const size_t eq = piece.find('=');
        const std::string_view key = piece.substr(0, eq);
        const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
        // A percent sign is not allowed in a key, so an escaped spelling of a listed key is
        // refused as well.
        for (unsigned char c : key)
            if (!(std::isalnum(c) || c == '_')) return false;
        for (std::string_view k : kScriptKeys)
            if (platform::asciiEqualsIgnoreCase(key, k)) return false;
        for (unsigned char c : value)
            if (c < 0x20 || c == 0x7f || std::string_view("'\"`();<>\\").find(static_cast<char>(c)) != std::string_view::npos)
                return false;
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return true;
}

bool webContentMayOpen(std::string_view url) { return isWebAddress(url) || isPlainPagePath(url); }

// The words are looked for anywhere in the text, and the first match in this order decides. No
// value means the address is not a tag at all; a default TagAction means it was one but asks for
// nothing.
std::optional<TagAction> customTag(const std::string& url, const TagContext& context) {
    if (containsIgnoreCase(url, "!page")) return pageTag(url, context);
    if (containsIgnoreCase(url, "!ann")) return annTag(url, context);
    if (containsIgnoreCase(url, "!command")) return commandTag(url, context);
    return std::nullopt;
}

// Maps command ids to page addresses. An empty or unreadable XML text is no error and leaves just
// the fixed entries.
std::map<std::string, std::string> testCommands(const std::string& urlmapXml) {
    std::map<std::string, std::string> map;
    if (!urlmapXml.empty())
        if (auto doc = platform::XMLDocument::parse(urlmapXml))
            for (const auto& item : doc->root().children("item")) {
                if (item.hasAttribute("id") && item.hasAttribute("url")) map[item.attribute("id")] = item.attribute("url");
            }
    static const std::pair<const char*, const char*> kFixed[] = {
        {"5001", "etc/pages/monitor_0/monitor_0.xml"},   {"1011", "etc/pages/monitor_1/monitor_1.xml"},
        {"5010", "etc/pages/monitor_2/monitor_2.xml"},   {"5020", "etc/pages/monitor_3/monitor_3.xml"},
        {"6001", "etc/pages/monitor_6/monitor_6.xml"},   {"5002", "etc/pages/monitor_7/monitor_7.xml"},
        {"21059", "etc/pages/monitor_06/monitor_06.xml"}, {"21002", "etc/pages/monitor_60/monitor_60.xml"},
        {"1801", "etc/pages/smo/report_smo.xml"},
    };
    // Written last on purpose of order: a fixed entry replaces one with the same id from the XML.
    for (const auto& [id, url] : kFixed) map[id] = url;
    return map;
}

// The JSON counterpart of commandTag for two commands. Any other id, a body that is not an object
// or a missing value gives a default action and no alert.
TagAction commandMessage(const platform::Json& body, const std::string& sessionId, const SessionFacts& session,
                         bool onlyTab) {
    if (!body.is_object()) return {};
    // Numbers become text, so a cmdid of 29979 and one of "29979" are the same. Missing and null
    // values read as empty.
    auto text = [&](const char* key) -> std::string {
        auto it = body.find(key);
        if (it == body.end() || it->is_null()) return {};
        if (it->is_string()) return it->get<std::string>();
        if (it->is_number_integer()) return std::to_string(it->get<int64_t>());
        return platform::jsonText(*it);
    };
    const std::string id = text("cmdid");
    if (id == "29979") {
        const std::string u = text("url");
        if (u.empty()) return {};
        // Called after webAddressOf has added a missing scheme, which the server test needs.
        // Addresses of other sites stay as they are.
        return webTabAction(u, text("title"), onlyTab, [&](const std::string& address) {
            return isSessionServerURL(address, session) ? appendSessionID(address, sessionId) : address;
        });
    }
    if (id == "24115" && text("CmdName") == "HQCMD_TECHANALYZE") {
        const std::string code = text("Param");
        if (code.empty() || !plainValue(code)) return {};
        TagAction act;
        act.kind = TagAction::kMinutePage;
        act.code = code;
        return act;
    }
    return {};
}

// Finds the request by words contained anywhere in the text, ignoring case, so the order of the
// tests decides when several match. Requests that match nothing get the general result "1".
std::string clientFuncReply(const std::string& r, std::optional<WindowSize> window, const std::string& communitiesServer) {
    auto has = [&](const char* word) { return containsIgnoreCase(r, word); };
    if (has("initcloudcfg")) return R"({"result":"1"})";
    if (has("FormSize")) {
        // Without a window both sizes are 0; fractions are cut off, not rounded.
        const long w = window ? static_cast<long>(window->width) : 0, h = window ? static_cast<long>(window->height) : 0;
        return "{\"func\":\"FormSize\",\"Width\":\"" + std::to_string(w) + "\",\"Height\":\"" + std::to_string(h) +
               "\",\"IEWidth\":\"" + std::to_string(w) + "\",\"IEHeight\":\"" + std::to_string(h) + "\"}";
    }
    if (has("serverinfo"))
        return platform::jsonText(platform::Json{{"func", "serverinfo"}, {"isGlobal", "1"}, {"name", "communitiesserver"},
                                                 {"serverInfoAddress", communitiesServer}});
    if (has("getclouddata")) {
        if (has("SiteMapPageState"))
            return R"({"func":"getclouddata","isGlobal":"1","node_path":"MISC_Data/SiteMapPageState","result":"0","node_key":"SiteMapPageState","node_nameid":"0","node_desc":"1","node_exttype":"0","node_extinfo":"2"})";
        if (has("UserJobRole"))
            return R"({"func":"getclouddata","isGlobal":"1","node_path":"MISC_Data/UserJobRole","result":"0","node_key":"UserJobRole","node_nameid":"0","node_desc":"1","node_exttype":"0","node_extinfo":"E"})";
        return R"({"result":"1"})";
    }
    if (has("GETROLEPAGEDATA")) return R"({"func":"GETROLEPAGEDATA","nodekey":"RolePageCommand","nodevalue":""})";
    if (has("querydata")) {
        if (has("jobrole")) return R"({"func":"querydata","isGlobal":"1","name":"jobrole","value":"1"})";
        if (has("sessionid"))
            return R"({"func":"querydata","isGlobal":"1","name":"sessionid","value":"3c7a0e52b8d4f1a69e2b7c05d8a3f416"})";
        if (has("crmid")) return R"({"func":"querydata","isGlobal":"1","name":"crmid","value":"4702913"})";
        // An unknown query gets an empty text here and not the general reply at the end.
        return {};
    }
    if (has("webpageevent")) {
        if (has("portal")) return R"({"func":"webpageevent","name":"portal","isGlobal":"0","type":"end"})";
        if (has("ad")) return R"({"func":"webpageevent","name":"ad","isGlobal":"0","type":"init"})";
    }
    return R"({"result":"1"})";
}

bool callfuncAllowed(const std::string& operation) {
    // Messages, alerts and read-only questions; nothing that quits, touches files, writes user data
    // or sends mail.
    static const char* const kAllowed[] = {"alert:", "log:", "messageBox:", "messagebox:", "isTradeday:",
                                           "getTabManageMode:", "getCurrentColorScheme:", "getZoomstep:",
                                           "reloadPage:", "navigate:"};
    // The comparison is exact, with case and the closing colon, which is why both spellings of
    // messageBox are listed.
    for (const char* a : kAllowed)
        if (operation == a) return true;
    return false;
}

// Turns a page's request into a call on "cwindow", or no value if it is refused. Object and func
// must be strings, since other types read as empty and fail the test.
std::optional<CommonCall> callfuncRequest(const platform::Json& body) {
    if (!body.is_object()) return std::nullopt;
    auto text = [&](const char* key) -> std::string {
        auto it = body.find(key);
        return it != body.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const std::string object = text("object"), func = text("func");
    if (object != "cwindow" || func.empty()) return std::nullopt;
    // The func "alert" becomes the operation "alert:", the form used in the allowed list. A
    // missing param becomes JSON null.
    CommonCall c{func + ":", body.contains("param") ? body["param"] : platform::Json()};
    if (!callfuncAllowed(c.operation)) return std::nullopt;
    // Only web addresses and plain terminal pages: no other scheme, no page URL that carries script.
    if (c.operation == "navigate:" && (!c.param.is_string() || !webContentMayOpen(c.param.get<std::string>())))
        return std::nullopt;
    return c;
}

// Gives no value for anything JSON cannot hold. One such element fails the whole array or
// dictionary, so a caller does not receive a result with silent gaps.
std::optional<platform::Json> jsonOfValue(const platform::Value& v, int depth) {
    using platform::Value;
    // Bounds the recursion, so a container that holds itself ends in a refusal and not in a stack
    // overflow.
    if (depth > 256) return std::nullopt;
    switch (v.type()) {
        case Value::Type::Null:
            return platform::Json(nullptr);
        case Value::Type::Boolean:
            return platform::Json(v.boolValue());
        case Value::Type::Char:
        case Value::Type::Int:
            return platform::Json(v.longLongValue());
        case Value::Type::UInt:
            // Kept apart from the signed case so that values above the signed maximum stay intact.
            return platform::Json(v.unsignedLongLongValue());
        case Value::Type::Double:
            // JSON has no form for infinity or NaN.
            if (!std::isfinite(v.doubleValue())) return std::nullopt;
            return platform::Json(v.doubleValue());
        case Value::Type::String:
            return platform::Json(v.string());
        case Value::Type::Array: {
            platform::Json out = platform::Json::array();
            for (const Value& e : v.array()) {
                auto j = jsonOfValue(e, depth + 1);
                if (!j) return std::nullopt;
                out.push_back(std::move(*j));
            }
            return out;
        }
        case Value::Type::Dictionary: {
            platform::Json out = platform::Json::object();
            for (const auto& [key, e] : v.dictionary()) {
                auto j = jsonOfValue(e, depth + 1);
                if (!j) return std::nullopt;
                out[key] = std::move(*j);
            }
            return out;
        }
        case Value::Type::Object: {
            Value plain = v.plainValue();
            if (plain.isNil()) return std::nullopt;
            // Counts as a level too, so objects whose plain value is again an object also reach
            // the limit.
            return jsonOfValue(plain, depth + 1);
        }
        default:
            return std::nullopt;
    }
}

// Absent arguments and JSON null differ: the first gives "f()", the second "f(null)". An array is
// passed as one argument, as in "f([1,2])".
std::string callScriptText(const std::string& function, const std::optional<platform::Json>& arguments) {
    if (!arguments) return function + "()";
    return function + "(" + platform::jsonText(*arguments) + ")";
}

// The script sets one key handler on the window and its direct child frames. A frame of another
// origin throws when its document is touched, and the catch lets the loop go on. Keys typed in an
// INPUT and key code 27 are not passed on; others go to window.external.keydown as a character,
// and the event stops bubbling.
const std::string& keyScript() {
    static const std::string script = R"JS((function () {
  function zelk_iframe_keydown(e) {
    e = e || window.event;
    var code = e.keyCode || e.which || e.charCode;
    var el = e.target || e.srcElement;
    var tag = el && el.tagName ? el.tagName : "";
    window.external.log(tag);
    if (tag == "INPUT") { window.external.log("在INPUT中不调用键盘精灵。。。"); return; }
    window.external.log("web中调用键盘精灵。。。->" + code);
    if (code == 27) return;
    window.external.keydown(String.fromCharCode(code));
    if (window.event) window.event.cancelBubble = true;
    if (e.stopPropagation) e.stopPropagation();
  }
  window.zelk_iframe_keydown = zelk_iframe_keydown;
  var frames = [window];
  for (var i = 0; i < window.frames.length; i++) frames.push(window.frames[i]);
  for (var j = 0; j < frames.length; j++) {
    try { frames[j].document.onkeydown = zelk_iframe_keydown; } catch (err) {}
  }
})();)JS";
    return script;
}

// Builds the object that pages read as their context. Empty session values are left out, so a page
// finds no key instead of an empty text.
platform::Json contextObject(const SessionFacts& session, const std::string& innerUserId, const std::string& loginName,
                             double width, double height) {
    platform::Json s = platform::Json::object();
    if (!session.sessionId.empty()) s["sessionid"] = session.sessionId;
    if (!innerUserId.empty()) s["userinnerid"] = innerUserId;
    if (!loginName.empty()) s["loginname"] = loginName;
    // Sizes go out as text with six decimals, 800 as "800.000000". snprintf cuts off whatever
    // would not fit the buffer.
    char w[64], h[64];
    std::snprintf(w, sizeof w, "%f", width);
    std::snprintf(h, sizeof h, "%f", height);
    platform::Json servers = platform::Json::object();
    for (const auto& [name, address] : session.servers) servers[name] = address;
    return platform::Json{{"session", s}, {"window", {{"width", w}, {"height", h}}}, {"server", servers}};
}

// Both parts are lowercased, matching the lowercased location that contextUpdateScript compares
// with. Schemes other than http and https give an empty text.
std::string originOf(const std::string& url) {
    const std::string scheme = lower(url.substr(0, url.find("://")));
    if (scheme != "http" && scheme != "https") return {};
    const std::string host = authority(url);
    return host.empty() ? std::string() : scheme + "://" + host;
}

// The page checks its own origin when the script runs, so a page that has meanwhile moved to
// another site does not take the context. The origin is quoted as a JSON string, but contextJson
// goes in as it is and must already be valid JSON. An empty origin matches no page.
std::string contextUpdateScript(const std::string& contextJson, const std::string& origin) {
    return "(function () { if ((location.protocol + '//' + location.host).toLowerCase() !== " +
           platform::jsonText(platform::Json(origin)) + ") return; __zelk_ctx__.method.updateJS(" + contextJson + "); })();";
}

std::string errorPage(const std::string& failingUrl, const std::string& description) {
    // The texts are shown, never parsed: markup in them is escaped.
    auto escape = [](const std::string& t) {
        std::string out;
        // Going character by character keeps the "&" of a new entity from being escaped again.
        for (char c : t) {
            if (c == '<') out += "&lt;";
            else if (c == '>') out += "&gt;";
            else if (c == '&') out += "&amp;";
            else if (c == '"') out += "&quot;";
            else out += c;
        }
        return out;
    };
    return "<html><title>无法访问" + escape(failingUrl) +
           "</title><div style=\"text-align:center;\">加载时出了点问题!😭</div><div style=\"text-align:center;\">error: " +
           escape(description) + "</div></html>";
}

// Takes the name from the header first, then the suggested one. 'filename="a%20b.pdf"' gives "a
// b.pdf"; an unclosed quote counts as no name. The result may still hold path separators, which
// safeFileName tests for.
std::string downloadFileName(const std::string& contentDisposition, const std::string& suggested,
                             const std::string& responseUrl) {
    std::string name;
    if (size_t at = contentDisposition.find("filename="); at != std::string::npos) {
        std::string v = percentDecode(contentDisposition.substr(at + 9));
        if (!v.empty() && v[0] == '"') {
            size_t end = v.find('"', 1);
            v = end == std::string::npos ? std::string() : v.substr(1, end - 1);
        } else if (size_t semi = v.find(';'); semi != std::string::npos) {
            v = v.substr(0, semi);
        }
        name = trimBlanks(v);
    }
    if (name.empty()) name = percentDecode(suggested);
    if (name.find('?') != std::string::npos) {
        const size_t q = responseUrl.find('?');
        // Searches backwards from the question mark, so a slash inside the query is not taken for
        // the end of the path.
        const size_t slash = responseUrl.rfind('/', q == std::string::npos ? std::string::npos : q);
        if (slash != std::string::npos)
            name = percentDecode(responseUrl.substr(slash + 1, q == std::string::npos ? std::string::npos : q - slash - 1));
    }
    return name;
}

// Accepts a single path component. Two dots in a row are refused anywhere, so even "a..b" fails.
bool safeFileName(const std::string& name) {
    if (name.empty() || name == "." || name == ".." || name.find("..") != std::string::npos) return false;
    for (unsigned char c : name)
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    return true;
}

// Numbers the name until a free one is found: "a.pdf", "a (2).pdf", up to 9999, then an empty
// text. The file is not created, so the name is free only at the moment of the check.
std::string uniquePath(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    // Joining with an absolute name would drop the folder, so the name must be a plain file name.
    fs::path first = fs::path(folder) / name;
    // With an error code, exists reports trouble here instead of throwing.
    std::error_code ec;
    if (!fs::exists(first, ec)) return first.string();
    const fs::path p(name);
    // Only the last extension is split off: "a.tar.gz" becomes "a.tar (2).gz".
    const std::string stem = p.stem().string(), ext = p.extension().string();
    for (int n = 2; n < 10000; ++n) {
        fs::path candidate = fs::path(folder) / (stem + " (" + std::to_string(n) + ")" + ext);
        if (!fs::exists(candidate, ec)) return candidate.string();
    }
    return {};
}

// The MIME type goes first, and the file extension is consulted only when the type is not one of
// the three. The extension is compared with its case; an unknown one returns the MIME type itself.
std::string downloadTypeText(const std::string& mimeType, const std::string& fileName) {
    std::string kind;
    if (mimeType == "application/ms-word") kind = "doc";
    else if (mimeType == "application/ms-excel") kind = "xls";
    else if (mimeType == "application/pdf") kind = "pdf";
    else if (size_t dot = fileName.rfind('.'); dot != std::string::npos) kind = fileName.substr(dot + 1);
    if (kind == "doc") return "Microsoft Word 文档";
    if (kind == "xls") return "Microsoft Excel 文档";
    if (kind == "pdf") return "Adobe Acrobat Document";
    return mimeType;
}

// Compares the whole text, so a type followed by parameters does not match. PDF is not in this
// list although downloadTypeText names it.
bool isDownloadMime(const std::string& mimeType) {
    return mimeType == "application/octet-stream" || mimeType == "application/ms-excel" || mimeType == "application/ms-word";
}

}  // namespace webbridge

}  // namespace browser
