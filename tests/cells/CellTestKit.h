// What the cell tests share: a style sheet fixture with the colours and icons the cells read, a
// recording context made current, and a formatted value.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "data/ZEDataValue.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/object/ValueCoding.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells::testing {

// Distinct colours, one per name the cells read, so that a drawn colour tells which name was used.
inline const char* kSheetXml = R"(<wsstyle>
  <basecell>
    <forecolor>#101010</forecolor><backcolor>#F0F0F0</backcolor>
    <positive_num>#C80000</positive_num><negative_num>#00A000</negative_num>
    <link_text>#0000C8</link_text><row_header>#202040</row_header><col_header>#402020</col_header>
    <disabledforecolor>#808080</disabledforecolor>
  </basecell>
  <data>
    <up_fore>#FF0000</up_fore><down_fore>#00FF00</down_fore><hold_fore>#FFFFFF</hold_fore>
    <invalid_fore>#777777</invalid_fore>
    <flash_bkgnd1>#010000</flash_bkgnd1><flash_bkgnd2>#020000</flash_bkgnd2><flash_bkgnd3>#030000</flash_bkgnd3>
    <flash_border1>#000100</flash_border1><flash_border2>#000200</flash_border2><flash_border3>#000300</flash_border3>
  </data>
  <icon.treenode_collapse><type>frameAdd</type><forecolor>#112233</forecolor><bordercolor>#445566</bordercolor></icon.treenode_collapse>
  <icon.treenode_expand><type>frameSubtract</type><forecolor>#112234</forecolor><bordercolor>#445566</bordercolor></icon.treenode_expand>
  <icon.treenode_add><type>add</type><forecolor>#112235</forecolor></icon.treenode_add>
  <icon.treenode_subtract><type>subtract</type><forecolor>#112236</forecolor></icon.treenode_subtract>
  <icon.treenode_naviadd><type>arrow</type><forecolor>#112237</forecolor><direction>right</direction></icon.treenode_naviadd>
  <icon.treenode_navisubtract><type>arrow</type><forecolor>#112238</forecolor><direction>down</direction></icon.treenode_navisubtract>
  <icon.check><type>check</type><state>check</state><backcolor>#419BFF</backcolor><forecolor>#FFFFFF</forecolor><bordercolor>#B2B2B2</bordercolor></icon.check>
  <icon.uncheck><type>check</type><state>uncheck</state><backcolor>#FFFFFF</backcolor><bordercolor>#B2B2B2</bordercolor></icon.uncheck>
  <icon.checkblock><type>check</type><state>block</state><backcolor>#FFFFFF</backcolor><forecolor>#419BFF</forecolor><bordercolor>#B2B2B2</bordercolor></icon.checkblock>
  <icon.link_go><type>arrow</type><forecolor>#0000C8</forecolor><direction>right</direction></icon.link_go>
  <icon.nosuchtype><type>nosuch</type></icon.nosuchtype>
</wsstyle>)";

// Each call creates and loads a sheet, and callers go on to change values on what they get, as the
// block picture does with its flash colours. When comparing with a cell's integer colour, pass the
// sheet's text through hex and colorToInt: "link_text" #0000C8 is 0xFFC80000 there, because red is
// the low byte.
inline std::shared_ptr<widgets::ZEWStyleSheet> fixtureSheet() {
    auto sheet = widgets::ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(kSheetXml, "cells_wss.xml", false);
    return sheet;
}

// A recording context that is current while it lives.
struct Recording {
    // Must stay declared before the scope that refers to it: members are built in this order and
    // destroyed in reverse, so the context exists for as long as it is current.
    platform::RecordingContext ctx{{400, 400}};
    platform::GraphicsContext::Scope scope{ctx};
    // The list is returned by value, so keep it in a local before holding a reference to one of
    // its calls. Fills, strokes and texts come as separate lists, which means the order between a
    // fill and a stroke cannot be read from them.
    std::vector<platform::DrawCall> fills() const { return ctx.calls(platform::DrawCall::Kind::kFill); }
    std::vector<platform::DrawCall> strokes() const { return ctx.calls(platform::DrawCall::Kind::kStroke); }
    // Gives whole calls with colour and bounds; for the strings alone the tests ask the context
    // itself.
    std::vector<platform::DrawCall> texts() const { return ctx.calls(platform::DrawCall::Kind::kText); }
};

// With the defaults the value is plain: no direction, no mark and no flash. The tests use data
// flags 1 and 2 for up and down, 3 for invalid, 4 and 8 for arrows and 12 for no permission. The
// result is shared, so a test can still set further fields, such as dataInvalid, before handing it
// to a cell.
inline std::shared_ptr<data::ZEFormatValue> formatValue(const std::string& text, int64_t dataFlag = 0,
                                                  int64_t fieldFlag = 0, int8_t counter = 0) {
    auto v = std::make_shared<data::ZEFormatValue>(text);
    v->dataFlag = dataFlag;
    v->fieldFlag = fieldFlag;
    v->timerChangeCounter = counter;
    return v;
}

// The points of a recorded path fill or stroke, in order (closes left out).
inline std::vector<platform::Point> pathPoints(const platform::DrawCall& call) {
    // One point is taken from each element, its first, so this describes outlines made of straight
    // lines. The path is followed without a check, so pass a fill or stroke call and not a text.
    std::vector<platform::Point> out;
    for (const auto& e : call.path->elements())
        if (e.op != platform::BezierPath::Op::kClose) out.push_back(e.p[0]);
    return out;
}

// The parsed colour is dereferenced directly, so the text has to be one that colorWithHexString
// accepts, such as "#C80000".
inline platform::Color hex(const char* text) {
    return *platform::coding::colorWithHexString(text);
}

}  // namespace cells::testing
