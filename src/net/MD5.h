#pragma once
// MD5 message digest (GLib's checksum); the lower-case hex form keys the local query cache, so it must
// stay standard.

#include <cstddef>
#include <ostream>
#include <string>

typedef struct _GChecksum GChecksum;

namespace HalvexClient {

class MD5 {
  public:
    using size_type = size_t;

    MD5();
    explicit MD5(const std::string& text);
    MD5(const MD5& other);
    MD5& operator=(const MD5& other);
    ~MD5();
    void init();
    void update(const unsigned char* input, size_type length);
    void update(const char* input, size_type length);
    // Ends the digest; later updates change nothing until init().
    MD5& finalize();
    // Empty until finalize().
    std::string hexDigest() const;

  private:
    GChecksum* checksum_ = nullptr;
    std::string hex_;
    bool finalized_ = false;
};

std::ostream& operator<<(std::ostream& out, MD5 md5);
std::string MD5Hex(const std::string& text);

}  // namespace HalvexClient
