// Received cells of the data list: any bytes as the flag bytes, the mini-chart cells (graphic type,
// value count, segment table and values) and the value and point types of the chart column. The list
// draws or refuses each cell and never reads outside the cells it was given.
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "tests/xviews/ListFixtures.h"
#include "xviews/XListHeaderView.h"
#include "xviews/XListView.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    // The column's value type and point width, then the cell width (small, so rows are cheap).
    const int32_t valueType = data[0];
    const int32_t pointWidth = data[1] & 0x0F;
    const int32_t width = 3 + (data[2] % 64);
    const uint8_t rowFlags = data[3];
    data += 4;
    size -= 4;
    using xviewstest::TableBuilder;
    TableBuilder b({{"code", xviewstest::kKeyText, 8},
                    {"price", 66, 8, 0x3},
                    {"chart", 145, width, 0, valueType | (pointWidth << 16)}});
    const size_t rowBytes = static_cast<size_t>(width) + 2;
    for (size_t at = 0; at + rowBytes <= size && at < 8 * rowBytes; at += rowBytes) {
        std::vector<uint8_t> cell(data + at + 2, data + at + rowBytes);
        b.row().text(0, "R").value(1, 1.5).flag(1, data[at]).flag(2, data[at + 1] ^ rowFlags).bytes(2, cell);
    }
    auto table = b.build();
    table->tbContentType = rowFlags & 1 ? 2 : 1;
    auto list = std::make_shared<xviews::XListView>();
    list->setFrame(platform::Rect(0, 0, 320, 220));
    list->setTbDataPacket(table);
    list->headerView()->getHeaderPacketAtIndex(2)->width = 120;
    list->headerView()->calcHeaderCellPosition();
    platform::Bitmap bitmap(320, 220);
    platform::GraphicsContext ctx(bitmap);
    platform::GraphicsContext::Scope scope(ctx);
    list->drawRect(list->bounds());
    return 0;
}
