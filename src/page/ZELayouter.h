#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class Dictionary;
class View;
}  // namespace platform

namespace page {

// Places a container's subviews. The container calls it with itself and its parameter dictionary
// when it lays itself out or scrolls (main thread). Any inconsistency makes a layout do nothing.
class ZELayouter {
  public:
    virtual ~ZELayouter() = default;
    virtual void layout(platform::View* container, const platform::Dictionary* parameter) = 0;

    // The layouter of a container's layout type, compared ignoring case: "horizontal", "vertical",
    // "indexContainerLayout"; none for any other text.
    static std::shared_ptr<ZELayouter> layouterForType(std::string_view layoutType);
};

// Keeps the frames the subviews have.
class ZEHorizontalLayouter : public ZELayouter {
  public:
    void layout(platform::View* container, const platform::Dictionary* parameter) override;
};

// A scrolling list: widget subviews stacked from "StartPoint" downwards at the container's width,
// each as high as its "ItemSize" entry; those outside the container's bounds are hidden.
class ZEVerticalLayouter : public ZELayouter {
  public:
    void layout(platform::View* container, const platform::Dictionary* parameter) override;
};

// One row of the subviews of class "LayoutType", each "ViewWidths" wide, with optional leading space
// and gaps, in the order of their names at the first layout; views that do not fit lie on the last
// visible slot (shown or hidden by "NoLayoutViewHiddenStatus").
class ZEIndexContainerLayouter : public ZELayouter {
  public:
    void layout(platform::View* container, const platform::Dictionary* parameter) override;

    const std::vector<std::string>& viewOriginalOrder() const { return viewOriginalOrder_; }
    void setViewOriginalOrder(std::vector<std::string> order) { viewOriginalOrder_ = std::move(order); }

  private:
    std::vector<std::string> viewOriginalOrder_;
};

}  // namespace page
