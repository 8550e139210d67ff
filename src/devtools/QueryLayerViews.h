// Two developer views of the query layer as plain text: the dump of every live query engine with its
// queries, and the viewer of the connection manager's query log with its controls. Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "devtools/DevTextPane.h"
#include "platform/ui/View.h"

namespace connection { class SDBQueryEngine; }

namespace platform {
class Button;
}

namespace devtools {

// The dump text of a list of engines, one header line per engine and one line per query.
std::string QueryEnginesText(const std::vector<std::shared_ptr<connection::SDBQueryEngine>>& engines);

class ZSQLEnginesView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    ZSQLEnginesView();
    // Made with its button and pane (a dock tab makes it by class and builds it at its first frame).
    static std::shared_ptr<ZSQLEnginesView> create();
    void build();
    bool isFlipped() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
    // Builds the dump from the connection manager's engines (the refresh button's action).
    void setQueryEnginesList();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirty) override;

    std::shared_ptr<platform::Button> btnRefresh;
    XTextViewObject textViewObject;
    int64_t useSystemColorScheme = 1;
    int64_t colorScheme = 0;
};

class QueryLogView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    QueryLogView();
    static std::shared_ptr<QueryLogView> create();
    void build();
    ~QueryLogView() override;
    bool isFlipped() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }

    std::shared_ptr<platform::Button> createButton(const std::string& title, void (QueryLogView::*action)());
    void loadQueryLog();
    void doStartOrStop();
    void autoQueryLog();
    void setButtonStatus();
    void doClear();
    void doOpenWithTextEdit();
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirty) override;

    // Opens a file in the desktop's editor; tests capture it.
    std::function<bool(const std::string&)> opener;

    std::shared_ptr<platform::Button> btnStartStop, btnClear, btnRefresh, btnAutoRefresh, btnOpenWithTextEdit;
    XTextViewObject textViewObject;
    int64_t useSystemColorScheme = 1;
    int64_t colorScheme = 0;
    bool bAutoRefresh = false;
};

}  // namespace devtools
