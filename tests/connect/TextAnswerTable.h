#pragma once

// A full answer table of text fields, as a server answers the post-login queries.

#include <string>
#include <vector>

#include "tables/AnswerTable.h"

namespace connecttest {

inline tables::AnswerTable TextTable(const std::string& name, const std::vector<std::string>& fields,
                                     const std::vector<std::vector<std::string>>& rows) {
    std::vector<tables::AnswerField> layout;
    for (const auto& f : fields) layout.push_back({f, tables::kFieldText, 64});
    tables::AnswerTable t(name, tables::kTableFull, layout);
    for (const auto& row : rows) {
        uint8_t* r = t.AddRow();
        for (size_t i = 0; i < row.size(); ++i) t.SetText(r, static_cast<int>(i), row[i]);
    }
    return t;
}

}  // namespace connecttest
