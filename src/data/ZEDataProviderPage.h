// What a data provider asks of the objects around it, apart so that widgets can offer it without
// pulling in the provider.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace data {

// What a provider asks of the page its owner sits on: the page's latency and its request gate.
class ZEDataProviderPage {
  public:
    virtual ~ZEDataProviderPage() = default;
    virtual int64_t latency() const = 0;
    virtual bool isAllowRequest() const = 0;
    virtual void setIsAllowRequest(bool allow) = 0;
    // Opens the gate again and commits the page's query engine.
    virtual void CommitPageGroupRequest() = 0;
};

// An owner (a widget) that sits on a page; owners without one are plain objects.
class ZEDataProviderOwner {
  public:
    virtual ~ZEDataProviderOwner() = default;
    virtual std::shared_ptr<ZEDataProviderPage> providerPage() = 0;
};

// The binding record a property or data binding registers as the context of its observation.
class ZEProviderBinding {
  public:
    virtual ~ZEProviderBinding() = default;
    virtual std::string destPath() const = 0;  // data bindings: the provider's key path
    virtual std::string srcProp() const = 0;
    virtual std::string destProp() const = 0;
    virtual bool isTwoWay() const = 0;
    // Set while a two-way binding's own write echoes back.
    virtual bool changed() const = 0;
    virtual void setChanged(bool changed) = 0;
};

}  // namespace data
