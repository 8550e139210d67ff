/*
 * Turns counted failures into times to wait for and caps the attempts on each account. Nothing
 * here sleeps or reads a clock: the caller passes the time in, holds attempts and answers back
 * until the times returned, and reports outcomes through failed and succeeded. Link failures live
 * in the caller's Link, account failures and the cap in two separate maps.
 */
#include "LoginThrottle.h"

#include <algorithm>

namespace dataserver {

int64_t LoginThrottle::delayOf(int failures) const {
    if (failures <= 0 || m_baseMs <= 0) return 0;
    int64_t d = m_baseMs;
    // With a base of 1000 and a ceiling of 5000, failures 1 to 4 give 1000, 2000, 4000 and 5000.
    // Stopping at the ceiling keeps a long run of failures from overflowing.
    for (int i = 1; i < failures && d < m_maxMs; ++i) d *= 2;
    return std::min(d, m_maxMs);
}

int64_t LoginThrottle::checkAt(const Link& link, int64_t nowMs) const {
    if (link.failures == 0) return nowMs;
    // Never further off than the ceiling, whatever the clock did meanwhile.
    return std::clamp(link.lastFailure + delayOf(link.failures), nowMs, nowMs + m_maxMs);
}

int64_t LoginThrottle::answerAt(const std::string& account, const Link& link, bool accepted,
                                int64_t nowMs) const {
    if (accepted && link.failures == 0) return nowMs;
    int64_t at = checkAt(link, nowMs);
    if (!accepted) {
        auto it = m_accounts.find(account);
        if (it != m_accounts.end() && nowMs - it->second.lastFailure <= kForgetMs)
            at = std::max(at, it->second.lastFailure + delayOf(it->second.failures));
    }
    return std::clamp(at, nowMs, nowMs + m_maxMs);
}

void LoginThrottle::failed(const std::string& account, Link& link, int64_t nowMs) {
    ++link.failures;
    link.lastFailure = nowMs;
    prune(nowMs);
    auto it = m_accounts.find(account);
    if (it == m_accounts.end()) {
        if (m_accounts.size() >= kMaxAccounts) return;  // a flood of names: the links still slow down
        it = m_accounts.emplace(account, Account{}).first;
    } else if (nowMs - it->second.lastFailure > kForgetMs) {
        it->second.failures = 0;
    }
    ++it->second.failures;
    it->second.lastFailure = nowMs;
}

void LoginThrottle::succeeded(const std::string& account, Link& link) {
    link = Link{};
    m_accounts.erase(account);
}

void LoginThrottle::prune(int64_t nowMs) {
    if (m_accounts.size() < kMaxAccounts) return;
    std::erase_if(m_accounts, [&](const auto& item) { return nowMs - item.second.lastFailure > kForgetMs; });
}

bool LoginThrottle::admit(const std::string& account, int64_t nowMs) {
    if (m_attempts <= 0 || m_windowMs <= 0) return true;
    // Ten attempts per 60000 ms cost 6000 each: ten at once push the spent time 60000 ahead, the
    // eleventh would reach 66000 and is refused, and 6000 ms later one fits again.
    const int64_t each = std::max<int64_t>(m_windowMs / m_attempts, 1);
    auto it = m_spentUntil.find(account);
    if (it == m_spentUntil.end() && m_spentUntil.size() >= kMaxAccounts)
        std::erase_if(m_spentUntil, [&](const auto& item) { return item.second <= nowMs; });
    int64_t* spent = &m_sharedSpentUntil;
    if (it != m_spentUntil.end())
        spent = &it->second;
    else if (m_spentUntil.size() < kMaxAccounts)
        spent = &m_spentUntil.emplace(account, nowMs).first->second;
    const int64_t from = std::max(*spent, nowMs);
    // Spent this far ahead: every attempt of the window is taken.
    if (from + each - nowMs > each * m_attempts) return false;
    *spent = from + each;
    return true;
}

}  // namespace dataserver
