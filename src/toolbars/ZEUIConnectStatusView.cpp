/*
 * Draws a link symbol, with a red cross badge while the server link is down, and a popover showing
 * traffic figures or reconnect progress. The symbol view registers callbacks with the connection
 * manager in onInitialize() and passes connect and disconnect notices to the popover's view, which
 * keeps its own status: 0 disconnected, 1 connecting, 2 connected, -1 timed out. A repeating timer
 * hands over the manager's traffic record and asks for a redraw, and drawing is what moves the
 * connecting countdown on. The popover's connect button leads back to the manager.
 */
#include "toolbars/ZEUIConnectStatusView.h"

#include <chrono>

#include <fmt/format.h>

#include "connect/ClientNetworkFlux.h"
#include "connect/ZHFCConnectStatus.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "toolbars/ZEToolbarServices.h"
#include "xbase/XChartButton.h"
#include "xbase/XChartButtonManager.h"

namespace toolbars {

using platform::Color;
using platform::Point;
using platform::Rect;

// The close button finds hideView() through this selector name, so it must match the string given
// to setAction() in buttons().
HX_CLASS(ZHFCConnectInformation) {
    c.declare({
        method("hideView:", [](ZHFCConnectInformation& v, const platform::Value&) { v.hideView(); }),
    });
}

HX_CLASS(ZEUIConnectStatusView) {}

namespace {

const char* kProductTitle = "行情终端";

// The link symbol: three linked nodes, drawn in the square.
void drawLinkSymbol(platform::GraphicsContext& ctx, const Rect& r, const Color& color) {
    // Only the width sets the scale, so the rectangle should be square. For a width of 100 the
    // nodes sit at (50, 20), (20, 78) and (80, 78), each 26 across.
    const double s = r.width();
    const Point a{r.x() + s * 0.5, r.y() + s * 0.2}, b{r.x() + s * 0.2, r.y() + s * 0.78},
        c{r.x() + s * 0.8, r.y() + s * 0.78};
    ctx.save();
    ctx.setStrokeColor(color);
    ctx.setFillColor(color);
    ctx.setLineWidth(std::max(1.0, s / 14));
    ctx.strokeLine(a, b);
    ctx.strokeLine(a, c);
    ctx.strokeLine(b, c);
    const double d = s * 0.26;
    // The nodes are filled after the lines so that they cover the line ends.
    for (const Point& p : {a, b, c}) ctx.fillPath(platform::BezierPath::oval(Rect(p.x - d / 2, p.y - d / 2, d, d)));
    ctx.restore();
}

void drawText(platform::GraphicsContext& ctx, const std::string& text, const Rect& rect, const Color& color,
              double size, platform::TextAlignment align) {
    platform::TextAttributes attrs;
    attrs.font = platform::Font::systemFont(size);
    attrs.foreground = color;
    attrs.paragraph.alignment = align;
    platform::AttributedString(text, attrs).drawInRect(ctx, rect);
}

}  // namespace

// ---- the popover's content

std::function<int64_t()>& ZHFCConnectInformation::clock() {
    // Returned by reference, so a caller can replace the time source; hence the double call
    // clock()() elsewhere, first for the function and then for its seconds.
    static std::function<int64_t()> now = [] {
        // Durations and the connect countdown: the monotonic clock.
        return int64_t(std::chrono::duration_cast<std::chrono::seconds>(
                           std::chrono::steady_clock::now().time_since_epoch())
                           .count());
    };
    return now;
}

ZHFCConnectInformation::ZHFCConnectInformation() {
    setFrame(Rect(0, 0, 248, 216));
}

// Built on first use because shared_from_this() does not work inside the constructor. Drawing and
// mouse handling come through here, so btnCloseView exists before they touch it.
std::shared_ptr<xbase::XChartButtonManager> ZHFCConnectInformation::buttons() {
    if (!buttonsManager_) {
        buttonsManager_ = std::make_shared<xbase::XChartButtonManager>();
        btnCloseView = std::make_shared<xbase::XChartButton>(0, sharedView());
        buttonsManager_->addObject(btnCloseView);
        btnCloseView->setHidden(false);
        auto self = std::static_pointer_cast<platform::Object>(shared_from_this());
        btnCloseView->setAction("hideView:", self, self);
        btnCloseView->setFrame(Rect(224, 6, 16, 16), false);
        btnCloseView->setColor(0xFFFFFFFF, 0, 0);
    }
    return buttonsManager_;
}

// Keeps the pointer, not a copy, so the record must stay valid for as long as it may be drawn. A
// hidden view keeps the pointer it had; null is accepted and leaves the connected view with its
// title only.
void ZHFCConnectInformation::setClientNetworkFlux(const connection::ClientNetworkFlux* record) {
    if (!isHidden()) {
        flux = record;
        setNeedsDisplay(true);
    }
    // Counts calls, including those made while hidden. lines() shows this number plus one, so the
    // text starts again from 1 after onDisconnected() sets it to zero.
    ++connectCount;
}

void ZHFCConnectInformation::onConnect() {
    nConnectStatus = 2;
    btnConnect.hidden = false;
    btnConnect.enabled = true;
    btnConnect.title = "重新连接";
    setNeedsDisplay(true);
    // startTime marks the start of the current state: the connection time is measured from it in
    // status 2, the countdown in status 1.
    startTime = clock()();
}

void ZHFCConnectInformation::onDisconnected(int32_t code, const std::string& text) {
    nConnectStatus = 0;
    connectCount = 0;
    // Code 255 shows no failure text, so lines() leaves out the failure row.
    stautsInfo = code == 255 ? std::string() : text;
    btnConnect.enabled = true;
    btnConnect.title = "连接";
    btnConnect.hidden = true;
    setNeedsDisplay(true);
    startTime = clock()();
}

// Acts as a toggle: from disconnected or timed out it starts a connect, from connecting or
// connected it asks the manager to disconnect. The button stays disabled until a notice arrives or
// titleText() finds the timeout, which prevents a second request meanwhile.
void ZHFCConnectInformation::connectZSDB() {
    btnConnect.enabled = false;
    auto* manager = connection::ZHFCConnectStatus::instance();
    if (nConnectStatus == 0 || nConnectStatus == -1) {
        // Set before the manager is called, so that a notice delivered during that call is not
        // overwritten by the connecting state.
        nConnectStatus = 1;
        if (manager) manager->connectZSDB();
        setNeedsDisplay(true);
        startTime = clock()();
    } else if (manager) {
        manager->disconnectZSDB();
    }
}

void ZHFCConnectInformation::hideView() {
    if (auto p = popover.lock()) p->close();
}

// Scales by 1024 with one decimal for K and two for M and G: 1536 gives "1.5K" and 1048576 gives
// "1.00M". The unit is chosen before rounding, so 1048575 gives "1024.0K".
std::string ZHFCConnectInformation::getDataString(int64_t v) {
    if (v < 1024) return fmt::format("{}", v);
    if (v <= 1048575) return fmt::format("{:2.1f}K", double(v) / 1024);
    if (v <= 1073741823) return fmt::format("{:2.2f}M", double(v) / (1024.0 * 1024));
    return fmt::format("{:2.2f}G", double(v) / (1024.0 * 1024 * 1024));
}

// Groups digits by thousands, padding each group but the first: 1234567 splits into 1, 234 and 567
// and gives "1,234,567". The first group is not split further, so from 1000 billion upwards it has
// more than three digits.
std::string ZHFCConnectInformation::getDataString1(int64_t v) {
    if (v < 1000) return fmt::format("{}", v);
    if (v < 1000000) return fmt::format("{},{:03}", v / 1000, v % 1000);
    if (v < 1000000000) return fmt::format("{},{:03},{:03}", v / 1000000, v / 1000 % 1000, v % 1000);
    return fmt::format("{},{:03},{:03},{:03}", v / 1000000000, v / 1000000 % 1000, v / 1000 % 1000, v % 1000);
}

// Negative spans count as zero. Whole days go in front: 90061 seconds is one day and 3661 seconds,
// giving "1, 1:01:01".
std::string ZHFCConnectInformation::durationText(int64_t s) {
    if (s < 0) s = 0;
    if (s < 86400) return fmt::format("{}:{:02}:{:02}", s / 3600, s / 60 % 60, s % 60);
    const int64_t r = s % 86400;
    return fmt::format("{}, {}:{:02}:{:02}", s / 86400, r / 3600, r / 60 % 60, r % 60);
}

// Changes state as well as returning text: the connecting state turns into a timeout here, so the
// timeout is noticed only when the title is asked for.
std::string ZHFCConnectInformation::titleText() {
    if (nConnectStatus == 1) {
        const int64_t elapsed = clock()() - startTime;
        // The countdown stops at 0: the connect has timed out.
        if (elapsed >= kConnectSeconds) {
            nConnectStatus = -1;
            btnConnect.enabled = true;
            startTime = clock()();
        } else {
            // The dots cycle from none to five as the seconds pass; at 8 seconds elapsed, 8 % 6
            // gives two.
            return fmt::format("正在连接SDB ({}秒) ", kConnectSeconds - elapsed) +
                   std::string(size_t(std::max<int64_t>(elapsed, 0) % 6), '.');
        }
    }
    if (nConnectStatus == -1) return "连接SDB超时!";
    return kProductTitle;
}

// The title comes first, then the rows for the state. When connected, drawRect() uses only the
// title from here and builds its table itself, so a change to a connected row must be made in both
// places.
std::vector<std::string> ZHFCConnectInformation::lines() {
    std::vector<std::string> out{titleText()};
    auto* manager = connection::ZHFCConnectStatus::instance();
    const std::string server =
        manager ? fmt::format("{}:{}", manager->stringIP(), manager->nPort()) : std::string(":0");
    if (nConnectStatus == 2) {
        // After onConnect() there may be no traffic record until the next timer tick.
        if (!flux) return out;
        const connection::ClientNetworkFlux& f = *flux;
        auto* services = ZEToolbarServices::instance();
        out.push_back("服务器: " + server);
        out.push_back(services ? services->connectServerIP() : std::string());
        out.push_back("接收数据: " + getDataString(f.iAppTotalReceive) + " " + getDataString(f.iAppReceive) + "/s");
        out.push_back("数据包: " + getDataString1(f.iAppTotalReceivePackets) + " " +
                      fmt::format("{}/s", f.iAppReceivePackets));
        out.push_back("发送数据: " + getDataString(f.iAppTotalSend) + " " + getDataString(f.iAppSend) + "/s");
        out.push_back("数据包: " + getDataString1(f.iAppTotalSendPackets) + " " +
                      fmt::format("{}/s", f.iAppSendPackets));
        out.push_back("连接时长: " + durationText(clock()() - startTime));
        out.push_back(fmt::format("执行({}): {:4.2f}/{:4.2f}ms, {}", f.iLastChannel,
                                  double(f.iLastEngineElapsedTime) / 1000, double(f.iLastQueryElapsedTime) / 1000,
                                  f.iLastPacketSize));
        return out;
    }
    // When present, the failure text must be the first row after the title, since drawRect()
    // recognises it by index 1.
    if (!stautsInfo.empty()) out.push_back("❌ " + stautsInfo);
    out.push_back(fmt::format("正在重新连接({})......", connectCount + 1));
    out.push_back("   " + server);
    return out;
}

void ZHFCConnectInformation::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // Must come before the colour changes below, as it creates btnCloseView.
    auto manager = buttons();
    const bool connected = nConnectStatus == 2;
    const Color text = connected ? Color::whiteColor() : Color::blackColor();
    const double size = connected ? 13 : 16;
    // colorScheme remembers the close button's colour, 0 for white on the dark background and 1
    // for black on the light one, so the colour is set only when the connection state flips.
    if (connected && colorScheme == 1) {
        btnCloseView->setColor(0xFFFFFFFF, 0, 0);
        colorScheme = 0;
    } else if (!connected && colorScheme == 0) {
        btnCloseView->setColor(0xFF000000, 0, 0);
        colorScheme = 1;
    }
    ctx->setFillColor(connected ? Color::fromRGB255(40, 40, 44) : Color::fromRGB255(236, 236, 236));
    ctx->fillRect(bounds());
    drawLinkSymbol(*ctx, Rect(8, 8, 32, 32), text);
    // Called before the title width is chosen, because titleText() may change the status from 1 to
    // -1 on the way.
    const auto all = lines();
    const double titleWidth = nConnectStatus == -1 ? 100 : nConnectStatus == 0 ? 180 : 150;
    drawText(*ctx, all[0], Rect(48, 16, titleWidth, 32), text, size, platform::TextAlignment::kLeft);
    if (connected && flux) {
        const connection::ClientNetworkFlux& f = *flux;
        // The row positions, labels, totals and rates are parallel lists of eight entries; a new
        // row needs an entry in each and a larger loop bound.
        const double ys[] = {40, 54, 72, 86, 104, 122, 140, 158};
        const char* labels[] = {"服务器:", "", "接收数据:", "数据包:", "发送数据:", "数据包:", "连接时长:", nullptr};
        auto* m = connection::ZHFCConnectStatus::instance();
        auto* services = ZEToolbarServices::instance();
        const std::string totals[] = {
            m ? fmt::format("{}:{}", m->stringIP(), m->nPort()) : std::string(),
            services ? services->connectServerIP() : std::string(),
            getDataString(f.iAppTotalReceive),
            getDataString1(f.iAppTotalReceivePackets),
            getDataString(f.iAppTotalSend),
            getDataString1(f.iAppTotalSendPackets),
            durationText(clock()() - startTime),
            fmt::format("{:4.2f}/{:4.2f}ms, {}", double(f.iLastEngineElapsedTime) / 1000,
                        double(f.iLastQueryElapsedTime) / 1000, f.iLastPacketSize)};
        const std::string rates[] = {"", "", getDataString(f.iAppReceive) + "/s", fmt::format("{}/s", f.iAppReceivePackets),
                                     getDataString(f.iAppSend) + "/s", fmt::format("{}/s", f.iAppSendPackets), "", ""};
        const double labelWidth = 60;
        for (int i = 0; i < 8; ++i) {
            // The last label is null because its text depends on the channel number and is made
            // here.
            const std::string label = labels[i] ? labels[i] : fmt::format("执行({}):", f.iLastChannel);
            drawText(*ctx, label, Rect(18, ys[i], labelWidth, 18), text, size, platform::TextAlignment::kRight);
            drawText(*ctx, totals[i], Rect(80, ys[i], 160, 18), text, size, platform::TextAlignment::kLeft);
            if (!rates[i].empty())
                drawText(*ctx, rates[i], Rect(160, ys[i], labelWidth, 18), text, size, platform::TextAlignment::kRight);
        }
    } else if (!connected) {
        double y = 64;
        for (size_t i = 1; i < all.size(); ++i) {
            const bool failure = !stautsInfo.empty() && i == 1;
            drawText(*ctx, all[i], Rect(failure ? 20 : 32, y, bounds().width() - 36, 22),
                     failure ? Color(0.8, 0, 0, 1) : text, size, platform::TextAlignment::kLeft);
            // The failure row at 64 is followed by a wider gap, putting the next rows at 96 and
            // 118; without a failure they are at 64 and 86.
            y = failure ? 96 : y + 22;
        }
    }
    // This button is plain data painted here, not a member of the button manager, so mouseUp()
    // tests its frame itself.
    if (!btnConnect.hidden) {
        ctx->setFillColor(btnConnect.enabled ? Color::fromRGB255(80, 120, 220) : Color::grayColor());
        ctx->fillPath(platform::BezierPath::roundedRect(btnConnect.frame, 4, 4));
        drawText(*ctx, btnConnect.title, btnConnect.frame.insetBy(2, 3), Color::whiteColor(), 13,
                 platform::TextAlignment::kCenter);
    }
    manager->draw();
}

