// The page's script context: one JavaScriptCore context per page holding "cpage", the common
// globals, the page's named widgets, providers, data sources and datasets; the page's scripts run in
// it as one text.
#include <fmt/format.h>

#include <algorithm>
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
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "platform/web/WebView.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "widgets/ZEStyleResources.h"

namespace page {

// Gives a page its JavaScript side: a context made on first need, the globals put into it, and a
// debug copy of its scripts shown in a web view. scriptobj() makes the context; until then
// publishGlobal and withdrawGlobal work on pendingGlobals_, which scriptobj() hands over.
// loadScript joins files and inline text through pageScriptText and evaluates them as one. After
// unfillJSData no new context is made and scriptobj() returns null. The console runs from
// showWebDebugTool through initWebViewScript to saveDebugHTML, on the script list that
// pageScriptText stored.
HX_EXTENSION(ZEUIPage, PageScript) {
    c.declare({
        method("setScriptValue:forKey:",
               [](ZEUIPage& p, const platform::Value& v, const std::string& k) { p.setScriptValue(v, k); }),
        method("getScriptValue:", &ZEUIPage::getScriptValue),
        method("scriptSDB", &ZEUIPage::scriptSDB),
        method("showWebDebugTool", &ZEUIPage::showWebDebugTool),
        method("fillWidgetsJSContext:",
               [](ZEUIPage& p, const std::shared_ptr<widgets::ZEUIView>& v) {
                   p.fillWidgetsJSContext(v.get());
               }),
        method("unfillWidgetsJSContext:",
               [](ZEUIPage& p, const std::shared_ptr<widgets::ZEUIView>& v) {
                   p.unfillWidgetsJSContext(v.get());
               }),
        method("unfillJSData", &ZEUIPage::unfillJSData),
        // The event scripts' error handler reports the page's address through it.
        method("url", [](ZEUIPage& p) { return p.url.value_or(""); }),
    });
}

// Points at the page but owns nothing: the aliasing constructor gets an empty owner, so the use
// count is 0 and copies neither keep the page alive nor delete it. The pointer is good only while
// the page lives.
std::shared_ptr<platform::Object> ZEUIPage::unownedSelf() {
    return std::shared_ptr<platform::Object>(std::shared_ptr<platform::Object>(), static_cast<platform::Object*>(static_cast<View*>(this)));
}

// A live context is returned as is, a released one or a dropped page gives null, and otherwise the
// context is made now. A call just to look therefore makes one; ask hasScriptContext() first where
// that is unwanted.
platform::ScriptContext* ZEUIPage::scriptobj() {
    if (script_) return script_->isReleased() ? nullptr : script_.get();
    if (scriptDropped_) return nullptr;
    // script_ is set before the globals are installed, so a scriptobj() call made on the way finds
    // this context instead of starting a second one.
    script_ = std::make_unique<platform::ScriptContext>();
    // The context must not keep its own page alive: the page owns the context.
    script_->setGlobal("cpage", platform::Value(unownedSelf()));
    // The services that answer only the page a script comes from (the clipboard) know it by this.
    if (auto self = weak_from_this().lock()) script_->setOwnerObject(self);
    ZEPageServices::current().installCommonGlobals(*this, *script_);
    // Globals of different names do not depend on each other's order.
    auto pending = std::move(pendingGlobals_);
    // A moved-from container has unspecified content, so it is emptied explicitly.
    pendingGlobals_.clear();
    for (auto& [name, value] : pending) script_->setGlobal(name, value);
    return script_.get();
}

// Keeps the value for later rather than making a context for it. While it waits, a second value of
// the same name replaces the first; once the scripts are dropped, the value is discarded.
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

// Walks the tree depth first, a named widget before its subviews, so among pending names the later
// of two equal ones wins. A view for which widgetOf gives null ends its branch: widgets below it
// are not reached.
void ZEUIPage::fillWidgetsJSContext(platform::View* view) {
    View* widget = widgetOf(view);
    if (!widget || scriptDropped_) return;
    // The whole page kept for a context not made yet: room for every named widget at once.
    if (widget == this && !hasScriptContext())
        pendingGlobals_.reserve(pendingGlobals_.size() + dictAllWidgets_.size());
    if (widget->name() && !widget->name()->empty()) {
        // The page goes in unowned, as it does for cpage; other widgets use shared_from_this(), so
        // a shared_ptr must already hold them.
        publishGlobal(*widget->name(),
                      platform::Value(widget == this ? unownedSelf() : widget->shared_from_this()));
    }
    for (size_t i = 0; i < view->subviews().size(); ++i) {
        // A reference of its own keeps the subview alive through the recursive call, even if it
        // leaves the list meanwhile.
        std::shared_ptr<platform::View> sub = view->subviews()[i];
        fillWidgetsJSContext(sub.get());
    }
}

// Mirrors fillWidgetsJSContext. Without a context the names come out of pendingGlobals_, so a
// widget withdrawn before the first script runs does not reach it.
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

// Sets the global, then calls the script's matching setter: key "price" sets price and calls
// setPrice(value), or setPrice() with no argument for null and undefined. Unlike publishGlobal,
// this makes the context if there is none yet.
void ZEUIPage::setScriptValue(const platform::Value& value, const std::string& key) {
    if (key.empty()) return;
    platform::ScriptContext* ctx = scriptobj();
    if (!ctx) return;
    ctx->setGlobal(key, value);
    std::string setter = "set" + key;
    // Index 3 is the key's first character, present because empty keys have returned. toupper is
    // undefined for negative char values, such as UTF-8 bytes where char is signed, hence the
    // cast.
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

// The flag goes up first so that nothing called below can make a new context, and the adapter
// loses its pointer before the context behind it is released. script_ stays allocated, and
// scriptobj() reports it as null once released.
void ZEUIPage::unfillJSData() {
    scriptDropped_ = true;
    pendingGlobals_.clear();
    if (scriptSDB_) scriptSDB_->setCtx(nullptr);
    if (script_) script_->release();
}

// The script is skipped when the page has no context or its scripts do not define the function, so
// a page need not define every lifecycle function.
void ZEUIPage::runLifecycleScript(const std::string& function, const std::string& script) {
    if (ZEPageServices::current().hasScriptFunction(*this, function)) executeScript(script);
}

// Made once, bound to what scriptobj() returns at that moment, and shared by later calls;
// unfillJSData clears the binding.
std::shared_ptr<data::ZEScriptSDBAdapter> ZEUIPage::scriptSDB() {
    if (!scriptSDB_) scriptSDB_ = std::make_shared<data::ZEScriptSDBAdapter>(scriptobj());
    return scriptSDB_;
}

namespace {

// A script href as a path below a folder: backslashes become "/", one leading "/" goes; a path that
// climbs out of the folder, or is still absolute ("//abs/path"), is refused.
std::optional<std::string> scriptRelativePath(std::string href) {
    std::replace(href.begin(), href.end(), '\\', '/');
    if (!href.empty() && href.front() == '/') href.erase(0, 1);
    // "\js\a.js" has become "js/a.js" by now, while "//abs/path" is still "/abs/path". An absolute
    // path must stop here because path's operator/ would drop the folder on its left.
    if (href.empty() || href.front() == '/') return std::nullopt;
    // Whole components are compared: "a..b.js" passes, while "lib/../a.js" is refused although it
    // would end inside the folder.
    for (const auto& part : std::filesystem::path(href))
        if (part == "..") return std::nullopt;
    return href;
}

}  // namespace

// Joins the text/javascript records in list order, each one's file before its inline text. A file
// that cannot be read or is not valid UTF-8 adds nothing, and the rest still goes in.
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
                // With no page folder the joined path would be relative and resolve against the
                // working directory, so that lookup is skipped. The ec overload makes a failed
                // check count as not found instead of throwing.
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
        // The leading newline keeps a file that ends in a // comment from swallowing what follows.
        if (r.cdata && !r.cdata->empty()) text += "\n" + *r.cdata;
    }
    return text;
}

