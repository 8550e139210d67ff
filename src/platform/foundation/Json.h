#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

class Value;

// JSON values are nlohmann's; this adds the checked ways in and out.
using Json = nlohmann::json;

// Parses without throwing. Nesting deeper than kMaxJsonDepth is refused (hostile input).
inline constexpr int kMaxJsonDepth = 512;
std::optional<Json> parseJson(std::string_view text, std::string* error = nullptr);
std::optional<Json> readJsonFile(const std::filesystem::path& path, std::string* error = nullptr);

// Text of a value; invalid UTF-8 in strings becomes U+FFFD instead of throwing.
std::string jsonText(const Json& value, bool pretty = false);
// Pretty, atomically.
bool writeJsonFile(const std::filesystem::path& path, const Json& value, std::string* error = nullptr);

// The object-model value of a JSON value (objects as dictionaries, arrays as arrays; null as nil).
Value valueFromJson(const Json& json);

}  // namespace platform
