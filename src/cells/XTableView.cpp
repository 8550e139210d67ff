// The table grid (page alias "table"): drawn cells laid out from a table template in the widget's page
// element and filled from its data source.
// Sections: class registration; script texts; multi-row cell of the grid; the table; loading (the
// template); styles; data; layout; merges; drawing; the mouse.
#include "cells/XTableView.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <typeinfo>

#include "cells/CellSupport.h"
#include "cells/ZELinkCell.h"
#include "cells/ZEPreMarkCell.h"
#include "cells/ZEThumbnailCell.h"
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "page/ZELayoutLoader.h"
#include "platform/object/AttachedTags.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Event.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEBindManager.h"
#include "widgets/ZEStyleConfigure.h"
#include "widgets/ZEWStyleSheet.h"

namespace cells {

using platform::Point;
using platform::Rect;
using platform::Value;

HX_CLASS(ZEGridLine) {
    c.declare({
        property("lineWidth", &ZEGridLine::lineWidth),
        property("strokeColor", &ZEGridLine::strokeColor),
    });
}

HX_CLASS(ZETableMultiRowTextCell) {}

HX_CLASS(XTableView) {
    // The quoted names are what pages and scripts use, so they must stay as they are when a C++
    // member is renamed. Lambdas stand where a member pointer does not fit: mergerCell has two
    // overloads and the script form takes four integers, and setSqlParameter: receives an argument
    // that the table does not need.
    c.declare({
        property("fitmode", &XTableView::fitmode),
        property("alignhor", &XTableView::alignhor),
        property("alignver", &XTableView::alignver),
        property("rowheight", &XTableView::rowheight),
        property("colwidth", &XTableView::colwidth),
        property("linewidth", &XTableView::linewidth),
        property("selectbgclr", &XTableView::selectbgclr),
        property("selectfrclr", &XTableView::selectfrclr),
        property("allowselect", &XTableView::allowselect),
        property("needadjustcellwidth", &XTableView::needadjustcellwidth),
        property("variablerow", &XTableView::variablerow),
        property("groups", &XTableView::groups),
        property("needblankrow", &XTableView::needblankrow),
        property("minrow", &XTableView::minrow),
        property("maxrow", &XTableView::maxrow),
        property("allowcallbackcelldata", &XTableView::allowcallbackcelldata),
        method("setTable:andCol:", &XTableView::setTable),
        method("getCell:Col:", &XTableView::getCell),
        method("getRow", &XTableView::getRow),
        method("getCol", &XTableView::getCol),
        method("registerScript", &XTableView::registerScript),
        method("changeTemplateType:", &XTableView::changeTemplateType),
        method("reCalHeightWidth", &XTableView::reCalHeightWidth),
        method("resetCellRect", &XTableView::resetCellRect),
        method("adjustCellAutoWidth", &XTableView::adjustCellAutoWidth),
        method("resetGridLine", &XTableView::resetGridLine),
        method("resetCellProperty", &XTableView::resetCellProperty),
        method("onDataUpdate", &XTableView::onDataUpdate),
        method("ClearFocusCell", &XTableView::ClearFocusCell),
        method("OnTimerFlash", &XTableView::OnTimerFlash),
        method("setRowHeight:forRow:", &XTableView::setRowHeight),
        method("setColWidth:forCol:", &XTableView::setColWidth),
        method("mergerCell:colStart:rowEnd:colEnd:", [](XTableView& t, int64_t r0, int64_t c0, int64_t r1,
                                                        int64_t c1) { t.mergerCell(r0, c0, r1, c1); }),
        method("isCellMerge:Col:", &XTableView::isCellMerge),
        method("isCellRowMerge:Col:", &XTableView::isCellRowMerge),
        method("isCellBeMerge:Col:", &XTableView::isCellBeMerge),
        method("isCellBeRowMerge:Col:", &XTableView::isCellBeRowMerge),
        method("setSqlParameter:", [](XTableView& t, const Value&) { return t.setSqlParameter(); }),
        method("parameterChanged:withName:withNewValue:withOldValue:",
               [](XTableView& t, const Value&, const Value& name, const Value&, const Value&) {
                   // A name that is not a string turns into an empty one, which parameterChanged()
                   // ignores because it acts on a single known name.
                   t.parameterChanged(name.isString() ? name.string() : std::string());
               }),
        method("callbackFocusData:property:",
               [](XTableView& t, const std::shared_ptr<platform::Object>& object, const std::string& key) {
                   // Hands the focused cell's text to the caller by writing it into the property
                   // named by the key. Without a focused text cell, or without an object, nothing
                   // is written.
                   auto text = std::dynamic_pointer_cast<ZETextCell>(t.focusCell());
                   if (text && object) widgets::setPropertyValue(*object, Value(text->strText), key);
               }),
    });
}

// ---- script texts

namespace {

// The text cell a cell is, or null. A grid's cells come in a few classes, so the answer is kept for
// the last class asked (a text cell derives from the base cell alone, so the pointer does not move).
ZETextCell* textCellOf(ZEBaseCell& cell) {
    thread_local const std::type_info* lastType = nullptr;
    thread_local bool lastIsText = false;
    const std::type_info& type = typeid(cell);
    // The address is compared first because it is cheap; the full comparison follows because one
    // type may have more than one type_info object. A null lastType marks the first call on this
    // thread, before any answer is kept.
    if (lastType != &type && (!lastType || *lastType != type)) {
        lastIsText = dynamic_cast<ZETextCell*>(&cell) != nullptr;
        lastType = &type;
    }
    return lastIsText ? static_cast<ZETextCell*>(&cell) : nullptr;
}

// Bytes with the high bit set count as part of a name, so a UTF-8 letter next to "self" keeps
// replaceSelf() from cutting a longer name in two.
bool isIdentChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' ||
           (static_cast<unsigned char>(c) & 0x80);
}

// Accepts an optional sign, digits and at most one dot, with at least one digit: "-1.5" and ".5"
// pass, while "", "+", "1.2.3" and "1e5" do not. fillScriptField() writes a text that passes
// without quotes.
bool isNumberText(const std::string& s) {
    size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    size_t digits = 0, dots = 0;
    for (; i < s.size(); ++i) {
        if (std::isdigit(static_cast<unsigned char>(s[i])))
            ++digits;
        else if (s[i] == '.' && dots == 0)
            ++dots;
        else
            return false;
    }
    return digits > 0;
}

// Escapes all three kinds of script quotes, because the caller does not say which one surrounds
// the value. A tab, for example, becomes \x09 and a quote in a'b becomes a\'b. Other bytes of
// UTF-8 text pass through unchanged.
std::string escapeForString(const std::string& v) {
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        const char c = v[i];
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '\'':
                out += "\\'";
                break;
            case '"':
                out += "\\\"";
                break;
            case '`':
                out += "\\`";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '<':
                out += "\\x3c";
                break;  // keeps a value from closing a script element
            default:
                // U+2028 and U+2029 end lines in older script engines.
                if (static_cast<unsigned char>(c) == 0xE2 && i + 2 < v.size() &&
                    static_cast<unsigned char>(v[i + 1]) == 0x80 &&
                    (static_cast<unsigned char>(v[i + 2]) == 0xA8 ||
                     static_cast<unsigned char>(v[i + 2]) == 0xA9)) {
                    out += static_cast<unsigned char>(v[i + 2]) == 0xA8 ? "\\u2028" : "\\u2029";
                    // The loop's own step covers one of the three bytes of the character, so only
                    // the other two are skipped here.
                    i += 2;
                } else if (static_cast<unsigned char>(c) < 0x20) {
                    char buf[8];
                    std::snprintf(buf, sizeof buf, "\\x%02x", static_cast<unsigned char>(c));
                    out += buf;
                } else {
                    out += c;
                }
        }
    }
    return out;
}

// The search goes on behind the inserted text, so a value that contains the placeholder itself is
// not filled again and the loop ends. An empty search text is refused because it would be found at
// every position.
void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

}  // namespace

// Walks the script while remembering which quote is open, since the same placeholder needs a
// different form inside and outside a string. With the value x'y, the script f('{$A}', {$A})
// becomes f('x\'y', 'x\'y'); with the value 12 it becomes f('12', 12). An empty placeholder
// returns the script as it is.
std::string fillScriptField(const std::string& script, const std::string& placeholder,
                            const std::string& value) {
    if (placeholder.empty()) return script;
    std::string out;
    char quote = 0;
    for (size_t i = 0; i < script.size();) {
        if (script.compare(i, placeholder.size(), placeholder) == 0) {
            if (quote)
                out += escapeForString(value);
            else if (isNumberText(value))
                out += value;
            else
                out += "'" + escapeForString(value) + "'";
            i += placeholder.size();
            continue;
        }
        const char c = script[i];
        if (quote) {
            // An escaped character is copied together with its backslash, so that the quote in \'
            // does not count as the end of the string.
            if (c == '\\' && i + 1 < script.size()) {
                out += c;
                out += script[i + 1];
                i += 2;
                continue;
            }
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
        }
        out += c;
        ++i;
    }
    return out;
}

