// The record filter of a data source: "field op literal" terms joined by "and" and "or".
#pragma once

#include "platform/object/ClassBuilder.h"
#include "platform/object/Object.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace data {

class ZEField;

class ZEFilterIetm : public platform::Object {
    HX_OBJECT(platform::Object)

    enum : uint8_t { kEqual = 0, kLess = 1, kGreater = 2, kNotEqual = 3, kLessEqual = 4, kGreaterEqual = 5 };
    enum : uint8_t { kAnd = 0, kOr = 1 };

    std::string key;
    std::string value;
    uint8_t foperator = kEqual;
    uint8_t loperator = kOr;

    // Unknown texts leave the code as it is.
    void setOperatorStr(std::string_view text);
    void setLOperatorStr(std::string_view text);
};

class ZEFilter : public platform::Object {
    HX_OBJECT(platform::Object)

    const std::string& expression() const { return expression_; }
    // Parses only when the text differs from the current expression.
    void setExpression(const std::string& expression);
    const std::vector<std::shared_ptr<ZEFilterIetm>>& filterItems() const { return filterItems_; }
    bool isValidFilter() const { return !filterItems_.empty(); }

    // "and" binds tighter than "or": the record passes when every term of some "or" group holds.
    bool matchRecord(const std::vector<platform::Value>* record,
                     const std::vector<std::shared_ptr<ZEField>>* fields) const;
    // -1, 0 or 1: the record value below, equal to or above the literal, by the field's column type;
    // -1 also when the two cannot be compared.
    static int compareFilterValue(const std::string& literal, const platform::Value& value, const ZEField& field);
    void addFilterItem(std::string key, std::string value, std::string_view op, std::string_view logical);
    void processExpression();
    bool match(const platform::Value&) const { return true; }

  private:
    enum TokenType { kNone = -1, kWord = 0, kComparison = 1, kLogical = 2 };
    bool nextToken();
    bool termHolds(const ZEFilterIetm& item, const std::vector<platform::Value>& record,
                   const std::vector<std::shared_ptr<ZEField>>& fields) const;

    std::string expression_;
    std::vector<std::shared_ptr<ZEFilterIetm>> filterItems_;
    // Parse state.
    std::string s_;
    size_t readPos_ = 0;
    std::string sToken_;
    int tokenType_ = kNone;
};

}  // namespace data
