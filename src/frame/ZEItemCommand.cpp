/*
 * Turns the command XML into two lookups, one by numeric id and one by upper-cased shortcut, whose
 * entries share the same item objects. Queries go through loadIfNoExist, so the first one reads
 * the default file and later ones reuse the maps, while the explicit loaders replace the contents
 * of both. parserElement fills them by walking the whole tree. Apart from this, rewriteIndexPage
 * works on two files given to it: it builds a temporary name-to-id map and writes click attributes
 * into a page, without touching the loaded items.
 */
#include "frame/ZEItemCommand.h"

#include <algorithm>
#include <cctype>

#include "browser/ZEFileManager.h"
#include "platform/FileAccess.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"

namespace frame {

HX_CLASS(ZEItemData) {
    c.declare({
        property("itemid", &ZEItemData::itemid),
        property("URL", &ZEItemData::URL),
    });
}

HX_CLASS(ZEItemCommand) {
    c.declare({
        method("loadIfNoExist", &ZEItemCommand::loadIfNoExist),
        method("loadfromfile:", &ZEItemCommand::loadfromfile),
        method("geturl:", &ZEItemCommand::geturl),
        method("getCnName:", &ZEItemCommand::getCnName),
        method("getIDByShortcut:", &ZEItemCommand::getIDByShortcut),
        method("getShortCut:", &ZEItemCommand::getShortCut),
        method("getUrlByShortcut:", &ZEItemCommand::getUrlByShortcut),
        method("isurlexist:", &ZEItemCommand::isurlexist),
        method("makeclickevent", &ZEItemCommand::makeclickevent),
    });
}

namespace {

// The unsigned char parameter matters: std::toupper is undefined for negative values, which
// non-ASCII bytes would give where char is signed.
std::string upper(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::toupper(c); });
    return s;
}

std::string lowerItemCommand(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") + 1 - b);
}

// Inner empty pieces are kept but a trailing one is not: "a;;b;" gives "a", "" and "b", and an
// empty text gives no piece at all.
std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string piece; std::getline(in, piece, sep);) out.push_back(piece);
    return out;
}

// The integer reading of an id text: its leading digits (with a sign), 0 when none.
int64_t idOf(const std::string& text) {
    try {
        size_t used = 0;
        return std::stoll(text, &used);
    } catch (...) {
        // Text without leading digits and numbers beyond 64 bits both throw and end up here;
        // "12ab" does not throw and reads as 12.
        return 0;
    }
}

std::optional<std::string> readFile(const std::string& path) {
    return platform::readWholeFile(path);
}

void buildIdMap(const platform::XMLElement& node, std::map<std::string, std::string>& map) {
    if (lowerItemCommand(node.name()) == "command" && node.hasAttribute("id") && node.hasAttribute("name"))
        map[node.attribute("name")] = node.attribute("id");
    for (const auto& child : node.children()) buildIdMap(child, map);
}

// The first piece of a cell's text is skipped; in a later piece the part before ':' is the key.
// With F10 mapped to 12, the text "Name; F10:x" gets the click value "onitemclick(12)". Keys keep
// the spelling of the command file, so this match is case-sensitive, unlike the shortcut lookups.
void addClickEvent(platform::XMLElement node, const std::map<std::string, std::string>& map) {
    if (lowerItemCommand(node.name()) == "td" && node.attribute("celltype") == "multicol") {
        std::vector<std::string> pieces;
        for (const auto& p : split(node.text(), ';'))
            if (auto t = trim(p); !t.empty()) pieces.push_back(t);
        if (pieces.size() >= 2)
            for (size_t i = 1; i < pieces.size(); ++i) {
                // front() needs at least one piece, which holds because blank pieces were dropped
                // above.
                const auto it = map.find(split(pieces[i], ':').front());
                if (it != map.end() && !it->second.empty())
                    node.setAttribute("click", "onitemclick(" + it->second + ")");
            }
    }
    for (const auto& child : node.children()) addClickEvent(child, map);
}

}  // namespace

std::shared_ptr<ZEItemCommand> ZEItemCommand::getInstance() {
    static const auto shared = std::make_shared<ZEItemCommand>();
    return shared;
}

std::string ZEItemCommand::defaultFilePath() {
    auto folder = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("settingFolderPath");
    // "Base" and "base" are one folder: the resources keep it in lowerItemCommand case.
    return folder ? *folder + "/base/itemcommand.xml" : std::string();
}

void ZEItemCommand::loadIfNoExist() {
    if (byId_) return;
    // An engaged byId_ marks that loading was tried. Because it is set before the read, a missing
    // file leaves empty maps and is not read again on every lookup.
    byId_.emplace();
    byShortcut_.emplace();
    if (auto text = readFile(defaultFilePath())) loadfromtext(*text);
}

// A page names the file: it is read only as the file rule allows, and as it was checked.
void ZEItemCommand::loadfromfile(const std::string& path) {
    if (!byId_) return;
    // Clearing comes before the read, so a refused or unreadable file leaves no items rather than
    // the previous ones.
    byId_->clear();
    byShortcut_->clear();
    if (auto text = platform::FileAccess::readFile(path, "loadfromfile", platform::kMaxFileBytes))
        loadfromtext(*text);
}