// ---- the script console

namespace {

// The file a script record's href names: under the page folder when it is there, else under the
// resource folder; none for a path that leaves them.
std::optional<std::string> debugScriptFile(const std::string& href, const std::string& pageFolder,
                                           const std::string& resources) {
    auto relative = scriptRelativePath(href);
    if (!relative) return std::nullopt;
    std::filesystem::path file = std::filesystem::path(pageFolder) / *relative;
    std::error_code ec;
    if (pageFolder.empty() || !std::filesystem::is_regular_file(file, ec))
        file = std::filesystem::path(resources) / *relative;
    // The resource path is returned without a check that it exists; saveDebugHTML skips a file it
    // cannot read.
    return file.string();
}

}  // namespace

// Lists each file path once and puts all inline text in one block after the files, whereas
// pageScriptText keeps each record's file and text together. Returns the saved page's path, or an
// empty string on failure.
std::string ZEUIPage::initWebViewScript(const std::vector<ZEScriptNode>& scripts) {
    const std::string resources = widgets::ZEStyleResources::current().resourceFolderPath();
    const std::string pageFolder = filePath ? std::filesystem::path(*filePath).parent_path().string() : std::string();
    std::vector<std::string> files{(std::filesystem::path(resources) / "setting/base/script/pagescript.js").string()};
    std::string inlineText;
    for (const ZEScriptNode& r : scripts) {
        if (r.type != "text/javascript") continue;
        if (r.href && !r.href->empty())
            if (auto file = debugScriptFile(*r.href, pageFolder, resources);
                file && std::find(files.begin(), files.end(), *file) == files.end())
                files.push_back(*file);
        if (r.cdata && !r.cdata->empty()) inlineText += "\n" + *r.cdata;
    }
    std::string tags;
    for (const std::string& file : files)
        tags += "<script src=\"" + std::filesystem::path(file).filename().string() + "\"></script>\n";
    // The xml line is written with full-width brackets, so the browser shows it as text instead of
    // parsing an element.
    const std::string html = "<html>\n<head>\n<meta charset=\"UTF-8\">\n<title>" + caption().value_or("") +
                             " debug page script</title>\n<!--引用的脚本文件-->\n" + tags +
                             "\n<!--xml文件内收集的脚本-->\n<script>\n" + inlineText +
                             "\n</script></head>\n\uff1cxml id=\"页面配置文件\" src=\"pageDebug.xml\"/\uff1e\n</html>";
    return saveDebugHTML(html, files);
}

