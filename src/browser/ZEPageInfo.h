// One page of a page host's cache: the URL it was last asked for with its parameters, its main URL,
// when it was built and whether it went stale. The record owns its page until the controller closes
// it. Page scripts call every operation under its name up to the first colon.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "page/ZEPageServices.h"
#include "platform/object/Object.h"

namespace browser {

class ZEURL;

}  // namespace browser

namespace page {
class ZEUIPage;
}

namespace browser {

class ZEPageInfo : public platform::Object, public page::ZEPageInfo {
    HX_OBJECT(platform::Object)

    ZEPageInfo();
    ~ZEPageInfo() override;

    // page::ZEPageInfo
    void setParameterValue(const std::string& value, const std::string& key) override;
    std::string mainUrl() const override;
    std::vector<std::pair<std::string, std::string>> paramInfo() const override {
        return {paramInfo_.begin(), paramInfo_.end()};
    }

    const std::map<std::string, std::string>& params() const { return paramInfo_; }
    // Empties the table, then copies the entries under lower-cased keys.
    void replaceWithParamInfo(const std::map<std::string, std::string>& params);
    const std::string& url() const { return url_; }
    // Stores the URL; its URL value is built again when next asked for.
    void setUrl(const std::string& url);
    const std::shared_ptr<ZEURL>& urlInfo() const;

    bool timeOut = false;
    std::string pageUrl;
    std::string pagefile;
    std::shared_ptr<page::ZEUIPage> page;
    int64_t beginTime = 0;

  private:
    std::map<std::string, std::string> paramInfo_;
    std::string url_;
    bool urlSet_ = false;
    // Built from url_ when first asked for: opening a page rarely needs its URL's parts.
    mutable std::shared_ptr<ZEURL> urlInfo_;
};

}  // namespace browser
