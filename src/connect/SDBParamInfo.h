#pragma once
// The records the login session exchanges with the data-server transport.

#include <cstdint>

namespace connection {

struct sendDataParamInfo {
    const void* data = nullptr;
    int32_t length = 0;
    int32_t reserved = 0;
    const char* text = "";
};

struct recvDataParamInfo {
    int32_t flag = 0;
    int32_t statusCode = 0;  // 0: success
    char statusInfo[256] = {};
    int32_t errCode = 0;
    char chErrInfo[256] = {};
};

}  // namespace connection
