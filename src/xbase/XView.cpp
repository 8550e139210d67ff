/*
 * Runs a view's main query from named values. Key/value receive entries hold the values; an
 * x-action, a command or a changed code or sector updates them, and the query's statement is
 * filled again and either committed or only prepared while the page's request gate is closed. The
 * query lives in an engine found through holder(): the view's own, else the page's, else the
 * nearest dock's. Results come back through queryReceived, which updates the failure message and
 * passes them to doReceive and the after-query action. initQueryPacket has to set the main query's
 * index first, since querySQL does nothing without it.
 */
#include "xbase/XView.h"

#include <algorithm>
#include <span>
#include <typeinfo>
#include <utility>
#include <vector>

#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataProvider.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/Class.h"
#include "platform/object/ClassBuilder.h"
#include "tables/CSqlEngineClient.h"
#include "xbase/XActionPacket.h"
#include "xbase/XDockHost.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace xbase {

namespace {

using Text = std::optional<std::string>;

// Null for an action without a payload or with one of another class. The pointer is borrowed from
// the action's data, so it must not outlive it.
XActionPacket_StringForKey* keyValueOf(const XActionPacket& action) {
    platform::Object* data = action.data.get();
    if (!data) return nullptr;
    // Most payloads are exactly this class; the type compare is much cheaper than the cast.
    if (typeid(*data) == typeid(XActionPacket_StringForKey))
        return static_cast<XActionPacket_StringForKey*>(data);
    // Admits payload classes derived from the key/value one, which the exact compare turns away.
    return dynamic_cast<XActionPacket_StringForKey*>(data);
}

// A key/value page action as the x-action it stands for.
std::shared_ptr<XActionPacket> wrapKeyValue(const widgets::ZEActionCMDData& record) {
    return std::make_shared<XActionPacket>(
        kXActionKeyValue, std::make_shared<XActionPacket_StringForKey>(record.value, record.key),
        std::nullopt);
}

// Both the kind and the record's class must match. Null otherwise, also for an empty record, which
// the callers take as the sign to use the base class's handling.
const widgets::ZEActionCMDData* keyValueRecord(const widgets::ActionDataRef& record, int64_t kind) {
    return kind == widgets::kActionKeyValue ? dynamic_cast<const widgets::ZEActionCMDData*>(record.get())
                                            : nullptr;
}

}  // namespace

