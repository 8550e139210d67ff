// The map view: shows a map read from a shapefile (opened from its context menu through the open panel,
// as a sheet), pans by dragging, zooms about the pointer with the wheel, shows the longitude and
// latitude under the pointer in a strip, marks polygons by clicks and saves the map as a chart map file
// at one of ten accuracies. It runs no query. Not flipped: map y grows upwards. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "formula/originalData.h"
#include "formula/run/map/MapShapeFile.h"
#include "xbase/XView.h"

namespace platform {
class Bitmap;
class Image;
class Menu;
class MenuItem;
}  // namespace platform

namespace xviews {

struct XMapDrawParam {
    double dStartX = 0, dStartY = 0, dScreenLeft = 0, dScreenTop = 0, dScreenWidth = 0, dScreenHeigh = 0,
           dTop = 0, dLeft = 0, dScale = 0;
};

// A loaded map and what the view keeps beside it.
struct XMapSlot {
    std::unique_ptr<formula::MapShapeFile> file;
    bool shown = true;
    uint32_t lineColor = 0xFF00FFFF, polygonColor = 0xFF1111D0, pointColor = 0xFFFF0000;
    std::vector<int32_t> selected;  // per record: 1 marked by a click
};

class XMapView : public xbase::XView {
    HX_OBJECT(xbase::XView)
    static constexpr double kMinScale = 0.0005, kMaxScale = 0.4;
    static constexpr size_t kNameBytes = 64, kPathBytes = 250;

    XMapView();
    bool isFlipped() const override { return false; }
    // The kept picture is at the old density.
    void viewDidChangeBackingProperties() override { bitmap.reset(); }

    void calcExtent();
    void calcDrawParameter(const platform::Rect& rect);
    void setViewBox();
    void saveView();
    void setFrame(const platform::Rect& frame) override;
    void drawRect(const platform::Rect& dirtyRect) override;

    // Hit tests, edges included.
    static bool isInsercet(const formula::MapBox& a, const formula::MapBox& b);
    bool isPointIn(const formula::MapPoint& p) const;
    static bool isPointInBox(const formula::MapPoint& p, const formula::MapBox& box);
    // Even-odd over every part of the record.
    static bool isPointInPolygon(const formula::MapPoint& p, const formula::MapPolygon& record);
    static bool isPointInLine(const formula::MapPoint& p, const formula::MapPoint& a,
                              const formula::MapPoint& b);
    static bool isIntersect(const formula::MapPoint& p1, const formula::MapPoint& p2,
                            const formula::MapPoint& q1, const formula::MapPoint& q2);
    // Half-point snapping of a view coordinate.
    static double snap(double v);

    formula::MapPoint mapPointOf(const platform::Point& viewPoint) const;
    platform::Point viewPointOf(const formula::MapPoint& p) const;
    // The strip's text for a map point.
    static std::string coordinateText(const formula::MapPoint& p);

    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    void scrollWheel(const platform::Event& e) override;

    std::shared_ptr<platform::Menu> contextMenu();
    void doOpenMapFile();
    // The panel's answer: opens the file on OK.
    void openChosenFile(int response, const std::string& path);
    // false when the file is refused (name or path too long, unreadable); the map stays.
    bool openMapFile(const std::string& path);
    // tag 1 to 9: accuracy tag / 10; 0 the original points. False when nothing was written.
    bool doSaveToXChartMapFile(int64_t tag);

    const XMapSlot& slot(size_t i) const { return m_ppMap[i]; }
    XMapSlot& slot(size_t i) { return m_ppMap[i]; }

    int64_t m_nMapCount = 1;
    std::vector<XMapSlot> m_ppMap;
    int64_t renderType = 0;
    bool bInit = false;
    formula::MapBox boxExtent{};
    XMapDrawParam draw;
    uint32_t background = 0xFFEECCAA;
    platform::Rect rectCoordinate;
    double dZoomScale = 1.0;
    formula::MapBox box{};
    formula::MapBox viewBox{};
    formula::MapPoint cursurMapPoint{};
    platform::Point ptDown;
    platform::Rect rectCursor;
    std::shared_ptr<platform::Bitmap> bitmap;
    double deltaYPre = 0;
    double delayTime = 0;
    char m_chXMapName[kNameBytes] = {};
    double m_dAccuracy = 0;

  private:
    void drawMaps();
    void drawOverlay();
    void drawBackground();
    void drawPoints(const XMapSlot& slot);
    void drawPolylines(const XMapSlot& slot);
    void drawPolygons(const XMapSlot& slot);
    platform::Point viewOf(const formula::MapPoint& p) const;
    void keepUnderPointer(const platform::Point& viewPoint);
    // The cached rendering as an image to draw, made again for another bitmap.
    std::shared_ptr<platform::Image> bitmapImage_;
    const platform::Bitmap* bitmapImageOf_ = nullptr;
};

}  // namespace xviews
