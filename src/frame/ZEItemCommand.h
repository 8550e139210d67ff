// The command items: every function a user opens by a shortcut, a command id or a menu entry (an id,
// a Chinese name, a page URL and shortcuts), read from itemcommand.xml of the setting folder on first
// lookup. Page scripts see it as "citemcommand". Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/XMLElement.h"
#include "platform/object/Object.h"

namespace frame {

class ZEItemData : public platform::Object {
    HX_OBJECT(platform::Object)
    int64_t itemid = 0;
    std::optional<std::string> NameCN;
    std::string URL;
    std::optional<std::string> Shortcut;
};

class ZEItemCommand : public platform::Object {
    HX_OBJECT(platform::Object)

    static std::shared_ptr<ZEItemCommand> getInstance();

    // Makes the maps and loads the default file, once.
    void loadIfNoExist();
    // Empties the maps and fills them from the file (nothing before the maps exist).
    void loadfromfile(const std::string& path);
    // The same from text (what a file holds).
    void loadfromtext(std::string_view text);
    void parserElement(const platform::XMLElement& node);

    std::string geturl(int64_t id);
    std::optional<std::string> getCnName(int64_t id);
    // The Chinese name of the first item (by id) whose page file is the one a page path names (query
    // parts left out; the path may be longer in front, as a loaded file's full path is); none when no
    // item opens that file.
    std::optional<std::string> getCnNameByPage(const std::string& pagePath);
    int64_t getIDByShortcut(const std::optional<std::string>& shortcut);
    std::optional<std::string> getShortCut(int64_t id);
    std::string getUrlByShortcut(const std::optional<std::string>& shortcut) {
        return geturl(getIDByShortcut(shortcut));
    }
    bool isurlexist(int64_t id) { return !geturl(id).empty(); }
    // Every item's id, ascending (the file loaded first).
    std::vector<int64_t> itemIds();

    // Rewrites the click handlers of the index page's multi-column cells to open commands by id. The
    // page is written (atomically) only when both files parsed.
    void makeclickevent();
    static bool rewriteIndexPage(const std::string& commandsPath, const std::string& indexPath);

    // The default file (the setting folder's base/itemcommand.xml).
    static std::string defaultFilePath();

  private:
    std::optional<std::map<int64_t, std::shared_ptr<ZEItemData>>> byId_;
    std::optional<std::map<std::string, std::shared_ptr<ZEItemData>>> byShortcut_;
};

}  // namespace frame
