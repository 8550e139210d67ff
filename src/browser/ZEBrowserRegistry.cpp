/*
 * Tracks page hosts in one process-wide table and passes cache time-outs on to them. The table
 * holds plain pointers, so a host must be deleted from it before its memory goes; liveBrowsers
 * turns the entries into owning pointers for callers.
 */
#include "browser/ZEBrowserRegistry.h"

#include <fmt/format.h>

#include "browser/ZEBrowserController.h"
#include "browser/ZEFileDownOrUpLoadManager.h"
#include "browser/ZEUIInnerBrowser.h"

namespace browser {

namespace {

BrowserTable& table() {
    // Never freed, so hosts destroyed during program exit can still remove themselves.
    static auto* t = new BrowserTable;
    return *t;
}

std::string keyOf(const ZEUIInnerBrowser& host) {
    // The address is the key, so adding the same host twice leaves one entry.
    return fmt::format("{}", static_cast<const void*>(&host));
}

}  // namespace

const BrowserTable& findAllBrowser() {
    return table();
}

void addBrowser(ZEUIInnerBrowser& host) {
    table()[keyOf(host)] = &host;
}

void deleteBrowser(const ZEUIInnerBrowser& host) {
    table().erase(keyOf(host));
}

std::vector<std::shared_ptr<ZEUIInnerBrowser>> liveBrowsers() {
    std::vector<std::shared_ptr<ZEUIInnerBrowser>> out;
    for (const auto& [key, host] : table()) {
        // A host under construction or destruction has no owner yet (or any more): skipped.
        auto shared = std::dynamic_pointer_cast<ZEUIInnerBrowser>(host->weak_from_this().lock());
        if (shared) out.push_back(std::move(shared));
    }
    return out;
}

namespace {

class HostCacheListener : public PageCacheListener {
  public:
    void cacheTimeOut(const std::string& path) override {
        // Iterates over owning copies, so the hosts stay alive throughout the loop.
        for (const auto& host : liveBrowsers()) host->getController().cacheTimeOut(path);
    }
};

}  // namespace

std::shared_ptr<PageCacheListener> hostCacheListener() {
    static auto listener = std::make_shared<HostCacheListener>();
    return listener;
}

}  // namespace browser
