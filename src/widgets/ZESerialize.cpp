// Saved view state: the file of a page, its document and the version rule. The walks over the widget
// tree and the change baselines are in ZESerializeWalk.cpp.
#include "widgets/ZESerialize.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "data/SystemLog.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"

namespace widgets {

using platform::View;
using platform::XMLDocument;
using platform::XMLElement;

HX_CLASS(ZEFieldSerializeInfo) {
    c.declare({
        property("name", &ZEFieldSerializeInfo::name),
        property("width", &ZEFieldSerializeInfo::width),
        property("hidden", &ZEFieldSerializeInfo::hidden),
        property("xmlField", &ZEFieldSerializeInfo::xmlField),
    });
}

namespace {

// Borrowed, not owned: whoever installs the file manager keeps it alive. While this is null,
// serializeFolder gives none and switchFilePath returns paths unchanged.
ZESerializeFiles* g_files = nullptr;
// The class's log lines name this as their object.
const char kClassTag = 0;

void log(std::string_view method, const std::string& text) {
    platform::AppLog::write("ZESerialize", &kClassTag, method, text);
}

std::string nameOfSerialize(const View& view) { return viewName(view).value_or("(null)"); }

// The local shared pointer is dropped on return, so the result is borrowed and stays valid only
// while another owner holds the page. Null for a view that is no widget or has no such page.
ZESerializePage* pageOfSerialize(View& view) {
    auto* widget = dynamic_cast<ZEUIView*>(&view);
    if (!widget) return nullptr;
    auto page = widget->page();
    return dynamic_cast<ZESerializePage*>(page.get());
}

// The version written for the view's page: its own, else "1.0".
std::string savedVersion(View& view) {
    ZESerializePage* page = pageOfSerialize(view);
    std::optional<std::string> version = page ? page->pageVersion() : std::nullopt;
    return version && !version->empty() ? *version : "1.0";
}

// Keeps empty parts, so there is at least one entry: "" gives one empty part, "1." two and "2.2.0"
// three. The parts point into the caller's text, which must outlive them.
std::vector<std::string_view> splitAtDots(std::string_view text) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        parts.push_back(text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) return parts;
        start = dot + 1;
    }
}

// Needs at least two parts; later ones do not count. Parts compare as numbers, not text: "2.10"
// gives 2000010 and ranks above "2.9" with 2000009, while "2.2.0" equals "2.2".
int64_t versionValue(const std::vector<std::string_view>& parts) {
    // Each part is its leading decimal integer, 0 when it has none.
    return static_cast<int64_t>(platform::intValue(parts[0])) * 1000000 + platform::intValue(parts[1]);
}

// ---- element names

