/*
 * Holds the state of one drawn cell: its data, its decoded style, its box, and the colours and
 * flags that drawing reads. Data comes in through setData, which copies the flags of a formatted
 * value; setStyle then decodes the style text and applyStyle turns flags, style codes and sheet
 * into colours. Because applyStyle reads those flags, new data must be set before the style is
 * applied. draw paints the background, border and flash, then a mark for invalid or forbidden
 * data, and works out the inner box when needcalc asks for it. The data object, the style sheet
 * and the owner view are held weakly, so the cell keeps none of them alive.
 */
#include "cells/ZEBaseCell.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <set>

#include "cells/CellSupport.h"
#include "data/ZEDataValue.h"
#include "page/ZERegisterWidgets.h"
#include "platform/AppLog.h"
#include "platform/foundation/Json.h"
#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Color;
using platform::Json;
using platform::Rect;
using platform::Value;

HX_CLASS(ZEBaseCell) {
    // Properties given a setter here (dataReady, data, style, bbox) run it when written by name,
    // so they keep its side effects. The others write the field directly: changing a padding this
    // way does not set needcalc, so the writer must set that too or the inner box keeps its old
    // size.
    c.declare({
        property("name", &ZEBaseCell::name),
        property(
            "dataReady", [](ZEBaseCell& o) { return o.dataReady; }, &ZEBaseCell::setDataReady),
        property("data", &ZEBaseCell::data, &ZEBaseCell::setData),
        property("key", &ZEBaseCell::key),
        property("style", &ZEBaseCell::style, &ZEBaseCell::setStyle),
        property("datatag", &ZEBaseCell::datatag),
        property(
            "ownerView", [](ZEBaseCell& o) { return o.ownerView.lock(); },
            [](ZEBaseCell& o, std::shared_ptr<widgets::ZEUIView> v) { o.ownerView = v; }),
        property("bbox", &ZEBaseCell::bbox, &ZEBaseCell::setBbox),
        property("autofit", &ZEBaseCell::autofit),
        property("hyperlink", &ZEBaseCell::hyperlink),
        property("icontype", &ZEBaseCell::icontype),
        property("click", &ZEBaseCell::click).script(),
        property("clicked", &ZEBaseCell::clicked),
        property("selected", &ZEBaseCell::selected),
        property("backcolor", &ZEBaseCell::backcolor),
        property("forecolor", &ZEBaseCell::forecolor),
        property("horalign", &ZEBaseCell::horalign),
        property("veralign", &ZEBaseCell::veralign),
        property("paddingleft", &ZEBaseCell::paddingleft),
        property("paddingright", &ZEBaseCell::paddingright),
        property("paddingtop", &ZEBaseCell::paddingtop),
        property("paddingbottom", &ZEBaseCell::paddingbottom),
        property("borderFlag", &ZEBaseCell::borderFlag),
        property("borderdeflate", &ZEBaseCell::borderdeflate),
        property("borderlinetype", &ZEBaseCell::borderlinetype),
        property("borderwidth", &ZEBaseCell::borderwidth),
        property("bordercolor", &ZEBaseCell::bordercolor),
        property("borderpaddingleft", &ZEBaseCell::borderpaddingleft),
        property("borderpaddingright", &ZEBaseCell::borderpaddingright),
        property("borderpaddingtop", &ZEBaseCell::borderpaddingtop),
        property("borderpaddingbottom", &ZEBaseCell::borderpaddingbottom),
        property("disable", &ZEBaseCell::disable),
        property("timerChangeCounter", &ZEBaseCell::timerChangeCounter),
        property("remindMode", &ZEBaseCell::remindMode),
        property("remindArea", &ZEBaseCell::remindArea),
        property("needcalc", &ZEBaseCell::needcalc),
        readonly("clickAreaIndex", &ZEBaseCell::clickAreaIndex),
        property("bfillbgcolor", &ZEBaseCell::bfillbgcolor),
        property("type", &ZEBaseCell::type),
        property("dataFlag", &ZEBaseCell::dataFlag),
        property("fieldFlag", &ZEBaseCell::fieldFlag),
        property("dataInvalidFlag", &ZEBaseCell::dataInvalidFlag),
        property("rowIndex", &ZEBaseCell::rowIndex),
        property("colIndex", &ZEBaseCell::colIndex),
        method("setData:", &ZEBaseCell::setData),
        method("clearData", &ZEBaseCell::clearData),
        method("draw", &ZEBaseCell::draw),
        method("calcItemBox", &ZEBaseCell::calcItemBox),
        method("isDataValid", &ZEBaseCell::isDataValid),
        method("isPermission", &ZEBaseCell::isPermission),
        method("estimateHeight:", &ZEBaseCell::estimateHeight),
        method("estimateWidth:withCellHeight:", &ZEBaseCell::estimateWidth),
        method("pointInClickArea:", &ZEBaseCell::pointInClickArea),
        method("getStyle:", [](ZEBaseCell& o, std::string key) { return o.getStyle(key); }),
    });
}

