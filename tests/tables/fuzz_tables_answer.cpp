// Answer records over a query client that already holds a table: each must be refused or applied without
// reading or writing outside a buffer, and leave a client that takes the next answer.
//
// Input: one byte choosing the held table (row map, full, series, column table, or a row map of fixed-width
// fields alone, which updates change in place), then records, each a 2-byte little-endian length and its
// bytes.
#include <cstdint>
#include <string>
#include <vector>

#include "tables/AnswerBuilder.h"
#include "tables/CSqlEngineClientImp.h"

namespace {

tables::AnswerTable HeldTable(int32_t kind, bool fixedWidth = false) {
    std::vector<tables::AnswerField> fields = {{"code", tables::kFieldText, 8},
                                       {"px", tables::kFieldPrice, 8, true, 3},
                                       {"n", tables::kFieldInt64, 8},
                                       {"s", tables::kFieldVarText, 16},
                                       {"d", tables::kFieldDate, 4, true}};
    if (fixedWidth) fields[3] = {"s", tables::kFieldText, 16};
    tables::AnswerTable t("t", kind, fields, {{"ticks", tables::kFieldInt32, 4}});
    for (int i = 0; i < 6; ++i) {
        uint8_t* r = t.AddRow();
        t.SetText(r, 0, "C" + std::to_string(i));
        t.SetInt(r, 1, int64_t{1000 + i} * 1000000);
        t.SetInt(r, 2, i * 7);
        t.SetText(r, 3, i % 2 ? "text" : "");
        t.SetInt(r, 4, 20240101 + i);
    }
    t.SetText(t.AddFixedRow(), 0, "FIX");
    t.binaries[3] = "bin";
    return t;
}

tables::AnswerColTable HeldColumns() {
    tables::AnswerColTable t;
    t.rows = 4;
    tables::AnswerColumn a;
    a.name = "a";
    a.has_flags = true;
    a.values.assign(16, 1);
    a.flags = {0, 1, 2, 3};
    tables::AnswerColumn s;
    s.name = "s";
    s.type = tables::kFieldVarText;
    s.width = 16;
    s.var_values = {"x", "", "yy", "z"};
    t.columns = {a, s};
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const int selector = data[0] % 5;
    tables::CSqlEngineClientImp client;
    tables::AnswerBuilder builder;
    tables::AnswerBytes first = selector == 3   ? builder.ColumnFull(1, HeldColumns())
                        : selector == 4 ? builder.Full(1, HeldTable(tables::kTableRowMap, true))
                                        : builder.Full(1, HeldTable(selector));
    if (!client.HandleAnswerPacket(first.data(), static_cast<int>(first.size()))) __builtin_trap();
    size_t p = 1;
    while (p + 2 <= size) {
        size_t n = data[p] | data[p + 1] << 8;
        p += 2;
        if (n > size - p) n = size - p;
        std::vector<uint8_t> record(data + p, data + p + n);  // exact size, so overreads are caught
        client.HandleAnswerPacket(record.data(), static_cast<int>(record.size()));
        p += n;
        int count = 0;
        client.GetRecords(&count);
        // Rows named as changed in place lie within the rows held.
        if (const uint32_t* rows = client.GetChangedRows(&count))
            for (int i = 0; i < count; ++i)
                if (rows[i] >= client.last_buffer_records_) __builtin_trap();
    }
    return 0;
}
