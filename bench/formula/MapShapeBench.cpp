// Reading a 10,000-polygon shapefile with our reader vs libshp in one run. Our reader keeps every
// polygon, so "ratio" compares it with libshp keeping every object it read; "streaming ratio" with
// libshp freeing each object as soon as it is read. Freeing is not timed on either side.

#include <benchmark/benchmark.h>
#include <shapefil.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "formula/run/map/MapShapeFile.h"
#include "tests/formula/MapFixture.h"

namespace {

void ShapefileRead(benchmark::State& state) {
    map_test::TempFolder dir;
    std::string base = dir.path() + "/regions";
    std::vector<map_test::Shape> shapes;
    for (int i = 0; i < 10000; ++i) {
        map_test::Part ring;
        double cx = i % 100, cy = i / 100;
        for (int k = 0; k <= 24; ++k) {
            double a = 2 * M_PI * (k % 24) / 24;
            ring.push_back({cx + 0.4 * std::cos(a), cy + 0.4 * std::sin(a)});
        }
        shapes.push_back({ring});
    }
    map_test::WriteShapes(base, SHPT_POLYGON, shapes, {{"1", "first"}});
    std::string path = base + ".shp";
    double ours = 0, theirs = 0, streaming = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        int error = 0;
        auto map = formula::ReadShapeFile("", "", path.c_str(), &error);
        benchmark::DoNotOptimize(map);
        auto t1 = std::chrono::steady_clock::now();
        SHPHandle shp = SHPOpen(path.c_str(), "rb");
        int count = 0;
        SHPGetInfo(shp, &count, nullptr, nullptr, nullptr);
        std::vector<SHPObject*> kept;
        for (int i = 0; i < count; ++i) kept.push_back(SHPReadObject(shp, i));
        SHPClose(shp);
        auto t2 = std::chrono::steady_clock::now();
        for (SHPObject* object : kept) SHPDestroyObject(object);
        auto t3 = std::chrono::steady_clock::now();
        shp = SHPOpen(path.c_str(), "rb");
        for (int i = 0; i < count; ++i) {
            SHPObject* object = SHPReadObject(shp, i);
            benchmark::DoNotOptimize(object);
            SHPDestroyObject(object);
        }
        SHPClose(shp);
        auto t4 = std::chrono::steady_clock::now();
        if (!map || map->nRecords != count) state.SkipWithError("readers disagree");
        ours += std::chrono::duration<double>(t1 - t0).count();
        theirs += std::chrono::duration<double>(t2 - t1).count();
        streaming += std::chrono::duration<double>(t4 - t3).count();
    }
    state.counters["ratio"] = theirs > 0 ? ours / theirs : 0;
    state.counters["streaming ratio"] = streaming > 0 ? ours / streaming : 0;
}

}  // namespace

BENCHMARK(ShapefileRead)->Unit(benchmark::kMillisecond)->Iterations(20);
