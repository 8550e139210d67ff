/*
 * Keeps one process-wide map of data servers, rebuilt from each server-list answer that has rows
 * and keyed by lower-case name so that address lookups ignore ASCII case.
 */
#include "login/ZEServerListInfo.h"

#include <algorithm>

#include "connect/ZHFCTableBasePacket.h"

namespace login {

std::string ZELowerCase(std::string text) {
    // The explicit range leaves the bytes of multi-byte UTF-8 characters unchanged in any locale.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

ZEServerListInfo& ZEServerListInfo::getInstance() {
    static ZEServerListInfo instance;
    return instance;
}

bool ZEServerListInfo::doUpdateData(connection::ZHFCTableBasePacket* table) {
    if (!table || table->tbTotalRows == 0 || table->tbRows == 0) return false;
    // Cleared only after the row check, so an empty answer keeps the previous list.
    m_serverList.clear();
    for (int64_t i = 0; i < table->tbRows; ++i) {
        int64_t row = i;
        auto item = std::make_shared<ZEServerItem>();
        item->serverName = ZELowerCase(table->getDataStringAtRow(row, "ServerName", nullptr).value_or(""));
        item->serverPort = table->getDataStringAtRow(row, "Port", nullptr).value_or("");
        std::string address = table->getDataStringAtRow(row, "Address", nullptr).value_or("");
        // "host:8001" gives "host"; without a colon find returns npos and the whole text stays.
        item->serverAddress = address.substr(0, address.find(':'));
        // For rows with the same lower-cased name, the last one wins.
        m_serverList[item->serverName] = item;
    }
    return true;
}

std::shared_ptr<ZEServerItem> ZEServerListInfo::getServerByName(const std::string& name) const {
    // Keys are lower case, so a name with ASCII capitals finds nothing here.
    auto it = m_serverList.find(name);
    return it == m_serverList.end() ? nullptr : it->second;
}

std::string ZEServerListInfo::getServerAddressByName(const std::string& name) const {
    auto item = getServerByName(ZELowerCase(name));
    return item ? item->serverAddress : std::string();
}

}  // namespace login
