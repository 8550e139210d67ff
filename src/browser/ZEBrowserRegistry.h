// The process-wide registry of live page hosts, keyed by the host's address text, so that the exit
// task and the page library's digest check reach every host without a path through the windows. Hosts
// enter at creation and leave when freed; walkers skip hosts being built or freed. Main thread only.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace browser {

class PageCacheListener;
class ZEUIInnerBrowser;

// Address text -> host (held weakly: the host removes itself when freed).
using BrowserTable = std::map<std::string, ZEUIInnerBrowser*>;

// The table itself, empty before any host exists.
const BrowserTable& findAllBrowser();
void addBrowser(ZEUIInnerBrowser& host);
void deleteBrowser(const ZEUIInnerBrowser& host);
// The registered hosts that are alive now, in table order.
std::vector<std::shared_ptr<ZEUIInnerBrowser>> liveBrowsers();
// Tells every live host's controller that a page file changed on the server (its cached pages of
// that file go stale).
std::shared_ptr<PageCacheListener> hostCacheListener();

}  // namespace browser
