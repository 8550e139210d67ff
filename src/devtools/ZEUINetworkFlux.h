// The network traffic view: the link's counters, the timing of the last answer and the newest query
// packets of the connection's traffic record, newest first, each kind in its colour; the list can be
// copied as text. It reads the record it was handed last and never writes it. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "connect/ClientNetworkFlux.h"
#include "platform/graphics/Color.h"
#include "xbase/XView.h"

namespace platform {
class Button;
}

namespace devtools {

// Text formats of the view.
std::string FluxTimeString(int64_t seconds);         // local time of day "%d:%02d:%02d"
std::string FluxTimeStringMs(int64_t milliseconds);  // local time of day with milliseconds
std::string FluxDataString(int64_t bytes);           // 1023, 1.0K, 1.00M, 1.00G
std::string FluxCountString(int64_t count);          // 1,234,567
std::string FluxDurationString(int64_t seconds);     // "1:01:01" or "1, 1:01:01"
int64_t CurrentTimeSeconds();

class ZEUINetworkFlux : public xbase::XView {
    HX_OBJECT(xbase::XView)
  public:
    ZEUINetworkFlux();
    static std::shared_ptr<ZEUINetworkFlux> create();
    // Adds the copy button (a dock tab makes the view by class and builds it at its first frame).
    void build();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    ~ZEUINetworkFlux() override;
    // The traffic view made last, which receives the connection's records.
    static std::shared_ptr<ZEUINetworkFlux> current();
    bool isFlipped() const override { return true; }
    void viewDidMoveToWindow() override;

    void setClientNetworkFlux(const connection::ClientNetworkFlux* record);
    const connection::ClientNetworkFlux* clientNetworkFlux() const { return flux_; }
    void drawRect(const platform::Rect& dirty) override;
    // One list line of a ring record with its sequence number; the line's colour goes to `color` when given.
    // A kind outside 0 to 5 gives no line.
    static std::optional<std::string> getFluxInfoString(const connection::ClientNetWorkReceivePacket& record,
                                                        int64_t index, platform::Color* color);
    // The list as the copy gives it: newest first, a separator line after the first line of each new second.
    std::string copyText() const;
    void doCopy();

    // Opens a file in the desktop's editor; tests capture it.
    std::function<bool(const std::string&)> opener;
    std::shared_ptr<platform::Button> buttonCopy;

  private:
    // Walks the ring newest first: each record in use with its sequence number and whether its second
    // differs from the one noted before.
    void walkRing(
        const std::function<void(const connection::ClientNetWorkReceivePacket&, int64_t, bool)>& visit) const;

    const connection::ClientNetworkFlux* flux_ = nullptr;
    // The texts of the last draw with their layouts, so that a redraw lays out only what changed.
    struct Kept;
    std::unique_ptr<Kept> kept_;
};

}  // namespace devtools
