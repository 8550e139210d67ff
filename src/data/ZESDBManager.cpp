/*
 * Keeps three name tables: query templates, the shared providers built from them, and datasets. A
 * shared provider is made only when it is first asked for: its template is looked up, a query is
 * created on one shared engine, the formats and the model are set, and the provider is stored and
 * started. Templates must therefore be registered before the lookups that need them. Names are
 * lower-cased before they serve as keys, except in reomveDataProvider. The engine is held weakly
 * here and made again when it is gone or the connection manager has changed.
 */
#include "data/ZESDBManager.h"

#include <algorithm>

#include "connect/SDBQueryEngine.h"
#include "connect/ZHFCConnectStatus.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "platform/Text.h"

namespace data {

HX_CLASS(ZESqlTempData) {
    c.declare({
        property("sqlModel", &ZESqlTempData::sqlModel),
    });
}

HX_CLASS(ZESDBManager) {
    c.declare({
        method("dataProviderForKey:",
               [](ZESDBManager& m, const std::string& name) {
                   // The lookup may create the provider and start its query, so a script call does
                   // more than read here. A name with neither a provider nor a template gives the
                   // script null.
                   auto p = m.dataProviderForKey(name);
                   return p ? platform::Value(p) : platform::Value::null();
               }),
        method("dataSetForKey:",
               [](const ZESDBManager& m, const std::string& name) {
                   auto d = m.dataSetForKey(name);
                   return d ? platform::Value(d) : platform::Value::null();
               }),
        method("removeDataProviderForKey:", &ZESDBManager::removeDataProviderForKey),
    });
}

std::shared_ptr<ZESDBManager> ZESDBManager::getSDBManager() {
    // The application service registers the templates at start.
    static std::shared_ptr<ZESDBManager> shared = std::make_shared<ZESDBManager>();
    return shared;
}

std::shared_ptr<connection::SDBQueryEngine> ZESDBManager::shareSDBQueryEngine() {
    static std::weak_ptr<connection::SDBQueryEngine> engine;
    // Only compared, not dereferenced, so it may point at a connection manager that no longer
    // exists.
    static const connection::ZHFCConnectStatus* owner = nullptr;
    auto* manager = connection::ZHFCConnectStatus::instance();
    auto held = engine.lock();
    // Both tests are needed: the weak pointer alone would hand out an engine of an earlier
    // connection manager for as long as somebody still held it.
    if (held && owner == manager) return held;
    if (!manager) return nullptr;
    held = manager->createQueryEngine(kEngineName, "全局共享SDBQueryEngine");
    engine = held;
    owner = manager;
    return held;
}

std::shared_ptr<ZEDataProvider> ZESDBManager::newDataProvider() {
    auto engine = shareSDBQueryEngine();
    if (!engine) return nullptr;
    // The counter moves on even if no query comes of it, so this manager does not use a name
    // twice. The first is _sdbMgr_pkt0.
    const std::string name = "_sdbMgr_pkt" + std::to_string(counter_++);
    // shared_from_this needs the manager to be owned by a shared_ptr, as the one from
    // getSDBManager is.
    const int32_t index = engine->createQuery(name, "create_by_sdbManager", shared_from_this());
    auto packet = engine->getQueryWithIndex(index);
    if (!packet) return nullptr;
    auto provider = std::make_shared<ZEDataProvider>();
    provider->setQueryDataPacket(packet);
    return provider;
}

std::shared_ptr<ZEDataProvider> ZESDBManager::newDataProviderForKey(const std::string& name) {
    auto temp = sqlTempForKey(name);
    if (!temp) return nullptr;
    auto provider = newDataProvider();
    if (!provider) return nullptr;
    if (temp->sqlFormat)
        for (const auto& [field, format] : *temp->sqlFormat) provider->setFieldFormater(format, field);
    provider->setSqlmodel(temp->sqlModel);
    return provider;
}

std::shared_ptr<ZEDataProvider> ZESDBManager::dataProviderForKey(const std::string& name) {
    if (name.empty()) return nullptr;
    const std::string key = platform::asciiLowercase(name);
    // An existing provider is returned as it is, so a template registered again under the name
    // takes effect only after the provider was removed.
    if (auto it = providers_.find(key); it != providers_.end()) return it->second;
    auto provider = newDataProviderForKey(key);
    if (!provider) return nullptr;
    provider->setName(key);
    // Stored before it is started, so a lookup of the same name made during the start finds this
    // provider instead of building a second one.
    providers_[key] = provider;
    provider->executeReader();
    return provider;
}

void ZESDBManager::addDataProvider(const std::shared_ptr<ZEDataProvider>& provider, const std::string& name) {
    if (provider && !name.empty()) providers_[platform::asciiLowercase(name)] = provider;
}

// Drops only the registry's reference: whoever still holds the provider keeps it, and the next
// dataProviderForKey builds a new one if the name has a template.
void ZESDBManager::removeDataProviderForKey(const std::string& name) {
    if (!name.empty()) providers_.erase(platform::asciiLowercase(name));
}

void ZESDBManager::reomveDataProvider(const std::string& name) { providers_.erase(name); }

void ZESDBManager::registerSqlTemp(const std::string& model, const std::optional<FormatMap>& format,
                                   const std::string& name) {
    if (model.empty() || name.empty()) return;
    auto temp = std::make_shared<ZESqlTempData>();
    temp->sqlModel = model;
    temp->sqlFormat = format;
    templates_[platform::asciiLowercase(name)] = temp;
}

std::shared_ptr<ZESqlTempData> ZESDBManager::sqlTempForKey(const std::string& name) const {
    auto it = templates_.find(platform::asciiLowercase(name));
    return it == templates_.end() ? nullptr : it->second;
}

std::shared_ptr<ZEDataSet> ZESDBManager::dataSetForKey(const std::string& name) const {
    if (name.empty()) return nullptr;
    auto it = dataSets_.find(platform::asciiLowercase(name));
    return it == dataSets_.end() ? nullptr : it->second;
}

void ZESDBManager::registerDataSet(const std::shared_ptr<ZEDataSet>& dataSet, const std::string& name) {
    if (dataSet && !name.empty()) dataSets_[platform::asciiLowercase(name)] = dataSet;
}

void ZESDBManager::registerDataSetFile(const std::string& path, const std::string& name) {
    if (path.empty() || name.empty()) return;
    auto dataSet = std::make_shared<ZEDataSet>();
    dataSet->loadFromFile(path);  // registered whatever the load gave
    registerDataSet(dataSet, name);
}

// An element that tests false, or an empty name, registers nothing and leaves an earlier dataset
// of that name in place.
void ZESDBManager::registerDataSetNode(const platform::XMLElement& element, const std::string& name) {
    if (!element || name.empty()) return;
    auto dataSet = std::make_shared<ZEDataSet>();
    dataSet->loadFromXmlNode(element);
    registerDataSet(dataSet, name);
}

// The order matters because registerDefaultTemplates picks entries by position: one inserted in
// the middle shifts every range behind it. Placeholders in braces are stored unfilled, and the
// format keys are field names.
const std::vector<ZESDBManager::Template>& ZESDBManager::defaultTemplates() {
    static const std::vector<Template> table = {
        {"led_tables_sdb",
         "qselect preminute_t,MATCH,CHANGE,TURNOVER,CHANGERANGE from dd.quote,md.quote "
         "collect('000001.SH','399001.SZ','HSI.HI','399006.SZ','TWII.TW','399005.SZ','000300.SH',"
         "'N225.GI','DJI.GI','IXIC.GI','SPX.GI','FTSE.GI','GDAXI.GI','FCHI.GI') LATENCY(1000)",
         FormatMap{{"TURNOVER", "%.2f W"}, {"CHANGERANGE", "%.2f S%"}}},
        {"led_importantgood_tables_sdb",
         "qselect preminute_t,MATCH,CHANGE,CHANGERANGE from dd.quote,md.quote "
         "collect('GC.CMX','SI.CMX','B.IPE','CL.NYM','CA.LME','AH.LME') LATENCY(1000)",
         FormatMap{{"CHANGE", "%.2f"}, {"CHANGERANGE", "%.2f S%"}}},
        {"led_news_bar",
         "SELECT ROW -1 TO -15  id,sitename,title,date,newsnap from [BSNEWS].news "
         "collect(SELECT id FROM [BSNEWS].custom_news/.../content FIXED 'N999'/'N999031') LATENCY(1000)",
         FormatMap{{"DATE", "HH:mm"}}},
        {"f9_hushen_plate_tree", "TREE * FROM BSF9.hushen_tree/... FIXED '0' expand all", std::nullopt},
        {"navigation_bar_all_sdb", "tree * from ZFTData.NavBar expand all", std::nullopt},
        {"quotetreedata_sdb", "TREE * FROM ZFTDATA.fieldinfo EXPAND ALL", std::nullopt},
        {"recent_func_sdb",
         "select ROW 1 TO 20 COMMANDID,Name,Shortcut from userdb.user/RecentlyFunction fixed "
         "'{_UserInnerID}' LATENCY(1000)",
         std::nullopt},
        {"recent_code_sdb",
         "QSELECT zelkcode,name FROM md.quote collect(select zelkcode from "
         "userdb.user/RecentBrowse fixed '{_UserInnerID}') LATENCY(1000)",
         std::nullopt},
        {"find_zelktype_sdb",
         "SELECT ROW 1 TO 1 * FROM stdcfgiv.secbasicsimple WHERE zelkcode = '{zelkcode}'", std::nullopt},
        {"find_table_fields_sdb", "show fields * from {table}", std::nullopt},
        {"user_indexformula_sdb",
         "tree * from userdatadb.user/indexformula2/... fixed '{_UserInnerID}' expand all LATENCY(1000)",
         std::nullopt},
        {"find_industry_sdb",
         "select thematiccode,thematicname from zftdata.compositiontosysgrp where zelkcode = '{zelkcode}'",
         std::nullopt},
        {"find_rootsectorid_sdb", "SELECT TOP 1 * FROM stdcfgiv.sysgrpinfo/.../composition FIXED {sectorid}",
         std::nullopt},
        {"default_my_watchlist",
         "SELECT zelkcode From userdb.user/watchlist/watchlist/watchlistdata FIXED "
         "'{_UserInnerID}'/'0'/'defaultmywatchlist'  LATENCY(1000)",
         std::nullopt},
    };
    return table;
}

// The end is cut to the table's length, so the defaults register everything; 3 to 6 registers
// f9_hushen_plate_tree, navigation_bar_all_sdb and quotetreedata_sdb. An empty or reversed range
// registers nothing, and a name already registered gets the new template.
void ZESDBManager::registerDefaultTemplates(size_t from, size_t to) {
    const auto& table = defaultTemplates();
    for (size_t i = from; i < std::min(to, table.size()); ++i)
        registerSqlTemp(table[i].model, table[i].format, table[i].name);
}

}  // namespace data
