// The watch-list report (alias "userstockreport"): a list of one of the user's watch-list sectors that
// adds a security through an add button following the mouse, a setter button under the last row and
// an inline code-search edit, and moves rows by dragging. It changes no data itself: the page's script
// functions insertUserStock and moverowUserStock do.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "list/ZEUIListView.h"

namespace data {
class ZEDataSet;
class ZESectorInfo;
}  // namespace data

namespace controls {

class ZEUIButton;
class ZEUIEdit;

class ZEUIUserStockReportView : public list::ZEUIListView, public list::ZEUIListViewDelegate {
    HX_OBJECT(list::ZEUIListView)

    static constexpr const char* kNoSectorText = "板块不存在，无法添加代码！";

    ZEUIUserStockReportView();

    ZEUIButton& buttonAdd() { return *buttonAdd_; }
    ZEUIButton& buttonSetter() { return *buttonSetter_; }
    ZEUIEdit& editSpirit() { return *editSpirit_; }
    int64_t readyAddRow() const { return readyAddRow_; }
    void setReadyAddRow(int64_t row) { readyAddRow_ = row; }
    const std::optional<platform::Color>& setterbordercolor() const { return setterbordercolor_; }
    void setSetterbordercolor(std::optional<platform::Color> color);

    void onInitialize() override;
    bool allowAddStock() const;
    bool sectorValid();
    void doAddStock();
    void doShowSetterDialog();
    void tryShowSetterButton();
    // Puts the user's sectors on a toolbar's dataset (fields "label", "data", "showClose"): a sector
    // already there stays as it is, else it takes the first labelled record without data, else it is
    // appended as four values (name "buttonNN", label, "YES", id).
    void doResetToolbar(widgets::ZEUIView& toolbar);
    static void resetToolbar(data::ZEDataSet& set, platform::Object& toolbar,
                             const std::vector<std::shared_ptr<data::ZESectorInfo>>& sectors);
    bool watchlistSqlParameter(data::ZEDataProvider& provider);
    bool setSqlParameter(data::ZEDataProvider& provider) override { return watchlistSqlParameter(provider); }
    // "watchlist" once per sector of a "/"-separated sector text; empty for none.
    static std::string watchlistFor(const std::string& sectorIds);
    // The script texts; none when the list or provider name is not a script identifier.
    std::optional<std::string> insertScript(const std::string& code, int64_t row) const;
    std::optional<std::string> moveScript(int64_t target) const;

    void viewDidSetFrameStyle() override;
    void flashLayout() override;
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;

    // Its own list delegate.
    bool respondsTo(Method m) const override {
        return m == kDidMoveToRow || m == kDidResponseData || m == kDidScroll;
    }
    void moveToRow(list::ZEUIListView&, int64_t row) override;
    void responseDataRowsChanged(list::ZEUIListView&, bool changed, uint8_t state) override;
    void withScrollerBar(list::ZEUIListView&, xbase::XScroller& scroller) override;
    // The code-search edit's observer calls; any other edit goes to the list's own handling.
    void editDidEndEditing(platform::Object& edit) override;
    void editHideSpirit(platform::Object& edit) override;

  private:
    std::string firstProviderName() const;
    void hideEdit();

    std::shared_ptr<ZEUIButton> buttonAdd_, buttonSetter_;
    std::shared_ptr<ZEUIEdit> editSpirit_;
    int64_t readyAddRow_ = -1;
    bool isSetterHideEdit_ = false;
    std::optional<platform::Color> setterbordercolor_ = platform::Color(0.5, 0.5, 0.5);
};

// A script identifier: a letter, "_" or "$" first, then those or digits.
bool isScriptIdentifier(const std::string& text);

}  // namespace controls
