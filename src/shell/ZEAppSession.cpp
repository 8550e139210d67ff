/*
 * Holds named settings as child elements of one XML root, each with a value and a flag that says
 * whether it goes to disk. The constructor loads the shipped defaults, unserializeSessionInfo()
 * lays a saved store over them, and serializeSessionInfo() writes the flagged items through
 * SettingsSaver, which repeats a failed write later. Beside each store lies a last good copy that
 * readStore() turns to when the store does not parse. The open windows and tabs travel in the same
 * document, under one "windows" element.
 */
#include "shell/ZEAppSession.h"

#include <pugixml.hpp>

#include <cctype>
#include <cstdlib>
#include <sstream>

#include "login/ZESystemInfo.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"
#include "shell/ShellPaths.h"
#include "shell/SettingsSaver.h"
#include "shell/ShellState.h"

namespace shell {

namespace {

constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// Null stands for empty text, text that does not parse and a document without a root element, so
// callers need one test only.
std::unique_ptr<pugi::xml_document> ParseStore(const std::string& text) {
    auto doc = std::make_unique<pugi::xml_document>();
    if (text.empty() || !doc->load_string(text.c_str()) || !doc->document_element()) return nullptr;
    return doc;
}

// The first element of that name wins. With no document or no match the node is empty, which
// pugixml lets callers query without harm.
pugi::xml_node FindItem(const pugi::xml_document* doc, const std::string& name) {
    if (!doc) return {};
    for (pugi::xml_node n : doc->document_element().children())
        if (n.type() == pugi::node_element && name == n.name()) return n;
    return {};
}

bool IsTrueText(const char* text) {
    return platform::asciiEqualsIgnoreCase(text, "TRUE");
}

}  // namespace

// The resource folder is read at the first call, so setResourceFolder() has to come before it to
// affect these defaults.
std::shared_ptr<ZEAppSession> ZEAppSession::sharedSession() {
    // Lives until exit, as scripts may hold it.
    static auto* shared = new std::shared_ptr<ZEAppSession>(
        std::make_shared<ZEAppSession>(shell::resourceFolder() / "setting/appsession.xml",
                                       [] { return login::ZESystemInfo::getVersion(); }));
    return *shared;
}

ZEAppSession& ZEAppSession::defaultSession() {
    return *sharedSession();
}

// If the defaults are missing or do not parse, the document stays null and setSessionItem()
// refuses changes until unserializeSessionInfo() has made one.
ZEAppSession::ZEAppSession(const std::filesystem::path& defaultStore, std::function<std::string()> version)
    : version_(std::move(version)) {
    if (auto text = platform::readWholeFile(defaultStore)) xmlAppSessionInfo = ParseStore(*text);
}

// A kept write captures this object, so it must be dropped before the object goes.
ZEAppSession::~ZEAppSession() {
    SettingsSaver::shared().forget(this);
}

bool ZEAppSession::hasDocument() const {
    return xmlAppSessionInfo != nullptr;
}

// Bytes from 0x80 up pass, which lets UTF-8 names through without decoding them. "_tab-2" is
// accepted, "1st" fails on its first character, and "XmlData" fails because XML reserves that
// prefix in any letter case.
bool ZEAppSession::isItemName(const std::string& name) {
    if (name.empty()) return false;
    auto startChar = [](unsigned char c) { return std::isalpha(c) || c == '_' || c == ':' || c >= 0x80; };
    if (!startChar(static_cast<unsigned char>(name[0]))) return false;
    for (unsigned char c : name)
        if (!startChar(c) && !std::isdigit(c) && c != '-' && c != '.') return false;
    return !platform::asciiEqualsIgnoreCase(name.substr(0, 3), "xml");
}

bool ZEAppSession::setSessionItem(const std::string& name, const std::string& value, bool serialize) {
    // A name that cannot be an element would make the file unreadable at the next start.
    if (name.empty() || value.empty() || !xmlAppSessionInfo || !isItemName(name)) return false;
    pugi::xml_node item = FindItem(xmlAppSessionInfo.get(), name);
    if (!item) item = xmlAppSessionInfo->document_element().append_child(name.c_str());
    // Set in place (every security switch sets one): no attribute is freed and made again.
    auto attribute = [&](const char* key) {
        pugi::xml_attribute a = item.attribute(key);
        return a ? a : item.append_attribute(key);
    };
    attribute("value").set_value(value.c_str());
    attribute("serialize").set_value(serialize ? "TRUE" : "FALSE");
    ++changes_;
    return true;
}

// No result means either that the item is missing or that it has no value attribute; the overload
// below tells the two apart.
std::optional<std::string> ZEAppSession::getSessionItem(const std::string& name) const {
    if (name.empty()) return std::nullopt;
    pugi::xml_node item = FindItem(xmlAppSessionInfo.get(), name);
    if (!item || !item.attribute("value")) return std::nullopt;
    return std::string(item.attribute("value").value());
}

// Returns true with an empty value for an element that lacks the attribute, such as the "windows"
// element. The outputs are left untouched when the result is false.
bool ZEAppSession::getSessionItem(const std::string& name, std::optional<std::string>* value,
                                  bool* serialize) const {
    if (name.empty() || !value || !serialize) return false;
    pugi::xml_node item = FindItem(xmlAppSessionInfo.get(), name);
    if (!item) return false;
    *value =
        item.attribute("value") ? std::optional<std::string>(item.attribute("value").value()) : std::nullopt;
    // A missing flag counts as TRUE, the same reading serializedText() uses when it picks what to
    // write.
    pugi::xml_attribute s = item.attribute("serialize");
    *serialize = !s || IsTrueText(s.value());
    return true;
}

bool ZEAppSession::removeSessionItem(const std::string& name) {
    if (name.empty()) return false;
    if (!xmlAppSessionInfo) return true;
    // Counted even if no element turns out to have the name.
    ++changes_;
    pugi::xml_node root = xmlAppSessionInfo->document_element();
    for (pugi::xml_node n : root.children()) {
        if (name == n.name()) {
            root.remove_child(n);
            // The loop must not step on from a removed node, so one call removes one element at
            // most.
            break;
        }
    }
    return true;
}

// Works on a deep copy, so items flagged FALSE are left out of the text but stay in memory for the
// running session.
std::string ZEAppSession::serializedText() const {
    if (!xmlAppSessionInfo) return {};
    pugi::xml_document copy;
    copy.reset(*xmlAppSessionInfo);
    pugi::xml_node root = copy.document_element();
    // Set or replaced: a second version attribute would make the file unreadable.
    root.remove_attribute("version");
    // The string from version_() lives until the end of this statement, long enough for pugixml to
    // copy it.
    root.append_attribute("version") = version_ ? version_().c_str() : "";
    for (pugi::xml_node n = root.first_child(); n;) {
        // Taken first, because removing n would lose the way to its sibling.
        pugi::xml_node next = n.next_sibling();
        pugi::xml_attribute s = n.attribute("serialize");
        if (n.type() != pugi::node_element || (s && !IsTrueText(s.value()))) root.remove_child(n);
        n = next;
    }
    std::ostringstream out;
    // Printing the root node alone emits no declaration, so it is written by hand.
    out << kDeclaration;
    root.print(out, "  ", pugi::format_indent, pugi::encoding_utf8);
    return out.str();
}

std::string ZEAppSession::lastGoodPath(const std::string& path) {
    return path + ".last-good";
}

// Without a document there is nothing to write, and that counts as success. False means this try
// failed, though the save is kept for the retries.
bool ZEAppSession::serializeSessionInfo(const std::string& path) const {
    if (path.empty()) return false;
    if (!xmlAppSessionInfo) return true;
    // One that fails (a full disk) is tried again with what the store then holds.
    return SettingsSaver::shared().save(path, this, [this, path](std::string* error) { return writeStore(path, error); });
}

// The store itself decides the result; a failed last good copy is only logged. Because the copy is
// written second, a failure on the store leaves the earlier copy as it was.
bool ZEAppSession::writeStore(const std::string& path, std::string* error) const {
    // The user's settings are the user's alone (0600 in a closed folder).
    const std::string text = serializedText();
    if (!platform::writePrivateFileAtomically(path, text, error)) return false;
    // What was just written whole is the copy a damaged store falls back on.
    std::string lastGoodError;
    if (!platform::writePrivateFileAtomically(lastGoodPath(path), text, &lastGoodError))
        HXLOG("no last good copy of the session store: {}", lastGoodError);
    return true;
}

// Tries the store, then its last good copy, and returns null if neither parses or the store does
// not exist. A missing store does not fall back on the copy, so deleting the store brings the
// defaults back.
std::unique_ptr<pugi::xml_document> ZEAppSession::readStore(const std::string& path) {
    // A kill in the middle of a save left its temporary file: gone at the next load.
    const std::filesystem::path file(path);
    if (const size_t removed = platform::removeInterruptedWrites(file.parent_path()))
        HXLOG("{} temporary files of interrupted saves removed from {}", removed, file.parent_path().string());
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) return nullptr;
    auto text = platform::readWholeFile(file);
    if (auto store = text ? ParseStore(*text) : nullptr) return store;
    const std::string good = lastGoodPath(path);
    auto goodText = platform::readWholeFile(good);
    if (auto store = goodText ? ParseStore(*goodText) : nullptr) {
        HXLOG("the session store {} does not parse; its last good copy takes its place", path);
        std::string error;
        // Even if this write fails, the parsed copy is still returned and the session starts with
        // it.
        if (!platform::writePrivateFileAtomically(file, *goodText, &error))
            HXLOG("the session store is not restored: {}", error);
        return store;
    }
    // Kept aside for a look, out of the way of the next save.
    std::filesystem::rename(file, path + ".damaged", ec);
    HXLOG("the session store {} does not parse and has no good copy; set aside as {}.damaged, the defaults "
          "take its place",
          path, path);
    return nullptr;
}