// Replaces "self" only where it stands as a whole word: with the name c1, "self.click()" becomes
// "c1.click()", while "myself" and "self_2" stay. The name put in is the one under which
// registerScript() publishes the cell.
std::string replaceSelf(const std::string& script, const std::string& name) {
    static const std::string kSelf = "self";
    std::string out;
    for (size_t i = 0; i < script.size();) {
        if (script.compare(i, kSelf.size(), kSelf) == 0 && (i == 0 || !isIdentChar(script[i - 1])) &&
            (i + kSelf.size() >= script.size() || !isIdentChar(script[i + kSelf.size()]))) {
            out += name;
            i += kSelf.size();
        } else {
            out += script[i++];
        }
    }
    return out;
}

// ---- multi-row cell of the grid

void ZETableMultiRowTextCell::drawbg() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    // A background with zero alpha is skipped, as filling with it would paint nothing.
    if (ctx && bfillbgcolor && ((backcolor >> 24) & 0xff) != 0) {
        ctx->setFillColor(colorFromInt(backcolor));
        ctx->fillRect(bbox_);
    }
    // The frame depends on the cell's column. In a box 100 wide at x 0 the last column's frame
    // runs from 4 to 98, the first column's from 1 to 96 and a middle one's from 3 to 97. The only
    // column of a grid is first and last at once and takes the last column's form. A cell without
    // an owning table, or not found in its grid, is treated as a middle one.
    bool first = false, last = false;
    auto owner = std::dynamic_pointer_cast<XTableView>(ownerView.lock());
    int64_t index = -1;
    if (owner && owner->cellIndex(*this, &index) && owner->getCol() > 0) {
        first = index % owner->getCol() == 0;
        last = (index + 1) % owner->getCol() == 0;
    }
    if (last)
        frame_ = Rect(bbox_.x() + 1 + 3, bbox_.y() + 3, bbox_.width() - 2 - 4, bbox_.height() - 6);
    else if (first)
        frame_ = Rect(bbox_.x() + 1, bbox_.y() + 3, bbox_.width() - 2 - 3, bbox_.height() - 6);
    else
        frame_ = bbox_.insetBy(3, 3);
    leftStartPosition = frame_.x();
    if (ctx) {
        platform::BezierPath path = platform::BezierPath::rect(frame_);
        path.setLineWidth(static_cast<double>(borderwidth));
        ctx->setStrokeColor(colorFromInt(bordercolor));
        ctx->strokePath(path);
    }
    // The item boxes are computed after frame_ and leftStartPosition have been set for this
    // drawing, and then kept until needcalc is raised again.
    if (needcalc) {
        calcItemBox();
        needcalc = false;
    }
}

// ---- the table

XTableView::XTableView() {
    setTagname(std::string("table"));
    width = 1;
    height = 1;
    appearance().bordercolor = platform::Color::fromRGB255(220, 220, 220);
}

XTableView::~XTableView() = default;

// Null when the table's page is not a ZEUIPage; callers must be ready for having no sheet.
std::shared_ptr<widgets::ZEWStyleSheet> XTableView::pageSheet() {
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    return host ? host->wstylesheet : nullptr;
}

// Throws the whole grid away and makes a new one of plain text cells in the table's colours. Size
// rules, grid lines and merges start afresh too, so whatever belongs to single cells, rows or
// columns has to be set after this call. Negative counts are taken as 0.
void XTableView::setTable(int64_t rows, int64_t cols) {
    rows = std::max<int64_t>(rows, 0);
    cols = std::max<int64_t>(cols, 0);
    // Sizes come from pages and record counts: a grid beyond any screen is refused, not allocated.
    constexpr int64_t kMaxCells = 1'000'000;
    // Dividing the limit avoids a product that could overflow: with 1000 columns, 1000 rows pass
    // and 1001 are refused. A refused grid becomes 0 by 0, which reSetVariableCellData() notices
    // by comparing the counts afterwards.
    if (cols > kMaxCells || (cols > 0 && rows > kMaxCells / cols)) {
        HXLOG("table grid of {} x {} cells refused", rows, cols);
        rows = cols = 0;
    }
    rowCount_ = rows;
    colCount_ = cols;
    // Marks the grid as not built from the one-row template. Only reSetVariableCellData() writes
    // real counts here, at its end, so any other rebuild makes the next push build its cells anew
    // instead of reusing these.
    builtRows_ = builtCols_ = -1;
    // The tag groups and configedColorCells_ hold raw pointers to the cells dropped below. Kept
    // any longer, they would dangle, and a new cell at an old address could pass for one with a
    // fixed colour.
    tagGroups_.valid = false;
    cells_.clear();
    configedColorCells_.clear();
    focusCell_.reset();
    const uint64_t fore = colorToInt(appearance().forecolor), back = colorToInt(appearance().backcolor);
    cells_.resize(static_cast<size_t>(rows));
    for (auto& row : cells_) {
        row.reserve(static_cast<size_t>(cols));
        for (int64_t c = 0; c < cols; ++c) {
            auto cell = std::make_shared<ZETextCell>();
            cell->forecolor = fore;
            cell->backcolor = back;
            row.push_back(std::move(cell));
        }
    }
    initHeightWidth();
    setDefaultGridLine();
}

// A rule of 0 means unset; computeSizes() shares the room that is left among such rows or columns.
void XTableView::initHeightWidth() {
    ruleRowHeight_.assign(static_cast<size_t>(rowCount_), 0.0f);
    ruleColWidth_.assign(static_cast<size_t>(colCount_), 0.0f);
}

// Puts every line back to the table's width and colour and forgets all merges, so merges must be
// added after it. A grid of 2 rows and 3 columns has 3 rows of 3 horizontal segments and 2 rows of
// 4 vertical ones.
void XTableView::setDefaultGridLine(bool keep) {
    merges_.clear();
    const platform::Color color = appearance().bordercolor.value_or(platform::Color(0, 1, 0));
    // Keeping the segment objects saves making them again on every push. Only the row counts are
    // compared here, so the caller must ask for this only when the column count has not changed
    // either.
    if (keep && horLine_.size() == static_cast<size_t>(rowCount_ + 1) &&
        verLine_.size() == static_cast<size_t>(rowCount_)) {
        for (auto* lines : {&horLine_, &verLine_})
            for (auto& row : *lines)
                for (auto& l : row) {
                    l->lineWidth = linewidth;
                    l->strokeColor = color;
                }
        return;
    }
    horLine_.clear();
    verLine_.clear();
    auto line = [&] {
        auto l = std::make_shared<ZEGridLine>();
        l->lineWidth = linewidth;
        l->strokeColor = color;
        return l;
    };
    for (int64_t r = 0; r <= rowCount_; ++r) {
        std::vector<std::shared_ptr<ZEGridLine>> row;
        for (int64_t c = 0; c < colCount_; ++c) row.push_back(line());
        horLine_.push_back(std::move(row));
    }
    for (int64_t r = 0; r < rowCount_; ++r) {
        std::vector<std::shared_ptr<ZEGridLine>> row;
        for (int64_t c = 0; c <= colCount_; ++c) row.push_back(line());
        verLine_.push_back(std::move(row));
    }
}

// A missing or unknown type gives a plain text cell, so each position with template attributes
// gets some cell.
std::shared_ptr<ZEBaseCell> XTableView::createCellByType(const std::optional<std::string>& type) const {
    const std::string t = type.value_or("");
    if (t == "premark") return std::make_shared<ZEPreMarkCell>();
    if (t == "multicol") return std::make_shared<ZEMultiColTextCell>();
    if (t == "multirow") return std::make_shared<ZETableMultiRowTextCell>();
    if (t == "thumbnail") return std::make_shared<ZEThumbnailCell>();
    if (t == "link") return std::make_shared<ZELinkCell>();
    return std::make_shared<ZETextCell>();
}

// Null cells and positions outside the grid are ignored. The tag groups are marked stale because
// they may still point to the cell that was replaced.
void XTableView::setCell(const std::shared_ptr<ZEBaseCell>& cell, int64_t row, int64_t col) {
    if (!cell || row < 0 || col < 0 || row >= rowCount_ || col >= colCount_) return;
    cells_[static_cast<size_t>(row)][static_cast<size_t>(col)] = cell;
    tagGroups_.valid = false;
}

// Positions outside the grid give null rather than failing, which the scripts that call this by
// row and column depend on.
std::shared_ptr<ZEBaseCell> XTableView::getCell(int64_t row, int64_t col) const {
    if (row < 0 || col < 0 || row >= rowCount_ || col >= colCount_) return nullptr;
    return cells_[static_cast<size_t>(row)][static_cast<size_t>(col)];
}

// Publishes each cell to the page's scripts under its own name. This has to run again after cells
// are made anew, or the scripts would know nothing of the new ones. Without a ZEUIPage around the
// table nothing is published.
void XTableView::registerScript() {
    auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page());
    if (!host) return;
    for (const auto& row : cells_)
        for (const auto& cell : row)
            if (cell)
                host->setScriptValue(Value(std::static_pointer_cast<platform::Object>(cell)), cell->name);
}

// ---- loading

