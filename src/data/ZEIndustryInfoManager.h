// Which industry a security belongs to: answered from a cache, else after a lookup through the shared
// provider "find_industry_sdb"; waiting targets are called with the industry record.
#pragma once

#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace data {

class ZESDBManager;

class ZEIndustryInfo : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEIndustryInfo() = default;
    ZEIndustryInfo(std::string code, std::string type, std::string industryCode, std::string industryName)
        : zelkcode(std::move(code)), zelktype(std::move(type)), zelkcode_industry(std::move(industryCode)),
          name_industry(std::move(industryName)) {}

    std::string zelkcode;
    std::string zelktype;
    std::string zelkcode_industry;
    std::string name_industry;
};

class ZEIndustryCallback : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEIndustryCallback() = default;
    ZEIndustryCallback(std::string code, const std::shared_ptr<platform::Object>& target, std::string selector)
        : zelkcode(std::move(code)), target(target), selector(std::move(selector)) {}

    std::string zelkcode;
    std::weak_ptr<platform::Object> target;
    std::string selector;  // one argument: the industry record
};

class ZEIndustryInfoManager : public platform::Object {
    HX_OBJECT(platform::Object)

    // Answers (industry code, industry name) of the security's first row, or nothing.
    using Lookup = std::function<void(const std::string& code,
                                      std::function<void(const std::string& industryCode, const std::string& name)>)>;

    static std::shared_ptr<ZEIndustryInfoManager> getInstance();
    // The lookup through the shared provider "find_industry_sdb" of a registry.
    static void findIndustryWithZelkcode(ZESDBManager& registry, const std::string& code,
                                         std::function<void(const std::string&, const std::string&)> done);
    static Lookup lookupIn(std::shared_ptr<ZESDBManager> registry);

    void getIndustry(const std::string& code, const std::string& type, const std::shared_ptr<platform::Object>& target,
                     const std::string& selector);
    std::shared_ptr<ZEIndustryInfo> getIndustryInfo(const std::string& code) const;
    void addIndustryInfo(const std::shared_ptr<ZEIndustryInfo>& info);
    void addCallback(const std::shared_ptr<ZEIndustryCallback>& callback);
    void removeCallback(const std::string& code);
    void signalCallback(const std::shared_ptr<ZEIndustryInfo>& info);
    size_t waitingCount() const { return arrCallback_.size(); }

    // The application's registry unless replaced.
    Lookup lookup;

  private:
    // Starts the next queued lookup when none is under way.
    void lookUpNext();
    void answered(const std::string& code, const std::string& industryCode, const std::string& name);

    std::map<std::string, std::shared_ptr<ZEIndustryInfo>> dictIndustry_;
    std::vector<std::shared_ptr<ZEIndustryCallback>> arrCallback_;
    // The type of the first request of a code still looked up: the record keeps it.
    std::map<std::string, std::string> pendingType_;
    // Lookups share one provider, whose next question would replace the one still unanswered (and
    // with it the earlier code's answer): they go one at a time, each code once.
    std::deque<std::string> queued_;
    std::optional<std::string> running_;
};

}  // namespace data
