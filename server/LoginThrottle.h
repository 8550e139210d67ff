#pragma once
// Slows password guessing: after failed logins, the next attempt on the same account or from the
// same address is checked only after a delay that doubles with each failure (up to a ceiling).
// Attempts that come early wait their turn, one delay apart; nothing here sleeps.
//
// Loop thread only.

#include <cstdint>
#include <map>
#include <string>

namespace dataserver {

class LoginThrottle {
  public:
    LoginThrottle(int64_t baseMs, int64_t maxMs) : m_baseMs(baseMs), m_maxMs(maxMs) {}

    // When (milliseconds, on the caller's clock) an attempt arriving `nowMs` may be checked; it takes
    // that turn, so the next early attempt waits one delay more.
    int64_t reserve(const std::string& account, const std::string& address, int64_t nowMs);
    void failed(const std::string& account, const std::string& address, int64_t nowMs);
    void succeeded(const std::string& account);
    // The delay the failures so far put before the next attempt.
    int64_t delayMs(const std::string& account, const std::string& address) const;

    // Failures this long ago are forgotten.
    static constexpr int64_t kForgetMs = 15 * 60 * 1000;

  private:
    struct Entry {
        int failures = 0;
        int64_t lastFailure = 0;
        int64_t notBefore = 0;  // the next attempt's earliest check
    };
    int64_t delayOf(int failures) const;
    Entry* find(std::map<std::string, Entry>& map, const std::string& key, int64_t nowMs);
    void prune(int64_t nowMs);

    int64_t m_baseMs;
    int64_t m_maxMs;
    std::map<std::string, Entry> m_accounts;
    std::map<std::string, Entry> m_addresses;
};

}  // namespace dataserver
