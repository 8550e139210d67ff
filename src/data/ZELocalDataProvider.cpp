/*
 * Moves a dataset to and from XML. Loading checks the version and the size limits before it
 * changes the dataset, then adds the fields and after them the records. Items nested in items
 * become tree records with a path, a level and a child count, while flat items may bring a row
 * menu. Saving writes the records side by side under one root, with their text values as
 * attributes. The dataset is held weakly, so loading and saving first check that it still exists
 * and report its absence through their result.
 */
#include "data/ZELocalDataProvider.h"

#include "data/SystemLog.h"
#include "data/ZEDataSet.h"
#include "platform/AppLog.h"
#include "platform/PrintableText.h"
#include "platform/Text.h"
#include "platform/FileAccess.h"
#include "platform/foundation/AtomicFile.h"

#include <algorithm>
#include <cstdlib>
#include <set>
#include <unordered_set>
#include <utility>
#include <vector>

namespace data {

namespace {

constexpr std::string_view kItem = "dataItem";

std::string& appVersion() {
    static std::string version = "1.0.0";
    return version;
}

// The tree fields, in the order they are added, with their captions.
constexpr std::pair<const char*, const char*> kTreeFields[] = {{"_level", "层级"},
                                                               {"_num_children", "子节点数"},
                                                               {"_expand_state", "是否展开"},
                                                               {"_path", "路径"},
                                                               {"_hide", "隐藏"}};

// Only the attribute names matter here; each becomes a text field with the name as its caption.
// The values follow when the record is added.
void addAttributeFields(ZEDataSetDelegate& ds, const platform::XMLElement& item) {
    for (const auto& [name, value] : item.attributes())
        ds.fields().addObjectForName(name, name, ZEBaseField::kTextType);
}

// Copies an element and everything in it under parent, level by level so that siblings keep their
// order, without recursion (menus come from files).
void appendCopy(platform::XMLElement parent, const platform::XMLElement& source) {
    // Each pair holds the parent to append to and the element to copy. For a menu with the
    // children A (holding C) and B, A is copied in one call with C in its second round, and B in a
    // call of its own.
    std::vector<std::pair<platform::XMLElement, platform::XMLElement>> level{{parent, source}};
    while (!level.empty()) {
        std::vector<std::pair<platform::XMLElement, platform::XMLElement>> next;
        for (auto& [to, from] : level) {
            platform::XMLElement copy = to.appendChild(from.name());
            for (const auto& [name, value] : from.attributes()) copy.setAttribute(name, value);
            if (std::string text = from.text(); !text.empty()) copy.setText(text);
            for (const auto& child : from.children()) next.emplace_back(copy, child);
        }
        level = std::move(next);
    }
}

// Builds a separate document, so the row menu does not depend on the loaded file's tree. The menu
// itself becomes the root and is copied by hand, because appendCopy needs a parent to append to.
ZERowMenu menuDocument(const platform::XMLElement& menu) {
    auto doc = std::make_shared<platform::XMLDocument>();
    platform::XMLElement root = doc->setRoot(menu.name());
    for (const auto& [name, value] : menu.attributes()) root.setAttribute(name, value);
    if (std::string text = menu.text(); !text.empty()) root.setText(text);
    for (const auto& child : menu.children()) appendCopy(root, child);
    return doc;
}

}  // namespace

const std::string& ZELocalDataProvider::applicationVersion() {
    return appVersion();
}
void ZELocalDataProvider::setApplicationVersion(std::string version) {
    appVersion() = std::move(version);
}

bool ZELocalDataProvider::isVersionCompatible(const std::string& fileVersion, const std::string& app) {
    return platform::versionsCompatible(fileVersion, app);
}

// Takes the first two comma-separated parts: "a,b,c" sets a and b and ignores c. Text without a
// comma changes nothing, so earlier fields stay. Once both are set, tree paths are built from
// index attributes instead of record numbers.
void ZELocalDataProvider::setKeyField(std::string_view text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t comma; (comma = text.find(',', start)) != std::string_view::npos; start = comma + 1)
        parts.emplace_back(text.substr(start, comma - start));
    parts.emplace_back(text.substr(start));
    if (parts.size() < 2) return;
    nodeField_ = parts[0];
    dataField_ = parts[1];
}

