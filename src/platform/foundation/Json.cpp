/*
 * Moves JSON between text, files and the object model. Text passes a bracket-depth scan before
 * nlohmann's parser sees it, and parser exceptions become an empty optional plus an optional
 * message. The file functions are built on the text ones, and valueFromJson turns a parsed tree
 * into Values.
 */
#include "platform/foundation/Json.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Value.h"

namespace platform {

namespace {

// Depth of brackets outside strings; the parser itself would recurse on the value's destruction path.
bool nestedTooDeep(std::string_view text) {
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char c : text) {
        // Brackets inside strings are skipped. A backslash shields the next character, so in
        // "a\"[" the escaped quote does not end the string and the bracket is not counted.
        if (inString) {
            if (escaped) escaped = false;
            else if (c == '\\') escaped = true;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if (c == '[' || c == '{') {
            // Exactly kMaxJsonDepth open brackets pass; the 513th unclosed one is refused.
            // Mismatched or stray closers are left to the parser to reject.
            if (++depth > kMaxJsonDepth) return true;
        } else if (c == ']' || c == '}') --depth;
    }
    return false;
}

}  // namespace

std::optional<Json> parseJson(std::string_view text, std::string* error) {
    if (nestedTooDeep(text)) {
        if (error) *error = "JSON nested deeper than " + std::to_string(kMaxJsonDepth) + " levels";
        return std::nullopt;
    }
    try {
        return Json::parse(text.begin(), text.end());
    } catch (const Json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

std::optional<Json> readJsonFile(const std::filesystem::path& path, std::string* error) {
    std::optional<std::string> bytes = readWholeFile(path, kMaxFileBytes, error);
    if (!bytes) return std::nullopt;
    std::string parseError;
    std::optional<Json> value = parseJson(*bytes, &parseError);
    // Only parse failures get the path prefix here; for a failed read, error was handed to
    // readWholeFile directly.
    if (!value && error) *error = path.string() + ": " + parseError;
    return value;
}

std::string jsonText(const Json& value, bool pretty) {
    // An indent of -1 puts everything on one line, while 2 breaks lines and indents by two spaces.
    return value.dump(pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
}

bool writeJsonFile(const std::filesystem::path& path, const Json& value, std::string* error) {
    return writeFileAtomically(path, jsonText(value, true) + "\n", error);
}

Value valueFromJson(const Json& j) {
    switch (j.type()) {
        case Json::value_t::string:
            return Value(j.get<std::string>());
        case Json::value_t::boolean:
            return Value(j.get<bool>());
        case Json::value_t::number_integer:
            return Value(j.get<int64_t>());
        case Json::value_t::number_unsigned:
            // The parser stores integers without a minus sign as unsigned, so a plain 5 arrives
            // here and -5 in the case above.
            return Value(static_cast<int64_t>(j.get<uint64_t>()));
        case Json::value_t::number_float:
            return Value(j.get<double>());
        case Json::value_t::array: {
            Value::Array out;
            // Recurses once per nesting level; for trees from parseJson the depth limit bounds the
            // stack used.
            for (const auto& item : j) out.push_back(valueFromJson(item));
            return Value(std::move(out));
        }
        case Json::value_t::object: {
            Dictionary out;
            for (const auto& [key, item] : j.items()) out.setObject(valueFromJson(item), key);
            return Value(std::move(out));
        }
        default:
            return Value();
    }
}

}  // namespace platform
