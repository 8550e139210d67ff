// The web page object of designed dock panels: a platform web view filling the X-view, showing the
// application's start page. It sends no query. The page loads once: a frame change only resizes the web
// view, so navigation inside the page survives a resize of the panel. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xbase/XView.h"

namespace platform {
class WebView;
}

namespace xviews {

class XWebView : public xbase::XView {
    HX_OBJECT(xbase::XView)

    XWebView();

    // The start page every web view shows; the shell installs the shipped page at start-up. Without
    // one the view shows a blank page of its own.
    static void setStartPageURL(const std::string& url);
    static const std::string& startPageURL();

    void initSql() override {}
    void querySQL() override {}
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    const std::shared_ptr<platform::WebView>& webView() const { return webView_; }
    // How often the start page was asked for.
    int64_t startPageLoads() const { return startPageLoads_; }

  private:
    void loadStartPage();
    std::shared_ptr<platform::WebView> webView_;
    int64_t startPageLoads_ = 0;
};

}  // namespace xviews
