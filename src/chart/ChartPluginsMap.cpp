// The map plug-in: regions of a map file coloured by a value per region name. The map is read through
// the engine's checked map reader; every record is walked by its full length and within the file.
#include <strings.h>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "chart/ChartPluginsImpl.h"
#include "chart/XChartViewColor.h"
#include "formula/HHMarkOutput.h"
#include "formula/originalData.h"
#include "formula/run/map/XChartMap.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"

namespace chart {

using platform::BezierPath;
using platform::Point;
using platform::Rect;
using namespace plugin;

namespace {

// Computes, scales and paints a map whose regions take colours from a value list. MapCalc
// allocates a MapData holding the map, the named values and their range. MapModifier then changes
// colours, size and label font on that same object, and the colour set depends on the range
// already being there. MapCalcMaxMin turns the shape boxes into the extent to show, and
// MapGraphic::drawRect paints the records through the view box it is handed. MapRelease ends the
// object's life. The colour indexes pair with map records by position, so the loops over records
// must keep the same order.
struct MapRegion {
    std::string name, text;
    double value = 0;
};

// Defaults stand for each modifier the formula leaves out. The colour set has no destructor of its
// own, so deleting this object without MapRelease would leak the list.
struct MapData {
    double mapSize = 0.8;
    std::vector<MapRegion> regions;
    double maximum = 0, minimum = 0;
    // One entry per map record, in record order, each an index into colours. While empty, every
    // shape is painted with fill.
    std::vector<int32_t> colourIndexes;  // empty: none
    ColourSet colours;
    int64_t border = 0xFF888888, fill = 0xFFEEEEEE, point = 0xFF0000FF, background = 0xFFEECCAA;
    formula::FontSpec labelFont = {};
    const formula::XChartMapData* map = nullptr;
};

const formula::ExtensionHelperTable* Table(const void* helpers) {
    return static_cast<const formula::ExtensionHelperTable*>(helpers);
}

// The length is capped at the field size because an identifier may fill chID with no terminating
// zero.
std::string RegionName(const formula::XChartMapData& map, int r) {
    const char* id = map.pIndex[r].chID;
    return std::string(id, strnlen(id, sizeof map.pIndex[r].chID));
}

// One record of the map: where it starts and its length, null past the end of the shapes.
struct Record {
    const uint8_t* bytes = nullptr;
    size_t length = 0;
};
// Type 1 records are a fixed 48 bytes. Others hold a 44-byte head, 4 bytes per part start and 16
// bytes per point, so 1 part and 5 points give 44 + 4 + 80 = 128. Callers add the length to their
// offset to reach the next record, and stop at a null one since nothing after it can be located.
Record RecordAt(const formula::XChartMapData& map, size_t offset) {
    if (!map.pShapes || offset >= map.nShapeBytes) return {};
    const size_t left = map.nShapeBytes - offset;
    const uint8_t* p = map.pShapes + offset;
    if (map.nShapeType == 1) return left >= 48 ? Record{p, 48} : Record{};
    if (left < sizeof(formula::XChartMapPolyline)) return {};
    formula::XChartMapPolyline head;
    // Copied out rather than cast: records can start at unaligned offsets, as 2 parts and 5 points
    // give a length of 132.
    std::memcpy(&head, p, sizeof head);
    // Negative counts must go before the size_t casts below, where they would turn into huge
    // lengths.
    if (head.nParts < 0 || head.nPoints < 0) return {};
    const size_t length = 44 + 4 * size_t(head.nParts) + 16 * size_t(head.nPoints);
    return length <= left ? Record{p, length} : Record{};
}

// Case is ignored and the first of duplicate names wins. A name not listed yields 0, the same as a
// listed value of 0.
double FindModifierValue(const std::string& name, const std::vector<MapRegion>& regions) {
    for (const auto& r : regions)
        if (strcasecmp(r.name.c_str(), name.c_str()) == 0) return r.value;
    return 0;
}

// Spreads the values linearly over the colour set and rounds to the nearest index. With 5 colours
// and a range of 10 to 40, the value 25 gives 4 x 15 / 30 + 0.5 = 2.5, cut to 2; 10 gives 0 and 40
// gives 4. An empty range leaves the list empty, which also avoids dividing by zero.
void BuildColourIndexes(MapData& d) {
    d.colourIndexes.clear();
    if (!d.map || d.maximum <= d.minimum) return;
    const formula::XChartMapData& map = *d.map;
    d.colourIndexes.resize(std::max(map.nEntries, 0));
    for (int r = 0; r < map.nEntries; ++r) {
        const std::string name = RegionName(map, r);
        // Neighbouring records with the same name share a result, which saves another search
        // through the regions.
        if (r > 0 && strcasecmp(name.c_str(), RegionName(map, r - 1).c_str()) == 0) {
            d.colourIndexes[r] = d.colourIndexes[r - 1];
            continue;
        }
        const double v = FindModifierValue(name, d.regions);
        // A value of 0, which includes regions without data, takes the first colour whatever the
        // range is.
        d.colourIndexes[r] =
            v == 0 ? 0
                   : static_cast<int32_t>((d.colours.count - 1) * (v - d.minimum) / (d.maximum - d.minimum) +
                                          0.5);
    }
}

void* MapCalc(int32_t, int32_t, formula::HHExpressions_Data** series, double* values, char* texts,
              int32_t stride, signed char* kinds, int32_t count, int32_t, const void* helpers) {
    const Args a{series, values, texts, stride, kinds, std::clamp(count, 0, 32), Table(helpers)};
    if (a.count < 1 || !a.table) return nullptr;
    auto* d = new MapData;
    const std::string name = a.text(0);
    d->map = static_cast<const formula::XChartMapData*>(a.table->readMap(name.c_str()));
    const formula::HHExpressions_Data* names = a.textSeries(1);
    const formula::HHExpressions_Data* numbers = a.s(2);
    // Without names or numbers the map is still returned: the range stays 0 to 0, so its shapes
    // are drawn in the plain fill.
    if (!names || !numbers || names->nEnd < 0) return d;
    const formula::HHExpressions_Data* seconds = a.textSeries(3);
    // nEnd is the index of the last item, hence the + 1; nSize caps it to what the series holds.
    const int n = std::min(names->nEnd + 1, names->nSize);
    d->regions.resize(std::max(n, 0));
    for (int i = 0; i < n; ++i) {
        MapRegion& r = d->regions[i];
        if (names->ppchText[i]) r.name = names->ppchText[i];
        // Names beyond the end of the numbers get the invalid value, which keeps them out of the
        // range below.
        r.value = i <= numbers->nEnd && i < numbers->nSize ? numbers->pdData[i] : kInvalidValue;
        if (seconds && i < seconds->nSize && i <= seconds->nEnd && seconds->ppchText[i])
            r.text = seconds->ppchText[i];
    }
    if (n > 0) {
        d->maximum = d->minimum = names->ppchText[0] ? d->regions[0].value : 0;
        for (int i = 0; i < n; ++i) {
            if (!names->ppchText[i] || !Valid(d->regions[i].value)) continue;
            d->maximum = std::max(d->maximum, d->regions[i].value);
            d->minimum = std::min(d->minimum, d->regions[i].value);
        }
        // The range starts from the first region, whose value may be missing. If a missing marker
        // survives at either end, both become 0 and BuildColourIndexes makes no indexes.
        if (!Valid(d->maximum) || !Valid(d->minimum)) d->maximum = d->minimum = 0;
    }
    return d;
}

// Names match without regard to case, and unknown ones are ignored.
int32_t MapModifier(void* data, const char* name, const char* value, const void* helpers) {
    auto* d = static_cast<MapData*>(data);
    const formula::ExtensionHelperTable* t = Table(helpers);
    if (!d || !name || !value || !t) return 0;
    if (strcasecmp(name, "Border") == 0)
        d->border = ListColour(t, value);
    else if (strcasecmp(name, "Fill") == 0)
        d->fill = ListColour(t, value);
    else if (strcasecmp(name, "Point") == 0)
        d->point = ListColour(t, value);
    else if (strcasecmp(name, "Background") == 0)
        d->background = ListColour(t, value);
    else if (strcasecmp(name, "MapSize") == 0)
        d->mapSize = Number(value);
    else if (strcasecmp(name, "LabelFont") == 0)
        t->parseFontSpec(value, &d->labelFont);
    else if (strcasecmp(name, "ColorSet") == 0) {
        // The indexes depend on the number of colours, so they are rebuilt each time a set is
        // read.
        d->colours.read(t, value);
        BuildColourIndexes(*d);
    }
    return 0;
}

// Joins the boxes of the readable records of a type 3 or 5 map. Returns 2 when out has been filled
// and 0 when it is left untouched.
int32_t MapCalcMaxMin(void* data, int32_t, int32_t, double*, double*, formula::MapBox* out) {
    auto* d = static_cast<MapData*>(data);
    if (!d || !d->map || d->map->nEntries <= 0 || (d->map->nShapeType != 3 && d->map->nShapeType != 5) ||
        !out)
        return 0;
    bool any = false;
    formula::MapBox box;
    size_t offset = 0;
    for (int r = 0; r < d->map->nEntries; ++r) {
        const Record rec = RecordAt(*d->map, offset);
        if (!rec.bytes) break;
        formula::XChartMapPolyline head;
        std::memcpy(&head, rec.bytes, sizeof head);
        const formula::MapBox headBox = formula::ToMapBox(head.box);
        if (!any) {
            box = headBox;
            any = true;
        } else {
            box.dLeft = std::min(box.dLeft, headBox.dLeft);
            box.dTop = std::min(box.dTop, headBox.dTop);
            box.dRight = std::max(box.dRight, headBox.dRight);
            box.dBottom = std::max(box.dBottom, headBox.dBottom);
        }
        offset += rec.length;
    }
    if (!any) return 0;
    // Scales the right and bottom coordinates themselves, not the width and height: at 0.8 a right
    // edge of 130 becomes 130 x 1.2 = 156. A smaller MapSize thus widens the extent and the map
    // appears smaller in it.
    if (d->mapSize > 0 && d->mapSize != 1) {
        box.dRight *= 2 - d->mapSize;
        box.dBottom *= 2 - d->mapSize;
    }
    *out = box;
    return 2;
}

// The colour list goes back through the engine's table before the object holding its pointer is
// deleted. Null data is accepted because MapCalc can return null.
void MapRelease(void* data, const void* helpers) {
    auto* d = static_cast<MapData*>(data);
    if (!d) return;
    d->colours.free(Table(helpers));
    delete d;
}

// Map coordinate to pane coordinate, landing on half points.
double MapToPane(double p, double start, double scale, double offset) {
    const double u = (p - start) / scale + 0.5;
    // A zero scale or a far-off coordinate would give a number the integer cast cannot hold; such
    // points collapse onto the offset.
    if (!std::isfinite(u) || std::fabs(u) > 1e12) return offset;
    const int64_t tenfold = static_cast<int64_t>(std::trunc(10 * u));
    // The integer division does the snapping. For p = 10, start = 0, scale = 8 and offset = 100, u
    // is 1.75, tenfold 17, 17 / 5 = 3, and the result 101.5.
    return static_cast<double>(tenfold / 5) * 0.5 + offset;
}

class MapGraphic : public XChartGraphicBaseClass {
  public:
    const char* className() const override { return "XChartGraphic_Map"; }
    PluginCalc getCalcFunction() const override { return MapCalc; }
    PluginRelease getReleaseFunction() const override { return MapRelease; }
    PluginMaxMin getCalcMaxMinFunction() const override { return MapCalcMaxMin; }
    PluginModifier getModifierFunction() const override { return MapModifier; }
    const char* getModifierKey() const override { return "MapSize;Border;Background;Fill;Point;ColorSet;"; }
    const char* getMeanings() const override { return "画地图"; }
    const char* getUsage() const override {
        return "Map('China', Province, Peoples), MapSize(0.8), Border(Color888888), Background(ColorNull), "
               "Fill(Coloreeeeee), Point(Color0000ffff), ColorSet(31, ColorWhite, ColorRed);";
    }
    const char* getRemark() const override {
        return "数据: select * from [demo].PeopleDistribute/Vertical fixed \"zh\"";
    }

