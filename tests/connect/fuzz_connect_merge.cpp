// A query's answers in sequence, each decoded by the client and merged by its received table: versions of
// a keyed quote list built from the input (rows added, dropped, moved, keys repeated, cells changed),
// sometimes with a byte of the update spoiled. A merged table that is not the table sent is a fault.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "connect/SDBQueryDataPacket.h"
#include "tests/connect/CommittedQuery.h"
#include "connect/ZHFCTableBasePacket.h"
#include "tables/AnswerBuilder.h"
#include "tables/AnswerTable.h"

namespace {

struct Reader {
    const uint8_t* p;
    const uint8_t* end;
    bool more() const { return p < end; }
    uint8_t byte() { return p < end ? *p++ : 0; }
};

tables::AnswerTable Version(Reader& in) {
    tables::AnswerTable t("md.quote", tables::kTableRowMap,
                          {{"code", tables::kFieldText | connection::kFieldRoleKey, 8},
                           {"price", tables::kFieldInt64, 8, true},
                           {"vol", tables::kFieldInt64, 8}});
    const int rows = in.byte() % 48;
    for (int i = 0; i < rows; ++i) {
        uint8_t* r = t.AddRow();
        const uint8_t key = in.byte();
        t.SetText(r, 0, "K" + std::to_string(key % 40));
        t.SetInt(r, 1, int64_t{in.byte()} * 1000);
        t.SetFlag(r, 1, in.byte() & 0x30);
        t.SetInt(r, 2, key >= 200 ? int64_t{in.byte()} : i);
    }
    return t;
}

}  // namespace

// Byte 0: bit 0 keeps change counters; then versions, each optionally followed by a spoiled byte.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 4096) return 0;
    Reader in{data + 1, data + size};
    const bool count = data[0] & 1;
    connect_test::CommittedQuery query("select code, price, vol from md.quote", 4);
    const uint16_t reqId = query.reqId;
    tables::AnswerBuilder::Options options;
    options.key_field = 0;
    tables::AnswerBuilder builder(options);
    auto packet = connection::SDBQueryDataPacket::initQuery("q", "", nullptr, 0, nullptr);
    for (int v = 0; v < 8 && in.more(); ++v) {
        const tables::AnswerTable table = Version(in);
        tables::AnswerBytes record = v == 0 ? builder.Full(reqId, table) : builder.Update(reqId, table);
        const uint8_t spoil = in.byte();
        bool spoiled = false;
        if (spoil & 0x80 && !record.empty()) {
            record[(size_t{spoil} * 7 + in.byte()) % record.size()] ^= static_cast<uint8_t>(1 + (spoil & 0x3F));
            spoiled = true;
        }
        query.receive(connect_test::CommittedQuery::Framed(record));
        packet->doReceive(query.group.get(), nullptr, 0);
        packet->updateTbDataWithTimerChangeCounter(count);
        // The builder holds what it sent: after a spoiled answer the client and it disagree for good.
        if (spoiled) break;
        const connection::ZHFCTableBasePacket& t = *packet->getTablePacket();
        const size_t rs = static_cast<size_t>(table.record_size());
        if (t.tbRows != table.row_count() || (table.row_count() && t.tbRecordSize != static_cast<int64_t>(rs))) {
            std::fprintf(stderr, "version %d: %lld rows held, %u sent\n", v, static_cast<long long>(t.tbRows),
                         table.row_count());
            __builtin_trap();
        }
        for (uint32_t r = 0; r < table.row_count(); ++r) {
            if (std::memcmp(t.pTbData() + r * rs, table.row(r), rs) != 0) {
                std::fprintf(stderr, "version %d: row %u differs from the row sent\n", v, r);
                __builtin_trap();
            }
        }
    }
    return 0;
}