bool ZEAppSession::isAppCompatible(const std::string& app, const std::string& saved) {
    return platform::versionsCompatible(app, saved);
}

// Merges into the saved document, then swaps it in whole. An item present in both keeps its saved
// value; one present only in memory is copied over. If the versions do not agree, the merged
// document is dropped and the one in memory stays, yet the result is still true.
bool ZEAppSession::unserializeSessionInfo(const std::string& path) {
    if (path.empty()) return false;
    ++changes_;
    {
        if (auto saved = readStore(path)) {
            pugi::xml_node root = saved->document_element();
            if (xmlAppSessionInfo) {
                for (pugi::xml_node d : xmlAppSessionInfo->document_element().children()) {
                    if (d.type() != pugi::node_element) continue;
                    bool present = false;
                    // Only elements count as present, matching what FindItem() can find.
                    for (pugi::xml_node n : root.children(d.name()))
                        present = present || n.type() == pugi::node_element;
                    if (!present) root.append_copy(d);
                }
            }
            if (isAppCompatible(version_ ? version_() : std::string(), root.attribute("version").value()))
                xmlAppSessionInfo = std::move(saved);
        }
    }
    // With neither defaults nor a usable store, an empty root is made so that items can be set and
    // saved.
    if (!xmlAppSessionInfo) {
        xmlAppSessionInfo = std::make_unique<pugi::xml_document>();
        xmlAppSessionInfo->append_child("appsession");
    }
    if (auto zone = getSessionItem("timeZone")) shell::state().CurrentTimeZone = *zone;
    return true;
}

