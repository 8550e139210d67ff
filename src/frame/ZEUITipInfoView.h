// The shared tip popover: a text, or a query-bound list running the caller's query, next to a
// rectangle of a view. One popover and one tip view serve every tip; they live from the first tip to
// the end. The tip closes when the pointer leaves it. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Popover.h"
#include "platform/ui/View.h"

namespace xviews {
class XListView;
}

namespace frame {

class ZEUITipInfoView : public platform::View {
    HX_OBJECT(platform::View)

    enum : int64_t { kTextTip = 0, kListTip = 1 };

    void setTipTarget(const std::shared_ptr<platform::View>& target, const platform::Rect& rect);
    void setTipViewInfo(const std::string& text);
    void setTipListView(const std::string& sql, double width, double height);
    // The text's size in the tip font, plus 16 each way.
    platform::Size getTextSize() const;
    // Closes the popover unless the point (in this view) lies over the popover's window.
    void closePopoverTip(const platform::Point& p);
    void doMouseMovedOutOfListView();

    void mouseMoved(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;
    bool acceptsFirstMouse(const platform::Event*) override { return true; }
    bool acceptsFirstResponder() const override { return true; }

    int64_t tipType() const { return tipType_; }
    const std::string& tipInfo() const { return tipInfo_; }
    const std::shared_ptr<xviews::XListView>& listView() const { return xListView_; }
    std::shared_ptr<platform::View> target() const { return targetTip_.lock(); }
    const platform::Rect& rectRelative() const { return rectRelative_; }

  private:
    int64_t tipType_ = kTextTip;
    std::weak_ptr<platform::View> targetTip_;
    platform::Rect rectRelative_;
    std::shared_ptr<xviews::XListView> xListView_;
    std::string tipInfo_;
};

// Kind 0 a text tip (sized to the text), 1 a list tip running `content` as its query (width x height).
void ShowTipPopover(uint64_t kind, const std::shared_ptr<platform::View>& view, const std::optional<std::string>& content,
                    platform::RectEdge edge, double width, double height, const platform::Rect& rect);
// The content as a NUL-terminated UTF-8 string; none, or bytes that are not UTF-8, show nothing.
void ShowTipPopoverWithCString(uint64_t kind, const std::shared_ptr<platform::View>& view, const char* content,
                               platform::RectEdge edge, double width, double height, const platform::Rect& rect);
void CloseTipPopover();
// The shared popover and its view (none before the first tip).
std::shared_ptr<platform::Popover> SharedTipPopover();
std::shared_ptr<ZEUITipInfoView> SharedTipView();
// Charts show their formula tips through this popover (installed at start-up; false removes it).
void InstallChartTips(bool on);

}  // namespace frame
