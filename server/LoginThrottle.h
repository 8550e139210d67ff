#pragma once
// Slows password guessing without letting anyone delay another's login:
// - failures on a link put off that link's next check, by a delay that doubles with each failure;
// - failures on an account put off the answer to the next wrong password for it, from any link;
// - a right password from a link without failures is answered at once, whatever the account's
//   failures; no wait is longer than the ceiling;
// - attempts on an account from machines it never logged in from are capped per unit of time, all links
//   together (the server answers the excess "try later" unchecked), so that many links guess no faster
//   than one; the caller lets a machine the account logged in from before pass by.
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

    // `attempts` per `windowMs` on one account (0: no cap).
    LoginThrottle(int64_t baseMs, int64_t maxMs, int attempts = 0, int64_t windowMs = 60'000)
        : m_baseMs(baseMs), m_maxMs(maxMs), m_attempts(attempts), m_windowMs(windowMs) {}

    // Takes one attempt on the account at `nowMs` from the cap; false when the cap has none left. The
    // attempts come back evenly over the window, `attempts` of them at most.
    bool admit(const std::string& account, int64_t nowMs);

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
    int m_attempts;
    int64_t m_windowMs;
    std::unordered_map<std::string, Account> m_accounts;
    // Per account, the time its cap is spent up to (full again once it is past); names beyond
    // kMaxAccounts share the last one.
    std::unordered_map<std::string, int64_t> m_spentUntil;
    int64_t m_sharedSpentUntil = 0;
};

}  // namespace dataserver