namespace {

// The one decoding table of style codes, shared by all cells.
using CodeTable = std::map<int64_t, Value>;
const std::map<std::string, CodeTable, std::less<>>& decodingTable() {
    static const auto* table = [] {
        // Allocated once and never freed, so the returned reference stays valid even while static
        // objects are destroyed at exit. std::less<> lets callers look up a string_view without
        // building a string.
        auto* t = new std::map<std::string, CodeTable, std::less<>>();
        (*t)["fc"] = {{1, Value("positive_num")},
                      {2, Value("negative_num")},
                      {3, Value("link_text")},
                      {4, Value("expected_text")},
                      {5, Value("current_text")}};
        (*t)["bc"] = {{1, Value("row_header")}, {2, Value("col_header")}};
        (*t)["a"] = {{1, Value(int64_t{0})}, {2, Value(int64_t{1})}, {3, Value(int64_t{2})}};
        (*t)["type"] = {{1, Value(int64_t{82})},
                        {2, Value(int64_t{66})},
                        {3, Value(int64_t{39})},
                        {4, Value(int64_t{1})}};
        // For these three keys a code means itself, and the table serves as a range check: link 6
        // gives 6, while link 7 has no entry and gives an empty value.
        for (int64_t i = 1; i <= 6; ++i) (*t)["link"][i] = Value(i);
        for (int64_t i = 1; i <= 6; ++i) (*t)["icon"][i] = Value(i);
        for (int64_t i = 1; i <= 10; ++i) (*t)["unit"][i] = Value(i);
        return t;
    }();
    return *table;
}

// Keys whose values must be numbers, and the one that must be a text: a style holding another kind
// under them is refused whole rather than half applied.
bool hasWrongKinds(const Json& style) {
    static constexpr std::string_view kNumbers[] = {"fc",   "bc", "a", "type", "link", "icon",
                                                    "unit", "b",  "i", "u",    "ind"};
    // A key that is absent passes. {"fc":2} is accepted, but {"fc":"2"} refuses the whole style
    // because the code is a text.
    for (std::string_view k : kNumbers) {
        auto it = style.find(k);
        if (it != style.end() && !it->is_number()) return true;
    }
    auto f = style.find("f");
    return f != style.end() && !f->is_string();
}

// Each bad style text is logged once; the memory of logged texts is bounded.
bool firstTimeBad(const std::string& text) {
    static std::set<std::string>* seen = new std::set<std::string>();
    // Emptying the set at 4096 entries means an old bad text may be logged once more. Only the
    // first 256 bytes are remembered, so two long texts that differ later count as one.
    if (seen->size() >= 4096) seen->clear();
    return seen->insert(text.substr(0, 256)).second;
}

// Gives two hex digits per byte for at most the first 128 bytes, so "AB" becomes "4142". The cast
// to unsigned char keeps bytes above 0x7f from being formatted as negative numbers.
std::string hexBytes(std::string_view text) {
    std::string out;
    for (size_t i = 0; i < text.size() && i < 128; ++i)
        out += fmt::format("{:02x}", static_cast<unsigned char>(text[i]));
    return out;
}

}  // namespace

