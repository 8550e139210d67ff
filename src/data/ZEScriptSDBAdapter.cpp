/*
 * Lets page scripts run queries of their own and hear of the answers. A new query ties together an
 * engine packet, a dataset and a script callback under one number; the packet's internal name
 * leads back to the callback, the public name to the dataset. When an answer arrives, the
 * dataset's event callback calls queryCallBack, which finds the script's callback and runs it.
 * Without a living engine newQuery makes nothing, and without a live context answers go unheard.
 */
#include "data/ZEScriptSDBAdapter.h"

#include "connect/SDBQueryDataPacket.h"
#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZESQLDataSet.h"
#include "platform/AppLog.h"
#include "platform/script/ScriptContext.h"
#include "platform/script/ScriptObject.h"

namespace data {

HX_CLASS(ZEScriptSDBAdapter) {
    c.declare({
        method("createQuery:sql:", &ZEScriptSDBAdapter::createQuery),
        method("newQuery:", &ZEScriptSDBAdapter::newQuery),
        method("getQuery:",
               [](const ZEScriptSDBAdapter& a, const std::string& name) {
                   auto ds = a.getQuery(name);
                   return ds ? platform::Value(ds) : platform::Value::null();
               }),
        method("removeQuery:", &ZEScriptSDBAdapter::removeQuery),
        method("queryCallBack:",
               [](ZEScriptSDBAdapter& a, const std::shared_ptr<platform::Object>& ds) {
                   if (auto d = std::dynamic_pointer_cast<ZESQLDataSet>(ds)) a.queryCallBack(*d);
               }),
        method("constructQueryEngin", &ZEScriptSDBAdapter::constructQueryEngin),
        method("querySQL", &ZEScriptSDBAdapter::querySQL),
        // The context itself is no script value; scripts can only ask whether there is one.
        method("ctx", [](const ZEScriptSDBAdapter& a) { return a.ctx() != nullptr; }),
        method("setCtx:",
               [](ZEScriptSDBAdapter& a, const platform::Value& v) {
                   // A script can only clear the context: a value other than nil is ignored.
                   if (v.isNil()) a.setCtx(nullptr);
               }),
    });
}

ZEScriptSDBAdapter::ZEScriptSDBAdapter(platform::ScriptContext* context) : ctx_(context) { constructQueryEngin(); }

ZEScriptSDBAdapter::~ZEScriptSDBAdapter() {
    // The queries are deleted before the engine is taken off its manager. The self pointer in the
    // datasets' callbacks no longer locks here, so an event raised by deleteQuery can't reach a
    // half-destroyed adapter.
    for (auto& [name, ds] : dataSets_) ds->deleteQuery();
    dataSets_.clear();
    callbacks_.clear();
    exports_.clear();
    auto engine = engine_.lock();
    if (engine && connection::ZHFCConnectStatus::instance())
        connection::ZHFCConnectStatus::instance()->removeQueryEngine(engine);
    platform::AppLog::write("ZEScriptSDBAdapter", this, "dealloc", "free...");
}

void ZEScriptSDBAdapter::constructQueryEngin() {
    // Does nothing while the engine lives, so it may be called again; once the engine has gone, a
    // later call makes a new one. The weak pointer leaves the engine's lifetime to others.
    if (engine_.lock()) return;
    if (auto* manager = connection::ZHFCConnectStatus::instance())
        engine_ = manager->createQueryEngine(kEngineName, "脚本sdb引擎");
}

std::string ZEScriptSDBAdapter::createQuery(const platform::Value& callback, const std::string& model) {
    std::string name = newQuery(callback);
    // An empty name must stop here, as dataSets_[name] would add a null dataset under it.
    if (name.empty()) return name;
    auto ds = dataSets_[name];
    ds->setSqlModel(model);
    ds->executeQuery();
    return name;
}

std::string ZEScriptSDBAdapter::newQuery(const platform::Value& callback) {
    auto engine = engine_.lock();
    if (!engine) return {};
    // counter_ starts at -1, so the first pair is query_0 and queryPack_0. An attempt that fails
    // below still uses up its number.
    const int64_t n = ++counter_;
    const std::string name = "query_" + std::to_string(n);
    const std::string internal = "queryPack_" + std::to_string(n);
    const int32_t index = engine->createQuery(internal, "a queryPack", weak_from_this().lock());
    auto script = callback.objectAs<platform::ScriptObject>();
    const bool usable = (callback.isString() && !callback.string().empty()) || (script && script->isFunction());
    auto packet = engine->getQueryWithIndex(index);
    if (!usable || !packet) {
        // The engine's query is left unused: nothing refers to it, and it is never committed.
        if (packet) engine->removeQuery(packet.get());
        return {};
    }
    callbacks_[internal] = callback;
    auto ds = std::make_shared<ZESQLDataSet>();
    ds->setName(name);
    ds->setQueryDataPacket(packet);
    // Held weakly because the adapter owns the dataset and the dataset owns this callback: a
    // strong pointer would close a cycle. shared_from_this needs the adapter to be owned by a
    // shared_ptr, as InstallScriptSDBAdapter makes it.
    std::weak_ptr<ZEScriptSDBAdapter> self = std::static_pointer_cast<ZEScriptSDBAdapter>(shared_from_this());
    ds->dataEventCallback = [self](ZESQLDataSet& d) {
        if (auto adapter = self.lock()) adapter->queryCallBack(d);
    };
    dataSets_[name] = ds;
    return name;
}

std::shared_ptr<ZESQLDataSet> ZEScriptSDBAdapter::getQuery(const std::string& name) const {
    auto it = dataSets_.find(name);
    return it == dataSets_.end() ? nullptr : it->second;
}

void ZEScriptSDBAdapter::removeQuery(const std::string& name) {
    auto it = dataSets_.find(name);
    if (it == dataSets_.end()) return;
    auto ds = it->second;
    dataSets_.erase(it);
    // The export holds the dataset strongly, so an entry left here would keep it alive after
    // removal.
    exports_.erase(ds.get());
    // Marked for removal at the next commit; the dataset no longer hears of its answers.
    if (auto packet = ds->queryDataPacket()) {
        packet->setOperateStatus(connection::kSDBOperateRemove);
        ds->setQueryDataPacket(nullptr);
        packet->commitQuery();
    }
    ds->dataEventCallback = nullptr;
}

void ZEScriptSDBAdapter::queryCallBack(ZESQLDataSet& dataSet) {
    auto packet = dataSet.queryDataPacket();
    // An answer is dropped once the query is detached or the page's context is cleared or
    // released.
    if (!packet || !ctx_ || ctx_->isReleased()) return;
    auto it = callbacks_.find(packet->queryName());
    if (it == callbacks_.end()) return;
    auto self = std::dynamic_pointer_cast<ZESQLDataSet>(dataSet.shared_from_this());
    const platform::Value callback = it->second;
    if (callback.isString()) {
        const platform::Value args[] = {platform::Value(self)};
        ctx_->callFunction(callback.string(), args);
        return;
    }
    // A function gets the dataset through its export protocol, as script values get it.
    if (auto script = callback.objectAs<platform::ScriptObject>()) {
        // Made at the first answer and kept until removeQuery, so the script gets the same object
        // each time.
        auto& exported = exports_[self.get()];
        if (!exported) exported = std::make_shared<JSSQLDataSet>(self);
        const platform::Value args[] = {platform::Value(exported)};
        script->call(args);
    }
}

std::shared_ptr<ZEScriptSDBAdapter> InstallScriptSDBAdapter(platform::ScriptContext& context) {
    auto adapter = std::make_shared<ZEScriptSDBAdapter>(&context);
    context.setGlobal(kScriptSDBGlobal, platform::Value(adapter));
    return adapter;
}

}  // namespace data
