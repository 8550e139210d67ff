// The readers of the user's drawing files on any bytes: one tool-line record, a stream of records,
// and a key-value file whose blocks are read as streams. The first byte picks the reader; records
// that load are written again and must read back, and are drawn and hit-tested on a small pane.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "chart/ToolLineRecord.h"
#include "chart/XChartToolLine.h"
#include "chart/ZEKeyValueMapFile.h"
#include "platform/graphics/RecordingContext.h"

namespace {

// 50 bars stamped 0..49 at x = 8 i, value v at y = 4 v, with high, low and close series.
class Pane : public chart::ToolLineCoords {
  public:
    double close[50], high[50], low[50];
    Pane() {
        for (int i = 0; i < 50; ++i) close[i] = 10 + i % 7, high[i] = close[i] + 1, low[i] = close[i] - 1;
    }
    int64_t toolIndexFromX(double x) const override { return int64_t(x / 8); }
    double toolValueFromY(double y) const override { return y / 4; }
    double toolXFromIndex(int64_t i) const override { return 8.0 * double(i); }
    double toolYFromValue(double v) const override { return 4 * v; }
    int64_t toolIndexFromDateTime(int64_t t) const override { return t >= 0 && t < 50 ? t : -1; }
    int64_t toolDateTimeFromIndex(int64_t i) const override { return std::clamp<int64_t>(i, 0, 49); }
    int64_t toolBufferItems() const override { return 50; }
    int64_t toolTotalItems() const override { return 50; }
    int64_t toolEndIndex() const override { return 49; }
    double toolMinValue() const override { return 0; }
    double toolMaxValue() const override { return 100; }
    platform::Rect toolViewFrame() const override { return {0, 0, 400, 400}; }
    chart::ToolSeries toolSeriesNamed(const std::string& name) const override {
        if (name == "HIGH") return {high, 0, 49};
        if (name == "LOW") return {low, 0, 49};
        return {};
    }
    chart::ToolSeries toolFirstSeries() const override { return {close, 5, 44}; }
};

void DrawAndHit(const uint8_t* data, size_t size) {
    static auto pane = std::make_shared<Pane>();
    auto line = chart::XChartToolLine::initWithSaveData(data, size, pane);
    if (!line) return;
    platform::RecordingContext ctx({400, 400});
    platform::GraphicsContext::Scope scope(ctx);
    const platform::Rect rect{0, 0, 400, 400};
    line->drawToolLine(true, 0, {-2, -2}, rect, rect);
    line->hitTestAtPoint({100, 40}, rect, rect);
}

void Record(const uint8_t* data, size_t size) {
    auto read = chart::ReadToolLineRecord(data, size);
    if (!read) return;
    auto again = chart::WriteToolLineRecord(read->record, read->key);
    if (!chart::ReadToolLineRecord(again.data(), again.size())) std::abort();
    DrawAndHit(data, size);
}

void Stream(const uint8_t* data, size_t size) {
    for (const auto& entry : chart::ReadToolLineStream(data, size)) Record(entry.data, entry.size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // An exact copy, so that a read past the input is caught.
    auto copy = std::make_unique<uint8_t[]>(size - 1 ? size - 1 : 1);
    std::copy(data + 1, data + size, copy.get());
    switch (data[0] % 3) {
    case 0: Record(copy.get(), size - 1); break;
    case 1: Stream(copy.get(), size - 1); break;
    default:
        for (const auto& [key, block] : chart::ZEKeyValueMapFile::decode(copy.get(), size - 1))
            Stream(block.data(), block.size());
        break;
    }
    return 0;
}