ZEBaseCell::ZEBaseCell() {
    // The address is unique among living cells only; a later cell may get the same key and name
    // once this one is destroyed.
    key = reinterpret_cast<uint64_t>(this);
    name = "cell" + std::to_string(key);
    setTagName("basecell");
}

ZEBaseCell::~ZEBaseCell() = default;

void ZEBaseCell::setTagName(const char* tag) {
    setAttachedValue(Value(tag), "tagname");
}

// Builds a cell from its registered alias and sets each entry of props by property name. Returns
// null when the registry yields nothing or an object that is not a ZEBaseCell, so callers must
// check the result.
std::shared_ptr<ZEBaseCell> ZEBaseCell::cellWithType(std::string_view alias,
                                                     const platform::Dictionary& props) {
    auto cell = std::dynamic_pointer_cast<ZEBaseCell>(
        page::ZERegisterWidgets::getInstance().createCellWithAlias(alias));
    if (!cell) return nullptr;
    for (const auto& [k, v] : props) widgets::setPropertyValue(*cell, v, k);
    return cell;
}

Value ZEBaseCell::data() const {
    // Once the object has been destroyed elsewhere the lock fails, and the result is dataPlain_,
    // which setData emptied when it stored the object.
    if (auto o = dataObj_.lock()) return Value(o);
    return dataPlain_;
}

std::shared_ptr<data::ZEFormatValue> ZEBaseCell::formattedValue() const {
    auto o = dataObj_.lock();
    // The class check is what makes the static cast below valid. Plain data, an expired object or
    // an object of another class all give null.
    return o && o->isKindOfClass(data::ZEFormatValue::staticClass())
               ? std::static_pointer_cast<data::ZEFormatValue>(o)
               : nullptr;
}

// Takes an object, a plain value or nothing. Exactly one of dataObj_ and dataPlain_ is filled
// afterwards; a null object, an empty placeholder and nil all end in clearData.
void ZEBaseCell::setData(const Value& value) {
    if (value.isObject()) {
        const auto& o = value.object();
        // Setting the object already held does nothing, so flags changed inside it since then are
        // not copied again. An expired object locks to null and cannot match a new one.
        if (o && o == dataObj_.lock()) return;
        if (!o || o->isKindOfClass(data::ZEEmptyPlaceholder::staticClass())) {
            clearData();
            return;
        }
        dataObj_ = o;
        dataPlain_ = Value();
    } else if (value.isNil()) {
        clearData();
        return;
    } else {
        dataObj_.reset();
        dataPlain_ = value;
    }
    // Reset first, so that a plain value does not inherit the flags or border of the data before
    // it. New data also enables the cell again: a caller that wants it disabled must set disable
    // after this call.
    disable = false;
    borderFlag = 0;
    dataFlag = 0;
    fieldFlag = 0;
    if (auto fv = formattedValue()) {
        type = fv->type;
        dataFlag = fv->dataFlag;
        fieldFlag = fv->fieldFlag;
        borderFlag = static_cast<uint8_t>(fv->rowLineFlag);
        // Halved with the fraction dropped: 5 becomes 2, and 1 becomes 0, which drawbg treats as
        // no flash.
        timerChangeCounter = static_cast<int8_t>(fv->timerChangeCounter / 2);
        // The text is replaced only when the value brings its own; otherwise the cell keeps the
        // one it had.
        if (fv->dataInvalid) dataInvalidFlag = *fv->dataInvalid;
    }
    needcalc = true;
}

// Drops the style along with the data, so the next setStyle decodes its text afresh. Colours,
// border, disable and type keep their values.
void ZEBaseCell::clearData() {
    fieldFlag = 0;
    dataFlag = 0;
    timerChangeCounter = 0;
    rowIndex = -1;
    colIndex = -1;
    dataObj_.reset();
    dataPlain_ = Value();
    style_.reset();
    parsed_.reset();
    needcalc = true;
    hyperlink = 0;
}