// The strings are the names methods and properties are looked up by at run time, so changing one
// breaks whoever asks for it by name. Query packets cross this border as platform objects:
// fromObject unwraps an argument and queryObject wraps a result. Setting zelkcode or sectorid by
// name goes through the setter, and so starts a request just as a direct call does.
HX_CLASS(XView) {
    c.declare({
        property("zelkcode", &XView::zelkcode, &XView::setZelkcode),
        property("zelktype", &XView::zelktype),
        property("sectorid", &XView::sectorid, &XView::setSectorid),
        property("focusRingType", &XView::focusRingType),
        method("initSql", [](XView& v) { v.initSql(); }),
        method("destroy", [](XView& v) { v.destroy(); }),
        method("setObjectPacket:",
               [](XView& v, std::shared_ptr<ZEUIDesignObjectPacket> p) { v.setObjectPacket(p); }),
        method("getObjectID", [](XView& v) { return v.getObjectID(); }),
        method("setSQLReceiveXActions:", [](XView& v, Text text) { return v.setSQLReceiveXActions(text); }),
        method("doQuery:",
               [](XView& v, std::shared_ptr<platform::Object> q) { v.doQuery(data::ZEQueryModel::fromObject(q)); }),
        method("doQueryFail", [](XView& v) { v.doQueryFail(); }),
        method("doReceive:",
               [](XView& v, std::shared_ptr<platform::Object> q) { v.doReceive(data::ZEQueryModel::fromObject(q)); }),
        method("setActionAfterQuery:forTarget:",
               [](XView& v, std::string selector, std::shared_ptr<platform::Object> target) {
                   v.setActionAfterQuery(selector, target);
               }),
        method("doCommand:", [](XView& v, std::shared_ptr<ZEUICommandPacket> cmd) { v.doCommand(cmd); }),
        method("postCommand:", [](XView& v, std::shared_ptr<ZEUICommandPacket> cmd) { v.postCommand(cmd); }),
        method("getFieldsSQL", [](XView& v) { return v.getFieldsSQL(); }),
        method("setFieldsSQL", [](XView& v) { v.setFieldsSQL(); }),
        method("doPopoverSetSelectedDataString:andKeyString:forKeyField:",
               [](XView& v, Text value, Text key, Text field) {
                   v.doPopoverSetSelectedDataString(value, key, field);
               }),
        method("getPropertyPage", [](XView& v) { return v.getPropertyPage(); }),
        method("setPropertyPage:",
               [](XView& v, std::shared_ptr<platform::Object> p) { v.setPropertyPage(p); }),
        method("registerSendXAction:withData:withRemark:",
               [](XView& v, int64_t id, std::shared_ptr<platform::Object> data, Text remark) {
                   return v.registerSendXAction(id, data, remark);
               }),
        method("registerReciveXAction:withData:withRemark:",
               [](XView& v, int64_t id, std::shared_ptr<platform::Object> data, Text remark) {
                   return v.registerReciveXAction(id, data, remark);
               }),
        method("sendXAction:", [](XView& v, std::shared_ptr<XActionPacket> a) { return v.sendXAction(a); }),
        method("receiveXAction:",
               [](XView& v, std::shared_ptr<XActionPacket> a) { return v.receiveXAction(a); }),
        method("isReceiveXAction:",
               [](XView& v, std::shared_ptr<XActionPacket> a) { return v.isReceiveXAction(a); }),
        method("doTimerRefresh", [](XView& v) { v.doTimerRefresh(); }),
        method("getMainQueryPacket", [](XView& v) { return v.mainQuery().queryObject(); }),
        method("getQueryWithName:",
               [](XView& v, std::string name) { return data::ZEQueryModel(v.getQueryWithName(name)).queryObject(); }),
        method("getQueryWithIndex:",
               [](XView& v, int64_t index) { return data::ZEQueryModel(v.getQueryWithIndex(index)).queryObject(); }),
        method("removeQuery:",
               [](XView& v, std::shared_ptr<platform::Object> q) {
                   return v.removeQuery(data::ZEQueryModel::fromObject(q).query());
               }),
        method("getQueryEngine", [](XView& v) { return v.getQueryEngine(); }),
        method("isOnLine", [](XView& v) { return v.isOnLine(); }),
        method("StartRequest", [](XView& v) { v.StartRequest(); }),
        method("StopRequest", [](XView& v) { v.StopRequest(); }),
        method("setSDBXActionValue:forKey:",
               [](XView& v, Text value, Text key) { v.setSDBXActionValue(value, key); }),
        method("setQuerySQLParam", &XView::setQuerySQLParam),
        method("makeupQuerySQL", &XView::makeupQuerySQL),
        method("getSDBReceiveXActionCount", &XView::getSDBReceiveXActionCount),
        method("getSDBSendXActionCount", &XView::getSDBSendXActionCount),
        method("getSDBReceiveXActionAtIndex:", &XView::getSDBReceiveXActionAtIndex),
        method("getSDBSendXActionAtIndex:", &XView::getSDBSendXActionAtIndex),
        method("deleteSDBReceiveXActionAtIndex:", &XView::deleteSDBReceiveXActionAtIndex),
        method("deleteSDBSendXActionAtIndex:", &XView::deleteSDBSendXActionAtIndex),
        method("isFocus", &XView::isFocus),
    });
}

XView::XView() = default;
XView::~XView() = default;

// ---- identity and registers

Text XView::getObjectID() const {
    return objectPacket_ ? objectPacket_->stringObjectName : std::nullopt;
}

XSQLDataDelegate::UpdateXActions* XView::getSDBUpdateXActions() {
    if (!sdbUpdateXAction_) sdbUpdateXAction_.emplace();
    return &*sdbUpdateXAction_;
}

// Adds without looking for duplicates: registering an id twice leaves two entries, of which
// getXActionObject finds the first. The returned object is the list's own entry, so a change made
// through it shows in the list.
std::shared_ptr<XActionPacket> XView::registerSendXAction(int64_t id, std::shared_ptr<platform::Object> data,
                                                          const Text& remark) {
    if (!sendXActions_) sendXActions_.emplace();
    return sendXActions_->emplace_back(std::make_shared<XActionPacket>(id, std::move(data), remark));
}

std::shared_ptr<XActionPacket> XView::registerReciveXAction(int64_t id,
                                                            std::shared_ptr<platform::Object> data,
                                                            const Text& remark) {
    if (!receiveXActions_) receiveXActions_.emplace();
    return receiveXActions_->emplace_back(std::make_shared<XActionPacket>(id, std::move(data), remark));
}

std::shared_ptr<XActionPacket> XView::getXActionObject(const XActions* list, int64_t id) {
    if (!list) return nullptr;
    for (const auto& action : *list)
        if (action && action->actionID == id) return action;
    return nullptr;
}

