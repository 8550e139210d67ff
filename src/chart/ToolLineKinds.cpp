/*
 * Builds the fixed table of drawing-tool kinds and looks kinds up by id. The table is made once,
 * on first use, in two passes: every kind is first added with its group, name, anchor count, flags
 * and option letters, and then some kinds get a list of default line parameters. The second pass
 * finds its kinds by id, so a kind must be added before its parameters are set. Parameters are
 * described by parallel lists and by ranges of 1-based positions. Callers receive the table as
 * constant data that stays in place until the program ends.
 */
#include "chart/ToolLineKinds.h"

#include <initializer_list>
#include <string_view>

namespace chart {
namespace {

// "①" to "⑩" for 1 to 10, plain digits from 11 on.
std::string Numbered(std::string_view prefix, int n) {
    // Entry n - 1 holds the sign for n, so the range test must come before the lookup.
    static const char* const kCircled[10] = {"①", "②", "③", "④", "⑤", "⑥", "⑦", "⑧", "⑨", "⑩"};
    std::string out(prefix);
    out += n >= 1 && n <= 10 ? std::string(kCircled[n - 1]) : std::to_string(n);
    return out;
}

// Both ends are included and the direction follows their order: 8 to 1 gives ⑧ down to ①, and
// equal ends give one name.
void AddNumbered(std::vector<std::string>& names, std::string_view prefix, int from, int to) {
    if (from <= to)
        for (int i = from; i <= to; ++i) names.push_back(Numbered(prefix, i));
    else
        for (int i = from; i >= to; --i) names.push_back(Numbered(prefix, i));
}

struct Range {
    int from = 0, to = -1;  // 1-based, inclusive; empty when to < from
    bool has(int i) const { return i >= from && i <= to; }
};
// Its end lies before its start, so has is false for every position.
constexpr Range kNone{1, 0};
// Sixteen is the longest parameter list below. Shorter lists can use it too, because only
// positions that exist are tested.
constexpr Range kAll{1, 16};

// The number of values sets the number of parameters. Names match them by position, shown and
// width are the positions that get those settings, and cells gives a range of positions its cell
// value.
struct ParamSpec {
    std::vector<double> values;
    std::vector<std::string> names;
    std::vector<Range> shown;
    std::vector<Range> width;
    std::vector<std::pair<Range, int8_t>> cells;
};

ToolLineKind Kind(int32_t id, const char* group, const char* name, int32_t anchors, int32_t flags,
                  std::string_view options) {
    ToolLineKind k;
    k.id = id;
    k.group = group;
    k.name = name;
    k.anchors = anchors;
    k.flags = flags;
    // Slot 7 repeats the anchor count; the letters below switch on other slots, so no letter can
    // overwrite it.
    k.cOption[7] = int8_t(anchors);
    // Each letter turns on one slot, in whatever order they come, and an unknown letter is
    // ignored: "SEV" sets slots 2, 3 and 9.
    for (char c : options) {
        switch (c) {
        case 'F': k.cOption[0] = 1; break;
        case 'S': k.cOption[2] = 1; break;
        case 'E': k.cOption[3] = 1; break;
        case 'X': k.cOption[4] = 1; break;
        case 'P': k.cOption[8] = 1; break;
        case 'V': k.cOption[9] = 1; break;
        case 'L': k.cOption[10] = 1; break;
        case 'N': k.cOption[12] = 1; break;
        case 'R': k.cOption[13] = 1; break;
        default: break;
        }
    }
    return k;
}

// Appends to the kind's parameters, so a second call for the same kind would add another set
// instead of replacing the first. The id must already be set, as it is tested below.
void SetParams(ToolLineKind& k, const ParamSpec& spec) {
    for (size_t i = 0; i < spec.values.size(); ++i) {
        // Ranges count from 1, the vectors from 0.
        int line = int(i) + 1;
        ToolLineParamDefault p;
        p.name = i < spec.names.size() ? spec.names[i] : std::string();
        p.value = spec.values[i];
        p.lineSet.lColor = kToolLineRed;
        for (const Range& r : spec.shown)
            if (r.has(line)) p.lineSet.cShow = 1;
        for (const Range& r : spec.width)
            if (r.has(line)) p.lineSet.cWidth = 1;
        // There is no early exit, so where ranges overlap the last matching one gives the cell.
        for (const auto& [r, cell] : spec.cells)
            if (r.has(line)) p.cell = cell;
        // For these two kinds alone, positions 8 to 10 also get cSpare.
        if ((k.id == 122 || k.id == 124) && line >= 8 && line <= 10) p.lineSet.cSpare = 1;
        k.params.push_back(std::move(p));
    }
}

// Fills up with zeros to the total: three values and a total of 8 give five zeros at the end. A
// head longer than the total would be cut.
std::vector<double> Padded(std::initializer_list<double> head, size_t total) {
    std::vector<double> v(head);
    v.resize(total, 0.0);
    return v;
}

std::vector<std::string> Names(std::initializer_list<std::string> head, std::string_view prefix = {},
                               int from = 1, int to = 0) {
    std::vector<std::string> v(head);
    // The prefix alone decides whether numbers are added. The default range 1 to 0 is not empty
    // for AddNumbered, which would count down and add two names.
    if (!prefix.empty()) AddNumbered(v, prefix, from, to);
    return v;
}

std::vector<ToolLineKind> BuildTable() {
    std::vector<ToolLineKind> t;
    t.push_back(Kind(11, "直线", "直线", 2, 0x105, "SEXV"));
    t.push_back(Kind(12, "直线", "射线", 2, 0x104, "SEXV"));
    t.push_back(Kind(13, "直线", "线段", 2, 0x100, "SEXV"));
    t.push_back(Kind(14, "直线", "水平线", 2, 0x185, "SEV"));
    t.push_back(Kind(15, "直线", "垂直线", 2, 0x185, "SEV"));
    t.push_back(Kind(161, "标记", "上箭头", 1, 0x100, ""));
    t.push_back(Kind(162, "标记", "下箭头", 1, 0x100, ""));
    t.push_back(Kind(163, "标记", "标号", 2, 0x100, ""));
    t.push_back(Kind(166, "标记", "文字", 2, 0x100, ""));
    t.push_back(Kind(168, "标记", "日期标记", 2, 0x100, ""));
    t.push_back(Kind(169, "标记", "数据标记", 2, 0x100, ""));
    t.push_back(Kind(170, "标记", "参考线", 1, 0x100, "R"));
    t.push_back(Kind(61, "水平分割", "黄金分割", 2, 0x20000185, "SEPVL"));
    t.push_back(Kind(62, "水平分割", "等距水平平行线", 2, 0x20000185, "SEVL"));
    t.push_back(Kind(63, "水平分割", "对数水平平行线", 2, 0x20000185, "SEVL"));
    t.push_back(Kind(65, "水平分割", "踏浪线", 3, 0x84, "SEPV"));
    t.push_back(Kind(41, "时间周期", "费波纳奇周期", 2, 0x1C5, "SEL"));
    t.push_back(Kind(42, "时间周期", "等距时间周期线", 2, 0x1C5, "SEL"));
    t.push_back(Kind(43, "时间周期", "自设时间周期线", 2, 0x1C5, "SEL"));
    t.push_back(Kind(44, "时间周期", "螺旋周期", 2, 0x1C5, "SEL"));
    t.push_back(Kind(46, "时间周期", "时间黄金分割", 2, 0x185, "SEL"));
    t.push_back(Kind(31, "角度线", "自由江恩角度线", 2, 0x400001A4, "EXVNLF"));
    t.push_back(Kind(36, "角度线", "阻速线", 2, 0x184, "EXV"));
    t.push_back(Kind(52, "平行分割线", "平行股票箱", 3, 0x105, "SEL"));
    t.push_back(Kind(53, "平行分割线", "江恩网格", 2, 0x105, "SE"));
    t.push_back(Kind(54, "平行分割线", "安德鲁斯中数轨道", 3, 0x105, "X"));
    t.push_back(Kind(51, "平行分割线", "平行通道分割线", 3, 0x105, "SEXL"));
    t.push_back(Kind(141, "回归线", "线性回归通道", 2, 0x104, "SEX"));
    t.push_back(Kind(145, "回归线", "上升通道", 2, 0x104, "SEX"));
    t.push_back(Kind(146, "回归线", "下降通道", 2, 0x104, "SEX"));
    t.push_back(Kind(81, "测量工具", "幅度尺", 2, 0x60000100, "LF"));
    t.push_back(Kind(82, "测量工具", "时间尺", 2, 0x60000100, ""));
    t.push_back(Kind(83, "测量工具", "时空尺", 2, 0x60000100, "LF"));
    t.push_back(Kind(84, "测量工具", "区域统计标记", 2, 0x60000100, "F"));
    t.push_back(Kind(85, "测量工具", "时间对称线", 2, 0x60000100, ""));
    t.push_back(Kind(86, "测量工具", "幅度对称线", 2, 0x60000100, ""));
    t.push_back(Kind(87, "测量工具", "角度对称线", 2, 0x60000100, ""));
    t.push_back(Kind(88, "测量工具", "时空关系", 2, 0x60000180, "V"));
    t.push_back(Kind(89, "测量工具", "时空圆", 2, 0x60000100, "F"));
    t.push_back(Kind(121, "作图形状", "圆形", 2, 0x60000100, "LF"));
    t.push_back(Kind(122, "作图形状", "宏汇圆", 2, 0x60000100, "LF"));
    t.push_back(Kind(123, "作图形状", "矩形", 2, 0x60000100, "LF"));
    t.push_back(Kind(124, "作图形状", "宏汇矩形", 2, 0x60000100, "LF"));
    t.push_back(Kind(125, "作图形状", "圆角矩形", 2, 0x60000100, "LF"));
    t.push_back(Kind(127, "作图形状", "三角形", 3, 0x60000100, "F"));
    t.push_back(Kind(128, "作图形状", "平行四边形", 3, 0x60000100, "F"));
    // The ids follow from the number of points: 3 gives 180 and 9 gives 186, each with as many
    // anchors as points.
    for (int n = 3; n <= 9; ++n)
        t.push_back(Kind(177 + n, "形态", (std::to_string(n) + "点形态").c_str(), n, 0x140, "PV"));

    // The reference points into the vector, so nothing may be added to t while one is in use. An
    // id not in the table yields the first entry, so each id used below has to be among those
    // added above.
    auto at = [&t](int32_t id) -> ToolLineKind& {
        for (auto& k : t)
            if (k.id == id) return k;
        return t.front();
    };
    // Sixteen names, the upper ones counting down from ⑧ to ① and the lower ones up from ① to ⑧,
    // so the two ① lines meet at positions 8 and 9.
    const std::vector<std::string> upDown = [] {
        std::vector<std::string> v;
        AddNumbered(v, "上分割线", 8, 1);
        AddNumbered(v, "下分割线", 1, 8);
        return v;
    }();

    // Sixteen parameters: the seven given ratios are shown, positions 1 to 10 get a width, and the
    // nine zeros at the end stay hidden.
    SetParams(at(61), {Padded({0, 0.191, 0.382, 0.5, 0.618, 0.809, 1}, 16), Names({}, "分割线", 1, 16),
                       {{1, 7}}, {{1, 10}}, {{kAll, 1}}});
    SetParams(at(62), {Padded({0, 0.382, 0.618, 0.809, 1}, 16), upDown, {kAll}, {kAll}, {{kAll, 2}}});
    SetParams(at(63), {Padded({0.382, 0.618, 0.809, 1}, 16), upDown, {kAll}, {kAll}, {{kAll, 2}}});
    SetParams(at(65), {Padded({0.382, 0.618, 1, 1.618, 2.618, 4.236}, 8), Names({}, "踏浪线", 1, 8), {{1, 7}},
                       {kAll}, {{kAll, 1}}});
    SetParams(at(43), {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, Names({}, "时间", 1, 16),
                       {{1, 7}}, {{1, 10}}, {{kAll, 1}}});
    SetParams(at(46), {Padded({0.191, 0.382, 0.5, 0.618, 0.809, 1.191, 1.382, 1.5, 1.618, 1.809, 2}, 16),
                       Names({}, "分割线", 1, 16), {{1, 10}}, {{1, 10}}, {{kAll, 1}}});
    SetParams(at(31), {Padded({82.5, 75, 71.5, 63.75, 26.25, 18.25, 15, 7.25}, 16), Names({}, "角度线", 1, 16),
                       {{1, 8}}, {{1, 10}}, {{kAll, 1}}});
    SetParams(at(36), {Padded({0.382, 0.618, 0.809, 1}, 8), Names({}, "阻速线", 1, 8), {{1, 3}}, {kAll},
                       {{kAll, 1}}});
    SetParams(at(54), {Padded({0.75, 0.5, 0.25}, 8), Names({}, "分割线", 1, 8), {kNone}, {{8, 8}}, {{kAll, 1}}});
    SetParams(at(51), {Padded({0.5, 0.191, 0.382, 0.618, 0.809}, 16), Names({}, "分割线", 1, 16), {kNone},
                       {{8, 10}}, {{kAll, 1}}});
    // Three named lines and nine numbered ones match the twelve values, so "回归分割线①" is position 4
    // with 0.618. The cells are 0 for the first line, 2 for the next two and 1 for the rest.
    SetParams(at(141), {{0, 0, 0, 0.618, 0.5, 0.191, 0.382, 0.5, 0.618, 0.809, 0, 0},
                        Names({"线性回归线", "回归通道上线", "回归通道下线"}, "回归分割线", 1, 9), {{1, 3}},
                        {{1, 3}, {8, 10}}, {{{1, 1}, 0}, {{2, 3}, 2}, {{4, 12}, 1}}});
    SetParams(at(145), {{0, 0, 0, 0.618, 0.5, 0.191, 0.382, 0.5, 0.618},
                        Names({"通道定位线", "通道上线"}, "分割线", 1, 7), {kNone}, {{8, 9}},
                        {{{1, 2}, 0}, {{3, 9}, 1}}});
    // Two named lines and nine numbered ones make eleven, two more than for 145, and the cell
    // range ends at 11 to match.
    SetParams(at(146), {{0, 0, 0, 0.618, 0.5, 0.191, 0.382, 0.5, 0.618, 0.809, 0},
                        Names({"通道定位线", "通道下线"}, "分割线", 1, 9), {kNone}, {{8, 10}},
                        {{{1, 2}, 0}, {{3, 11}, 1}}});
    SetParams(at(81), {Padded({0.191, 0.382, 0.5, 0.618, 0.809}, 12), Names({}, "分割线", 1, 12), {kNone},
                       {{1, 5}}, {{kAll, 1}}});
    SetParams(at(82), {{2}, {"时间指示"}, {kNone}, {kNone}, {{kAll, 0}}});
    SetParams(at(85), {{2}, {"时间指示"}, {kNone}, {kNone}, {{kAll, 0}}});
    SetParams(at(88), {Padded({0.382, 0.618, 1.618, 2.618, 4.236}, 10), Names({}, "比例", 1, 10), {{1, 5}},
                       {{1, 5}}, {{kAll, 1}}});
    SetParams(at(89), {Padded({0, 0, 0.618, 1.618, 2.618, 4.236}, 10), Names({}, "比例", 1, 10), {{1, 5}},
                       {{1, 5}}, {{kAll, 1}}});
    SetParams(at(121), {{2}, {"圆形"}, {kNone}, {kNone}, {{kAll, 0}}});
    // Numbering starts at 2 because the named circle takes position 1, so each number equals its
    // position; 11 and 12 appear as plain digits.
    SetParams(at(122), {Padded({0, 0.191, 0.382, 0.5, 0.618, 0.809}, 12), Names({"定位圆"}, "分割圆", 2, 12),
                        {{1, 7}}, {{1, 10}}, {{{1, 1}, 0}, {{2, 12}, 1}}});
    SetParams(at(124), {Padded({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, 12), Names({}, "分割矩形", 1, 12), {{1, 7}},
                        {{1, 10}}, {{kAll, 1}}});
    return t;
}

}  // namespace

// The static is initialised once even when several threads make the first call, and it is not
// changed afterwards, so references and pointers into it stay valid.
const std::vector<ToolLineKind>& ToolLineKindTable() {
    static const std::vector<ToolLineKind> table = BuildTable();
    return table;
}

// Scans the table in order and answers null for an unknown id, so callers must test the result.
const ToolLineKind* FindToolLineKind(int32_t id) {
    for (const auto& k : ToolLineKindTable())
        if (k.id == id) return &k;
    return nullptr;
}

}  // namespace chart