    // Sets the members that the private helpers read, so those must not run before it. Background
    // and palette are painted first, and the map may cover them.
    void drawRect(const Rect& R, const formula::tagMarkOutput& record, int64_t, int64_t, double,
                  formula::chartGraphicMapViewBox* view) override {
        const auto* d = static_cast<const MapData*>(record.Data.ExtDraw.pData);
        auto* ctx = platform::GraphicsContext::current();
        if (!d || !d->map || !ctx || !view) return;
        pMapData = d;
        // Culling therefore tests against the map's own extent, not against the visible part of
        // the pane.
        box = viewBox = extentBox = d->map->box;
        pMapViewBox = view;
        ctx->setFillColor(colorOf(getChartLineColor(d->background)));
        ctx->fillRect(R);
        // The palette takes a third of the width and ends 8 short of the right edge: in a pane 300
        // wide at x = 0 it starts at 192 and is 100 wide.
        drawColorPallet(*d, {R.origin.x + R.size.width - 8 - R.size.width / 3,
                             R.origin.y + R.size.height - 24, R.size.width / 3, 20});
        if (view->dScale <= 0) return;
        switch (d->map->nShapeType) {
            case 5:
                drawShapes(true);
                break;
            case 3:
                drawShapes(false);
                break;
            case 1:
                drawPoints();
                break;
            default:
                break;
        }
    }