namespace {

// Counts the key/value entries alone, which gives the range of the index that keyValueEntry takes;
// it can be smaller than the list.
int64_t countKeyValue(const std::optional<XSQLDataDelegate::XActions>& list) {
    if (!list) return 0;
    return std::count_if(list->begin(), list->end(),
                         [](const auto& a) { return a && isKeyValueXAction(a->actionID); });
}

}  // namespace

// The index counts key/value entries, not list positions: in a list of a mouse click, A and B,
// with A and B key/value entries, index 1 finds B at position 2. The result points into the
// vector, so adding or erasing an entry makes it stale.
std::shared_ptr<XActionPacket>* XView::keyValueEntry(std::optional<XActions>& list, int64_t index) const {
    if (!list || index < 0) return nullptr;
    for (auto& action : *list)
        if (action && isKeyValueXAction(action->actionID) && index-- == 0) return &action;
    return nullptr;
}

int64_t XView::getSDBReceiveXActionCount() const {
    return countKeyValue(receiveXActions_);
}
int64_t XView::getSDBSendXActionCount() const {
    return countKeyValue(sendXActions_);
}

std::shared_ptr<XActionPacket> XView::getSDBReceiveXActionAtIndex(int64_t index) const {
    // The cast only lets the const and non-const callers share one lookup; the list is not changed
    // through it.
    auto* entry = keyValueEntry(const_cast<std::optional<XActions>&>(receiveXActions_), index);
    return entry ? *entry : nullptr;
}

std::shared_ptr<XActionPacket> XView::getSDBSendXActionAtIndex(int64_t index) const {
    auto* entry = keyValueEntry(const_cast<std::optional<XActions>&>(sendXActions_), index);
    return entry ? *entry : nullptr;
}

bool XView::deleteSDBReceiveXActionAtIndex(int64_t index) {
    auto* entry = keyValueEntry(receiveXActions_, index);
    if (!entry) return false;
    // The entry's address minus the start of the storage gives its list position, which differs
    // from the index when other kinds of entries stand before it.
    receiveXActions_->erase(receiveXActions_->begin() + (entry - receiveXActions_->data()));
    return true;
}

bool XView::deleteSDBSendXActionAtIndex(int64_t index) {
    auto* entry = keyValueEntry(sendXActions_, index);
    if (!entry) return false;
    sendXActions_->erase(sendXActions_->begin() + (entry - sendXActions_->data()));
    return true;
}

void XView::registerMouseAction() {
    registerSendXAction(kXActionMouseClick, std::make_shared<XActionPacket_XListSelected>(), "鼠标单击");
    registerSendXAction(kXActionMouseDoubleClick, std::make_shared<XActionPacket_XListSelected>(),
                        "鼠标双击");
    registerSendXAction(kXActionMouseWheel, std::make_shared<XActionPacket_XListSelected>(), "鼠标滚轮");
}

// Each key gets an x-action id of its own, kXActionKeyDown plus its key code: code 0x24 is
// registered as kXActionKeyDown + 36. The list is fixed, so a key missing from it has no
// registered entry.
void XView::registerKeyDownAction() {
    static const std::pair<int64_t, const char*> kKeys[] = {
        {0x24, "回车键"},   {0x7E, "上键"},     {0x7D, "下键"},     {0x7B, "左键"},
        {0x7C, "右键"},     {0x73, "Home键"},   {0x77, "End键"},    {0x79, "PageDown键"},
        {0x74, "PageUp键"}, {0x32, "Insert键"}, {0x33, "Delete键"},
    };
    for (const auto& [code, remark] : kKeys)
        registerSendXAction(kXActionKeyDown + code, std::make_shared<XActionPacket_XListSelected>(), remark);
}

// ---- key/value entries

bool XView::takeKeyValue(const XActionPacket& action) {
    // Updates at most one entry: the first with the same key, compared exactly, and a different
    // value. Entries already holding the value are passed over, so with two entries of one key a
    // repeated action reaches the second. A missing value counts as a value and clears the entry.
    // The action id of the entries is not looked at, only their payload. False means nothing
    // changed.
    auto incoming = keyValueOf(action);
    if (!incoming || !incoming->key || !receiveXActions_) return false;
    for (const auto& entry : *receiveXActions_) {
        auto own = entry ? keyValueOf(*entry) : nullptr;
        if (!own || own->key != incoming->key || own->stringValue == incoming->stringValue) continue;
        own->stringValue = incoming->stringValue;
        bSDBXActionValueChanged_ = true;
        return true;
    }
    return false;
}

