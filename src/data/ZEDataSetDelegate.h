// What a local dataset offers its data sources and its XML reader and writer.
#pragma once

#include "data/ZEDataSource.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace data {

class ZEFields;

class ZEDataSetDelegate {
  public:
    virtual ~ZEDataSetDelegate() = default;

    // Attaching sends the data source code 2 alone; detaching clears its dataset first.
    virtual void addDataSource(const std::shared_ptr<ZEDataSource>& dataSource) = 0;
    virtual void removeDataSource(const std::shared_ptr<ZEDataSource>& dataSource) = 0;

    virtual ZEFields& fields() = 0;
    virtual const ZEFields& fields() const = 0;
    virtual uint64_t recordCount() const = 0;
    // A pseudo field's value, else the stored one, else the empty value.
    virtual platform::Value valueForName(std::string_view name, int64_t row) const = 0;
    virtual ZERowMenu findRowMenu(const platform::Value& key) const = 0;
    virtual void addRowMenu(const platform::Value& key, ZERowMenu menu) = 0;
    virtual void exchangeRowAtIndex(int64_t row, int64_t otherRow) = 0;

    // What the XML reader uses to fill a dataset.
    virtual void insertRecord() = 0;
    virtual bool setValue(const platform::Value& value, std::string_view name, int64_t row) = 0;
    virtual void removeAllRecord() = 0;
    virtual void disableNotify() = 0;
    virtual void enableNotify() = 0;

    virtual const std::optional<std::string>& name() const = 0;
    virtual void setName(const std::optional<std::string>& name) = 0;
    virtual const std::optional<std::string>& belongTo() const = 0;
    virtual void setBelongTo(const std::optional<std::string>& belongTo) = 0;
    virtual const std::optional<std::string>& identify() const = 0;
    virtual void setIdentify(const std::optional<std::string>& identify) = 0;
    virtual const std::optional<std::string>& serializeId() const = 0;
};

}  // namespace data
