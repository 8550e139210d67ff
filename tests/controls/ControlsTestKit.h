// What the control tests share: a recording of a view's drawing, the shell's services as fakes, and a
// parent delegate that keeps what it was told.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "controls/ZEButtonParentDelegate.h"
#include "controls/ZEControlServices.h"
#include "controls/ZEUIButton.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/Event.h"

namespace controls::testing {

// Stands in for the view-based toolbar, which sizes its items and decides their selection.
class FakeToolBar : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
};

// Paints the view once into a recorder the size of its bounds and gives the caller ownership. Both
// the recorder's size and the painted rectangle come from bounds(), so the frame must be set
// before the call.
inline std::unique_ptr<platform::RecordingContext> record(platform::View& view) {
    auto rec = std::make_unique<platform::RecordingContext>(view.bounds().size);
    view.displayRectIgnoringOpacity(view.bounds(), *rec);
    return rec;
}

// Each answer is read from a field at the moment of the call, so a test sets the field and the
// next call sees it; clock stands still until a test moves it.
struct FakeServices : ZEControlServices {
    int64_t pending = 0;
    int terminated = 0;
    double clock = 0;
    platform::TimeZone zone = platform::TimeZone::utc();
    // Not owned, and compared by address: with the default null no view counts as the main one.
    const platform::View* mainView = nullptr;
    int64_t pendingUploadCount() override { return pending; }
    void terminate() override { ++terminated; }
    bool isMainView(const platform::View& view) override { return &view == mainView; }
    double now() override { return clock; }
    platform::TimeZone systemTimeZone() override { return zone; }
};

// Every callback appends a word to calls, so a test can check the order as well as the number of
// calls.
struct RecordingDelegate : ZEButtonParentDelegate {
    std::vector<std::string> calls;
    bool allowDelete = false;
    bool selectedAlready = false;
    void mouseInSubButton(ZEUIButton&) override { calls.push_back("in"); }
    void mouseOutSubButton(ZEUIButton&) override { calls.push_back("out"); }
    bool shouldDelete(ZEUIButton&) override {
        // Recorded before the answer, so a refused deletion, the default, still shows that it was
        // asked.
        calls.push_back("shouldDelete");
        return allowDelete;
    }
    void updateSerializeInfo(const std::shared_ptr<platform::MenuItem>&, ZEUIButton&) override {
        calls.push_back("serialize");
    }
    void deleteOneButton(ZEUIButton&) override { calls.push_back("delete"); }
    void deleteOneButtonByName(const std::string&) override { calls.push_back("deleteByName"); }
    bool buttonSelected(const std::string& data) override {
        calls.push_back("selected?" + data);
        return selectedAlready;
    }
    void dragButton(ZEUIButton&, const platform::Event&) override { calls.push_back("drag"); }
};

inline platform::Event mouse(platform::EventType type, double x, double y) {
    return platform::Event::mouse(type, {x, y});
}

}  // namespace controls::testing