// Unlike takeKeyValue, matches the key without regard to ASCII case, takes key/value entries only,
// and marks a change even when the new value equals the old one. The first match ends the search.
// The flag is lowered at the start, so after the call it tells whether an entry with this key was
// found; without a receive list it is left as it was.
void XView::setSDBXActionValue(const Text& value, const Text& key) {
    if (!receiveXActions_) return;
    bSDBXActionValueChanged_ = false;
    if (!key) return;
    for (const auto& entry : *receiveXActions_) {
        if (!entry || !isKeyValueXAction(entry->actionID)) continue;
        auto own = keyValueOf(*entry);
        if (!own || !own->key || !platform::asciiEqualsIgnoreCase(*own->key, *key)) continue;
        own->stringValue = value;
        bSDBXActionValueChanged_ = true;
        return;
    }
}

// Queries again even when the value is the one already held, so sending the same key and value
// twice works as a refresh. Other action ids are left alone and answered with 0.
int64_t XView::receiveXAction(const std::shared_ptr<XActionPacket>& action) {
    if (!action || action->actionID != kXActionKeyValue) return 0;
    takeKeyValue(*action);
    querySQL();
    return 1;
}

// Takes in every value before the single query, so three changed values lead to one filled
// statement instead of three, two of them with half the changes.
bool XView::receiveXActions(const std::vector<std::shared_ptr<XActionPacket>>& actions) {
    for (const auto& action : actions)
        if (action && action->actionID == kXActionKeyValue) takeKeyValue(*action);
    if (!bSDBXActionValueChanged_) return false;
    querySQL();
    return true;
}

// Compares payload class names, not ids or keys: a view with one key/value entry accepts a
// key/value action for a key it does not hold.
bool XView::isReceiveXAction(const std::shared_ptr<XActionPacket>& action) {
    if (!action || !action->data || !receiveXActions_) return false;
    const std::string payload = action->data->className();
    return std::any_of(receiveXActions_->begin(), receiveXActions_->end(), [&](const auto& entry) {
        return entry && entry->data && entry->data->className() == payload;
    });
}

void XView::doCommand(const std::shared_ptr<ZEUICommandPacket>& command) {
    if (!command) return;
    // The command's target is the key and its command text the value. The query follows even when
    // no entry has that key.
    setSDBXActionValue(command->stringCommand, command->stringTarget);
    querySQL();
}

// The code goes before the sector: the sector is passed on only when the code is present but
// empty, and the ZelkCode entry then keeps the value it had.
void XView::setQuerySQLParam() {
    // A missing text is not the empty text: it clears the entry's value.
    if (zelkcode_ != std::string())
        setSDBXActionValue(zelkcode_, "ZelkCode");
    else if (sectorid_ != std::string())
        setSDBXActionValue(sectorid_, "sectorid");
}

namespace {

// The last text filled in by any view. The views one send reaches mostly share their query text and
// their values, so all but the first take the filled text from here instead of scanning it again.
struct LastFill {
    std::string text;
    std::vector<std::pair<std::string, std::string>> entries;
    std::string filled;
    bool refused = false;
    bool valid = false;

    // Compares keys and values by content and in order, so two views with separate but equal
    // entries share one result.
    bool matches(const std::string& in, std::span<const data::ZEDataProvider::Substitution> with) const {
        if (!valid || in != text || with.size() != entries.size()) return false;
        for (size_t i = 0; i < with.size(); ++i)
            if (with[i].key != entries[i].first || *with[i].value != entries[i].second) return false;
        return true;
    }
    void remember(const std::string& in, std::span<const data::ZEDataProvider::Substitution> with,
                  const std::string& out, bool wasRefused) {
        // Stays false while the fields are being written: if a copy throws halfway, the mixed
        // record cannot be matched later.
        valid = false;
        text = in;
        entries.resize(with.size());
        for (size_t i = 0; i < with.size(); ++i) {
            entries[i].first.assign(with[i].key);
            // Copies the string behind the pointer, since the substitution only points into a
            // view's entry, which may change or go away before the next compare.
            entries[i].second = *with[i].value;
        }
        filled = out;
        refused = wasRefused;
        valid = true;
    }
};

// The text with the entries' values filled in, kept by the thread until its next fill (the routed
// statement is handed on from there, not copied); refused when a value could not be filled.
struct Filled {
    const std::string& text;
    bool refused;
};

Filled fillText(const XView::XActions* receive, const std::string& text) {
    // Reused from call to call: a send fills the text of every view it reaches.
    thread_local std::vector<data::ZEDataProvider::Substitution> entries;
    // Empties what the previous call on this thread left; those elements point at values of the
    // view filled then.
    entries.clear();
    if (receive) {
        for (const auto& entry : *receive) {
            if (!entry || !isKeyValueXAction(entry->actionID)) continue;
            auto own = keyValueOf(*entry);
            // An entry without a key or value is left out of the substitutions, so a cleared value
            // is not the same as an empty one, which is filled in as empty text.
            if (own && own->key && own->stringValue)
                entries.push_back({*own->key, &*own->stringValue, false});
        }
    }
    thread_local LastFill last;
    if (!last.matches(text, entries)) {
        // Works on a copy, because the text passed in is the query's stored statement, whose
        // placeholders are needed again for the next values.
        std::string out = text;
        bool refused = false;
        data::ZEDataProvider::substituteAll(out, entries, &refused);
        last.remember(text, entries, out, refused);
    }
    return {last.filled, last.refused};
}

}  // namespace