void XTableView::viewDidLoad() {
    ZEUIView::viewDidLoad();
    auto subs = subviews();
    // The views are removed through a copy of the list, since each removal changes the view's own
    // one.
    for (auto it = subs.rbegin(); it != subs.rend(); ++it) (*it)->removeFromSuperview();
    // The load below appends to these maps, so what an earlier load collected has to go first.
    cellMapVariable_.clear();
    cellExpress_.clear();
    cellSubscriptMap_.clear();
    merges_.clear();
    variable_.clear();
    const platform::XMLElement& node = xmlNode();
    if (node) {
        auto self = std::static_pointer_cast<XTableView>(shared_from_this());
        // The first load creates the template reader and passes true. A reload, as after a change
        // of template type, keeps the reader but first drops the page bindings recorded under this
        // table's name and the data providers, so that reading the node again does not leave the
        // old ones beside the new.
        if (!tableCfg_) {
            tableCfg_ = std::make_shared<ZETableConfigLoader>(self);
            tableCfg_->loadfromNode(node, true);
        } else {
            if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page()))
                widgets::ZEBindManager::removeSrcBindInfo(host->bindInfos, name().value_or(""), host.get());
            clearDataProviders();
            tableCfg_->loadfromNode(node, false);
        }
        const ZETableConfigLoader& cfg = *tableCfg_;
        fitmode = cfg.fitmode;
        // A template without a row height or column width leaves the table's own property alone.
        if (cfg.rowheight > 0) rowheight = cfg.rowheight;
        if (cfg.colwidth > 0) colwidth = cfg.colwidth;
        alignhor = static_cast<int8_t>(cfg.alignhor);
        alignver = static_cast<int8_t>(cfg.alignver);
        appearance().borderwidth = cfg.borderwidth;
        linewidth = cfg.linewidth;
        auto& styles = widgets::ZEStyleConfigure::instance();
        if (cfg.strbordercolor && !cfg.strbordercolor->empty())
            appearance().bordercolor = colorFromInt(styles.colorByName(cfg.strbordercolor));
        if (cfg.strbackcolor && !cfg.strbackcolor->empty())
            appearance().backcolor = colorFromInt(styles.colorByName(cfg.strbackcolor));
        allowselect = cfg.allowselect;
        appearance().setFontsize(static_cast<double>(cfg.fontsize));
        // The colours and line width must be in place before this call, because the new cells copy
        // the table's colours and the grid lines its line width and border colour. The merges
        // follow it, because making the grid lines clears the merge list.
        setTable(cfg.rowcount, cfg.colcount);
        for (const auto& range : cfg.arrayMerCell) mergerCell(range);
        for (int64_t r = 0; r < cfg.rowcount; ++r) {
            for (int64_t c = 0; c < cfg.colcount; ++c) {
                const ZECellAttrs* attrs = cfg.getCellData(r, c);
                if (!attrs) continue;
                auto it = attrs->find("celltype");
                auto cell = createCellByType(it == attrs->end() ? std::nullopt : std::optional(it->second));
                // The owner lets a multi-row cell find its column when it draws its frame.
                cell->ownerView = self;
                setCell(cell, r, c);
                // Heights and widths are given per cell in the template, and only positive ones
                // are taken over; the others keep the rule 0 and share what is left.
                if (cfg.getRowHeight(r) > 0) ruleRowHeight_[static_cast<size_t>(r)] = cfg.getRowHeight(r);
                if (cfg.getColWidth(c) > 0) ruleColWidth_[static_cast<size_t>(c)] = cfg.getColWidth(c);
                addBaseCellAttr(*cell, *attrs);
                if (auto text = std::dynamic_pointer_cast<ZETextCell>(cell)) {
                    addTextCellAttr(*text, *attrs);
                    // This comes after addTextCellAttr(), which is what sets the subscript whose
                    // placeholders are collected here.
                    buildDictionarySubscript(cell);
                }
                auto v = attrs->find("_nodevalue_");
                buildDictionary(cell, v == attrs->end() ? std::nullopt : std::optional(v->second));
            }
        }
    }
    // The field names of all texts and subscripts go into one list such as "A,B", which
    // setSqlParameter() later sends to the providers. A name used by two cells appears twice.
    std::string joined;
    for (const auto* map : {&cellMapVariable_, &cellSubscriptMap_})
        for (const auto& [key, names] : *map)
            for (const auto& n : names) joined += (joined.empty() ? "" : ",") + n;
    variable_ = joined;
    for (const auto& row : cells_)
        for (const auto& cell : row)
            if (cell && cell->timerChangeCounter >= 0) {
                cell->remindMode = 1;
                cell->remindArea = 0;
            }
    // A table with variable rows shows an empty grid until its data comes: with minrow 5, 2 groups
    // and a template of 3 columns it is 5 by 6. These are plain cells without template attributes;
    // the first push replaces them, as setTable() has marked the grid as not built.
    if (variablerow && minrow > 0 && tableCfg_ && tableCfg_->rowcount == 1) {
        const int64_t k = tableCfg_->colcount;
        setTable(minrow, std::clamp<int64_t>(groups, 1, 4096) * k);
        for (auto& rule : ruleRowHeight_) rule = std::trunc(tableCfg_->getRowHeight(0));
    }
    loaded_ = true;
    // The order counts: sizes are computed from the rules, boxes are placed from the sizes, and
    // the cells that remain at the end are published to scripts.
    reCalHeightWidth();
    resetCellRect();
    registerScript();
}

void XTableView::addBaseCellAttr(ZEBaseCell& cell, const ZECellAttrs& a) {
    // The table's fit mode is only the starting value; the cell's own "autofit" further down
    // replaces it.
    cell.autofit = fitmode;
    auto get = [&](const char* key) -> const std::string* {
        auto it = a.find(key);
        return it == a.end() ? nullptr : &it->second;
    };
    if (auto v = get("align")) {
        if (*v == "left")
            cell.horalign = 0;
        else if (*v == "center")
            cell.horalign = 1;
        else if (*v == "right")
            cell.horalign = 2;
    }
    if (auto v = get("valign")) {
        if (*v == "top")
            cell.veralign = 0;
        else if (*v == "center")
            cell.veralign = 1;
        else if (*v == "bottom")
            cell.veralign = 2;
    }
    // The colour functions are stripped to their numbers: "rgba(255, 0, 0, 128)" turns into the
    // parts 255, 0, 0 and 128 and then into 0x800000FF, so alpha is a byte here and not a
    // fraction. Three parts are opaque. A text with fewer than three parts gives opaque black.
    if (auto v = get("forecolor")) {
        std::string text = *v;
        for (auto& ch : text) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        replaceAll(text, "RGBA(", "");
        replaceAll(text, ")", "");
        replaceAll(text, "RGB(", "");
        std::replace(text.begin(), text.end(), ',', ' ');
        const auto parts = separatedByString(text, " ", true, true);
        uint64_t color = 0xFF000000;
        if (parts.size() >= 3) {
            // Parts are clamped to a byte so that one part cannot spill into another's bits.
            auto byte = [](const std::string& p) {
                return static_cast<uint64_t>(std::clamp<int64_t>(readInteger(p), 0, 255));
            };
            const uint64_t alpha = parts.size() >= 4 ? byte(parts[3]) : 255;
            color = (alpha << 24) | (byte(parts[2]) << 16) | (byte(parts[1]) << 8) | byte(parts[0]);
        }
        cell.forecolor = color;
        // Remembers that the template fixed this colour, so that named font colours and the
        // colours that come with data leave it alone.
        configedColorCells_.insert(&cell);
    }
    // Any value of "border", whatever it says, switches on all four low flag bits.
    if (get("border")) cell.borderFlag |= 0xF;
    if (auto v = get("borderdeflate")) cell.borderdeflate = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("borderwidth")) cell.borderwidth = static_cast<uint64_t>(readInteger(*v));
    if (auto v = get("paddingleft")) cell.paddingleft = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("paddingtop")) cell.paddingtop = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("paddingright")) cell.paddingright = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("paddingbottom")) cell.paddingbottom = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("autofit")) cell.autofit = static_cast<uint8_t>(readInteger(*v));
    // One cell with autofit 3 is enough to turn on the width pass for the whole table.
    if (cell.autofit == 3) needadjustcellwidth = true;
    if (auto v = get("click")) cell.click = *v;
    cell.dataInvalidFlag = dataInvalidFlag.value_or(cell.dataInvalidFlag);
    addBaseCellCSSAttr(cell, a);
}

