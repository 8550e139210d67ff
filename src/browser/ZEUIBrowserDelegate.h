// What a page host tells its delegate (the main view for tab hosts, the status bar for bar hosts).
// Every message has an empty default: a delegate answers only those it cares about.
#pragma once

#include <string>

namespace browser {

class ZEUIInnerBrowser;

class ZEUIBrowserDelegate {
  public:
    virtual ~ZEUIBrowserDelegate() = default;
    virtual void pageCaptionChange(ZEUIInnerBrowser& host, const std::string& caption) {
        (void)host, (void)caption;
    }
    virtual void willNavigateUrl(ZEUIInnerBrowser& host, const std::string& url) { (void)host, (void)url; }
    virtual void willLoadPageFile(ZEUIInnerBrowser& host, const std::string& url) { (void)host, (void)url; }
    virtual void didLoadPageFile(ZEUIInnerBrowser& host, const std::string& url) { (void)host, (void)url; }
    // Setting `cancel` stops the step.
    virtual void willGoBackUrl(ZEUIInnerBrowser& host, const std::string& url, bool& cancel) {
        (void)host, (void)url, (void)cancel;
    }
    virtual void didGoBackUrl(ZEUIInnerBrowser& host, const std::string& url) { (void)host, (void)url; }
    virtual void willGoForward(ZEUIInnerBrowser& host, const std::string& url, bool& cancel) {
        (void)host, (void)url, (void)cancel;
    }
    virtual void didGoForward(ZEUIInnerBrowser& host, const std::string& url) { (void)host, (void)url; }
};

}  // namespace browser
