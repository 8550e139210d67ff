// The list of matching securities under a code-search edit: two fixed columns (code and name), its own
// query with the typed text as the "search" parameter, requesting only while it is shown.
#pragma once

#include <optional>
#include <string>

#include "list/ZEUIListView.h"

namespace list {

class ZEUIKeyboardSpiritList : public ZEUIListView {
    HX_OBJECT(ZEUIListView)

    static constexpr const char* kDefaultQuery = "select stroke,name from rd.elf/code search '{search}'";

    const std::optional<std::string>& searchContent() const { return searchContent_; }
    // Drops every "select " and asks again.
    void setSearchContent(const std::optional<std::string>& text);
    std::optional<std::string> sql;

    void onInitialize() override;
    // A hidden list declines; a shown one always lets the request go, with the search text as the
    // provider's escaped literal.
    bool spiritSqlParameter(ZEDataProvider& provider);

  private:
    std::optional<std::string> searchContent_;
};

}  // namespace list
