/*
 * Shows one security, given by a code and a type, by choosing a view file for its market and
 * loading it into the page's inner host. Parameters, scripts and paging lead to setZelkcode, which
 * goes on to requestPage when the type is known and otherwise waits for a type look-up that ends
 * in the same call. requestPage builds the view's URL and asks the file manager for it, and the
 * answer reaches doOpenInnerPage, which swaps the view, publishes names to it and moves the focus.
 * Answers may come after the user has moved on, so callbacks hold the page weakly and compare its
 * code or a request serial before acting.
 */
#include "browser/ZEUISecurityPage.h"

#include <sys/stat.h>

#include <functional>

#include "browser/ZEFileManager.h"
#include "browser/ZEPageInfo.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIInnerBrowser.h"
#include "connect/SDBUploadHost.h"
#include "containers/PageURL.h"
#include "data/ZEQueryModel.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "page/WidgetOf.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "platform/ui/Window.h"
#include "shell/ZEAppSession.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEViewExtensions.h"

namespace browser {

HX_CLASS(ZEUISecurityPage) {
    c.declare({
        property("zelkcode", &ZEUISecurityPage::zelkcode, &ZEUISecurityPage::setZelkcode),
        property("currenttype", &ZEUISecurityPage::currenttype),
        property("refreshToolbarStatus", &ZEUISecurityPage::refreshToolbarStatus).script(),
        property("gobackURL", &ZEUISecurityPage::gobackURL),
        property("pagescript", &ZEUISecurityPage::pagescript),
        method("setZelkcodeWithType:withType:",
               [](ZEUISecurityPage& p, const std::string& code, const std::string& type) {
                   // Both strings become present Text values, so an empty type from a script
                   // arrives as an empty string and not as an absent one. setZelkcode treats the
                   // two alike and looks the type up.
                   p.setZelkcodeWithType(code, type);
               }),
        method("doLoadPageParams", &ZEUISecurityPage::doLoadPageParams),
        method("requestPage", &ZEUISecurityPage::requestPage),
        method("goNextPage:", &ZEUISecurityPage::goNextPage),
        method("getInnerPage", &ZEUISecurityPage::getInnerPage),
        method("getInnerBrowser", &ZEUISecurityPage::getInnerBrowser),
        method("setOffsettext:", &ZEUISecurityPage::setOffsettext),
    });
}

namespace {

using platform::asciiEqualsIgnoreCase;

// One set of hooks shared by all security pages, built on first use. A hook may be unset, so each
// caller tests it before calling.
ZEUISecurityPage::Services& servicesSlot() {
    static ZEUISecurityPage::Services s;
    return s;
}

// The test here spares the write but not the building of the text, which happens before the call.
// Frequent callers with long lines therefore test isRunning themselves first.
void log(const ZEUISecurityPage& page, const char* function, const std::string& text) {
    if (platform::AppLog::isRunning()) platform::AppLog::write("ZEUISecurityPage", &page, function, text);
}

// The view key of a page type; none for types without a view.
bool hasView(uint64_t type) { return type == 1 || type == 2 || (type >= 6 && type <= 9); }

bool endsWithXml(const std::string& file) {
    // The last part of the path, without building a path of its parts (asked on every switch).
    const std::string main = pageurl::mainUrlOf(file);
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole name is taken. For
    // "a/b.XML" the view is "b.XML" and its last four characters match. The view points into main,
    // which must therefore stay a named local.
    const std::string_view last = std::string_view(main).substr(main.rfind('/') + 1);
    return last.size() >= 4 && asciiEqualsIgnoreCase(last.substr(last.size() - 4), ".xml");
}

// Every named widget under `parent`, but none of a page inside it, as an unowned global of `shown`.
void publishOwnWidgets(platform::View& parent, page::ZEUIPage& shown) {
    for (const auto& sub : parent.subviews()) {
        // Null for a view that is no widget. Such a view is not published, but the walk still goes
        // below it, where named widgets may sit.
        auto* widget = page::widgetOf(sub.get());
        if (page::pageOf(widget)) continue;
        // The pointer is made with an empty owner, so the global adds no reference and does not
        // lengthen the widget's life.
        if (widget && widget->name() && !widget->name()->empty())
            shown.publishGlobal(*widget->name(), platform::Value(std::shared_ptr<platform::Object>(
                                                     std::shared_ptr<platform::Object>(), sub.get())));
        publishOwnWidgets(*sub, shown);
    }
}

// Any other text counts as true, the empty string included, so "isInsertRecentBrowser=" still adds
// to the recent list.
bool isFalse(const std::string& value) {
    return value == "0" || asciiEqualsIgnoreCase(value, "false") || asciiEqualsIgnoreCase(value, "no");
}

}  // namespace

// Replaces the whole set: a hook left empty in the new one is gone, even if it was set before.
void ZEUISecurityPage::setServices(Services s) { servicesSlot() = std::move(s); }
const ZEUISecurityPage::Services& ZEUISecurityPage::services() { return servicesSlot(); }

ZEUISecurityPage::ZEUISecurityPage() { setTagname(std::string("securitypage")); }

ZEUISecurityPage::~ZEUISecurityPage() {
    if (services().uploadRecently) services().uploadRecently();
}

// Null when the record has gone or is of another class; callers must handle both.
std::shared_ptr<browser::ZEPageInfo> ZEUISecurityPage::record() const {
    return std::dynamic_pointer_cast<browser::ZEPageInfo>(pageInfo.lock());
}

// The library check runs when trusted_ holds no answer yet, and later keys reuse the kept result.
// The key serves the log line alone and has no part in the decision.
bool ZEUISecurityPage::mayRunUrlScript(const std::string& key) {
    // As for every page: scripts in a URL run only for a page of the trusted library.
    if (!trusted_) trusted_ = pageFromTrustedLibrary();
    if (!*trusted_) log(*this, __func__, "URL parameter " + key + " refused (page not from the trusted page library)");
    return *trusted_;
}

// ---- parameters

void ZEUISecurityPage::doLoadPageParams() {
    auto info = record();
    if (!info) return;
    // Saved before the clearing below, because "gobackurl=true" asks for the earlier back URL to
    // be kept.
    const std::string oldBackUrl = gobackURL;
    gobackURL.clear();
    pagescript.clear();
    // A copy, because setOffsettext writes to the record and a script run below may do so too. The
    // later loops thus see the values as they were on entry.
    const std::map<std::string, std::string> P = info->params();
    // With no parameters the code and the view stay as they are; requests are merely allowed.
    if (P.empty()) {
        setIsAllowRequest(true);
        return;
    }
    log(*this, __func__, "load param=" + info->url());
    std::optional<std::string> offset;
    bool insertRecent = true;
    // The first pass gathers settings and leaves the code for last, since setting the code can
    // call requestPage at once, which reads pageType and offsettext. The map is sorted by key, so
    // the order of the parameters in the URL does not count.
    for (const auto& [key, value] : P) {
        if (asciiEqualsIgnoreCase(key, "pagetype")) {
            // F5 again on a shown security page toggles between the minute and the K-line view.
            auto shown = services().activeTabPage ? services().activeTabPage() : nullptr;
            // From 1 the type goes to 2; from 2 or any other type, such as 6, it goes to 1. When
            // the active tab shows no security page, pageType keeps its value.
            if (dynamic_cast<ZEUISecurityPage*>(shown.get())) pageType = shown->pageType == 1 ? 2 : 1;
        } else if (asciiEqualsIgnoreCase(key, "gobackurl")) {
            if (asciiEqualsIgnoreCase(value, "true")) {
                gobackURL = oldBackUrl;
                log(*this, __func__, "gobackurl=true  oldbackurl:" + oldBackUrl);
            } else {
                gobackURL = value;
            }
        } else if (asciiEqualsIgnoreCase(key, "offsettext")) {
            offset = value;
        } else if (asciiEqualsIgnoreCase(key, "pagescript")) {
            pagescript = value;
        } else if (asciiEqualsIgnoreCase(key, "isInsertRecentBrowser")) {
            insertRecent = !isFalse(value);
        }
    }
    // Must come before the code is set, so that the view URL carries the new text. Without the
    // parameter the earlier offsettext stays.
    if (offset) setOffsettext(*offset);
    // Runs before the new code is stored, so a script that reads the page's code here still gets
    // the previous one.
    for (const auto& [key, value] : P)
        if (asciiEqualsIgnoreCase(key, "script") && !value.empty() && mayRunUrlScript(key)) executeScript(value);
    std::optional<std::string> code, type;
    for (const auto& [key, value] : P) {
        if (asciiEqualsIgnoreCase(key, "zelkcode")) code = value;
        if (asciiEqualsIgnoreCase(key, "zelktype")) type = value;
    }
    if (code && !code->empty()) {
        // The type goes first because setZelkcode decides by it whether a look-up is needed. It is
        // passed on even when absent, so that the previous security's type is not paired with the
        // new code.
        ZEUIPage::setZelktype(type);
        setZelkcode(code);
        if (insertRecent && services().addToRecently) services().addToRecently(*code);
    } else {
        // No code was given, so the page's own pair is set again. This sends it through the same
        // notification and request as a new code, but without an entry in the recent list.
        Text currentType = zelktype(), currentCode = zelkcode();
        ZEUIPage::setZelktype(currentType);
        setZelkcode(currentCode);
    }
    setIsAllowRequest(true);
}

void ZEUISecurityPage::setOffsettext(const std::string& text) {
    std::string replaced = text;
    const std::string mark = "{_UserInnerID}";
    if (replaced.find(mark) != std::string::npos) {
        const std::string id = connection::SDBUploadHost::instance()
                                   ? connection::SDBUploadHost::instance()->getUserInnerID()
                                   : "";
        // The search goes on behind the inserted id, so an id that held the mark itself could not
        // loop forever. With id "77", "a{_UserInnerID}b" becomes "a77b" and the next search starts
        // at index 3. An empty id just removes the marks.
        for (size_t at = replaced.find(mark); at != std::string::npos; at = replaced.find(mark, at + id.size()))
            replaced.replace(at, mark.size(), id);
    }
    offsettext = replaced;
    // The record gets the text with its mark still in it, while offsettext holds the resolved
    // form; a later load can thus resolve the mark again.
    if (auto info = record()) info->setParameterValue(text, "offsettext");
}

// ---- code and type

void ZEUISecurityPage::setZelkcode(Text code) {
    // Lines of every switch are built only when the log runs.
    if (platform::AppLog::isRunning())
        log(*this, __func__,
            "old zelkcode=" + zelkcode().value_or("(null)") + ", new zelkcode=" + code.value_or("(null)") +
                ", zelktype = " + zelktype().value_or("(null)"));
    ZEUIPage::setZelkcode(code);
    // The session item is shared by the whole application. An empty code is stored too, but an
    // absent one leaves the item alone.
    if (code) shell::ZEAppSession::sharedSession()->setSessionItem("CurrentZelkCode", *code, false);
    // Clearing the code ends here: nobody is notified, nothing is requested and the view shown
    // stays.
    if (!code || code->empty()) return;
    // A caller that knows the type must have stored it before this call; otherwise the new code is
    // handled with whatever type the page held.
    if (zelktype() && !zelktype()->empty()) {
        typeLookUp_.reset();  // an older look-up's answer is for a code the user has left
        notifyZelkcodeZelktypeChange();
        requestPage();
    } else {
        lookUpType(*code);
    }
}

// The caller must hold the returned provider until the answer comes, as letting go of it cancels
// the look-up. Null means that nothing was sent. done is called with a non-empty type or not at
// all, so a caller gets no word of a code that has no type.
std::shared_ptr<data::ZEDataProvider> findZelktypeWithZelkcode(const std::string& code,
                                                         std::function<void(const std::string& type)> done) {
    auto registry = data::ZESDBManager::getSDBManager();
    auto provider = registry && !code.empty() ? registry->newDataProviderForKey("find_zelktype_sdb") : nullptr;
    if (!provider) return nullptr;
    provider->setSQLModelParamValue(platform::Value(platform::asciiUppercase(code)), "zelkcode");
    // Held weakly, since a callback that owned its own provider would keep it alive and defeat the
    // test for an abandoned look-up.
    std::weak_ptr<data::ZEDataProvider> asked = provider;
    const bool sent = provider->executeReaderWithCallback([asked, done](data::ZEDataProvider& answer) {
        // Nobody holds the look-up any more: its answer is for a code the caller has left.
        if (asked.expired()) return;
        std::string type;
        // No rows and a row without a value both end as an empty type.
        if (answer.numberOfRecord() > 0) type = answer.getStringValueAtRow(answer.firstRow(), "zelktype").value_or("");
        if (!type.empty() && done) done(type);
    });
    return sent ? provider : nullptr;
}

void ZEUISecurityPage::lookUpType(const std::string& code) {
    std::weak_ptr<platform::View> weak = sharedView();
    // The assignment also lets go of an older look-up still under way. The callback holds the page
    // weakly, so a waiting query does not keep a closed page alive.
    typeLookUp_ = findZelktypeWithZelkcode(code, [weak, code](const std::string& type) {
        auto self = std::dynamic_pointer_cast<ZEUISecurityPage>(weak.lock());
        if (!self) return;
        // The page may have moved to another code since the question was sent; storing this type
        // would then pair it with the wrong security.
        if (self->zelkcode() != code) {
            log(*self, "lookUpType", "stale type answer for " + code + " dropped");
            return;
        }
        // The calls below may replace typeLookUp_, which could destroy the provider while its own
        // callback is still running. Moving it out and posting it to the run loop puts the release
        // off until after this call.
        auto keep = std::move(self->typeLookUp_);
        platform::RunLoop::main().post([keep] {});  // released once the answer's call is over
        self->ZEUIPage::setZelktype(type);
        self->notifyZelkcodeZelktypeChange();
        self->requestPage();
    });
    // A code without a type is left alone until (and unless) its type arrives.
    log(*this, __func__, typeLookUp_ ? "type look-up for " + code : "no type look-up for " + code + "; the page stays as it was");
}

void ZEUISecurityPage::setZelkcodeWithType(const Text& code, const Text& type) {
    // The same pair again costs no request. An absent type and an empty one compare as different,
    // so a change between them passes.
    if (code == zelkcode() && type == zelktype()) return;
    ZEUIPage::setZelktype(type);
    setZelkcode(code);
}

void ZEUISecurityPage::notifyZelkcodeZelktypeChange() {
    if (!zelkcode() || zelkcode()->empty() || !zelktype()) return;
    // Code and type travel as one value joined by "|", so an observer does not see the new code
    // with the old type.
    notifyPropertyChange(platform::Value(*zelkcode() + "|" + *zelktype()), "zelkcode_zelktype");
    followCaption();
}

// The code must be present, as it is dereferenced below; notifyZelkcodeZelktypeChange checks this
// before calling.
void ZEUISecurityPage::followCaption() {
    // The caption's query names the shown security; its answer carries the neighbours in the list that
    // Page Up and Page Down go to.
    auto caption = getWidgets("pagecaption");
    if (!caption) return;
    std::weak_ptr<platform::View> label = caption;
    const std::string code = *zelkcode();
    for (const auto& provider : caption->getDataProviders()) {
        // Providers that take no such parameter do not depend on the security and are not run
        // again.
        if (!provider || !provider->existsParameterWithKey("zelkcode")) continue;
        provider->setSQLModelParamValue(platform::Value(code), "zelkcode");
        // The caption line names the security shown.
        std::weak_ptr<platform::View> page = sharedView();
        provider->executeReaderWithCallback([label, page, code](data::ZEDataProvider& answer) {
            auto view = label.lock();
            auto self = std::dynamic_pointer_cast<ZEUISecurityPage>(page.lock());
            // An answer for a code the page has left is dropped.
            if (!view || !self || self->zelkcode() != code || answer.numberOfRecord() <= 0) return;
            const std::string name = answer.getStringValueAtRow(answer.firstRow(), "name").value_or("");
            // With the name "ABC" and the code 600000.SH the title becomes "  ABC  600000.SH". An
            // answer without a name leaves the old title.
            if (!name.empty()) widgets::setPropertyValue(*view, platform::Value("  " + name + "  " + code), "title");
        });
    }
}

// ---- the view

void ZEUISecurityPage::requestPage() {
    const std::string code = zelkcode().value_or("");
    const std::string type = zelktype().value_or("");
    auto& markets = widgets::ZEMarketInfo::getInstance();
    // The key has the form "code|type". The item may be null for an unknown security, and the
    // lines below allow for that.
    auto market = markets.getMarketItemByCode(code + "|" + type);
    // A page bound to a button type works just for markets that have that button. Otherwise the
    // user is told and the view shown stays.
    if (!currenttype.empty() && !(market && market->PageItem && market->PageItem->isButtonExist(currenttype))) {
        if (services().alert) services().alert(code + "代码没有" + markets.getButtonDes(currenttype) + ".");
        return;
    }
    auto inner = getInnerBrowser();
    if (!inner) return;
    std::string file;
    // A type that has a view is kept if its file is an .xml page; in other cases pageType itself
    // falls back to 1. Type 3 becomes 1 at once, and type 7 becomes 1 when its market names no
    // such file. Later steps, such as cacheUrl, then see the type really shown.
    if (hasView(pageType)) {
        file = markets.getF5PageUrl(market, static_cast<int64_t>(pageType));
        if (!endsWithXml(file)) {
            pageType = 1;
            file = markets.getF5PageUrl(market, 1);
        }
    } else {
        pageType = 1;
        file = markets.getF5PageUrl(market, 1);
    }
    // When the market gives no file, the view of 600000.SH stands in for it. The file alone is
    // borrowed: the URL built below still carries this page's own code.
    if (file.empty()) file = markets.getF5PageUrl(markets.getMarketItemByCode("600000.SH"), static_cast<int64_t>(pageType));
    if (file.empty()) {
        log(*this, __func__, "no view page for " + code + "; the page stays as it was");
        return;
    }

    // The record's own table, not a copy of it per switch.
    static const std::map<std::string, std::string> kNone;
    // P refers into the record, so info must stay alive for as long as P is read.
    const auto info = record();
    const std::map<std::string, std::string>& P = info ? info->params() : kNone;
    std::string url = pageurl::makeUpPageUrl(file, "ZelkCode", code);
    url = pageurl::makeUpPageUrl(url, "offsettext", offsettext.value_or(""));
    if (!type.empty() && !P.count("zelktype")) url = pageurl::makeUpPageUrl(url, "ZelkType", type);
    std::string goBack;
    // Code and offsettext were added above from the page's current values, and the script has had
    // its run in doLoadPageParams, so the record's copies of these are left out.
    for (const auto& [key, value] : P) {
        if (asciiEqualsIgnoreCase(key, "zelkcode") || asciiEqualsIgnoreCase(key, "offsettext") ||
            asciiEqualsIgnoreCase(key, "script"))
            continue;
        if (key == "gobackurl") {
            goBack = value;
            continue;
        }
        url = pageurl::makeUpPageUrl(url, key, value);
    }
    // Last, so that it runs to the end of the URL.
    if (!goBack.empty()) url = pageurl::makeUpPageUrl(url, "gobackurl", goBack);
    if (platform::AppLog::isRunning()) log(*this, __func__, "frameURL=" + url);

    // The saved state goes with the view file actually requested.
    std::optional<std::string> state;
    if (const std::string path = inner->serializeFilePath(pageurl::mainUrlOf(file)); !path.empty())
        state = widgets::ZESerialize::switchFilePath(path);
    // Counted up after the early returns, so a call that requests nothing does not invalidate an
    // answer still awaited. If two switches take serials 1 and 2, the answer to 1 finds
    // requestSerial_ at 2 and is dropped.
    const uint64_t serial = ++requestSerial_;
    std::weak_ptr<platform::View> weak = sharedView();
    ZEFileManager::defaultZeFileManager().requestPageFile(url, state, [weak, serial](const std::string& path) {
        auto self = std::dynamic_pointer_cast<ZEUISecurityPage>(weak.lock());
        if (!self) return;
        // An answer for a view the user has since left is dropped.
        if (serial != self->requestSerial_) {
            log(*self, "requestPage", "stale view answer dropped: " + path);
            return;
        }
        self->doOpenInnerPage(path);
    });
    // Does not wait for the view file, so the inner host may still hold the previous view at this
    // point.
    CommitPageGroupRequest();
    if (!refreshToolbarStatus.empty()) executeScript(refreshToolbarStatus);
}

void ZEUISecurityPage::doOpenInnerPage(const std::string& url) {
    if (url.empty()) return;
    // Looks for ".xml" anywhere in the text, because a query may follow the file name.
    const bool pageFile = pageurl::containsIgnoreCase(url, ".xml");
    if (pageFile) {
        struct stat info {};
        const std::string file = pageurl::mainUrlOf(url);
        // Tested here because the inner host would put a missing-page notice in place of the view;
        // returning first keeps the old view on screen. A directory counts as missing too.
        if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
            log(*this, __func__, "view page missing: " + url + "; the page stays as it was");
            return;
        }
    }
    auto inner = getInnerBrowser();
    if (!inner) return;
    // Holding the old view keeps it alive through the switch, so the comparison with the new one
    // further down is between two live pages.
    auto old = inner->curPage();
    bool carryFocus = false;
    // Must be read before the switch, since the old view may lose its window and the focus with
    // it.
    if (old && old->window()) {
        auto responder = std::dynamic_pointer_cast<widgets::ZEUIView>(old->window()->firstResponder());
        carryFocus = responder && page::ZEUIPage::isDescendantOfView(responder.get(), old.get());
    }
    // A view file just found there is not looked for again.
    if (pageFile) {
        inner->showPageFile(url);
    } else {
        inner->navigateCallBack(url);
    }
    // May be null, or the same page as before when the host reused it or kept it.
    auto shown = inner->curPage();
    if (shown) {
        // Not owned: the view page lives inside this page, and an owning global would keep both alive.
        auto unowned = [](platform::Object* object) {
            return platform::Value(std::shared_ptr<platform::Object>(std::shared_ptr<platform::Object>(), object));
        };
        const std::string self = name().value_or("");
        if (!self.empty()) shown->publishGlobal(self, unowned(static_cast<platform::Object*>(static_cast<View*>(this))));
        // This page's own widgets only: a page inside it (the view shown) publishes its widgets itself,
        // owned, and an unowned name for one of them would dangle once that widget goes.
        publishOwnWidgets(*this, *shown);
        if (pageType == 1) {
            // Only a view that defines it has something to run.
            shown->runLifecycleScript("changeF5minuterighttoolbar", "changeF5minuterighttoolbar();");
            if (platform::AppLog::isRunning()) log(*this, __func__, "executeScript: changeF5minuterighttoolbar()");
        }
    }
    // Comes after the switch, so that the tab stores an address for a view that was opened and not
    // merely requested.
    cacheUrl();
    if (pageReadyCallBack) {
        // Moved out and cleared before the call, so it runs once, and a new callback set from
        // inside it is not wiped out.
        auto ready = std::move(pageReadyCallBack);
        pageReadyCallBack = nullptr;
        ready(*this);
    }
    if (shown && shown != old) {
        auto info = record();
        if (info) {
            auto it = info->params().find("oncescript");
            if (it != info->params().end() && !it->second.empty()) {
                // Copied first, because the next line overwrites the map entry it refers to. The
                // entry is emptied before the check, so a refused script is not tried again
                // either.
                const std::string script = it->second;
                info->setParameterValue("", "oncescript");
                if (mayRunUrlScript("oncescript")) {
                    shown->executeScript(script);
                    log(*this, __func__, "executeScript: " + script);
                }
            }
        }
        // The view takes the focus the old view held, or the keyboard when nothing holds it.
        shown->takeKeyboardFocus(!carryFocus);
    }
}

