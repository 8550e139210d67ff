// Realistic ZSQL statements of the terminal's pages, shared by the round-trip tests, the benchmark and
// the fuzz seeds.
#pragma once

#include <cstddef>

namespace zsql_corpus {

// Adjacent string literals are joined by the compiler, so the comma is what ends a statement:
// leaving one out would merge two entries into a single text without an error. Each entry must
// parse and give the same tree after printing, so a text with redundant brackets such as "(a = 1
// and b = 2) or c = 3" belongs with the normalised forms in the round-trip tests instead. The
// brackets used here, as in "code like '60%' and (price > 10 or ...)", change the meaning and are
// kept by the printer.
inline constexpr const char* kPageQueries[] = {
    "QSELECT name, match FROM md.quote COLLECT ('600000.SH') WHERE _date > 19000101 ORDER BY Volume DESC "
    "LATENCY(50)",
    "select row 1 to 20 ZelkCode, name, price, change, volume from md.quote collect('000001.SH','399001.SZ') "
    "order by change desc latency(1000)",
    "qselect row 0 to 49 * from md.quote collect (select zelkcode from md.blockmember fixed 'BK0001' where "
    "weight > 0.5) where _date = 20240105 order by Volume desc option(accurate_price64, strip_flags) "
    "latency(3 S)",
    "select * from md.kline/day(day, 1, forward) fixed '600000.SH' where _date>=20230101 and _date<=20231231 "
    "option(limit_days = 30)",
    "select code, name as n, t.* from [md-sh2].quote as t where code like '60%' and (price > 10 or volume "
    "between 1000 and 5000) lang 'zh-cn' cache 'SHARED'",
    "tree row 1 to 100 * from userdb.user/RecentlyFunction fixed '{_UserID}'/'{WatchListName}' leaf formula "
    "expand a/b, a/c collapse a/b/d where flag <> 0 lang 'en' latency(500) locate 'x'/1",
    "tree * from a.b expand all",
    "ctree row 1 to 20 column 1 to 10 * from fin.report fixed 'x' expand all where _date > 20200101 order by "
    "year desc option(filter_tree_data) rpc(a, 1)",
    "minimap * from md.quote fixed '600000.SH' offset 5 in (1, 2, 3) where price > 0 latency(100)",
    "show hierarchy szShowName from [md-sh2].quote expand ([md-sh2].quote/day, [md-sh2].quote/minute), rd.SE "
    "lang 'zh-cn'",
    "show tables * from md",
    "show databases",
    "update userdb.watchlist fixed '{_UserID}' set ZelkCode=ZelkCode, _rowLineFlag=Overline",
    "update userdb.watchlist fixed 'a'/'b' move (1, 2) to 5",
    "insert u.t fixed 'x' set ZelkCode(327763|64)=ZelkCode, c=d to ListRow",
    "append userdb.notes fixed 'k' set text='hello', at=20240101",
    "delete userdb.notes fixed 'k' set id=3",
    "reflash userdb.notes set a=b",
    "clear userdb.notes fixed 'k'",
    "'600000.SH' offset 3 in (1, 2)",
    "select * from [BSNEWS].custom_news/.../content where x = $1.close and y = $code and z in $$2",
    "select * from t where not (a = 1 and b = 2) or c in (select code from u where d = 'x' order by e)",
    "select * join md.a, md.b, md.c on a.x = b.x and b.y = c.y where a.z = 1",
    "select * union md.t1, md.t2 union_collect (1, 2)",
    "select row start with code = '600000.SH' limit 5 * from md.quote",
    "select top 10 * from md.quote search 'bank' latency(5 S)",
    "qselect * from md.quote collect (tree * from a.b expand all) where _date = 1",
    "select * from md.quote collect 'x' offset 3 cycle in (1, 2) where price !> 5 and vol !< 1",
};

// Worked out from the array, so it follows when statements are added or removed. This needs the
// array itself, since a pointer to it would lose the length; with 8-byte pointers, three entries
// would give 24 / 8 = 3.
inline constexpr size_t kPageQueryCount = sizeof(kPageQueries) / sizeof(kPageQueries[0]);

}  // namespace zsql_corpus