  private:
    void drawColorPallet(const MapData& d, const Rect& r) {
        auto* ctx = platform::GraphicsContext::current();
        const int n = d.colours.count;
        if (n < 1) return;
        for (int k = 0; k < n; ++k) {
            ctx->setFillColor(colorOf(getChartLineColor(d.colours.colors[k])));
            // Each swatch starts one unit before the previous one ends, so no gap shows between
            // them. Five swatches in a width of 100 are 20 wide and start at 0, 19, 38, 57 and 76.
            ctx->fillRect(
                {r.origin.x + k * (r.size.width / n - 1), r.origin.y, r.size.width / n, r.size.height});
        }
    }
    // Boxes that merely touch count as meeting. Top is taken as the smaller y, as in
    // MapCalcMaxMin.
    bool isInsercet(const formula::MapBox& b) const {
        return b.dLeft <= viewBox.dRight && b.dRight >= viewBox.dLeft && b.dTop <= viewBox.dBottom &&
               b.dBottom >= viewBox.dTop;
    }
    bool isPointIn(double x, double y) const {
        return x >= viewBox.dLeft && x <= viewBox.dRight && y >= viewBox.dTop && y <= viewBox.dBottom;
    }
    Point toPane(double x, double y, bool shape) const {
        const formula::chartGraphicMapViewBox& v = *pMapViewBox;
        return {MapToPane(x, v.dStartX, v.dScale, v.dX + (shape ? v.dScreenLeft : 0)),
                MapToPane(y, v.dStartY, v.dScale, v.dY + (shape ? v.dScreenTop : 0))};
    }
    // Polygon colours are used as written, without the chart's colour resolution.
    static platform::Color Raw(int64_t c) { return colorOf(static_cast<uint32_t>(c)); }

