// The property grid's model: a page of groups, a group of lines, a line of up to 16 cells, each value
// cell bound to a variable its caller owns. The grid reads the variables whenever it draws and writes
// them in place when the user edits; it keeps no copy of a value except text objects.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/Geometry.h"

namespace platform {
class GraphicsContext;
class Object;
struct TextAttributes;
}  // namespace platform

namespace controls {

struct XPROPERTY_FORMAT {
    int32_t nAlign = 0;  // 0 left, 1 right, 2 centred, 3 justified, 4 natural
    int32_t nWidth = 0;
    int32_t nDec = 0;  // decimals of float and double cells
    double dStep = 0;
    double dMax = 0;
    double dMin = 0;
};

// The text of text cells (20, 21, 26). A mutable text is edited in place, so a caller holding the same
// object sees the edit; an immutable one is replaced by a new object and the caller's stays as it was.
struct XPropertyText {
    std::string text;
    bool isMutable = true;
};

// The grid's palette, colour integers 0xAABBGGRR; one for the process, filled by the colour scheme.
struct XPropertyPalette {
    uint32_t valueText, valueBackground, selectedText, selectedBackground, labelText, labelBackground, mark,
        editOutline, hover, editFill, buttonText, buttonFill, buttonOutline, buttonPressed, dropdownFill,
        dropdownOutline, dropdownSelectedFill;
};
const XPropertyPalette& XPropertyColors();
// Every scheme takes the same palette.
void SetXPropertyColorScheme(int64_t scheme);

class XProperty_Line;

class XProperty_Cell {
  public:
    static constexpr int64_t kPlain = 0x8000;  // shown as text only, no editor opens

    using Action = std::function<void(XProperty_Line&, XProperty_Cell&)>;

    XProperty_Cell(std::string title, int64_t type, const XPROPERTY_FORMAT* format, int64_t param = 0,
                   std::shared_ptr<platform::Object> objectParam = nullptr);

    std::string title;
    int64_t nType = 0;
    int64_t nParam = 0;
    std::shared_ptr<platform::Object> objectParam;
    // The bound variable; its width follows the type. Text buffers carry their capacity in bytes
    // (terminator included): a buffer bound without one is never written.
    void* pData = nullptr;
    size_t dataCapacity = 0;
    double* pData1 = nullptr;  // the size of a font cell
    char** ppData = nullptr;   // the caller's pointer to a heap C string (24, 25, 63)
    std::shared_ptr<XPropertyText> objectData;
    uint32_t foreground = 0;  // 0xAABBGGRR; 0: the palette's label colours
    uint32_t background = 0;
    XPROPERTY_FORMAT format;

    int64_t cellType() const { return nType & 0xFFF; }
    bool isPlain() const { return (nType & kPlain) != 0; }

    std::optional<std::string> getCellText() const;
    // Writes edited text back to the bound variable; true when it was written.
    bool setCellEditText(std::string_view text);
    // A click on a check box or radio button.
    int64_t doChangedValue();
    // Whether a radio button stands for the bound value, or a check box is checked.
    bool isSelected() const;

    bool isRadio() const;
    bool isCheck() const;
    bool isButton() const;
    bool canEditText() const;

    // Draw flags: bit 0 selected, bit 1 under the mouse, bit 2 pressed.
    static constexpr int kSelected = 1, kHover = 2, kPressed = 4;
    void drawInRect(platform::GraphicsContext& ctx, const platform::Rect& rect,
                    const platform::TextAttributes& attributes, int flags) const;
    static void drawCheck(platform::GraphicsContext& ctx, bool state, const platform::Rect& rect, bool selected);
    static void drawRadio(platform::GraphicsContext& ctx, bool on, const platform::Rect& rect, bool selected);
    // Mode 255 is the plain look.
    static void drawColorWell(platform::GraphicsContext& ctx, uint32_t color, const platform::Rect& rect, int mode);
    static void drawLineStyleWell(platform::GraphicsContext& ctx, int64_t style, const platform::Rect& rect,
                                  int mode);
    static void drawLineWidthWell(platform::GraphicsContext& ctx, int64_t width, const platform::Rect& rect,
                                  int mode);
    static void drawDorpdownButtonInRect(platform::GraphicsContext& ctx, const platform::Rect& rect, bool selected);
    static void drawAddIconInRect(platform::GraphicsContext& ctx, const platform::Rect& rect);
    static void drawDeleteIconInRect(platform::GraphicsContext& ctx, const platform::Rect& rect);