bool isNameStart(uint32_t c) {
    // These are the name start ranges of XML 1.0 without ":", which isNameChar thereby refuses
    // too.
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6) ||
           (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D) ||
           (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F) ||
           (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF) ||
           (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

// ":" is a name character to XML, but a namespace prefix to every reader that checks them.
bool isNameChar(uint32_t c) {
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 ||
           (c >= 0x300 && c <= 0x36F) || (c >= 0x203F && c <= 0x2040);
}

// One UTF-8 sequence at i: its code point and length; length 1 and no code point for a bad byte.
std::pair<std::optional<uint32_t>, size_t> decodeUtf8(std::string_view s, size_t i) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    // A length of 0 marks a byte that cannot lead a sequence: a continuation byte, 0xC0, 0xC1, or
    // anything above 0xF4.
    size_t len = b0 >= 0xF0 && b0 <= 0xF4 ? 4 : b0 >= 0xE0 && b0 < 0xF0 ? 3 : b0 >= 0xC2 && b0 < 0xE0 ? 2 : 0;
    if (len == 0 || i + len > s.size()) return {std::nullopt, 1};
    uint32_t c = len == 2 ? b0 & 0x1F : len == 3 ? b0 & 0x0F : b0 & 0x07;
    for (size_t k = 1; k < len; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {std::nullopt, 1};
        // Each continuation byte adds six bits: E4 B8 AD starts as 0x4, becomes 0x138 and ends as
        // U+4E2D.
        c = (c << 6) | (b & 0x3F);
    }
    const uint32_t minimum = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
    // Overlong forms, surrogates and values past U+10FFFF count as bad bytes. E0 80 80 decodes to
    // 0, below the three-byte minimum of 0x800, so its first byte is reported alone.
    if (c < minimum || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {std::nullopt, 1};
    return {c, len};
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f'); }

// An escape "_x" + 2, 4 or 8 hex digits + "_" at i: its digit count, else 0.
size_t escapeDigitsAt(std::string_view s, size_t i) {
    if (s.substr(i, 2) != "_x") return 0;
    // At most one length can match, because the closing "_" is not a hex digit: "_x4E2D_" gives 4.
    for (size_t digits : {8u, 4u, 2u}) {
        if (i + 2 + digits >= s.size() || s[i + 2 + digits] != '_') continue;
        if (std::all_of(s.begin() + static_cast<ptrdiff_t>(i + 2), s.begin() + static_cast<ptrdiff_t>(i + 2 + digits), isHex))
            return digits;
    }
    return 0;
}

bool needsEscaping(std::string_view id) {
    for (size_t i = 0; i < id.size();) {
        auto [c, len] = decodeUtf8(id, i);
        // An id that is already a valid name still needs escaping when it contains something like
        // "_x0041_", since idForElementName would otherwise read that back as "A". An empty id
        // needs none and stays empty.
        if (!c || !(i == 0 ? isNameStart(*c) : isNameChar(*c)) || escapeDigitsAt(id, i)) return true;
        i += len;
    }
    return false;
}

}  // namespace

ZESerializeFiles* ZESerializeFiles::instance() { return g_files; }
void ZESerializeFiles::setInstance(ZESerializeFiles* files) { g_files = files; }

std::optional<std::string> ZESerialize::serializeFolder() {
    ZESerializeFiles* files = ZESerializeFiles::instance();
    std::optional<std::string> user = files ? files->currentUsersPath() : std::nullopt;
    if (!user || user->empty()) return std::nullopt;
    return (std::filesystem::path(*user) / "serialize").string();
}

// Flattens what follows the serialize folder into one file name. With the folder "/u/serialize",
// "/u/serialize/a/b.xml" becomes "/u/serialize/_a_b.xml"; a path outside the folder is returned as
// it is. Apply it once per path: a second pass would add another "_". Saving and restoring both
// come through here, so they agree on the file.
std::string ZESerialize::switchFilePath(const std::string& path) {
    std::optional<std::string> folder = serializeFolder();
    if (!folder) return path;
    size_t at = path.find(*folder);
    if (at == std::string::npos) return path;
    std::string rest = path.substr(at + folder->size());
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // The leading separator has to go as well: joining a rest that still began with "/" would
    // discard the folder.
    std::replace(rest.begin(), rest.end(), '/', '_');
    return (std::filesystem::path(*folder) / rest).string();
}

std::string ZESerialize::elementNameForId(std::string_view id) {
    if (!needsEscaping(id)) return std::string(id);
    std::string out;
    for (size_t i = 0; i < id.size();) {
        auto [c, len] = decodeUtf8(id, i);
        if (!c) {
            // Two digits are kept for raw bytes that are not valid UTF-8, so that idForElementName
            // can tell them from code points and restore the same byte.
            out += fmt::format("_x{:02X}_", static_cast<unsigned char>(id[i]));
        } else if ((*c == '_' && i + 1 < id.size() && id[i + 1] == 'x') || !(i == 0 ? isNameStart(*c) : isNameChar(*c))) {
            // "a b" becomes "a_x0020_b" and "1st" becomes "_x0031_st". Once an id is escaped at
            // all, each "_" before an "x" is written as "_x005F_", so no text of the id can pass
            // for an escape.
            out += *c > 0xFFFF ? fmt::format("_x{:08X}_", *c) : fmt::format("_x{:04X}_", *c);
        } else {
            out.append(id.substr(i, len));
        }
        i += len;
    }
    return out;
}

std::string ZESerialize::idForElementName(std::string_view name) {
    std::string out;
    for (size_t i = 0; i < name.size();) {
        size_t digits = escapeDigitsAt(name, i);
        if (!digits) {
            out += name[i++];
            continue;
        }
        // The digits start after "_x". Two of them give back one raw byte; four or eight give a
        // code point, capped at U+10FFFF because eight digits can hold more.
        uint32_t c = static_cast<uint32_t>(std::strtoul(std::string(name.substr(i + 2, digits)).c_str(), nullptr, 16));
        if (digits == 2) out += static_cast<char>(c);
        else platform::appendUtf8(out, std::min<uint32_t>(c, 0x10FFFF));
        // The 3 covers "_x" and the closing "_".
        i += digits + 3;
    }
    return out;
}

std::string ZESerialize::convertLayoutAttributeToString(int64_t attribute) {
    switch (attribute) {
        case 1: return "left";
        case 2: return "right";
        case 3: return "top";
        case 4: return "bottom";
        case 5: return "leading";
        case 6: return "trailing";
        case 7: return "width";
        case 8: return "height";
        // The same text stands in a saved constraint for a missing second item.
        default: return "null";
    }
}

int64_t ZESerialize::convertStringToLayoutAttribute(std::string_view text) {
    // "left" and "right" were never read back; stored files rely on that.
    if (text == "top") return 3;
    if (text == "leading") return 5;
    if (text == "bottom") return 4;
    if (text == "trailing") return 6;
    if (text == "width") return 7;
    if (text == "height") return 8;
    // "null" and unknown texts read as 0. As a first attribute that makes the restore skip the
    // constraint, since it accepts only 7 and 8; as a second attribute it goes with having no
    // second item.
    return 0;
}

std::optional<std::string> ZESerialize::convertLayoutRelationToString(int64_t relation) {
    switch (relation) {
        case 0: return "equal";
        case 1: return "greaterThanOrEqual";
        case -1: return "lessThanOrEqual";
        default: return std::nullopt;
    }
}

int64_t ZESerialize::convertStringToLayoutRelation(std::string_view text) {
    if (text == "lessThanOrEqual") return -1;
    if (text == "greaterThanOrEqual") return 1;
    // Unknown or empty text counts as equal, so such a saved constraint still passes the restore's
    // test for equal relations.
    return 0;
}

// Saved state may be newer than the page but not older: a page at "2.1" refuses a file at "2.0",
// while a page at "2.0" takes a file at "2.1". The file's version is judged first, so a malformed
// one is refused even when there is no page version to compare.
ZESerialize::VersionCheck ZESerialize::checkPageVersion(View& view, const std::optional<std::string>& fileVersion) {
    const std::string head = fmt::format("view：{}，序列化版本", nameOfSerialize(view));
    if (!fileVersion || fileVersion->empty()) return {false, head + "不兼容: 序列化文件版本号不存在"};
    const std::string& fv = *fileVersion;
    std::vector<std::string_view> fileParts = splitAtDots(fv);
    // Two three-part versions are let through by their exact text; any other must have two parts.
    // This also guarantees versionValue the two parts it reads.
    if (fv != "2.2.0" && fv != "1.2.0" && fileParts.size() != 2)
        return {false, head + fmt::format("不兼容: 序列号版本‘{}’格式不对", fv)};
    auto* widget = dynamic_cast<ZEUIView*>(&view);
    if (!widget || !widget->page()) return {true, head + "兼容"};
    ZESerializePage* page = pageOfSerialize(view);
    std::optional<std::string> pv = page ? page->pageVersion() : std::nullopt;
    // Without a page version there is nothing to rank against, so a well-formed file version is
    // enough.
    if (!pv || pv->empty()) return {true, head + "兼容: 页面文件版本号不存在"};
    std::vector<std::string_view> pageParts = splitAtDots(*pv);
    if (pageParts.size() != 2) return {false, head + fmt::format("不兼容: 页面版本‘{}’格式不对", *pv)};
    if (versionValue(pageParts) > versionValue(fileParts))
        return {false, head + fmt::format("不兼容: 页面版本{} > 序列号版本{}", *pv, fv)};
    return {true, head + "兼容"};
}

bool ZESerialize::isPageCompatible(View& view, const std::optional<std::string>& fileVersion) {
    VersionCheck check = checkPageVersion(view, fileVersion);
    log("isPageCompatible:withSerializeFile:", check.line);
    return check.compatible;
}

void ZESerialize::serializeForView(View& view, const std::string& path) {
    static constexpr std::string_view kMethod = "serializeForView:withPath:";
    if (path.empty()) {
        log(kMethod, "序列化路径错误: (null)");
        return;
    }
    XMLDocument doc;
    XMLElement root = doc.setRoot("serialize");
    root.setAttribute("view", viewName(view).value_or(""));
    root.setAttribute("version", savedVersion(view));
    // The walk appends elements only for views with something to write. The file is saved even if
    // there are none, so state that has returned to the page file's values replaces what was saved
    // earlier.
    serializeForView(view, root);
    const std::string file = switchFilePath(path);
    std::string error;
    // Written aside and renamed: a crash or a full disk leaves the previous file whole.
    if (!doc.save(file, &error)) {
        log(kMethod, fmt::format("序列化失败: {} -> {}: {}", nameOfSerialize(view), file, error));
        return;
    }
    log(kMethod, fmt::format("序列化: {} -> {}", nameOfSerialize(view), file));
}

void ZESerialize::unSerializeForView(View& view, const std::string& path) {
    static constexpr std::string_view kMethod = "unSerializeForView:withPath:";
    // Later saves compare against the state the page file built, before anything saved is applied.
    cacheSerializeParams(view);
    // A page that keeps no state (a login page, an embedded list) has no path: nothing to read.
    if (path.empty()) return;
    const std::string file = switchFilePath(path);
    // No saved state yet is the common case (a page opened the first time), not a damaged file.
    std::error_code missing;
    // The error code form does not throw; a path that cannot be examined is treated like one with
    // no saved state.
    if (!std::filesystem::exists(file, missing)) {
        log(kMethod, fmt::format("无保存状态: {}", file));
        return;
    }
    std::string error;
    std::optional<XMLDocument> doc = XMLDocument::load(file, &error);
    if (!doc) {
        data::ZESystemLog(fmt::format("xml文件 file://{} 解析错误:{}", file, error));
        return;
    }
    XMLElement root = doc->root();
    if (!root) return;
    std::optional<std::string> version;
    // A missing attribute stays none, which the version rule refuses just as it does an empty one.
    if (root.hasAttribute("version")) version = root.attribute("version");
    if (!isPageCompatible(view, version)) {
        log(kMethod, fmt::format("view：{}，序列化版本不兼容: {}", nameOfSerialize(view), version.value_or("(null)")));
        return;
    }
    // The baselines remain those taken at the start, so a restored value still differs from its
    // baseline and the next save writes it again.
    unSerializeForView(view, root);
    log(kMethod, fmt::format("反序列化完成: {} -> {}", nameOfSerialize(view), path));
}

void ZESerialize::serializeSideBarPage(View& page) {
    ZESerializePage* p = dynamic_cast<ZESerializePage*>(&page);
    // All three must hold: the view is a page that can keep state, the page allows saving now, and
    // it carries this one name. Other pages are left alone without a log line.
    if (!p || !p->canSerialize() || viewName(page) != "rightpopupview") return;
    std::optional<std::string> folder = serializeFolder();
    if (!folder) return;
    // The path goes through switchFilePath like any other, so the file on disk is named
    // "_slidebarpage_serialize.xml".
    serializeForView(page, (std::filesystem::path(*folder) / "slidebarpage_serialize.xml").string());
}

}  // namespace widgets
