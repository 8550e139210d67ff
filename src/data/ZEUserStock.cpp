/*
 * Keeps one subscribed tree query running and turns its rows into named sectors with path-like
 * ids. defaultInstance creates the shared object, and start registers it as the query's callback
 * before running the query. An answer then reaches queryCallback, which goes through the rows and
 * tells the listener. getSectorAll builds a new list from the provider's current rows on every
 * call and, as a side effect, stores the id that mainSectorID returns.
 */
#include "data/ZEUserStock.h"

#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "platform/AppLog.h"
#include "platform/Text.h"

namespace data {

HX_CLASS(ZESectorInfo) {
    c.declare({
        property("sectorName", &ZESectorInfo::sectorName),
        property("sectorID", &ZESectorInfo::sectorID),
    });
}

HX_CLASS(ZEUserStock) {
    c.declare({
        method("queryCallback:withUpdateState:",
               [](ZEUserStock& s, const std::shared_ptr<platform::Object>& p, int64_t state) {
                   // An argument of another type casts to null, and the call is then dropped.
                   if (auto provider = std::dynamic_pointer_cast<ZEDataProvider>(p))
                       s.queryCallback(*provider, state);
               }),
        method("getSectorAll",
               [](ZEUserStock& s) {
                   platform::Value::Array out;
                   for (const auto& sector : s.getSectorAll()) out.push_back(platform::Value(sector));
                   return platform::Value(std::move(out));
               }),
        method("mainSectorID", [](const ZEUserStock& s) { return s.mainSectorID(); }),
    });
}

std::string ZESectorInfo::description() const { return "sector id:" + sectorID + "  name:" + sectorName; }

std::shared_ptr<ZEUserStock> ZEUserStock::defaultInstance() {
    static std::shared_ptr<ZEUserStock> shared = [] {
        // start calls shared_from_this, which needs an owning shared_ptr, so it can't move into
        // the constructor.
        auto s = std::make_shared<ZEUserStock>();
        s->start();
        return s;
    }();
    return shared;
}

void ZEUserStock::start() {
    sectorProvider_ = ZESDBManager::getSDBManager()->newDataProvider();
    if (!sectorProvider_) return;
    sectorProvider_->setName("user_stock");
    sectorProvider_->setSqlmodel(std::string(kQuery));
    sectorProvider_->setCallback(std::static_pointer_cast<ZEUserStock>(shared_from_this()));
    sectorProvider_->executeReader();
}

std::vector<std::shared_ptr<ZESectorInfo>> ZEUserStock::getSectorAll() {
    std::vector<std::shared_ptr<ZESectorInfo>> list;
    const ZEDataProvider* p = sectorProvider_.get();
    // No provider or no rows gives an empty list and leaves mainSectorID_ as it was.
    if (!p || p->numberOfRecord() <= 0) return list;
    ZEDataSession* session = ZEDataSession::instance();
    const std::string root = "'" + (session ? session->userInnerID() : std::string()) + "'/'0'";
    const int64_t first = p->firstRow();
    for (int64_t i = 0; i < p->numberOfRecord(); ++i) {
        const int64_t row = first + i;
        const std::string name = p->getStringValueAtRow(row, "NAME").value_or("");
        std::string path = p->getStringValueAtRow(row, "_path").value_or("");
        // Cuts the root and the slash after it by length alone. For user 42 the root '42'/'0' has
        // 8 characters, so the path '42'/'0'/'7' becomes '7'/ and a row with ID 9 gets '7'/'9'. A
        // path no longer than the root leaves just '9'.
        path = path.size() > root.size() ? path.substr(root.size() + 1) + "/" : std::string();
        const std::string id = p->getStringValueAtRow(row, "ID").value_or("");
        const std::string sectorId = id.empty() ? std::string() : path + "'" + id + "'";
        if (name.empty() || sectorId.empty()) {
            platform::AppLog::write("ZEUserStock", this, "getSectorAll",
                                    "自选股板块错误！！！name:" + name + " id:" + sectorId);
            continue;
        }
        auto sector = std::make_shared<ZESectorInfo>();
        sector->sectorName = name;
        sector->sectorID = sectorId;
        // The main sector goes to the front; the others keep the order of the rows.
        if (name == kMainSectorName) {
            mainSectorID_ = sectorId;
            list.insert(list.begin(), sector);
        } else {
            list.push_back(sector);
        }
    }
    return list;
}

std::set<std::string> ZEUserStock::findSectorByCode(const std::string& code) const {
    for (const auto& [id, provider] : sectorCode_) {
        if (!provider) continue;
        const int64_t first = provider->firstRow();
        for (int64_t i = 0; i < provider->numberOfRecord(); ++i)
            if (platform::asciiEqualsIgnoreCase(provider->getStringValueAtRow(first + i, "zelkcode").value_or(""), code))
                return {id};
    }
    return {};
}

void ZEUserStock::queryCallback(ZEDataProvider& provider, int64_t) {
    if (&provider != sectorProvider_.get()) return;
    // The returned list is dropped: the call is there to refresh mainSectorID_ before the listener
    // runs and may read it.
    getSectorAll();
    if (onSectorsChanged) onSectorsChanged();
}

}  // namespace data