// Copies the result out of the thread's record, so it survives the next fill. The output is
// written even when the answer is false.
bool XView::fillPlaceholders(const std::string& text, std::string& out) const {
    const Filled filled = fillText(receiveXActions_ ? &*receiveXActions_ : nullptr, text);
    out = filled.text;
    return !filled.refused;
}

Text XView::setSQLReceiveXActions(const Text& text) {
    if (!text) return std::nullopt;
    std::string out;
    fillPlaceholders(*text, out);
    return out;
}

namespace {

// The query's statement with the view's values filled in, kept by the thread until its next fill; null
// for a query without a statement. `refused` (and a log line) when a value could not be filled.
const std::string* filledStatement(const XView& view, const XView::XActions* receive,
                                   const connection::SDBQueryDataPacket& query, bool& refused) {
    // Check refused before using the result. Null with refused false means the query has no
    // statement; a pointer with refused true is a partly filled text that must not be sent.
    refused = false;
    const Text& stored = data::ZEQueryModel::statementOf(query);
    if (!stored) return nullptr;
    const Filled filled = fillText(receive, *stored);
    if (filled.refused) {
        HXLOG_AS(platform::AppLog::className(typeid(view)), &view, "query {} not sent: a value was refused",
                 data::ZEQueryModel::nameOf(query));
        refused = true;
    }
    return &filled.text;
}

}  // namespace

// True with a missing text means the query exists but has no statement. On false, for no query or
// a refused value, the output keeps what it held.
bool XView::substitutedSQL(const data::ZEQueryModel& query, Text& text) const {
    auto packet = query.query();
    if (!packet) return false;
    bool refused = false;
    const std::string* filled =
        filledStatement(*this, receiveXActions_ ? &*receiveXActions_ : nullptr, *packet, refused);
    if (refused) return false;
    text = filled ? Text(*filled) : std::nullopt;
    return true;
}

// ---- the engine chain

std::shared_ptr<page::ZEUIPage> XView::ownerPage() const {
    auto view = const_cast<XView*>(this)->page();
    if (!view) return nullptr;
    // Compares ownership in both directions, which is equality of the control block, so the
    // dynamic cast runs only when the page changes. Comparing addresses would not do: a new page
    // could lie where a closed one was.
    if (pageSeen_.owner_before(view) || view.owner_before(pageSeen_)) {
        pageCast_ = dynamic_cast<page::ZEUIPage*>(view.get());
        pageSeen_ = view;
    }
    // Shares ownership with the view pointer while pointing at the cast type, so the page stays
    // alive as long as the caller holds the result. A page of another class gives null.
    return pageCast_ ? std::shared_ptr<page::ZEUIPage>(std::move(view), pageCast_) : nullptr;
}

XDockHost* XView::getDockView() const {
    for (auto v = superview(); v; v = v->superview())
        if (auto* dock = dynamic_cast<XDockHost*>(v.get())) return dock;
    return nullptr;
}

// Fills in only the first holder found, in the order own engine, page, dock. Every query operation
// goes through this order, because an index made by one holder means nothing to another.
XView::Holder XView::holder() const {
    Holder h;
    if ((h.own = queryEngine_.lock())) return h;
    if ((h.page = ownerPage())) return h;
    for (auto v = superview(); v; v = v->superview()) {
        if (auto* dock = dynamic_cast<XDockHost*>(v.get())) {
            h.dock = dock;
            // Keeps the dock's view alive as long as the Holder, since the dock member is a plain
            // pointer.
            h.dockView = v;
            break;
        }
    }
    return h;
}

int64_t XView::createQuery(const std::string& name, const std::string& remark,
                           const std::shared_ptr<platform::Object>& target) {
    Holder h = holder();
    if (h.own) return h.own->createQuery(name, remark, target);
    if (h.page) return h.page->createQuery(name, remark, target);
    if (h.dock) return h.dock->createQuery(name, remark, target);
    connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance();
    auto engine = host ? host->createQueryEngine(name, remark) : nullptr;
    if (!engine) return -1;
    // Only a weak reference is kept, so the engine lives as long as its host keeps it. While it
    // does, holder() finds it first, even after the view is placed on a page.
    queryEngine_ = engine;
    return engine->createQuery(name, remark, target);
}