    void drawShapes(bool polygons) {
        auto* ctx = platform::GraphicsContext::current();
        const formula::XChartMapData& map = *pMapData->map;
        size_t offset = 0;
        for (int r = 0; r < map.nEntries; ++r) {
            const Record rec = RecordAt(map, offset);
            if (!rec.bytes) break;
            // Advanced before any skip below, or the next round would read the same record again.
            offset += rec.length;
            formula::XChartMapPolyline head;
            std::memcpy(&head, rec.bytes, sizeof head);
            if (!isInsercet(formula::ToMapBox(head.box)) || head.nPoints <= 0) continue;
            std::vector<int32_t> starts(head.nParts);
            if (head.nParts > 0) std::memcpy(starts.data(), rec.bytes + 44, 4 * size_t(head.nParts));
            const uint8_t* points = rec.bytes + 44 + 4 * size_t(head.nParts);
            auto pointAt = [&](int k) {
                double xy[2];
                std::memcpy(xy, points + 16 * size_t(k), 16);
                return toPane(xy[0], xy[1], true);
            };
            int64_t fill = pMapData->fill;
            // An index outside the set, as with an empty colour set, falls back to the chart's
            // eight line colours in turn by record number.
            if (!pMapData->colourIndexes.empty() && r < static_cast<int>(pMapData->colourIndexes.size())) {
                const int index = pMapData->colourIndexes[r];
                fill = index >= 0 && index < pMapData->colours.count
                           ? pMapData->colours.colors[index]
                           : (pxChartViewColor ? pxChartViewColor->lineColor[r % 8] : 0);
            }
            BezierPath open;
            bool haveLast = false;
            Point last;
            const int parts = std::max<int>(head.nParts, 1);
            // A part runs from its start to the next part's start, the last one to the end of the
            // points: starts 0 and 5 with 9 points give 0 to 4 and 5 to 8. A record with no parts
            // counts as one part with all points.
            for (int part = 0; part < parts; ++part) {
                int from = head.nParts > 0 ? starts[part] : 0;
                int to = part + 1 < head.nParts ? starts[part + 1] : head.nPoints;
                // Starts come straight from the map data; clamping keeps pointAt within the record
                // and makes a backward range empty.
                from = std::clamp(from, 0, head.nPoints);
                to = std::clamp(to, from, head.nPoints);
                BezierPath path;
                bool first = true;
                for (int k = from; k < to; ++k) {
                    const Point p = pointAt(k);
                    // Neighbouring points often snap to the same half point, and dropping the
                    // repeats keeps paths short.
                    if (haveLast && p.x == last.x && p.y == last.y) continue;
                    BezierPath& target = polygons ? path : open;
                    if (polygons ? first : !haveLast)
                        target.moveTo(p);
                    else
                        target.lineTo(p);
                    first = false;
                    last = p;
                    haveLast = true;
                }
                if (!polygons) continue;
                // Forgetting the last point lets the next polygon part begin on the spot where
                // this one ended.
                haveLast = false;
                if (first) continue;
                path.close();
                path.setLineWidth(0.5);
                ctx->setFillColor(Raw(fill));
                ctx->fillPath(path);
                ctx->setStrokeColor(Raw(pMapData->border));
                ctx->strokePath(path);
            }
            if (!polygons && haveLast) {
                open.setLineWidth(0.5);
                ctx->setStrokeColor(Raw(pMapData->border));
                ctx->strokePath(open);
            }
        }
    }

