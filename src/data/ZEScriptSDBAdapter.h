// The script query adapter of a page: page scripts create named queries of their own, each with a
// script dataset, and are called back with the dataset after every answer.
#pragma once

#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>

namespace connection { class SDBQueryEngine; }
namespace platform {
class ScriptContext;
}

namespace data {

class JSSQLDataSet;
class ZESQLDataSet;

class ZEScriptSDBAdapter : public platform::Object {
    HX_OBJECT(platform::Object)

    static constexpr const char* kEngineName = "sdb_engine_for_script";

    // The context is the page's; the page releases the adapter (or clears the context) before it.
    explicit ZEScriptSDBAdapter(platform::ScriptContext* context = nullptr);
    ~ZEScriptSDBAdapter() override;

    // The callback is the name of a global function (text) or a script function; "" on failure.
    std::string createQuery(const platform::Value& callback, const std::string& model);
    std::string newQuery(const platform::Value& callback);
    std::shared_ptr<ZESQLDataSet> getQuery(const std::string& name) const;
    void removeQuery(const std::string& name);
    void queryCallBack(ZESQLDataSet& dataSet);
    void constructQueryEngin();
    void querySQL() {}

    platform::ScriptContext* ctx() const { return ctx_; }
    void setCtx(platform::ScriptContext* context) { ctx_ = context; }
    std::shared_ptr<connection::SDBQueryEngine> engine() const { return engine_.lock(); }

  private:
    std::weak_ptr<connection::SDBQueryEngine> engine_;
    int64_t counter_ = -1;
    std::map<std::string, platform::Value> callbacks_;  // by internal query name
    std::map<std::string, std::shared_ptr<ZESQLDataSet>> dataSets_;  // by query name
    std::map<const ZESQLDataSet*, std::shared_ptr<JSSQLDataSet>> exports_;
    platform::ScriptContext* ctx_ = nullptr;
};

// A global for contexts without a page; page scripts reach their page's adapter as cpage.scriptSDB().
inline constexpr const char* kScriptSDBGlobal = "scriptSDB";

// Gives the context its page's adapter as the global "scriptSDB"; the caller keeps the adapter for as
// long as the page lives and releases it before the context.
std::shared_ptr<ZEScriptSDBAdapter> InstallScriptSDBAdapter(platform::ScriptContext& context);

}  // namespace data