    // The cell's own action; nothing runs unless both the callback and a live target are set.
    void setAction(Action action, const std::shared_ptr<void>& target);
    void doActionAtLine(XProperty_Line& line);

  private:
    Action doAction_;
    std::weak_ptr<void> actionTarget_;
    bool hasTarget_ = false;
};

class XProperty_Line {
  public:
    static constexpr int kColumns = 16;
    using Widths = std::array<double, kColumns>;

    XProperty_Line(std::string id, std::shared_ptr<Widths> columnWidth,
                   std::shared_ptr<platform::Object> object = nullptr);

    // The general setter; the others are its shorter forms. A filled slot is re-bound in place (its
    // colours, action and font size address stay). A slot outside 0 to 15 takes nothing.
    std::shared_ptr<XProperty_Cell> setCell(int slot, std::string title, int64_t type,
                                            const XPROPERTY_FORMAT* format, void* data, char** dataPointer,
                                            int64_t param = 0,
                                            std::shared_ptr<platform::Object> objectParam = nullptr,
                                            size_t capacity = 0);
    std::shared_ptr<XProperty_Cell> setCellForData(int slot, std::string title, int64_t type,
                                                   const XPROPERTY_FORMAT* format, void* data,
                                                   int64_t param = 0,
                                                   std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForObject(int slot, std::string title, int64_t type,
                                                     const XPROPERTY_FORMAT* format,
                                                     std::shared_ptr<XPropertyText> object, int64_t param = 0,
                                                     std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForEditCString(int slot, std::string title, char* buffer,
                                                          size_t capacity, bool multiLine = false,
                                                          int64_t param = 0,
                                                          std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForEditCStringPointer(
        int slot, std::string title, char** pointer, bool multiLine = false, int64_t param = 0,
        std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForComboInt32(int slot, std::string items, int32_t* index,
                                                         int64_t param = 0,
                                                         std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForComboCString(int slot, std::string items, char* buffer,
                                                           size_t capacity, int64_t param = 0,
                                                           std::shared_ptr<platform::Object> objectParam = nullptr);
    std::shared_ptr<XProperty_Cell> setCellForComboCStringPointer(
        int slot, std::string items, char** pointer, int64_t param = 0,
        std::shared_ptr<platform::Object> objectParam = nullptr);
    // Fills in the caller's defaults: an empty name becomes "Helvetica Neue", a size below 8 becomes 13.
    std::shared_ptr<XProperty_Cell> setCellForFontname(int slot, std::string title, char* name, size_t capacity,
                                                       double* size);

    void setHeight(int64_t lines) { heightLines = lines * 22; }
    bool isNull() const;
    bool isMultiLine() const;
    platform::Rect calcPosInRect(const platform::Rect& rect, const platform::TextAttributes& attributes);
    int getCellAtPoint(const platform::Point& point) const;
    platform::Rect getCellRect(int column) const;
    std::shared_ptr<XProperty_Cell> getCell(int column) const;
    int goLeft(int column) const;
    int goRight(int column) const;
    int64_t doChangedValue(int column);
    // Draws the cells in their columns of the last layout, marking the selected, hovered and pressed one.
    void drawInRect(platform::GraphicsContext& ctx, const platform::TextAttributes& attributes,
                    const XProperty_Line* selectedLine, int selectedColumn, const XProperty_Cell* hover,
                    const XProperty_Cell* pressed) const;

    const std::string& idLine() const { return idLine_; }
    const Widths& columnWidth() const { return *columnWidth_; }
    const std::shared_ptr<platform::Object>& object() const { return object_; }

    std::array<std::shared_ptr<XProperty_Cell>, kColumns> cell;
    int64_t heightLines = 0;
    int64_t heightLinesSave = 0;
    platform::Rect rectLine;

  private:
    std::string idLine_;
    std::shared_ptr<Widths> columnWidth_;  // the group's, shared
    std::shared_ptr<platform::Object> object_;
};

class XProperty_Group {
  public:
    using Widths = XProperty_Line::Widths;

    explicit XProperty_Group(std::string id, const Widths* columnWidth = nullptr,
                             const Widths* fixedColumeWidth = nullptr);

    std::shared_ptr<XProperty_Line> addLineWithId(const std::string& id,
                                                  std::shared_ptr<platform::Object> object = nullptr);
    bool removeLine(const XProperty_Line* line);
    bool removeAllLines();
    platform::Rect calcPosInRect(const platform::Rect& rect, const platform::TextAttributes& attributes);
    std::shared_ptr<XProperty_Line> getLineAtPoint(const platform::Point& point) const;
    std::shared_ptr<XProperty_Line> getFirstLine() const;
    std::shared_ptr<XProperty_Line> getEndLine() const;
    std::shared_ptr<XProperty_Line> getNextLine(const std::shared_ptr<XProperty_Line>& line) const;
    std::shared_ptr<XProperty_Line> getPrevLine(const std::shared_ptr<XProperty_Line>& line) const;
    std::optional<size_t> getLineIndex(const XProperty_Line* line) const;
    // The multi-line line whose resize band (the 4 points around its lower edge) holds the point.
    std::shared_ptr<XProperty_Line> isAdjustMultiLineHeight(const platform::Point& point) const;
    // Draws every line with cells where the last layout put it.
    void drawInRect(platform::GraphicsContext& ctx, const platform::TextAttributes& attributes,
                    const XProperty_Line* selectedLine, int selectedColumn, const XProperty_Cell* hover,
                    const XProperty_Cell* pressed) const;
    // The number of used columns: the leading widths above 0.
    int columnCount() const;

    const std::string& idGroup() const { return idGroup_; }
    const std::vector<std::shared_ptr<XProperty_Line>>& arrayLine() const { return arrayLine_; }
    Widths& columnWidth() { return *columnWidth_; }
    const Widths& columnWidth() const { return *columnWidth_; }
    Widths fixedColumeWidth{};

  private:
    std::string idGroup_;
    std::shared_ptr<Widths> columnWidth_;
    std::vector<std::shared_ptr<XProperty_Line>> arrayLine_;
};

class XProperty_Page {
  public:
    using Widths = XProperty_Line::Widths;

    explicit XProperty_Page(std::string id) : idPage_(std::move(id)) {}

    // The group with this identifier, made when there is none; an existing group keeps its widths.
    std::shared_ptr<XProperty_Group> addGroupWithId(const std::string& id, const Widths* columnWidth = nullptr,
                                                    const Widths* fixedColumeWidth = nullptr);
    bool removeGroup(const XProperty_Group* group);
    bool removeLine(const XProperty_Line* line);

    const std::string& idPage() const { return idPage_; }
    const std::vector<std::shared_ptr<XProperty_Group>>& arrayGroup() const { return arrayGroup_; }

  private:
    std::string idPage_;
    std::vector<std::shared_ptr<XProperty_Group>> arrayGroup_;
};

// Copies text into a caller's buffer of `capacity` bytes, terminator included, cut at a UTF-8
// character boundary; nothing is written past the buffer. False when there is no room at all.
bool CopyTextIntoBuffer(std::string_view text, char* buffer, size_t capacity);

}  // namespace controls
