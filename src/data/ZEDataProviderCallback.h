// What a data provider asks of the widget or service it serves, and tells it.
#pragma once

#include <cstdint>
#include <string>

namespace platform {
class Value;
}

namespace data {

class ZEDataProvider;

// The widget or service a provider asks before a request and tells of its answers. Each call has the
// provider's own default, what a callback that wants nothing of that step gets.
class ZEDataProviderCallback {
  public:
    virtual ~ZEDataProviderCallback() = default;
    // Before a request (also an upload's): the callback may set the provider's parameters and rows;
    // false sends nothing.
    virtual bool setSqlParameter(ZEDataProvider& provider) {
        (void)provider;
        return true;
    }
    // A bound value changed the provider's parameter `name` (before the provider asks again).
    virtual void parameterChanged(ZEDataProvider& provider, const std::string& name, const platform::Value& value,
                                  const platform::Value& old) {
        (void)provider, (void)name, (void)value, (void)old;
    }
    // False: the request is made ready but not sent (the page sends its group of requests together).
    virtual bool queryIsAllowRequestState() { return true; }
    // Each answer (an error too), once the provider's sources have it.
    virtual void queryCallback(ZEDataProvider& provider, int64_t updateState) { (void)provider, (void)updateState; }
};

}  // namespace data
