// Drawings kept as pictures and copied where they land at the same device sub-pixel offset: rows of a
// list that each draw the same badge, or every window's title buttons, pay one copy instead of filling
// and stroking anti-aliased paths and laying out text.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <unordered_map>

#include "platform/graphics/Geometry.h"

namespace platform {

class GraphicsContext;
class Image;

class KeptPictures {
public:
    // Pictures wider or taller than `maxPixels` device pixels are not kept.
    explicit KeptPictures(size_t capacity = 64, double maxPixels = 1024)
        : capacity_(capacity), maxPixels_(maxPixels) {}

    // Draws `paint`, which draws inside `ink` in the context's user space, through the picture kept
    // under `key` (its look: whatever the drawing depends on besides where it lands). Drawn straight,
    // and nothing kept, where the context turns, stretches or scales by other than a whole number.
    void draw(GraphicsContext& ctx, const std::string& key, const Rect& ink,
              const std::function<void(GraphicsContext&)>& paint);

    size_t size() const { return pictures_.size(); }

    // Appends the bytes of a number to a key: a look is the same only to the bit.
    template <typename T>
    static void appendBits(std::string& key, const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    }

private:
    size_t capacity_;
    double maxPixels_;
    std::unordered_map<std::string, std::shared_ptr<Image>> pictures_;
};

}  // namespace platform