void ZEAppSession::addWindowTabSerializeInfo(const std::vector<ZESavedWindow>& windows) {
    if (!xmlAppSessionInfo) return;
    ++changes_;
    // The old list goes first: findWindowTabSerializeInfo() returns nothing when it meets two
    // "windows" elements.
    removeSessionItem("windows");
    pugi::xml_node w = xmlAppSessionInfo->document_element().append_child("windows");
    w.append_attribute("serialize") = "TRUE";
    for (const ZESavedWindow& win : windows) {
        pugi::xml_node e = w.append_child("window");
        e.append_attribute("id") = win.id.c_str();
        e.append_attribute("frame") = win.frame.c_str();
        // Written only when set, so that reading it back can tell an absent value from an empty
        // one.
        if (win.active) e.append_attribute("active") = win.active->c_str();
        for (const ZESavedTab& t : win.tabs) {
            pugi::xml_node tab = e.append_child("tab");
            tab.append_attribute("id") = t.id.c_str();
            tab.append_attribute("type") = t.type.c_str();
            tab.append_attribute("title") = t.title.c_str();
            tab.append_attribute("url") = t.url.c_str();
            tab.append_attribute("showClose") = t.showClose ? "true" : "false";
            tab.append_attribute("isDockLocked") = t.isDockLocked ? "true" : "false";
            if (t.home) tab.append_attribute("home") = "true";
        }
    }
}

// No result means there is no "windows" element or more than one. A single element without windows
// gives an empty list instead.
std::optional<std::vector<ZESavedWindow>> ZEAppSession::findWindowTabSerializeInfo() const {
    if (!xmlAppSessionInfo) return std::nullopt;
    pugi::xml_node found;
    int count = 0;
    // The type test comes first, so only elements are counted, and the first one is remembered.
    for (pugi::xml_node n : xmlAppSessionInfo->document_element().children("windows"))
        if (n.type() == pugi::node_element && ++count == 1) found = n;
    if (count != 1) return std::nullopt;
    std::vector<ZESavedWindow> out;
    for (pugi::xml_node e : found.children("window")) {
        ZESavedWindow win;
        win.id = e.attribute("id").value();
        win.frame = e.attribute("frame").value();
        if (e.attribute("active")) win.active = e.attribute("active").value();
        for (pugi::xml_node t : e.children("tab")) {
            ZESavedTab tab;
            tab.id = t.attribute("id").value();
            tab.type = t.attribute("type").value();
            tab.title = t.attribute("title").value();
            tab.url = t.attribute("url").value();
            const char* close = t.attribute("showClose").value();
            // An absent showClose reads as true, while absent isDockLocked and home read as false.
            // These texts are matched in exact case, unlike the serialize flag.
            tab.showClose = !*close || std::string(close) == "true";
            tab.isDockLocked = std::string(t.attribute("isDockLocked").value()) == "true";
            tab.home = std::string(t.attribute("home").value()) == "true";
            win.tabs.push_back(std::move(tab));
        }
        out.push_back(std::move(win));
    }
    return out;
}

}  // namespace shell
