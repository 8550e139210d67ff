/*
 * Fills a client configuration with the thread settings, a server list and optional proxy details.
 * The public constructors all pass through setTerminalDefaults before the servers are stored; the
 * proxy variants delegate to the plain ones and copy the proxy record afterwards. The factory
 * functions hand the result out as a shared IClientConfig.
 */
#include "net/ClientConfig.h"

#include <cstring>

namespace HalvexBase {

namespace {

// The record's fields are fixed arrays; a missing NUL must not run past them.
std::string FieldText(const char* field, size_t size) {
    // strnlen stops at the first NUL or at size, so text filling the whole array is taken
    // complete.
    return std::string(field, strnlen(field, size));
}

}  // namespace

// A null host counts as empty text: port 443 then gives the entry ":443", while "host" gives
// "host:443".
ClientConfig::ClientConfig(const char* host, int port) {
    setTerminalDefaults();
    // The address is formed without a length limit: a long host is kept whole, never cut.
    m_servers->push_back(std::string(host ? host : "") + ":" + std::to_string(port));
}

ClientConfig::ClientConfig(const char* host, int port, const ProxyRecord* proxy) : ClientConfig(host, port) {
    copyProxy(proxy);
}

ClientConfig::ClientConfig(const std::vector<std::string>& servers) {
    setTerminalDefaults();
    *m_servers = servers;
}

ClientConfig::ClientConfig(const std::vector<std::string>& servers, const ProxyRecord* proxy)
    : ClientConfig(servers) {
    copyProxy(proxy);
}

void ClientConfig::setTerminalDefaults() {
    m_recvThreads = 1;
    m_sendThreads = 1;
    m_appThreads = 1;
    m_extraThreads = false;
}

void ClientConfig::copyProxy(const ProxyRecord* proxy) {
    // Without a record the proxy members keep the values they had after construction.
    if (!proxy) return;
    m_proxyType = proxy->type;
    m_proxyAddress = FieldText(proxy->address, sizeof(proxy->address));
    m_proxyUser = FieldText(proxy->user, sizeof(proxy->user));
    m_proxyPassword = FieldText(proxy->password, sizeof(proxy->password));
}

std::shared_ptr<IClientConfig> CreateClientConfig(const char* host, int port) {
    return std::make_shared<ClientConfig>(host, port);
}

std::shared_ptr<IClientConfig> CreateProxyClientConfig(const char* host, int port, const ProxyRecord* proxy) {
    return std::make_shared<ClientConfig>(host, port, proxy);
}

std::shared_ptr<IClientConfig> CreateClientConfig(const std::vector<std::string>& servers) {
    return std::make_shared<ClientConfig>(servers);
}

std::shared_ptr<IClientConfig> CreateProxyClientConfig(const std::vector<std::string>& servers,
                                                       const ProxyRecord* proxy) {
    return std::make_shared<ClientConfig>(servers, proxy);
}

}  // namespace HalvexBase
