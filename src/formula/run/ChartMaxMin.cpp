// The value range of a run's outputs over the visible window.

#include <algorithm>
#include <cmath>

#include "formula/HHMarkOutput.h"
#include "formula/LineObjectParam.h"
#include "formula/Operators.h"
#include "formula/run/RunFormula.h"

namespace formula {

namespace {

// Bits of a line's nFlags. Either of the first two keeps a line in the range even when it is not
// drawn; kFirstValue lets the line's dFirstValue start the range.
constexpr int32_t kShowMax = 0x100000;
constexpr int32_t kShowMin = 0x200000;
constexpr int32_t kFirstValue = 0x1000000;
// Both heights are in pixels and are turned into value units through the pane height and the range
// built so far.
constexpr int kMarkTextPixels = 16;
constexpr double kTextPixels = 12;

// Filters out the marker values that share the arrays with real data. Letting one through would
// stretch the axis to the marker.
bool Counted(double v) {
    return v != kInvalidValue && v != kMaxDisplayValue && v != kMinDisplayValue;
}

// The y range being built, with the window it is built for.
class Range {
  public:
    // Copies the window once but refers to the record's ScaleYMaxMin, so widening writes straight
    // into the record. chartRgn must be set before this runs.
    explicit Range(originalData& data) : d_(data), y_(data.ScaleYMaxMin) {
        begin_ = data.chartRgn.nBegin;
        end_ = data.chartRgn.nEnd;
    }
    // The state lives in the record, not here, so AddPlugIn can also mark the range as started by
    // setting the flag itself.
    bool Started() const { return d_.nCalcMaxMinFlag != 0; }
    // Both ends are inclusive; after extends only the right one, for outputs that may reach past
    // the last visible item.
    bool InWindow(int i, int after = 0) const { return i >= begin_ && i <= end_ + after; }
    int Begin() const { return begin_; }
    int End() const { return end_; }

    // Takes v unchecked, so callers filter with Counted first. Without keep, the index fields hold
    // whatever they held before.
    void Start(double v, int index, bool keep) {
        y_.dMax = y_.dMin = v;
        d_.nCalcMaxMinFlag = 1;
        if (keep) y_.nMaxIndex = y_.nMinIndex = index;
    }
    // Starts the range with v or widens it; index kept when asked.
    void Add(double v, int index = 0, bool keep = false) {
        if (!Counted(v)) return;
        if (!Started()) {
            Start(v, index, keep);
            return;
        }
        if (v > y_.dMax) {
            y_.dMax = v;
            if (keep) y_.nMaxIndex = index;
        } else if (v < y_.dMin) {
            y_.dMin = v;
            if (keep) y_.nMinIndex = index;
        }
    }
    // Unlike Add, AddMax and AddMin test neither Started nor Counted. Call them only on a started
    // range with a value that has been filtered.
    void AddMax(double v, int index, bool keep) {
        if (v > y_.dMax) {
            y_.dMax = v;
            if (keep) y_.nMaxIndex = index;
        }
    }
    void AddMin(double v, int index, bool keep) {
        if (v < y_.dMin) {
            y_.dMin = v;
            if (keep) y_.nMinIndex = index;
        }
    }
    chartGraphicMaxMin& Y() { return y_; }
    originalData& Data() { return d_; }

