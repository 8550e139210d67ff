/*
 * Draws a connection's traffic record as counter rows above a list of its newest packets, and
 * copies that list as text. The record comes in through setClientNetworkFlux, mainly from the
 * receiver that viewDidMoveToWindow installs; the view keeps just the pointer, and drawRect and
 * copyText read through it later. Both build their lines with walkRing and getFluxInfoString, so
 * screen and copy agree in order and wording. Which view gets the records is state shared by all
 * instances, held in lastView and keptView. Drawn texts are cached in Kept, and doCopy also writes
 * the text to a temporary file for the opener.
 */
#include "devtools/ZEUINetworkFlux.h"

#include <fmt/format.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <vector>

#include "connect/ZHFCConnectStatus.h"
#include "platform/AppLog.h"
#include "platform/foundation/Process.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Button.h"
#include "platform/ui/Pasteboard.h"
#include "xbase/XShellServices.h"

namespace devtools {

using platform::AttributedString;
using platform::Color;
using platform::Point;
using platform::Rect;
using platform::TextAttributes;

HX_CLASS(ZEUINetworkFlux) {
    c.declare({
        method("doCopy", &ZEUINetworkFlux::doCopy),
    });
}

namespace {

// Weak, so that the receiver can look the view up at each record without owning it; keptView holds
// the owning reference.
std::weak_ptr<ZEUINetworkFlux>& lastView() {
    static std::weak_ptr<ZEUINetworkFlux> view;
    return view;
}
// The view made last is kept alive until another replaces it.
std::shared_ptr<ZEUINetworkFlux>& keptView() {
    static std::shared_ptr<ZEUINetworkFlux> view;
    return view;
}

std::tm localTime(int64_t seconds) {
    std::tm t{};
    const std::time_t s = static_cast<std::time_t>(seconds);
    localtime_r(&s, &t);
    return t;
}

// A fixed-size text field of a record: up to its first NUL, never past its end.
std::string field(const char* text, size_t size) {
    return std::string(text, strnlen(text, size));
}

// Copied texts go to files removed at exit.
std::vector<std::string>& filesToRemove() {
    static std::vector<std::string> files;
    static std::once_flag once;
    // The handler is registered after the vector is constructed, and exit work runs in reverse
    // order, so the vector is still alive when the files are unlinked. The handler's own call to
    // filesToRemove finds the flag already set and registers nothing more.
    std::call_once(once, [] {
        std::atexit([] {
            for (const auto& f : filesToRemove()) ::unlink(f.c_str());
        });
    });
    return files;
}

constexpr double kRowTop = 20;

// Adds up the steps above the row: 15 after rows 0 and 2, which ties each data row to its packet
// row, and 18 after the others. Row 3 is at 20 + 15 + 18 + 15 = 68 and row 21 at 68 + 18 * 18 =
// 392.
double rowY(int row) {
    double y = kRowTop;
    for (int i = 0; i < row; ++i) y += (i == 0 || i == 2) ? 15 : 18;
    return y;
}

// The attributes the view sets, compared exactly (a layout is kept per exact colour).
bool sameLook(const TextAttributes& a, const TextAttributes& b) {
    const Color &x = a.foreground, &y = b.foreground;
    return a.font == b.font && a.paragraph.alignment == b.paragraph.alignment && x.red() == y.red() &&
           x.green() == y.green() && x.blue() == y.blue() && x.alpha() == y.alpha();
}

}  // namespace

struct ZEUINetworkFlux::Kept {
    TextAttributes labels, values;
    double w1 = 0, w2 = 0, h2 = 0;  // the label columns' widths and the lower rows' height
    // The rows' labels and values, one slot each.
    std::vector<AttributedString> rows;
    // The list lines by ring place, each with the record and sequence number it was made from.
    struct Line {
        connection::ClientNetWorkReceivePacket record{};
        // Sequence numbers from walkRing are never negative, so -1 matches none and a fresh slot
        // is filled at its first use.
        int64_t n = -1;
        AttributedString text;
    };
    std::vector<Line> lines{connection::kClientNetworkFluxRing};

