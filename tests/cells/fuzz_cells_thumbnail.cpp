// Any bytes as a thumbnail value of every value code and graphic type, drawn on a recording context:
// never a read past the bytes, a division by zero or a crash.
#include <cstdint>
#include <cstring>
#include <memory>

#include "cells/CellsClasses.h"
#include "cells/ZEThumbnailCell.h"
#include "data/ZEDataValue.h"
#include "platform/graphics/RecordingContext.h"
#include "widgets/WidgetClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (cells::registerClasses(), widgets::registerClasses(), true);
    (void)registered;
    if (size < 4) return 0;
    static const int64_t kCodes[] = {17, 18, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43, 44, 45, 65, 66, 0, 99};
    // Byte 0 chooses the code, byte 1 the graphic type, bytes 2-3 the record count and total slots;
    // the rest are the value bytes.
    auto info = std::make_shared<data::ZEThumbnailInfo>();
    info->type = kCodes[data[0] % std::size(kCodes)];
    info->graphicType = static_cast<int8_t>(data[1]) % 6;
    info->records = (data[2] & 0x7F) * ((data[2] & 0x80) ? 1000 : 1);
    info->totalItems = static_cast<int8_t>(data[3]) * 3;
    info->data.assign(data + 4, data + size);
    platform::RecordingContext ctx({300, 120});
    platform::GraphicsContext::Scope scope(ctx);
    cells::ZEThumbnailCell cell;
    cell.setData(platform::Value(std::static_pointer_cast<platform::Object>(info)));
    for (const platform::Rect& box : {platform::Rect(0, 0, 242, 102), platform::Rect(0, 0, 3, 3)}) {
        cell.setBbox(box);
        cell.draw();
    }
    return 0;
}
