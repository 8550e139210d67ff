// Tree paths and field names reach the clause road from answers and list columns: any text. Whatever
// the road accepts must put nothing into a request but the clause it builds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "data/ZEDataProvider.h"
#include "data/ZEQueryClause.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    data::ZEDataProvider provider;
    provider.setSqlmodel(std::string("tree a from t {expand} {orderby} {locate}"));
    const auto request = [&] { return provider.stringsqlByReceiveXAction(provider.sqlmodel()).value_or(""); };
    if (auto clause = data::ZEQueryClause::expand({text, "x"})) {
        provider.setClauseParamValue(*clause, "expand");
        // An accepted path neither opens a placeholder nor ends the clause early.
        if (clause->text().find_first_of("{}\n") != std::string::npos) std::abort();
        if (request().find("{expand}") != std::string::npos) std::abort();
    }
    if (auto clause = data::ZEQueryClause::orderBy(text, true)) {
        if (clause->text() != "order by " + text + " desc") std::abort();
        provider.setClauseParamValue(*clause, "orderby");
    }
    if (auto clause = data::ZEQueryClause::locate(text)) provider.setClauseParamValue(*clause, "locate");
    (void)request();
    return 0;
}
