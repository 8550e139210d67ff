// The column browser: databases, their tables and the rows below them in side-by-side columns, each a
// data list under a path bar. The first column lists what the browser's query answers (the databases);
// choosing a row opens the next column, whose path bar lists the tables below the chosen path (SHOW
// TABLES), lets the user pick one from its menu, builds the table's path and hands the column's list
// the query for it: "select * from PATH", fixed on the parent row's key below the first level.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "xbase/XView.h"

namespace platform {
class Menu;
class MenuItem;
class Timer;
}  // namespace platform

namespace xviews {

class XListView;

class XBrowserNavigation : public xbase::XView {
    HX_OBJECT(xbase::XView)
    static constexpr double kHeight = 22;
    static constexpr int64_t kIntervalMs = 50;
    static constexpr double kMenuMargin = 8;

    XBrowserNavigation();
    ~XBrowserNavigation() override;

    void setListView(const std::shared_ptr<XListView>& list) { listView_ = list; }
    std::shared_ptr<XListView> listView() const { return listView_.lock(); }

    // Lists the tables below the parent path; the path and the list's query follow the answer. A
    // parent path or key that cannot be put in a statement safely sends nothing.
    void querySubTables();
    void queryScheduled();
    void stopQueryScheduled();
    void doQuery(const data::ZEQueryModel& query) override;
    void doReceive(const data::ZEQueryModel& query) override;
    // The timer's work: rebuilds the path once after an answer or a choice, and queries the list.
    void doQueryScheduled();
    // The path in brackets unless it begins with one already.
    static std::string getFullPath(const std::string& parent);
    // The chosen table's name; none without an answer.
    Text getKeyTbName();
    // The sub-table statement for the parent path; none when the path cannot be used.
    Text subTablesStatement() const;
    // The statement the column's list gets for the built path; none without a path.
    Text listStatement() const;

    // The menu of the level's tables, tags 1 to rows; none with fewer than two.
    std::shared_ptr<platform::Menu> tablesMenu();
    void doSelectTbName(const std::shared_ptr<platform::MenuItem>& item);
    void mouseDown(const platform::Event& e) override;
    bool acceptsFirstResponder() const override { return true; }
    void drawRect(const platform::Rect& dirtyRect) override;
    // The text the bar shows.
    std::string title();
    // The menu the last click opened (for a watcher that closes it).
    const std::shared_ptr<platform::Menu>& openedMenu() const { return openedMenu_; }

    int64_t queryStatus = 0;
    Text parentPath, fixedTbName, fixedKeyFieldName, fixedKey, path;
    int64_t subTbIndex = 0;

  private:
    std::weak_ptr<XListView> listView_;
    std::shared_ptr<platform::Timer> timerQuery_;
    std::shared_ptr<platform::Menu> openedMenu_;
};

// One column: its list and the path bar above it.
class XBrowserPacket : public platform::Object {
    HX_OBJECT(platform::Object)
    XBrowserPacket() = default;
    void initWithInView(const std::shared_ptr<platform::View>& view);
    void setHidden(bool hidden);

    std::shared_ptr<XListView> listView;
    std::shared_ptr<XBrowserNavigation> navigationView;
    int64_t width = 182;
};

class XBrowserView : public xbase::XView {
    HX_OBJECT(xbase::XView)
    static constexpr int64_t kMinimumWidth = 32;
    static constexpr const char* kRootQuery = "show databases";

    XBrowserView();

    // The first column's list asks for the databases.
    void initSql() override;
    void querySQL() override;
    void doSelectChanged(const std::shared_ptr<XListView>& list);
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void setListViewsPos();
    // The width handle of a column: the last 2 points of its path bar row and 1 beyond.
    platform::Rect handleRect(const XBrowserPacket& column) const;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void resetCursorRects() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    void viewDidMoveToSuperview() override;

    std::vector<std::shared_ptr<XBrowserPacket>> arrayNavigation;
    std::shared_ptr<XBrowserPacket> adjustedPacket;
    platform::Point ptDown;
    bool bDrawBorder = true;
    std::shared_ptr<XListView> rootView;
    int64_t borderColor = 0xFF888888;

  private:
    std::shared_ptr<XBrowserPacket> addColumn(int64_t width);
    // Presses come in window coordinates.
    platform::Point local(const platform::Event& e) const;
};

}  // namespace xviews
