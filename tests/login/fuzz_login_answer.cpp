// The login decoders take whatever the network brings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "login/LoginCodec.h"
#include "login/ZESession.h"

// Runs the same bytes through both stateless decoders and a fresh session, ignoring what they
// return, so that a finding shows as a crash or sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    login::LoginAnswer answer;
    login::LoginRequestFields request;
    std::string error;
    login::DecodeLoginAnswer(data, size, answer, error);
    login::DecodeLoginRequest(data, size, request, error);
    login::ZESession session;
    std::string info;
    session.loginAuthDecode(data, size, info);
    return 0;
}