void XTableView::addTextCellAttr(ZETextCell& cell, const ZECellAttrs& a) {
    cell.setFontsize(appearance().fontsize > 0 ? appearance().fontsize : 14);
    auto get = [&](const char* key) -> const std::string* {
        auto it = a.find(key);
        return it == a.end() ? nullptr : &it->second;
    };
    if (auto v = get("superscript")) cell.superscript = *v;
    // The size has to be read before "font" below, because the named font is made in the cell's
    // current size. Without this attribute the table's size applies, or 14 when the table has
    // none.
    if (auto v = get("fontsize")) cell.setFontsize(static_cast<double>(readInteger(*v)));
    if (auto v = get("subscript")) cell.subscript = *v;
    if (auto v = get("flagpos")) cell.flagPos = static_cast<uint8_t>(readInteger(*v));
    if (auto v = get("font")) {
        auto font = widgets::ZEStyleConfigure::instance().fontByName(*v);
        cell.setTextfont(font.withSize(cell.fontsize()));
    }
    // "true" counts as 1; any other text is read as a number.
    if (auto v = get("bold")) cell.bold = *v == "true" ? 1 : readInteger(*v);
    if (auto v = get("disable"); v && *v == "true") cell.disable = true;
    if (auto* multi = dynamic_cast<ZEMultiColTextCell*>(&cell)) {
        if (auto v = get("focusshowadd"); v && *v == "true") multi->focusshowadd = true;
        if (auto v = get("showadd"); v && *v == "true") multi->showadd = true;
        if (auto v = get("focusshowdel"); v && *v == "true") multi->focusshowdel = true;
        if (auto v = get("showdel"); v && *v == "true") multi->showdel = true;
        if (auto v = get("addclick")) multi->addclick = *v;
        if (auto v = get("delclick")) multi->delclick = *v;
    }
    if (auto v = get("updateflash"); v && *v == "false") cell.updateflash = false;
    // A text with a placeholder is not shown as it stands: it waits until data fills it. A plain
    // text is set at once.
    if (auto v = get("_nodevalue_"); v && v->find("{$") == std::string::npos) cell.setStrText(*v);
    addTextCellCSSAttr(cell, a);
}

// Resolves the colour names of one template cell into values that can be put on many cells. A name
// the template does not give stays empty, which tells applyCssLook() to leave that property alone.
// "forecolors" is a list split at semicolons, one colour per part.
XTableView::CssLook XTableView::cssLookOf(const ZECellAttrs& a) {
    auto& styles = widgets::ZEStyleConfigure::instance();
    CssLook look;
    if (auto it = a.find("bordercolor"); it != a.end()) look.bordercolor = styles.colorByName(it->second);
    if (auto it = a.find("backcolor"); it != a.end()) look.backcolor = styles.colorByName(it->second);
    if (auto it = a.find("fontcolor"); it != a.end()) look.fontcolor = styles.colorByName(it->second);
    if (auto it = a.find("forecolors"); it != a.end()) {
        look.forecolors.emplace();
        for (const auto& part : separatedByString(it->second, ";", true, true))
            look.forecolors->push_back(colorFromInt(styles.colorByName(part)));
    }
    return look;
}

// Puts on only the colours the template really names. A font colour yields to one fixed by
// "forecolor", and the list of several colours goes only to multi-row cells, and only when the
// caller says that the cell is a text cell.
void XTableView::applyCssLook(ZEBaseCell& cell, const CssLook& look, bool text) {
    if (look.bordercolor) cell.bordercolor = *look.bordercolor;
    if (look.backcolor) cell.backcolor = *look.backcolor;
    if (look.fontcolor && !configedColorCells_.count(&cell)) cell.forecolor = *look.fontcolor;
    if (!text || !look.forecolors) return;
    if (auto* multi = dynamic_cast<ZEMultiRowTextCell*>(&cell)) multi->fontclrArr = *look.forecolors;
}

void XTableView::addBaseCellCSSAttr(ZEBaseCell& cell, const ZECellAttrs& a) {
    CssLook look = cssLookOf(a);
    // The list of row colours is left to addTextCellCSSAttr(), which runs later for text cells.
    look.forecolors.reset();
    applyCssLook(cell, look, false);
}

void XTableView::addTextCellCSSAttr(ZETextCell& cell, const ZECellAttrs& a) {
    auto* multi = dynamic_cast<ZEMultiRowTextCell*>(&cell);
    auto it = a.find("forecolors");
    if (!multi || it == a.end()) return;
    multi->fontclrArr.clear();
    for (const auto& part : separatedByString(it->second, ";", true, true))
        multi->fontclrArr.push_back(colorFromInt(widgets::ZEStyleConfigure::instance().colorByName(part)));
}

// Collects the names between "{$" and the next "}": "{$A} / {$B}" gives A and B, in order and with
// repeats kept. An opening without a closing brace ends the search, and the names found before it
// still count.
std::vector<std::string> XTableView::parseParamForSqlParam(const std::string& text) {
    std::vector<std::string> names;
    size_t pos = 0;
    while (true) {
        const size_t open = text.find("{$", pos);
        if (open == std::string::npos) break;
        const size_t close = text.find('}', open + 2);
        if (close == std::string::npos) break;
        names.push_back(text.substr(open + 2, close - open - 2));
        if (close + 1 >= text.size()) break;
        pos = close + 1;
    }
    return names;
}

// Stores the cell's text as the template for later fills and adds the names in it, both under the
// cell's key. A text without placeholders gets an empty name list; a missing text records nothing,
// so willDisplayCell() leaves such a cell's text alone. Names are appended, so the maps have to be
// cleared before cells are recorded again.
void XTableView::buildDictionary(const std::shared_ptr<ZEBaseCell>& cell,
                                 const std::optional<std::string>& text) {
    if (!cell || !text) return;
    cellExpress_[cell->key] = *text;
    auto& names = cellMapVariable_[cell->key];
    for (auto& n : parseParamForSqlParam(*text)) names.push_back(std::move(n));
}

// Collects the subscript's names while it still holds its placeholders; willDisplayCell() later
// overwrites the subscript with the field's text and works from this list alone.
void XTableView::buildDictionarySubscript(const std::shared_ptr<ZEBaseCell>& cell) {
    auto text = std::dynamic_pointer_cast<ZETextCell>(cell);
    if (!text || !text->subscript) return;
    auto names = parseParamForSqlParam(*text->subscript);
    if (names.empty()) return;
    auto& list = cellSubscriptMap_[cell->key];
    for (auto& n : names) list.push_back(std::move(n));
}

void XTableView::resetCellProperty() {
    if (!tableCfg_) return;
    const ZECellAttrs* last = nullptr;
    CssLook look;  // of `last`, resolved once for all the positions that take it
    for (int64_t r = 0; r < rowCount_; ++r) {
        for (int64_t c = 0; c < colCount_; ++c) {
            // A position without attributes of its own takes the look last found in reading order.
            // Comparing the pointer with the last one avoids resolving the same names again.
            if (const ZECellAttrs* a = tableCfg_->getCellData(r, c); a && a != last) {
                last = a;
                look = cssLookOf(*a);
            }
            ZEBaseCell* cell = cells_[static_cast<size_t>(r)][static_cast<size_t>(c)].get();
            if (!cell || !last) continue;
            // Only a look with per-row colours asks the cell's kind, so most cells skip the cast.
            applyCssLook(*cell, look, look.forecolors && textCellOf(*cell) != nullptr);
        }
    }
    setNeedsDisplay(true);
}

// ---- styles

void XTableView::viewDidSetFrameStyle() {
    auto sheet = pageSheet();
    // Grouped by raw pointer: the cells stay owned by the grid for the whole pass, and a push
    // restyles every cell, so reference counting here would cost as much as the styling.
    if (!tagGroups_.valid || tagGroups_.tagWrites != platform::attachedTagWrites()) {
        std::map<std::string, std::vector<ZEBaseCell*>, std::less<>> byTag;
        // Neighbouring cells mostly share a tag: the last group is tried before the map.
        std::vector<ZEBaseCell*>* lastGroup = nullptr;
        std::string_view lastTag;
        for (const auto& row : cells_)
            for (const auto& cell : row) {
                if (!cell) continue;
                Value tag = cell->attachedValue("tagname");
                if (!tag.isString() || tag.string().empty()) continue;
                if (!lastGroup || tag.string() != lastTag) {
                    auto group = byTag.try_emplace(tag.string()).first;
                    lastGroup = &group->second;
                    // The view points at the key inside the map. Map nodes do not move when others
                    // are added, so it stays good until the next group takes its place; a view of
                    // the cell's own value would end with that value.
                    lastTag = group->first;
                }
                lastGroup->push_back(cell.get());
            }
        tagGroups_.groups.clear();
        for (auto& [tag, list] : byTag) tagGroups_.groups.emplace_back(tag, std::move(list));
        // The count of tag writes is kept with the groups. When it has moved on, some tag may have
        // changed, and the next pass groups the cells again.
        tagGroups_.tagWrites = platform::attachedTagWrites();
        tagGroups_.valid = true;
    }
    const auto provider = std::dynamic_pointer_cast<data::ZEDataProvider>(getFirstProvider());
    // The sheet is asked for the cell's tag inside the table's own tag, and an empty table tag
    // falls back to "table".
    const std::string tableTag = tagname().value_or("").empty() ? "table" : *tagname();
    // A copy: styling runs setters, which may replace cells or write tags.
    const auto groups = tagGroups_.groups;
    for (const auto& [tag, list] : groups) {
        std::optional<widgets::ZEWStyleSheet::Entry> style;
        if (sheet) style = sheet->wssDictionaryForTagPath({tag, tableTag});
        if (list.size() > 1) {
            for (ZEBaseCell* cell : list) {
                const bool fixed = configedColorCells_.count(cell) > 0;
                if (style)
                    for (const auto& [k, v] : *style)
                        if (!(fixed && k == "forecolor")) widgets::setPropertyValue(*cell, Value(v), k);
                if (!fixed) cell->applyStyle(sheet);
                // The provider's colour is a fallback for cells that hold no data yet. It comes
                // from record 0 and the cell's first field name, and it is set after the sheet's
                // properties so that it is not overwritten by them.
                if (fixed || !provider || !cell->data().isNil()) continue;
                if (auto names = cellMapVariable_.find(cell->key);
                    names != cellMapVariable_.end() && !names->second.empty()) {
                    if (auto fv = provider->getFormatValueAtRow(0, names->second[0]);
                        fv && fv->color && !fv->color->empty())
                        cell->forecolor =
                            colorToInt(ZECommonFunction::colorFromWss(sheet.get(), "data", *fv->color));
                }
            }
        } else if (style) {
            for (const auto& [k, v] : *style) widgets::setPropertyValue(*list[0], Value(v), k);
            list[0]->applyStyle(sheet);
        }
    }
    // Runs after the sheet's styles so that the colours named in the template win over them.
    resetCellProperty();
    ZEUIView::viewDidSetFrameStyle();
}

