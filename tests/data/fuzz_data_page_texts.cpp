// Control strings, date patterns and query templates come from page files: any text, any value.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "data/ZEDataProvider.h"
#include "data/ZEFormater.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8) return 0;
    int64_t raw;
    std::memcpy(&raw, data, 8);
    std::string control(reinterpret_cast<const char*>(data) + 8, size - 8);
    static ZEFormater f;
    double v;
    std::memcpy(&v, &raw, 8);
    ZEFormatInfo request;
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
    ZEDataProvider provider;
    provider.setSqlmodel(control);
    provider.setSQLModelParamValue(platform::Value(control), "code");
    if (auto names = provider.getParameterNames())
        for (const auto& name : *names) provider.setSQLModelParamValue(platform::Value(control), name);
    (void)provider.stringsqlByReceiveXAction(provider.sqlmodel());
    return 0;
}
