// The quote table the local-cache tests and fuzz targets answer with; no test framework here, so a
// fuzz target can use it.
#pragma once

#include <cstdint>
#include <string>

#include "tables/AnswerBuilder.h"

// code (text 8), price (18, flagged), volume (int64), one descriptor field; rows from `begin_row`.
inline tables::AnswerTable QuoteTable(uint32_t rows, int32_t data_ver, int64_t begin_row = 1, int seed = 0) {
    tables::AnswerTable t("md.quote", tables::kTableRowMap,
                          {{"code", tables::kFieldText, 8},
                           {"price", tables::kFieldPrice, 8, true, 3},
                           {"volume", tables::kFieldInt64, 8}},
                          {{"ticks", tables::kFieldInt32, 4}});
    for (uint32_t i = 0; i < rows; ++i) {
        const int64_t n = begin_row + i;
        uint8_t* r = t.AddRow();
        t.SetText(r, 0, "C" + std::to_string(100000 + n));
        t.SetInt(r, 1, (1000 + n * 7 + seed) * int64_t{1000000});
        t.SetFlag(r, 1, 0x30);
        t.SetInt(r, 2, n * 100 + seed);
    }
    t.begin_row = begin_row;
    t.data_ver = data_ver;
    tables::AnswerDscValues v;
    v.count = 2;
    v.values = {1, 0, 0, 0, 2, 0, 0, 0};
    v.date = 20240105;
    t.descriptors[0] = {v};
    return t;
}
