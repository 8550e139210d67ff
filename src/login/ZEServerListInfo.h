#pragma once
// The data servers by name, as the post-login server-list query delivers them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace connection { class ZHFCTableBasePacket; }

namespace login {

class ZEServerItem {
  public:
    std::string serverName;  // lower case
    std::string serverAddress;
    std::string serverPort;
    int64_t serverID = 0;
    std::string serverDescription;
};

class ZEServerListInfo {
  public:
    static ZEServerListInfo& getInstance();

    // Replaces the whole list by the table's rows; false (list kept) for a table without rows.
    bool doUpdateData(connection::ZHFCTableBasePacket* table);
    // Looked up exactly as passed.
    std::shared_ptr<ZEServerItem> getServerByName(const std::string& name) const;
    // Looked up lower-cased; the empty text when there is none.
    std::string getServerAddressByName(const std::string& name) const;
    const std::map<std::string, std::shared_ptr<ZEServerItem>>& getServerList() const { return m_serverList; }
    int64_t getServerCount() const { return static_cast<int64_t>(m_serverList.size()); }
    void clear() { m_serverList.clear(); }

  private:
    std::map<std::string, std::shared_ptr<ZEServerItem>> m_serverList;
};

// ASCII letters folded to lower case.
std::string ZELowerCase(std::string text);

}  // namespace login
