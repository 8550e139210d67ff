/*
 * Wraps one platform web view and shows the shared start page in it. The first setFrame on an
 * owned view attaches the child, sizes it, then loads; later ones only resize.
 */
#include "xviews/XWebView.h"

#include "platform/web/WebView.h"

namespace xviews {

HX_CLASS(XWebView) {}

namespace {
std::string& startPage() {
    static std::string url;
    return url;
}
}  // namespace

void XWebView::setStartPageURL(const std::string& url) { startPage() = url; }
const std::string& XWebView::startPageURL() { return startPage(); }

XWebView::XWebView() : webView_(std::make_shared<platform::WebView>()) {}

void XWebView::loadStartPage() {
    ++startPageLoads_;
    if (startPage().empty() || !webView_->loadURL(startPage()))
        webView_->loadHTMLString("<!doctype html><html><body></body></html>", "about:blank");
}

void XWebView::setFrame(const platform::Rect& frame) {
    XView::setFrame(frame);
    // Without an owning shared_ptr, as during construction, attaching and loading wait for a later
    // call.
    if (weak_from_this().expired()) return;
    if (webView_->superview().get() != this) addSubview(webView_);
    webView_->setFrame(bounds());
    if (startPageLoads_ == 0) loadStartPage();
}

}  // namespace xviews
