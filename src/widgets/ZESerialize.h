// Per-user saved view state: what differs on a page's widgets from what the page file gives, kept in
// one small XML file per user and page file and applied again when the page is built. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/XMLDocument.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"
#include "platform/ui/View.h"

namespace data { class ZEDataSet; }

namespace widgets {

class ZEUIView;

// What saved view state asks of higher layers; each is implemented by the class named and, for the
// file manager, installed at start-up.

// The file manager.
class ZESerializeFiles {
  public:
    virtual ~ZESerializeFiles() = default;
    // The current user's folder ("currentUsersPath"); none before login.
    virtual std::optional<std::string> currentUsersPath() = 0;
    static ZESerializeFiles* instance();
    static void setInstance(ZESerializeFiles* files);
};

// The page (ZEUIPage).
class ZESerializePage {
  public:
    virtual ~ZESerializePage() = default;
    virtual bool canSerialize() const = 0;
    // The page file's version; none when the file gives none.
    virtual std::optional<std::string> pageVersion() const = 0;
    // The page's datasets whose belongTo is the name.
    virtual std::vector<std::shared_ptr<data::ZEDataSet>> findDataSet(const std::string& name) = 0;
    // A dataset by its saved id, seen from the widget.
    virtual std::shared_ptr<data::ZEDataSet> getDataSetWithSerializeId(const std::string& id,
                                                                       ZEUIView& view) = 0;
};

// A template view (ZEUIViewTemplate).
class ZESerializeTemplate {
  public:
    virtual ~ZESerializeTemplate() = default;
    // Saves each cached child view into the root (ZESerialize::serializeForView).
    virtual void serialize(platform::XMLElement root) = 0;
    virtual bool isViewCached(const platform::View& view) const = 0;
    // On the template view and every widget inside it.
    virtual void disableUnSerialize(bool flag) = 0;
};

// A layer toolbar (ZEUINewToolBarView): a dataset of its page file is saved by its records' names only.
// Known by this mark, not by class name: a class of that name elsewhere (a stand-in) is not one.
class ZESerializeLayerToolbar {
  public:
    virtual ~ZESerializeLayerToolbar() = default;
};

// A list (ZEUIListView): its column state.
class ZESerializeList {
  public:
    virtual ~ZESerializeList() = default;
    // The "listview" element of all data models; none for a dynamic header or no columns.
    virtual std::optional<platform::XMLDocument> serializeColumns() = 0;
    // The current data model's "datamodel" element from its default columns; none without them.
    virtual std::optional<platform::XMLDocument> serializeDefCols() = 0;
    virtual void unserializeColumns(const platform::XMLElement& listview) = 0;
};

// The saved state of one list column, as a list data model keeps it.
class ZEFieldSerializeInfo : public platform::Object {
    HX_OBJECT(platform::Object)
    std::optional<std::string> name;
    // The shown width; -1 for a hidden column of the innermost header level.
    int64_t width = 0;
    bool hidden = false;
    // The column's own element, written instead of a "Field" element when set.
    platform::Value xmlField;
};

// Class operations only.
class ZESerialize {
  public:
    ZESerialize() = delete;

    // Files, format and versions.
    static void serializeForView(platform::View& view, const std::string& path);
    static void unSerializeForView(platform::View& view, const std::string& path);
    static std::string switchFilePath(const std::string& path);
    static bool isPageCompatible(platform::View& view, const std::optional<std::string>& fileVersion);
    // The version rule's outcome and the text of its log line (after the standard prefix).
    struct VersionCheck {
        bool compatible;
        std::string line;
    };
    static VersionCheck checkPageVersion(platform::View& view, const std::optional<std::string>& fileVersion);
    static std::string convertLayoutAttributeToString(int64_t attribute);
    static int64_t convertStringToLayoutAttribute(std::string_view text);
    static std::optional<std::string> convertLayoutRelationToString(int64_t relation);
    static int64_t convertStringToLayoutRelation(std::string_view text);
    // The serialize folder; none before login.
    static std::optional<std::string> serializeFolder();
    // A dialog's side-bar page "rightpopupview", at exit, into "slidebarpage_serialize.xml".
    static void serializeSideBarPage(platform::View& page);

    // Element names: a serialize id that is a valid XML name is the name; any other is escaped
    // reversibly ("_xHHHH_" per character that may not stand there, "_" itself where it would read as
    // an escape).
    static std::string elementNameForId(std::string_view id);
    static std::string idForElementName(std::string_view name);

    // Walks and change detection.
    static void serializeForView(platform::View& view, platform::XMLElement root);
    static void unSerializeForView(platform::View& view, const platform::XMLElement& root);
    static platform::XMLDocument serializeConstraints(platform::View& view);
    static std::optional<platform::XMLDocument> serializeDataSet(
        const std::shared_ptr<data::ZEDataSet>& dataSet);
    static std::optional<platform::XMLDocument> serializePartialDataSet(
        const std::shared_ptr<data::ZEDataSet>& temporary, const std::shared_ptr<data::ZEDataSet>& dataSet);
    static platform::XMLElement findXmlSdbNode(const platform::XMLElement& element);
    static void unSerializeProperty(platform::View& view, const platform::XMLElement& prop);
    static void unSerializeDataSet(ZEUIView& view, const platform::XMLElement& dataSet,
                                   const std::string& cur);
    // The saved "dataSet" element with the page file's records filled in where the save left fields out.
    static platform::XMLDocument mergedWithPageRecords(const platform::XMLElement& saved,
                                                       const std::optional<platform::XMLDocument>& page);
    static void unSerializeConstraints(platform::View& view, const platform::XMLElement& constraints);
    static void cacheSerializeParams(platform::View& view);
    // With no name (no node): takes the baseline and answers true. With one: whether it changed.
    static bool propertyChanged(platform::View& view, const std::optional<std::string>& property);
    static bool datasetChanged(platform::View& view, const platform::XMLElement& node);
    static bool listviewChanged(platform::View& view, const platform::XMLElement& node);
    static bool constraintsChanged(platform::View& view, const platform::XMLElement& node);
    static bool isNodeEqual(const platform::XMLElement& a, const platform::XMLElement& b, std::string_view attr);
    static bool isDatasetNodeEqual(const platform::XMLElement& a, const platform::XMLElement& b);
    static bool isDataModelNodeEqual(const platform::XMLElement& dataModel, const platform::XMLElement& listview);
    static void disableUnSerializedForView(platform::View& view);

    // Views that hold change baselines now (they go with their views).
    static size_t baselineCount();
};

}  // namespace widgets
