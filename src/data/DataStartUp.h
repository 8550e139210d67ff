// What the data layer sets up when the application starts, before the first page or query.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace data {

struct StartUpOptions {
    // The process-wide display time-zone setting ("local", "source" or a zone name), read at each
    // date-time format: the application session store may change it after the start.
    std::function<std::string()> displayTimeZone;
    // The interface language's locale ("zh_CN", "en_US"); none keeps the formatter's.
    std::optional<std::string> localeIdentifier;
};

// Makes the shared value formatter and installs it for every received table, so that the first
// answer is already formatted by the page's control strings, and hands it the settings above.
void startUp(const StartUpOptions& options);

}  // namespace data
