// The user's watch-list sectors (the folders of the user's own security lists), from a subscribed
// tree query over the user's watch-list table; the main sector "我的自选股" comes first.
#pragma once

#include "data/ZEDataProviderCallback.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace data {

class ZEDataProvider;

class ZESectorInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    std::string sectorName;
    // Its tree path below the user's root, then its own id, each quoted and joined by "/".
    std::string sectorID;
    std::string description() const override;
};

class ZEUserStock : public platform::Object, public ZEDataProviderCallback {
    HX_OBJECT(platform::Object)

    static constexpr const char* kMainSectorName = "我的自选股";
    static constexpr const char* kQuery =
        "tree * from userdb.user/watchlist/watchlist fixed '{_UserInnerID}'/'0' expand all latency(1000)";

    // The application's service, made (and its query started) on first use after login.
    static std::shared_ptr<ZEUserStock> defaultInstance();
    // Makes the provider and starts it.
    void start();

    std::vector<std::shared_ptr<ZESectorInfo>> getSectorAll();
    std::set<std::string> findSectorByCode(const std::string& code) const;
    void queryCallback(ZEDataProvider& provider, int64_t state) override;
    const std::string& mainSectorID() const { return mainSectorID_; }
    std::shared_ptr<ZEDataProvider> sectorProvider() const { return sectorProvider_; }
    // Called after each answer that recomputed the list (for whoever shows sectors).
    std::function<void()> onSectorsChanged;

  private:
    std::shared_ptr<ZEDataProvider> sectorProvider_;
    std::map<std::string, std::shared_ptr<ZEDataProvider>> sectorCode_;
    std::string mainSectorID_;
};

}  // namespace data