std::shared_ptr<connection::SDBQueryDataPacket> XView::getQueryWithName(const std::string& name) {
    Holder h = holder();
    if (h.own) return h.own->getQueryWithName(name);
    if (h.page) return h.page->getQueryWithName(name);
    return h.dock ? h.dock->getQueryWithName(name) : nullptr;
}

std::shared_ptr<connection::SDBQueryDataPacket> XView::queryWithIndex(const Holder& h, int64_t index) {
    if (index < 0) return nullptr;
    // The engine takes a 32-bit index; without the check 4294967296 would be cut to 0 and give
    // another query.
    if (h.own) return index > INT32_MAX ? nullptr : h.own->getQueryWithIndex(static_cast<int32_t>(index));
    if (h.page) return h.page->getQueryWithIndex(index);
    return h.dock ? h.dock->getQueryWithIndex(index) : nullptr;
}

std::shared_ptr<connection::SDBQueryDataPacket> XView::getQueryWithIndex(int64_t index) {
    return index < 0 ? nullptr : queryWithIndex(holder(), index);
}

int64_t XView::removeQuery(const std::shared_ptr<connection::SDBQueryDataPacket>& query) {
    Holder h = holder();
    if (h.own) return query && h.own->removeQuery(query.get()) ? 1 : 0;
    if (h.page) return h.page->removeQuery(query);
    return h.dock ? h.dock->removeQuery(query) : 0;
}

std::shared_ptr<connection::SDBQueryEngine> XView::getQueryEngine() {
    Holder h = holder();
    if (h.own) return h.own;
    if (h.page) return h.page->getQueryEngine();
    return h.dock ? h.dock->getQueryEngine() : nullptr;
}

bool XView::isOnLine() const {
    connection::ZHFCConnectStatus* manager = connection::ZHFCConnectStatus::instance();
    return manager && manager->isOnLine();
}

// ---- the main query

void XView::initQueryPacket(const Text& sql, const std::string& name, const std::string& remark) {
    auto self = shared_from_this();
    // A main query that was deleted is made again.
    if (mainQueryIndex_ == -1 || !getMainQueryPacket()) mainQueryIndex_ = createQuery(name, remark, self);
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    query.setStatement(sql);
    query.setListener(std::static_pointer_cast<XView>(self));
}

void XView::queryReceived(const std::shared_ptr<connection::SDBQueryDataPacket>& packet) {
    const data::ZEQueryModel query(packet);
    // Only the main query moves the failure message: an error shows its text, or the error code
    // when the text is empty, and an update from full table to changed metadata clears it. Other
    // updates leave it standing. doReceive runs in every case, after an error too.
    if (query && query.is(getMainQueryPacket())) {
        const int32_t update = query.update();
        if (update == tables::kUpdateError) {
            const std::string text = query.errorText().value_or("");
            showQueryFailure(text.empty() ? "错误码 " + std::to_string(query.errorCode()) : text);
        } else if (update >= tables::kUpdateFullTable && update <= tables::kUpdateMetaChanged) {
            showQueryFailure(std::nullopt);
        }
    }
    doReceive(query);
}

void XView::queryFailed(const std::shared_ptr<connection::SDBQueryDataPacket>&) {
    doQueryFail();
}

void XView::doReceive(const data::ZEQueryModel& query) {
    (void)query;
    auto target = targetAfterQuery_.lock();
    if (!actionAfterQuery_ || !target) return;
    // The action gets the main query's table, whichever query arrived.
    const platform::Value table(mainQuery().tableObject());
    actionAfterQuery_->invoke(*target, std::span<const platform::Value>(&table, 1));
}

// Looks the selector up once, on the target's class, so a result costs no lookup. The target is
// held weakly: once it is gone, doReceive does nothing. A null target or an empty selector removes
// the action.
void XView::setActionAfterQuery(const std::string& selector,
                                const std::shared_ptr<platform::Object>& target) {
    actionAfterQuery_ = target && !selector.empty() ? target->objectClass().method(selector) : nullptr;
    targetAfterQuery_ = target;
    if (target && !selector.empty() && !actionAfterQuery_)
        HXLOG_AS(platform::AppLog::className(typeid(*this)), this,
                 "the after-query action {} resolves to nothing on {}", selector, target->description());
}