int64_t ZELocalDataProvider::loadFromXmlNode(const platform::XMLElement& element) {
    auto ds = dataSet_.lock();
    if (!ds) return kNoDataSet;
    bool tree = false;
    bool anyItem = false;
    // One item nested in a top-level item makes the whole file a tree, so the scan can stop there.
    for (const auto& child : element.children(kItem)) {
        anyItem = true;
        if (child.firstChild(kItem)) {
            tree = true;
            break;
        }
    }
    // Checked before the first change, so a refused file leaves the dataset as it was.
    if (auto why = beyondLimits(*ds, element, tree || forceAsTree_)) {
        ZESystemLog("dataset " + platform::printableText(element.attribute("name")) + " refused: " + *why);
        return kTooLarge;
    }
    // All fields are added before the first record, because the records set their values by field
    // name. This pass sees direct children only; the deeper items of a tree add their fields
    // below.
    for (const auto& child : element.children()) {
        const std::string name = child.name();
        if (name == "field") {
            if (std::string f = child.attribute("name"); !f.empty())
                ds->fields().addObjectForName(f, f, ZEBaseField::kTextType);
        } else if (name == kItem) {
            addAttributeFields(*ds, child);
        }
    }
    // A missing name keeps the dataset's present one, whereas a missing belongTo or identify
    // clears the old value.
    if (element.hasAttribute("name")) ds->setName(element.attribute("name"));
    ds->setBelongTo(element.hasAttribute("belongTo")
                        ? std::optional<std::string>(element.attribute("belongTo"))
                        : std::nullopt);
    ds->setIdentify(element.hasAttribute("identify")
                        ? std::optional<std::string>(element.attribute("identify"))
                        : std::nullopt);

    if (tree || forceAsTree_) {
        // Every element below the root, at any depth, without recursion.
        std::vector<platform::XMLElement> work = element.children();
        while (!work.empty()) {
            // Work is taken from the back, so fields found only in nested items are not added in
            // document order. An item inside another element, such as a menu, adds fields here
            // too, although treeRecord makes no record of it.
            platform::XMLElement e = work.back();
            work.pop_back();
            if (e.name() == kItem) addAttributeFields(*ds, e);
            for (const auto& c : e.children()) work.push_back(c);
        }
        for (const auto& [name, caption] : kTreeFields)
            ds->fields().addObjectForName(name, caption, ZEBaseField::kTextType);
        // Each top-level item starts its own tree at level 1 with an empty parent path.
        for (const auto& child : element.children())
            if (child.name() == kItem) treeRecord(*ds, child, 1, std::string(), 0);
        return kRead;
    }

    // Reported for flat files only, since a forced tree without items has already returned kRead.
    // Fields, name and the other properties set above remain.
    if (!anyItem) return kNoItems;
    for (const auto& item : element.children(kItem)) {
        // Records are added to those already present, so the new row is the count minus one: with
        // 5 records after the insert, it is row 4.
        ds->insertRecord();
        const auto row = static_cast<int64_t>(ds->recordCount()) - 1;
        for (const auto& [name, value] : item.attributes()) ds->setValue(platform::Value(value), name, row);
        // The menu is filed under the item's name, or under an empty value if it has none.
        // saveToXmlNode finds it again through the record's "name" value.
        platform::Value key =
            item.hasAttribute("name") ? platform::Value(item.attribute("name")) : platform::Value();
        if (platform::XMLElement menu = item.firstChild("menu")) ds->addRowMenu(key, menuDocument(menu));
    }
    return kRead;
}

