#pragma once
// A buffer used again and again keeps the room of what it held lately, not the most it ever held: after
// one spike (a tick that moved most rows, ticks coalesced behind a stalled loop) every statement's
// buffers would otherwise stay at their largest for good.

#include <cstddef>

namespace dataserver {

// Room a buffer keeps whatever it held last.
inline constexpr size_t kKeptRoomSlack = size_t{16} << 10;

// Lets the vector's block go when it holds room for more than four times `need` elements and the slack,
// keeping its elements in a block of room for `need` (or them). The margin spares a block of a size that
// varies from use to use a new allocation each time. True when it let one go.
template <class Vector>
bool KeepRoomFor(Vector& v, size_t need) {
    constexpr size_t kElement = sizeof(typename Vector::value_type);
    if (v.capacity() * kElement <= 4 * need * kElement + kKeptRoomSlack) return false;
    Vector fresh;
    fresh.reserve(need > v.size() ? need : v.size());
    fresh.insert(fresh.end(), v.begin(), v.end());
    v.swap(fresh);
    return true;
}

}  // namespace dataserver
