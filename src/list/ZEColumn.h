// One column of a list: the data fields it needs, how each cell property is fed, the cell kind, its
// caption, widths and flags. Read from and written to a "Field" element; holds no view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "list/ListXml.h"
#include "platform/object/Object.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZEUIStateInfo.h"

namespace list {

// Insertion-ordered text to text map (property maps enumerate in the order the page gave them).
class StringMap {
  public:
    using Entry = std::pair<std::string, std::string>;
    const std::string* find(const std::string& key) const;
    void set(const std::string& key, const std::string& value);
    void clear() { entries_.clear(); }
    bool empty() const { return entries_.empty(); }
    size_t size() const { return entries_.size(); }
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }
    bool operator==(const StringMap&) const = default;

  private:
    std::vector<Entry> entries_;
};

class ZEColumn : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;

    ZEColumn();
    explicit ZEColumn(const std::string& name);  // initWithName: propMaps {data: name}
    std::shared_ptr<ZEColumn> copy() const;

    bool isfixwidth = false;
    bool isautowidth = false;
    bool sharedWidgets = false;
    bool hidden = false;
    bool issort = true;
    bool isclick = false;
    uint8_t expand = 0;
    Text name;
    StringMap propMaps;
    std::optional<StringMap> propCellValues;
    Text caption, srctable, click;
    int64_t width = -1;
    int64_t initWidth = -1;
    // Wider than any screen; keeps sums of widths from a page, saved state or script from overflowing.
    static constexpr int64_t kMaxWidth = 1'000'000;
    std::shared_ptr<widgets::ZETextAlignType> align;
    std::string type = "text";
    std::shared_ptr<widgets::ZEFlagPosType> flagPos;
    int64_t groupFlag = 0;
    Text format, checkvaluefield;
    std::shared_ptr<widgets::ZEUIStateInfo> stateInfo;
    int64_t level = 0, subItems = 0, parentColumn = 0;
    Text path, style;

    // Reads a "Field" element (any case); false, unchanged, for any other element.
    bool loadXmlNode(const platform::XMLElement& element);
    const std::vector<std::string>& fieldNames() const;
    void setFieldNames(std::vector<std::string> names) { fieldNames_ = std::move(names); }
    // The field list is worked out again from the property maps on the next ask.
    void resetFieldNames() { fieldNames_.reset(); }
    bool existsFieldName(const std::string& field) const;
    void addPropMapWithKey(const std::string& prop, const std::string& field);
    void addPropValueWithKey(const std::string& prop, const std::string& value);
    // The full record ("Field" with the ten attributes and the extension record).
    XmlDoc xmlField() const;
    // Only the extension attributes and the "PropMaps" child.
    XmlDoc getDataExt() const;
    std::string nameText() const { return name.value_or(""); }
    // The name without a copy (layout and placement look cells up by it on every step).
    const std::string& nameRef() const {
        static const std::string kNone;
        return name ? *name : kNone;
    }
    int8_t alignCode() const { return align ? align->align : -1; }

    // The list-internal columns that map no data field of their own.
    static bool isSpecialName(const std::string& name);

  private:
    mutable std::optional<std::vector<std::string>> fieldNames_;
};

// Copies the attributes and children of an edited column's extension record (a "dataext" text) onto
// a "Field" element; false, and nothing added, for a text that is not a well-formed document.
bool applyDataExt(const platform::XMLElement& field, std::string_view text);

}  // namespace list
