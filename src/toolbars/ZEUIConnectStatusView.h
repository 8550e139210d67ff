// The status bar's link symbol (alias "connectstatus") and its popover content: the symbol shows a red
// badge while the link to the data server is down and opens the popover on a click; the popover shows
// the server, the traffic totals and rates and the connected time, or the reconnect state with the
// failure text, and carries a reconnect button and a close button. Both follow the connection manager.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/RunLoop.h"
#include "platform/ui/Popover.h"
#include "widgets/ZEUIView.h"

namespace connection { struct ClientNetworkFlux; }

namespace xbase {
class XChartButton;
class XChartButtonManager;
}  // namespace xbase

namespace toolbars {

class ZHFCConnectInformation : public platform::View {
    HX_OBJECT(platform::View)

    // The state's clock in whole seconds since the epoch (a test's fake clock).
    static std::function<int64_t()>& clock();
    // Seconds a connect may take before the view shows the timeout.
    static constexpr int64_t kConnectSeconds = 15;

    ZHFCConnectInformation();

    // 0 down, 1 connecting, 2 connected, -1 timed out.
    int64_t nConnectStatus = 0;
    int64_t connectCount = 0;
    int64_t colorScheme = 0;
    std::string stautsInfo;
    int64_t startTime = 0;
    const connection::ClientNetworkFlux* flux = nullptr;
    std::weak_ptr<platform::Popover> popover;
    // The reconnect button.
    struct ConnectButton {
        std::string title = "连接";
        bool hidden = true, enabled = true;
        platform::Rect frame{84, 182, 80, 24};
    } btnConnect;
    std::shared_ptr<xbase::XChartButton> btnCloseView;

    void setClientNetworkFlux(const connection::ClientNetworkFlux* record);
    void onConnect();
    void onDisconnected(int32_t code, const std::string& text);
    void connectZSDB();
    void hideView();
    // The title row: the product title, the connect countdown or the timeout.
    std::string titleText();
    // The lines the view draws, top to bottom (for drawing and for tests).
    std::vector<std::string> lines();

    static std::string getDataString(int64_t bytes);
    static std::string getDataString1(int64_t count);
    static std::string durationText(int64_t seconds);

    void drawRect(const platform::Rect& dirtyRect) override;
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }

  private:
    std::shared_ptr<xbase::XChartButtonManager> buttons();
    std::shared_ptr<xbase::XChartButtonManager> buttonsManager_;
};

class ZEUIConnectStatusView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    ZEUIConnectStatusView();
    ~ZEUIConnectStatusView() override;

    std::shared_ptr<ZHFCConnectInformation> viewConnectInfo() const { return info_; }
    std::shared_ptr<platform::Popover> popover() const { return popover_; }

    void onInitialize() override;
    void OnConnected();
    void onDisconnected(int32_t code, const std::string& text);
    // Once a second: the manager's traffic record to the popover.
    void needsDisplayTime();
    void doPopover();
    void doClosePopover();
    // Whether the badge shows: the manager is missing or not logged in.
    bool linkDown() const;
    void mouseDown(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;

  private:
    void registerWithManager();
    std::shared_ptr<ZHFCConnectInformation> info_;
    std::shared_ptr<platform::Popover> popover_;
    std::shared_ptr<platform::Timer> timer_;
    bool registered_ = false;
};

}  // namespace toolbars
