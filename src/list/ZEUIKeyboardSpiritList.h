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
    // Drops every "select " and asks again. A text the query cannot carry as a literal asks nothing
    // and empties the list.
    void setSearchContent(const std::optional<std::string>& text);
    // The current text cannot be carried: answers still on their way for an earlier text are dropped.
    bool searchRefused() const { return refused_; }
    std::optional<std::string> sql;

    void onInitialize() override;
    // A hidden list declines; a shown one always lets the request go, with the search text as the
    // provider's escaped literal.
    bool spiritSqlParameter(data::ZEDataProvider& provider);
    bool setSqlParameter(data::ZEDataProvider& provider) override { return spiritSqlParameter(provider); }
    void dataCallback(data::ZEDataSource& source, const std::vector<data::ZECellIndex>* cells,
                      uint8_t updateState) override;
    // Empties the list outside an answer.
    void dropRows();

  private:
    std::optional<std::string> searchContent_;
    bool refused_ = false;
};

}  // namespace list