// Commits the inner host's requests before those of this page.
void ZEUISecurityPage::CommitPageGroupRequest() {
    setIsAllowRequest(true);
    if (auto inner = getInnerBrowser()) inner->CommitGroupRequest();
    ZEUIPage::CommitPageGroupRequest();
}

void ZEUISecurityPage::cacheUrl() {
    auto info = record();
    if (!info) return;
    // The address is rebuilt from the current state, for example
    // "f5.xml?ZelkCode=600000.SH&pagetype=2" for a page URL "f5.xml".
    std::string url = info->pageUrl + "?ZelkCode=" + zelkcode().value_or("") + "&pagetype=" + std::to_string(pageType);
    std::string goBack;
    for (const auto& [key, value] : info->params()) {
        // The record may still hold the values the page was opened with; adding them would put a
        // second, outdated code or type in the address.
        if (asciiEqualsIgnoreCase(key, "pagetype") || asciiEqualsIgnoreCase(key, "ZelkCode")) continue;
        if (key == "gobackurl") {
            goBack = value;
            continue;
        }
        url += "&" + key + "=" + value;
    }
    if (!goBack.empty()) url = pageurl::makeUpPageUrl(url, "gobackurl", goBack);
    // The address goes to a tab host directly above this page; under any other parent it is
    // dropped.
    if (auto tab = std::dynamic_pointer_cast<ZEUIBrowser>(superview())) tab->cacheUrl(url);
}

