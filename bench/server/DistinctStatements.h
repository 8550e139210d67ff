#pragma once
// The statements of the load with distinct statements: every client its own.
#include <cstdio>
#include <string>

namespace benchserver {

// Client i's statement: one of four column sets, one of six orders, and from the 25th client on a filter
// on the day's change whose bound steps every 24 clients through -8% to -2.1% and starts over a
// thousandth higher, so that every client has a statement of its own at any number of clients. The
// filters keep most rows, and rows cross them as prices move.
inline std::string DistinctStatement(size_t i) {
    static const char* kColumns[] = {
        "zelkcode, name, preclose, open, high, low, match, change, changerange, volume, amount, buyprice1, "
        "sellprice1",
        "zelkcode, name, match, change, changerange, volume, amount, turnover, time",
        "zelkcode, code, name, pinyin, match, high, low, amplitude, volume, matchitems, avgprice",
        "zelkcode, name, market, type, industryname, match, changerange, buyprice1, buyvolume1, sellprice1, "
        "sellvolume1"};
    static const char* kOrders[] = {"",
                                    " order by changerange desc",
                                    " order by volume desc",
                                    " order by match",
                                    " order by amount desc, name",
                                    " order by name"};
    const size_t block = i / 24;
    char filter[64] = "";
    if (block)
        std::snprintf(filter, sizeof filter, " where changerange > %.3f",
                      -8.0 + 0.1 * double(block % 60) + 0.001 * double(block / 60));
    return std::string("select ") + kColumns[i % 4] + " from md.quote" + filter + kOrders[i / 4 % 6];
}

}  // namespace benchserver