  private:
    originalData& d_;
    chartGraphicMaxMin& y_;
    int begin_ = 0, end_ = -1;
};

// Tracks two ranges at once: the line's own extremes in out and the shared range in r. The limit
// of 16 matches the size of Prop.lines, which nLine indexes.
void AddBaseLine(Range& r, tagMarkOutput& out) {
    BaseLineDefine& line = out.Data.BaseLine;
    originalData& d = r.Data();
    if (line.pValues == nullptr || line.nEnd < 0 || line.nLine < 0 || line.nLine >= 16) return;
    const auto* param = static_cast<const analysis_Paramete*>(d.pParam);
    int32_t flags = d.Prop.lines[line.nLine].nFlags;
    bool drawn = param != nullptr && param->js_Param.b_DrawFlag[line.nLine] == 1 &&
                 (param->hx_Def.lineMask[line.nLine] & (1 | 8)) == 0;
    // A hidden line still counts when its maximum or minimum is to be shown. Without pParam the
    // line is treated as not drawn, so only those flags can admit it.
    if (!drawn && (flags & (kShowMax | kShowMin)) == 0) return;
    bool volume = param != nullptr && param->hx_Def.lineType[0] == 9;
    // pValues is indexed by the item number itself, hence the clamp at 0. A window of 50 to 120
    // and a line of 60 to 100 give 60 to 100.
    int begin = std::max({r.Begin(), line.nBegin, 0});
    int end = std::min(r.End(), line.nEnd);
    // The first value takes part only when item 0 is visible and no earlier output has started the
    // range.
    if (begin == 0 && (flags & kFirstValue) != 0 && line.dFirstValue != kInvalidValue && !r.Started()) {
        r.Start(line.dFirstValue, 0, true);
        out.dMax = out.dMin = line.dFirstValue;
    }
    bool first = true;
    for (int i = begin; i <= end; ++i) {
        double v = line.pValues[i];
        if (!Counted(v)) continue;
        if (!r.Started()) {
            // When this line starts the range and volume is set, the minimum goes to 0, so a first
            // value of 500 gives 0 to 500.
            r.Start(v, i, true);
            if (volume) r.Y().dMin = 0;
        }
        if (first) {
            first = false;
            out.dMax = out.dMin = v;
            out.nMaxIndex = out.nMinIndex = i;
            if (volume) out.dMin = 0;
            r.Add(v, i, true);
        }
        // Only a value that widens the line's own range is offered to the shared one: after 5 and
        // 7, a 6 is passed over.
        if (v > out.dMax) {
            out.dMax = v;
            out.nMaxIndex = i;
            r.AddMax(v, i, true);
        } else if (v < out.dMin) {
            out.dMin = v;
            out.nMinIndex = i;
            r.AddMin(v, i, true);
        }
    }
}

// Items whose price stands for a text: the minimum leaves room for a 12-pixel line below it.
template <typename Item>
void AddTexts(Range& r, const Item* items, int count) {
    const chartGraphicRegion& rgn = r.Data().chartRgn;
    // Converts the text height to value units: a range of 100 to 200 on a pane 240 high gives 12 *
    // 100 / 240 = 5, so a text at 102 lowers the minimum to 97. It is computed once, so texts that
    // widen the range do not enlarge the room for later ones. Before the range has started, no
    // room is added.
    double span = r.Started() && rgn.dHeight != 0 ? std::fabs(kTextPixels * (r.Y().dMax - r.Y().dMin) / rgn.dHeight) : 0;
    for (int k = 0; items != nullptr && k < count; ++k) {
        double v = items[k].dPrice;
        if (!r.InWindow(items[k].nIndex) || !Counted(v)) continue;
        if (!r.Started()) r.Start(v, 0, false);
        r.Y().dMin = std::min(r.Y().dMin, v - span);
        r.Y().dMax = std::max(r.Y().dMax, v);
    }
}

void AddMarks(Range& r, const MarkMarkDefine& marks) {
    const chartGraphicRegion& rgn = r.Data().chartRgn;
    for (int k = 0; marks.pItems != nullptr && k < marks.nCount; ++k) {
        const tagMarkMark& m = marks.pItems[k];
        // Marks up to ten items past the right end of the window still count.
        if (!r.InWindow(m.nIndex, 10) || !Counted(m.dPrice)) continue;
        if (m.nIcon != 0) r.Add(m.dPrice);
        // Placing the text needs a scale, so a text cannot start the range; only a mark with an
        // icon can.
        if (m.pText == nullptr || !r.Started()) continue;
        // Read again for each mark, because the marks before it may have widened the range.
        double height = r.Y().dMax - r.Y().dMin;
        if (height == 0 || rgn.dHeight == 0) continue;
        // Each mark leaves room for its own text below its price.
        double row = rgn.dY + rgn.dHeight - (m.dPrice - r.Y().dMin) * rgn.dHeight / height;
        row += kMarkTextPixels + m.nOffset;
        r.Add(r.Y().dMin + (rgn.dY + rgn.dHeight - row) * height / rgn.dHeight);
    }
}

void AddKLine(Range& r, const KLineDefine& k) {
    if (k.pHigh == nullptr || k.pLow == nullptr) return;
    int begin = std::max(k.nBegin, r.Begin()), end = std::min(k.nEnd, r.End());
    bool reversed = false, found = false;
    for (int i = std::max(begin, 0); i <= end; ++i) {
        double high = k.pHigh[i], low = k.pLow[i];
        if (!Counted(high) || !Counted(low)) continue;
        if (!found) {
            found = true;
            // The first counted item decides for the whole series. If both its prices are
            // negative, high and low swap roles: high -12 and low -10 give lo -12 and hi -10.
            reversed = low < 0 && high < 0;
        }
        double lo = reversed ? high : low, hi = reversed ? low : high;
        if (!r.Started()) {
            r.Start(lo, i, true);
            // Start sets both ends to lo, so the upper end has to be put right before the range is
            // used.
            r.Y().dMax = hi;
        }
        r.AddMin(lo, i, true);
        r.AddMax(hi, i, true);
    }
}

void AddFill(Range& r, const MarkFillDefine& f) {
    if (f.pItems == nullptr) return;
    int s = std::max(r.Begin(), 0);
    bool touches = (s >= f.nBegin && s <= f.nEnd) || (r.End() + 10 >= f.nBegin && r.End() + 10 <= f.nEnd);
    if (!touches) return;
    for (int i = std::max(s, f.nBegin); i <= f.nEnd; ++i) {
        // An item whose crFill is 0 adds neither of its two prices.
        if (f.pItems[i].crFill == 0) continue;
        r.Add(f.pItems[i].dPrice1);
        r.Add(f.pItems[i].dPrice2);
    }
}

// Lets the plug-in measure its own data. Bit 1 of the result says max and min are filled; a result
// of exactly 2 says the box is. A result of 3 counts as a value range and its box is ignored.
void AddPlugIn(Range& r, const ExtDrawDataDefine& ext) {
    if (ext.pData == nullptr || ext.CalcMaxMin == nullptr) return;
    using Calc = int32_t (*)(void*, int32_t, int32_t, double*, double*, MapBox*);
    originalData& d = r.Data();
    double max = kInvalidValue, min = kInvalidValue;
    MapBox box;
    // The stored pointer must really have the Calc signature, since the cast removes any check by
    // the compiler.
    int32_t result = reinterpret_cast<Calc>(ext.CalcMaxMin)(ext.pData, r.Begin(), r.End(), &max, &min, &box);
    if ((result & 1) != 0) {
        if (!r.Started()) {
            r.Y().dMax = max;
            r.Y().dMin = min;
        } else {
            r.Y().dMax = std::max(r.Y().dMax, max);
            r.Y().dMin = std::min(r.Y().dMin, min);
        }
        // The result is odd here and so never 0, which keeps Started true for the outputs that
        // follow.
        d.nCalcMaxMinFlag = result;
    } else if (result == 2) {
        MapBox& into = d.ScaleMapViewBox.box;
        // The first box of a calculation replaces the one left from the last; later boxes are
        // merged so that the result encloses them all.
        if (!d.bCalcMapViewBoxFlag) {
            into = box;
            d.bCalcMapViewBoxFlag = true;
        } else {
            into.dLeft = std::min(into.dLeft, box.dLeft);
            into.dTop = std::min(into.dTop, box.dTop);
            into.dRight = std::max(into.dRight, box.dRight);
            into.dBottom = std::max(into.dBottom, box.dBottom);
        }
    }
}

// Needs its own started flag because nCalcMaxMinFlag belongs to the y range. Items are read from 0
// rather than from the window's start, and if none counts, the limits stay at kInvalidValue.
void AddScaleX(originalData& d) {
    const scaleXData* x = d.pScaleX;
    if (x == nullptr || x->nScaleXItems != 1 || x->pdData == nullptr) return;
    chartGraphicMaxMin& range = d.ScaleXMaxMin;
    bool started = false;
    for (int i = 0; i <= x->nEnd && i < x->nSize; ++i) {
        double v = x->pdData[i];
        if (!Counted(v)) continue;
        if (!started) {
            started = true;
            range.dMax = range.dMin = v;
            range.nMaxIndex = range.nMinIndex = i;
        } else if (v > range.dMax) {
            range.dMax = v;
            range.nMaxIndex = i;
        } else if (v < range.dMin) {
            range.dMin = v;
            range.nMinIndex = i;
        }
    }
}

}  // namespace

// Walks the outputs in order and lets each widen the y range by its type. The order matters: texts
// and marks turn pixels into values with the range built by the outputs before them. The result is
// true even when nothing counted; nCalcMaxMinFlag is then still 0.
bool CalcChartMaxMin(originalData& data) {
    // The record is kept between runs, so old flags and limits must go before the first output is
    // added.
    data.nCalcMaxMinFlag = 0;
    data.bCalcMapViewBoxFlag = false;
    data.ScaleYMaxMin.dMax = data.ScaleYMaxMin.dMin = kInvalidValue;
    data.ScaleXMaxMin.dMax = data.ScaleXMaxMin.dMin = kInvalidValue;
    Range r(data);
    for (int n = 0; data.pOutputs != nullptr && n < data.nOutputs; ++n) {
        tagMarkOutput& out = data.pOutputs[n];
        OutputDefine& o = out.Data;
        switch (out.nType) {
            case 0:
                AddBaseLine(r, out);
                break;
            case 1:
            case 2:
            case 3: {
                // Only type 1 records which item holds an extreme; types 2 and 3 change the limits
                // alone.
                bool keep = out.nType == 1;
                int count = out.nType == 1 ? o.StickLine.nCount
                            : out.nType == 2 ? o.StickLine3D.nCount
                                             : o.PolyStickLine.nCount;
                for (int k = 0; k < count; ++k) {
                    int index;
                    double p1, p2;
                    if (out.nType == 3) {
                        const tagMarkPolyStickLineDefine& item = o.PolyStickLine.pItems[k];
                        index = item.nIndex, p1 = item.dPrice1, p2 = item.dPrice2;
                    } else {
                        const tagMarkStickLineDefine& item =
                            out.nType == 1 ? o.StickLine.pItems[k] : o.StickLine3D.pItems[k];
                        index = item.nIndex, p1 = item.dPrice1, p2 = item.dPrice2;
                    }
                    // An uncounted first price drops the whole item, while an uncounted second
                    // price is dropped alone inside Add.
                    if (!r.InWindow(index) || !Counted(p1)) continue;
                    r.Add(p1, index, keep);
                    r.Add(p2, index, keep);
                }
                break;
            }
            case 5:
                if (o.HoriLine.nNoLocate == 1) break;
                for (int k = 0; k < o.HoriLine.nCount; ++k) {
                    const tagMarkHoriLine& h = o.HoriLine.pItems[k];
                    // A line from 0 to -1 counts wherever the window stands.
                    if (r.InWindow(h.nBegin) || (h.nBegin == 0 && h.nEnd == -1)) r.Add(h.dPrice);
                }
                break;
            case 6:
                AddTexts(r, o.Text.pItems, o.Text.nCount);
                break;
            case 14:
                AddTexts(r, o.Number.pItems, o.Number.nCount);
                break;
            case 15:
                AddTexts(r, o.DateTime.pItems, o.DateTime.nCount);
                break;
            case 10:
                AddMarks(r, o.Mark);
                break;
            case 12:
                for (int k = 0; k < o.Icon.nCount; ++k) {
                    const tagMarkIcon& icon = o.Icon.pItems[k];
                    // Icons with a cAlign of 3 or more do not affect the range.
                    if (r.InWindow(icon.nIndex, 1) && icon.cAlign < 3) r.Add(icon.dPrice);
                }
                break;
            case 13:
                for (int k = 0; k < o.Line.nCount; ++k) {
                    const tagMarkLine& line = o.Line.pItems[k];
                    // The two ends are judged separately, so a line that leaves the window adds
                    // only its visible end.
                    if (r.InWindow(line.nBegin)) r.Add(line.dBegin);
                    if (r.InWindow(line.nEnd)) r.Add(line.dEnd);
                }
                break;
            case 16:
                // A segment counts the points whose own item is in the window.
                for (int k = 0; k < o.PartLine.nCount; ++k) {
                    const tagMarkPartLine& part = o.PartLine.pItems[k];
                    // pValues starts at the segment's own nBegin. A segment of 100 to 110 in a
                    // window from 105 begins at pValues[5].
                    int from = std::max(part.nBegin, r.Begin()), to = std::min(part.nEnd, r.End());
                    for (int i = from; part.pValues != nullptr && i <= to; ++i) r.Add(part.pValues[i - part.nBegin]);
                }
                break;
            case 17:
                for (int k = 0; k < o.PolyLine.nCount; ++k) {
                    const tagMarkPolyLine& poly = o.PolyLine.pItems[k];
                    for (int p = 0; p < poly.nPoints; ++p)
                        if (r.InWindow(poly.pIndexes[p])) r.Add(poly.pValues[p]);
                }
                break;
            case 18:
                AddFill(r, o.Fill);
                break;
            case 19:
                AddKLine(r, o.KLine);
                break;
            case 22:
                for (int k = 0; k < o.SDB.nCount; ++k) {
                    const tagMarkSDB& m = o.SDB.pItems[k];
                    if (r.InWindow(m.nIndex, 1)) r.Add(m.dPrice);
                }
                break;
            // These types add nothing to the range. They must be listed, or the default branch
            // would read them as plug-in data.
            case 4:
            case 7:
            case 8:
            case 9:
            case 11:
            case 20:
            case 21:
            case 23:
            case 24:
            case 25:
                break;
            // Every type not listed above is handled as a plug-in drawing, so a new built-in type
            // needs its own case.
            default:
                AddPlugIn(r, o.ExtDraw);
                break;
        }
    }
    AddScaleX(data);
    return true;
}

}  // namespace formula
