// Tables for the data list tests, built by hand: columns of given types and widths, rows of values.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "connect/DBTableField.h"
#include "connect/ZHFCTableBasePacket.h"

namespace xviewstest {

struct Column {
    std::string name;
    int32_t type;  // type code and role bits
    int32_t width;
    int32_t format = 0;
    int32_t typeParam = 0;
};

class TableBuilder {
  public:
    explicit TableBuilder(std::vector<Column> columns) : columns_(std::move(columns)) {
        for (const Column& c : columns_) {
            connection::DBTableField f{};
            std::strncpy(f.name, c.name.c_str(), sizeof f.name - 1);
            f.type = c.type;
            f.width = c.width;
            f.offset = static_cast<int32_t>(size_);
            f.format = c.format;
            f.type_param = c.typeParam;
            fields_.push_back(f);
            size_ += c.width;
        }
    }
    // A new zeroed row; cells are then set by column.
    TableBuilder& row() {
        records_.resize(records_.size() + static_cast<size_t>(size_), 0);
        flags_.resize(flags_.size() + fields_.size(), 0);
        return *this;
    }
    TableBuilder& text(size_t column, const std::string& value) {
        std::memcpy(cell(column), value.data(),
                    std::min<size_t>(value.size(), static_cast<size_t>(fields_[column].width) - 1));
        return *this;
    }
    template <class T>
    TableBuilder& value(size_t column, T v) {
        std::memcpy(cell(column), &v, sizeof v);
        return *this;
    }
    TableBuilder& bytes(size_t column, const std::vector<uint8_t>& b) {
        // An empty vector's data() may be null, which memcpy may not take even for no bytes.
        if (!b.empty())
            std::memcpy(cell(column), b.data(),
                        std::min<size_t>(b.size(), static_cast<size_t>(fields_[column].width)));
        return *this;
    }
    TableBuilder& flag(size_t column, uint8_t f) {
        flags_[flags_.size() - fields_.size() + column] = f;
        return *this;
    }
    std::shared_ptr<connection::ZHFCTableBasePacket> build() const {
        auto t = std::make_shared<connection::ZHFCTableBasePacket>();
        t->setLocalTable(fields_, size_, records_, flags_);
        return t;
    }
    const std::vector<connection::DBTableField>& fields() const { return fields_; }

  private:
    uint8_t* cell(size_t column) {
        return records_.data() + records_.size() - static_cast<size_t>(size_) + fields_[column].offset;
    }
    std::vector<Column> columns_;
    std::vector<connection::DBTableField> fields_;
    int64_t size_ = 0;
    std::vector<uint8_t> records_;
    std::vector<uint8_t> flags_;
};

constexpr int32_t kText = 82;
constexpr int32_t kKeyText = 82 | connection::kFieldRoleKey;

// A code/name/price table of n rows: codes "C0000".., names "name N", prices N + 0.5.
inline std::shared_ptr<connection::ZHFCTableBasePacket> quotes(int n,
                                                               const std::vector<std::string>& codes = {}) {
    TableBuilder b({{"code", kKeyText, 16}, {"name", kText, 24}, {"price", 66, 8}});
    for (int i = 0; i < n; ++i) {
        char code[16];
        std::snprintf(code, sizeof code, "C%04d", i);
        b.row()
            .text(0, codes.empty() ? code : codes[static_cast<size_t>(i)])
            .text(1, "name " + std::to_string(i))
            .value(2, i + 0.5);
    }
    return b.build();
}

}  // namespace xviewstest
