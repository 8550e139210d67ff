#pragma once
// The pictures the news table names: small PNG scenes the server draws itself (a price line over a
// coloured sky, a few bars, a sun), so a news list shows real pictures without shipping any files.
// A picture cell holds a key; the answer carries the bytes of the keys its rows name.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "MarketResult.h"

namespace dataserver {

constexpr int kNewsPictureCount = 6;

// The PNG bytes of picture `key` (1 .. kNewsPictureCount), drawn once and kept; "" for other keys.
const std::string& NewsPicture(int64_t key);

// The pictures named by the cells of the result's picture fields, by key.
std::map<int64_t, std::string> PicturesOf(const MarketResult& result);

}  // namespace dataserver
