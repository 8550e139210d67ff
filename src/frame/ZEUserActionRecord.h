// The user-action log: what the user does with page widgets (clicks, drags, keys and wheel turns on
// widgets that describe them, and actions widgets report themselves), uploaded to the server's
// behaviour table in batches on the shared timer. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/object/Object.h"

namespace platform {
class Event;
class View;
}  // namespace platform
namespace widgets {
class ZEUIView;
}

namespace connection { class SDBQueryEngine; }

namespace frame {

// One record.
struct ZEUserActionInfo {
    std::string actionDate;  // "yyyy-MM-dd HH:mm:ss", local time
    uint64_t actionType = 0;
    std::string actionContent;
    std::string whichOne;  // the widget path
};

class ZEUserActionRecord : public platform::Object {
    HX_OBJECT(platform::Object)

    // Fewer waiting records start no upload; a pass takes at most kPassRecords.
    static constexpr size_t kUploadFrom = 30;
    static constexpr size_t kPassRecords = 100;
    static constexpr int64_t kPeriodMs = 600000;
    // While the server is away the oldest records go beyond this many.
    static constexpr size_t kMaxWaiting = 10000;
    static constexpr uint64_t kReportedType = 6;

    static std::shared_ptr<ZEUserActionRecord> defaultUserActionRecord();

    // Watches the widgets' mouse, key and wheel events and registers the upload pass with the shared
    // timer; once.
    void lanuchUserActionRecord();
    // Undoes the launch (monitor, timer registration, engine) when the services it used go, so the next
    // start-up in the same process launches it again.
    void stopUserActionRecord();
    // A record of a widget's own report; NO without widget or text.
    bool pushUserActionRecord(const std::shared_ptr<widgets::ZEUIView>& widget, uint64_t eventType,
                              const std::string& text);
    // One record for a monitored event when the widget under it describes it; the event is not changed.
    void recordEvent(const platform::Event& event);
    // The upload pass: nothing below kUploadFrom records; wheel records thinned to one per widget;
    // at most kPassRecords records taken off, each with a text sent as its own upload.
    void uploadUserActionInfo();
    // "[outer.xml]-[inner.xml]-[name]": the files of the pages around the widget, outermost first.
    static std::optional<std::string> widgetPath(const widgets::ZEUIView* widget);

    // What the user did in this run, counted: by kind of action ("点击", "按键" ...) and by widget
    // path; uploads take nothing off. At most kMaxCountedWidgets paths are told apart, the rest
    // count under "其他".
    static constexpr size_t kMaxCountedWidgets = 500;
    const std::map<std::string, int64_t>& countsByKind() const { return countsByKind_; }
    const std::map<std::string, int64_t>& countsByWidget() const { return countsByWidget_; }
    static std::string kindName(uint64_t type);

    const std::deque<ZEUserActionInfo>& actionInfos() const { return actionInfos_; }
    void setActionInfos(std::deque<ZEUserActionInfo> infos) { actionInfos_ = std::move(infos); }
    std::shared_ptr<connection::SDBQueryEngine> engineForUploadLogInfo() const { return engine_.lock(); }

  private:
    void append(uint64_t type, const std::string& text, const widgets::ZEUIView& widget);
    std::deque<ZEUserActionInfo> actionInfos_;
    std::map<std::string, int64_t> countsByKind_;
    std::map<std::string, int64_t> countsByWidget_;
    std::weak_ptr<connection::SDBQueryEngine> engine_;
    bool launched_ = false;
    int monitor_ = 0;
    bool droppedLogged_ = false;
};

}  // namespace frame
