// The base of every query-bound view (data list, panel, chart, formula editor, ...). A view owns at most
// one main query, held by index in the engine it finds through a fixed chain of owners: its own engine,
// else its page's, else its dock view's, else (when it creates the query) a new engine of its own. Its
// key/value receive entries fill the {key} placeholders of the query text before each commit; it keeps
// the registers of x-actions it sends and accepts, and hands sent x-actions and posted commands to its
// dock view. The base draws nothing but a focus ring. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "connect/SDBAnswerListener.h"
#include "data/ZEQueryModel.h"
#include "widgets/ZEUIView.h"
#include "xbase/XSQLDataDelegate.h"

namespace connection {
class SDBQueryDataPacket;
class SDBQueryEngine;
class ZHFCTableBasePacket;
}  // namespace connection

namespace page {
class ZEUIPage;
}

namespace platform {
struct Method;
}

namespace xbase {

class XDockHost;

class XView : public widgets::ZEUIView, public XSQLDataDelegate, public connection::SDBAnswerListener {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;

    XView();
    ~XView() override;

    // ---- the protocol (XSQLDataDelegate)
    void initSql() override {}
    // Drops the main query: with an own engine the connection manager removes the engine; otherwise the
    // query leaves its holder, whose engine commits so that the server drops it too.
    void destroy() override;
    void setObjectPacket(const std::shared_ptr<ZEUIDesignObjectPacket>& packet) override {
        objectPacket_ = packet;
    }
    const std::shared_ptr<ZEUIDesignObjectPacket>& objectPacket() const { return objectPacket_; }
    Text getObjectID() const override;
    // Fills every {key} (any case) of the text in one pass from the key/value receive entries that have
    // a value, as the data providers fill theirs: escaped inside quotes, bare only as plain words. A
    // value is not looked at again for placeholders. None in, none out.
    Text setSQLReceiveXActions(const Text& text) override;
    // Substitutes and commits the main query; behind a closed request gate of its page the statement
    // is only prepared, for the page's next group commit.
    void querySQL() override;
    void doQuery(const data::ZEQueryModel& query) override { (void)query; }
    void doQueryFail() override {}
    void setActionAfterQuery(const std::string& selector,
                             const std::shared_ptr<platform::Object>& target) override;
    // Sets the entry named by the command's target to its value and queries again.
    void doCommand(const std::shared_ptr<ZEUICommandPacket>& command) override;
    void postCommand(const std::shared_ptr<ZEUICommandPacket>& command) override;
    UpdateXActions* getSDBUpdateXActions() override;
    std::shared_ptr<platform::Object> getPropertyPage() const override { return propertyPage_; }
    void setPropertyPage(const std::shared_ptr<platform::Object>& page) override { propertyPage_ = page; }
    std::shared_ptr<XActionPacket> registerSendXAction(int64_t id, std::shared_ptr<platform::Object> data,
                                                       const Text& remark) override;
    std::shared_ptr<XActionPacket> registerReciveXAction(int64_t id, std::shared_ptr<platform::Object> data,
                                                         const Text& remark) override;
    const XActions* getSendXActions() const override { return sendXActions_ ? &*sendXActions_ : nullptr; }
    const XActions* getReceiveXActions() const override {
        return receiveXActions_ ? &*receiveXActions_ : nullptr;
    }
    // The first x-action of the list with exactly that ID.
    static std::shared_ptr<XActionPacket> getXActionObject(const XActions* list, int64_t id);
    int64_t sendXAction(const std::shared_ptr<XActionPacket>& action) override;
    // Takes exactly kXActionKeyValue: sets the entry with that key (case matters) when its value differs
    // and queries again whatever matched; 1. Anything else: 0, so subclasses try their own IDs after.
    int64_t receiveXAction(const std::shared_ptr<XActionPacket>& action) override;
    bool isReceiveXAction(const std::shared_ptr<XActionPacket>& action) override;
    int64_t createQuery(const std::string& name, const std::string& remark,
                        const std::shared_ptr<platform::Object>& target) override;
    std::shared_ptr<connection::SDBQueryDataPacket> getMainQueryPacket() override {
        return getQueryWithIndex(mainQueryIndex_);
    }
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithName(const std::string& name) override;
    std::shared_ptr<connection::SDBQueryDataPacket> getQueryWithIndex(int64_t index) override;
    int64_t removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query) override;
    std::shared_ptr<connection::SDBQueryEngine> getQueryEngine() override;
    bool isOnLine() const override;
    void StartRequest() override;
    void StopRequest() override;
    // Sets the first key/value receive entry whose key equals the key ignoring case; no query.
    void setSDBXActionValue(const Text& value, const Text& key) override;

