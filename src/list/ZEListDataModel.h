// Named layouts of a list (data models) and the user's saved column state per data model, merged
// with the page's current column definitions when the page is read.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "list/ListXml.h"
#include "list/ZEColumn.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"
#include "widgets/ZEBaseDefine.h"
#include "widgets/ZESerialize.h"

namespace list {

// Holds one named layout in three stages: the page's defaults, the user's saved records, and the
// tree merged from both. The getters hand out references to the model's own state, which the next
// parse or merge replaces.
class ZEListDataModel : public platform::Object {
    HX_OBJECT(platform::Object)
    using Text = std::optional<std::string>;
    using InfoRef = std::shared_ptr<widgets::ZEFieldSerializeInfo>;
    // Marks "no such position"; being the largest size_t, it also clamps to the end of a list with
    // std::min.
    static constexpr size_t kNotFound = SIZE_MAX;

    ZEListDataModel();

    Text name;
    platform::Dictionary sqlParameters;
    bool hasSqlParameters = false;
    Text sortfield;
    std::shared_ptr<widgets::ZESortType> sorttype;
    uint64_t lockcolumns = 0;
    // The order is the user's column order, which the merge follows. Entries must not be null,
    // since they are used without a test.
    std::vector<InfoRef> fieldSerializeInfos;

    const std::vector<std::string>& leafFieldNames() const { return leafFieldNames_; }
    const std::optional<std::set<std::string>>& deletedFieldNames() const { return deletedFieldNames_; }
    const std::optional<StringMap>& otherPropertys() const { return otherPropertys_; }
    // The merged layout; null until the first parse or merge.
    const XmlDoc& xmlNode() const { return xmlNode_; }
    // The page's definition before user state is applied, the source for going back to defaults.
    const XmlDoc& xmlDefault() const { return xmlDefault_; }
    const XmlDoc& xmlSDB() const { return xmlSDB_; }
    std::string deletedfields() const;
    void setDeletedfields(const std::string& text);

    bool parseDataWithXml(const platform::XMLElement& element);
    void unserialzeInfo(const platform::XMLElement& record);
    XmlDoc serializeInfo() const;
    void dataModelViaMergePage();
    // Records as deleted every page leaf that no given column bears; an empty list changes nothing.
    void collectDeletedFieldInPagefile(const std::vector<std::shared_ptr<ZEColumn>>& columns);
    void reverttoDefault();

    // The returned element belongs to the tree passed in, so changing it changes that tree; use
    // findAndCloneTopField for a copy. outIndex may be null.
    platform::XMLElement findTopField(const std::string& leaf, const platform::XMLElement& element,
                                      size_t* outIndex) const;
    XmlDoc findAndCloneTopField(const std::string& leaf) const;
    static std::vector<platform::XMLElement> findLeafFields(const platform::XMLElement& element);
    InfoRef findSerializeInfo(const std::string& name) const;
    // The element of a full-form record (it carries a caption), or none.
    static std::optional<platform::XMLDocument> recordElement(const widgets::ZEFieldSerializeInfo& info);

  private:
    // Lower-case names of the page's leaves in page order, rebuilt by each parse.
    std::vector<std::string> leafFieldNames_;
    // None means nothing is deleted; collectDeletedFieldInPagefile does not store an empty set.
    std::optional<std::set<std::string>> deletedFieldNames_;
    std::optional<StringMap> otherPropertys_;
    // Waits between unserialzeInfo and the next parse, which applies and drops it.
    std::optional<StringMap> serializeAttributes_;
    XmlDoc xmlNode_, xmlDefault_, xmlSDB_;
};

// Owns the list's models and matches saved state to page definitions by name. Call unserialzeInfo
// before loadDataWithXml, so that the parse can merge the state.
class ZEListDataModelMgr : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::shared_ptr<ZEListDataModel>> dataModels;

    size_t dataModelCount() const { return dataModels.size(); }
    bool loadDataWithXml(const platform::XMLElement& listElement);
    XmlDoc serializeInfo() const;
    void unserialzeInfo(const platform::XMLElement& saved);
    std::shared_ptr<ZEListDataModel> dataModelWithName(const std::string& name) const;
    // Needs no manager, as it only rewrites the page's elements.
    static void extendDatamodel(const platform::XMLElement& element);

  private:
    std::shared_ptr<ZEListDataModel> findOrAppend(const std::string& key);
};

}  // namespace list