std::shared_ptr<ZEUIInnerBrowser> ZEUISecurityPage::getInnerBrowser() {
    // The host is held weakly and found by name again once it has gone.
    if (auto inner = innerBrowser_.lock()) return inner;
    auto inner = std::dynamic_pointer_cast<ZEUIInnerBrowser>(getWidgets("inner_browser"));
    if (!inner) return nullptr;
    // This pointer shares ownership of the page while pointing at its delegate base. The host
    // stores it weakly, so page and host do not keep each other alive.
    inner->setBrowserDelegate(std::shared_ptr<ZEUIBrowserDelegate>(sharedView(), static_cast<ZEUIBrowserDelegate*>(this)));
    innerBrowser_ = inner;
    return inner;
}

std::shared_ptr<page::ZEUIPage> ZEUISecurityPage::getInnerPage() {
    auto inner = getInnerBrowser();
    return inner ? inner->curPage() : nullptr;
}

bool ZEUISecurityPage::setPageDefaultFocusWidget() {
    auto shown = getInnerPage();
    // The view goes first if it names a focus widget and can focus it; otherwise this page's own
    // default applies.
    if (shown && shown->defaultFocusWidget && !shown->defaultFocusWidget->empty() && shown->setPageDefaultFocusWidget())
        return true;
    return ZEUIPage::setPageDefaultFocusWidget();
}

