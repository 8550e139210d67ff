#pragma once
// Slows password guessing without letting anyone delay another's login:
// - failures on a link put off that link's next check, by a delay that doubles with each failure;
// - failures on an account put off the answer to the next wrong password for it, from any link;
// - a right password from a link without failures is answered at once, whatever the account's
//   failures; no wait is longer than the ceiling.
// Every client shares 127.0.0.1, so the address says nothing about who guesses.
//
// Loop thread only.

#include <cstdint>
#include <string>
#include <unordered_map>

namespace dataserver {

class LoginThrottle {
  public:
    // What one link has failed; the link keeps it and it ends with the link.
    struct Link {
        int failures = 0;
        int64_t lastFailure = 0;
    };

    LoginThrottle(int64_t baseMs, int64_t maxMs) : m_baseMs(baseMs), m_maxMs(maxMs) {}

    // When (milliseconds, on the caller's clock) an attempt that came over the link at `nowMs` may be
    // checked.
    int64_t checkAt(const Link& link, int64_t nowMs) const;
    // When the answer to a checked attempt may go out: at once for a right password from a link that
    // has not failed; else after the delays the link's and the account's failures so far ask for.
    int64_t answerAt(const std::string& account, const Link& link, bool accepted, int64_t nowMs) const;
    void failed(const std::string& account, Link& link, int64_t nowMs);
    void succeeded(const std::string& account, Link& link);
    // The wait `failures` earlier failures put before the next attempt.
    int64_t delayOf(int failures) const;
    size_t accountsKept() const { return m_accounts.size(); }

    // Failures this long ago are forgotten.
    static constexpr int64_t kForgetMs = 15 * 60 * 1000;
    // Accounts whose failures are kept at most (names that are no account count too).
    static constexpr size_t kMaxAccounts = 4096;

  private:
    struct Account {
        int failures = 0;
        int64_t lastFailure = 0;
    };
    void prune(int64_t nowMs);

    int64_t m_baseMs;
    int64_t m_maxMs;
    std::unordered_map<std::string, Account> m_accounts;
};

}  // namespace dataserver
