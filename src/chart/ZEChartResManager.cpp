/*
 * Fetches the server's drawing file names into a lower-cased set and answers lookups from it.
 * create() makes the engine first, then the data set over it, and starts the query. The answer
 * arrives in drawDataCallBack, which refills the set and then releases the work queued by
 * whenListed. When no engine or packet can be had there is no data set, so isListed() is true and
 * work runs at once against an empty set.
 */
#include "chart/ZEChartResManager.h"

#include <algorithm>
#include <cctype>

#include "connect/SDBQueryEngine.h"
#include "connect/SDBQueryEngineHost.h"
#include "data/ZESQLDataSet.h"
#include "platform/object/ClassBuilder.h"

namespace chart {

HX_CLASS(ZEChartResManager) {
    c.declare({
        method("querySQL", &ZEChartResManager::querySQL),
        method("hasDrawData:", &ZEChartResManager::hasDrawData),
    });
}

namespace {
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return s;
}
}  // namespace

std::shared_ptr<ZEChartResManager> ZEChartResManager::create() {
    auto m = std::make_shared<ZEChartResManager>();
    // These steps cannot move into the constructor: shared_from_this() needs the shared_ptr made
    // above.
    m->constructQueryEngin();
    m->initDrawDataDataSet();
    return m;
}

void ZEChartResManager::constructQueryEngin() {
    if (engineForChartRes) return;
    if (connection::SDBQueryEngineHost* host = connection::SDBQueryEngineHost::instance())
        engineForChartRes = host->createQueryEngine("sdb_engine_for_chart_res", "cahrt 资源");
}

std::shared_ptr<data::ZESQLDataSet> ZEChartResManager::newQuery() {
    if (!engineForChartRes) return nullptr;
    // Counted up before use, so the first pair is "queryPack_1" and "query_1".
    const int64_t n = ++queryPacketIndex;
    const int32_t index = engineForChartRes->createQuery("queryPack_" + std::to_string(n), "a queryPack", shared_from_this());
    auto packet = engineForChartRes->getQueryWithIndex(index);
    if (!packet) return nullptr;
    auto ds = std::make_shared<data::ZESQLDataSet>();
    ds->setName("query_" + std::to_string(n));
    ds->setQueryDataPacket(packet);
    return ds;
}

void ZEChartResManager::initDrawDataDataSet() {
    drawDataDataSet = newQuery();
    if (!drawDataDataSet) return;
    drawDataDataSet->setSqlModel(kListQuery);
    // The manager owns the data set and so its callback; a strong capture would be a cycle that
    // keeps both alive.
    std::weak_ptr<ZEChartResManager> self = std::static_pointer_cast<ZEChartResManager>(shared_from_this());
    drawDataDataSet->dataEventCallback = [self](data::ZESQLDataSet& d) {
        if (auto m = self.lock()) m->drawDataCallBack(d);
    };
    drawDataDataSet->executeQuery();
}

void ZEChartResManager::drawDataCallBack(data::ZESQLDataSet& d) {
    drawDataDic.clear();
    const auto rows = int64_t(d.tableRecordCount());
    for (int64_t r = 0; r < rows; ++r) {
        const std::string name = d.stringValueForName("filename", r);
        if (!name.empty()) drawDataDic.insert(Lower(name));
    }
    answered = true;
    // Taken out of the member before running, so a later answer cannot run the same work twice.
    auto work = std::move(waiting);
    waiting.clear();
    for (auto& w : work) w();
}

void ZEChartResManager::whenListed(std::function<void()> work) {
    if (isListed())
        work();
    else
        waiting.push_back(std::move(work));
}

bool ZEChartResManager::hasDrawData(const std::string& fileName) const {
    return drawDataDic.count(Lower(fileName)) != 0;
}

}  // namespace chart
