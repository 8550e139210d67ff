// Any format text and value through the number and the date-time formatter: the number formatter
// only ever cuts one field out of the format, and a date-time text stays within its working bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/CommonFormat.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 12) return 0;
    int64_t bits = 0;
    int32_t decimals = 0;
    std::memcpy(&bits, data, 8);
    std::memcpy(&decimals, data + 8, 4);
    const std::string text(reinterpret_cast<const char*>(data + 12), size - 12);
    double value = 0;
    std::memcpy(&value, &bits, 8);

    std::string format = text;
    (void)data::CommonFormat::formatDataString(value, &format, decimals);
    if (format != text) {
        // One "%...unit" field gone, the text around it kept in order: some cut at a '%' within the
        // common head leaves exactly the rest (the field may share its start with what follows it).
        if (format.size() >= text.size()) std::abort();
        const size_t cut = text.size() - format.size();
        size_t head = 0;
        while (head < format.size() && format[head] == text[head]) ++head;
        bool found = false;
        for (size_t i = 0; i <= head && !found; ++i)
            found = text[i] == '%' && text.compare(i + cut, std::string::npos, format, i) == 0;
        if (!found) std::abort();
    }

    std::string c(text.c_str());
    std::string dated = data::CommonFormat::formatDateTimeString(bits, c.c_str());
    // 63 bytes of format, a weekday (2 bytes more) and a zone name (23 bytes more) at most.
    if (dated.size() > 63 + 2 + 23) std::abort();
    (void)data::CommonFormat::deleteSuffixZeroAndPoint(text);
    return 0;
}