// ---- data

void XTableView::dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>*,
                              uint8_t updateState) {
    // State 3 fills the cells without flashing. The flag goes up again after each push, so
    // flashing is held back for this one only.
    if (updateState == 3) bNeedFlash = false;
    if (variablerow)
        reSetVariableCellData(&source);
    else
        onDataUpdate();
    bNeedFlash = true;
}

// The texts are filled before the widths are adjusted, because the widths follow from what the
// cells now show.
void XTableView::onDataUpdate() {
    for (int64_t r = 0; r < rowCount_; ++r)
        for (int64_t c = 0; c < colCount_; ++c)
            if (auto cell = getCell(r, c)) willDisplayCell(cell, c, r);
    if (needadjustcellwidth) {
        adjustCellAutoWidth();
        setNeedsDisplay(true);
    }
}

// Fills one cell from record 0 of the source: first the subscript, then the template with its
// placeholders replaced, then the flash state. The two position arguments are not needed, because
// everything is looked up by the cell's key. A cell without a recorded template stops after its
// subscript.
void XTableView::willDisplayCell(const std::shared_ptr<ZEBaseCell>& cell, int64_t, int64_t) {
    if (!cell || !dataSource) return;
    data::ZEDataSource& ds = *dataSource;
    auto text = std::dynamic_pointer_cast<ZETextCell>(cell);
    if (text) {
        if (auto it = cellSubscriptMap_.find(cell->key); it != cellSubscriptMap_.end())
            for (const auto& n : it->second) {
                Value v = ds.getFieldValueWithName(n, 0);
                if (v.isObject() && v.object() &&
                    v.object()->isKindOfClass(data::ZEDataValue::staticClass())) {
                    const auto& dv = static_cast<const data::ZEDataValue&>(*v.object());
                    if (dv.text) text->subscript = *dv.text;
                }
            }
    }
    auto tmplIt = cellExpress_.find(cell->key);
    if (tmplIt == cellExpress_.end()) return;
    const std::string tmpl = tmplIt->second;
    // The text shown until now is kept, since the flash further down starts only when the new one
    // differs from it.
    const std::optional<std::string> old = text ? std::optional(text->strText) : std::nullopt;
    std::string fresh = tmpl;
    auto sheet = pageSheet();
    if (auto names = cellMapVariable_.find(cell->key); names != cellMapVariable_.end())
        for (const auto& n : names->second) {
            Value v = ds.getFieldValueWithName(n, 0);
            // Plain strings and formatted values give a text; any other value, or a field that is
            // not there, leaves this empty, and the placeholder then vanishes from the shown text.
            std::string shown;
            if (v.isString())
                shown = v.string();
            else if (v.isObject() && v.object() &&
                     v.object()->isKindOfClass(data::ZEFormatValue::staticClass()))
                shown = static_cast<const data::ZEFormatValue&>(*v.object()).text.value_or("");
            replaceAll(fresh, "{$" + n + "}", shown);
            // The flash counter and the colour are saved because taking in data may change both.
            // The counter is always put back, as this method itself decides about flashing below.
            // With several names each value is set in turn, so the last one stays as the cell's
            // data.
            const int8_t counter = cell->timerChangeCounter;
            const uint64_t fore = cell->forecolor;
            cell->setData(v);
            cell->timerChangeCounter = counter;
            cell->applyStyle(sheet);
            // A colour fixed by the template outlasts the data's rise and fall colours.
            if (configedColorCells_.count(cell.get())) cell->forecolor = fore;
        }
    if (text) {
        // A change from "10.0" to "10.2" sets the counter to 4, and each later call without a
        // change takes one off: 3, 2, 1, 0. A first fill does not flash, because the old text is
        // then empty or still the template, nor does a fill while bNeedFlash is down.
        if (updateflash() && text->updateflash) {
            if (text->timerChangeCounter > 0) --text->timerChangeCounter;
            text->flagPos = 0;
            if (old && !old->empty() && *old != fresh && *old != tmpl && bNeedFlash)
                text->timerChangeCounter = 4;
        }
        // The text is set only when it differs from the shown one and the template really had
        // something replaced. A fixed text thus stays as the load or a script left it.
        if (!(old && *old == fresh) && tmpl != fresh) text->setStrText(fresh);
    }
    setNeedsDisplayInRect(cell->bbox());
}

// Counts the running flashes down by filling the cells once more. Cells at 0 are passed over, so a
// table at rest costs only the walk.
void XTableView::OnTimerFlash() {
    for (int64_t r = 0; r < rowCount_; ++r)
        for (int64_t c = 0; c < colCount_; ++c) {
            auto cell = getCell(r, c);
            if (cell && cell->timerChangeCounter > 0 && std::dynamic_pointer_cast<ZETextCell>(cell))
                willDisplayCell(cell, c, r);
        }
}

// Flashes still running are ended, so that they do not go on when the table is shown again. With
// flashing switched off for the table there is nothing to end.
void XTableView::viewDidHide() {
    ZEUIView::viewDidHide();
    if (!updateflash()) return;
    for (const auto& row : cells_)
        for (const auto& cell : row)
            if (cell) cell->timerChangeCounter = 0;
}

void XTableView::parameterChanged(const std::string& name) {
    // Only a change of this one parameter matters. It puts other data into the same cells, so the
    // flag is lowered to keep the next fill from flashing; dataCallback() raises it again after
    // that push.
    if (name != "sdb.zelkcode") return;
    bNeedFlash = false;
    reCalHeightWidth();
    resetCellRect();
}

// A hidden table sends nothing and answers false. Otherwise each provider gets the joined field
// names collected by viewDidLoad(), so that has to come first.
bool XTableView::setSqlParameter() {
    if (isHiddenOrHasHiddenAncestor()) return false;
    for (const auto& p : getDataProviders()) p->setSQLModelParamValue(Value(variable_), "quote", "字段");
    return true;
}

