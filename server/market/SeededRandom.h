#pragma once
// A small seeded generator with the same sequence on every platform (the standard distributions are
// not portable), for the generated market and the quote simulator.

#include <cmath>
#include <cstdint>
#include <string_view>

namespace dataserver {

class SeededRandom {
  public:
    explicit SeededRandom(uint64_t seed) : m_state(seed) {}

    uint64_t next() {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // [0, 1)
    double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }
    double uniform(double lo, double hi) { return lo + (hi - lo) * uniform(); }
    // [0, n)
    uint64_t below(uint64_t n) { return n ? next() % n : 0; }
    // [0, n) by a multiply rather than a division; another sequence than below().
    uint64_t bounded(uint64_t n) {
        return static_cast<uint64_t>((static_cast<unsigned __int128>(next()) * n) >> 64);
    }
    // Close to a standard normal and cheap: the sum of eight random bytes, scaled to mean 0 and
    // variance 1 (within +-4.9). For steps of a walk, where tails beyond that do not matter.
    double quickNormal() {
        uint64_t x = next();
        x = (x & 0x00FF00FF00FF00FFull) + ((x >> 8) & 0x00FF00FF00FF00FFull);
        x += x >> 16;
        x += x >> 32;
        // Eight bytes: mean 8 * 127.5, variance 8 * (256 * 256 - 1) / 12.
        return (static_cast<double>(x & 0xFFFF) - 1020.0) * (1.0 / 209.02153);
    }
    // Standard normal (Box-Muller).
    double normal() {
        double u = uniform();
        double v = uniform();
        if (u < 1e-300) u = 1e-300;
        return std::sqrt(-2.0 * std::log(u)) * std::cos(6.283185307179586 * v);
    }

    // A stable seed from a text (FNV-1a), so each security gets its own sequence.
    static uint64_t hash(std::string_view text, uint64_t seed = 0) {
        uint64_t h = 0xCBF29CE484222325ull ^ seed;
        for (char c : text) {
            h ^= static_cast<unsigned char>(c);
            h *= 0x100000001B3ull;
        }
        return h;
    }

  private:
    uint64_t m_state;
};

}  // namespace dataserver