// Walks the element as the load would, without changing anything, and returns the reason for a
// refusal or nothing if it fits. The first walk covers nesting, attributes and fields; the second
// covers records and path lengths. Its rules for fields and paths must stay in step with
// loadFromXmlNode and treeRecord, or the limits would measure something other than what is stored.
std::optional<std::string> ZELocalDataProvider::beyondLimits(const ZEDataSetDelegate& ds,
                                                             const platform::XMLElement& element,
                                                             bool tree) const {
    // Every element below the root, with its depth, each visited once.
    std::unordered_set<std::string> names;
    // The dataset's present fields count as well, because the load adds to them. The set counts a
    // repeated name once.
    for (const auto& f : ds.fields().list()) names.insert(f->fieldName);
    size_t records = 0;
    std::vector<std::pair<platform::XMLElement, int>> work;
    for (const auto& child : element.children()) work.emplace_back(child, 1);
    while (!work.empty()) {
        auto [e, depth] = work.back();
        work.pop_back();
        // Direct children have depth 1, and an element at exactly kMaxDepth still passes.
        if (depth > kMaxDepth) return "nested deeper than " + std::to_string(kMaxDepth) + " levels";
        const std::string name = e.name();
        const auto attributes = e.attributes();
        if (attributes.size() > kMaxAttributes)
            return "an element with more than " + std::to_string(kMaxAttributes) + " attributes";
        // Fields come from the items the reader reads (top-level ones, or all of them in a tree) and
        // from the field declarations.
        if (name == kItem && (tree || depth == 1)) {
            for (const auto& [attribute, value] : attributes) names.insert(attribute);
        } else if (name == "field" && depth == 1) {
            for (const auto& [attribute, value] : attributes)
                if (attribute == "name" && !value.empty()) names.insert(value);
        }
        // Tested after each element, so the walk ends soon after the limit is passed and does not
        // gather the names of the whole file.
        if (names.size() > kMaxFields) return "more than " + std::to_string(kMaxFields) + " fields";
        for (const auto& c : e.children()) work.emplace_back(c, depth + 1);
    }
    // Records: the top-level items, and in a tree every item below an item.
    const bool keyed = nodeField_ && dataField_;
    // The sum over all records, since each stores its full path. In a chain of nested items every
    // path repeats those above it, so the total grows much faster than the number of items.
    size_t pathBytes = 0;
    struct Visit {
        platform::XMLElement item;
        size_t parentPath;
    };
    std::vector<Visit> items;
    for (const auto& child : element.children(kItem)) items.push_back({child, 0});
    // Items are taken from the back, so the list is reversed to visit them in document order. The
    // running number then equals the record number treeRecord will use, and its digits are part of
    // the path length.
    std::reverse(items.begin(), items.end());
    size_t number = ds.recordCount();
    while (!items.empty()) {
        Visit v = items.back();
        items.pop_back();
        ++records;
        // Flat items are merely counted, as they have no path and no nested records.
        if (!tree) continue;
        // The path the tree step builds: the parent's, "/", and the quoted number or index name.
        ++number;
        // A parent length of 0 marks a top-level item; a real path has at least its two quotes. In
        // an empty dataset without key fields, the first item has '1', which is 3 bytes, and its
        // first child has '1'/'2', which is 3 + 1 + 1 + 2 = 7.
        const size_t own = keyed ? (v.parentPath == 0 || !v.item.hasAttribute("IndexName")
                                        ? v.item.attribute("IndexType").size()
                                        : v.item.attribute("IndexName").size())
                                 : std::to_string(number).size();
        const size_t path = (v.parentPath ? v.parentPath + 1 : 0) + own + 2;
        pathBytes += path;
        if (pathBytes > kMaxPathBytes)
            return "tree paths longer than " + std::to_string(kMaxPathBytes) + " bytes";
        const auto children = v.item.children(kItem);
        for (auto it = children.rbegin(); it != children.rend(); ++it) items.push_back({*it, path});
    }
    const size_t fields = names.size() + (tree ? std::size(kTreeFields) : 0);
    const size_t rows = ds.recordCount() + records;
    // Dividing avoids the overflow that fields times rows could cause, and the test for rows
    // avoids division by zero. With a limit of 100 cells and 30 rows, 100 / 30 gives 3, so 3
    // fields pass (90 cells) and 4 are refused (120).
    if (rows > 0 && fields > kMaxCells / rows)
        return "more than " + std::to_string(kMaxCells) + " cells (" + std::to_string(rows) + " records of " +
               std::to_string(fields) + " fields)";
    return std::nullopt;
}

