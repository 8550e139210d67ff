// Any bytes as the code-search answer rows (code field with "|" type and NUL type text, command
// marks, missing values) and as the recent-code table's rows: the recent-code table, the promotion,
// the row moves, the code split and the badges read only inside the records and keep their sizes.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "connect/DBTableField.h"
#include "connect/ZHFCTableBasePacket.h"
#include "frame/KeyboardGeniusCodes.h"

namespace {

using namespace frame::genius;

connection::DBTableField field(const char* name, int32_t type, int32_t offset, int32_t width) {
    connection::DBTableField f{};
    std::strncpy(f.name, name, sizeof f.name - 1);
    f.type = type;
    f.offset = offset;
    f.width = width;
    f.attrs = 1;
    return f;
}

// Whole records from the bytes (at most `maxRows`), and one flag byte per cell from the tail.
std::shared_ptr<connection::ZHFCTableBasePacket> table(std::vector<connection::DBTableField> fields,
                                                       int64_t recordSize, const uint8_t* data, size_t size,
                                                       size_t maxRows) {
    const size_t rows = std::min(maxRows, size / static_cast<size_t>(recordSize));
    std::vector<uint8_t> records(data, data + rows * static_cast<size_t>(recordSize));
    std::vector<uint8_t> flags(rows * fields.size(), 0);
    const size_t rest = size - records.size();
    for (size_t i = 0; i < flags.size() && i < rest; ++i) flags[i] = data[records.size() + i];
    auto t = std::make_shared<connection::ZHFCTableBasePacket>();
    t->setLocalTable(std::move(fields), recordSize, std::move(records), std::move(flags));
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // The first byte splits the input between the two tables.
    const size_t cut = std::min(size - 1, static_cast<size_t>(data[0]) * 8);
    const uint8_t* recentBytes = data + 1;
    const uint8_t* answerBytes = data + 1 + cut;
    auto recent = table({field("ZELKCODE", 0x53, 0, 32), field("NAME", 0x52, 32, 32), field("CODETYPEDES", 0x52, 64, 8)},
                        72, recentBytes, cut, 16);
    auto answer = table({field("STROKE", 0x53, 0, 64), field("NAME", 0x52, 64, 64), field("KEY", 0x26, 128, 4),
                         field("CODETYPEDES", 0x52, 132, 32), field("DATA", 0x52, 164, 256),
                         field("TYPE", 0x23, 420, 2)},
                        kRecentRecordSize, answerBytes, size - 1 - cut, 16);

    auto shown = createRecentKey(recent.get(), 5);
    if (shown->tbRecordSize != kRecentRecordSize || shown->tbRows > recent->tbRows) std::abort();
    const int64_t rows = answer->tbRows;
    const int64_t recentRows = setRecentKeyToTop(*answer, *recent);
    if (recentRows < 0 || recentRows > rows || answer->tbRows != rows) std::abort();
    for (auto* t : {answer.get(), shown.get()}) {
        for (int64_t r = 0; r < t->tbRows; ++r) {
            const std::string cell = t->getDataStringAtRow(r, int64_t{0}, nullptr).value_or("");
            CodeParts p = splitCode(cell);
            if (p.market.size() > 15 || p.type.size() > 15 || p.code.size() > 127) std::abort();
            const std::string type = cutUtf8(t->getCCodeTypeStringAtRow(r, int64_t{0}).value_or(""), 15);
            BadgeColors colors;
            (void)marketBadge(p.type.empty() ? type : p.type, colors, p.market);
            (void)isCommandRow(*t, r);
        }
    }
    if (rows > 1) (void)moveTablePacketRow(*answer, rows - 1, 0);
    // Whatever is typed, the statement is one the engine sends: no placeholder brace.
    if (searchStatement(std::string(reinterpret_cast<const char*>(data), std::min<size_t>(size, 300)), 0, 20, false,
                        10)
            .find('{') != std::string::npos)
        std::abort();
    return 0;
}
