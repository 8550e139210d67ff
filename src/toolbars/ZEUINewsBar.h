// The news ticker (alias "newsbar"): one line of equal cells, each showing a headline. At each tick
// with an unseen headline every headline moves one cell to the right with a push from the left. All
// tickers of the process share one headline list; the first that gets data is the source ticker, which
// alone adds and trims headlines; when it goes, the next live ticker takes the role over.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/layer/Layer.h"
#include "widgets/ZEUIView.h"

namespace toolbars {

// The process-wide headline list.
class NewsHeadlines {
  public:
    static NewsHeadlines& shared();
    // Appends a non-empty text the list does not hold yet; false when it was dropped.
    bool add(const std::string& text);
    void dropFirst();
    const std::vector<std::string>& items() const { return items_; }
    void clear() { items_.clear(); }

  private:
    std::vector<std::string> items_;
};

class ZEUINewsBar : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    static constexpr const char* kSeparator = "[<*>]";

    ZEUINewsBar();
    ~ZEUINewsBar() override;

    bool pauseLayout = false;
    bool newsDataSource = false;
    double cellMinWidth = 600;
    uint64_t spaceType = 2;
    double spaceWidth = 0;
    std::optional<platform::Color> spaceColor = platform::Color::fromRGB255(127, 127, 127);
    double textLeftPadding = 3, textRightPadding = 3;
    int64_t clickCellIndex = -1;
    int64_t leftFirstVisibleItemIndex = -1;
    int64_t minCacheItemNumber = 500;
    int64_t theFirstValidDataIndex = -1;

    // The ticker that feeds the shared list; none before any data.
    static std::shared_ptr<ZEUINewsBar> sourceTicker();
    // Forgets the shared list and the source ticker (a test's fresh process).
    static void resetShared();

    void onInitialize() override;
    void flashLayout() override;
    void layoutCells();
    // The cells the bar's width makes: one per minimum width, plus the hidden one; at least 2.
    size_t cellCount() const;
    std::vector<std::shared_ptr<platform::Layer>> cells() const { return cells_; }
    void drawRect(const platform::Rect& dirtyRect) override;
    void OnTimerFlash() override;
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    // The cells are layers over the view: a failure of the news query is written in the first shown cell.
    void dataFailure(data::ZEDataSource& source, const std::optional<std::string>& text) override {
        ZEUIView::dataFailure(source, text);
        layoutCells();
    }
    // One headline text from a row's date, title, site and snapshot.
    static std::string headline(const std::string& date, const std::string& title, const std::string& site,
                                const std::string& snap);
    std::optional<std::string> InfoAtIndex(uint64_t index) const;
    std::optional<std::string> clickSnapInfo() const;
    void mouseDown(const platform::Event& e) override;
    // The cell under a point of the bar, -1 for none.
    int64_t cellAt(platform::Point p) const;
    void viewDidSetFrameStyle() override;
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void viewDidMoveToWindow() override;

  private:
    void drawCell(platform::Layer& layer, platform::GraphicsContext& ctx);
    // Hands the source role to the next live ticker.
    void resign();
    std::vector<std::shared_ptr<platform::Layer>> cells_;
};

}  // namespace toolbars
