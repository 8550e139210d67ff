// The login servers shipped with the application (ZELKSERVERS.xml): looked up by index, name,
// identifier and display name; the leading `num` entries take part in the automatic choice.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace shell {

struct ZELoginServerItem {
    std::string ID, cnName, enName, serverName, isp, ip, port;

    static std::shared_ptr<ZELoginServerItem> initWithID(std::string id, std::string cn, std::string en,
                                                         std::string name, std::string isp, std::string ip,
                                                         std::string port);
    const std::string& getDisplayName() const;
};

class ZELoginServers {
  public:
    static constexpr const char* kFileName = "ZELKSERVERS.xml";

    // The shared list, read once from the resource folder.
    static ZELoginServers& defaultZELoginServers();

    // Appends the entries of a server-list file; a missing or malformed file adds nothing.
    void loadFile(const std::string& path);
    int64_t getCount() const { return static_cast<int64_t>(serverlist.size()); }
    int64_t getAutoSelectServerCount() const { return autoSelectServers; }
    std::shared_ptr<ZELoginServerItem> getLoginServerItemForIndex(int64_t index) const;
    int64_t getIndexOfItemWithDisplayName(const std::string& text) const;
    int64_t getIndexOfItemWithID(const std::string& text) const;
    int64_t getIndexOfItemWithName(const std::string& text) const;
    std::shared_ptr<ZELoginServerItem> getLoginServerItemWithName(const std::string& text) const;

    std::vector<std::shared_ptr<ZELoginServerItem>> serverlist;
    int64_t autoSelectServers = 0;
};

}  // namespace shell
