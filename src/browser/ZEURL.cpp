/*
 * Splits an address text into a main URL and a parameter table, and packs the two together again.
 * The text goes through the shared page URL parser, then a "data" parameter is read as JSON and
 * the other parameters are laid over it. Lookup, change and comparison all work on that one table.
 * Both initWithStringUrl and setParam finish by rebuilding the full URL, so it follows the table
 * after either call.
 */
#include "browser/ZEURL.h"

#include "containers/PageURL.h"
#include "platform/Text.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"

namespace browser {

namespace {

// A JSON string gives its bare characters without quotes, so the string "5" and the number 5 come
// out as the same text.
std::string jsonAsText(const platform::Json& j) {
    return j.is_string() ? j.get<std::string>() : platform::jsonText(j);
}

// The JSON text of the full URL's "data" parameter. "&" would cut the parameter when the URL is read
// again, and "=" could make a "weburl=" or "gobackurl=" that takes the rest of it; both appear only
// inside JSON strings, so their escapes read back as the same characters.
std::string dataText(const platform::Json& table) {
    const std::string text = platform::jsonText(table);
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        if (ch == '&') {
            out += "\\u0026";
        } else if (ch == '=') {
            out += "\\u003d";
        } else {
            out += ch;
        }
    }
    return out;
}

}  // namespace

HX_CLASS(ZEURL) {
    c.declare({
        method("initWithStringUrl:",
               [](ZEURL& u, const std::optional<std::string>& url) { u.initWithStringUrl(url); }),
        method("mainUrl", &ZEURL::mainUrl),
        method("fullUrl", &ZEURL::fullUrl),
        method("nativeUrl", &ZEURL::nativeUrl),
        method("urlParams",
               [](const ZEURL& u) {
                   return u.urlParams() ? platform::valueFromJson(*u.urlParams()) : platform::Value();
               }),
        method("getParam:",
               [](const ZEURL& u, const std::string& key) {
                   auto v = u.getParam(key);
                   return v ? platform::valueFromJson(*v) : platform::Value();
               }),
        method("setParam:forKey:", [](ZEURL& u, const std::optional<std::string>& value,
                                      const std::string& key) { u.setParam(value, key); }),
        method("isWebUrl", &ZEURL::isWebUrl),
        method("isNativeUrl", &ZEURL::isNativeUrl),
        method("isValidUrl", &ZEURL::isValidUrl),
        method("isEqualZEURL:",
               [](const ZEURL& u, const platform::Value& other) {
                   // Scripts may pass a ZEURL or a text, which is parsed into a temporary ZEURL
                   // first; other kinds compare unequal.
                   if (auto object = other.objectAs<ZEURL>()) return u.isEqualZEURL(*object);
                   if (other.isString()) return u.isEqualZEURL(other.stringValue());
                   return false;
               }),
    });
}

void ZEURL::initWithStringUrl(const std::optional<std::string>& url) {
    nativeUrl_ = url.value_or("");
    // The object can be initialized again, so the old table must go before a parse that may not
    // bring a new one.
    urlParamsDic_.reset();
    std::string main;
    pageurl::URLParams params = pageurl::processURLParams(nativeUrl_, &main);
    mainUrl_ = main;
    if (!params.empty()) {
        auto data = params.find("data");
        std::optional<platform::Json> table;
        if (data == params.end())
            table = platform::Json::object();
        else
            table = platform::parseJson(data->second);
        // A "data" that is not a JSON object leaves the value without parameters.
        if (table && table->is_object()) {
            // A parameter beside "data" wins over the same key inside it: x=2 with the data
            // {"x":1,"y":3} gives x as the text "2" and y still as the number 3.
            for (const auto& [key, value] : params)
                if (key != "data") (*table)[key] = value;
            urlParamsDic_ = std::move(*table);
        }
    }
    rebuildFullUrl();
}

std::optional<platform::Json> ZEURL::getParam(const std::string& key) const {
    if (!urlParamsDic_) return std::nullopt;
    auto it = urlParamsDic_->find(platform::asciiLowercase(key));
    if (it == urlParamsDic_->end()) return std::nullopt;
    return *it;
}

std::string ZEURL::getParamText(const std::string& key) const {
    auto v = getParam(key);
    return v ? jsonAsText(*v) : std::string();
}

void ZEURL::setParam(const std::optional<std::string>& value, const std::string& key) {
    if (!urlParamsDic_) urlParamsDic_ = platform::Json::object();
    const std::string lower = platform::asciiLowercase(key);
    if (value) {
        (*urlParamsDic_)[lower] = *value;
    } else {
        // Removing the last key leaves an empty table, not an absent one, so the full URL still
        // carries a "data" parameter.
        urlParamsDic_->erase(lower);
    }
    rebuildFullUrl();
}

bool ZEURL::isWebUrl() const {
    return mainUrl_.starts_with("http://") || mainUrl_.starts_with("https://");
}

bool ZEURL::isNativeUrl() const {
    return mainUrl_.ends_with(".xml");
}

bool ZEURL::isEqualZEURL(const ZEURL& other) const {
    if (&other == this) return true;
    if (other.mainUrl_ != mainUrl_) return false;
    // An absent table and an empty one both count as zero parameters and so compare equal.
    const size_t mine = urlParamsDic_ ? urlParamsDic_->size() : 0;
    const size_t theirs = other.urlParamsDic_ ? other.urlParamsDic_->size() : 0;
    if (mine != theirs) return false;
    // Past this point both sizes are equal and above zero, so both tables exist and can be
    // dereferenced.
    if (!theirs) return true;
    for (const auto& [key, value] : other.urlParamsDic_->items()) {
        // With equal sizes, finding each of the other's keys here is enough; no second pass the
        // other way is needed. Values compare as text, so their JSON kinds may differ.
        auto it = urlParamsDic_->find(key);
        if (it == urlParamsDic_->end() || jsonAsText(*it) != jsonAsText(value)) return false;
    }
    return true;
}

void ZEURL::rebuildFullUrl() {
    fullUrl_ = urlParamsDic_ ? mainUrl_ + "?data=" + dataText(*urlParamsDic_) : mainUrl_;
}

}  // namespace browser
