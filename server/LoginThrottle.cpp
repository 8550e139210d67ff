#include "LoginThrottle.h"

#include <algorithm>

namespace dataserver {

namespace {

constexpr size_t kPruneFrom = 4096;  // entries of each map before the forgotten ones are dropped

}  // namespace

int64_t LoginThrottle::delayOf(int failures) const {
    if (failures <= 0 || m_baseMs <= 0) return 0;
    int64_t d = m_baseMs;
    for (int i = 1; i < failures && d < m_maxMs; ++i) d *= 2;
    return std::min(d, m_maxMs);
}

LoginThrottle::Entry* LoginThrottle::find(std::map<std::string, Entry>& map, const std::string& key,
                                          int64_t nowMs) {
    auto it = map.find(key);
    if (it == map.end()) return nullptr;
    if (nowMs - it->second.lastFailure > kForgetMs && it->second.notBefore <= nowMs) {
        map.erase(it);
        return nullptr;
    }
    return &it->second;
}

int64_t LoginThrottle::reserve(const std::string& account, const std::string& address, int64_t nowMs) {
    Entry* a = find(m_accounts, account, nowMs);
    Entry* b = find(m_addresses, address, nowMs);
    int64_t slot = nowMs;
    for (Entry* e : {a, b})
        if (e) slot = std::max(slot, e->notBefore);
    // Taken as if it fails too: a run of early guesses is spread out, not checked at once.
    for (Entry* e : {a, b})
        if (e) e->notBefore = slot + delayOf(e->failures);
    return slot;
}

void LoginThrottle::failed(const std::string& account, const std::string& address, int64_t nowMs) {
    prune(nowMs);
    for (auto* map : {&m_accounts, &m_addresses}) {
        Entry& e = (*map)[map == &m_accounts ? account : address];
        ++e.failures;
        e.lastFailure = nowMs;
        e.notBefore = std::max(e.notBefore, nowMs + delayOf(e.failures));
    }
}

void LoginThrottle::succeeded(const std::string& account) { m_accounts.erase(account); }

int64_t LoginThrottle::delayMs(const std::string& account, const std::string& address) const {
    int failures = 0;
    if (auto it = m_accounts.find(account); it != m_accounts.end()) failures = it->second.failures;
    if (auto it = m_addresses.find(address); it != m_addresses.end())
        failures = std::max(failures, it->second.failures);
    return delayOf(failures);
}

void LoginThrottle::prune(int64_t nowMs) {
    for (auto* map : {&m_accounts, &m_addresses}) {
        if (map->size() < kPruneFrom) continue;
        std::erase_if(*map, [&](const auto& item) {
            return nowMs - item.second.lastFailure > kForgetMs && item.second.notBefore <= nowMs;
        });
    }
}

}  // namespace dataserver
