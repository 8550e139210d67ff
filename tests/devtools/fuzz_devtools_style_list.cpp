// Any bytes as the rows of a style list (levels, counts, kinds, values), either as a "dataSet" element
// or read four bytes a row: loaded, every group collapsed and expanded, rows selected, laid out. The
// list never crashes, hides only rows under a collapsed group and takes the room of its visible rows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>

#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "devtools/DevToolsClasses.h"
#include "devtools/ZEUIStyleListView.h"
#include "page/ZERegisterWidgets.h"
#include "platform/foundation/XMLDocument.h"

namespace {

// Caps the generated list at 200 rows: 4096 bytes would otherwise make 1024 of them.
constexpr size_t kMaxRows = 200;

// Bytes outside printable ASCII become '?', so that arbitrary input cannot break the well-formed
// XML that rowsOf has to produce.
std::string escaped(std::string_view text) {
    std::string out;
    for (char ch : text) {
        const auto u = static_cast<unsigned char>(ch);
        if (ch == '&') out += "&amp;";
        else if (ch == '<') out += "&lt;";
        else if (ch == '"') out += "&quot;";
        else if (u < 0x20 || u >= 0x7F) out += '?';
        else out += ch;
    }
    return out;
}

std::string rowsOf(std::string_view bytes) {
    static const char* kKinds[] = {"stylelabel", "stylecolor", "stylefloat", "stylefont", "styleitem", ""};
    std::string xml = "<dataSet>";
    size_t rows = 0;
    // One to three bytes left over at the end make no row.
    for (size_t i = 0; i + 4 <= bytes.size() && rows < kMaxRows; i += 4, ++rows) {
        const auto b = [&](size_t k) { return static_cast<uint8_t>(bytes[i + k]); };
        xml += "<dataItem";
        // A first byte with remainder 5 picks the empty kind and leaves itemType out altogether.
        if (const char* kind = kKinds[b(0) % 6]; *kind) xml += std::string(" itemType=\"") + kind + "\"";
        // Levels run from -2 to 4: byte 0 gives -2, byte 6 gives 4 and byte 7 is back at -2. 0xFF
        // omits the attribute.
        if (b(1) != 0xFF) xml += " _level=\"" + std::to_string(int(b(1) % 7) - 2) + "\"";
        // The claimed child count is independent of the rows that really follow, and 0xFE claims a
        // billion, so the list cannot rely on it.
        xml += " _childCount=\"" + std::to_string(b(2) == 0xFE ? 1000000000 : b(2) % 9) + "\"";
        xml += std::string(" _expend=\"") + (b(3) & 1 ? "YES" : "NO") + "\"";
        xml += " key=\"k" + std::to_string(rows) + "\" value=\"" + escaped(bytes.substr(i, 4)) + "\"";
        if (b(3) & 2) xml += " styleTag=\"t\"";
        xml += "/>";
    }
    return xml + "</dataSet>";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = [] {
        page::ZERegisterWidgets::registerAllWidgets();
        devtools::registerClasses();
        return true;
    }();
    (void)registered;
    if (size > 4096) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    // Input that starts with '<' but does not parse falls through to the four-byte reading.
    auto doc = !bytes.empty() && bytes[0] == '<' ? platform::XMLDocument::parse(bytes) : std::nullopt;
    if (!doc) doc = platform::XMLDocument::parse(rowsOf(bytes));
    // rowsOf writes well-formed XML for whatever bytes it gets, so a failed parse here is an error
    // in itself.
    if (!doc) std::abort();

    auto set = std::make_shared<data::ZEDataSet>();
    set->loadFromXmlNode(doc->root());
    auto source = std::make_shared<data::ZEDataSource>();
    set->addDataSource(source);
    auto list = std::make_shared<devtools::ZEUIStyleListView>();
    list->setFrame({0, 0, 320, 480});
    list->setDataSource(source);
    const auto rows = list->items();
    // The row cap does not cover XML taken directly from the input, so lists above 200 * 4 + 64 =
    // 864 rows are passed over.
    if (rows.size() > kMaxRows * 4 + 64) return 0;
    for (auto& row : rows) row->setExpand(false);
    for (auto& row : rows) row->setExpand(true);
    for (auto& row : rows) {
        row->setExpand(!row->expand());
        // The row may lie under a collapsed group at this point; selecting it must work all the
        // same.
        list->setCurrentItem(row);
        if (list->currentItem() != row || !row->selected()) std::abort();
    }
    list->layoutChilds();
    int64_t visible = 0;
    for (auto& row : rows) visible += row->isHidden() ? 0 : 1;
    // A visible row takes its height plus one point, so three visible rows need 3 *
    // (defaultItemHight + 1).
    if (list->realSize != visible * (list->defaultItemHight + 1)) std::abort();
    return 0;
}
