// The query page: base info, receive x-actions, queries and update x-actions as property-grid groups.
#include "designer/ZEUIDesignObjectSDBPropertyView.h"

#include <fmt/format.h>

#include "connect/SDBQueryEngine.h"
#include "controls/XProperty.h"
#include "designer/DesignRowInput.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Window.h"
#include "xbase/XActionPacket.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/XView.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XListView.h"

namespace designer {

using controls::XProperty_Cell;
using controls::XProperty_Group;
using controls::XProperty_Line;
using controls::XPropertyText;
using Widths = XProperty_Line::Widths;

namespace {

// The grid page kept on the designed view between shows.
class SDBPropertyPage : public platform::Object {
    // The designed view stores its page as a platform::Object, so the page is wrapped in one.
    // createSDBPropery casts it back to this type and makes a new holder if that fails.
    HX_OBJECT(platform::Object)
    std::shared_ptr<controls::XProperty_Page> page;
};

// Columns not listed stay 0. The index is not checked, so the list must not be longer than the
// Widths array. For example, {24, 40, 60, 60} fills the first four columns.
Widths widths(std::initializer_list<double> list) {
    Widths w{};
    size_t i = 0;
    for (double v : list) w[i++] = v;
    return w;
}

// Gives the cell its own copy, with an absent value shown as empty text. Typing therefore changes
// only the cell, and the record changes when the cell's action stores the text.
std::shared_ptr<XPropertyText> text(const std::optional<std::string>& value, bool isMutable = true) {
    return std::make_shared<XPropertyText>(XPropertyText{value.value_or(""), isMutable});
}

const controls::XPROPERTY_FORMAT kRight{1, 0, 0, 0, 0, 0};
const controls::XPROPERTY_FORMAT kCentre{2, 0, 0, 0, 0, 0};
// Cell kinds for setCellForData and setCellForObject. A kind can be joined with a flag, as the
// Order line does with kPlain.
constexpr int64_t kLabel = 0, kText = 20, kMultiText = 21, kAdd = 70, kDelete = 71, kPush = 72;

// A cell without a text object counts as empty, so the actions need not test for it.
std::string cellText(const XProperty_Cell& cell) {
    return cell.objectData ? cell.objectData->text : std::string();
}

[[maybe_unused]] const std::string& shown(const std::string& v) {
    return v;
}
// The two overloads let acceptCell put back a current value that is either a plain or an optional
// string. An absent one is shown as empty.
std::string shown(const std::optional<std::string>& v) {
    return v.value_or("");
}

// Whether the cell's text may be taken; a refused one costs one log line and the cell shows `current`
// again, so the record keeps its value.
template <class Field>
bool acceptCell(XProperty_Cell& c, const std::optional<std::string>& refused, const Field& current,
                std::string_view what) {
    // An empty optional means that the text was accepted. Otherwise it carries the reason, which
    // goes into the log.
    if (!refused) return true;
    HXLOG_AS("ZEUIDesignObjectSDBPropertyView", &c, "refused the text typed into {}: {}", what, *refused);
    if (c.objectData) c.objectData->text = shown(current);
    return false;
}

// Stores the cell's text in the field unless it is longer than the bound.
template <class Field>
void takeCellText(XProperty_Cell& c, Field& field, size_t maxChars, std::string_view what) {
    // The field is assigned only after the check, so a refused text leaves it untouched. An
    // accepted empty text makes an optional field an empty string, not an absent one.
    std::string t = cellText(c);
    if (acceptCell(c, refuseText(t, maxChars), field, what)) field = std::move(t);
}

// Returns null when the line has no object, when the object is not an x-action, or when its data
// is of another type. The cell actions test the result before they write.
xbase::XActionPacket_StringForKey* payloadOf(const std::shared_ptr<platform::Object>& line) {
    auto* a = dynamic_cast<xbase::XActionPacket*>(line.get());
    return a ? dynamic_cast<xbase::XActionPacket_StringForKey*>(a->data.get()) : nullptr;
}

// Starting values for a new update record. A null table leaves the record's tbName as it was
// constructed.
struct Template {
    const char* name;
    int64_t operation;
    const char* table;
    const char* sentence;
};
// The order matters: doAddSDBUpdateXAction picks the entry by the number of records already in the
// list.
constexpr Template kTemplates[] = {
    {"增加自选股", 1, nullptr,
     "update userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set ZelkCode=ZelkCode"},
    {"插入自选股", 3, nullptr,
     "insert userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set ZelkCode=ZelkCode "
     "to "
     "ListRow"},
    {"删除自选股", 0, "'{_UserID}'",
     "delete userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set ZelkCode=ZelkCode"},
    {"上分隔线", 0, "'{_UserID}'",
     "update userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set ZelkCode=ZelkCode, "
     "_rowLineFlag=Overline"},
    {"下分隔线", 0, "'{_UserID}'",
     "update userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' set ZelkCode=ZelkCode, "
     "_rowLineFlag=Underline"},
    {"调整位置", 2, "'{_UserID}'",
     "update userdb.user/WatchList/WatchListData fixed '{_UserID}'/'{WatchListName}' move SelectedRows to "
     "ListRow"},
    {"保存分析划线", 0, "'{_UserID}'",
     "update userdb.user/drawline/DrawLineSub fixed '{_UserID}'/'{ZelkCode}' set Cycle='{tbCycle}', "
     "content=ToolLine"},
};

}  // namespace

HX_CLASS(SDBPropertyPage) {}
HX_CLASS(ZEUIDesignObjectSDBPropertyView) {}

// build() runs once a shared_ptr owns the view. Code that it calls may then use shared_from_this,
// which would throw inside the constructor.
std::shared_ptr<ZEUIDesignObjectSDBPropertyView> ZEUIDesignObjectSDBPropertyView::create() {
    auto view = std::make_shared<ZEUIDesignObjectSDBPropertyView>();
    view->build();
    return view;
}

// Returns a raw pointer into the live object, and `keep` holds that object. The caller must let
// `keep` live as long as it uses the pointer. The result is null without a packet, or when the
// live object does not offer this interface.
xbase::XSQLDataDelegate* ZEUIDesignObjectSDBPropertyView::xView(
    std::shared_ptr<platform::Object>& keep) const {
    xbase::XSQLDataDelegate* d = nullptr;
    if (objectPacket_) keep = objectPacket_->liveObject(d);
    return d;
}

void ZEUIDesignObjectSDBPropertyView::relayout() {
    setDocumentViewRect();
    setNeedsDisplay(true);
}

std::shared_ptr<xbase::XActionSDBUpdatePacket> ZEUIDesignObjectSDBPropertyView::updateTemplate(
    size_t number) {
    auto record = std::make_shared<xbase::XActionSDBUpdatePacket>();
    record->isMenu = true;
    record->operation = 0;
    // Number 2 gives the third entry, with operation 0 and a table name. There are seven entries,
    // so from 7 on the record has just isMenu and operation 0 set here, and the user fills in the
    // rest.
    if (number < std::size(kTemplates)) {
        const Template& t = kTemplates[number];
        record->actionName = std::string(t.name);
        record->operation = t.operation;
        if (t.table) record->tbName = std::string(t.table);
        record->sdbSentence = std::string(t.sentence);
    }
    return record;
}

// Shows the packet's view in the grid. The page is kept on the view and not on this inspector, so
// selecting the same view again finds the page it had before. Without a live view the page is
// dropped and the empty state is laid out.
void ZEUIDesignObjectSDBPropertyView::createSDBPropery(const Packet& packet) {
    objectPacket_ = packet;
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    if (!view) {
        propertyPage = nullptr;
        relayout();
        return;
    }
    auto holder = std::dynamic_pointer_cast<SDBPropertyPage>(view->getPropertyPage());
    if (!holder) {
        holder = std::make_shared<SDBPropertyPage>();
        // The object's name is used as the page's id only at this moment. Renaming the object
        // later does not make another page.
        holder->page = createPageWithId(packet->stringObjectName.value_or(""));
        view->setPropertyPage(holder);
    }
    propertyPage = holder->page;
    auto self = shared_from_this();
    const Widths base = widths({40, 60}), baseFixed = widths({72});
    auto info = propertyPage->addGroupWithId("BaseInfo", &base, &baseFixed);
    auto order = info->addLineWithId("Order");
    order->setCellForData(0, "图表序号", kLabel, &kRight, nullptr);
    // The number is shown but locked: its text is not mutable and the cell has no action.
    order->setCellForObject(1, "", kText | XProperty_Cell::kPlain, nullptr,
                            text(packet->stringObjectID, false));
    auto name = info->addLineWithId("Name");
    name->setCellForData(0, "图表名称", kLabel, &kRight, nullptr);
    // The name cell renames the object, as the object page's name row does.
    auto nameCell = name->setCellForObject(1, "", kText, nullptr, text(packet->stringObjectName));
    // The page stays with the designed view and may outlive this packet. A weak pointer keeps the
    // cell from holding the packet, and an edit made after it has gone does nothing.
    std::weak_ptr<xbase::ZEUIDesignObjectPacket> weakPacket = packet;
    nameCell->setAction(
        [weakPacket](XProperty_Line&, XProperty_Cell& cell) {
            if (auto p = weakPacket.lock()) takeCellText(cell, p->stringObjectName, kMaxRowTextChars, "the name");
        },
        self);
    info->addLineWithId("BaseSeparate");
    // Refilled from the live view on every show.
    setSDBQueryPhaseProperty();
    // Laid out once, after the query step has also filled the receive and update groups.
    relayout();
}

// Rebuilds the whole group from the live list: a title line, one line per shown x-action and a
// closing line with the add cell. It does not lay out the page, so the add and delete handlers
// call relayout afterwards.
void ZEUIDesignObjectSDBPropertyView::setReceiveXAction() {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    if (!view || !propertyPage) return;
    auto self = shared_from_this();
    const Widths w = widths({24, 40, 60, 60}), fixed = widths({24});
    groupXAction_ = propertyPage->addGroupWithId("ReceiveXAction", &w, &fixed);
    // The lines follow the live list: lines of x-actions deleted elsewhere go.
    groupXAction_->removeAllLines();
    auto title = groupXAction_->addLineWithId("ActionTitle");
    title->setCellForData(0, "", kLabel, nullptr, nullptr);
    title->setCellForData(1, "项目", kLabel, nullptr, nullptr);
    title->setCellForData(2, "命令", kLabel, nullptr, nullptr);
    title->setCellForData(3, "数据", kLabel, nullptr, nullptr);
    // Counts shown lines, not list positions. If the second of three entries is skipped, the ids
    // are still XAction1 and XAction2.
    int64_t k = 0;
    if (const auto* list = view->getReceiveXActions())
        for (const auto& action : *list) {
            // Only key/value x-actions with a payload can be edited as text. The others stay in
            // the live list without a line.
            if (!action || !xbase::isKeyValueXAction(action->actionID) || !action->data) continue;
            auto* data = dynamic_cast<xbase::XActionPacket_StringForKey*>(action->data.get());
            if (!data) continue;
            // The x-action travels with the line as its object. The cell actions get it back
            // through l.object(), so they do not depend on a position that changes when entries
            // are added or deleted.
            auto line = groupXAction_->addLineWithId(fmt::format("XAction{}", ++k), action);
            line->setCellForData(0, "", kDelete, nullptr, nullptr)
                ->setAction([this](XProperty_Line& l, XProperty_Cell&) { doDeleteReceiveXAction(l); }, self);
            // The three text cells write straight into the live x-action or its payload, so no
            // rebuild is needed after an edit.
            line->setCellForObject(1, "", kText, nullptr, text(action->remark))
                ->setAction(
                    [](XProperty_Line& l, XProperty_Cell& c) {
                        if (auto* a = dynamic_cast<xbase::XActionPacket*>(l.object().get()))
                            takeCellText(c, a->remark, kMaxRowTextChars, "an x-action remark");
                    },
                    self);
            line->setCellForObject(2, "", kText, nullptr, text(data->key))
                ->setAction(
                    [](XProperty_Line& l, XProperty_Cell& c) {
                        if (auto* d = payloadOf(l.object())) takeCellText(c, d->key, kMaxRowTextChars, "an x-action key");
                    },
                    self);
            line->setCellForObject(3, "", kText, nullptr, text(data->stringValue))
                ->setAction(
                    [](XProperty_Line& l, XProperty_Cell& c) {
                        if (auto* d = payloadOf(l.object()))
                            takeCellText(c, d->stringValue, kMaxRowTextChars, "an x-action value");
                    },
                    self);
        }
    // The add cell comes after the loop, so it stays below the last x-action each time the group
    // is rebuilt.
    groupXAction_->addLineWithId("EndOfReceiveXAction")
        ->setCellForData(0, "", kAdd, nullptr, nullptr)
        ->setAction([this](XProperty_Line&, XProperty_Cell&) { doAddReceiveXAction(); }, self);
}

// Fills the page from the query title downwards: receive x-actions, then the queries, then the
// updates. It can be called again at any time to bring the page in line with the live view, as the
// import does.
void ZEUIDesignObjectSDBPropertyView::setSDBQueryPhaseProperty() {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    if (!view || !propertyPage) return;
    const Widths w = widths({100}), fixed = widths({100});
    propertyPage->addGroupWithId("Query", &w, &fixed)
        ->addLineWithId("SDBQuery")
        ->setCellForData(0, "数据查询:", kLabel, nullptr, nullptr);
    setReceiveXAction();
    // The query groups are made again from the engine's live queries, and the update groups after them.
    std::vector<const XProperty_Group*> stale;
    // The groups are collected first, because removing one while walking arrayGroup would change
    // the list under the loop. Query groups are matched by the start of their id, since an index
    // follows it, as in SDBQueryName3. The title group, Query, matches none of these tests and
    // stays.
    for (const auto& g : propertyPage->arrayGroup())
        if (g->idGroup().rfind("SDBQueryName", 0) == 0 || g->idGroup().rfind("SDBQuerySentence", 0) == 0 ||
            g->idGroup() == "Update" || g->idGroup() == "SDBUpdateXAction")
            stale.push_back(g.get());
    for (const auto* g : stale) propertyPage->removeGroup(g);
    // A view without an engine gets no query groups, but the update groups are still built.
    if (auto engine = view->getQueryEngine()) addQueryGroups(*engine, keep);
    setSDBUpdatePhaseProperty();
}

// Adds two groups for each query of this view: one with the remark and its buttons, one with the
// statement. `owner` is the live object that a query's target is compared with.
void ZEUIDesignObjectSDBPropertyView::addQueryGroups(connection::SDBQueryEngine& engine,
                                                     const std::shared_ptr<platform::Object>& owner) {
    auto self = shared_from_this();
    const Widths nameW = widths({40, 60, 60}), nameFixed = widths({0, 72, 72});
    // The engine is asked for one index after another until it returns an empty query, so the loop
    // needs no count.
    for (int32_t i = 0;; ++i) {
        const data::ZEQueryModel query(engine.getQueryWithIndex(i));
        if (!query) break;
        // The engine may also hold queries of other objects. They are passed over but keep their
        // index, so if 0 and 2 belong to this view the ids are SDBQueryName0 and SDBQueryName2.
        if (query.target() != owner) continue;
        // Given to the cells as objectParam. Their actions rebuild the query from it with
        // fromObject, so they need neither the engine nor the index.
        const std::shared_ptr<platform::Object> object = query.queryObject();
        auto nameGroup = propertyPage->addGroupWithId(fmt::format("SDBQueryName{}", i), &nameW, &nameFixed);
        auto line = nameGroup->addLineWithId("SDBImport");
        line->setCellForData(0, query.remark(), kLabel, nullptr, nullptr);
        line->setCellForData(1, "查询", kPush, &kCentre, nullptr, 0, object)
            ->setAction([this](XProperty_Line&, XProperty_Cell& c) { doSDBQuery(c); }, self);
        line->setCellForData(2, "导入", kPush, &kCentre, nullptr, 0, object)
            ->setAction([this](XProperty_Line&, XProperty_Cell& c) { doSDBImport(c); }, self);
        auto sentence = propertyPage->addGroupWithId(fmt::format("SDBQuerySentence{}", i))
                            ->addLineWithId("SDBQuery_Sentence");
        sentence->setCellForObject(0, "", kMultiText, nullptr, text(query.statement()), 0, object)
            ->setAction(
                [](XProperty_Line&, XProperty_Cell& c) {
                    const auto q = data::ZEQueryModel::fromObject(c.objectParam);
                    if (!q) return;
                    // A statement that does not parse would leave the query without one.
                    const std::string t = cellText(c);
                    // On refusal the query keeps its statement and the cell goes back to showing
                    // it.
                    if (acceptCell(c, refuseStatement(t), q.statement(), "a query statement")) q.setStatement(t);
                },
                self);
        sentence->setHeight(8);
    }
}

// Rebuilds the update group with two lines per record, one for the name and one for the command,
// and an add cell at the end. The records are edited in place.
void ZEUIDesignObjectSDBPropertyView::setSDBUpdatePhaseProperty() {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    if (!view || !propertyPage) return;
    auto self = shared_from_this();
    const Widths w = widths({100}), fixed = widths({100});
    propertyPage->addGroupWithId("Update", &w, &fixed)
        ->addLineWithId("SDBUpdate")
        ->setCellForData(0, "数据写库操作:", kLabel, nullptr, nullptr);
    const Widths uw = widths({24, 400}), ufixed = widths({24});
    groupSDBUpdateXAction_ = propertyPage->addGroupWithId("SDBUpdateXAction", &uw, &ufixed);
    groupSDBUpdateXAction_->removeAllLines();
    if (auto* list = view->getSDBUpdateXActions()) {
        int64_t k = 0;
        for (const auto& record : *list) {
            if (!record) continue;
            // Advanced after the null test, so empty entries leave no gap and both lines of a
            // record share a number, as in XActionSDBUpdate1 and XActionSDBUpdatePhase1.
            ++k;
            auto head = groupSDBUpdateXAction_->addLineWithId(fmt::format("XActionSDBUpdate{}", k), record);
            head->setCellForData(0, "", kDelete, nullptr, nullptr)
                ->setAction([this](XProperty_Line& l, XProperty_Cell&) { doDeleteSDBUpdateXAction(l); },
                            self);
            head->setCellForObject(1, "", kText, nullptr, text(record->actionName))
                ->setAction(
                    [](XProperty_Line& l, XProperty_Cell& c) {
                        if (auto* r = dynamic_cast<xbase::XActionSDBUpdatePacket*>(l.object().get()))
                            takeCellText(c, r->actionName, kMaxRowTextChars, "an update name");
                    },
                    self);
            // Carries the same record as the name line, so either line leads an edit to the right
            // record.
            auto phase =
                groupSDBUpdateXAction_->addLineWithId(fmt::format("XActionSDBUpdatePhase{}", k), record);
            phase->setCellForData(0, "", kLabel, nullptr, nullptr);
            // Commands get their own bound, kMaxLongTextChars, instead of the one used for names
            // and remarks.
            phase->setCellForObject(1, "", kMultiText, nullptr, text(record->sdbSentence))
                ->setAction(
                    [](XProperty_Line& l, XProperty_Cell& c) {
                        if (auto* r = dynamic_cast<xbase::XActionSDBUpdatePacket*>(l.object().get()))
                            takeCellText(c, r->sdbSentence, kMaxLongTextChars, "an update command");
                    },
                    self);
            phase->setHeight(3);
        }
    }
    groupSDBUpdateXAction_->addLineWithId("EndOfSDBUpdateXAction")
        ->setCellForData(0, "", kAdd, nullptr, nullptr)
        ->setAction([this](XProperty_Line&, XProperty_Cell&) { doAddSDBUpdateXAction(); }, self);
}

void ZEUIDesignObjectSDBPropertyView::doAddReceiveXAction() {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    if (!view) return;
    // Numbers the new parameter. With two key/value x-actions in the list, the new one is given
    // Param2. Null entries and other kinds add 0.
    int64_t count = 0;
    if (const auto* list = view->getReceiveXActions())
        for (const auto& a : *list) count += a && xbase::isKeyValueXAction(a->actionID);
    view->registerReciveXAction(xbase::kXActionKeyValue,
                                std::make_shared<xbase::XActionPacket_StringForKey>(
                                    std::string("new value"), fmt::format("Param{}", count)),
                                std::string("新增项目"));
    // The new x-action is in the live list by now, so rebuilding the group gives it a line and
    // moves the add cell below it.
    setReceiveXAction();
    relayout();
}

void ZEUIDesignObjectSDBPropertyView::doDeleteReceiveXAction(XProperty_Line& line) {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    // The delete call belongs to XView and not to the delegate interface, so the same object is
    // cast across. If it is not an XView, nothing is deleted.
    auto* x = dynamic_cast<xbase::XView*>(view);
    const auto* list = view ? view->getReceiveXActions() : nullptr;
    if (!x || !list) return;
    // The line's x-action by its position among the key/value ones.
    int64_t n = 0;
    // The index passed on counts key/value x-actions only. In a list of key/value A, another kind,
    // key/value B, deleting B passes 1 and not 2.
    for (const auto& a : *list) {
        if (!a || !xbase::isKeyValueXAction(a->actionID)) continue;
        if (a.get() == line.object().get()) {
            x->deleteSDBReceiveXActionAtIndex(n);
            // The loop must end here, because the deletion changes the list it is walking.
            break;
        }
        ++n;
    }
    // Also runs when no entry matched, which removes a line whose x-action has already gone from
    // the live list.
    setReceiveXAction();
    relayout();
}

// Asks the query again. A query that can't be restored from the cell, or that has no target to
// receive data, is left alone.
void ZEUIDesignObjectSDBPropertyView::doSDBQuery(XProperty_Cell& cell) {
    const auto query = data::ZEQueryModel::fromObject(cell.objectParam);
    if (!query || !query.target()) return;
    // The flag is set before the request, so that it is already in place when the statement is
    // asked.
    query.setChangedFlag(1);
    query.askStatement();
}

// Lets the user pick a stored statement from a list shown inside an alert. The work is finished in
// the sheet's completion handler, not when this method returns.
void ZEUIDesignObjectSDBPropertyView::doSDBImport(XProperty_Cell& cell) {
    const auto query = data::ZEQueryModel::fromObject(cell.objectParam);
    if (!query) return;
    auto alert = std::make_shared<platform::Alert>();
    alert->addButtonWithTitle("OK");
    alert->addButtonWithTitle("Cancel");
    alert->setMessageText("Data Store");
    alert->setInformativeText("Select a product:");
    alert->setAlertStyle(platform::AlertStyle::kWarning);
    // The data store in a list with its own query.
    auto list = std::make_shared<xviews::XListView>();
    list->setFrame({0, 0, 640, 320});
    list->lockColumn = 0;
    // initSql comes before mainQuery is used for the commit. The handler later reads the sql field
    // of the row under the cursor.
    list->initSql();
    list->mainQuery().commit(std::string("select * from ds.datastore"));
    alert->setAccessoryView(list);
    // The page may be gone when the sheet closes. The query still takes the chosen statement then,
    // and just the refresh of the page is skipped.
    std::weak_ptr<ZEUIDesignObjectSDBPropertyView> weak =
        std::static_pointer_cast<ZEUIDesignObjectSDBPropertyView>(shared_from_this());
    // The handler holds query, list and alert by value, so they are still there when the user
    // answers, after the locals of this method have ended.
    alert->beginSheetModalForWindow(window(), [weak, query, list, alert](int code) {
        if (code == platform::kAlertFirstButtonReturn) {
            // Without a value for this field, for instance when no row is chosen, the query keeps
            // its statement.
            if (auto sql = list->getCursorRowDataStringAtFieldName("sql")) {
                query.setStatement(*sql);
                if (auto self = weak.lock()) {
                    // The query groups are made again, so the statement cell shows the imported
                    // text.
                    self->setSDBQueryPhaseProperty();
                    self->relayout();
                }
            }
        }
        // The list and its query go in every case.
        list->destroy();
        // Takes the destroyed list out of the alert, so the alert no longer refers to it.
        alert->setAccessoryView(nullptr);
    });
}

void ZEUIDesignObjectSDBPropertyView::doAddSDBUpdateXAction() {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    auto* list = view ? view->getSDBUpdateXActions() : nullptr;
    if (!list) return;
    // The size is read before the record is added. An empty list gets the first template, a list
    // of two gets the third, and from seven records on the new one has no name or command.
    list->push_back(updateTemplate(list->size()));
    // The query groups do not depend on the update records, so only the update part is rebuilt.
    setSDBUpdatePhaseProperty();
    relayout();
}

void ZEUIDesignObjectSDBPropertyView::doDeleteSDBUpdateXAction(XProperty_Line& line) {
    std::shared_ptr<platform::Object> keep;
    auto* view = xView(keep);
    auto* list = view ? view->getSDBUpdateXActions() : nullptr;
    if (!list) return;
    // Matches by identity, not by content. Two records added with the same text are separate
    // objects, and just the one behind this line goes.
    std::erase_if(*list, [&](const auto& r) { return r.get() == line.object().get(); });
    setSDBUpdatePhaseProperty();
    relayout();
}

}  // namespace designer
