// The developer tools' query log view as a page widget (alias "querylog"): the log view with its
// start/stop, clear, refresh and open buttons fills the widget. Main thread only.
#pragma once

#include <memory>

#include "widgets/ZEUIView.h"

namespace devtools {

class QueryLogView;

class ZEUIQueryLogWidget : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    void onInitialize() override;
    void setFrame(const platform::Rect& frame) override;
    using widgets::ZEUIView::setFrame;
    std::shared_ptr<QueryLogView> logView() const { return logView_; }

  private:
    std::shared_ptr<QueryLogView> logView_;
};

}  // namespace devtools
