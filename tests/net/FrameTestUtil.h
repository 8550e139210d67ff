/*
 * Turns message objects into the raw byte strings that a parser would read. The frame helpers fill
 * a fresh message and hand it to SerializeNet, which returns an independent copy of the bytes. The
 * Put helpers then overwrite fields in such a string, so that a test can alter a length or a value
 * after serialising.
 */
#pragma once
// Builds the frames a server sends, in network order, for the parser tests.

#include <cstdlib>
#include <functional>
#include <string>

#include "net/CMSMessageP81.h"
#include "net/CMSMessageP83.h"
#include "net/ClientHandshakeMsg.h"
#include "net/ClientHeartbeatMsg.h"
#include "net/HeartbeatMsg.h"

namespace nettest {

// The message must be in network order while it is serialised, and is put back in host order so
// the caller can go on using it. Building the string with len keeps embedded zero bytes.
inline std::string SerializeNet(HalvexBase::CMSMessage& m) {
    m.toNetOrder();
    void* bytes = nullptr;
    size_t len = 0;
    m.SerializeMessage(&bytes, &len);
    std::string out(static_cast<char*>(bytes), len);
    free(bytes);
    m.toHostOrder();
    return out;
}

inline std::string P81Frame(const std::function<void(HalvexBase::CMSMessageP81&)>& setup = {}) {
    HalvexBase::CMSMessageP81 m;
    m.setSrcAddr(0x10000001);
    m.setDestAddr(0x10000002);
    // Runs after the default addresses are set, so a test can replace them, and before the header
    // conversion, so it works on the unconverted message.
    if (setup) setup(m);
    std::string error;
    m.toInt32AddrHeader(error);
    return SerializeNet(m);
}

inline std::string P83Frame(const std::string& body = "") {
    HalvexBase::CMSMessageP83 m;
    m.setSrcAddr(0x10000003);
    m.setTSNO(12);
    if (!body.empty()) m.setBody(body.data(), static_cast<uint32_t>(body.size()));
    return SerializeNet(m);
}

inline std::string HandshakeFrame(const std::string& body) {
    HalvexBase::ClientHandshakeMsg m;
    m.setBody(body.data(), static_cast<uint32_t>(body.size()));
    return SerializeNet(m);
}

inline std::string ServerHeartbeatFrame() {
    HalvexBase::ClientHeartbeatMsg m;
    return SerializeNet(m);
}

inline std::string Int64Frame() {
    HalvexBase::HeartbeatMsg m;
    return SerializeNet(m);
}

// Rewrites the big-endian 32-bit value at offset.
inline void PutBe32(std::string& s, size_t off, uint32_t v) {
    // For 0x11223344 the shifts 24, 16, 8 and 0 store 11, 22, 33, 44. The string must already hold
    // off + 4 bytes.
    for (int i = 0; i < 4; ++i) s[off + i] = static_cast<char>(v >> (24 - 8 * i));
}
inline void PutBe16(std::string& s, size_t off, uint16_t v) {
    s[off] = static_cast<char>(v >> 8);
    s[off + 1] = static_cast<char>(v);
}

}  // namespace nettest
