// The page's script context: one JavaScriptCore context per page holding "cpage", the common
// globals, the page's named widgets, providers, data sources and datasets; the page's scripts run in
// it as one text.
#include <fmt/format.h>

#include <filesystem>

#include "data/ZEScriptSDBAdapter.h"
#include "page/ZEPageServices.h"
#include "page/ZEUIPage.h"
#include "page/WidgetOf.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"
#include "platform/Text.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEStyleResources.h"

namespace page {

HX_EXTENSION(ZEUIPage, PageScript) {
    c.method("setScriptValue:forKey:", [](ZEUIPage& p, const platform::Value& v, const std::string& k) {
        p.setScriptValue(v, k);
    });
    c.method("getScriptValue:", &ZEUIPage::getScriptValue);
    c.method("scriptSDB", &ZEUIPage::scriptSDB);
    c.method("showWebDebugTool", &ZEUIPage::showWebDebugTool);
    c.method("fillWidgetsJSContext:", [](ZEUIPage& p, const std::shared_ptr<widgets::ZEUIView>& v) {
        p.fillWidgetsJSContext(v.get());
    });
    c.method("unfillWidgetsJSContext:", [](ZEUIPage& p, const std::shared_ptr<widgets::ZEUIView>& v) {
        p.unfillWidgetsJSContext(v.get());
    });
    c.method("unfillJSData", &ZEUIPage::unfillJSData);
    // The event scripts' error handler reports the page's address through it.
    c.method("url", [](ZEUIPage& p) { return p.url.value_or(""); });
}

std::shared_ptr<platform::Object> ZEUIPage::unownedSelf() {
    return std::shared_ptr<platform::Object>(std::shared_ptr<platform::Object>(), static_cast<platform::Object*>(static_cast<View*>(this)));
}

platform::ScriptContext* ZEUIPage::scriptobj() {
    if (script_) return script_->isReleased() ? nullptr : script_.get();
    if (scriptDropped_) return nullptr;
    script_ = std::make_unique<platform::ScriptContext>();
    // The context must not keep its own page alive: the page owns the context.
    script_->setGlobal("cpage", platform::Value(unownedSelf()));
    ZEPageServices::current().installCommonGlobals(*this, *script_);
    // Globals of different names do not depend on each other's order.
    auto pending = std::move(pendingGlobals_);
    pendingGlobals_.clear();
    for (auto& [name, value] : pending) script_->setGlobal(name, value);
    return script_.get();
}

void ZEUIPage::publishGlobal(const std::string& name, platform::Value value) {
    if (scriptDropped_) return;
    if (hasScriptContext()) {
        script_->setGlobal(name, value);
    } else {
        pendingGlobals_.insert_or_assign(name, std::move(value));
    }
}

void ZEUIPage::withdrawGlobal(const std::string& name) {
    if (hasScriptContext()) {
        script_->removeGlobal(name);
    } else {
        pendingGlobals_.erase(name);
    }
}

void ZEUIPage::fillWidgetsJSContext(platform::View* view) {
    View* widget = widgetOf(view);
    if (!widget || scriptDropped_) return;
    // The whole page kept for a context not made yet: room for every named widget at once.
    if (widget == this && !hasScriptContext())
        pendingGlobals_.reserve(pendingGlobals_.size() + dictAllWidgets_.size());
    if (widget->name() && !widget->name()->empty()) {
        publishGlobal(*widget->name(),
                      platform::Value(widget == this ? unownedSelf() : widget->shared_from_this()));
    }
    for (size_t i = 0; i < view->subviews().size(); ++i) {
        std::shared_ptr<platform::View> sub = view->subviews()[i];
        fillWidgetsJSContext(sub.get());
    }
}

void ZEUIPage::unfillWidgetsJSContext(platform::View* view) {
    View* widget = widgetOf(view);
    if (!widget) return;
    if (widget->name() && !widget->name()->empty()) {
        const std::string& n = *widget->name();
        HXLOG("unfillWidgetsJSContext viewname={}, key={}", n, n);
        withdrawGlobal(n);
    }
    for (size_t i = 0; i < view->subviews().size(); ++i) {
        std::shared_ptr<platform::View> sub = view->subviews()[i];
        unfillWidgetsJSContext(sub.get());
    }
}

void ZEUIPage::setScriptValue(const platform::Value& value, const std::string& key) {
    if (key.empty()) return;
    platform::ScriptContext* ctx = scriptobj();
    if (!ctx) return;
    ctx->setGlobal(key, value);
    std::string setter = "set" + key;
    setter[3] = static_cast<char>(std::toupper(static_cast<unsigned char>(setter[3])));
    if (value.isNull() || value.isUndefined()) {
        ctx->callFunction(setter);
    } else {
        const platform::Value args[] = {value};
        ctx->callFunction(setter, args);
    }
}

platform::Value ZEUIPage::getScriptValue(const std::string& key) {
    platform::ScriptContext* ctx = scriptobj();
    return ctx ? ctx->global(key) : platform::Value();
}

void ZEUIPage::unfillJSData() {
    scriptDropped_ = true;
    pendingGlobals_.clear();
    if (scriptSDB_) scriptSDB_->setCtx(nullptr);
    if (script_) script_->release();
}

void ZEUIPage::runLifecycleScript(const std::string& function, const std::string& script) {
    if (ZEPageServices::current().hasScriptFunction(*this, function)) executeScript(script);
}

std::shared_ptr<ZEScriptSDBAdapter> ZEUIPage::scriptSDB() {
    if (!scriptSDB_) scriptSDB_ = std::make_shared<ZEScriptSDBAdapter>(scriptobj());
    return scriptSDB_;
}

namespace {

// A script href as a path below a folder: backslashes become "/", one leading "/" goes; a path that
// climbs out of the folder, or is still absolute ("//abs/path"), is refused.
std::optional<std::string> scriptRelativePath(std::string href) {
    std::replace(href.begin(), href.end(), '\\', '/');
    if (!href.empty() && href.front() == '/') href.erase(0, 1);
    if (href.empty() || href.front() == '/') return std::nullopt;
    for (const auto& part : std::filesystem::path(href))
        if (part == "..") return std::nullopt;
    return href;
}

}  // namespace

std::string ZEUIPage::pageScriptText(const std::vector<ZEScriptNode>& scripts) {
    srcScriptArray = scripts;
    std::string text;
    const std::string pageFolder = filePath ? std::filesystem::path(*filePath).parent_path().string() : std::string();
    const std::string resources = widgets::ZEStyleResources::current().resourceFolderPath();
    for (const ZEScriptNode& r : scripts) {
        if (r.type != "text/javascript") continue;
        if (r.href && !r.href->empty()) {
            if (auto relative = scriptRelativePath(*r.href)) {
                std::filesystem::path file = std::filesystem::path(pageFolder) / *relative;
                std::error_code ec;
                if (pageFolder.empty() || !std::filesystem::is_regular_file(file, ec))
                    file = std::filesystem::path(resources) / *relative;
                // The file itself, symbolic links followed, must be one a page may read; it is read
                // as checked.
                if (auto body = platform::FileAccess::readFile(file.string(), "script href", platform::kMaxFileBytes);
                    body && platform::isValidUtf8(*body))
                    text += "\n" + *body;
            } else {
                HXLOG("script href {} refused: it leaves the page library", platform::printableText(*r.href));
            }
        }
        if (r.cdata && !r.cdata->empty()) text += "\n" + *r.cdata;
    }
    return text;
}

void ZEUIPage::rightMouseDown(const platform::Event& e) {
    if (e.clickCount == 2) {
        showWebDebugTool();
        return;
    }
    View::rightMouseDown(e);
}

// ---- the services' script steps: the page's own context

void ZEPageServices::fillJSContext(ZEUIPage& page) { page.fillWidgetsJSContext(&page); }

void ZEPageServices::fillWidgetsJSContext(ZEUIPage& page, platform::View& view) { page.fillWidgetsJSContext(&view); }

void ZEPageServices::loadScript(ZEUIPage& page, const std::vector<ZEScriptNode>& scripts) {
    std::string text = page.pageScriptText(scripts);
    if (text.empty()) return;
    if (platform::ScriptContext* ctx = page.scriptobj()) ctx->evaluate(text, page.filePath.value_or("page"));
}

void ZEPageServices::evaluateScript(ZEUIPage& page, const std::string& script) {
    if (platform::ScriptContext* ctx = page.scriptobj()) ctx->evaluate(script, page.name().value_or("page"));
}

void ZEPageServices::setScriptGlobal(ZEUIPage& page, const std::string& name, const std::shared_ptr<platform::Object>& object) {
    page.publishGlobal(name, platform::Value(object));
}

void ZEPageServices::removeScriptGlobal(ZEUIPage& page, const std::string& name) {
    page.withdrawGlobal(name);
}

void ZEPageServices::unfillJSData(ZEUIPage& page) { page.unfillJSData(); }

bool ZEPageServices::hasScriptFunction(ZEUIPage& page, const std::string& name) {
    // A page whose context was never made has run no script that could define one.
    return page.hasScriptContext() && page.scriptobj()->hasFunction(name);
}

}  // namespace page