void ZEItemCommand::loadfromtext(std::string_view text) {
    // Creating the maps here also counts as the first load: a later lookup will not replace this
    // text with the default file.
    if (!byId_) {
        byId_.emplace();
        byShortcut_.emplace();
    }
    byId_->clear();
    byShortcut_->clear();
    if (auto doc = platform::XMLDocument::parse(text)) parserElement(doc->root());
}

// An item with a url attribute enters the id map, and the shortcut map too if it has a name. One
// without a url enters the shortcut map alone, so getIDByShortcut can find it while the id map
// does not hold it. A later element with the same key replaces the earlier entry.
void ZEItemCommand::parserElement(const platform::XMLElement& node) {
    if (!node || !byId_) return;
    const std::string name = lowerItemCommand(node.name());
    if ((name == "command" || name == "item") && !node.attribute("id").empty()) {
        auto item = std::make_shared<ZEItemData>();
        item->itemid = idOf(node.attribute("id"));
        if (node.hasAttribute("chinese")) item->NameCN = node.attribute("chinese");
        if (node.hasAttribute("name")) item->Shortcut = upper(node.attribute("name"));
        if (node.hasAttribute("url")) {
            item->URL = node.attribute("url");
            (*byId_)[item->itemid] = item;
            if (item->Shortcut) {
                (*byShortcut_)[*item->Shortcut] = item;
                // Aliases are extra keys to the same object. Name "f10" with alias "zx" gives the
                // keys "F10" and "ZX", while item->Shortcut stays "F10", which is what getShortCut
                // returns whichever key it meets first.
                for (const auto& alias : node.children("alias"))
                    if (auto v = alias.attribute("value"); !v.empty()) (*byShortcut_)[upper(v)] = item;
            }
        } else if (item->Shortcut) {
            (*byShortcut_)[*item->Shortcut] = item;
        }
    }
    for (const auto& child : node.children()) parserElement(child);
}

std::string ZEItemCommand::geturl(int64_t id) {
    loadIfNoExist();
    auto it = byId_->find(id);
    return it == byId_->end() ? std::string() : it->second->URL;
}

// Compares path endings after cutting both texts at '?'. For "/x/etc/pages/a.xml" (18 characters)
// and an item file "etc/pages/a.xml" (15), the character at 18 - 15 - 1 = 2 is '/', so the item
// matches. Items without a Chinese name are passed over, and a later id may still answer.
std::optional<std::string> ZEItemCommand::getCnNameByPage(const std::string& pagePath) {
    loadIfNoExist();
    const std::string path = pagePath.substr(0, pagePath.find('?'));
    for (const auto& [id, item] : *byId_) {
        const std::string file = item->URL.substr(0, item->URL.find('?'));
        if (file.empty() || !item->NameCN || path.size() < file.size() || !path.ends_with(file)) continue;
        // Whole folder names only: "xetc/pages/a.xml" is not "etc/pages/a.xml".
        if (path.size() == file.size() || path[path.size() - file.size() - 1] == '/') return item->NameCN;
    }
    return std::nullopt;
}

// An unknown id gives a present but empty text; a known item without a chinese attribute gives
// nullopt.
std::optional<std::string> ZEItemCommand::getCnName(int64_t id) {
    loadIfNoExist();
    auto it = byId_->find(id);
    return it == byId_->end() ? std::optional<std::string>("") : it->second->NameCN;
}

std::vector<int64_t> ZEItemCommand::itemIds() {
    loadIfNoExist();
    std::vector<int64_t> ids;
    if (byId_)
        for (const auto& [id, item] : *byId_) ids.push_back(id);
    return ids;
}

// The key is upper-cased as it was when stored, so case does not matter. 0 stands for no shortcut
// given or none found.
int64_t ZEItemCommand::getIDByShortcut(const std::optional<std::string>& shortcut) {
    loadIfNoExist();
    if (!shortcut) return 0;
    auto it = byShortcut_->find(upper(*shortcut));
    return it == byShortcut_->end() ? 0 : it->second->itemid;
}

std::optional<std::string> ZEItemCommand::getShortCut(int64_t id) {
    loadIfNoExist();
    for (const auto& [key, item] : *byShortcut_)
        if (item->itemid == id) return item->Shortcut;
    return std::nullopt;
}

// The command file is parsed first, so the index page is not even read when there are no commands
// to apply. The result is also false when the final write fails.
bool ZEItemCommand::rewriteIndexPage(const std::string& commandsPath, const std::string& indexPath) {
    auto commandsText = readFile(commandsPath);
    auto commands = commandsText ? platform::XMLDocument::parse(*commandsText) : std::nullopt;
    if (!commands) return false;
    std::map<std::string, std::string> map;
    buildIdMap(commands->root(), map);
    auto indexText = readFile(indexPath);
    auto index = indexText ? platform::XMLDocument::parse(*indexText) : std::nullopt;
    // A page that does not parse stays as it was.
    if (!index) return false;
    addClickEvent(index->root(), map);
    return platform::writeFileAtomically(indexPath, index->toString(false));
}

void ZEItemCommand::makeclickevent() {
    // This uses the etc folder's copy of the command file, while lookups read the one in the
    // setting folder.
    auto etc = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("etcFolderPath");
    if (!etc) return;
    rewriteIndexPage(*etc + "/base/itemcommand.xml", *etc + "/pages/index/indexwss.xml");
}

}  // namespace frame