// ---- paging

namespace {

// Reads the neighbours from the caption's first provider, the query that followCaption refreshes.
// Without a caption or a provider the model is empty.
data::ZEQueryModel captionQuery(ZEUISecurityPage& page) {
    auto caption = page.getWidgets("pagecaption");
    if (!caption || caption->getDataProviders().empty()) return data::ZEQueryModel();
    const auto& provider = caption->getDataProviders().front();
    return provider ? data::ZEQueryModel(provider->queryDataPacket()) : data::ZEQueryModel();
}

// Absent or empty text leaves the caller's value as it was, so code and type are filled
// independently of each other.
void setIfText(std::string& out, const std::optional<std::string>& text) {
    if (text && !text->empty()) out = *text;
}

}  // namespace

void ZEUISecurityPage::getPreviousKey(std::string& code, std::string& type) {
    const data::ZEQueryModel query = captionQuery(*this);
    setIfText(code, query.previousKey());
    setIfText(type, query.previousKeyType());
}

void ZEUISecurityPage::getNextKey(std::string& code, std::string& type) {
    const data::ZEQueryModel query = captionQuery(*this);
    setIfText(code, query.nextKey());
    setIfText(type, query.nextKeyType());
}

void ZEUISecurityPage::goNextPage(bool next) {
    auto shown = getInnerPage();
    if (!shown) return;
    std::string code, type;
    if (next) {
        getNextKey(code, type);
    } else {
        getPreviousKey(code, type);
    }
    // An empty code means there is no neighbour on that side. The current code means there is
    // nowhere to go, and setting it again would reload the view for nothing.
    if (code.empty() || code == zelkcode().value_or("")) return;
    setIsAllowRequest(false);
    shown->setIsAllowRequest(false);
    // A neighbour without a type is passed as absent, which sends setZelkcode to the look-up.
    setZelkcodeWithType(code, type.empty() ? Text() : Text(type));
    // This is the view from before the switch; it gets the new code at once, without waiting for
    // the requested view file.
    shown->setZelkcode(code);
    // Needed when the type has to be looked up: requestPage, which allows requests again through
    // its commit, has not run by then.
    setIsAllowRequest(true);
}

void ZEUISecurityPage::doPageChange(uint16_t keyCode) {
    if (keyCode == 116) goNextPage(false);
    if (keyCode == 121) goNextPage(true);
}

void ZEUISecurityPage::keyDown(const platform::Event& e) {
    // The base class does not get these two keys, but listeners are still told, after the switch
    // has been started.
    if (e.keyCode == 116 || e.keyCode == 121) {
        doPageChange(e.keyCode);
        executeEventForListener(e);
        return;
    }
    ZEUIPage::keyDown(e);
}

void ZEUISecurityPage::pageCaptionChange(ZEUIInnerBrowser& host, const std::string& text) {
    (void)host;
    auto delegate = pageDelegate.lock();
    // Without a delegate or a code the caption is dropped, and this page's own caption stays
    // unchanged.
    if (!delegate || !zelkcode()) return;
    log(*this, __func__, "====changecaption:" + text);
    setCaption(text);
    // The delegate is told of this page and not of the view inside it, with the caption read back
    // after it was set.
    delegate->pageCaptionChange(this, caption().value_or(""));
}

}  // namespace browser
