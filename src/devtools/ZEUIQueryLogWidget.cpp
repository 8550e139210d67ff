/*
 * Fills a page widget with one log view, made at initialization, and passes the loadQueryLog
 * method on to it.
 */
#include "devtools/ZEUIQueryLogWidget.h"

#include "devtools/QueryLayerViews.h"
#include "platform/object/ClassBuilder.h"

namespace devtools {

HX_CLASS(ZEUIQueryLogWidget) {
    c.declare({
        method("loadQueryLog",
               [](ZEUIQueryLogWidget& w) {
                   if (auto log = w.logView()) log->loadQueryLog();
               }),
    });
}

void ZEUIQueryLogWidget::onInitialize() {
    ZEUIView::onInitialize();
    if (logView_) return;
    logView_ = QueryLogView::create();
    addSubview(logView_);
    logView_->setFrame(bounds());
}

void ZEUIQueryLogWidget::setFrame(const platform::Rect& frame) {
    ZEUIView::setFrame(frame);
    // A frame can be set before onInitialize has made the log view; onInitialize then applies the
    // bounds itself.
    if (logView_) logView_->setFrame(bounds());
}

}  // namespace devtools