// Returns an empty string when there is no user folder, the debug folder cannot be made or the
// page cannot be written. A failed copy of the XML or of a script does not stop the rest.
std::string ZEUIPage::saveDebugHTML(const std::string& html, const std::vector<std::string>& files) {
    const std::string etc = ZEPageServices::current().userEtcFolder();
    if (etc.empty()) return {};
    const std::filesystem::path folder = std::filesystem::path(etc) / "debug_script";
    std::error_code ec;
    // Starting from an empty folder keeps files of a page shown earlier from lingering beside this
    // one.
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec || !std::filesystem::is_directory(folder)) {
        HXLOG("script console: cannot make {}: {}", platform::printableText(folder.string()), ec.message());
        return {};
    }
    if (xmlNode())
        (void)platform::writeFileAtomically(folder / "pageDebug.xml",
                                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + xmlNode().toString(true));
    // The page names the script files by their names: they lie beside it.
    for (const std::string& file : files)
        if (auto body = platform::FileAccess::readFile(file, "script console", platform::kMaxFileBytes))
            (void)platform::writeFileAtomically(folder / std::filesystem::path(file).filename(), *body);
    const std::filesystem::path page = folder / "scriptDebug.html";
    std::string error;
    if (!platform::writeFileAtomically(page, html, &error)) {
        HXLOG("script console: cannot write {}: {}", platform::printableText(page.string()), error);
        return {};
    }
    return page.string();
}

// The engine is checked before anything is written. The view and its window are made on the first
// successful call and kept; later calls load the fresh page into the same view.
void ZEUIPage::showWebDebugTool() {
    std::string why;
    if (!platform::WebView::engineAvailable(&why)) {
        HXLOG("script console of page {}: {}", platform::printableText(name().value_or("")), why);
        platform::Alert alert;
        alert.setMessageText("无法打开脚本控制台");
        alert.setInformativeText(why);
        if (auto w = window()) alert.beginSheetModalForWindow(w, nullptr);
        return;
    }
    const std::string html = initWebViewScript(srcScriptArray);
    if (html.empty()) {
        HXLOG("script console of page {}: the debug page could not be written",
              platform::printableText(name().value_or("")));
        return;
    }
    // The view and its window are set together below, so finding the view means the window exists
    // too.
    auto web = std::dynamic_pointer_cast<platform::WebView>(webInspector_);
    if (!web) {
        web = std::make_shared<platform::WebView>(platform::Rect(0, 0, 640, 420));
        webInspector_ = web;
        webInspectorWindow_ = platform::Window::create(platform::Rect(120, 120, 640, 420));
        webInspectorWindow_->setTitle(caption().value_or("") + " debug page script");
        webInspectorWindow_->setContentView(web);
    }
    web->loadFile(html, std::filesystem::path(html).parent_path().string());
    webInspectorWindow_->makeKeyAndOrderFront();
    web->showInspector();
}

// Only a click count of exactly 2 opens the console and is kept from View; the first press of that
// double click has already gone to View.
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

// Empty text returns before scriptobj(), so a page without script text gets no context from this
// call.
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

// hasScriptContext() must be tested first: scriptobj() would otherwise make a context just to
// answer the question.
bool ZEPageServices::hasScriptFunction(ZEUIPage& page, const std::string& name) {
    // A page whose context was never made has run no script that could define one.
    return page.hasScriptContext() && page.scriptobj()->hasFunction(name);
}

}  // namespace page
