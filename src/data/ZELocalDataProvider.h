// Reads and writes a local dataset's XML form: a "dataSet" element with one "dataItem" per record,
// flat or nested as a tree.
#pragma once

#include "data/ZEDataSetDelegate.h"
#include "platform/foundation/XMLDocument.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace platform {
struct CheckedPath;
}

namespace data {

class ZELocalDataProvider {
  public:
    // Results of loading and saving.
    static constexpr int64_t kRead = 0;
    static constexpr int64_t kNoItems = 1;
    static constexpr int64_t kWritten = 1;
    static constexpr int64_t kNoRoot = -1;
    static constexpr int64_t kNothingToWrite = -1;
    static constexpr int64_t kNoDataSet = -2;
    static constexpr int64_t kUnreadable = -3;
    static constexpr int64_t kIncompatible = -4;
    static constexpr int64_t kWriteFailed = -5;
    // The element is beyond what the reader takes; nothing of it was read.
    static constexpr int64_t kTooLarge = -6;

    // What one read may cost: nesting below the element, attributes of one element, fields and cells
    // (records times fields) of the dataset after the read, and the bytes of all tree paths. Checked
    // in one pass before anything is read, so a hostile file costs linear time and bounded memory.
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxAttributes = 256;
    static constexpr size_t kMaxFields = 512;
    static constexpr size_t kMaxCells = 1'000'000;
    static constexpr size_t kMaxPathBytes = size_t{16} << 20;

    explicit ZELocalDataProvider(std::weak_ptr<ZEDataSetDelegate> dataSet = {})
        : dataSet_(std::move(dataSet)) {}

    std::shared_ptr<ZEDataSetDelegate> dataSet() const { return dataSet_.lock(); }
    void setDataSet(std::weak_ptr<ZEDataSetDelegate> dataSet) { dataSet_ = std::move(dataSet); }

    int64_t loadFromXmlNode(const platform::XMLElement& element);
    int64_t loadFromFile(const std::string& path);
    // The same for a path the file rule checked, opened as it was checked.
    int64_t loadFromFile(const platform::CheckedPath& file);
    std::optional<platform::XMLDocument> saveToXmlNode();
    std::optional<platform::XMLDocument> saveToPartialXmlNode(ZEDataSetDelegate* other);
    // 1 written; -1 nothing to write; -5 the file could not be written (the old file, if any, stays
    // whole).
    int64_t saveToFile(const std::string& path);
    int64_t saveToFile(const platform::CheckedPath& file);
    int64_t savePartialToFile(const std::string&) { return kNothingToWrite; }

    static bool recordIsExistByName(ZEDataSetDelegate* dataSet, std::string_view name);
    void setKeyField(std::string_view text);
    void loadAsTree(bool tree) { forceAsTree_ = tree; }

    // The application's "major.minor.patch", written into files and checked when reading them.
    static const std::string& applicationVersion();
    static void setApplicationVersion(std::string version);
    static bool isVersionCompatible(const std::string& fileVersion, const std::string& appVersion);

  private:
    int64_t loadDocument(const std::optional<platform::XMLDocument>& doc, const std::string& path,
                         const std::string& error);
    // Why reading the element would cost more than the limits allow, or nothing.
    std::optional<std::string> beyondLimits(const ZEDataSetDelegate& ds, const platform::XMLElement& element,
                                            bool tree) const;
    void treeRecord(ZEDataSetDelegate& ds, const platform::XMLElement& item, int64_t level,
                    const std::string& parentPath, int depth);
    platform::XMLDocument startDocument(ZEDataSetDelegate& ds, const std::optional<std::string>& name,
                                        bool withIdentify) const;

    std::weak_ptr<ZEDataSetDelegate> dataSet_;
    std::optional<std::string> nodeField_;
    std::optional<std::string> dataField_;
    bool forceAsTree_ = false;
};

}  // namespace data