void ZHFCConnectInformation::mouseDown(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    buttons()->mouseDown(p);
}

void ZHFCConnectInformation::mouseUp(const platform::Event& e) {
    const Point p = convertPointFromView(e.locationInWindow, nullptr);
    // The managed close button goes first; a release it handles must not also reach the connect
    // button.
    if (buttons()->mouseUp(p)) return;
    if (!btnConnect.hidden && btnConnect.enabled && btnConnect.frame.contains(p)) connectZSDB();
}

void ZHFCConnectInformation::mouseMoved(const platform::Event& e) {
    if (buttons()->mouseMoved(convertPointFromView(e.locationInWindow, nullptr))) setNeedsDisplay(true);
}

// ---- the status symbol

ZEUIConnectStatusView::ZEUIConnectStatusView() {
    setTagname(std::string("connectstatus"));
    info_ = std::make_shared<ZHFCConnectInformation>();
    popover_ = std::make_shared<platform::Popover>();
    // The popover gets the view as its content, while the view holds only a weak link back, so the
    // two do not keep each other alive.
    popover_->setContentView(info_);
    popover_->setContentSize({248, 216});
    popover_->setAnimates(true);
    popover_->setBehavior(platform::PopoverBehavior::kApplicationDefined);
    info_->popover = popover_;
}

