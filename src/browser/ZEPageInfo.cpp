/*
 * Holds the URL and the parameters of one page record and offers them to page scripts. Parameter
 * keys are lower-cased whichever way they arrive. The URL's parts are built on demand: setUrl
 * throws them away, urlInfo builds them again, and mainUrl reads through urlInfo.
 */
#include "browser/ZEPageInfo.h"

#include "browser/ZEURL.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"

namespace browser {

HX_CLASS(ZEPageInfo) {
    c.declare({
        method("setParameterValue:withKey:",
               [](ZEPageInfo& p, const platform::Value& value, const platform::Value& key) {
                   if (!key.isString()) return;
                   // A value that is not a string is stored as an empty one, so the key still
                   // exists afterwards.
                   p.setParameterValue(value.isString() ? value.stringValue() : std::string(),
                                       key.stringValue());
               }),
        method("replaceWithParamInfo:",
               [](ZEPageInfo& p, const platform::Dictionary& table) {
                   std::map<std::string, std::string> params;
                   for (const auto& [key, value] : table) params[key] = value.stringValue();
                   p.replaceWithParamInfo(params);
               }),
        method("paramInfo",
               [](const ZEPageInfo& p) {
                   platform::Dictionary out;
                   for (const auto& [key, value] : p.params()) out.setObject(platform::Value(value), key);
                   return out;
               }),
        method("url", &ZEPageInfo::url),
        method("setUrl:", &ZEPageInfo::setUrl),
        method("urlInfo", [](const ZEPageInfo& p) { return p.urlInfo(); }),
        method("pageUrl", [](const ZEPageInfo& p) { return p.pageUrl; }),
        method("timeOut", [](const ZEPageInfo& p) { return p.timeOut; }),
        method("beginTime", [](const ZEPageInfo& p) { return p.beginTime; }),
    });
}

ZEPageInfo::ZEPageInfo() = default;
ZEPageInfo::~ZEPageInfo() = default;

void ZEPageInfo::setParameterValue(const std::string& value, const std::string& key) {
    paramInfo_[platform::asciiLowercase(key)] = value;
}

std::string ZEPageInfo::mainUrl() const {
    return urlInfo()->mainUrl();
}

void ZEPageInfo::replaceWithParamInfo(const std::map<std::string, std::string>& params) {
    paramInfo_.clear();
    // Keys that differ only in case fall together and the last in map order wins: "ID" sorts
    // before "id", so the value of "id" stays.
    for (const auto& [key, value] : params) paramInfo_[platform::asciiLowercase(key)] = value;
}

void ZEPageInfo::setUrl(const std::string& url) {
    url_ = url;
    urlSet_ = true;
    // Without this reset urlInfo would go on returning the parts of the previous URL.
    urlInfo_.reset();
}

const std::shared_ptr<ZEURL>& ZEPageInfo::urlInfo() const {
    // urlSet_ tells a URL set to empty text from one never set, which gets a default ZEURL.
    if (!urlInfo_) urlInfo_ = urlSet_ ? std::make_shared<ZEURL>(url_) : std::make_shared<ZEURL>();
    return urlInfo_;
}

}  // namespace browser
