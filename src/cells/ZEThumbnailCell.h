// Two cells that draw their value as a picture: the icon cell draws encoded image bytes scaled down
// to fit, the thumbnail cell draws a mini chart of one row's series (line around the first value,
// columns, pie, shifted line, segmented line).
#pragma once

#include <cstdint>
#include <memory>

#include "cells/ZEBaseCell.h"
#include "platform/object/Value.h"

namespace data { class ZEThumbnailInfo; }

namespace cells {

class ZEIconCell : public ZEBaseCell {
    HX_OBJECT(ZEBaseCell)

    ZEIconCell();

    const platform::Value::Bytes& imageData() const { return imageData_; }
    void setImageData(const platform::Value::Bytes& bytes);

    void setData(const platform::Value& value) override;
    void clearData() override;
    void draw() override;
    // Where the last draw put the picture (empty when none was drawn).
    const platform::Rect& imageRect() const { return imageRect_; }

  private:
    platform::Value::Bytes imageData_;
    std::shared_ptr<platform::Image> image_;
    platform::Rect imageRect_;
};

class ZEThumbnailCell : public ZEBaseCell {
    HX_OBJECT(ZEBaseCell)

    ZEThumbnailCell();

    std::shared_ptr<data::ZEThumbnailInfo> thumbnail;
    uint64_t forecolorUp = 0, forecolorDown = 0, forecolorHold = 0;
    uint64_t splitcolorHor = 0, splitcolorVer = 0;

    void setData(const platform::Value& value) override;
    void clearData() override;
    void applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) override;
    void draw() override;

    // Value `index` of the bytes read by the value code (any other code reads 0); for graphic type 4 the
    // segment header is skipped first. A value past the bytes reads 0.
    // One packed mini-chart value of a field type: its size in bytes (0 for a type not read) and
    // its value at p.
    static size_t valueSize(int64_t type);
    static double valueAt(const uint8_t* p, int64_t type);
    static double getThumbnailData(const platform::Value::Bytes& data, int64_t index, int64_t type,
                                   int64_t graphicType);
    // The values the bytes really hold: the record count clamped to the data.
    static int64_t usableRecords(const data::ZEThumbnailInfo& info);
    // The plot rectangle of the last draw.
    const platform::Rect& plotRect() const { return plot_; }

  private:
    void updateColors();
    platform::Rect plot_;
};

}  // namespace cells
