/*
 * Reads the list of login servers from an XML file and answers lookups in it by position, display
 * name, ID or server name. The shared list is loaded at its first use. Searches by text give an
 * index, or -1 when nothing matches, and getLoginServerItemForIndex turns an index into the item
 * or null.
 */
#include "shell/ZELoginServers.h"

#include <pugixml.hpp>

#include "shell/ShellPaths.h"

namespace shell {

// The parameters are all strings, so the compiler would not notice two of them swapped; loadFile
// has to pass them in this order.
std::shared_ptr<ZELoginServerItem> ZELoginServerItem::initWithID(std::string id, std::string cn, std::string en,
                                                                 std::string name, std::string isp,
                                                                 std::string ip, std::string port) {
    auto item = std::make_shared<ZELoginServerItem>();
    *item = {std::move(id), std::move(cn), std::move(en), std::move(name), std::move(isp), std::move(ip),
             std::move(port)};
    return item;
}

// The terminal runs with the Chinese interface, so the display name is the Chinese one.
const std::string& ZELoginServerItem::getDisplayName() const { return cnName; }

// Allocated once and not deleted, so references to it stay valid until the process ends.
ZELoginServers& ZELoginServers::defaultZELoginServers() {
    static ZELoginServers* shared = [] {
        auto* s = new ZELoginServers;
        s->loadFile((shell::resourceFolder() / "setting" / kFileName).string());
        return s;
    }();
    return *shared;
}

// Appends to serverlist without clearing it, so loading a second file adds its servers. A file
// that cannot be read or parsed changes nothing and is not reported.
void ZELoginServers::loadFile(const std::string& path) {
    pugi::xml_document doc;
    if (!doc.load_file(path.c_str())) return;
    pugi::xml_node root = doc.document_element();
    if (!root) return;
    autoSelectServers = root.attribute("num").as_llong(0);
    for (pugi::xml_node child : root.children()) {
        std::string name = child.attribute("Name").as_string();
        // An entry without a Name is skipped and takes up no index; other missing attributes
        // become empty strings.
        if (name.empty()) continue;
        serverlist.push_back(ZELoginServerItem::initWithID(
            child.attribute("ID").as_string(), child.attribute("cnName").as_string(),
            child.attribute("enName").as_string(), name, child.attribute("isp").as_string(),
            child.attribute("ip").as_string(), child.attribute("port").as_string()));
    }
}

std::shared_ptr<ZELoginServerItem> ZELoginServers::getLoginServerItemForIndex(int64_t index) const {
    if (index < 0 || index >= getCount()) return nullptr;
    return serverlist[static_cast<size_t>(index)];
}

namespace {
// Linear search where the first match wins, so of two servers with the same text the later one is
// reachable by index alone.
template <typename Get>
int64_t IndexWhere(const std::vector<std::shared_ptr<ZELoginServerItem>>& list, const std::string& text, Get get) {
    for (size_t i = 0; i < list.size(); ++i)
        if (get(*list[i]) == text) return static_cast<int64_t>(i);
    return -1;
}
}  // namespace

int64_t ZELoginServers::getIndexOfItemWithDisplayName(const std::string& text) const {
    return IndexWhere(serverlist, text, [](const ZELoginServerItem& i) { return i.getDisplayName(); });
}
int64_t ZELoginServers::getIndexOfItemWithID(const std::string& text) const {
    return IndexWhere(serverlist, text, [](const ZELoginServerItem& i) { return i.ID; });
}
int64_t ZELoginServers::getIndexOfItemWithName(const std::string& text) const {
    return IndexWhere(serverlist, text, [](const ZELoginServerItem& i) { return i.serverName; });
}
// Needs no test for a failed search: the -1 it gives is out of range and comes back as null.
std::shared_ptr<ZELoginServerItem> ZELoginServers::getLoginServerItemWithName(const std::string& text) const {
    return getLoginServerItemForIndex(getIndexOfItemWithName(text));
}

}  // namespace shell