// Rebuilds or refills a grid that repeats a one-row template for as many records as there are. The
// steps depend on each other: count the rows, take or make the cells, fill them, style them, set
// the new height, and only then lay out the table and the views around it. Templates of more than
// one row are left alone.
void XTableView::reSetVariableCellData(data::ZEDataSource* source) {
    if (!source || !tableCfg_ || tableCfg_->rowcount != 1 || tableCfg_->colcount < 1) return;
    if (groups < 1) groups = 1;
    groups = std::min<int64_t>(groups, 4096);  // records side by side beyond any screen
    int64_t n = source->totalrows;
    if (auto provider = source->dataProvider()) n = std::min(n, provider->numberOfRecord());
    n = std::max<int64_t>(n, 0);  // a provider with no answer yet counts no records
    if (n == 0 && needblankrow) n = 1;
    // Rounds up, so 7 records in 2 groups need 4 rows. A minrow of 6 then raises that to 6 and a
    // maxrow of 3 cuts it to 3; maxrow is applied last and wins when the two conflict.
    int64_t rows = (n + groups - 1) / groups;
    if (minrow >= 1) rows = std::max(rows, minrow);
    if (maxrow >= 1) rows = std::min(rows, maxrow);
    const int64_t k = tableCfg_->colcount;
    const uint64_t fore = colorToInt(appearance().forecolor), back = colorToInt(appearance().backcolor);
    const double fontsize = appearance().fontsize;
    // A push that keeps the grid's shape keeps its cells: each is put back to what the template made
    // it and refilled, which shows the same as building them anew at a fraction of the cost. The
    // name lists and templates of the kept cells are the ones a new build would record again.
    const bool reuse = builtRows_ == rows && builtCols_ == groups * k &&
                       variableColumns_.size() == static_cast<size_t>(k) && builtFore_ == fore &&
                       builtBack_ == back && builtFontsize_ == fontsize;
    cellSubscriptMap_.clear();
    if (reuse) {
        // Focus has to be undone first: the reset of kept cells further down restores their text
        // and background colours but not the border, which a focused multi-row cell has changed.
        ClearFocusCell();
        initHeightWidth();
        setDefaultGridLine(true);
    } else {
        cellMapVariable_.clear();
        // Every cell is new: the templates of the dropped ones would only pile up.
        cellExpress_.clear();
        setTable(rows, groups * k);
        variableColumns_.assign(static_cast<size_t>(k), {});
        builtFore_ = fore;
        builtBack_ = back;
        builtFontsize_ = fontsize;
    }
    // Nothing below may index the grid when its shape is not the one asked for. The built counts
    // are still -1 here, so the next push tries again from the start.
    if (rowCount_ != rows || colCount_ != groups * k) return;  // refused as too large
    // The width is kept for the new frame; a push changes the height only.
    const double keptWidth = frame().width();
    for (int64_t g = 0; g < groups; ++g)
        for (int64_t i = 0; i < k; ++i) {
            double w = tableCfg_->getColWidth(i);
            if (w <= 0.001) w = 1.0;
            // A share of the width counts for one group, so it is divided among the groups: 0.5 in
            // a table of 2 groups becomes 0.25 for each copy of the column.
            if (w <= 1.0)
                ruleColWidth_[static_cast<size_t>(g * k + i)] =
                    static_cast<float>(w / static_cast<double>(groups));
        }
    // The height is cut to whole points so that the total further down is an exact multiple of it.
    const float h = std::trunc(tableCfg_->getRowHeight(0));
    std::fill(ruleRowHeight_.begin(), ruleRowHeight_.end(), h);
    // Every row repeats the template's one row: its cells are looked up once.
    std::vector<const ZECellAttrs*> templateCells(static_cast<size_t>(k));
    for (int64_t j = 0; j < k; ++j) templateCells[static_cast<size_t>(j)] = tableCfg_->getCellData(0, j);
    for (int64_t r = 0; r < rows; ++r)
        for (int64_t g = 0; g < groups; ++g)
            for (int64_t j = 0; j < k; ++j) {
                const ZECellAttrs* attrs = templateCells[static_cast<size_t>(j)];
                if (!attrs) continue;
                VariableColumn& col = variableColumns_[static_cast<size_t>(j)];
                if (reuse) {
                    ZEBaseCell& cell = *cells_[static_cast<size_t>(r)][static_cast<size_t>(g * k + j)];
                    cell.clearData();
                    // Every cell starts disabled, in both branches; reFillData() enables the ones
                    // that a record fills, so spare cells of the last row take no clicks.
                    cell.disable = true;
                    // The script goes back to its template form, because the last fill replaced
                    // the placeholders in it with that record's values. Left as it was, a click
                    // would still act on the old record.
                    cell.click = col.click;
                    cell.forecolor = col.forecolor;
                    cell.backcolor = col.backcolor;
                    if (auto* text = textCellOf(cell)) {
                        text->superscript = col.superscript;
                        text->subscript = col.subscript;
                        text->flagPos = col.flagPos;
                        if (col.nodeText && col.nodeText->find("{$") == std::string::npos)
                            text->setStrText(*col.nodeText);
                    }
                    continue;
                }
                auto it = attrs->find("celltype");
                auto cell = createCellByType(it == attrs->end() ? std::nullopt : std::optional(it->second));
                cell->disable = true;
                setCell(cell, r, g * k + j);
                addBaseCellAttr(*cell, *attrs);
                auto text = std::dynamic_pointer_cast<ZETextCell>(cell);
                if (text) addTextCellAttr(*text, *attrs);
                auto v = attrs->find("_nodevalue_");
                // The first cell of each template column is recorded right after its attributes
                // are applied, before data or style sheets touch it. This is the state that kept
                // cells are put back to on later pushes. The loops reach row 0 of group 0 first,
                // so nodeText is ready for every other cell.
                if (r == 0 && g == 0) {
                    col.nodeText = v == attrs->end() ? std::nullopt : std::optional(v->second);
                    col.click = cell->click;
                    col.forecolor = cell->forecolor;
                    col.backcolor = cell->backcolor;
                    if (text) {
                        col.superscript = text->superscript;
                        col.subscript = text->subscript;
                        col.flagPos = text->flagPos;
                    }
                }
                buildDictionary(cell, col.nodeText);
            }
    // The shape is written down only now, after setTable() has reset it and the cells are
    // complete.
    builtRows_ = rows;
    builtCols_ = groups * k;
    // Publishing comes before filling and styling; the order of these two matters more, since
    // styles are meant to see the cells with their data.
    registerScript();
    reFillData(*source);
    viewDidSetFrameStyle();
    height = static_cast<int64_t>(h) * rows;
    // The base class's setFrame() is called so that the table's own does not lay out the cells as
    // well; the two calls below do it once, and for an empty frame too. The frame must be set
    // before them because the sizes are computed from the bounds.
    ZEUIView::setFrame(Rect(frame().origin, platform::Size{keptWidth, static_cast<double>(height)}));
    reCalHeightWidth();
    resetCellRect();
    if (needadjustcellwidth) {
        adjustCellAutoWidth();
        setNeedsDisplay(true);
    }
    // The table may have grown or shrunk, so the scroll view and the neighbouring views have to be
    // arranged again.
    page::ZELayoutLoader::relayoutscrollView(this);
    page::ZELayoutLoader::relayoutView(this);
    setNeedsDisplay(true);
}

void XTableView::reFillData(data::ZEDataSource& source) {
    // Only records the provider really holds fill cells: a cell past them stays disabled rather than
    // taking empty fields and a click with them.
    int64_t held = source.totalrows;
    // A total may be larger than what the provider has delivered so far; the smaller number
    // counts.
    if (auto provider = source.dataProvider()) held = std::min(held, provider->numberOfRecord());
    // Text cells take the records one after another, row by row: in a grid of two text columns the
    // first cell of the second row shows record 2, counted from 0. Cells of other kinds take no
    // number.
    int64_t m = 0;
    for (const auto& row : cells_)
        for (const auto& cell : row) {
            auto text = std::dynamic_pointer_cast<ZETextCell>(cell);
            if (!text) continue;
            const int64_t index = m++;
            if (index >= held) continue;
            if (auto it = cellExpress_.find(cell->key); it != cellExpress_.end()) {
                std::string fresh = it->second;
                if (auto names = cellMapVariable_.find(cell->key); names != cellMapVariable_.end())
                    for (const auto& n : names->second)
                        replaceAll(fresh, "{$" + n + "}", source.getFieldStringValueWithName(n, index));
                // The text is set only when a placeholder was replaced, but the cell is enabled
                // either way, since a record stands behind it.
                if (fresh != it->second) text->setStrText(fresh);
                text->disable = false;
            }
            if (text->click && !text->click->empty() && !source.fields().empty()) {
                std::string script = *text->click;
                for (const auto& f : source.fields()) {
                    if (!f || !f->name) continue;
                    // Placeholders in scripts are written in capitals, while the value is looked
                    // up under the field's own spelling: a field "code" fills "{$CODE}".
                    // fillScriptField() adds quotes where the script needs them, which the plain
                    // replacement used for shown texts does not.
                    std::string upper = *f->name;
                    for (auto& ch : upper)
                        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                    script = fillScriptField(script, "{$" + upper + "}",
                                             source.getFieldStringValueWithName(*f->name, index));
                }
                text->click = script;
            }
        }
}

// Without a default type or a current type there is nothing to switch from, so the new type is
// only stored. Otherwise the table is loaded again from its node, styled, and given the page's
// sheet once more, because the reload has made new cells.
void XTableView::changeTemplateType(const std::string& type) {
    if (!templatetypedefault() || templatetypedefault()->empty() || !templatetype) {
        setTemplatetype(type);
        return;
    }
    setTemplatetype(type);
    viewDidLoad();
    viewDidSetFrameStyle();
    setNeedsDisplay(true);
    if (auto host = std::dynamic_pointer_cast<page::ZEUIPage>(page()); host && host->wstylesheet) {
        host->wstylesheet->setWSSForView(this);
        // Makes the next drawRect() paint the background over the whole table, so that nothing of
        // the former template shows through.
        needClear = true;
        setNeedsDisplay(true);
    }
}

// ---- layout

void XTableView::setRowHeight(float rule, int64_t row) {
    // Changes the rule only; the boxes follow at the next reCalHeightWidth() and resetCellRect().
    // A rule above 1 is a size in points, one up to 1 a share of what the fixed sizes leave, and 0
    // means unset.
    if (row >= 0 && static_cast<size_t>(row) < ruleRowHeight_.size())
        ruleRowHeight_[static_cast<size_t>(row)] = rule;
}

void XTableView::setColWidth(float rule, int64_t col) {
    if (col >= 0 && static_cast<size_t>(col) < ruleColWidth_.size())
        ruleColWidth_[static_cast<size_t>(col)] = rule;
}

