/*
 * Turns the market settings XML into a list of markets and answers questions about them: which
 * market a security code belongs to, which page file shows it and how a toolbar button is
 * described. Loading walks the root's children, and the markets under one page element share a
 * single page record. Page paths are joined from the current user's folder, a page folder from the
 * settings and a file name. The state sits in one process-wide object, and the path resolver must
 * be installed before a file load or a path request can find real folders. Queries take a separate
 * route through a weakly held engine.
 */
#include "widgets/ZEMarketInfo.h"

#include <algorithm>
#include <filesystem>

#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "platform/Text.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropValueCoding.h"

namespace widgets {

HX_CLASS(ZEPageItem) {
    c.declare({
        property("f9filename", &ZEPageItem::f9filename),
        property("showbutton", &ZEPageItem::showbutton),
        property("handicaptype", &ZEPageItem::handicaptype),
        property("toolbarsdbname", &ZEPageItem::toolbarsdbname),
    });
}

// The split is stored only once showbutton has text, so an earlier call does no harm, but a change
// to showbutton after that first split is not seen. "a, ,b" gives "a" and "b".
const std::vector<std::string>& ZEPageItem::getButtons() {
    if (!showbuttonArr_ && !showbutton.empty()) {
        showbuttonArr_.emplace();
        for (const std::string& part : separatedByString(showbutton, ",")) {
            // A part made only of blanks has no first non-blank, and npos must not reach substr,
            // which would throw. For " ab " from is 1 and to is 2, so two characters are taken
            // from position 1.
            const size_t from = part.find_first_not_of(" \t"), to = part.find_last_not_of(" \t");
            const std::string trimmed = from == std::string::npos ? std::string() : part.substr(from, to - from + 1);
            if (!trimmed.empty()) showbuttonArr_->push_back(trimmed);
        }
    }
    // The result is a reference, so the empty case needs a vector that outlives the call.
    static const std::vector<std::string> none;
    return showbuttonArr_ ? *showbuttonArr_ : none;
}

bool ZEPageItem::isButtonExist(const std::string& key) {
    const auto& buttons = getButtons();
    return std::find(buttons.begin(), buttons.end(), key) != buttons.end();
}

HX_CLASS(ZEMarketItem) {
    c.declare({
        property("ID", &ZEMarketItem::ID),
        property("name", &ZEMarketItem::name),
        property("desc", &ZEMarketItem::desc),
        property("indexcode", &ZEMarketItem::indexcode),
        property("indexdesc", &ZEMarketItem::indexdesc),
        property("defaultcode", &ZEMarketItem::defaultcode),
        property("defaultsector", &ZEMarketItem::defaultsector),
        readonly("PageItem", [](ZEMarketItem& m) { return m.PageItem; }),
    });
}

namespace {

ZEMarketInfo::PathResolver& resolver() {
    // Built on first use, so a resolver can be installed during static initialisation whatever the
    // order of the files.
    static ZEMarketInfo::PathResolver r;
    return r;
}

std::string folderPath(std::string_view key) { return resolver() ? resolver()(key) : std::string(); }

// The F5 page key of a page type; none for types without an F5 page.
const char* f5Key(int64_t pageType) {
    // These strings have to equal the text before the colon in f5filename letter for letter,
    // "mutlicycle" included; changing a spelling here alone would lose that page.
    switch (pageType) {
        case 1: return "minute";
        case 2: return "kline";
        case 6: return "mutlicycle";
        case 7: return "deal";
        case 8: return "tick";
        case 9: return "liandong";
        default: return nullptr;
    }
}

}  // namespace

ZEMarketInfo& ZEMarketInfo::getInstance() {
    // Never deleted, so it can still be used while other statics are destroyed at exit.
    static ZEMarketInfo* instance = new ZEMarketInfo;
    return *instance;
}

void ZEMarketInfo::setPathResolver(PathResolver r) { resolver() = std::move(r); }

const ZEMarketInfo::PathResolver& ZEMarketInfo::pathResolver() { return resolver(); }

void ZEMarketInfo::loadMarketInfoFile() {
    // Only the markets are emptied. Button descriptions and page folders from an earlier load stay
    // until a new document replaces them.
    marketItemList_.clear();
    // The shipped settings keep the folder in lower case; "Base" is the same folder where case is ignored.
    const std::filesystem::path folder = folderPath("settingFolderPath");
    for (const char* base : {"base", "Base"}) {
        std::error_code ec;
        const std::filesystem::path file = folder / base / "MarketInfo.xml";
        // With the error code, a missing folder or denied access counts as "no file" instead of
        // throwing.
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        // The first file that exists settles the search: if it fails to load, the list stays empty
        // and the other spelling is not tried.
        if (auto doc = platform::XMLDocument::load(file)) readDocument(doc->root());
        return;
    }
}

void ZEMarketInfo::loadMarketInfoXML(std::string_view text) {
    marketItemList_.clear();
    if (auto doc = platform::XMLDocument::parse(text)) readDocument(doc->root());
}

void ZEMarketInfo::readDocument(const platform::XMLElement& root) {
    // Tags are matched exactly and may come in any order; other elements are skipped.
    for (const platform::XMLElement& child : root.children()) {
        const std::string tag = child.name();
        if (tag == "pageurls") {
            if (auto f5 = child.firstChild("f5folder")) f5PageFolder_ = f5.text();
            if (auto f9 = child.firstChild("f9folder")) f9PageFolder_ = f9.text();
        } else if (tag == "page") {
            readPage(child);
        } else if (tag == "button") {
            for (const platform::XMLElement& button : child.children()) {
                std::string name = button.attribute("name"), description = button.attribute("description");
                // An entry lacking either text is dropped, and a repeated name takes the later
                // description.
                if (!name.empty() && !description.empty()) buttonmap_[name] = description;
            }
        }
    }
}

void ZEMarketInfo::readPage(const platform::XMLElement& page) {
    auto item = std::make_shared<ZEPageItem>();
    // The attributes are walked rather than asked for one by one because their names may be in any
    // letter case.
    for (const auto& [key, value] : page.attributes()) {
        if (platform::asciiEqualsIgnoreCase(key, "f5filename")) {
            for (const std::string& entry : separatedByString(value, ";")) {
                size_t colon = entry.find(':');
                // An entry needs exactly one colon: "minute:a.xml;kline:b.xml" gives two pages,
                // while "kline" or "kline:b:c" is dropped. A repeated key keeps the last file.
                if (colon != std::string::npos && entry.find(':', colon + 1) == std::string::npos)
                    item->f5filename[entry.substr(0, colon)] = entry.substr(colon + 1);
            }
        } else if (platform::asciiEqualsIgnoreCase(key, "f9filename")) {
            item->f9filename = value;
        } else if (platform::asciiEqualsIgnoreCase(key, "showbutton")) {
            item->showbutton = value;
        } else if (platform::asciiEqualsIgnoreCase(key, "handicaptype")) {
            item->handicaptype = value;
        } else if (platform::asciiEqualsIgnoreCase(key, "toolbarsdbname")) {
            item->toolbarsdbname = value;
        }
    }
    // Each child element counts as a market whatever its tag, and document order becomes list
    // order, which decides the fallback in getMarketItemByCodeWithResult.
    for (const platform::XMLElement& child : page.children()) {
        auto market = std::make_shared<ZEMarketItem>();
        market->ID = child.attribute("id");
        market->name = child.attribute("name");
        market->desc = child.attribute("desc");
        market->indexcode = child.attribute("indexcode");
        market->indexdesc = child.attribute("indexdesc");
        market->defaultcode = child.attribute("defaultcode");
        market->defaultsector = child.attribute("defaultsector");
        market->PageItem = item;
        marketItemList_.push_back(std::move(market));
    }
}

std::shared_ptr<ZEMarketItem> ZEMarketInfo::getMarketItemByCodeWithResult(std::string_view code, bool* found) const {
    size_t dot = code.find('.');
    if (marketItemList_.empty() || dot == std::string_view::npos || code.find('.', dot + 1) != std::string_view::npos)
        return nullptr;
    // For "600000.A|1" the dot is at 6 and the suffix is "A|1"; the first market of that name
    // wins.
    std::string_view suffix = code.substr(dot + 1);
    for (const auto& market : marketItemList_) {
        if (market->name == suffix) {
            if (found) *found = true;
            return market;
        }
    }
    if (found) *found = false;
    // The pointer is set whether or not the name matched, so a caller that needs a true match has
    // to pass `found` and test it.
    return marketItemList_.front();
}

namespace {

// `base / part` as paths join, without taking either apart (asked on every page switch); an absolute
// part takes the path's own rule.
std::string joined(std::string base, const std::string& part) {
    if (part.starts_with('/')) return (std::filesystem::path(base) / part).string();
    // An empty base gets no slash, since that would turn a relative part into a path from the
    // root.
    if (!base.empty() && !base.ends_with('/')) base += '/';
    return base + part;
}

}  // namespace

std::string ZEMarketInfo::userPath(const std::string& folder, const std::string& file) const {
    // With "/u", "f5" and "k.xml" this gives "/u/f5/k.xml". An empty folder makes the inner join
    // "/u/", so the result is "/u/k.xml".
    return joined(joined(folderPath("currentUsersPath"), folder), file);
}

std::string ZEMarketInfo::getF5PageUrl(const std::shared_ptr<ZEMarketItem>& market, int64_t pageType) const {
    const char* key = f5Key(pageType);
    // The key is tested before the lookup because find would build a string from the null pointer.
    if (!market || !key || !market->PageItem) return {};
    auto it = market->PageItem->f5filename.find(key);
    // A group that lists no page for the key has none.
    if (it == market->PageItem->f5filename.end()) return {};
    return userPath(f5PageFolder_, it->second);
}

std::string ZEMarketInfo::getF9PageUrl(const std::shared_ptr<ZEMarketItem>& market) const {
    if (!market || !market->PageItem) return {};
    // An empty f9filename gives the folder path ending in "/", not an empty string.
    return userPath(f9PageFolder_, market->PageItem->f9filename);
}

std::string ZEMarketInfo::getSecurityPage() const { return userPath(f5PageFolder_, "securitypage.xml"); }

std::string ZEMarketInfo::getButtonDes(const std::string& name) const {
    auto it = buttonmap_.find(name);
    return it == buttonmap_.end() || it->second.empty() ? name : it->second;
}

int32_t ZEMarketInfo::createQuery(const std::string& name, const std::string& remark,
                                  const std::shared_ptr<platform::Object>& queryTarget) {
    auto engine = queryEngine_.lock();
    if (!engine) {
        connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance();
        if (!host) return 0;
        engine = host->createQueryEngine("MarketInfo", "");
        // Kept as a weak reference, so this object does not keep the engine alive; once it is
        // gone, the next createQuery asks the host for another. The result is 0 when there is no
        // host or no engine.
        queryEngine_ = engine;
        if (!engine) return 0;
    }
    return engine->createQuery(name, remark, queryTarget);
}

std::shared_ptr<connection::SDBQueryDataPacket> ZEMarketInfo::getQueryWithName(
    const std::string& name) const {
    // A lookup never makes an engine: before the first createQuery, or after the engine has gone,
    // the answer is null.
    auto engine = queryEngine_.lock();
    return engine ? engine->getQueryWithName(name) : nullptr;
}

std::shared_ptr<connection::SDBQueryDataPacket> ZEMarketInfo::getQueryWithIndex(int32_t index) const {
    auto engine = queryEngine_.lock();
    return engine ? engine->getQueryWithIndex(index) : nullptr;
}

bool ZEMarketInfo::removeQuery(const connection::SDBQueryDataPacket* packet) {
    auto engine = queryEngine_.lock();
    return engine && engine->removeQuery(packet);
}

}  // namespace widgets
