// X-actions: the small records query-bound views of one dock panel drive each other with. A view keeps a
// register of the x-actions it can send and one of those it accepts; the panel designer links a send
// action to its receivers, and at run time the dock view delivers it to them (XDockHost).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace xbase {

class ZEUIDesignObjectPacket;

// The action catalogue. IDs are 32-bit values kept in 64-bit fields.
inline constexpr int64_t kXActionKeyValue = 0xA0000000;          // key/value: a query parameter and its value
inline constexpr int64_t kXActionMouseClick = 0xD0010001;        // "鼠标单击"
inline constexpr int64_t kXActionMouseDoubleClick = 0xD0010002;  // "鼠标双击"
inline constexpr int64_t kXActionMouseWheel = 0xD0010003;        // "鼠标滚轮"
inline constexpr int64_t kXActionKeyDown = 0xF0000000;           // + the platform's virtual key code
inline constexpr int64_t kXActionCursorRow = 0x10020001;         // "光标行变化"
inline constexpr int64_t kXActionCursorRowKey = 0x10020002;      // "光标行Key数据变化"
inline constexpr int64_t kXActionChartRange = 0x10010001;  // "显示区间变化" / "XChart显示区间变化"
inline constexpr int64_t kXActionChartCursor = 0x10010002;  // "查询光标变化" / "缩略图区间光标变化"
inline constexpr int64_t kXActionThumbnailRange = 0x10110001;  // "缩略图区间光标变化"

// Every ID whose low 32 bits have the top byte 0xA0 is a key/value action: counting, listing, deleting
// and placeholders treat the whole family alike; receiving takes exactly kXActionKeyValue.
constexpr bool isKeyValueXAction(int64_t id) {
    const int64_t low = id & 0xFFFFFFFF;
    return low >= 0xA0000000 && low < 0xA1000000;
}

// Payload of key/value actions: a query parameter's name and its value (none: no value).
class XActionPacket_StringForKey : public platform::Object {
    HX_OBJECT(platform::Object)
    XActionPacket_StringForKey() = default;
    // The value comes first.
    XActionPacket_StringForKey(std::optional<std::string> value, std::optional<std::string> key)
        : key(std::move(key)), stringValue(std::move(value)) {}

    std::optional<std::string> key;
    std::optional<std::string> stringValue;
};

// Payload of time-axis ranges: senders fill begin and end with the first and last x value.
class XActionPacket_CursorRange : public platform::Object {
    HX_OBJECT(platform::Object)
    int64_t begin = 0, begin1 = 0, end = 0, end1 = 0;
};

// Payload of list rows: a row and its key.
class XActionPacket_XListSelected : public platform::Object {
    HX_OBJECT(platform::Object)
    int64_t row = 0;
    std::optional<std::string> key;
};

// One linked receiver of a send action; it holds its design object.
class XActionPacket_Object : public platform::Object {
    HX_OBJECT(platform::Object)
    std::shared_ptr<ZEUIDesignObjectPacket> objectPacket;
    platform::Rect rectSet;
};

class XActionPacket : public platform::Object {
    HX_OBJECT(platform::Object)
    using Receivers = std::vector<std::shared_ptr<XActionPacket_Object>>;

    XActionPacket() = default;
    XActionPacket(int64_t id, std::shared_ptr<platform::Object> payload, std::optional<std::string> remark)
        : actionID(id), remark(std::move(remark)), data(std::move(payload)) {}

    // False when that very design object is linked already.
    bool addReceiveObject(const std::shared_ptr<ZEUIDesignObjectPacket>& object);
    // Unlinks the first entry holding that very design object; true when one went.
    bool removeReceiveObject(const std::shared_ptr<ZEUIDesignObjectPacket>& object);
    // The first entry whose design object's identifier (not its name) equals the text.
    std::shared_ptr<XActionPacket_Object> getReceiveObjectForKey(
        const std::optional<std::string>& identifier) const;

    int64_t actionID = 0;
    std::optional<std::string> remark;
    std::shared_ptr<platform::Object> data;
    // None until the first receiver is linked.
    std::optional<Receivers> receiveObjects;
    platform::Rect rectSet;

    // Counts the links and unlinks made through the two operations above.
    uint64_t receiversRevision() const { return revision_; }
    // Where the dock view that routed the action last found its receivers in its objects tree; the
    // dock view checks it is still its own and current before it uses it.
    struct RouteCache {
        const void* host = nullptr;
        uint64_t generation = 0;
        uint64_t revision = 0;
        const void* receivers = nullptr;
        size_t count = 0;
        std::vector<uint32_t> positions;
    };
    mutable RouteCache routeCache;

  private:
    uint64_t revision_ = 0;
};

// A command a view posts to the other query-bound views of its panel, or to the one it names.
class ZEUICommandPacket : public platform::Object {
    HX_OBJECT(platform::Object)
    int64_t commandType = 0;
    std::optional<std::string> dbName;
    // The value, the parameter key it is meant for, and the design-object name of the one receiver
    // (none or empty: every other view).
    std::optional<std::string> stringCommand;
    std::optional<std::string> stringObject;
    std::optional<std::string> stringTarget;
};

}  // namespace xbase