// Turns rules into whole sizes. With a total of 100 and the rules 30, 0.5 and 0, the fixed row
// takes 30, the unset one gets the open share of 0.5, and both shares of the remaining 70 come to
// 35. The unset rules are overwritten with their share, so a later call for another total treats
// them as shares.
void XTableView::computeSizes(std::vector<float>& rules, int64_t total, std::vector<int64_t>& out) {
    out.clear();
    if (rules.empty()) return;
    int64_t F = 0, Z = 0;
    float S = 0;
    // Rules come from page text: a size that is not a finite number counts as unset, and none is
    // larger than a million points.
    for (float& v : rules) v = std::isfinite(v) ? std::min(v, 1e6f) : 0.0f;
    for (float v : rules) {
        // The margin above 1 lets a share of 1.0 with a small float error still count as the whole
        // of the rest and not as one point.
        if (v > 1.001f)
            F += static_cast<int64_t>(v);
        else if (v > 0.0001f)
            S += v;
        else
            ++Z;
    }
    // Shares that already add up to 1 or more leave nothing for the unset rules, which then stay
    // 0.
    if (Z > 0 && S < 1)
        for (float& v : rules)
            if (!(v > 1.001f) && !(v > 0.0001f)) v = (1 - S) / static_cast<float>(Z);
    const int64_t R = total - F;
    int64_t P = 0;
    for (float v : rules)
        if (!(v > 1.001f)) P += static_cast<int64_t>(v * static_cast<float>(R));
    // Cutting to whole points loses some. The loss is handed out one point at a time from the
    // front: three unset columns in 100 get 33 each, and the one point left makes them 34, 33 and
    // 33.
    int64_t L = std::max<int64_t>(0, R - P);
    for (float v : rules) {
        if (v > 1.001f) {
            out.push_back(static_cast<int64_t>(v));
        } else {
            int64_t s = static_cast<int64_t>(v * static_cast<float>(R));
            if (L > 0) {
                ++s;
                --L;
            }
            out.push_back(s);
        }
    }
}

// Computes sizes only. resetCellRect() must follow to move the cells, and it uses these two lists
// as they are.
void XTableView::reCalHeightWidth() {
    const Rect b = bounds();
    computeSizes(ruleRowHeight_, static_cast<int64_t>(b.height()), rowHeight_);
    computeSizes(ruleColWidth_, static_cast<int64_t>(b.width()), colWidth_);
}

// Places the cells side by side from the computed sizes. A position covered by a merge is passed
// over but still moves x and y on, so the cells behind it stay in line.
void XTableView::resetCellRect() {
    const Rect b = bounds();
    double y = std::trunc(b.y());
    for (size_t r = 0; r < rowHeight_.size() && static_cast<int64_t>(r) < rowCount_; ++r) {
        double x = std::trunc(b.x());
        for (size_t c = 0; c < colWidth_.size() && static_cast<int64_t>(c) < colCount_; ++c) {
            const auto& cell = cells_[r][c];
            const int64_t ri = static_cast<int64_t>(r), ci = static_cast<int64_t>(c);
            if (cell && !isCellBeMerge(ri, ci)) {
                double w = static_cast<double>(colWidth_[c]), h = static_cast<double>(rowHeight_[r]);
                // The cell at the start of a merge grows over the range: with columns of 40 and
                // 60, a merge of both gives it a width of 100. Rows or columns of the range beyond
                // the grid are not counted.
                if (auto range = getMergeRange(ri, ci)) {
                    for (int64_t k = range->rowBegin + 1; k <= range->rowEnd; ++k)
                        if (k >= 0 && static_cast<size_t>(k) < rowHeight_.size())
                            h += static_cast<double>(rowHeight_[static_cast<size_t>(k)]);
                    for (int64_t k = range->colBegin + 1; k <= range->colEnd; ++k)
                        if (k >= 0 && static_cast<size_t>(k) < colWidth_.size())
                            w += static_cast<double>(colWidth_[static_cast<size_t>(k)]);
                }
                cell->setBbox(Rect(x, y, w, h));
            }
            x += static_cast<double>(colWidth_[c]);
        }
        y += static_cast<double>(rowHeight_[r]);
    }
    // The height that the rows really fill; drawRect() paints the background below it.
    allcellheight_ = static_cast<int64_t>(y - std::trunc(b.y()));
}

void XTableView::adjustCellAutoWidth() {
    const std::vector<int64_t> before = colWidth_;
    for (int64_t r = 0; r < rowCount_; ++r) {
        int64_t present = 0;
        for (int64_t c = 0; c < colCount_; ++c)
            if (getCell(r, c)) ++present;
        for (int64_t c = 0; c < colCount_; ++c) {
            auto T = std::dynamic_pointer_cast<ZETextCell>(getCell(r, c));
            if (!T) continue;
            const platform::Size fit = T->getFitArea();
            // A cell alone in its row has no neighbour to trade width with. With autofit 0 it
            // takes the full width of the table; with autofit 3 it grows to fit its content but
            // does not shrink.
            if (present == 1) {
                Rect box = T->bbox();
                if (T->autofit == 0) {
                    box.size.width = bounds().width();
                    T->setBbox(box);
                } else if (T->autofit == 3 && box.width() < fit.width) {
                    T->setBbox(Rect(box.x(), box.y(), fit.width, fit.height));
                }
                continue;
            }
            if (T->autofit != 3) continue;
            // The width comes from a neighbour, the left one if there is one and otherwise the
            // right one, and only if that neighbour allows it with autofit 10. Content 55 wide in
            // a column of 40 beside one of 60 gives 55 and 45, so the sum stays the same.
            int64_t n = -1;
            if (c >= 1 && getCell(r, c - 1))
                n = c - 1;
            else if (c + 1 < colCount_)
                n = c + 1;
            auto neighbour = n >= 0 ? getCell(r, n) : nullptr;
            if (!neighbour || neighbour->autofit != 10) continue;
            if (static_cast<size_t>(std::max(c, n)) >= colWidth_.size()) continue;
            const int64_t d = static_cast<int64_t>(fit.width - T->bbox().width());
            if (d == 0) continue;
            // The old column widths are read before any box changes, because the loop below uses
            // them to recognise the cells that span just this column. A cell merged over several
            // columns is wider and is left alone.
            const double oldC = static_cast<double>(colWidth_[static_cast<size_t>(c)]);
            const double oldN = static_cast<double>(colWidth_[static_cast<size_t>(n)]);
            for (int64_t rr = 0; rr < rowCount_; ++rr) {
                if (auto a = getCell(rr, c); a && a->bbox().width() == oldC) {
                    Rect box = a->bbox();
                    box.size.width += static_cast<double>(d);
                    if (c > n) box.origin.x += static_cast<double>(d);
                    a->setBbox(box);
                }
                if (auto b = getCell(rr, n); b && b->bbox().width() == oldN) {
                    Rect box = b->bbox();
                    box.size.width -= static_cast<double>(d);
                    if (n > c) box.origin.x += static_cast<double>(d);
                    b->setBbox(box);
                }
            }
            colWidth_[static_cast<size_t>(c)] += d;
            colWidth_[static_cast<size_t>(n)] -= d;
        }
    }
    (void)before;
}

void XTableView::flashLayout() {
    const Rect b = bounds();
    // A view without an area has no room to share out, so the last layout is kept until it gets a
    // size.
    if (b.width() == 0 || b.height() == 0) return;
    reCalHeightWidth();
    resetCellRect();
    if (needadjustcellwidth) {
        adjustCellAutoWidth();
        setNeedsDisplay(true);
    }
}

// The base class goes first, as the layout reads the bounds that follow from the new frame.
void XTableView::setFrame(const Rect& frame) {
    ZEUIView::setFrame(frame);
    flashLayout();
    setNeedsDisplay(true);
}

// ---- merges

void XTableView::mergerCell(const std::shared_ptr<ZECellRange>& range) {
    // A range of a single cell merges nothing and is dropped, so each entry of the list covers at
    // least two positions.
    if (!range || range->isSingle()) return;
    merges_.push_back(range);
    resetGridLine();
}

void XTableView::mergerCell(int64_t r0, int64_t c0, int64_t r1, int64_t c1) {
    mergerCell(std::make_shared<ZECellRange>(r0, c0, r1, c1));
}

void XTableView::resetGridLine() {
    for (const auto& m : merges_) {
        if (m->rowBegin < 0 || m->colBegin < 0 || m->rowBegin >= rowCount_ || m->colBegin >= colCount_)
            continue;
        for (int64_t r = m->rowBegin + 1; r <= m->rowEnd && r <= rowCount_; ++r)
            for (int64_t c = m->colBegin; c <= m->colEnd && c < colCount_; ++c)
                horLine_[static_cast<size_t>(r)][static_cast<size_t>(c)]->lineWidth = -1;
        for (int64_t r = m->rowBegin; r <= m->rowEnd && r < rowCount_; ++r)
            for (int64_t c = m->colBegin + 1; c <= m->colEnd && c <= colCount_; ++c)
                verLine_[static_cast<size_t>(r)][static_cast<size_t>(c)]->lineWidth = -1;
    }
}

// Finds a merge only by its first position; the other positions inside it give null here and are
// recognised by isCellBeMerge().
std::shared_ptr<ZECellRange> XTableView::getMergeRange(int64_t row, int64_t col) const {
    for (const auto& m : merges_)
        if (m->startsAt(row, col)) return m;
    return nullptr;
}

bool XTableView::isCellMerge(int64_t row, int64_t col) const {
    return getMergeRange(row, col) != nullptr;
}

// True for the first position of a merge that goes down within one column.
bool XTableView::isCellRowMerge(int64_t row, int64_t col) const {
    for (const auto& m : merges_)
        if (m->startsAt(row, col) && m->colBegin == m->colEnd) return true;
    return false;
}

