/*
 * Builds a lookup table from a tree of dataItem elements and rewrites URLs with it. An item enters
 * its plain URL under its key, and its path from the top item, joined with "?suburl=", under its
 * own URL. router reads both sorts of entry, so it changes nothing until the table is filled.
 */
#include "browser/ZERouter.h"

#include <pugixml.hpp>

#include <cstring>

#include "browser/ZEURL.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace browser {

HX_CLASS(ZERouter) {
    c.declare({
        method("registerUrl:forKey:", &ZERouter::registerUrl),
        method("router:",
               [](const ZERouter& r, const std::optional<std::string>& url) {
                   std::optional<std::string> routed = url;
                   r.router(routed);
                   return routed;
               }),
        method("getUrl:", &ZERouter::getUrl),
    });
}

namespace {

struct Walk {
    ZERouter& router;
    size_t items = 0;
    bool cut = false;

    void node(const pugi::xml_node& parent, const std::string& parentPath, int depth) {
        for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
            // Skipping an element skips its whole subtree, as does a missing url attribute below.
            if (child.type() != pugi::node_element || std::strcmp(child.name(), "dataItem") != 0) continue;
            pugi::xml_attribute url = child.attribute("url");
            if (!url) continue;
            if (depth > ZERouter::kMaxDepth || items >= ZERouter::kMaxItems) {
                cut = true;
                // This leaves one level only. Top items have depth 1, so level 32 is still stored
                // and level 33 is cut, while the walk goes on with the parent's siblings.
                return;
            }
            ++items;
            const std::string u = url.value();
            const std::string key = child.attribute("key").value();
            if (!key.empty()) router.registerUrl(u, key);
            const std::string full = parentPath.empty() ? u : parentPath + "?suburl=" + u;
            // An item "b" inside "a" is stored as "a?suburl=b" under "b". Coming after the key's
            // entry, this one wins when key and URL are the same text.
            router.registerUrl(full, u);
            node(child, full, depth + 1);
        }
    }
};

}  // namespace

void ZERouter::loadUrlFromFile(const std::string& path) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_file(path.c_str());
    if (!result) {
        HXLOG("xml文件 {} 解析错误:{}", path, result.description());
        return;
    }
    Walk walk{*this};
    walk.node(doc.document_element(), "", 1);
    if (walk.cut)
        HXLOG("{}: more than {} levels or {} items; the rest is skipped", path, kMaxDepth, kMaxItems);
}

void ZERouter::loadUrlFromText(std::string_view text, const std::string& nameForLog) {
    pugi::xml_document doc;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) {
        HXLOG("xml文件 {} 解析错误:{}", nameForLog, result.description());
        return;
    }
    Walk walk{*this};
    walk.node(doc.document_element(), "", 1);
    if (walk.cut)
        HXLOG("{}: more than {} levels or {} items; the rest is skipped", nameForLog, kMaxDepth, kMaxItems);
}

void ZERouter::registerUrl(const std::string& url, const std::string& key) {
    if (url.empty() || key.empty()) return;
    // A later entry replaces an earlier one, so a URL nested under two parents keeps the path
    // registered last.
    staticUrlList_[platform::asciiLowercase(key)] = url;
}

bool ZERouter::router(std::optional<std::string>& url) const {
    if (!url) return false;
    ZEURL parsed(*url);
    if (parsed.isValidUrl()) {
        auto it = staticUrlList_.find(platform::asciiLowercase(parsed.mainUrl()));
        if (it == staticUrlList_.end() || it->second.empty()) return false;
        ZEURL target(it->second);
        const std::string sub = target.getParamText("suburl");
        // Only an entry that nests this very page applies. With "a?suburl=b" stored under "b", a
        // URL "b?x=1" with main URL "b" becomes "a?suburl=b?x=1": the whole incoming URL is
        // appended, so its parameters survive.
        if (!sub.empty() && platform::asciiEqualsIgnoreCase(sub, parsed.mainUrl()))
            url = target.mainUrl() + "?suburl=" + *url;
        return false;
    }
    auto it = staticUrlList_.find(platform::asciiLowercase(*url));
    // Text that is not a valid URL is taken as a key and replaced once; the result is not looked
    // up again.
    if (it != staticUrlList_.end()) url = it->second;
    return false;
}

std::optional<std::string> ZERouter::getUrl(const std::string& key) const {
    // Stored keys are lower-cased, so a key with ASCII capitals finds nothing here.
    auto it = staticUrlList_.find(key);
    if (it == staticUrlList_.end()) return std::nullopt;
    return it->second;
}

}  // namespace browser
