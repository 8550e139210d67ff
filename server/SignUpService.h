#pragma once
// Sign-up and password reset: a verification code per mobile number, sent (here: written to the log)
// on request and checked once by the registration that follows. Thread-safe.

#include <cstdint>
#include <mutex>
#include <random>
#include <string>
#include <unordered_map>

#include "login/LoginCodec.h"

namespace dataserver {

class LoginStore;

class SignUpService {
  public:
    struct Reply {
        int32_t code = 0;  // verification code: 1 sent, 0 refused; registration: 1 done, 0 refused
        std::string message;
    };
    // A code lives this long, answers this many wrong tries, and a new one waits this long.
    static constexpr int64_t kCodeLifeMs = 10 * 60 * 1000;
    static constexpr int kMaxTries = 5;
    static constexpr int64_t kResendMs = 60 * 1000;
    static constexpr size_t kMaxCodes = 4096;

    Reply requestCode(const std::string& mobile, int64_t nowMs);
    Reply registerUser(const login::RegisterFields& fields, int64_t nowMs, LoginStore& logins);
    // The code last sent to the number ("" for none): the server's log holds it too.
    std::string codeFor(const std::string& mobile) const;
    // A mobile number: 5 to 20 digits.
    static bool ValidMobile(const std::string& mobile);

  private:
    struct Code {
        std::string digits;
        int64_t issuedMs = 0;
        int tries = 0;
    };
    void prune(int64_t nowMs);

    mutable std::mutex m_mutex;
    std::unordered_map<std::string, Code> m_codes;
    std::mt19937 m_random{std::random_device{}()};
};

}  // namespace dataserver
