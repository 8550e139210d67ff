/*
 * Packs generated daily bars into the byte layout that the formula code reads, then compiles a
 * formula and runs it so that a test can look at the output records. MakeBars supplies the rows,
 * ChartTable lays them out, and FormulaRun compiles in its constructor. Execute has to follow
 * before Line or Value find outputs. The bars may go once they are packed, but the table must
 * outlive the run, which keeps a bare pointer to it.
 */
#pragma once

// A chart data table built in memory (date, prices, volume) and the compile-and-run of a formula
// over it through the formula interface.

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/HHFormulaInterface.h"
#include "formula/HHMarkOutput.h"
#include "formula/originalData.h"

namespace formula_test {

struct Bar {
    int32_t date;
    double open, high, low, close;
    int64_t volume;
};

// Row records: TIME (type 1, yyyymmdd), OPEN, HIGH, LOW, CLOSE (type 66, double), VOL (type 39);
// C is CLOSE under its short name.
struct ChartTable {
    // 44 bytes with no padding, so the doubles start at offset 4 and have to be moved with memcpy.
    static constexpr int kRecord = 4 + 4 * 8 + 8;
    std::vector<connection::DBTableField> fields;
    std::vector<uint8_t> rows;
    std::vector<uint8_t> flags;
    formula::tableData table;

    explicit ChartTable(const std::vector<Bar>& bars) {
        const struct {
            const char* name;
            int32_t type, offset, width;
        } columns[] = {{"TIME", 1, 0, 4},    {"OPEN", 66, 4, 8},   {"HIGH", 66, 12, 8},
                       {"LOW", 66, 20, 8},   {"CLOSE", 66, 28, 8}, {"VOL", 39, 36, 8},
                       {"C", 66, 28, 8}};
        for (const auto& c : columns) {
            connection::DBTableField f{};
            std::strcpy(f.name, c.name);
            f.type = c.type;
            f.offset = c.offset;
            f.width = c.width;
            f.format = 3;  // two decimals
            fields.push_back(f);
        }
        rows.resize(bars.size() * kRecord);
        // One flag byte per cell, row after row; zero leaves the cell present.
        flags.assign(bars.size() * fields.size(), 0);
        for (size_t i = 0; i < bars.size(); ++i) {
            uint8_t* r = rows.data() + i * kRecord;
            uint32_t date = static_cast<uint32_t>(bars[i].date);
            std::memcpy(r, &date, 4);
            std::memcpy(r + 4, &bars[i].open, 8);
            std::memcpy(r + 12, &bars[i].high, 8);
            std::memcpy(r + 20, &bars[i].low, 8);
            std::memcpy(r + 28, &bars[i].close, 8);
            std::memcpy(r + 36, &bars[i].volume, 8);
        }
        std::strcpy(table.chFixedKey, "600000.sh");
        table.nTbRecordSize = kRecord;
        table.nTbDataSize = static_cast<int32_t>(rows.size());
        table.nTbRows = static_cast<int32_t>(bars.size());
        table.nTbTotalRows = table.nTbRows;
        // Row bounds count from one and include the end: 40 bars give 1 to 40.
        table.nFirstRow = 1;
        table.nEndRow = table.nTbRows;
        table.pTbField = fields.data();
        table.nTbFields = static_cast<int32_t>(fields.size());
        table.pTbData = rows.data();
        table.pchFlags = flags.data();
    }
    // table points into this object's own vectors, so a copy would still refer to the buffers of
    // its source.
    ChartTable(const ChartTable&) = delete;
    ChartTable& operator=(const ChartTable&) = delete;
};

// Bars on trading days from 2024-01-02 with prices that wander deterministically.
inline std::vector<Bar> MakeBars(int count) {
    std::vector<Bar> bars;
    int64_t date = 20240102;
    double price = 10;
    for (int i = 0; i < count; ++i) {
        double open = price;
        // The remainders visit 0 to 12 once per 13 bars, so steps run from -0.30 to 0.30 and add
        // up to zero. Bars rise, fall and, when i % 13 is 12, close where they opened.
        price += ((i % 13) * 7 % 13 - 6) * 0.05;
        bars.push_back({static_cast<int32_t>(date), open, std::max(open, price) + 0.1, std::min(open, price) - 0.1,
                        price, 1000 + i});
        // Monday to Friday.
        int64_t next = date;
        do {
            next = next + 1;
            int y = static_cast<int>(next / 10000), m = static_cast<int>(next / 100 % 100), d = static_cast<int>(next % 100);
            static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
            int length = kDays[m - 1] + (m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0));
            // Day overflow moves to the next month or year: 20240132 becomes 20240201, and
            // 20241232 becomes 20250101.
            if (d > length) next = m == 12 ? (y + 1) * 10000 + 101 : y * 10000 + (m + 1) * 100 + 1;
            struct tm t {};
            t.tm_year = static_cast<int>(next / 10000) - 1900;
            t.tm_mon = static_cast<int>(next / 100 % 100) - 1;
            t.tm_mday = static_cast<int>(next % 100);
            t.tm_hour = 12;
            time_t s = timegm(&t);
            // The conversion back from seconds fills tm_wday, where 0 is Sunday and 6 is Saturday.
            gmtime_r(&s, &t);
            if (t.tm_wday != 0 && t.tm_wday != 6) break;
        } while (true);
        date = next;
    }
    return bars;
}

// A run record over a table, with its own x axis; released at the end.
struct FormulaRun {
    formula::originalData data{};
    formula::scaleXData scaleX{};
    uint8_t* object = nullptr;
    int32_t length = 0;
    std::string error;

    // A formula that does not compile leaves object null and its message in error, so tests check
    // object before they call Execute.
    FormulaRun(formula::tableData* table, const char* formula) {
        data.pSdbData = table;
        data.pScaleX = &scaleX;
        formula::HHFormulaInterface compiler;
        formula::XFormulaCompileInformatiom info;
        object = compiler.Compiler(formula, &data, &length, &info);
        if (info.pchError != nullptr) error = info.pchError;
        // Both buffers belong to the caller after compiling; the message has been copied by now.
        std::free(info.pchError);
        std::free(info.pchCode);
    }
    ~FormulaRun() {
        std::free(object);
        formula::HHFormulaInterface::releaseOrgData(&data);
    }
    FormulaRun(const FormulaRun&) = delete;
    FormulaRun& operator=(const FormulaRun&) = delete;

    void Execute(bool rebuildScaleX = true) {
        formula::HHFormulaInterface runner;
        runner.Run(object, length, &data, rebuildScaleX);
    }
    // Null means that the record does not exist or is no base line; record must not be negative.
    const formula::BaseLineDefine* Line(int record) const {
        if (record >= data.nOutputs || data.pOutputs[record].nType != formula::kOutputBaseLine)
            return nullptr;
        return &data.pOutputs[record].Data.BaseLine;
    }
    // Line's null result is not checked here, so the caller first makes sure that the record is a
    // base line.
    double Value(int record, int item) const { return Line(record)->pValues[item]; }
};

}  // namespace formula_test
