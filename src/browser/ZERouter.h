// The router: short keys and nested page URLs to the URLs navigation opens, read once from the page
// library's router.xml. One in the process (the application service keeps it). Main thread only.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>

#include "platform/object/Object.h"

namespace browser {

class ZERouter : public platform::Object {
    HX_OBJECT(platform::Object)

    // router.xml comes from the server: deeper nesting and more items than these are cut (logged once).
    static constexpr int kMaxDepth = 32;
    static constexpr size_t kMaxItems = 10000;

    // Reads the file into the table; a missing or broken file leaves it as it was (logged).
    void loadUrlFromFile(const std::string& path);
    // The same from text already in memory.
    void loadUrlFromText(std::string_view text, const std::string& nameForLog = "router.xml");
    // Stores the URL under the lower-cased key when both are non-empty.
    void registerUrl(const std::string& url, const std::string& key);
    // May replace the URL by its routed form; always false, so no caller stops on it.
    bool router(std::optional<std::string>& url) const;
    // The entry of the key exactly as given.
    std::optional<std::string> getUrl(const std::string& key) const;
    const std::map<std::string, std::string>& staticUrlList() const { return staticUrlList_; }

  private:
    std::map<std::string, std::string> staticUrlList_;
};

}  // namespace browser
