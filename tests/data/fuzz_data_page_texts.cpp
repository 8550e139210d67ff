// Control strings, date patterns and query templates come from page files, row and key lists and
// upload statements from page scripts: any text, any value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "connect/ClientNetworkFlux.h"
#include "data/ZEDataProvider.h"
#include "data/ZEFormater.h"
#include "tests/connect/ConnectTestUtil.h"

namespace {

// A provider holding a small answer, made once.
struct AnsweredProvider {
    AnsweredProvider() {
        engine =
            connection::SDBQueryEngine::initWithName("fuzz", "", [this] { return group = new FakeGroup; });
        provider = std::make_shared<data::ZEDataProvider>();
        int index = engine->createQuery("q", "", nullptr);
        provider->setQueryDataPacket(engine->getQueryWithIndex(index));
        group->clients[index] = &client;
        rows.resize(4);
        for (int r = 0; r < 4; ++r) rows.setText(r, 0, "60000" + std::to_string(r) + ".SH");
        client.table = &rows;
        connection::ClientNetworkFlux flux{};
        static const uint8_t bytes[] = {1};
        engine->receiveData(bytes, sizeof bytes, &flux);
    }
    FakeGroup* group = nullptr;
    std::shared_ptr<connection::SDBQueryEngine> engine;
    std::shared_ptr<data::ZEDataProvider> provider;
    TestTable rows{{{"code", 83 | connection::kFieldRoleKey, 16},
                    {"name", 82, 32},
                    {"szName", 82, 32},
                    {"nType", 37, 4}}};
    FakeClient client;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int64_t raw;
    std::memcpy(&raw, data, 8);
    std::string control(reinterpret_cast<const char*>(data) + 8, size - 8);
    static data::ZEFormater f;
    double v;
    std::memcpy(&v, &raw, 8);
    data::ZEFormatInfo request;
    request.originalValue = platform::Value(v);
    request.formatParam = control;
    request.decBackService = static_cast<int8_t>(raw);
    (void)f.formatDouble(request);
    request.originalValue = platform::Value(control);
    (void)f.formatText(request);
    (void)f.filterFormatParam(control);
    request.originalValue = platform::Value(raw);
    (void)f.formatDateTime(request);

    // The same text as a template, and as a value set into it.
    data::ZEDataProvider provider;
    provider.setSqlmodel(control);
    provider.setSQLModelParamValue(platform::Value(control), "code");
    if (auto names = provider.getParameterNames())
        for (const auto& name : *names) provider.setSQLModelParamValue(platform::Value(control), name);
    (void)provider.stringsqlByReceiveXAction(provider.sqlmodel());

    // The same text as an upload statement, its rows, keys and values.
    static AnsweredProvider answered;
    data::ZEDataProvider& p = *answered.provider;
    const std::string rows = control.substr(0, 64);
    (void)p.executeNonQuery(control, rows, raw, raw >> 8);
    (void)p.executeInsert(control, rows, raw);
    (void)p.updateValue(control, "code", rows, "name", control);
    (void)p.getSetStatement({control});
    (void)p.getNativeValueAtRow(raw & 7, rows);
    return 0;
}
