// The F5 page of one security, page-XML tag "securitypage": picks the view page (minute, K-line, ...)
// for the current code and page type from the market configuration, shows it in its inner page host
// "inner_browser", pages through the caption's list with Page Up and Page Down, and records its URL
// in the tab's history. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "browser/ZEUIBrowserDelegate.h"
#include "page/ZEUIPage.h"

namespace data { class ZEDataProvider; }

namespace browser {
class ZEUIInnerBrowser;
class ZEPageInfo;

// Looks the code's type up (the named query "find_zelktype_sdb") and calls back once, on the main
// thread, with the non-empty "zelktype" of the first answer row; no call without one. The answer
// counts only while the caller holds the returned look-up (null when it could not be asked).
std::shared_ptr<data::ZEDataProvider> findZelktypeWithZelkcode(const std::string& code,
                                                         std::function<void(const std::string& type)> done);

class ZEUISecurityPage : public page::ZEUIPage, public ZEUIBrowserDelegate {
    HX_OBJECT(page::ZEUIPage)

    // What the page needs of the shell above this area; installed at start-up. Unset ones do nothing.
    struct Services {
        std::function<void(const std::string& code)> addToRecently;
        std::function<void()> uploadRecently;
        std::function<void(const std::string& text)> alert;
        // The page shown by the current page host of the active main window.
        std::function<std::shared_ptr<page::ZEUIPage>()> activeTabPage;
    };
    static void setServices(Services services);
    static const Services& services();

    ZEUISecurityPage();
    ~ZEUISecurityPage() override;

    // Applies the URL parameters of the page record and requests the view.
    void doLoadPageParams();
    // Stores the code and requests the view (looking the type up first when there is none).
    void setZelkcode(Text code);
    void setZelkcodeWithType(const Text& code, const Text& type);
    void notifyZelkcodeZelktypeChange();
    void requestPage();
    // The file manager's answer: shows the view page file (path, "?" and parameters).
    void doOpenInnerPage(const std::string& url);
    void CommitPageGroupRequest() override;
    void cacheUrl();
    std::shared_ptr<ZEUIInnerBrowser> getInnerBrowser();
    std::shared_ptr<page::ZEUIPage> getInnerPage();
    bool setPageDefaultFocusWidget();
    void setOffsettext(const std::string& text);
    // From the received table of the first data provider of "pagecaption"; each output is set only
    // for a non-empty text.
    void getPreviousKey(std::string& code, std::string& type);
    void getNextKey(std::string& code, std::string& type);
    void goNextPage(bool next);
    void doPageChange(uint16_t keyCode);
    void keyDown(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirty) override { (void)dirty; }

    // ZEUIBrowserDelegate (of the inner host)
    void pageCaptionChange(ZEUIInnerBrowser& host, const std::string& caption) override;

    // Called once, when the first view is shown.
    std::function<void(ZEUISecurityPage&)> pageReadyCallBack;
    std::string gobackURL;
    std::string pagescript;
    std::string currenttype;
    std::string refreshToolbarStatus;
    // How many view requests were sent (each code or type change sends one).
    uint64_t requestCount() const { return requestSerial_; }

  private:
    std::shared_ptr<browser::ZEPageInfo> record() const;
    bool mayRunUrlScript(const std::string& key);
    void lookUpType(const std::string& code);
    void followCaption();

    std::weak_ptr<ZEUIInnerBrowser> innerBrowser_;
    uint64_t requestSerial_ = 0;
    // The look-up of a code's type while it runs, and the code it is for.
    std::shared_ptr<data::ZEDataProvider> typeLookUp_;
    std::optional<bool> trusted_;
};

}  // namespace browser
