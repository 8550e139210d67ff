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
