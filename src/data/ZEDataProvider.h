// A page's data provider: one ZSQL query template with {name} and {name=default} placeholders,
// its parameter table and the request text built from them.
#pragma once

#include "platform/foundation/XMLElement.h"
#include "platform/object/ClassBuilder.h"
#include "platform/object/Dictionary.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The session values the built-in placeholders stand for. The login layer installs the real one;
// without it the built-ins are empty texts.
class ZEDataSession {
  public:
    virtual ~ZEDataSession() = default;
    virtual std::string userInnerID() = 0;
    virtual std::string sessionID() = 0;
    virtual std::string style() = 0;
    virtual std::string pageVersion() = 0;

    static ZEDataSession* instance();
    static void setInstance(ZEDataSession* session);
};

// One "Field" of a provider: its lower-case name and the formatter's control string.
class ZEDataField : public platform::Object {
    HX_OBJECT(platform::Object)
    std::string fieldName;
    std::optional<std::string> formater;
};

class ZEDataProvider : public platform::Object {
    HX_OBJECT(platform::Object)

    ZEDataProvider();

    // Substitution repeats while values hold placeholders, at most this many passes.
    static constexpr int kMaxSubstitutionPasses = 16;
    // Values that hold several of their own placeholders grow the text geometrically: a pass that
    // would pass this size is not made.
    static constexpr size_t kMaxRequestBytes = size_t{1} << 20;
    static constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();

    bool loadFromXML(const platform::XMLElement& element);
    void clearData();

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::optional<std::string>& sqlmodel() const { return sqlmodel_; }
    void setSqlmodel(const std::optional<std::string>& text);
    const std::optional<std::string>& notnilvars() const { return notnilvars_; }
    void setNotnilvars(const std::optional<std::string>& text);
    const std::optional<std::set<std::string>>& notNilSet() const { return notNilSet_; }

    // The parameter table (lower-case name -> value text); none when the template has no placeholder.
    const std::optional<platform::Dictionary>& sdb() const { return sdb_; }
    void setSdb(std::optional<platform::Dictionary> table) { sdb_ = std::move(table); }

    std::string preprocessSql(const std::string& text);
    static std::vector<std::string> splitSqlField(std::string_view text);
    static std::string clearSqlValue(const std::string& text, std::string_view key);
    std::optional<std::string> restoreSqlSDBValue(const std::optional<std::string>& text);
    std::string replaceVarValue(const std::string& text);
    std::optional<std::string> stringsqlByReceiveXAction(const std::optional<std::string>& text) {
        return restoreSqlSDBValue(text);
    }
    std::optional<std::string> getSqlString(std::string_view key, const platform::Value& value);

    void setSQLModelParamValue(const platform::Value& value, std::string_view key, const platform::Value& remark = {});
    std::optional<std::string> getParameterValue(std::string_view key);
    size_t getParameterKeyCount() const { return sdb_ ? sdb_->size() : 0; }
    std::optional<std::string> getParameterKeyByIndex(int64_t index) const;
    std::optional<std::vector<std::string>> getParameterNames() const;
    bool existsParameterWithKey(std::string_view key) const;
    void resetParameterValue();
    platform::Dictionary cloneSqlParameter() const { return sdb_.value_or(platform::Dictionary()); }

    bool dataChanged() const;
    void resetDataChangedFlag();
    bool requestFlag() const { return requestFlag_; }

    std::optional<platform::Dictionary> defaultParameters() const { return defaultParameters_; }
    std::shared_ptr<ZEDataField> dataField(std::string_view name) const;

    // The widget or service told about requests and answers. Which of the optional operations
    // ("setSqlParameter:", "parameterChanged:withName:withNewValue:withOldValue:",
    // "queryIsAllowRequestState", "queryCallback:withUpdateState:") it offers is asked once, here.
    void setCallback(const std::shared_ptr<platform::Object>& callback);
    std::shared_ptr<platform::Object> callback() const { return callback_.lock(); }
    enum CallbackCapability { kSetSqlParameter, kParameterChanged, kQueryIsAllowRequestState, kQueryCallback };
    bool callbackOffers(CallbackCapability capability) const { return capabilities_[capability]; }
    void setOwner(const std::shared_ptr<platform::Object>& owner) { owner_ = owner; }
    std::shared_ptr<platform::Object> owner() const { return owner_.lock(); }

    // The script name of an operation: its selector up to the first ":".
    static std::string webScriptNameForSelector(std::string_view selector);

    // Attributes set from the page.
    int64_t queryCount = 0;
    bool reverseMode = false;
    bool subscribe = true;
    std::string errorInfo;
    std::optional<std::string> identify;

  private:
    enum class Context { Plain, SingleQuoted, DoubleQuoted };
    // Replaces every {key} (any case) in text by the value, made safe for where each one stands.
    bool substitute(std::string& text, std::string_view key, const std::string& value, bool trusted);
    bool isTemplateValue(const std::string& key, const std::string& value) const;
    std::string builtinValue(std::string_view lowerName) const;

    std::string name_;
    std::optional<std::string> sqlmodel_;
    std::optional<std::string> notnilvars_;
    std::optional<std::set<std::string>> notNilSet_;
    std::optional<platform::Dictionary> sdb_;
    std::optional<platform::Dictionary> defaultParameters_;
    platform::Dictionary previousParameters_;
    std::optional<std::string> previousTemplate_;
    std::map<std::string, std::shared_ptr<ZEDataField>, std::less<>> fields_;
    bool requestFlag_ = false;
    std::weak_ptr<platform::Object> callback_;
    std::weak_ptr<platform::Object> owner_;
    bool capabilities_[4] = {};
};
