// "top10sharehd": every report of a tree-report source split for this board becomes a caption and a
// list under it, stacked top to bottom and scrolled by a drawn vertical bar on the right edge. Each
// data callback rebuilds the whole board. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "containers/ZEUIScrollerBarInContainer.h"
#include "widgets/ZEUIView.h"

namespace page {
class ZELayouter;
}

namespace containers {

class ZEUITop10Sharehd : public widgets::ZEUIView, public ZEScrollerBarDelegate {
    HX_OBJECT(widgets::ZEUIView)
  public:
    static constexpr double kCaptionHeight = 20;

    ZEUITop10Sharehd();
    ~ZEUITop10Sharehd() override;

    bool hasData = false;
    std::string layoutType = "vertical";
    std::string scrollbarType = "vertical";
    platform::Point startPoint;
    const std::vector<platform::Size>& itemSize() const { return itemSize_; }
    std::shared_ptr<ZEUIScrollerBarInContainer> vScrollBar() const { return vScrollBar_.lock(); }
    const std::shared_ptr<page::ZELayouter>& layouter() const { return layouter_; }

    void onInitialize() override;
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void flashLayout() override;
    void createScrollbars();
    void scrollWheel(const platform::Event& e) override;

    platform::Size scrollBarRange() override;
    void positionChange(ZEUIScrollerBarInContainer& bar, double position) override;

  private:
    void runLayouter();

    std::shared_ptr<page::ZELayouter> layouter_;
    std::vector<platform::Size> itemSize_;
    std::weak_ptr<ZEUIScrollerBarInContainer> vScrollBar_;
};

}  // namespace containers
