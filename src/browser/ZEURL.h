// A page URL as a value: its main URL, its parameters (those of a JSON "data" parameter merged in, with
// their JSON kinds) and the full URL that packs them all into one "data" parameter. Page scripts call
// every operation under its name up to the first colon.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Json.h"
#include "platform/object/Object.h"

namespace browser {

class ZEURL : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEURL() = default;
    explicit ZEURL(const std::optional<std::string>& url) { initWithStringUrl(url); }
    void initWithStringUrl(const std::optional<std::string>& url);

    const std::string& mainUrl() const { return mainUrl_; }
    const std::string& fullUrl() const { return fullUrl_; }
    const std::string& nativeUrl() const { return nativeUrl_; }
    // The parameter table: a JSON object, none until the value gets its first parameter.
    const std::optional<platform::Json>& urlParams() const { return urlParamsDic_; }
    // The value under the lower-cased key; none without a table or such a key.
    std::optional<platform::Json> getParam(const std::string& key) const;
    // A text value of the key ("" for none; numbers and other kinds as JSON text).
    std::string getParamText(const std::string& key) const;
    // Makes the table when absent; none removes the key; the full URL follows.
    void setParam(const std::optional<std::string>& value, const std::string& key);
    bool isWebUrl() const;
    bool isNativeUrl() const;
    bool isValidUrl() const { return isWebUrl() || isNativeUrl(); }
    bool isEqualZEURL(const ZEURL& other) const;
    bool isEqualZEURL(const std::string& other) const { return isEqualZEURL(ZEURL(other)); }

  private:
    void rebuildFullUrl();

    std::optional<platform::Json> urlParamsDic_;
    std::string mainUrl_, fullUrl_, nativeUrl_;
};

}  // namespace browser
