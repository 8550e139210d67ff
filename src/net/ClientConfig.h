/*
 * Declares a configuration that differs from IClientConfig only in how it is filled: from one host
 * and port or from a ready list of servers, each with or without a proxy record. Callers can use
 * the factory functions and hold just the interface.
 */
#pragma once

#include "net/IClientConfig.h"

namespace HalvexBase {

// The terminal's form: one receive, one send and one application thread, no priority threads.
class ClientConfig : public IClientConfig {
  public:
    ClientConfig(const char* host, int port);
    ClientConfig(const char* host, int port, const ProxyRecord* proxy);
    explicit ClientConfig(const std::vector<std::string>& servers);
    ClientConfig(const std::vector<std::string>& servers, const ProxyRecord* proxy);

  private:
    void setTerminalDefaults();
    // Runs last in the proxy constructors; null leaves the proxy members untouched.
    void copyProxy(const ProxyRecord* proxy);
};

std::shared_ptr<IClientConfig> CreateClientConfig(const char* host, int port);
std::shared_ptr<IClientConfig> CreateProxyClientConfig(const char* host, int port, const ProxyRecord* proxy);
std::shared_ptr<IClientConfig> CreateClientConfig(const std::vector<std::string>& servers);
std::shared_ptr<IClientConfig> CreateProxyClientConfig(const std::vector<std::string>& servers,
                                                       const ProxyRecord* proxy);

}  // namespace HalvexBase
