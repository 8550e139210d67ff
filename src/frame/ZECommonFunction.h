// The common-function service: the process-wide object that page scripts see as "cwindow", and the
// one place that installs the shared script objects into a script context (its own hidden one, where
// the page script file runs once, and every page's). Its class operations parse page URLs and keep the
// registry of live page hosts. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/PageURL.h"
#include "platform/object/Object.h"

namespace platform {
class Image;
class ScriptContext;
}  // namespace platform

class ZEUIInnerBrowser;

class ZECommonFunction : public platform::Object {
    HX_OBJECT(platform::Object)

    // The shared service; the first call also makes the hidden script context, installs the globals
    // in it and runs the page script file there once.
    static ZECommonFunction& getInstance();
    static std::shared_ptr<ZECommonFunction> sharedInstance();
    // Sets the shared script objects as globals of the context; never creates the service.
    static void registerGlobalScriptObject(platform::ScriptContext& context);

    ZECommonFunction();
    ~ZECommonFunction() override;

    // The hidden script context of the service.
    platform::ScriptContext* scriptObject() const { return script_.get(); }

    // ---- page URLs
    static pageurl::URLParams processURLParams(const std::string& url, std::string* mainUrl = nullptr) {
        return pageurl::processURLParams(url, mainUrl);
    }
    pageurl::URLParams parseURL(const std::string& url, std::string* mainUrl = nullptr) const {
        return pageurl::processURLParams(url, mainUrl);
    }
    static std::optional<std::vector<std::string>> componentsSeparatedByStringFirstOccur(
        const std::string& text, const std::string& separator) {
        return pageurl::componentsSeparatedByStringFirstOccur(text, separator);
    }
    static std::string makeUpPageUrl(const std::string& url, const std::string& key,
                                     const std::string& value) {
        return pageurl::makeUpPageUrl(url, key, value);
    }

    // ---- the registry of live page hosts
    static std::vector<std::shared_ptr<ZEUIInnerBrowser>> findAllBrowser();
    static void addBrowser(ZEUIInnerBrowser& host);
    static void deleteBrowser(const ZEUIInnerBrowser& host);

    // ---- script services
    // "log: <text>" to the system log (not the application's file log).
    void log(const std::string& text) const;
    // A modal alert with the one button "确定"; nothing for no text.
    void alert(const std::optional<std::string>& text) const;
    // The setting "tabManageMode", "auto" when unset.
    std::string getTabManageMode() const;
    // The application's icon: the last of its icon files, held once found; until one is found every
    // call tries again.
    static std::shared_ptr<platform::Image> getAppIcon();

  private:
    static std::shared_ptr<ZECommonFunction>& instanceSlot();
    std::unique_ptr<platform::ScriptContext> script_;
};
