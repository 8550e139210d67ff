#pragma once

#include <memory>
#include <string>

#include "platform/ui/TextDelegate.h"
#include "platform/ui/TextField.h"

namespace platform {

class SearchField;

// Observer of a search field: a search starts with the first text typed into an empty field and ends
// when the field is emptied; every change of the text in between is reported too.
class SearchFieldDelegate {
public:
    virtual ~SearchFieldDelegate() = default;
    virtual void searchFieldDidStartSearching(SearchField&) {}
    virtual void searchFieldDidEndSearching(SearchField&) {}
    virtual void searchFieldTextDidChange(SearchField&) {}
};

// A single-line field for search text with a magnifier at its left end.
class SearchField : public TextField, public TextDelegate {
    HX_OBJECT(TextField)

    explicit SearchField(const Rect& frame = {}) : TextField(frame) {}
    // Made shared and watching its own edits.
    static std::shared_ptr<SearchField> create();

    void setSearchDelegate(const std::shared_ptr<SearchFieldDelegate>& d) { searchDelegate_ = d; }
    bool isSearching() const { return searching_; }
    // Sets the text as if typed: the delegate hears of it.
    void setSearchString(const std::string& text);

    void textDidChange(TextEditingView&) override;
    void drawRect(const Rect& dirty) override;

private:
    void report();

    std::weak_ptr<SearchFieldDelegate> searchDelegate_;
    bool searching_ = false;
};

}  // namespace platform