    // Measures each label column once per look, from a single label; a longer label added to a
    // column has to be measured here instead, or its rectangle will be too narrow.
    Kept(const TextAttributes& l, const TextAttributes& v) : labels(l), values(v) {
        w1 = AttributedString("接收数据:", labels).size().width;
        const platform::Size s2 = AttributedString("非应用层消息发送包(个):", labels).size();
        w2 = s2.width, h2 = s2.height;
    }
    // The row text in a slot, made again only when its text changed.
    const AttributedString& row(size_t slot, std::string text, const TextAttributes& attrs) {
        // Growing the vector can move its elements, so a returned reference holds only until a
        // call with a higher slot. drawRect draws from it at once.
        if (rows.size() <= slot) rows.resize(slot + 1);
        if (rows[slot].string() != text) rows[slot] = AttributedString(std::move(text), attrs);
        return rows[slot];
    }
};

std::string FluxTimeString(int64_t seconds) {
    const std::tm t = localTime(seconds);
    return fmt::format("{}:{:02d}:{:02d}", t.tm_hour, t.tm_min, t.tm_sec);
}

std::string FluxTimeStringMs(int64_t milliseconds) {
    // Rounds down for negative times too, which keeps the millisecond part between 0 and 999: -1
    // gives second -1 and 999 ms, where plain division would give second 0 and -1 ms.
    const int64_t seconds = milliseconds >= 0 ? milliseconds / 1000 : (milliseconds - 999) / 1000;
    const std::tm t = localTime(seconds);
    return fmt::format("{}:{:02d}:{:02d}.{:03d}", t.tm_hour, t.tm_min, t.tm_sec, milliseconds - seconds * 1000);
}

// Each limit is the last value below the next power of 1024, so 1023 stays plain and 1536 gives
// "1.5K". Rounding comes after the unit is chosen: 1048575 reads "1024.0K", not "1.00M". Negative
// values are printed plain.
std::string FluxDataString(int64_t v) {
    if (v <= 1023) return fmt::format("{}", v);
    if (v <= 1048575) return fmt::format("{:2.1f}K", double(v) / 1024);
    if (v <= 1073741823) return fmt::format("{:2.2f}M", double(v) / 1024 / 1024);
    return fmt::format("{:2.2f}G", double(v) / 1024 / 1024 / 1024);
}

// Splits off groups of three digits with division and remainder, padding all but the first:
// 1002003 gives 1, then 1002 % 1000 = 2 as "002", then "003". The billions are not split further,
// and negative values get no commas.
std::string FluxCountString(int64_t v) {
    if (v < 1000) return fmt::format("{}", v);
    if (v < 1000000) return fmt::format("{},{:03d}", v / 1000, v % 1000);
    if (v < 1000000000) return fmt::format("{},{:03d},{:03d}", v / 1000000, v / 1000 % 1000, v % 1000);
    return fmt::format("{},{:03d},{:03d},{:03d}", v / 1000000000, v / 1000000 % 1000, v / 1000 % 1000, v % 1000);
}

// Days appear from 86400 seconds on: 90061 leaves a rest of 3661 and reads "1, 1:01:01". The
// caller keeps the value from going negative.
std::string FluxDurationString(int64_t s) {
    if (s < 86400) return fmt::format("{}:{:02d}:{:02d}", s / 3600, s / 60 % 60, s % 60);
    const int64_t rest = s % 86400;
    return fmt::format("{}, {}:{:02d}:{:02d}", s / 86400, rest / 3600, rest / 60 % 60, rest % 60);
}

int64_t CurrentTimeSeconds() {
    return static_cast<int64_t>(std::time(nullptr));
}

ZEUINetworkFlux::ZEUINetworkFlux() {
    opener = [](const std::string& path) { return platform::openURL(path); };
}

std::shared_ptr<ZEUINetworkFlux> ZEUINetworkFlux::create() {
    auto view = std::make_shared<ZEUINetworkFlux>();
    view->build();
    return view;
}

void ZEUINetworkFlux::build() {
    // create, setFrame and viewDidMoveToWindow all come through here, in whatever order the view
    // is set up; this check keeps them from adding a second button.
    if (buttonCopy) return;
    buttonCopy = platform::Button::buttonWithTitle("复制收发日志到EditText", [this](platform::Button&) { doCopy(); });
    // Fits between the last counter row, which starts at 392, and the packet list, which drawRect
    // starts at 446 when the bounds begin at 0. Moving the rows means moving this too.
    buttonCopy->setFrame(Rect(8, 420, 180, 19));
    addSubview(buttonCopy);
}

// Defined here because the unique_ptr to Kept needs the complete type to delete it, and the header
// only declares Kept.
ZEUINetworkFlux::~ZEUINetworkFlux() = default;

std::shared_ptr<ZEUINetworkFlux> ZEUINetworkFlux::current() {
    return lastView().lock();
}

void ZEUINetworkFlux::setFrame(const Rect& frame) {
    XView::setFrame(frame);
    build();
}

void ZEUINetworkFlux::viewDidMoveToWindow() {
    XView::viewDidMoveToWindow();
    build();
    // Needs a view owned by a shared_ptr; one made on the stack or with plain new would make
    // shared_from_this throw.
    auto self = std::static_pointer_cast<ZEUINetworkFlux>(shared_from_this());
    if (lastView().lock() == self) return;
    // This view becomes the one the connection hands its records to.
    lastView() = self;
    // Releases the view kept before, which is destroyed now if nothing else owns it. lastView
    // already names the new view at this point.
    keptView() = self;
    // The callback captures no view but looks up lastView for each record, so it follows later
    // changes and does nothing when no view is left.
    connection::ZHFCConnectStatus::setNetworkFluxReceiver([](const connection::ClientNetworkFlux* record) {
        if (auto view = lastView().lock()) view->setClientNetworkFlux(record);
    });
    // Fetches the manager's present record, so the view need not wait for the next one to arrive.
    // A record handed over earlier is kept.
    if (auto* manager = connection::ZHFCConnectStatus::instance(); manager && !flux_)
        setClientNetworkFlux(manager->getNetworkFlux());
}

// Only the pointer is stored, so the record must stay alive until another, or null, is handed in.
// With null the view draws no content and copyText returns an empty string.
void ZEUINetworkFlux::setClientNetworkFlux(const connection::ClientNetworkFlux* record) {
    flux_ = record;
    if (!isHidden()) setNeedsDisplay(true);
}

std::optional<std::string> ZEUINetworkFlux::getFluxInfoString(const connection::ClientNetWorkReceivePacket& r,
                                                              int64_t index, Color* color) {
    const std::string time = FluxTimeStringMs(r.iTime);
    const std::string remark = field(r.chEngineName, sizeof r.chEngineName);
    const std::string head = fmt::format("{}: {}, ({})[{}]", index, time, r.nChannel, remark);
    // Elapsed times are divided by 1000 before being labelled ms, so 1500 reads "1.50ms". The
    // colour is written only for known kinds; for others the caller's colour stays as it was.
    switch (r.nUpdate) {
        case connection::kFluxCommit:
            if (color) *color = Color::blackColor();
            return fmt::format("{}({})--> {}", head, field(r.chChangeFlag, sizeof r.chChangeFlag), r.nDataLen);
        case connection::kFluxAnswerChanged:
            if (color) *color = Color::redColor();
            return fmt::format("{}, {:4.2f}/{:4.2f}ms, {}", head, double(r.iEngineElapsedTime) / 1000,
                               double(r.iQueryElapsedTime) / 1000, r.nDataLen);
        case connection::kFluxAnswer:
            if (color) *color = Color(2.0 / 3, 2.0 / 3, 2.0 / 3);
            return fmt::format("{}<~~ {:4.2f}ms, {}", head, double(r.iEngineElapsedTime) / 1000, r.nDataLen);
        case connection::kFluxClose:
            if (color) *color = Color(1, 0.5, 0);
            return fmt::format("{}(close)--> {}", head, r.nDataLen);
        case connection::kFluxUpload:
            if (color) *color = Color::blueColor();
            return fmt::format("{}(upload)--> {}", head, r.nDataLen);
        case connection::kFluxUploadClose:
            if (color) *color = Color::greenColor();
            return fmt::format("{}(close upload)--> {}", head, r.nDataLen);
        default:
            return std::nullopt;
    }
}

void ZEUINetworkFlux::walkRing(
    const std::function<void(const connection::ClientNetWorkReceivePacket&, int64_t, bool)>& visit) const {
    if (!flux_) return;
    int64_t n = flux_->nLastReceiveIndex;
    // The ring holds 120 records whatever the record claims.
    const int64_t s = std::min<int64_t>(flux_->nMaxReceiveItems, connection::kClientNetworkFluxRing);
    if (n < 0 || s <= 0) return;
    // Number n is stored at place (n - 1) % s. With s = 120, number 121 is at place 0, while 120
    // gives -1 and wraps to place 119.
    int64_t k = n % s - 1;
    if (k < 0) k = s - 1;
    // Starts from the newest record's second, so the first line never counts as a new second.
    // Times are in milliseconds: going back from 5200 to 4900 changes the second from 5 to 4.
    int64_t noted = flux_->receivePackets[k].iTime / 1000;
    for (int64_t i = 0; i < s; ++i) {
        const connection::ClientNetWorkReceivePacket& r = flux_->receivePackets[k];
        // A time of 0 marks a place without a record. It is skipped, but the number and place
        // still move on, so the records behind it keep their own numbers.
        if (r.iTime != 0) {
            const bool newSecond = r.iTime / 1000 != noted;
            if (newSecond) noted = r.iTime / 1000;
            visit(r, n, newSecond);
        }
        // Stops a ring that is not yet full from counting below 0; without it drawRect would take
        // a negative remainder as an index.
        if (n <= 0) break;
        k = k == 0 ? s - 1 : k - 1;
        --n;
    }
}

void ZEUINetworkFlux::drawRect(const Rect& dirty) {
    XView::drawRect(dirty);
    if (!flux_) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const int64_t scheme = xbase::XShellServices::currentColorScheme();
    TextAttributes labels, values;
    labels.font = values.font = platform::Font::systemFont(13);
    labels.paragraph.alignment = platform::TextAlignment::kRight;
    labels.foreground = Color::fromRGB255(35, 35, 35);
    values.paragraph.alignment = platform::TextAlignment::kLeft;
    values.foreground = scheme == 0 ? Color::blackColor() : Color::fromRGB255(220, 220, 220);
    // Kept.row compares only the text, not the attributes, so a changed look must drop the whole
    // cache. When the scheme leaves 0, values go from black to 220 grey, and without this the old
    // black texts would be drawn on.
    if (!kept_ || !sameLook(kept_->labels, labels) || !sameLook(kept_->values, values))
        kept_ = std::make_unique<Kept>(labels, values);
    Kept& kept = *kept_;
    const double w1 = kept.w1, w2 = kept.w2, h2 = kept.h2;
    const connection::ClientNetworkFlux& f = *flux_;

    const std::string rowLabels[22] = {
        "接收数据:", "数据包:", "发送数据:", "数据包:", "连接时长:", fmt::format("执行({}):", f.iLastChannel), "",
        "当前时间:", "物理链接最后发送时间:", "物理链接最后收到时间:", "非应用层消息发送包(个):",
        "非应用层消息接收包(个):", "非应用层消息发送数据:", "非应用层消息接收数据:", "AS之间心跳包(个):",
        "AS之间心跳包总大小:", "通道发送心跳包(个):", "通道接收心跳包(个):", "通道发送心跳包总大小:",
        "通道接收心跳包总大小:", "应用底层包头发送大小:", "应用底层包头接收大小:"};
    const std::string rightOf[4] = {FluxDataString(f.iAppReceive) + "/s", fmt::format("{}/s", f.iAppReceivePackets),
                                    FluxDataString(f.iAppSend) + "/s", fmt::format("{}/s", f.iAppSendPackets)};
    const std::string atPoint[6] = {
        FluxDataString(f.iAppTotalReceive), FluxCountString(f.iAppTotalReceivePackets), FluxDataString(f.iAppTotalSend),
        FluxCountString(f.iAppTotalSendPackets), FluxDurationString(std::max<int64_t>(0, CurrentTimeSeconds() - f.iCreateTime)),
        fmt::format("{:4.2f}/{:4.2f}ms, {}", double(f.iLastEngineElapsedTime) / 1000, double(f.iLastQueryElapsedTime) / 1000,
                    f.iLastPacketSize)};
    const std::string lower[15] = {
        FluxTimeString(CurrentTimeSeconds()), FluxTimeString(f.iLastActiveSendTime), FluxTimeString(f.iLastActiveReceiveTime),
        FluxCountString(f.iLowPktTotalSendCount), FluxCountString(f.iLowPktTotalReceiveCount),
        FluxCountString(f.iLowPktTotalSendSize), FluxCountString(f.iLowPktTotalReceiveSize),
        FluxCountString(f.iPhyHBTotalSendCount), FluxCountString(f.iPhyHBTotalSendSize),
        FluxCountString(f.iVConnHBTotalSendCount), FluxCountString(f.iVConnHBTotalReceiveCount),
        FluxCountString(f.iVConnHBTotalSendSize), FluxCountString(f.iVConnHBTotalReceiveSize),
        FluxCountString(f.iAppPktHeaderTotalSendSize), FluxCountString(f.iAppPktHeaderTotalReceiveSize)};
    // Three slots a row: its label, its value at the right and its value at the point or below.
    for (int row = 0; row < 22; ++row) {
        const double y = b.y() + rowY(row);
        const size_t slot = size_t(row) * 3;
        // Rows 0 to 6 are the traffic block: four have a rate at the right, six a value at x 80,
        // and row 6 is an empty spacer. The rows below are plain pairs of label and value.
        if (row <= 6) {
            kept.row(slot, rowLabels[row], labels).drawInRect(*ctx, Rect(18, y, w1, 18));
            if (row < 4) kept.row(slot + 1, rightOf[row], labels).drawInRect(*ctx, Rect(160, y, w1, 18));
            if (row < 6) kept.row(slot + 2, atPoint[row], values).drawAtPoint(*ctx, Point{80, y});
        } else {
            kept.row(slot, rowLabels[row], labels).drawInRect(*ctx, Rect(18, y, w2, h2));
            // Row 7 takes lower[0] and row 21 lower[14]. A new row therefore needs its label, its
            // value here, both array sizes, the loop limit and the rowY(21) below changed
            // together.
            kept.row(slot + 2, lower[row - 7], values).drawInRect(*ctx, Rect(w2 + 24, y, w2, h2));
        }
    }

    // The list starts under the button: 392 for the last row, 18 for its height and 36 for the
    // button strip make 446.
    double y = b.y() + rowY(21) + 18 + 36;
    std::vector<std::pair<Point, Point>> separators;
    walkRing([&](const connection::ClientNetWorkReceivePacket& r, int64_t n, bool newSecond) {
        // A line is made again only when its place in the ring holds another record or number.
        Kept::Line& line = kept.lines[static_cast<size_t>(n % connection::kClientNetworkFluxRing)];
        // Comparing the bytes as well as the number catches a record that was changed in place
        // under the same number.
        if (line.n != n || std::memcmp(&line.record, &r, sizeof r) != 0) {
            Color color = values.foreground;
            auto text = getFluxInfoString(r, n, &color);
            // getFluxInfoString gives commits black, which would be hard to read in a scheme with
            // light values, so they take the values' colour.
            if (r.nUpdate == connection::kFluxCommit) color = values.foreground;
            TextAttributes a = values;
            a.foreground = color;
            line.text = text ? AttributedString(std::move(*text), a) : AttributedString();
            line.record = r;
            line.n = n;
        }
        if (line.text.empty()) return;
        line.text.drawAtPoint(*ctx, Point{8, y});
        y += 16;
        // y has already moved on, so the separator lies at the top of the line just drawn: for a
        // line at 446, y is now 462 and the stroke runs from 446 to 447.
        if (newSecond) separators.push_back({Point{b.x() + 4, y - 16}, Point{b.x() + b.width() - 4, y - 15}});
    });
    if (!separators.empty()) {
        ctx->save();
        ctx->setStrokeColor(Color(0.8, 0.8, 0.8));
        ctx->setLineWidth(1);
        for (const auto& [from, to] : separators) ctx->strokeLine(from, to);
        ctx->restore();
    }
}

std::string ZEUINetworkFlux::copyText() const {
    std::string text;
    walkRing([&](const connection::ClientNetWorkReceivePacket& r, int64_t n, bool newSecond) {
        auto line = getFluxInfoString(r, n, nullptr);
        if (!line) return;
        text += *line + "\n";
        if (newSecond) text += "--------------------------------------\n";
    });
    return text;
}

void ZEUINetworkFlux::doCopy() {
    // The text is taken once, so clipboard and file hold the same list. The clipboard is filled
    // first and keeps the text even if the file cannot be made.
    const std::string text = copyText();
    auto& board = platform::Pasteboard::general();
    board.clearContents();
    board.setString(text);
    // The file goes to the user's temporary folder, is opened without waiting and removed at exit.
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "srLogXXXXXX").string();
    // mkstemp replaces the X characters in the buffer itself, so from here on pattern holds the
    // real file name.
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) return;
    bool written = true;
    // write may take only part of the data, so the loop continues from the offset reached. An
    // empty text skips the loop and still gives an empty file to open.
    for (size_t off = 0; off < text.size();) {
        const ssize_t n = ::write(fd, text.data() + off, text.size() - off);
        if (n <= 0) {
            written = false;
            break;
        }
        off += static_cast<size_t>(n);
    }
    ::close(fd);
    // Noted before the result is checked, so that a half-written file is removed at exit as well.
    filesToRemove().push_back(pattern);
    if (!written) {
        platform::AppLog::write("ZEUINetworkFlux", this, "doCopy", "could not write " + pattern);
        return;
    }
    if (opener) opener(pattern);
}

}  // namespace devtools