    void drawPoints() {
        auto* ctx = platform::GraphicsContext::current();
        const formula::XChartMapData& map = *pMapData->map;
        size_t offset = 0;
        ctx->setFillColor(Raw(pMapData->point));
        for (int r = 0; r < map.nEntries; ++r) {
            const Record rec = RecordAt(map, offset);
            if (!rec.bytes) break;
            offset += rec.length;
            double xy[2];
            // The coordinates are the last 16 of the record's 48 bytes.
            std::memcpy(xy, rec.bytes + 32, 16);
            if (!isPointIn(xy[0], xy[1])) continue;
            const Point p = toPane(xy[0], xy[1], false);
            // A 6 by 6 square with corner radius 3 is a dot centred on the point.
            ctx->fillPath(BezierPath::roundedRect({p.x - 3, p.y - 3, 6, 6}, 3, 3));
        }
    }

    const MapData* pMapData = nullptr;
    formula::MapBox extentBox, box, viewBox;
    formula::chartGraphicMapViewBox* pMapViewBox = nullptr;
};

}  // namespace

std::unique_ptr<XChartGraphicBaseClass> MakeMapGraphic() {
    return std::make_unique<MapGraphic>();
}

// Gives code outside this file access to the same snapping the map drawing uses.
double MapCoordinateToPane(double p, double start, double scale, double offset) {
    return MapToPane(p, start, scale, offset);
}

}  // namespace chart
