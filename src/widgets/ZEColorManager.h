#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>

#include "platform/graphics/Color.h"
#include "widgets/ZEWStyleSheet.h"

namespace widgets {

// Which colour a sheet gives a named colour property at a tag path ("data" / "up_fore"), cached per
// sheet so that cells can ask on every draw. A sheet's caches are keyed by its unique id together
// with its effective style and resource names: a sheet whose names change starts afresh, and a new
// sheet never sees the colours of an ended one (its caches go when it ends). Main thread only.
class ZEColorManager {
  public:
    static ZEColorManager& defaultInstance();

    // The colour of property `name` in the style of the tag path text (outermost first) in the sheet
    // (the frame sheet when none); none when the chain gives no convertible colour.
    std::optional<platform::Color> colorWithObject(std::string_view tagPath, std::string_view name,
                                                   const ZEWStyleSheet* sheet);
    void clear();
    // Drops every cache of the sheet, whatever names it had.
    void clearWithWss(const ZEWStyleSheet& sheet);

    // For tests: how many sheets have caches.
    size_t cachedSheetCount() const { return sheets_.size(); }

  private:
    // Orders (tag path, name) keys and finds a pair of views among them without making strings.
    struct KeyLess {
        using is_transparent = void;
        using View = std::pair<std::string_view, std::string_view>;
        static View view(const std::pair<std::string, std::string>& k) { return {k.first, k.second}; }
        static const View& view(const View& k) { return k; }
        template <class A, class B>
        bool operator()(const A& a, const B& b) const {
            return view(a) < view(b);
        }
    };
    struct SheetCache {
        // Effective style and resource names the caches were filled under.
        std::string styleName, resName;
        std::map<std::pair<std::string, std::string>, platform::Color, KeyLess> dictColors;
        std::map<std::string, std::optional<ZEWStyleSheet::Entry>, std::less<>> dictWss;
    };
    std::unordered_map<uint64_t, SheetCache> sheets_;
};

}  // namespace widgets
