// The table grid (page alias "table"): drawn cells laid out from a table template in the widget's own
// page element and filled from its data source. A fixed template fills placeholders from record 0;
// variable rows give one grid row per record (or per `groups` records side by side).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "cells/ZECheckCell.h"
#include "cells/ZETableConfigLoader.h"
#include "widgets/ZEUIView.h"

namespace data { class ZEDataSource; }

namespace cells {

class ZEBaseCell;

class ZEGridLine : public platform::Object {
    HX_OBJECT(platform::Object)

    float lineWidth = 0;  // drawn above 0; -1 hidden by a merge
    platform::Color strokeColor = platform::Color(0, 1, 0);
};

// The multi-row cell of the grid: its frame depends on whether it is the first or last of its row.
class ZETableMultiRowTextCell : public ZEMultiRowTextCell {
    HX_OBJECT(ZEMultiRowTextCell)

    ZETableMultiRowTextCell() = default;
    void drawbg() override;
    // The frame of the last drawbg.
    const platform::Rect& frameRect() const { return frame_; }

  private:
    platform::Rect frame_;
};

// Script texts of cells: a record value in place of "{$FIELD}" is escaped for a JavaScript string
// inside quotes and, outside quotes, used bare only when it is a number (else as a quoted string);
// "self" is replaced only where it stands as a whole identifier.
std::string fillScriptField(const std::string& script, const std::string& placeholder,
                            const std::string& value);
std::string replaceSelf(const std::string& script, const std::string& name);

class XTableView : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)

    XTableView();
    ~XTableView() override;

    uint8_t fitmode = 0;
    int8_t alignhor = 0, alignver = 0;
    int64_t rowheight = 0, colwidth = 0;
    float linewidth = 0;
    uint64_t selectbgclr = 0xFF3232FF, selectfrclr = 0xFFFFFFFF;
    bool allowselect = false;
    bool needadjustcellwidth = false;
    bool variablerow = false;
    int64_t groups = 1;
    bool needblankrow = false;
    int64_t minrow = -1, maxrow = -1;
    bool allowcallbackcelldata = false;
    bool bNeedFlash = true;
    bool needClear = false;

    // ---- construction and access
    void setTable(int64_t rows, int64_t cols);
    std::shared_ptr<ZEBaseCell> createCellByType(const std::optional<std::string>& type) const;
    void setCell(const std::shared_ptr<ZEBaseCell>& cell, int64_t row, int64_t col);
    std::shared_ptr<ZEBaseCell> getCell(int64_t row, int64_t col) const;
    int64_t getRow() const { return rowCount_; }
    int64_t getCol() const { return colCount_; }
    const std::map<uint64_t, std::vector<std::string>>& getCellMapVariable() const {
        return cellMapVariable_;
    }
    const std::map<uint64_t, std::string>& getCellExpress() const { return cellExpress_; }
    const std::string& variable() const { return variable_; }
    void registerScript();
    void changeTemplateType(const std::string& type);
    std::shared_ptr<ZETableConfigLoader> tableCfg() const { return tableCfg_; }

    // ---- life cycle and data
    void viewDidLoad() override;
    void viewDidSetFrameStyle() override;
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    void willDisplayCell(const std::shared_ptr<ZEBaseCell>& cell, int64_t col, int64_t row);
    void OnTimerFlash() override;
    void viewDidHide() override;
    void parameterChanged(const std::string& name);
    void parameterChanged(data::ZEDataProvider&, const std::string& name, const platform::Value&,
                          const platform::Value&) override {
        parameterChanged(name);
    }
    bool setSqlParameter();
    bool setSqlParameter(data::ZEDataProvider&) override { return setSqlParameter(); }
    void reSetVariableCellData(data::ZEDataSource* source);
    void reFillData(data::ZEDataSource& source);
    void onDataUpdate();
    void resetCellProperty();

    // ---- cell configuration from a template cell's attributes
    void addBaseCellAttr(ZEBaseCell& cell, const ZECellAttrs& attrs);
    void addTextCellAttr(ZETextCell& cell, const ZECellAttrs& attrs);
    void addBaseCellCSSAttr(ZEBaseCell& cell, const ZECellAttrs& attrs);
    void addTextCellCSSAttr(ZETextCell& cell, const ZECellAttrs& attrs);
    // The colour-name attributes of one attribute map, resolved once for every cell that takes them.
    struct CssLook {
        std::optional<uint64_t> bordercolor, backcolor, fontcolor;
        std::optional<std::vector<platform::Color>> forecolors;
    };
    static CssLook cssLookOf(const ZECellAttrs& attrs);
    void applyCssLook(ZEBaseCell& cell, const CssLook& look, bool text);
    void buildDictionary(const std::shared_ptr<ZEBaseCell>& cell, const std::optional<std::string>& text);
    void buildDictionarySubscript(const std::shared_ptr<ZEBaseCell>& cell);
    static std::vector<std::string> parseParamForSqlParam(const std::string& text);

    // ---- layout
    void setRowHeight(float rule, int64_t row);
    void setColWidth(float rule, int64_t col);
    const std::vector<float>& ruleRowHeights() const { return ruleRowHeight_; }
    const std::vector<float>& ruleColWidths() const { return ruleColWidth_; }
    const std::vector<int64_t>& rowHeights() const { return rowHeight_; }
    const std::vector<int64_t>& colWidths() const { return colWidth_; }
    int64_t allcellheight() const { return allcellheight_; }
    void reCalHeightWidth();
    void resetCellRect();
    void adjustCellAutoWidth();
    void flashLayout() override;
    void setFrame(const platform::Rect& frame) override;

    // ---- merges and grid lines
    void mergerCell(const std::shared_ptr<ZECellRange>& range);
    void mergerCell(int64_t r0, int64_t c0, int64_t r1, int64_t c1);
    void resetGridLine();
    std::shared_ptr<ZECellRange> getMergeRange(int64_t row, int64_t col) const;
    bool isCellMerge(int64_t row, int64_t col) const;
    bool isCellRowMerge(int64_t row, int64_t col) const;
    bool isCellBeMerge(int64_t row, int64_t col) const;
    bool isCellBeRowMerge(int64_t row, int64_t col) const;
    bool cellIndex(const ZEBaseCell& cell, int64_t* index) const;
    const std::vector<std::vector<std::shared_ptr<ZEGridLine>>>& horLines() const { return horLine_; }
    const std::vector<std::vector<std::shared_ptr<ZEGridLine>>>& verLines() const { return verLine_; }
    const std::vector<std::shared_ptr<ZECellRange>>& merges() const { return merges_; }

    // ---- drawing and the mouse
    void drawRect(const platform::Rect& dirty) override;
    void drawGridHorLine();
    void drawGridVerLine();
    void mouseMoved(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void resetFocus(const platform::Point& p);
    void ClearFocusCell();
    // A click at a point in view coordinates, after the base view's handling.
    void clickAt(const platform::Point& p);
    std::shared_ptr<ZEBaseCell> focusCell() const { return focusCell_; }

  private:
    std::shared_ptr<ZEBaseCell> hitCell(const platform::Point& p) const;
    std::shared_ptr<widgets::ZEWStyleSheet> pageSheet();
    // Every segment gets the table's line width and border colour; `keep` resets the segments in
    // place when the grid kept its shape.
    void setDefaultGridLine(bool keep = false);
    void initHeightWidth();
    void computeSizes(std::vector<float>& rules, int64_t total, std::vector<int64_t>& out);

    std::vector<std::vector<std::shared_ptr<ZEBaseCell>>> cells_;
    std::vector<float> ruleRowHeight_, ruleColWidth_;
    std::vector<int64_t> rowHeight_, colWidth_;
    std::vector<std::vector<std::shared_ptr<ZEGridLine>>> horLine_, verLine_;
    std::vector<std::shared_ptr<ZECellRange>> merges_;
    int64_t rowCount_ = 0, colCount_ = 0;
    std::shared_ptr<ZEBaseCell> focusCell_;
    uint64_t focusBg_ = 0xFFFFFFFF, focusBrd_ = 0, focusFr_ = 0xFF000000;
    uint64_t focusBorder_ = 0;
    int64_t allcellheight_ = 0;
    std::map<uint64_t, std::vector<std::string>> cellMapVariable_;
    std::map<uint64_t, std::string> cellExpress_;
    std::map<uint64_t, std::vector<std::string>> cellSubscriptMap_;
    std::string variable_;
    std::shared_ptr<ZETableConfigLoader> tableCfg_;
    std::set<const ZEBaseCell*> configedColorCells_;
    bool loaded_ = false;
    // The shape of the last variable-row build, whose cells a push of the same shape reuses.
    int64_t builtRows_ = -1, builtCols_ = -1;
    // What the template cell of each column gave a cell built from it before any style or data, so a
    // reused cell is put back exactly as a new one would start; taken at the last full build.
    struct VariableColumn {
        std::optional<std::string> nodeText, click, superscript, subscript;
        uint64_t forecolor = 0, backcolor = 0;
        uint8_t flagPos = 0;
    };
    std::vector<VariableColumn> variableColumns_;
    // The cells grouped by tag at the last style pass, in tag order. A push restyles every cell, and
    // reading each cell's tag again costs more than the styling; the grouping stays good while no
    // cell was replaced and no tag written since.
    struct TagGroups {
        bool valid = false;
        uint64_t tagWrites = 0;
        std::vector<std::pair<std::string, std::vector<ZEBaseCell*>>> groups;
    } tagGroups_;
    // The table colours and font size the last full build started its cells with.
    uint64_t builtFore_ = 0, builtBack_ = 0;
    double builtFontsize_ = 0;
};

}  // namespace cells