// Stops the timer and removes the callbacks, which were registered separately and would otherwise
// remain after the view is gone.
ZEUIConnectStatusView::~ZEUIConnectStatusView() {
    if (timer_) timer_->invalidate();
    if (registered_)
        if (auto* m = connection::ZHFCConnectStatus::instance()) m->unRegisterConnectNotifyEvent(this);
}

void ZEUIConnectStatusView::onInitialize() {
    ZEUIView::onInitialize();
    registerWithManager();
}

// Runs once, and from onInitialize() rather than the constructor, because it needs
// shared_from_this(). The manager should be installed by then: without one only the timer starts,
// and later calls return at once. The callbacks hold weak pointers, so they do not keep the view
// alive.
void ZEUIConnectStatusView::registerWithManager() {
    if (registered_) return;
    registered_ = true;
    std::weak_ptr<ZEUIConnectStatusView> weak = std::static_pointer_cast<ZEUIConnectStatusView>(shared_from_this());
    timer_ = platform::RunLoop::main().addTimer(
        1000, true,
        [weak](platform::Timer&) {
            if (auto v = weak.lock()) v->needsDisplayTime();
        },
        platform::kCommonRunLoopModes);
    auto* m = connection::ZHFCConnectStatus::instance();
    if (!m) return;
    m->registerConnectNotifyEvent(
        std::static_pointer_cast<void>(std::static_pointer_cast<platform::Object>(shared_from_this())),
        [weak] {
            if (auto v = weak.lock()) v->OnConnected();
        },
        [weak](int32_t code, const std::string& text) {
            if (auto v = weak.lock()) v->onDisconnected(code, text);
        },
        [weak] {
            if (auto v = weak.lock()) v->doPopover();
        },
        [weak] {
            if (auto v = weak.lock()) v->doClosePopover();
        });
    // A link made before registration is taken over here rather than awaited as a notice. The
    // manager's 1 means connected, unlike nConnectStatus, where 1 is connecting and 2 is
    // connected.
    if (m->getConnectStatus() == 1) OnConnected();
}

