/*
 * Turns a login or connection failure code into the text shown to the user by searching a fixed
 * table, and lets the server's words replace it where the code says too little.
 */
#include "connect/LoginErrorText.h"

#include <cstring>

namespace connection {

namespace {

struct CodeText {
    uint32_t code;
    const char* text;
};

constexpr CodeText kTexts[] = {
    {1, "用户不存在"},
    {2, "密码不正确"},
    {3, "帐户已被禁用"},
    {4, "帐户已过期"},
    {5, "未授权的登录模式"},
    {6, "未授权的登录站点"},
    {7, "未授权的终端类型"},
    {8, "未授权的登录机器"},
    {9, "未授权的IP地址"},
    {11, "集团帐号不允许登录手机终端"},
    {12, "终端版本已经过期"},
    {13, "错误的终端版本信息"},
    {19, "会话创建失败"},
    {20, "未知错误"},
    {21, "IZelk用户认证级别无效"},
    {22, "辅机登录需要验证码"},
    {23, "验证码生成失败"},
    {24, "验证码不匹配"},
    {25, "验证码过期"},
    {29, "无ZIM权限，无法进行IZELK辅机登录"},
    {30, "无izelk绑定的个人账号"},
    {31, "无手机绑定"},
    {50, "连接失败, 请检查网络"},
    {51, "会话过期"},
    {52, "连接超时"},
    {53, "服务器列表获取失败"},
    {255, "取消登录"},
    {622, "无效的izelk密码"},
};

}  // namespace

std::string LoginErrorText(uint32_t code) {
    for (const CodeText& t : kTexts)
        if (t.code == code) return t.text;
    return {};
}

// Code 2 keeps its own text whatever the server says, code 20 gives way to a server text, and code
// 10, which is not in the table, gives the server text or nothing.
std::string LoginFailureText(uint32_t code, const std::string& serverText) {
    constexpr uint32_t kUnknownError = 20;
    std::string text = LoginErrorText(code);
    if ((text.empty() || code == kUnknownError) && !serverText.empty()) return serverText;
    return text;
}

void LoginErrorText(uint32_t code, char* buffer) {
    std::string text = LoginErrorText(code);
    // At most 255 bytes, which leaves the last one for the terminator.
    size_t n = std::min(text.size(), kLoginErrorTextSize - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

}  // namespace connection