// True for positions that a merge hides behind its first cell. resetCellRect() gives them no box.
bool XTableView::isCellBeMerge(int64_t row, int64_t col) const {
    for (const auto& m : merges_)
        if (m->contains(row, col) && !m->startsAt(row, col)) return true;
    return false;
}

// A merge of rows 0 to 3 in column 2 gives true for rows 1 to 3 of that column and false for row
// 0, where it starts.
bool XTableView::isCellBeRowMerge(int64_t row, int64_t col) const {
    // Only a merge of the position's own column covers it.
    for (const auto& m : merges_)
        if (m->colBegin == m->colEnd && m->colBegin == col && m->rowBegin < row && row <= m->rowEnd)
            return true;
    return false;
}

// Searches the grid for the cell object itself, not for an equal one, and counts row by row: in 3
// columns, row 1 and column 2 give 5. The search walks all cells and runs each time a multi-row
// cell draws its background.
bool XTableView::cellIndex(const ZEBaseCell& cell, int64_t* index) const {
    for (int64_t r = 0; r < rowCount_; ++r)
        for (int64_t c = 0; c < colCount_; ++c)
            if (cells_[static_cast<size_t>(r)][static_cast<size_t>(c)].get() == &cell) {
                if (index) *index = r * colCount_ + c;
                return true;
            }
    return false;
}

// ---- drawing

void XTableView::drawRect(const Rect&) {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const Rect b = bounds();
    const auto& back = appearance().backcolor;
    // Cells whose widths are adjusted may leave strips that no cell paints, so the whole
    // background is painted first in that case, or when a new template asked for it once.
    if ((needadjustcellwidth || needClear) && back) {
        ctx->setFillColor(*back);
        ctx->fillRect(b);
    }
    needClear = false;
    if (back && static_cast<double>(allcellheight_) < b.height()) {
        ctx->setFillColor(*back);
        ctx->fillRect(Rect(b.x(), b.y() + static_cast<double>(allcellheight_), b.width(),
                           b.height() - static_cast<double>(allcellheight_)));
    }
    // Cells are drawn before the grid lines and the border, so that their backgrounds do not cover
    // the lines. Cells with an empty box are passed over.
    for (const auto& row : cells_)
        for (const auto& cell : row)
            if (cell && !cell->bbox().isEmpty()) cell->draw();
    drawGridHorLine();
    drawGridVerLine();
    drawBorder();
}

void XTableView::drawGridHorLine() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    // The colour is read from the table at each drawing, so a restyled border colour shows without
    // touching the segments.
    const platform::Color color = appearance().bordercolor.value_or(platform::Color(0, 0, 0));
    double y = 0;
    for (int64_t r = 0; r <= rowCount_ && static_cast<size_t>(r) < horLine_.size(); ++r) {
        double x = 0;
        for (int64_t c = 0; c < colCount_ && static_cast<size_t>(c) < colWidth_.size(); ++c) {
            const double w = static_cast<double>(colWidth_[static_cast<size_t>(c)]);
            const auto& seg = horLine_[static_cast<size_t>(r)][static_cast<size_t>(c)];
            if (seg->lineWidth > 0) {
                platform::BezierPath line = platform::BezierPath::line({x, y}, {x + w, y});
                line.setLineWidth(seg->lineWidth);
                ctx->setStrokeColor(color);
                ctx->strokePath(line);
            }
            x += w;
        }
        // There is one line more than there are rows; the last one, below the bottom row, has no
        // height to add.
        if (static_cast<size_t>(r) < rowHeight_.size())
            y += static_cast<double>(rowHeight_[static_cast<size_t>(r)]);
    }
}

void XTableView::drawGridVerLine() {
    platform::GraphicsContext* ctx = platform::GraphicsContext::current();
    if (!ctx) return;
    const platform::Color color = appearance().bordercolor.value_or(platform::Color(0, 0, 0));
    double y = 0;
    for (size_t r = 0; r < rowHeight_.size() && r < verLine_.size(); ++r) {
        const double h = static_cast<double>(rowHeight_[r]);
        double x = 0;
        // A row has one vertical segment more than columns, for the right edge, hence the
        // inclusive bound here and the check before a width is added.
        for (int64_t c = 0; c <= colCount_; ++c) {
            const auto& seg = verLine_[r][static_cast<size_t>(c)];
            if (seg->lineWidth > 0) {
                platform::BezierPath line = platform::BezierPath::line({x, y}, {x, y + h});
                line.setLineWidth(seg->lineWidth);
                ctx->setStrokeColor(color);
                ctx->strokePath(line);
            }
            if (static_cast<size_t>(c) < colWidth_.size())
                x += static_cast<double>(colWidth_[static_cast<size_t>(c)]);
        }
        y += h;
    }
}

// ---- the mouse

std::shared_ptr<ZEBaseCell> XTableView::hitCell(const Point& p) const {
    std::shared_ptr<ZEBaseCell> hit;
    for (const auto& row : cells_)
        for (const auto& cell : row)
            if (cell && cell->bbox().contains(p)) {
                hit = cell;
                // This ends only the search of the current row. Where boxes overlap, the match in
                // the lowest row is the one returned.
                break;
            }
    return hit;
}

void XTableView::resetFocus(const Point& p) {
    if (!allowselect) return;
    auto cell = hitCell(p);
    // Moving within the focused cell must do nothing: taking the focus again would save the
    // highlight colours as if they were the cell's own. A point outside all cells leaves the focus
    // where it is.
    if (!cell || cell == focusCell_) return;
    ClearFocusCell();
    // A disabled cell takes no focus, but the former one has lost it by now.
    if (cell->disable) return;
    auto multiCol = std::dynamic_pointer_cast<ZEMultiColTextCell>(cell);
    if (multiCol) {
        if (multiCol->focusshowadd) multiCol->showadd = true;
        if (multiCol->focusshowdel) multiCol->showdel = true;
    }
    // The look is saved before the highlight changes it; ClearFocusCell() has only these four
    // values to restore it from.
    focusFr_ = cell->forecolor;
    focusBg_ = cell->backcolor;
    focusBorder_ = cell->borderwidth;
    focusBrd_ = cell->bordercolor;
    if (multiCol) {
        cell->backcolor = selectbgclr;
        cell->forecolor = selectfrclr;
    } else if (std::dynamic_pointer_cast<ZEMultiRowTextCell>(cell)) {
        // A multi-row cell keeps its border colour and changes only the alpha to 0x99: 0xFFDCDCDC
        // becomes 0x99DCDCDC.
        cell->bordercolor = (cell->bordercolor & 0x00FFFFFF) | 0x99000000;
    }
    focusCell_ = cell;
    setNeedsDisplayInRect(cell->bbox());
}

// Puts back what resetFocus() saved and switches off the add and delete marks that focus had
// switched on. The box is marked for drawing before the pointer is dropped, as it is read from the
// cell. Calling this without a focused cell does nothing.
void XTableView::ClearFocusCell() {
    if (!focusCell_) return;
    focusCell_->backcolor = focusBg_;
    focusCell_->forecolor = focusFr_;
    focusCell_->borderwidth = focusBorder_;
    focusCell_->bordercolor = focusBrd_;
    if (auto multiCol = std::dynamic_pointer_cast<ZEMultiColTextCell>(focusCell_)) {
        if (multiCol->focusshowadd) multiCol->showadd = false;
        if (multiCol->focusshowdel) multiCol->showdel = false;
    }
    setNeedsDisplayInRect(focusCell_->bbox());
    focusCell_.reset();
}

void XTableView::mouseMoved(const platform::Event& e) {
    resetFocus(convertPointFromView(e.locationInWindow, nullptr));
}

void XTableView::mouseExited(const platform::Event& e) {
    ZEUIView::mouseExited(e);
    if (allowselect) ClearFocusCell();
}

void XTableView::mouseUp(const platform::Event& e) {
    ZEUIView::mouseUp(e);
    clickAt(convertPointFromView(e.locationInWindow, nullptr));
}

// Disabled cells, and points outside all cells, do nothing. The add or delete mark at the right of
// a focused cell is tried first, and the cell's own click script only after it.
void XTableView::clickAt(const Point& p) {
    auto cell = hitCell(p);
    if (!cell || cell->disable) return;
    if (auto multi = std::dynamic_pointer_cast<ZEMultiColTextCell>(cell);
        multi && focusCell_ == cell && multi->getRightHitArea().contains(p)) {
        std::optional<std::string> script;
        // The add mark goes before the delete mark when both are shown. A click on a shown mark
        // ends here even if it has no script, so that it does not also run the cell's own click.
        if (multi->showadd)
            script = multi->addclick;
        else if (multi->showdel)
            script = multi->delclick;
        if (multi->showadd || multi->showdel) {
            if (script && !script->empty()) executeScript(replaceSelf(*script, multi->name));
            return;
        }
    }
    // Scripts refer to their cell as "self", which is replaced by the name the cell has among the
    // page's scripts.
    if (cell->click && !cell->click->empty()) executeScript(replaceSelf(*cell->click, cell->name));
    ClearFocusCell();
}

}  // namespace cells