void ZEBaseCell::setStyle(const std::optional<std::string>& text) {
    std::optional<std::string> replaced = text;
    // JSON needs double quotes, so a style written as {'fc':2} is turned into {"fc":2} before it
    // is parsed and compared.
    if (replaced) std::replace(replaced->begin(), replaced->end(), '\'', '"');
    // A row's style text is usually the last row's: the same text decodes the same.
    const bool same = replaced == style_ && parsed_;
    // The comparison above must come before this move, which overwrites style_ and empties
    // replaced. A text that was refused left parsed_ null, so it never counts as the same and is
    // parsed again.
    style_ = std::move(replaced);
    if (!same) {
        parsed_.reset();
        if (style_ && !style_->empty()) {
            std::optional<Json> json = platform::parseJson(*style_);
            if (json && json->is_object() && !hasWrongKinds(*json)) {
                parsed_ = std::make_unique<Json>(std::move(*json));
            } else if (firstTimeBad(*style_)) {
                HXLOG_AS(className(), this, "setStyle: style error: style = {}, style(ASCII) = {}",
                         text.value_or(""), hexBytes(*style_));
            }
        }
    }
    // Runs even when the text is unchanged, because the data flags that choose the text colour may
    // have changed. It uses the sheet of the last applyStyle, which is null before the first one
    // or once that sheet is gone.
    applyStyle(sheet_.lock());
}

void ZEBaseCell::setBbox(const Rect& box) {
    // An unchanged box leaves needcalc alone, so repeating a layout does not force the inner box
    // to be worked out again.
    if (box == bbox_) return;
    bbox_ = box;
    needcalc = true;
}

// Translates the code stored under a key through the decoding table: {"bc":2} gives "col_header".
// A missing key, a code outside the table, or a key without a table row, such as "b" or "f", gives
// an empty value.
Value ZEBaseCell::getStyle(std::string_view key) const {
    if (!parsed_) return Value();
    auto it = parsed_->find(key);
    if (it == parsed_->end() || !it->is_number()) return Value();
    const double code = it->get<double>();
    // Fractions such as 2.5 are refused rather than rounded to another code. The size limit also
    // keeps the cast below defined, since converting a double beyond the int64_t range is
    // undefined behaviour.
    if (code != std::floor(code) || std::fabs(code) > 1e9) return Value();
    const auto& table = decodingTable();
    auto row = table.find(key);
    if (row == table.end()) return Value();
    auto meaning = row->second.find(static_cast<int64_t>(code));
    return meaning == row->second.end() ? Value() : meaning->second;
}

// A code that decodes to nothing falls back to the sheet's ordinary "forecolor", so the lookup
// always has a name to ask for.
uint64_t ZEBaseCell::forecolorFromStyle() const {
    Value name = getStyle("fc");
    auto sheet = sheet_.lock();
    return colorToInt(ZECommonFunction::colorFromWss(
        sheet.get(), "basecell", name.isString() ? name.string() : std::string("forecolor")));
}

// Empty when the style names no background or the sheet has no such colour. applyStyle turns that
// into 0, whose zero alpha makes drawbg skip the fill.
std::optional<uint64_t> ZEBaseCell::backcolorFromStyle() const {
    Value name = getStyle("bc");
    if (!name.isString() || name.string().empty()) return std::nullopt;
    auto sheet = sheet_.lock();
    auto color = ZECommonFunction::colorFromWss(sheet.get(), "basecell", name.string());
    if (!color) return std::nullopt;
    return colorToInt(color);
}

// 0 stands for no link, and pointInClickArea and getCursorRect then report no clickable area.
uint64_t ZEBaseCell::hyperlinkFlagFromStyle() const {
    Value v = getStyle("link");
    return v.isNumber() ? v.unsignedLongLongValue() : 0;
}

uint64_t ZEBaseCell::iconFlagFromStyle() const {
    Value v = getStyle("icon");
    return v.isNumber() ? v.unsignedLongLongValue() : 0;
}

