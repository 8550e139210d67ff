// The query workbench: a ZSQL editor, a run button (and F5), the engine timings of the latest answer and
// a data list showing it; the grammar list (a dialog of statements with remarks) and the examples (F1)
// fill the editor with a ready statement. Main thread only.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "platform/ui/View.h"
#include "xbase/XView.h"

namespace connection {
class ZHFCTableBasePacket;
class SDBQueryEngine;
}  // namespace connection

namespace platform {
class Button;
class ScrollView;
class TextField;
class TextView;
}  // namespace platform

namespace controls {
class XDevEditView;
}

namespace xviews {
class XListView;
}

namespace devtools {

// The information line of an answer: the table's error text, or the timings and the table's extent.
std::string QueryInfoText(const connection::SDBQueryEngine& engine, const data::ZEQueryModel::Extent& extent);
std::string QueryInfoText(const connection::SDBQueryEngine& engine,
                          const connection::ZHFCTableBasePacket& table);

class ZEUIQueryPanView : public xbase::XView {
    HX_OBJECT(xbase::XView)
  public:
    ZEUIQueryPanView();
    static std::shared_ptr<ZEUIQueryPanView> create();
    // Makes the editor, buttons, information line and list (a dock tab makes the view by class and
    // builds it at its first frame).
    void build();
    bool isFlipped() const override { return false; }

    void setQuerySql(const std::string& text);
    std::string getQuerySql() const;
    void setColorScheme(int64_t scheme);
    void setQueryPanFontSize(double size);
    void viewDidSetFrameStyle() override;
    void doTimerRefresh() override;
    void doQuery();
    void performQuery();
    void doZSQLGrammar();
    void doExamples();
    void doAction_AfterQuery();
    void queryAfterAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>&) override {
        doAction_AfterQuery();
    }
    void keyDown(const platform::Event& event) override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void viewDidMoveToWindow() override;
    void drawRect(const platform::Rect& dirtyRect) override;

    std::shared_ptr<xviews::XListView> xListView;
    std::shared_ptr<platform::Button> btnExamples, btnQuery;
    std::shared_ptr<platform::TextField> queryInfoView;
    std::shared_ptr<controls::XDevEditView> editTxt;

  private:
    // The list's main query and the after-query action need the shared workbench: made on first use.
    void ensureQuery();
    void attachAfterQuery();
    bool queryReady_ = false;
};

class ZSQLGrammarView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    ZSQLGrammarView();
    void build();
    bool isFlipped() const override { return false; }
    // Starts the list's query (the list needs the view shared for its row-change action).
    void start();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void doSetRemark();
    void setRemark(int64_t row);
    std::optional<std::string> getSelectedZSQL() const { return stringSelectedZSQL; }

    std::shared_ptr<xviews::XListView> zsqlList;
    std::shared_ptr<platform::ScrollView> remarkView;
    std::shared_ptr<platform::TextView> remarkText;
    std::optional<std::string> stringSelectedZSQL;
};

}  // namespace devtools
