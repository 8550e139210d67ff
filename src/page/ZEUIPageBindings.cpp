// The page's property and data bindings, its URL parameters and its style-sheet chain.
#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "data/SystemLog.h"
#include "page/ZEPageConstraints.h"
#include "page/ZEPageHost.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/ZEStyleResources.h"

namespace page {

// Binds property and data sources, applies the page's URL parameters, and links its style sheet to
// a parent sheet. The binding methods hand the page's one bindInfos collection to the bind
// manager. Parameters are read in one pass; type and code are set after it, so a page script sees
// both. The sheet's parent is chosen again when the page moves to another superview or its inherit
// flag changes, and a change in the sheet restyles the page through a callback.
HX_EXTENSION(ZEUIPage, PageBindings) {
    c.declare({
        method("addBindInfo:srcProp:destObject:destPorperty:", &ZEUIPage::addBindInfo),
        method("fillBindInfo:", [](ZEUIPage& p, const std::string& n) { p.fillBindInfo(n); }),
        method("removeBindInfo:", [](ZEUIPage& p, const std::string& n) { p.removeBindInfo(n); }),
        method("removeDestBindInfoDelete:withDelete:", &ZEUIPage::removeDestBindInfoDelete),
        method("unLoadBindInfo", &ZEUIPage::unLoadBindInfo),
        method("doLoadPageParams", &ZEUIPage::doLoadPageParams),
        method("resetParentWStyleSheet", &ZEUIPage::resetParentWStyleSheet),
        method("applyFrameStyle", [](ZEUIPage& p) { p.applyFrameStyle(); }),
    });
}

std::shared_ptr<widgets::ZEPropertyBindInfo> ZEUIPage::addBindInfo(const Text& src, const Text& srcProp, const Text& dest,
                                                                  const Text& destProp) {
    return widgets::ZEBindManager::addBindInfo(bindInfos, src, srcProp, dest, destProp);
}

void ZEUIPage::fillBindInfo(const std::string& name) { widgets::ZEBindManager::fillBindInfo(bindInfos, name, this); }

void ZEUIPage::fillChildrenBindInfo(platform::View* view) {
    if (view) widgets::ZEBindManager::fillChildrenBindInfo(bindInfos, dynamic_cast<View*>(view));
}

void ZEUIPage::removeChildrenBindInfo(platform::View* view) {
    if (view) widgets::ZEBindManager::removeChildrenBindInfo(bindInfos, dynamic_cast<View*>(view));
}

void ZEUIPage::removeDestBindInfoDelete(const std::string& name, bool remove) {
    widgets::ZEBindManager::removeDestBindInfoDelete(bindInfos, name, this, remove);
}

void ZEUIPage::unLoadBindInfo() {
    // The children's bindings are removed first, with the page as the root view; the page then
    // goes to the manager again as the owner.
    removeChildrenBindInfo(this);
    widgets::ZEBindManager::unLoadBindInfo(bindInfos, this);
}

void ZEUIPage::unfillDataBind() {
    // Unfilled before the reset, which may drop the last reference. Both dictionaries are cleared
    // even if no binding was set.
    if (dataBinding) dataBinding->unfillDataBind();
    dataBinding.reset();
    dictDS_.clear();
    dictSDB_.clear();
}

// ---- URL parameters

bool ZEUIPage::pageFromTrustedLibrary() const {
    // A missing path, or one that fails to resolve, gives false, so its scripts are refused.
    if (!filePath || filePath->empty()) return false;
    std::error_code ec;
    // Resolved, so that "..", links and doubled slashes cannot walk out of a trusted folder.
    const std::filesystem::path file = std::filesystem::weakly_canonical(*filePath, ec);
    if (ec) return false;
    for (const std::string& folder : ZEPageServices::current().trustedPageFolders()) {
        if (folder.empty()) continue;
        const std::filesystem::path root = std::filesystem::weakly_canonical(folder, ec);
        // A folder that can't be resolved is skipped, and the others still count.
        if (ec) continue;
        // Compares whole path components, not characters: /lib/pages matches /lib/pages/a.xml but
        // not /lib/pages2/a.xml, where "pages" differs from "pages2". The file must also have a
        // component beyond the root.
        auto [r, f] = std::mismatch(root.begin(), root.end(), file.begin(), file.end());
        if (r == root.end() && f != file.end()) return true;
    }
    return false;
}

void ZEUIPage::doLoadPageParams() {
    auto info = pageInfo.lock();
    if (!info) return;
    Text type, code, pageScript;
    // Scripts in the URL run only for pages of the trusted library: a link's text alone must not
    // bring code into a page.
    std::optional<bool> trusted;
    auto mayRun = [&](const std::string& key) {
        // Resolved at the first script key and kept for this call, so pages without script
        // parameters never touch the file system here.
        if (!trusted) trusted = pageFromTrustedLibrary();
        data::ZESystemLog(fmt::format("page {} URL parameter {}: {}", filePath.value_or("(null)"), key,
                                *trusted ? "runs (trusted page library)" : "refused (page not from the trusted page library)"));
        return *trusted;
    };
    for (const auto& [key, value] : info->paramInfo()) {
        using platform::asciiEqualsIgnoreCase;
        if (asciiEqualsIgnoreCase(key, "ZelkType")) {
            type = value;
        } else if (asciiEqualsIgnoreCase(key, "ZelkCode")) {
            code = value;
        } else if (asciiEqualsIgnoreCase(key, "SectorID")) {
            sectorid = value;
        } else if (asciiEqualsIgnoreCase(key, "listZelkCode")) {
            listZelkCode = platform::Value(value);
        } else if (asciiEqualsIgnoreCase(key, "offsettext")) {
            offsettext = value;
        } else if (asciiEqualsIgnoreCase(key, "script")) {
            // Runs inside the loop, before type and code are set; "pagescript" is kept until after
            // them.
            if (mayRun(key)) executeScript(value);
        } else if (asciiEqualsIgnoreCase(key, "pagescript")) {
            if (mayRun(key)) pageScript = value;
        }
        // widget.property keys are the page controller's, set once when it builds or reuses the page.
    }
    // Set even when the URL lacks them, so values from an earlier load are replaced by null.
    // Sector, list code and offset text keep their old values when absent.
    setZelktype(type);
    setZelkcode(code);
    if (pageScript) executeScript(*pageScript);
    // Tested after the page script, which may have supplied a code itself. Only a null code is
    // taken from the enclosing page; an empty one stays.
    if (!zelkcode())
        if (auto outer = supperPage()) setZelkcode(outer->zelkcode());
}

// ---- style-sheet chain

widgets::ZEWStyleSheet* ZEUIPage::getParentWStyleSheet() {
    // The search starts above the page, so its own sheet is never returned as its parent. Pages
    // without a sheet are passed over.
    for (auto v = superview(); v; v = v->superview())
        if (auto* p = dynamic_cast<ZEUIPage*>(v.get()); p && p->wstylesheet) return p->wstylesheet.get();
    return widgets::ZEStyleResources::current().frameWSStyle().get();
}

void ZEUIPage::resetParentWStyleSheet() {
    if (!wstylesheet) return;
    widgets::ZEWStyleSheet* parent =
        inheritwstylesheet ? getParentWStyleSheet() : widgets::ZEStyleResources::current().frameWSStyle().get();
    // An unchanged parent is not set again, so repeated calls cost only the lookup.
    if (wstylesheet->parentWSS() != parent) wstylesheet->setParentWSS(parent);
}

void ZEUIPage::setInheritwstylesheet(bool inherit) {
    inheritwstylesheet = inherit;
    resetParentWStyleSheet();
}

void ZEUIPage::viewDidMoveToSuperview() {
    View::viewDidMoveToSuperview();
    // The ancestors differ after a move, and with them the sheet to inherit from.
    resetParentWStyleSheet();
}

void ZEUIPage::installStyleChanged() {
    if (!wstylesheet) return;
    wstylesheet->setStyleChanged([alive = std::weak_ptr<bool>(alive_), this](widgets::ZEWStyleSheet&) {
        // The token is tested before anything reads the page, since the sheet may outlive it.
        // Changes before the loaded state are ignored.
        if (alive.expired() || pageState() < kStateLoaded) return;
        applyFrameStyle();
        ZEPageConstraints::processViewConstraints(this);
        if (!isHidden()) setNeedsDisplay(true);
    });
}

void ZEUIPage::viewDidSetFrameStyle() {
    View::viewDidSetFrameStyle();
    if (ZEPageHost* host = pageHost()) host->hostDidSetFrameStyle();
    if (stylechanged && !stylechanged->empty()) executeScript(*stylechanged);
}

}  // namespace page
