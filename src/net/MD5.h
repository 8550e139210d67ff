#pragma once
// MD5 message digest; the lower-case hex form keys the local query cache, so it must stay standard.

#include <cstdint>
#include <ostream>
#include <string>

namespace HalvexClient {

class MD5 {
  public:
    using size_type = uint32_t;

    MD5();
    explicit MD5(const std::string& text);
    void init();
    void update(const unsigned char* input, size_type length);
    void update(const char* input, size_type length);
    MD5& finalize();
    std::string hexDigest() const;

  private:
    static constexpr int blocksize = 64;

    void transform(const uint8_t block[blocksize]);
    static void decode(uint32_t output[], const uint8_t input[], size_type len);
    static void encode(uint8_t output[], const uint32_t input[], size_type len);

    static inline uint32_t F(uint32_t x, uint32_t y, uint32_t z) { return (x & y) | (~x & z); }
    static inline uint32_t G(uint32_t x, uint32_t y, uint32_t z) { return (x & z) | (y & ~z); }
    static inline uint32_t H(uint32_t x, uint32_t y, uint32_t z) { return x ^ y ^ z; }
    static inline uint32_t I(uint32_t x, uint32_t y, uint32_t z) { return y ^ (x | ~z); }
    static inline uint32_t rotate_left(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
    static inline void FF(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                          uint32_t ac) {
        a = rotate_left(a + F(b, c, d) + x + ac, static_cast<int>(s)) + b;
    }
    static inline void GG(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                          uint32_t ac) {
        a = rotate_left(a + G(b, c, d) + x + ac, static_cast<int>(s)) + b;
    }
    static inline void HH(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                          uint32_t ac) {
        a = rotate_left(a + H(b, c, d) + x + ac, static_cast<int>(s)) + b;
    }
    static inline void II(uint32_t& a, uint32_t b, uint32_t c, uint32_t d, uint32_t x, uint32_t s,
                          uint32_t ac) {
        a = rotate_left(a + I(b, c, d) + x + ac, static_cast<int>(s)) + b;
    }

    bool finalized = false;
    uint8_t buffer[blocksize] = {0};
    uint32_t count[2] = {0, 0};
    uint32_t state[4] = {0, 0, 0, 0};
    uint8_t digest[16] = {0};
};

std::ostream& operator<<(std::ostream& out, MD5 md5);
std::string MD5Hex(const std::string& text);

}  // namespace HalvexClient