// Adds the top item and the items below it as records, parents first. The order is part of the
// result, because paths without key fields contain the record number. The last parameter is not
// used.
void ZELocalDataProvider::treeRecord(ZEDataSetDelegate& ds, const platform::XMLElement& top, int64_t topLevel,
                                     const std::string& topPath, int) {
    struct Visit {
        platform::XMLElement item;
        int64_t level;
        std::string parentPath;
    };
    // Depth first, each item before its children, without recursion (files are outside input).
    std::vector<Visit> work{{top, topLevel, topPath}};
    const bool keyed = nodeField_ && dataField_;
    while (!work.empty()) {
        Visit v = std::move(work.back());
        work.pop_back();
        ds.insertRecord();
        // The count after the insert serves as the record's number from 1 in the path, while rows
        // count from 0.
        const auto n = static_cast<int64_t>(ds.recordCount());
        const int64_t row = n - 1;
        ds.setValue(platform::Value("false"), "_hide", row);
        std::string path;
        if (keyed) {
            // A top-level item uses IndexType. A nested one uses IndexName, even an empty one, and
            // falls back to IndexType when that attribute is absent. A top item of type A with a
            // child named B gives 'A' and 'A'/'B'.
            const std::string type = v.item.attribute("IndexType");
            if (v.parentPath.empty())
                path = "'" + type + "'";
            else
                path = v.parentPath + "/'" +
                       (v.item.hasAttribute("IndexName") ? v.item.attribute("IndexName") : type) + "'";
        } else {
            path = v.parentPath.empty() ? "'" + std::to_string(n) + "'"
                                        : v.parentPath + "/'" + std::to_string(n) + "'";
        }
        ds.setValue(platform::Value(path), "_path", row);
        int64_t childLevel = v.level;
        // A start level below 1 writes no level and is passed on to the children unchanged. The
        // loader starts at 1, so children get 2, grandchildren 3.
        if (v.level >= 1) {
            ds.setValue(platform::Value(v.level), "_level", row);
            childLevel = v.level + 1;
        }
        // The position of this step decides which value wins. An attribute named _hide, _path or
        // _level replaces the value set above, while _num_children and _expand_state are set
        // afterwards and replace the file's. The children's paths still build on the computed
        // path.
        for (const auto& [name, value] : v.item.attributes()) ds.setValue(platform::Value(value), name, row);
        const auto children = v.item.children(kItem);
        ds.setValue(platform::Value(static_cast<int64_t>(children.size())), "_num_children", row);
        ds.setValue(platform::Value(int64_t{children.empty() ? 0 : 1}), "_expand_state", row);
        // Pushed in reverse so that the first child is taken next. If A holds B and C, the rows
        // are A, B, everything below B, then C.
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            work.push_back({*it, childLevel, path});
    }
}

int64_t ZELocalDataProvider::loadFromFile(const std::string& path) {
    std::string error;
    auto doc = platform::XMLDocument::load(path, &error);
    return loadDocument(doc, path, error);
}

int64_t ZELocalDataProvider::loadFromFile(const platform::CheckedPath& file) {
    // This text is reported when no bytes could be read, since the parser, which would supply its
    // own error, does not run then.
    std::string error = "unreadable";
    std::optional<platform::XMLDocument> doc;
    if (auto bytes = platform::FileAccess::read(file, "loadFromFile", platform::kMaxFileBytes))
        doc = platform::XMLDocument::parse(*bytes, &error);
    return loadDocument(doc, file.path.string(), error);
}

// Common end of both file loaders; an empty document means reading or parsing failed, and error
// says why. The version is checked before loadFromXmlNode, so an incompatible file changes nothing
// in the dataset.
int64_t ZELocalDataProvider::loadDocument(const std::optional<platform::XMLDocument>& doc,
                                          const std::string& path, const std::string& error) {
    auto ds = dataSet_.lock();
    if (!ds) return kNoDataSet;
    if (!doc) {
        ZESystemLog("xml文件 " + path + " 解析错误:" + error);
        return kUnreadable;
    }
    platform::XMLElement root = doc->root();
    if (!root) return kNoRoot;
    const std::string version = root.attribute("version");
    if (!isVersionCompatible(version, applicationVersion())) {
        if (platform::AppLog::isRunning())
            HXLOG("xml文件 {} 版本不兼容，程序版本:{}，XML文件版本:{}", path, applicationVersion(), version);
        return kIncompatible;
    }
    return loadFromXmlNode(root);
}