    // ---- the main query's answers (SDBAnswerListener)
    // An error answer of the main query shows over the view; a good answer takes it away.
    void queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& query) override;
    void queryAnswered(const std::shared_ptr<connection::SDBQueryDataPacket>& query) override {
        doQuery(data::ZEQueryModel(query));
    }
    void queryFailed(const std::shared_ptr<connection::SDBQueryDataPacket>& query) override;
    // The engine sends the main query again: its statement is made and committed anew.
    void statementFor(const std::shared_ptr<connection::SDBQueryDataPacket>&) override { querySQL(); }

    // ---- queries
    // Creates the main query once (name and remark also name an engine the view may have to make) and
    // gives it the text and this view's callbacks.
    void initQueryPacket(const Text& sql, const std::string& name, const std::string& remark);
    // The answer arrived: the after-query operation gets the main query's received table.
    virtual void doReceive(const data::ZEQueryModel& query);
    // The main query as the data layer's model of it (an empty model without one).
    data::ZEQueryModel mainQuery() { return data::ZEQueryModel(getMainQueryPacket()); }
    void setQuerySQLParam();
    // Marks the main query to run and hands it the substituted text, without committing.
    void makeupQuerySQL();
    void commitQuery(const Text& text);
    void commitQuery();
    int64_t mainQueryIndex() const { return mainQueryIndex_; }
    // The nearest enclosing dock view, or null.
    XDockHost* getDockView() const;
    // The page the view lies on, or null.
    std::shared_ptr<page::ZEUIPage> ownerPage() const override;
    page::ZEUIPage* ownerPageInPlace() const override { return pageLinkIs(pageSeen_) ? pageCast_ : nullptr; }
    std::shared_ptr<connection::SDBQueryEngine> ownQueryEngine() const { return queryEngine_.lock(); }

    // ---- registers as the designer lists them: key/value entries only
    int64_t getSDBReceiveXActionCount() const;
    int64_t getSDBSendXActionCount() const;
    std::shared_ptr<XActionPacket> getSDBReceiveXActionAtIndex(int64_t index) const;
    std::shared_ptr<XActionPacket> getSDBSendXActionAtIndex(int64_t index) const;
    bool deleteSDBReceiveXActionAtIndex(int64_t index);
    bool deleteSDBSendXActionAtIndex(int64_t index);
    // The standard mouse (click, double click, wheel) and key send actions.
    void registerMouseAction();
    void registerKeyDownAction();
    // Several key/value actions at once: one query when any value changed.
    bool receiveXActions(const std::vector<std::shared_ptr<XActionPacket>>& actions);
    bool sdbXActionValueChanged() const { return bSDBXActionValueChanged_; }
    void setSdbXActionValueChanged(bool changed) { bSDBXActionValueChanged_ = changed; }

    // ---- the security code and sector: a change restarts the request
    virtual void OnBeforeChangeCode() {}
    virtual void OnChangeCode(const Text& previous);
    const Text& zelkcode() const { return zelkcode_; }
    void setZelkcode(const Text& code);
    const Text& sectorid() const { return sectorid_; }
    void setSectorid(const Text& sector);
    Text zelktype;

    // ---- page actions: key/value actions of the page enter as kXActionKeyValue x-actions
    bool receiveAction(const widgets::ActionDataRef& record, int64_t kind) override;
    bool receiveActions(const std::vector<widgets::ActionDataRef>& records, int64_t kind) override;
    bool allowReceivedAction(const widgets::ActionDataRef& record, int64_t kind) override;
    void registerReceiveAction(const widgets::ActionRef& action) override;
    using widgets::ZEUIView::allowReceivedAction;
    using widgets::ZEUIView::receiveAction;

    // ---- the widget: its requests follow the page's show and hide; a focus ring
    bool startRequest() override;
    void stopRequest() override;
    void onInitialize() override { widgets::ZEUIView::viewDidLoad(); }
    bool isFocus() const { return bFocus_; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void drawRect(const platform::Rect& dirtyRect) override;
    // 2 (exterior) draws the ring around the bounds while the view has the focus.
    int64_t focusRingType = 0;
    static constexpr int64_t kFocusRingExterior = 2;

  private:
    // The holder of the view's queries by the engine chain: the own engine, the page or the dock view.
    struct Holder {
        std::shared_ptr<connection::SDBQueryEngine> own;
        std::shared_ptr<page::ZEUIPage> page;
        XDockHost* dock = nullptr;
        std::shared_ptr<platform::View> dockView;  // keeps the dock alive while it is used
    };
    Holder holder() const;
    static std::shared_ptr<connection::SDBQueryDataPacket> queryWithIndex(const Holder& h, int64_t index);
    // The dock view whose designed panel routes this view's sends.
    XDockHost* routingDock() const;
    // The text with its placeholders filled from the key/value entries; false when a value was refused.
    bool fillPlaceholders(const std::string& text, std::string& out) const;
    // The main query's stored text filled in; false when a value was refused (logged).
    bool substitutedSQL(const data::ZEQueryModel& query, Text& text) const;
    std::shared_ptr<XActionPacket>* keyValueEntry(std::optional<XActions>& list, int64_t index) const;
    // Takes one key/value action into the receive entries; true when a value changed.
    bool takeKeyValue(const XActionPacket& action);

    bool bFocus_ = false;
    bool bSDBXActionValueChanged_ = false;
    std::shared_ptr<ZEUIDesignObjectPacket> objectPacket_;
    std::optional<XActions> sendXActions_;
    std::optional<XActions> receiveXActions_;
    std::optional<UpdateXActions> sdbUpdateXAction_;
    std::shared_ptr<platform::Object> propertyPage_;
    // Resolved on the target's class when set: a name that resolves to nothing is said then.
    const platform::Method* actionAfterQuery_ = nullptr;
    std::weak_ptr<platform::Object> targetAfterQuery_;
    std::weak_ptr<connection::SDBQueryEngine> queryEngine_;
    // The page view last seen above and its cast to a page: the cast is made again only for another
    // view (compared by owner, so a new view at the same address is not taken for the old one).
    mutable std::weak_ptr<widgets::ZEUIView> pageSeen_;
    mutable page::ZEUIPage* pageCast_ = nullptr;
    int64_t mainQueryIndex_ = -1;
    Text zelkcode_ = std::string();
    Text sectorid_ = std::string();
};

}  // namespace xbase
