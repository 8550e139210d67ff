/*
 * Turns user input and widgets' own reports into queued records and sends them to the server in
 * passes. Monitored events arrive through recordEvent, which looks for a widget that can describe
 * them, while pushUserActionRecord takes a finished text; both end in append, which stamps, counts
 * and queues. The shared timer calls uploadUserActionInfo, which drains the front of that queue.
 * launched_ pairs launch with stop, so the monitor and timer registration exist once at a time.
 * The counters only grow and do not depend on uploads or dropped records.
 */
#include "frame/ZEUserActionRecord.h"

#include <fmt/format.h>

#include <filesystem>
#include <set>

#include "connect/FoldingQuotes.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "controls/ZEUIButton.h"
#include "frame/ZECommonFunction.h"
#include "list/ZEUIListView.h"
#include "login/ZESession.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/Event.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"
#include "shell/ZETimer.h"
#include "toolbars/ZEUIToolBarView.h"
#include "widgets/ZEUIView.h"

namespace frame {

// Publishes the record under method names. A widget argument of another class becomes null in the
// cast, so a push answers false and widgetPath: answers an empty value instead of failing.
HX_CLASS(ZEUserActionRecord) {
    // [[name, count], ...] for a page's list.
    auto rows = [](const std::map<std::string, int64_t>& counts) {
        // The source is a std::map, so the rows come out ordered by name and not by count.
        std::vector<platform::Value> list;
        for (const auto& [name, count] : counts)
            list.push_back(
                platform::Value(std::vector<platform::Value>{platform::Value(name), platform::Value(count)}));
        return platform::Value(std::move(list));
    };
    c.declare({
        method("countsByKind", [rows](ZEUserActionRecord& r) { return rows(r.countsByKind()); }),
        method("countsByWidget", [rows](ZEUserActionRecord& r) { return rows(r.countsByWidget()); }),
        method("waitingCount",
               [](ZEUserActionRecord& r) { return static_cast<int64_t>(r.actionInfos().size()); }),
        method("lanuchUserActionRecord", &ZEUserActionRecord::lanuchUserActionRecord),
        method("uploadUserActionInfo", &ZEUserActionRecord::uploadUserActionInfo),
        method("pushUserActionRecord:withEventType:withActionInfo:",
               [](ZEUserActionRecord& r, const std::shared_ptr<platform::Object>& widget, int64_t type,
                  const std::string& text) {
                   return r.pushUserActionRecord(std::dynamic_pointer_cast<widgets::ZEUIView>(widget),
                                                 static_cast<uint64_t>(type), text);
               }),
        method("widgetPath:",
               [](ZEUserActionRecord&, const std::shared_ptr<platform::Object>& widget) {
                   auto path = ZEUserActionRecord::widgetPath(dynamic_cast<widgets::ZEUIView*>(widget.get()));
                   return path ? platform::Value(*path) : platform::Value();
               }),
    });
}

namespace {

// The three placeholders take, in order, the table name, the login name as the quoted key, and the
// byte length of the folded content. The last must equal the size of the ACTIONCONTENT cell, so
// the text has to be folded before this is formatted. ACTIONTYPE's 8 matches the uint64_t passed
// for it.
constexpr const char* kStatement =
    "append user_behavior.allusers/{}  fixed '{}' set ACTIONDATE(262226|24)=ACTIONDATE,"
    "ACTIONCONTENT(262257|{})=ACTIONCONTENT,ACTIONTYPE(262184|8)=ACTIONTYPE,WHICHONE(262226|64)=WHICHONE";

// Only these event types reach recordEvent through the monitor. A type added here also needs a
// case in kindName, or it is counted under the default label.
constexpr uint64_t kMonitored = platform::eventMaskFromType(platform::EventType::kLeftMouseDown) |
                                platform::eventMaskFromType(platform::EventType::kRightMouseDown) |
                                platform::eventMaskFromType(platform::EventType::kLeftMouseDragged) |
                                platform::eventMaskFromType(platform::EventType::kKeyDown) |
                                platform::eventMaskFromType(platform::EventType::kScrollWheel) |
                                platform::eventMaskFromType(platform::EventType::kOtherMouseDown);

// What the widget families that describe events say of one; none for the others.
std::optional<std::string> describedAction(widgets::ZEUIView& widget, const platform::Event& event) {
    // The first family that matches answers for the widget, even when its answer is empty; the
    // later casts are then not tried.
    if (auto* list = dynamic_cast<list::ZEUIListView*>(&widget)) return list->userActionRecord(event);
    if (auto* button = dynamic_cast<controls::ZEUIButton*>(&widget)) return button->userActionRecord(event);
    if (auto* bar = dynamic_cast<toolbars::ZEUIToolBarView*>(&widget)) return bar->userActionRecord(event);
    return std::nullopt;
}

}  // namespace

std::shared_ptr<ZEUserActionRecord> ZEUserActionRecord::defaultUserActionRecord() {
    // Built on the first call and owned by a shared_ptr from the start, which shared_from_this in
    // the launch depends on.
    static std::shared_ptr<ZEUserActionRecord> shared = std::make_shared<ZEUserActionRecord>();
    return shared;
}

void ZEUserActionRecord::lanuchUserActionRecord() {
    if (launched_) return;
    launched_ = true;
    // The monitor's closure holds the record weakly, so the registration does not keep it alive;
    // once the record is gone, events simply pass through.
    std::weak_ptr<ZEUserActionRecord> self = std::static_pointer_cast<ZEUserActionRecord>(shared_from_this());
    monitor_ = platform::Application::shared().addLocalMonitorForEventsMatchingMask(
        kMonitored, [self](const platform::Event& event) -> std::optional<platform::Event> {
            if (auto log = self.lock()) log->recordEvent(event);
            // Handing back the same event lets it continue to its normal target; recording only
            // observes.
            return event;
        });
    // kPeriodMs is 600000, so a pass is tried every ten minutes, and uploadUserActionInfo itself
    // decides whether enough records wait.
    shell::ZETimer::instance().addObjectCallback(
        std::static_pointer_cast<ZEUserActionRecord>(shared_from_this()),
        &ZEUserActionRecord::uploadUserActionInfo, kPeriodMs, "uploadUserActionInfo");
    // Without a connection object engine_ stays empty. It is a weak pointer, so
    // engineForUploadLogInfo can return null and callers must check.
    if (connection::ZHFCConnectStatus* connection = connection::ZHFCConnectStatus::instance())
        engine_ = connection->createQueryEngine("uploadUserAction", "uploadUserActionRemark");
}

void ZEUserActionRecord::stopUserActionRecord() {
    // Makes a second stop, or a stop without a launch, do nothing. Waiting records and counts are
    // left in place for the next launch.
    if (!launched_) return;
    launched_ = false;
    platform::Application::shared().removeMonitor(monitor_);
    monitor_ = 0;
    shell::ZETimer::instance().removeObject(this);
    engine_.reset();
}

void ZEUserActionRecord::recordEvent(const platform::Event& event) {
    // A missing window, content view or hit leaves hit null, and the loop below then records
    // nothing.
    auto window = event.windowPtr();
    auto content = window ? window->contentView() : nullptr;
    std::shared_ptr<platform::View> hit = content ? content->hitTest(event.locationInWindow) : nullptr;
    // The innermost widget around the hit view that describes the event (a list's header and rows are
    // widgets of their own inside it).
    for (auto v = hit; v; v = v->superview()) {
        auto widget = std::dynamic_pointer_cast<widgets::ZEUIView>(v);
        if (!widget) continue;
        std::optional<std::string> text = describedAction(*widget, event);
        // A widget with no text, or an empty one, does not end the search: its parents are asked
        // next. The return after append keeps one event to one record.
        if (!text || text->empty()) continue;
        append(static_cast<uint64_t>(event.type), *text, *widget);
        return;
    }
}

bool ZEUserActionRecord::pushUserActionRecord(const std::shared_ptr<widgets::ZEUIView>& widget,
                                              uint64_t eventType, const std::string& text) {
    // Reports skip the hit test and the family check, so any widget may report, with whatever
    // event type it passes.
    if (!widget || text.empty()) return false;
    append(eventType, text, *widget);
    return true;
}

void ZEUserActionRecord::append(uint64_t type, const std::string& text, const widgets::ZEUIView& widget) {
    // One record leaves before one enters, so a full queue stays at kMaxWaiting. The log line
    // appears on the first drop only, until a completed pass clears the flag.
    if (actionInfos_.size() >= kMaxWaiting) {
        if (!droppedLogged_)
            HXLOG("user-action log: {} records wait, the oldest are dropped", actionInfos_.size());
        droppedLogged_ = true;
        actionInfos_.pop_front();
    }
    std::string path = widgetPath(&widget).value_or("");
    ++countsByKind_[kindName(type)];
    // A path already known keeps its own counter even when the map is full. With 500 paths
    // counted, the 501st new one goes to the shared entry, so the map's size stays bounded.
    if (countsByWidget_.count(path) || countsByWidget_.size() < kMaxCountedWidgets)
        ++countsByWidget_[path];
    else
        ++countsByWidget_["其他"];
    // The path is moved into the record, so this must come after the counting that still reads it.
    actionInfos_.push_back({ZECommonFunction::getNowDateString(""), type, text, std::move(path)});
}

std::string ZEUserActionRecord::kindName(uint64_t type) {
    using platform::EventType;
    switch (static_cast<EventType>(type)) {
        case EventType::kLeftMouseDown:
            return "左键点击";
        case EventType::kRightMouseDown:
            return "右键点击";
        case EventType::kOtherMouseDown:
            return "中键点击";
        // One label covers both drags and widgets' own reports, so the two share a counter.
        case EventType::kLeftMouseDragged:
            return "拖动或控件报告";
        case EventType::kKeyDown:
            return "按键";
        case EventType::kScrollWheel:
            return "滚轮";
        default:
            return "其他操作";
    }
}

std::optional<std::string> ZEUserActionRecord::widgetPath(const widgets::ZEUIView* widget) {
    if (!widget) return std::nullopt;
    // An unnamed widget gives "[]". The walk starts at the parent, so a page passed in does not
    // contribute its own file.
    std::string path = "[" + widget->name().value_or("") + "]";
    for (auto v = widget->superview(); v; v = v->superview()) {
        auto* page = dynamic_cast<page::ZEUIPage*>(v.get());
        if (!page || !page->filePath || page->filePath->empty()) continue;
        // Each file is put in front while walking outwards: "[buy]" becomes "[inner.xml]-[buy]",
        // then "[outer.xml]-[inner.xml]-[buy]". Only the file name is kept, not its directory.
        path = "[" + std::filesystem::path(*page->filePath).filename().string() + "]-" + path;
    }
    return path;
}

void ZEUserActionRecord::uploadUserActionInfo() {
    // Tested before wheel records are thinned, so a pass may send fewer than 30: with 40 waiting,
    // 20 of them wheel turns on one path, 21 remain and all are taken.
    if (actionInfos_.size() < kUploadFrom) return;
    const std::string login = login::ZESession::defaultSession().strLoginName();
    // The login name is the statement's key between quotes: without a usable one the records wait.
    if (login.empty() || login.find('\'') != std::string::npos) {
        HXLOG("user-action log: no login name to key {} records by", actionInfos_.size());
        return;
    }
    // Insertion fails for a path already seen, so the oldest wheel record of each path survives.
    // Wheel records without a path cannot be told apart and are all kept.
    std::set<std::string> wheeled;
    std::erase_if(actionInfos_, [&](const ZEUserActionInfo& info) {
        if (info.actionType != static_cast<uint64_t>(platform::EventType::kScrollWheel) ||
            info.whichOne.empty())
            return false;
        return !wheeled.insert(info.whichOne).second;
    });
    // Bounds the work of one timer call: of 250 waiting records, 100 are taken and 150 stay for
    // later passes. Records skipped below count towards the 100 too.
    for (size_t n = 0; n < kPassRecords && !actionInfos_.empty(); ++n) {
        ZEUserActionInfo info = std::move(actionInfos_.front());
        // The record leaves the queue whatever happens below, so no later pass takes it again.
        actionInfos_.pop_front();
        if (info.actionContent.empty()) continue;
        // Folding can change the length, so the statement is given the size of this result and not
        // that of the original text.
        const std::string content =
            connection::CopyCStringFoldingQuotes(info.actionContent.c_str()).value_or("");
        auto packet = connection::SDBUpdateDataPacket::initUpdateTable(
            fmt::format(fmt::runtime(kStatement), "UserActionInfo", login, content.size()));
        if (!packet) continue;
        packet->setCell("ACTIONDATE", 0, info.actionDate);
        if (!content.empty()) packet->setCell("ACTIONCONTENT", 0, content);
        packet->setCell("ACTIONTYPE", 0, &info.actionType, sizeof info.actionType);
        if (!info.whichOne.empty()) packet->setCell("WHICHONE", 0, info.whichOne);
        packet->commit();
    }
    // Lets the next overflow be logged again.
    droppedLogged_ = false;
}

}  // namespace frame
