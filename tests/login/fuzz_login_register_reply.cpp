// Sign-up and reset replies (and the requests the server reads) take whatever the network brings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "login/LoginCodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string error;
    for (int16_t type : {login::kVerifyCodeReplyType, login::kRegisterReplyType}) {
        login::RegisterReply reply;
        if (login::DecodeRegisterReply(data, size, type, reply, error) && reply.message.size() > 127 * 3)
            __builtin_trap();
    }
    std::string mobile;
    login::DecodeVerifyCodeRequest(data, size, mobile, error);
    login::RegisterFields fields;
    login::DecodeRegisterRequest(data, size, fields, error);
    return 0;
}
