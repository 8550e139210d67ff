/*
 * Splits and builds page URL texts by plain searching, without checking that they are well formed.
 * processURLParams first lets takeRest cut the open-ended keys off the end, then reads what is
 * left as a main URL and ordinary pieces, so the order of these steps decides the result. The cuts
 * work on views into the caller's text; only finished keys and values are copied.
 */
#include "containers/PageURL.h"

#include "platform/Text.h"

namespace pageurl {

size_t findIgnoreCase(std::string_view text, std::string_view what, size_t from) {
    if (what.empty()) return from <= text.size() ? from : std::string_view::npos;
    if (what.size() > text.size()) return std::string_view::npos;
    // An empty `what` was answered above: it matches at `from` itself, as long as that lies within
    // the text.
    for (size_t i = from; i + what.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < what.size() && platform::asciiLower(text[i + k]) == platform::asciiLower(what[k])) ++k;
        if (k == what.size()) return i;
    }
    return std::string_view::npos;
}

namespace {

// Takes "key=" and the whole rest of the text as the key's value; the one character before the key
// ("?" or "&") goes with it.
void takeRest(std::string_view& text, std::string_view key, URLParams& params) {
    const size_t at = findIgnoreCase(text, key);
    if (at == std::string_view::npos) return;
    std::string_view name = key.substr(0, key.size() - 1);
    params[std::string(name)] = std::string(text.substr(at + key.size()));
    // A key at position 0 has no character before it, and at - 1 would wrap round to npos and keep
    // the whole text.
    text = at == 0 ? std::string_view() : text.substr(0, at - 1);
}

}  // namespace

URLParams processURLParams(std::string_view url, std::string* mainUrl) {
    URLParams params;
    // "p?weburl=a&gobackurl=b" gives weburl the value "a&gobackurl=b" and leaves "p", so no
    // gobackurl is found; with the two keys swapped, both are.
    takeRest(url, "weburl=", params);
    takeRest(url, "gobackurl=", params);
    const size_t question = url.find('?');
    if (mainUrl) *mainUrl = std::string(url.substr(0, question));
    if (question == std::string_view::npos) return params;
    std::string_view query = url.substr(question + 1);
    while (true) {
        const size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        const size_t eq = piece.find('=');
        // A piece without "=" is dropped, and a repeated key keeps its last value.
        if (eq != std::string_view::npos)
            params[platform::asciiLowercase(piece.substr(0, eq))] = std::string(piece.substr(eq + 1));
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    return params;
}

std::string mainUrlOf(std::string_view url) {
    return std::string(url.substr(0, url.find('?')));
}

std::optional<std::vector<std::string>> componentsSeparatedByStringFirstOccur(std::string_view text,
                                                                              std::string_view separator) {
    if (text.empty()) return std::nullopt;
    const size_t at = separator.empty() ? std::string_view::npos : text.find(separator);
    if (at == std::string_view::npos) return std::vector<std::string>{std::string(text)};
    return std::vector<std::string>{std::string(text.substr(0, at)),
                                    std::string(text.substr(at + separator.size()))};
}

std::string makeUpPageUrl(std::string_view url, std::string_view key, std::string_view value) {
    std::string out(url);
    out += url.find('?') == std::string_view::npos ? '?' : '&';
    out.append(key).append("=").append(value);
    return out;
}

}  // namespace pageurl
