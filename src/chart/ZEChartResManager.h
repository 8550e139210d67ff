// The list of the user's drawing files on the server, so that a chart whose drawing file exists
// nowhere is shown at once instead of waiting for a download that cannot come. One query, sent when
// the manager is made (right after login); every answer replaces the list. Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>
#include <set>
#include <string>

#include "platform/object/Object.h"

namespace connection { class SDBQueryEngine; }
namespace data { class ZESQLDataSet; }

namespace chart {

class ZEChartResManager : public platform::Object {
    HX_OBJECT(platform::Object)
    static constexpr const char* kListQuery = "select fileName, md5 from userdb.user/chartdrawer fixed '{_UserInnerID}'";

    ZEChartResManager() = default;
    // A manager whose list query is already running (none runs without a query engine).
    static std::shared_ptr<ZEChartResManager> create();

    void constructQueryEngin();
    // A data set over a new query packet ("queryPack_N", "query_N"); null without an engine.
    std::shared_ptr<data::ZESQLDataSet> newQuery();
    void querySQL() {}
    void initDrawDataDataSet();
    void drawDataCallBack(data::ZESQLDataSet& dataSet);
    // Whether the server list holds the file name, letter case ignored.
    bool hasDrawData(const std::string& fileName) const;
    // Runs the work once the list has its first answer (at once when it has one or cannot get one).
    void whenListed(std::function<void()> work);
    bool isListed() const { return answered || !drawDataDataSet; }

    int64_t queryPacketIndex = 0;
    std::set<std::string> drawDataDic;
    std::shared_ptr<data::ZESQLDataSet> drawDataDataSet;

    bool answered = false;

  private:
    std::vector<std::function<void()>> waiting;
    // Kept strongly: the engine lives as long as the manager's query.
    std::shared_ptr<connection::SDBQueryEngine> engineForChartRes;
};

}  // namespace chart
