// The formulas of the panes a chart makes by name, and the default statistics-box formula.
#include "chart/BuiltinFormulas.h"

#include "chart/ChartText.h"

namespace chart {

namespace {

// Adjacent literals join into one string, so a statement ends where its text has "\n", and the
// long lines without it run on into the next literal. The candle sticks test MATCH>=OPEN and
// MATCH<OPEN, so an item with equal values takes the COLORShine pair. The title groups test >, <
// and == against REF(Match,1), so one of each three applies: with 10 before and 10.5 now, the
// colorup lines show a change of 0.50. Change the three conditions together, or a value shows
// twice or not at all.
const char* const kMain =
    "INPUT:M1(5,1,100,2), M2(10,1,100,2), M3(30,1,100,2);\n"
    "formulaType:main;\n"
    "//ReadSDB: D2:=SDB(’select _Date, Match from md.quote/day fixed ‘399001.SZ|S’ where "
    "_date>19010101’),SCaleX('_Date');\n"
    "//ReadSDB: D3:=SDB('qSelect Date, ExdividendInfo, ExdividendFactor from fq.quote/info fixed "
    "'{ZelkCode}'’),SCaleX('Date');\n"
    "收盘价:MATCH, NoDraw, FixedPos;                   // 十字光标定位\n"
    "最高价:HIGH, NoDraw, ShowMax, FixedPos, colorUp;  // 显示可视区域最高大值\n"
    "最低价:LOW, NoDraw, ShowMin, FixedPos, colorDown; // 显示可视区域最高小值\n"
    "MA(MATCH, M1), COLOR1;\n"
    "MA(MATCH, M2), COLOR2;\n"
    "MA(MATCH, M3), COLOR3;\n"
    "STICKLINE(MATCH>=OPEN,HIGH,LOW,1,1), COLORShine;      // K线图阳线引线\n"
    "STICKLINE(MATCH>=OPEN,OPEN,MATCH,6,1),COLORShine;     // K线图阳线\n"
    "STICKLINE(MATCH<OPEN,HIGH,LOW,1,1), COLORShade;     // K线图阴线引线\n"
    "STICKLINE(MATCH<OPEN,OPEN,MATCH,6,0),COLORShade;    // K线图阴线\n"
    "//DRAWMARK(D3.Date,maxvalue,34,’’,D3.ExdividendInfo);// Tip除权分配方案\n"
    "//DrawMarkSDB(D3.Date, maxvalue, 34, 320, 120, ’qSelect Date, ExdividendInfo, ExdividendFactor from "
    "fq.quote/info fixed '{ZelkCode}' where Date>={Date}'), ALIGN1;\n"
    "title('｛',1, Key, '｝'), color3;\n"
    "title('', 1, TIME, 'R YYYY/MM/dd, 周EEEEE, HH:mm'), color5;\n"
    "title(' 收:’, Match>REF(Match,1), Match, 'up'), colorup;\n"
    "title(' 收:', Match<REF(Match,1), Match, 'down'), colordown;\n"
    "title(' 收:', Match==REF(Match,1), Match, ' '), colorhold;\n"
    "title(‘ 涨跌:’, Match>REF(Match,1), Match-ref(Match,1), ''), precision2, colorup;\n"
    "title(‘ 涨跌:’, Match<REF(Match,1), Match-ref(Match,1), ''), precision2, colordown;\n"
    "title(‘ 涨跌:’, Match==REF(Match,1), Match-ref(Match,1), ''), precision2, colorhold;\n"
    "title(‘ [’, Match>REF(Match,1), MarkUp(Match,1), ‘]’), colorup;\n"
    "title(‘ [’, Match<REF(Match,1), MarkUp(Match,1), ‘]’), colordown;\n"
    "title(‘ [’, Match==REF(Match,1), MarkUp(Match,1), ‘]’), colorhold;\n"
    "title(' 开:’, 1, Open, ''), color5;\n"
    "title(' 高:’, 1, High, ''), colorup;\n"
    "title(' 低:’, 1, Low,  ''), colordown;\n"
    "title(' 量:', 1, VOLUME, '%0.2W'), color6;\n"
    "title(' 金额:’, 1, Turnover, '%0.2W'), color6;";

// Each stick runs from 0 to VOLUME and is coloured by MATCH against the item before, not against
// OPEN as the main pane's candles are. The closing VOL output has noline and notext, so the
// visible bars come from the three STICKLINE calls.
const char* const kVol =
    "ScaleX: Time, Norm('TimeScale');\n"
    "STICKLINE(MATCH>REF(MATCH,1),0,VOLUME,2,0),COLORShine;\n"
    "STICKLINE(MATCH<REF(MATCH,1),0,VOLUME,2,0),COLORShade;\n"
    "STICKLINE(MATCH==REF(MATCH,1),0,VOLUME,2,0), COLORHold;\n"
    "VOL:volume, noline, notext, FixedPos, precision0;";

// RSV places MATCH within the low-high range of N items: with a low of 10, a high of 20 and MATCH
// at 15 it is 50. K smooths RSV and D smooths K, so the statements must keep this order. J
// exaggerates their gap: K 60 and D 50 give J 80.
const char* const kKdj =
    "formulaName:KDJ;\n"
    "INPUT:N(9,1,100,1,'随机指标周期'), M1(3,1,100,2,'K'), M2(3,1,100,1,'D');\n"
    "        RSV:=(MATCH-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\n"
    "        K:SMA(RSV,M1,1), color1, FixedPos;\n"
    "        D:SMA(K,M2,1), color2;\n"
    "J:3*K-2*D, color3, FixedPos;";

// DEA averages DIF, and the stick output doubles their distance: DIF 0.30 and DEA 0.20 give 0.20.
// DIF must therefore stand before the two lines that use it.
const char* const kMacd =
    "formulaName:MACD;\n"
    "INPUT:SHORT(12,2,200,2,'长周期'), LONG(26,2,200,2,'短周期'), MID(9,2,200,2,'移动平均周期');\n"
    "        DIF:EMA(MATCH,SHORT)-EMA(MATCH,LONG), precis4, color1;\n"
    "        DEA:EMA(DIF,MID), precis4, color2;\n"
    "        MACD:(DIF-DEA)*2,COLORSTICK, precis4, color3;";

// U and D split one SAR1 series into two coloured dot outputs. The side that does not apply gets
// DRAWNULL, and so do both when MATCH equals SAR1.
const char* const kSar =
    "formulaName:SAR;\n"
    "INPUT:N(20,1,100,1), M(200,1,1000,1);\n"
    "        SAR1:= SAR(N, M, MATCH, HIGH, LOW);\n"
    "        U:IF(MATCH>SAR1,SAR1,DRAWNULL),CIRCLEDOT,COLORUp;\n"
    "        D:IF(MATCH <SAR1,SAR1,DRAWNULL),CIRCLEDOT,COLORDown;\n"
    "        STICKLINE(MATCH>=OPEN,OPEN,MATCH,6,1),COLORUp;\n"
    "        STICKLINE(MATCH>=OPEN,LOW,OPEN,0,1),COLORUp;\n"
    "        STICKLINE(MATCH<OPEN,MATCH,OPEN,6,0),COLORDown;\n"
    "        STICKLINE(MATCH<OPEN,LOW,HIGH,0,0),COLORDown;";

// Statements are parted here by semicolons and spaces, with no line breaks at all. The closing
// price, the change and the percentage each come as three Stat entries with exclusive conditions,
// one per colour. The percentage is taken from the earlier value, so 11 after 10 gives +10.00,
// while the amplitude is taken from the low: a high of 12 over a low of 10 gives 20.
const char* const kStatBox =
    "StatBox:Begin('YYYY/MM/dd'), End('- YYYY/MM/dd'), Count('  (%d天)'), Foreground(ColorViewText), "
    "Background(ColorViewBackground), Border(ColorViewBorder), Size(230, 148), MarkColor(Colorff000044, "
    "Colorff0000ff);      Stat('前收:', 0, 1, 0, ref(match,-1), ''), colorHold;      Stat('开盘:', 0, 1, 0, "
    "open, ''), color3;      Stat('最高:', 0, 1, 1, HHV(high,0), ''), colorUp, fixedPos;      Stat('最低:', "
    "0, 1, 1, LLV(low,0), ''), colorDown, fixedPos;      Stat(‘金额:’, 0, 1, 1, sum(Turnover,0), '%0.2W');   "
    "   Stat(‘数量:’, 0, 1, 1, sum(Volume, 0), '%0.2W');      Stat(‘收盘:’, 1, Match>Ref(Match,-1), 1, "
    "Match, ''), colorUp;      Stat(‘收盘:’, 1, Match<Ref(Match,-1), 1, Match, ''), colorDown;      "
    "Stat(‘收盘:’, 1, Match==Ref(Match,-1), 1, Match, ''), colorHold;      Stat(‘上涨:’, 1, "
    "Match>Ref(Match,-1), 1, Match - ref(match, -1), '  '), ColorUp;      Stat(‘下跌:’, 1, "
    "Match<Ref(Match,-1), 1, Match - ref(match, -1), '  '), ColorDown;      Stat(‘持平:’, 1, "
    "Match==Ref(Match,-1), 1, Match - ref(match, -1), '  '), ColorHold;      Stat(‘涨幅:’, 1, "
    "Match>Ref(Match,-1), 1, (Match - Ref(Match, -1))*100/Ref(Match, -1), '%+4.2f%'), ColorUp;      "
    "Stat(‘跌幅:’, 1, Match<Ref(Match,-1), 1, (Match - Ref(Match, -1))*100/Ref(Match, -1), '%+4.2f%'), "
    "ColorDown;      Stat(‘持平:’, 1, Match==Ref(Match,-1), 1, (Match - Ref(Match, -1))*100/Ref(Match, -1), "
    "'%+4.2f%'), ColorHold;      Stat(‘振幅:’, 1, 1, 1, (HHV(high, 0) - LLV(low,0))*100/LLV(low,0), '%'), "
    "color3;      Stat(‘涨:’, 1, 1, 1, count(match>ref(match,1), 0), ''), ColorUp;      Stat(‘跌:’, 1, 1, 1, "
    "count(match<ref(match,1), 0), ''), ColorDown;      Stat(‘平:’, 1, 1, 1, count(match==ref(match,1), 0), "
    "''), ColorHold;";

}  // namespace

// The result points at a string literal, so it stays valid for the whole run and the caller must
// not free it.
const char* BuiltinFormula(std::string_view name) {
    // The array is built anew on every call, but it holds only pointers to the literals above, so
    // a returned formula outlives it. A new built-in pane needs its constant and a row here.
    const std::pair<const char*, const char*> table[] = {
        {"main", kMain}, {"VOL", kVol}, {"KDJ", kKdj}, {"MACD", kMacd}, {"SAR", kSar}};
    // The whole name has to match apart from letter case: "macd" finds kMacd, "MACD2" finds
    // nothing.
    for (const auto& [key, formula] : table)
        if (EqualsNoCase(name, key)) return formula;
    return nullptr;
}

const char* BuiltinStatBoxFormula() {
    return kStatBox;
}

}  // namespace chart
