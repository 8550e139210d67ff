#pragma once
// A stream of identical P81 frames, as a server sends them, for the frame benchmarks.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "net/CMSMessageP81.h"

namespace netbench {

constexpr size_t kStreamBytes = 4 << 20;

// Frames of exactly frameSize bytes (Int32Addr form) back to back, about kStreamBytes in all.
inline std::string MakeFrameStream(size_t frameSize, const char* resName, size_t* frames) {
    HalvexBase::CMSMessageP81 m;
    m.setSrcAddr(0x10000001);
    if (*resName) m.setResName(resName);
    std::string body(frameSize - 21 - 22 - strlen(resName) - 1, 'b');
    m.setBody(body.data(), static_cast<uint32_t>(body.size()));
    std::string error;
    m.toInt32AddrHeader(error);
    m.toNetOrder();
    void* bytes;
    size_t len;
    m.SerializeMessage(&bytes, &len);
    std::string one(static_cast<char*>(bytes), len);
    free(bytes);
    *frames = std::max<size_t>(1, kStreamBytes / len);
    std::string stream;
    stream.reserve(*frames * len);
    for (size_t i = 0; i < *frames; ++i) stream += one;
    return stream;
}

}  // namespace netbench
