/*
 * Wraps a GLib checksum so that text can be digested in pieces or at once. Updates feed the GLib
 * object, finalize() reads the hex form out and stores it, and hexDigest() answers from that
 * stored copy. A finished object ignores input until init() resets it. MD5Hex() goes past the
 * class and asks GLib for the digest directly.
 */
#include "net/MD5.h"

#include <glib.h>

#include <algorithm>

namespace HalvexClient {

MD5::MD5() : checksum_(g_checksum_new(G_CHECKSUM_MD5)) {}

MD5::MD5(const std::string& text) : MD5() {
    update(text.data(), text.size());
    finalize();
}

MD5::MD5(const MD5& other)
    : checksum_(g_checksum_copy(other.checksum_)), hex_(other.hex_), finalized_(other.finalized_) {}

MD5& MD5::operator=(const MD5& other) {
    if (this == &other) return *this;
    // Each object owns its own GChecksum, which its destructor frees, so the state is duplicated
    // instead of sharing the pointer.
    GChecksum* copy = g_checksum_copy(other.checksum_);
    g_checksum_free(checksum_);
    checksum_ = copy;
    hex_ = other.hex_;
    finalized_ = other.finalized_;
    return *this;
}

MD5::~MD5() {
    g_checksum_free(checksum_);
}

void MD5::init() {
    g_checksum_reset(checksum_);
    hex_.clear();
    finalized_ = false;
}

void MD5::update(const unsigned char* input, size_type length) {
    if (finalized_ || !input) return;
    // GLib takes a signed length: pieces no larger than its maximum.
    constexpr size_type kPiece = size_type{1} << 30;
    while (length > 0) {
        const size_type n = std::min(length, kPiece);
        g_checksum_update(checksum_, input, static_cast<gssize>(n));
        input += n;
        length -= n;
    }
}

void MD5::update(const char* input, size_type length) {
    update(reinterpret_cast<const unsigned char*>(input), length);
}

MD5& MD5::finalize() {
    if (!finalized_) {
        // The string belongs to the checksum, so it is copied and not freed; reading it also
        // closes the checksum to further updates.
        hex_ = g_checksum_get_string(checksum_);
        finalized_ = true;
    }
    return *this;
}

std::string MD5::hexDigest() const {
    return finalized_ ? hex_ : std::string();
}

std::ostream& operator<<(std::ostream& out, MD5 md5) {
    return out << md5.hexDigest();
}

std::string MD5Hex(const std::string& text) {
    gchar* hex = g_compute_checksum_for_data(G_CHECKSUM_MD5, reinterpret_cast<const guchar*>(text.data()),
                                             text.size());
    // Unlike the string in finalize(), this one belongs to the caller and is freed after the copy.
    std::string out(hex);
    g_free(hex);
    return out;
}

}  // namespace HalvexClient
