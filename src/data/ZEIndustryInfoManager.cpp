/*
 * Resolves a security code to its industry record and passes that record to the targets that asked
 * for it. A known code is answered at once from the map. Otherwise the request is parked as a
 * callback and its code joins a queue that is worked off one lookup at a time. Each answer stores
 * the record, calls the parked targets and starts the next queued code. A code for which no
 * industry was found is not remembered, so a later request looks it up again.
 */
#include "data/ZEIndustryInfoManager.h"

#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "platform/AppLog.h"
#include "platform/Text.h"

namespace data {

HX_CLASS(ZEIndustryInfo) {
    c.declare({
        property("zelkcode", &ZEIndustryInfo::zelkcode),
        property("zelktype", &ZEIndustryInfo::zelktype),
        property("zelkcode_industry", &ZEIndustryInfo::zelkcode_industry),
        property("name_industry", &ZEIndustryInfo::name_industry),
    });
}

HX_CLASS(ZEIndustryCallback) {
    c.declare({
        property("zelkcode", &ZEIndustryCallback::zelkcode),
        property("selector", &ZEIndustryCallback::selector),
    });
}

HX_CLASS(ZEIndustryInfoManager) {
    c.declare({
        method("getIndustry:zelktype:withTarget:withSelector:",
               [](ZEIndustryInfoManager& m, const std::string& code, const std::string& type,
                  const std::shared_ptr<platform::Object>& target,
                  const std::string& selector) { m.getIndustry(code, type, target, selector); }),
        method("getIndustryInfo:",
               [](const ZEIndustryInfoManager& m, const std::string& code) {
                   // This reads the cache only: an unknown code gives a null value and starts no
                   // lookup.
                   auto info = m.getIndustryInfo(code);
                   return info ? platform::Value(info) : platform::Value::null();
               }),
    });
}

std::shared_ptr<ZEIndustryInfoManager> ZEIndustryInfoManager::getInstance() {
    static auto shared = [] {
        auto m = std::make_shared<ZEIndustryInfoManager>();
        m->lookup = lookupIn(ZESDBManager::getSDBManager());
        return m;
    }();
    return shared;
}

// The returned function shares ownership of the registry, so the registry lives at least as long
// as the lookup that uses it.
ZEIndustryInfoManager::Lookup ZEIndustryInfoManager::lookupIn(std::shared_ptr<ZESDBManager> registry) {
    return [registry](const std::string& code, std::function<void(const std::string&, const std::string&)> done) {
        if (registry) findIndustryWithZelkcode(*registry, code, std::move(done));
    };
}

void ZEIndustryInfoManager::findIndustryWithZelkcode(ZESDBManager& registry, const std::string& code,
                                                     std::function<void(const std::string&, const std::string&)> done) {
    auto provider = registry.dataProviderForKey("find_industry_sdb");
    // The provider does not ask without a code; its completion would then wait for another code's answer.
    if (!provider || code.empty()) {
        done("", "");
        return;
    }
    // Only the question is put in upper case. The caller's spelling stays the key for the cache
    // and the callbacks, so "sh1" is asked as "SH1" but stored under "sh1".
    provider->setSQLModelParamValue(platform::Value(platform::asciiUppercase(code)), "zelkcode");
    // Both the reader's callback and the fallback at the end need the completion, so they share
    // one copy of it.
    auto shared =
        std::make_shared<std::function<void(const std::string&, const std::string&)>>(std::move(done));
    const bool asked = provider->executeReaderWithCallback([shared](ZEDataProvider& p) {
        // Two empty strings mean "no industry"; answered() recognises this by the empty industry
        // code.
        if (p.numberOfRecord() <= 0) {
            (*shared)("", "");
            return;
        }
        const int64_t row = p.firstRow();
        (*shared)(p.getStringValueAtRow(row, "thematiccode").value_or(""),
                  p.getStringValueAtRow(row, "thematicname").value_or(""));
    });
    // A question that could not be put is answered with nothing at once, so no lookup waits for it.
    if (!asked) (*shared)("", "");
}

void ZEIndustryInfoManager::getIndustry(const std::string& code, const std::string& type,
                                        const std::shared_ptr<platform::Object>& target, const std::string& selector) {
    // A cached record is delivered before this method returns, and no callback is parked. The
    // record keeps the type of the request that led to its lookup, even if this request names
    // another one.
    if (auto cached = getIndustryInfo(code)) {
        if (target) {
            const platform::Value args[] = {platform::Value(cached)};
            target->performSelector(selector, args);
        }
        return;
    }
    // Parked before the lookup starts, because a lookup may answer before it returns and
    // signalCallback must then find the request.
    addCallback(std::make_shared<ZEIndustryCallback>(code, target, selector));
    if (!lookup) return;
    // The first answer of a code serves every request waiting for it: one lookup per code.
    if (!pendingType_.emplace(code, type).second) return;
    queued_.push_back(code);
    lookUpNext();
}

// The code is moved from the queue to running_ before the lookup is called, since answered()
// accepts only the code held there and may run during the call. The manager must be owned by a
// shared_ptr for shared_from_this to work.
void ZEIndustryInfoManager::lookUpNext() {
    if (running_ || queued_.empty() || !lookup) return;
    running_ = queued_.front();
    queued_.pop_front();
    // A weak reference, so an open lookup does not keep the manager alive; an answer that arrives
    // after its end is dropped.
    std::weak_ptr<ZEIndustryInfoManager> self =
        std::static_pointer_cast<ZEIndustryInfoManager>(shared_from_this());
    lookup(*running_, [self, code = *running_](const std::string& industryCode, const std::string& name) {
        if (auto manager = self.lock()) manager->answered(code, industryCode, name);
    });
}

void ZEIndustryInfoManager::answered(const std::string& code, const std::string& industryCode,
                                     const std::string& name) {
    if (running_ != code) return;  // not the lookup under way: answered already
    // The running and pending marks are cleared before any target is called. A target that asks
    // for another code from inside its call can therefore start that lookup itself, and the
    // lookUpNext at the end then finds one running and returns.
    running_.reset();
    auto pending = pendingType_.find(code);
    const std::string type = pending == pendingType_.end() ? std::string() : pending->second;
    if (pending != pendingType_.end()) pendingType_.erase(pending);
    // Without an industry the waiting targets are dropped and not called.
    if (industryCode.empty()) {
        removeCallback(code);
    } else {
        auto info = std::make_shared<ZEIndustryInfo>(code, type, industryCode, name);
        // Stored before the targets are called, so one that asks again for this code is served
        // from the cache.
        addIndustryInfo(info);
        signalCallback(info);
        platform::AppLog::write("ZEIndustryInfoManager", this,
                                "getIndustry:zelktype:withTarget:withSelector:",
                                "ZEIndustryInfoManager getIndustry zelkcode= " + code +
                                    ", industry_zelkcode = " + industryCode + ", industry_name = " + name);
    }
    lookUpNext();
}

std::shared_ptr<ZEIndustryInfo> ZEIndustryInfoManager::getIndustryInfo(const std::string& code) const {
    auto it = dictIndustry_.find(code);
    return it == dictIndustry_.end() ? nullptr : it->second;
}

void ZEIndustryInfoManager::addIndustryInfo(const std::shared_ptr<ZEIndustryInfo>& info) {
    if (info) dictIndustry_[info->zelkcode] = info;
}

void ZEIndustryInfoManager::addCallback(const std::shared_ptr<ZEIndustryCallback>& callback) {
    if (!callback || callback->zelkcode.empty()) return;
    // A second request with the same code and target is ignored even if its selector differs: the
    // first selector stays.
    auto target = callback->target.lock();
    for (const auto& waiting : arrCallback_)
        if (waiting->zelkcode == callback->zelkcode && waiting->target.lock() == target) return;
    arrCallback_.push_back(callback);
}

void ZEIndustryInfoManager::removeCallback(const std::string& code) {
    std::erase_if(arrCallback_, [&](const auto& c) { return c->zelkcode == code; });
}

void ZEIndustryInfoManager::signalCallback(const std::shared_ptr<ZEIndustryInfo>& info) {
    if (!info) return;
    // Taken out first: a target may ask again from inside its call.
    std::vector<std::shared_ptr<ZEIndustryCallback>> due;
    // Walking from the back keeps the remaining indexes valid while entries are erased. It also
    // reverses the order of calls: requests parked as A, B, C are called as C, B, A.
    for (size_t i = arrCallback_.size(); i-- > 0;) {
        if (arrCallback_[i]->zelkcode != info->zelkcode) continue;
        due.push_back(arrCallback_[i]);
        arrCallback_.erase(arrCallback_.begin() + static_cast<std::ptrdiff_t>(i));
    }
    const platform::Value args[] = {platform::Value(info)};
    // Targets are held weakly, so one that has gone by now is skipped.
    for (const auto& c : due)
        if (auto target = c->target.lock()) target->performSelector(c->selector, args);
}

}  // namespace data