void ZEUIConnectStatusView::OnConnected() {
    info_->onConnect();
    setNeedsDisplay(true);
}

void ZEUIConnectStatusView::onDisconnected(int32_t code, const std::string& text) {
    info_->onDisconnected(code, text);
    setNeedsDisplay(true);
}

// Run by the timer: refreshes the popover's figures and redraws the symbol, so its badge follows
// the manager's status even without a notice.
void ZEUIConnectStatusView::needsDisplayTime() {
    auto* m = connection::ZHFCConnectStatus::instance();
    info_->setClientNetworkFlux(m ? m->getNetworkFlux() : nullptr);
    setNeedsDisplay(true);
}

void ZEUIConnectStatusView::doPopover() {
    // The popover is anchored to this view, so nothing is shown until the view is in a window.
    if (!window()) return;
    popover_->showRelativeToRect(bounds().insetBy(3, 3), sharedView(), platform::RectEdge::kMinY);
}

void ZEUIConnectStatusView::doClosePopover() {
    popover_->close();
}

// Having no manager counts as down, so the badge is drawn then too.
bool ZEUIConnectStatusView::linkDown() const {
    auto* m = connection::ZHFCConnectStatus::instance();
    return !m || m->getConnectStatus() != 1;
}

void ZEUIConnectStatusView::mouseDown(const platform::Event&) {
    doPopover();
}

