// Where a page host may read page files from: the user's folder, and the application's resources for
// "localfile://" pages. Every host and "iframe" URL passes this one check.
#pragma once

#include <optional>
#include <string>

namespace browser {

// The URL when its page file lies inside an allowed folder ("..", symbolic links and outside absolute
// paths refused with a log line); none otherwise.
std::optional<std::string> confinePageUrl(const std::string& url);

}  // namespace browser
