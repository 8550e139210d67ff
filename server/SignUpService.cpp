/*
 * Issues one-time codes per mobile number and spends them on sign-up or password reset.
 * requestCode puts a code into the in-memory map m_codes; registerUser takes it out and only then
 * turns to the login store. The map is shared under m_mutex, and the caller supplies the clock as
 * nowMs, so both calls must use the same time base.
 */
#include "SignUpService.h"

#include <algorithm>

#include "LoginStore.h"
#include "net/NetLog.h"

namespace dataserver {

bool SignUpService::ValidMobile(const std::string& mobile) {
    return mobile.size() >= 5 && mobile.size() <= 20 &&
           std::all_of(mobile.begin(), mobile.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Call with m_mutex held. A code aged exactly kCodeLifeMs still counts; one millisecond more drops
// it.
void SignUpService::prune(int64_t nowMs) {
    for (auto it = m_codes.begin(); it != m_codes.end();) {
        if (nowMs - it->second.issuedMs > kCodeLifeMs)
            it = m_codes.erase(it);
        else
            ++it;
    }
}

SignUpService::Reply SignUpService::requestCode(const std::string& mobile, int64_t nowMs) {
    if (!ValidMobile(mobile)) return {0, "手机号码格式不正确"};
    std::lock_guard<std::mutex> lock(m_mutex);
    prune(nowMs);
    auto it = m_codes.find(mobile);
    if (it != m_codes.end() && nowMs - it->second.issuedMs < kResendMs)
        return {0, "验证码已发送，请稍后再试"};
    // The limit refuses new numbers only: a number already in the map overwrites its own entry, so
    // the map does not grow.
    if (it == m_codes.end() && m_codes.size() >= kMaxCodes) return {0, "请求过多，请稍后再试"};
    Code& code = m_codes[mobile];
    // The remainder is 0 to 899999, so the code runs from 100000 to 999999: six digits, no leading
    // zero.
    code.digits = std::to_string(100000 + m_random() % 900000);
    code.issuedMs = nowMs;
    code.tries = 0;
    HXNET_LOG_INFO("dataserver: verification code for %s: %s", mobile.c_str(), code.digits.c_str());
    return {1, "验证码已发送至" + mobile};
}

SignUpService::Reply SignUpService::registerUser(const login::RegisterFields& f, int64_t nowMs,
                                                 LoginStore& logins) {
    if (f.mode != "1" && f.mode != "2") return {0, "请求类型不正确"};
    if (!ValidMobile(f.mobile)) return {0, "手机号码格式不正确"};
    if (f.password.empty()) return {0, "密码不能为空"};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        prune(nowMs);
        auto it = m_codes.find(f.mobile);
        if (it == m_codes.end()) return {0, "验证码不正确或已过期，请重新获取"};
        if (it->second.digits != f.verifyCode) {
            // Guessing ends with the code.
            if (++it->second.tries >= kMaxTries) m_codes.erase(it);
            return {0, "验证码不正确"};
        }
        // A matching code is spent here, before the account checks, so a refusal below needs a new
        // code. The lock ends with this block and is not held during the store's calls.
        m_codes.erase(it);
    }
    const bool exists = logins.hasUser(f.mobile);
    if (f.mode == "1" && exists) return {0, "该手机号已注册"};
    if (f.mode == "2" && !exists) return {0, "该手机号尚未注册"};
    std::string error;
    if (!logins.addUser(f.mobile, f.password, 0, error)) {
        HXNET_LOG_WARN("dataserver: can't store the account %s: %s", f.mobile.c_str(), error.c_str());
        return {0, "服务暂不可用，请稍后再试"};
    }
    HXNET_LOG_INFO("dataserver: %s %s", f.mode == "1" ? "signed up" : "password reset for", f.mobile.c_str());
    return {1, ""};
}

std::string SignUpService::codeFor(const std::string& mobile) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_codes.find(mobile);
    return it == m_codes.end() ? std::string() : it->second.digits;
}

}  // namespace dataserver