// Chooses the text colour in order of strength: a disabled cell keeps its disabled colour;
// otherwise an "fc" in the style wins over the invalid and up/down colours, and the plain sheet
// colour is used only if none of these applied.
void ZEBaseCell::applyStyle(const std::shared_ptr<widgets::ZEWStyleSheet>& sheet) {
    // Stored first because forecolorFromStyle and backcolorFromStyle, called further down, read
    // sheet_ and not the parameter.
    sheet_ = sheet;
    const widgets::ZEWStyleSheet* wss = sheet.get();
    bool decided = false;
    if (isDataValid()) {
        if (disable) {
            forecolor = textColorOr(
                colorToInt(ZECommonFunction::colorFromWss(wss, "basecell", "disabledforecolor")), forecolor);
            decided = true;
        } else if (fieldFlag & 2) {
            // Bit 1 is tested before bit 2, so a dataFlag of 3 gives -1, and one with neither bit
            // gives 0.
            const int8_t direction = (dataFlag & 1) ? -1 : (dataFlag & 2) ? 1 : 0;
            forecolor = ZECommonFunction::getColorByUpdown(direction, wss, datatag);
            decided = true;
        }
    } else {
        forecolor =
            textColorOr(colorToInt(ZECommonFunction::colorFromWss(wss, datatag, "invalid_fore")), forecolor);
        decided = true;
    }
    // Without a parsed style or a sheet, the background, link and icon stay as they were, and so
    // does a text colour not decided above.
    if (parsed_ && sheet) {
        if (!disable) {
            if (parsed_->contains("fc"))
                forecolor = textColorOr(forecolorFromStyle(), forecolor);
            else if (!decided)
                forecolor = textColorOr(
                    colorToInt(ZECommonFunction::colorFromWss(wss, "basecell", "forecolor")), forecolor);
        }
        // Written for disabled cells too. A style that lacks these keys clears them, so nothing
        // remains from the previous style.
        backcolor = backcolorFromStyle().value_or(0);
        hyperlink = hyperlinkFlagFromStyle();
        icontype = iconFlagFromStyle();
    }
}

void ZEBaseCell::draw() {
    // Comes first so that the marks below are painted on top of the background. Invalid data takes
    // precedence over missing permission, and valid, permitted data adds nothing here.
    drawbg();
    if (!isDataValid())
        drawDataInValid();
    else if (!isPermission())
        drawDataNoPermission();
}

void ZEBaseCell::drawbg() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (ctx) {
        // The top byte is the alpha: 0x00FFFFFF is skipped as fully transparent. A background
        // image also suppresses the fill.
        if (bfillbgcolor && !bgimage && ((backcolor >> 24) & 0xff) != 0) {
            ctx->setFillColor(colorFromInt(backcolor));
            ctx->fillRect(bbox_);
        }
        const double lineWidth = static_cast<double>(borderwidth);
        // The low four bits are the sides: 1 left, 2 top, 4 right, 8 bottom. All four together are
        // stroked as one rectangle; fewer are drawn as separate dashed lines, so 5 draws left and
        // right.
        if ((borderFlag & 15) == 15) {
            // Halved as a whole number: with a borderdeflate of 3 and a box 100 wide, the frame
            // starts 1 in and is 97 wide, leaving 2 on the right.
            const int half = borderdeflate / 2;
            platform::BezierPath path = platform::BezierPath::rect(Rect(bbox_.x() + half, bbox_.y() + half,
                                                                        bbox_.width() - borderdeflate,
                                                                        bbox_.height() - borderdeflate));
            path.setLineWidth(lineWidth);
            ctx->setStrokeColor(colorFromInt(bordercolor));
            ctx->strokePath(path);
        } else if (borderFlag & 15) {
            double dash[2];
            widgets::LineDashForLineType(borderlinetype, dash);
            const double x = bbox_.x(), y = bbox_.y(), w = bbox_.width(), h = bbox_.height();
            auto side = [&](platform::Point from, platform::Point to) {
                platform::BezierPath path = platform::BezierPath::line(from, to);
                path.setLineWidth(lineWidth);
                path.setLineDash({dash[0], dash[1]}, 0);
                ctx->strokePath(path);
            };
            ctx->setStrokeColor(colorFromInt(bordercolor));
            if (borderFlag & 1) side({x, y}, {x, y + h});
            if (borderFlag & 2) side({x, y}, {x + w, y});
            if (borderFlag & 4) side({x + w, y}, {x + w, y + h});
            if (borderFlag & 8) side({x, y + h}, {x + w, y + h});
        }
        // Painted after the fill and border, so the flash lies over both. Mode 2 fills the whole
        // box and mode 1 strokes a frame inset by the border paddings; other modes show nothing.
        if (timerChangeCounter > 0) {
            auto sheet = sheet_.lock();
            if (remindMode == 2) {
                if (auto c =
                        ZECommonFunction::getFlashBkgrndColor(timerChangeCounter, sheet.get(), datatag)) {
                    ctx->setFillColor(*c);
                    ctx->fillRect(bbox_);
                }
            } else if (remindMode == 1) {
                if (auto c =
                        ZECommonFunction::getFlashBorderColor(timerChangeCounter, sheet.get(), datatag)) {
                    platform::BezierPath path = platform::BezierPath::rect(
                        Rect(bbox_.x() + borderpaddingleft, bbox_.y() + borderpaddingtop,
                             bbox_.width() - borderpaddingleft - borderpaddingright,
                             bbox_.height() - borderpaddingtop - borderpaddingbottom));
                    path.setLineWidth(1);
                    ctx->setStrokeColor(*c);
                    ctx->strokePath(path);
                }
            }
        }
    }
    // Outside the context check, so the inner box is brought up to date even when there is nothing
    // to draw into.
    if (needcalc) {
        calcItemBox();
        needcalc = false;
    }
}