void ZEUIConnectStatusView::drawRect(const Rect&) {
    auto* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const double w = bounds().width(), h = bounds().height();
    if (const auto& back = appearance().backcolor) {
        ctx->setFillColor(*back);
        ctx->fillRect(bounds());
    }
    drawLinkSymbol(*ctx, Rect(0, 4, h - 8, h - 8), appearance().forecolor.value_or(Color::grayColor()));
    if (!linkDown()) return;
    // The badge takes three quarters of the symbol's size: for a height of 36 the symbol is 28 and
    // the badge 21, placed one unit in from the far edges. Half of that as corner radius makes it
    // a circle.
    const double d = 0.75 * (h - 8);
    const Rect circle(w - d - 1, h - d - 1, d, d);
    const auto path = platform::BezierPath::roundedRect(circle, d / 2, d / 2);
    ctx->setFillColor(Color::redColor());
    ctx->setStrokeColor(Color::redColor());
    ctx->fillPath(path);
    ctx->strokePath(path);
    // The cross spans four sevenths of the badge and is centred in it: 12 for a badge of 21,
    // leaving 4.5 on each side.
    const double s = 4 * d / 7, x0 = circle.midX() - s / 2, y0 = circle.midY() - s / 2;
    ctx->setStrokeColor(Color::whiteColor());
    ctx->setLineWidth(2);
    ctx->strokeLine({x0, y0}, {x0 + s, y0 + s});
    ctx->strokeLine({x0, y0 + s}, {x0 + s, y0});
}

}  // namespace toolbars
