// Page URL texts: the main URL before the first "?", and the parameters after it, cut at "&" and at
// each piece's first "="; keys lower-cased, values as written (not percent-decoded). "weburl=" and
// "gobackurl=" take the whole rest of the text, so that their value may be a URL of its own.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pageurl {

using URLParams = std::map<std::string, std::string>;

// The parameters of the URL text; the main URL goes to `mainUrl` when given.
URLParams processURLParams(std::string_view url, std::string* mainUrl = nullptr);
// The text before the first "?" (all of it when there is none).
std::string mainUrlOf(std::string_view url);
// Null for an empty text; the text alone when the separator does not occur; else the parts before and
// after its first occurrence.
std::optional<std::vector<std::string>> componentsSeparatedByStringFirstOccur(std::string_view text,
                                                                              std::string_view separator);
// The URL with "key=value" appended after "?" (or "&" when it has a "?"); nothing encoded or removed.
std::string makeUpPageUrl(std::string_view url, std::string_view key, std::string_view value);
// Position of the first occurrence of `what`, ignoring ASCII letter case; npos when none.
size_t findIgnoreCase(std::string_view text, std::string_view what, size_t from = 0);
inline bool containsIgnoreCase(std::string_view text, std::string_view what) {
    return findIgnoreCase(text, what) != std::string_view::npos;
}

}  // namespace pageurl