// Builds the root that both save methods fill. It carries the running application's version, which
// loadDocument compares on reading. A missing name or belongTo is written as an empty attribute,
// while identify is written only if asked for and set.
platform::XMLDocument ZELocalDataProvider::startDocument(ZEDataSetDelegate& ds,
                                                         const std::optional<std::string>& name,
                                                         bool withIdentify) const {
    platform::XMLDocument doc;
    platform::XMLElement root = doc.setRoot("dataSet");
    root.setAttribute("version", applicationVersion());
    root.setAttribute("name", name.value_or(""));
    root.setAttribute("belongTo", ds.belongTo().value_or(""));
    if (withIdentify && ds.identify()) root.setAttribute("identify", *ds.identify());
    return doc;
}

std::optional<platform::XMLDocument> ZELocalDataProvider::saveToXmlNode() {
    auto ds = dataSet_.lock();
    if (!ds) return std::nullopt;
    platform::XMLDocument doc = startDocument(*ds, ds->name(), true);
    platform::XMLElement root = doc.root();
    const auto& fields = ds->fields().list();
    // Tree records also become direct children of the root, in row order, and are not nested
    // again.
    for (uint64_t i = 0; i < ds->recordCount(); ++i) {
        const auto row = static_cast<int64_t>(i);
        platform::XMLElement item = root.appendChild(kItem);
        for (const auto& f : fields) {
            if (f->dataType != ZEBaseField::kTextType) continue;
            platform::Value v = ds->valueForName(f->fieldName, row);
            // A value that is not a string leaves its attribute out, so an absent value is not
            // turned into an empty one.
            if (v.isString()) item.setAttribute(f->fieldName, v.string());
        }
        if (ZERowMenu menu = ds->findRowMenu(ds->valueForName("name", row))) appendCopy(item, menu->root());
    }
    return doc;
}

// Compares the "name" value of each record in turn and stops at the first match. Without a dataset
// the answer is no.
bool ZELocalDataProvider::recordIsExistByName(ZEDataSetDelegate* dataSet, std::string_view name) {
    if (!dataSet) return false;
    for (uint64_t i = 0; i < dataSet->recordCount(); ++i) {
        platform::Value v = dataSet->valueForName("name", static_cast<int64_t>(i));
        if (v.isString() && v.string() == name) return true;
    }
    return false;
}

// Saves in full only the records whose name the other dataset lacks; the rest keep just their
// name, which preserves their place in the order. If the other has A, then A and B are written as
// A with its name alone and B with all its text values. Without another dataset every record is
// written in full. The root is named by the serialize id if there is one, and row menus are not
// written.
std::optional<platform::XMLDocument> ZELocalDataProvider::saveToPartialXmlNode(ZEDataSetDelegate* other) {
    auto ds = dataSet_.lock();
    if (!ds) return std::nullopt;
    platform::XMLDocument doc = startDocument(*ds, ds->serializeId() ? ds->serializeId() : ds->name(), false);
    platform::XMLElement root = doc.root();
    const auto& fields = ds->fields().list();
    for (uint64_t i = 0; i < ds->recordCount(); ++i) {
        const auto row = static_cast<int64_t>(i);
        platform::XMLElement item = root.appendChild(kItem);
        platform::Value name = ds->valueForName("name", row);
        if (name.isString() && recordIsExistByName(other, name.string())) {
            item.setAttribute("name", name.string());
            continue;
        }
        for (const auto& f : fields) {
            if (f->dataType != ZEBaseField::kTextType) continue;
            platform::Value v = ds->valueForName(f->fieldName, row);
            if (v.isString()) item.setAttribute(f->fieldName, v.string());
        }
    }
    return doc;
}

// The document is built before the file is touched, so a dataset that has gone returns
// kNothingToWrite and leaves the path alone.
int64_t ZELocalDataProvider::saveToFile(const std::string& path) {
    auto doc = saveToXmlNode();
    if (!doc) return kNothingToWrite;
    std::string error;
    if (!platform::writeFileAtomically(path, doc->toString(true), &error)) {
        ZESystemLog("xml文件 " + path + " 写入错误:" + error);
        return kWriteFailed;
    }
    return kWritten;
}

// Same steps for a checked path; here a failed write is reported by the result alone, with no log
// line from this method.
int64_t ZELocalDataProvider::saveToFile(const platform::CheckedPath& file) {
    auto doc = saveToXmlNode();
    if (!doc) return kNothingToWrite;
    return platform::FileAccess::write(file, doc->toString(true), "saveToFile") ? kWritten : kWriteFailed;
}

}  // namespace data
