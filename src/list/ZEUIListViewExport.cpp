// Export of what the list shows: a free-standing copy of its provider, narrowed to the fields of the
// visible columns (and a row range), writes the file when its answer arrives; the file is then
// opened. A write that fails opens nothing and is reported.
#include "data/ZEDataProvider.h"
#include "data/ZEDataValue.h"
#include "data/ZEQueryClause.h"
#include "data/ZESDBManager.h"
#include "list/ListShellServices.h"
#include "list/ZEUIListView.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"

namespace list {

bool ZEUIListView::exportData(const std::string& path, const std::string& fileType) {
    return exportDataExt(path, fileType, kNoRange, kNoRange);
}

bool ZEUIListView::exportDataExt(const std::string& path, const std::string& fileType, int64_t fromRow,
                                 int64_t toRow) {
    const std::vector<ColumnRef> columns = headerOwner_->getHeaderLeafColumns();
    if (columns.empty()) return false;
    auto source = dataProvider();
    if (!source || !source->sqlmodel() || source->sqlmodel()->empty()) return false;

    platform::Value::Array aliases;
    std::vector<std::string> fields;
    for (const ColumnRef& column : columns) {
        if (!column) continue;
        for (const std::string& field : column->fieldNames()) {
            aliases.emplace_back(
                std::make_shared<data::ZEPairValue>(field, platform::Value(column->caption.value_or(""))));
            if (!field.empty()) fields.push_back(field);
        }
    }
    // A provider of the shared query engine, on its own: it answers once and is dropped.
    auto manager = data::ZESDBManager::getSDBManager();
    auto provider = manager ? manager->newDataProvider() : nullptr;
    if (!provider) return false;
    provider->setName((name() ? *name() : std::string()) + "_export_sdb");
    provider->setSqlmodel(source->sqlmodel());
    source->copyParametersTo(*provider);
    // Exactly the fields of the exported columns, through the road for checked names.
    if (!fields.empty() && provider->existsParameterWithKey("fields"))
        if (auto clause = data::ZEQueryClause::fields(fields))
            provider->setClauseParamValue(*clause, "fields");
    if (fromRow != kNoRange && toRow != kNoRange) provider->setQueryDataRow(fromRow, toRow);

    // The callback keeps the provider until its answer came; the list keeps neither.
    auto holder = std::make_shared<std::shared_ptr<data::ZEDataProvider>>(provider);
    const platform::Value columnsValue{std::move(aliases)};
    return provider->executeReaderWithCallback([holder, path, fileType,
                                                columnsValue](data::ZEDataProvider& p) {
        std::string error;
        if (p.exportData(platform::Value(path), columnsValue, platform::Value(fileType), &error)) {
            if (!ListShellServices::current().openFile(path, std::nullopt))
                HXLOG_AS("ZEUIListView", nullptr, "exported {} but could not open it", path);
        } else {
            HXLOG_AS("ZEUIListView", nullptr, "export to {} failed: {}", path, error);
            ListShellServices::current().alert("导出失败: " + path +
                                               (error.empty() ? "" : " (" + error + ")"));
        }
        // The provider goes once its answer has been handled: later, on the run loop, not while it
        // is still running this callback.
        platform::RunLoop::main().post([keep = std::move(*holder)] {});
    });
}

}  // namespace list
