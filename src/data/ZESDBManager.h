// The process-wide registry of query templates, the shared providers made from them and named
// datasets; names are compared without letter case.
#pragma once

#include "platform/foundation/XMLElement.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace connection { class SDBQueryEngine; }

namespace data {

class ZEDataProvider;
class ZEDataSet;

class ZESqlTempData : public platform::Object {
    HX_OBJECT(platform::Object)

    std::string sqlModel;
    // Field name -> the formatter's control string.
    std::optional<std::map<std::string, std::string>> sqlFormat;
};

class ZESDBManager : public platform::Object {
    HX_OBJECT(platform::Object)

    static constexpr const char* kEngineName = "shareQueryEngine";
    using FormatMap = std::map<std::string, std::string>;

    // The application's registry (the application service registers its templates at start).
    static std::shared_ptr<ZESDBManager> getSDBManager();
    // The engine every shared provider runs on; made through the connection manager on first use
    // (anew when the connection manager changed).
    static std::shared_ptr<connection::SDBQueryEngine> shareSDBQueryEngine();

    std::shared_ptr<ZEDataProvider> newDataProvider();
    std::shared_ptr<ZEDataProvider> newDataProviderForKey(const std::string& name);
    std::shared_ptr<ZEDataProvider> dataProviderForKey(const std::string& name);
    void addDataProvider(const std::shared_ptr<ZEDataProvider>& provider, const std::string& name);
    void removeDataProviderForKey(const std::string& name);
    // The entry stored under exactly that text.
    void reomveDataProvider(const std::string& name);
    // Every shared provider (their engine went with the connection manager that made it).
    void removeAllDataProviders() { providers_.clear(); }
    void registerSqlTemp(const std::string& model, const std::optional<FormatMap>& format, const std::string& name);
    std::shared_ptr<ZESqlTempData> sqlTempForKey(const std::string& name) const;
    std::shared_ptr<ZEDataSet> dataSetForKey(const std::string& name) const;
    void registerDataSet(const std::shared_ptr<ZEDataSet>& dataSet, const std::string& name);
    void registerDataSetFile(const std::string& path, const std::string& name);
    void registerDataSetNode(const platform::XMLElement& element, const std::string& name);
    // The application's named-query templates, in their order (the application service registers
    // them at start).
    struct Template {
        const char* name;
        const char* model;
        std::optional<FormatMap> format;
    };
    static const std::vector<Template>& defaultTemplates();
    // Registers the entries [from, to) of that table.
    void registerDefaultTemplates(size_t from = 0, size_t to = SIZE_MAX);

    int64_t providerCounter() const { return counter_; }

  private:
    int64_t counter_ = 0;
    std::map<std::string, std::shared_ptr<ZEDataProvider>> providers_;
    std::map<std::string, std::shared_ptr<ZESqlTempData>> templates_;
    std::map<std::string, std::shared_ptr<ZEDataSet>> dataSets_;
};

}  // namespace data
