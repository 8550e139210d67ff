/*
 * Holds the connection settings; the proxy setters and getters copy strings, so callers keep their
 * buffers.
 */
#include "net/IClientConfig.h"

#include "net/NetCatClient.h"

namespace HalvexBase {

IClientConfig::IClientConfig() : m_servers(std::make_unique<std::vector<std::string>>()) {}

IClientConfig::~IClientConfig() = default;

void IClientConfig::SetNetCat(uint8_t value) {
    m_netCat = value;
    GetNetCatClient().SetEnabled(value != 0);
}

bool IClientConfig::GetProxy(int& type, std::string& address, std::string& user,
                             std::string& password) const {
    // Type 0 hides any address or credentials still stored.
    if (m_proxyType == 0) return false;
    type = m_proxyType;
    address = m_proxyAddress;
    user = m_proxyUser;
    password = m_proxyPassword;
    return true;
}

bool IClientConfig::SetProxy(const int& type, const char* address, const char* user, const char* password) {
    // The unsigned cast rejects negative types with the same test: -1 becomes 4294967295, which is
    // above 2.
    if (static_cast<unsigned>(type) > 2) return false;
    m_proxyType = type;
    m_proxyAddress = address ? address : "";
    m_proxyUser = user ? user : "";
    m_proxyPassword = password ? password : "";
    return true;
}

}  // namespace HalvexBase