void ZEBaseCell::calcItemBox() {
    // With a box 100 wide at x 0, side paddings of 4 and a borderdeflate of 2, the inner box
    // starts at 6 and is 90 wide.
    itemBox_ = Rect(bbox_.x() + paddingleft + borderdeflate, bbox_.y() + paddingtop + borderdeflate,
                    bbox_.width() - paddingleft - paddingright - borderdeflate,
                    bbox_.height() - paddingtop - paddingbottom - borderdeflate);
}

void ZEBaseCell::drawDataInValid() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    // An empty dataInvalidFlag means invalid data is shown as a blank cell.
    if (!ctx || dataInvalidFlag.empty()) return;
    platform::TextAttributes attrs;
    attrs.font = widgets::ZEStyleConfigure::instance().fontByName("default");
    attrs.foreground = colorFromInt(forecolor);
    attrs.paragraph.alignment = platform::TextAlignment::kCenter;
    platform::AttributedString text(dataInvalidFlag, attrs);
    const double textHeight = text.size().height;
    // Centred by hand in the vertical: a text 14 high in a box 30 high starts 8 down. A text
    // taller than the box gets a negative offset and overhangs both edges equally.
    text.drawInRect(
        *ctx, Rect(bbox_.x(), bbox_.y() + (bbox_.height() - textHeight) / 2, bbox_.width(), bbox_.height()));
}

void ZEBaseCell::drawDataNoPermission() {
    // Leaves 2 above and below: a cell 24 high gets a glyph of 20 by 20, centred across the width.
    const double side = bbox_.height() - 4;
    DrawMinusBoxGlyph(0xFFAAAAAA, bbox_.x() + bbox_.width() / 2 - side / 2, bbox_.y() + 2, side, side);
}

// Accepts the offered width unchanged, as nothing is measured here.
int64_t ZEBaseCell::estimateWidth(int64_t width, int64_t /*height*/) {
    return width;
}

bool ZEBaseCell::pointInClickArea(const platform::Point& p) {
    // Cleared before any test, so a miss never leaves the index of an earlier hit behind. A hit
    // sets it to 0, the one area this class knows.
    clickAreaIndex_ = -1;
    if (hyperlink == 0) return false;
    if (clickArea_.contains(p)) {
        clickAreaIndex_ = 0;
        return true;
    }
    return false;
}

std::optional<std::vector<Rect>> ZEBaseCell::getCursorRect() {
    if (hyperlink != 0 && !clickArea_.isEmpty()) return std::vector<Rect>{clickArea_};
    return std::nullopt;
}

std::string ZEBaseCell::description() const {
    return fmt::format("{} bbox:{{{}, {}, {}, {}}}", className(), bbox_.x(), bbox_.y(), bbox_.width(),
                       bbox_.height());
}

}  // namespace cells