// Fills the statement with the current values and then decides by the holder: with an own engine
// or a dock it is committed at once, with a page only while the gate is open. Behind a closed gate
// it is prepared for the page's group commit. The short path asks first whether an own engine
// exists, since that one goes before the page and knows no gate.
void XView::querySQL() {
    if (mainQueryIndex_ < 0) return;
    // Behind the closed gate of the page last seen (a send's receivers wait for the page's one commit)
    // the statement is only set, which runs nothing that could close the page, its engine or the
    // query: they are used without taking references.
    if (page::ZEUIPage* page = queryEngine_.expired() ? ownerPageInPlace() : nullptr;
        page && !page->isAllowRequest()) {
        connection::SDBQueryDataPacket* query = page->queryInPlace(mainQueryIndex_);
        if (!query) return;
        bool refused = false;
        const std::string* text =
            filledStatement(*this, receiveXActions_ ? &*receiveXActions_ : nullptr, *query, refused);
        // Behind the closed gate the statement waits for the page's group commit, which would
        // otherwise send the text from before this change.
        if (!refused && text) data::ZEQueryModel::prepareInPlace(*query, *text);
        return;
    }
    // One walk of the engine chain for the query and the page's gate.
    const Holder h = holder();
    auto packet = queryWithIndex(h, mainQueryIndex_);
    if (!packet) return;
    bool refused = false;
    const std::string* text =
        filledStatement(*this, receiveXActions_ ? &*receiveXActions_ : nullptr, *packet, refused);
    // The query keeps its earlier statement and nothing goes out; filledStatement has logged the
    // refusal.
    if (refused) return;
    const data::ZEQueryModel query(packet);
    // A query of the view's own engine or of its dock view (a designed panel outside any page) goes
    // out at once; one of a page waits behind the page's gate.
    if (!h.own && !h.dock) {
        const auto& owner = h.page;
        if (!owner) return;
        if (!owner->isAllowRequest()) {
            // Behind the closed gate the statement waits for the page's group commit, which would
            // otherwise send the text from before this change.
            if (text) query.prepare(*text);
            return;
        }
    }
    query.commit(text ? Text(*text) : std::nullopt);
}

// Marks the query as running and prepares its filled statement without committing. A refused value
// leaves both as they were.
void XView::makeupQuerySQL() {
    const data::ZEQueryModel query = mainQuery();
    if (!query) return;
    Text text;
    if (!substitutedSQL(query, text)) return;
    query.setRunning(true);
    if (text) query.prepare(*text);
}

// Hands the text on as given, without filling placeholders; querySQL is the way that fills them.
void XView::commitQuery(const Text& text) { mainQuery().commit(text); }

void XView::commitQuery() { mainQuery().commit(); }

// The order counts. initSql gets the chance to make a missing main query, then the code or sector
// is written to the entries, and only then is the statement filled from them. With the gate closed
// the query is left prepared and marked running for the page's group commit. A view that is hidden
// or lies on no page does nothing.
void XView::StartRequest() {
    if (isHidden() || !ownerPage()) return;
    if (!getMainQueryPacket()) initSql();
    if (!getMainQueryPacket()) return;
    setQuerySQLParam();
    makeupQuerySQL();
    if (auto owner = ownerPage(); owner && owner->isAllowRequest()) querySQL();
}

void XView::StopRequest() {
    auto owner = ownerPage();
    const data::ZEQueryModel query = owner ? mainQuery() : data::ZEQueryModel();
    if (!query) return;
    query.setRunning(false);
    // With the gate open the stop is committed at once; with it closed only the running mark
    // changes here.
    if (owner->isAllowRequest()) query.commit();
}

void XView::destroy() {
    if (auto own = queryEngine_.lock()) {
        // An engine made for this view alone is taken from the host as a whole, with no removal
        // query by query. If the host is of another class, only the reference is dropped.
        if (auto* manager =
                dynamic_cast<connection::ZHFCConnectStatus*>(connection::SDBQueryEngineHost::instance()))
            manager->removeQueryEngine(own);
        queryEngine_.reset();
        return;
    }
    if (auto query = getMainQueryPacket()) {
        Holder h = holder();
        // An engine of the page or dock stays, and just this view's query leaves it. The removal
        // comes before the commit so that the commit covers it.
        removeQuery(query);
        auto engine = h.page ? h.page->getQueryEngine() : (h.dock ? h.dock->getQueryEngine() : nullptr);
        if (engine) engine->commit();
    }
    mainQueryIndex_ = -1;
}

// ---- routing

XDockHost* XView::routingDock() const {
    for (auto v = superview(); v; v = v->superview())
        if (auto* dock = dynamic_cast<XDockHost*>(v.get()); dock && dock->arrayObjectsTree()) return dock;
    return nullptr;
}

int64_t XView::sendXAction(const std::shared_ptr<XActionPacket>& action) {
    XDockHost* dock = action ? routingDock() : nullptr;
    if (!dock) return 0;
    // Keeps the view alive until the routing returns: the dock gets a plain pointer, and a
    // receiver may drop the last other reference meanwhile. The 0 returned says nothing about
    // whether the action was taken.
    auto self = shared_from_this();
    dock->doXAction(action, this);
    return 0;
}

