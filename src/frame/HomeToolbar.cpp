/*
 * Chooses the toolbar data that belongs to an address and hands it to the toolbar on the page in
 * the main view's navigation strip. The address route reads the "navjson" table from that page's
 * script, matches the address against it and passes the result to the direct setter. Both setters
 * are also registered on the common-function service, so they can be called by selector.
 */
#include "frame/HomeToolbar.h"

#include "browser/ZEUIBrowser.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/foundation/Json.h"
#include "platform/object/ClassBuilder.h"
#include "toolbars/ZEUINewToolBarView.h"

namespace frame {

namespace {

std::shared_ptr<ZEUIMainView> mainViewOf(platform::Window* window) {
    // A null window, or one of another kind, falls back to the active main view.
    if (auto* main = dynamic_cast<ZEUIMainWindow*>(window)) return main->mainView();
    return ZECommonFunction::activeMainView();
}

std::shared_ptr<page::ZEUIPage> stripPage(platform::Window* window) {
    auto view = mainViewOf(window);
    auto strip = view ? view->navbarView() : nullptr;
    auto host = strip ? strip->curBrowser() : nullptr;
    // Null when any link from view to page is missing, so callers must check.
    return host ? host->curPage() : nullptr;
}

void logLine(const char* function, const std::string& text) {
    if (platform::AppLog::isRunning()) platform::AppLog::write("ZECommonFunction", nullptr, function, "----[" + text + "]");
}

}  // namespace

std::optional<std::string> homeToolbarDataForUrl(const std::string& navjson, const std::string& url) {
    auto table = platform::parseJson(navjson);
    if (!table || !table->is_object()) return std::nullopt;
    // The query is cut off first, as keys are compared with the end of the path. Without a '?' the
    // whole address is kept.
    const std::string path = url.substr(0, url.find('?'));
    std::optional<std::string> data;
    size_t best = 0;
    // The longest matching tail wins, so the answer does not depend on the table's order.
    for (const auto& [key, value] : table->items()) {
        // For "/hq/stock/index.html" the key "index.html" (10) gives way to "stock/index.html"
        // (16). A non-string value is skipped before it can raise `best`.
        if (key.empty() || key.size() <= best || !path.ends_with(key) || !value.is_string()) continue;
        best = key.size();
        data = value.get<std::string>();
    }
    return data;
}

void setHomeToolbarDataByUrl(const std::string& url, platform::Window* window) {
    logLine(__func__, url);
    std::optional<std::string> data;
    if (auto page = stripPage(window); page && page->hasScriptContext()) {
        const platform::Value navjson = page->getScriptValue("navjson");
        if (navjson.isString()) data = homeToolbarDataForUrl(navjson.stringValue(), url);
    }
    // Runs even when nothing matched, so the toolbar receives an empty value for that address too.
    setHomeToolbarData(data, window);
}

void setHomeToolbarData(const std::optional<std::string>& data, platform::Window* window) {
    logLine(__func__, data.value_or("(null)"));
    auto page = stripPage(window);
    if (!page) return;
    // A missing widget, or one of another class, is left alone.
    if (auto toolbar = std::dynamic_pointer_cast<toolbars::ZEUINewToolBarView>(page->getWidgets("toolbar_nav")))
        toolbar->setCurrentdata(data);
}

HX_EXTENSION(ZECommonFunction, HomeToolbar) {
    c.declare({
        method(
            "setHomeToolbarDataByUrl:withWindow:",
            [](ZECommonFunction&, const std::string& url, const std::shared_ptr<platform::Object>& window) {
                frame::setHomeToolbarDataByUrl(url, dynamic_cast<platform::Window*>(window.get()));
            }),
        method("setHomeToolbarData:withWindow:",
               [](ZECommonFunction&, const platform::Value& data,
                  const std::shared_ptr<platform::Object>& window) {
                   // Any value that is not a string is passed on as no data.
                   frame::setHomeToolbarData(
                       data.isString() ? std::optional<std::string>(data.stringValue()) : std::nullopt,
                       dynamic_cast<platform::Window*>(window.get()));
               }),
    });
}

}  // namespace frame