void XView::postCommand(const std::shared_ptr<ZEUICommandPacket>& command) {
    XDockHost* dock = command ? routingDock() : nullptr;
    if (!dock) return;
    auto self = shared_from_this();
    dock->doZEUIAction(command, this);
}

// ---- the security code and sector

void XView::OnChangeCode(const Text& previous) {
    (void)previous;
    // The default starts over whatever the earlier code was; the argument is for overrides that
    // compare the two.
    StartRequest();
}

// An equal code ends here and causes no request. Otherwise OnBeforeChangeCode still sees the old
// code, which is then copied before changeProperty overwrites it, and OnChangeCode runs with the
// new code in place.
void XView::setZelkcode(const Text& code) {
    if (code == zelkcode_) return;
    OnBeforeChangeCode();
    Text previous = zelkcode_;
    changeProperty("zelkcode", zelkcode_, code);
    OnChangeCode(previous);
}

// Same order as setZelkcode. While a non-empty code is set, the request that follows still fills
// in the code, as setQuerySQLParam prefers it.
void XView::setSectorid(const Text& sector) {
    if (sector == sectorid_) return;
    OnBeforeChangeCode();
    Text previous = sectorid_;
    changeProperty("sectorid", sectorid_, sector);
    OnChangeCode(previous);
}

// ---- page actions

bool XView::receiveAction(const widgets::ActionDataRef& record, int64_t kind) {
    if (const auto* keyValue = keyValueRecord(record, kind))
        return receiveXAction(wrapKeyValue(*keyValue)) != 0;
    return ZEUIView::receiveAction(record, kind);
}

// Gathers the key/value records so that the whole batch leads to at most one query. True means the
// batch held such records, not that a value changed; false leaves the batch to the caller.
bool XView::receiveActions(const std::vector<widgets::ActionDataRef>& records, int64_t kind) {
    std::vector<std::shared_ptr<XActionPacket>> wrapped;
    for (const auto& record : records)
        if (const auto* keyValue = keyValueRecord(record, kind)) wrapped.push_back(wrapKeyValue(*keyValue));
    if (wrapped.empty()) return false;
    receiveXActions(wrapped);
    return true;
}

bool XView::allowReceivedAction(const widgets::ActionDataRef& record, int64_t kind) {
    if (const auto* keyValue = keyValueRecord(record, kind);
        keyValue && isReceiveXAction(wrapKeyValue(*keyValue)))
        return true;
    return ZEUIView::allowReceivedAction(record, kind);
}

// A key/value action is registered twice: as a receive entry starting with the action's value,
// which later fills the placeholder of its key, and with the base class like any other action.
// Registering it again adds a second entry.
void XView::registerReceiveAction(const widgets::ActionRef& action) {
    if (action && action->actionType == widgets::kActionKeyValue)
        if (const auto* keyValue = dynamic_cast<const widgets::ZEActionCMDData*>(action->actionData.get()))
            registerReciveXAction(
                kXActionKeyValue,
                std::make_shared<XActionPacket_StringForKey>(keyValue->value, keyValue->key), "自定义的");
    ZEUIView::registerReceiveAction(action);
}

// ---- the widget

bool XView::startRequest() {
    const bool started = ZEUIView::startRequest();
    if (!isHiddenOrHasHiddenAncestor()) StartRequest();
    return started;
}

void XView::stopRequest() {
    ZEUIView::stopRequest();
    StopRequest();
}

// Accepts the focus whatever the base class answers, and redraws because drawRect shows the ring
// from bFocus_.
bool XView::becomeFirstResponder() {
    ZEUIView::becomeFirstResponder();
    bFocus_ = true;
    setNeedsDisplay(true);
    return true;
}

bool XView::resignFirstResponder() {
    ZEUIView::resignFirstResponder();
    bFocus_ = false;
    setNeedsDisplay(true);
    return true;
}

void XView::drawRect(const platform::Rect& dirtyRect) {
    // Comes first so that the ring lies on top of the content.
    ZEUIView::drawRect(dirtyRect);
    if (!bFocus_ || focusRingType != kFocusRingExterior) return;
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    ctx->save();
    ctx->setStrokeColor(platform::Color::fromRGB255(59, 153, 252, 160));
    ctx->setLineWidth(3);
    // The inset is half the line width of 3, which keeps the whole stroke inside: bounds of 100 x
    // 40 give a path of 97 x 37, with ink from the edge to 3 points in.
    ctx->strokeRect(bounds().insetBy(1.5, 1.5));
    ctx->restore();
}

}  // namespace xbase
