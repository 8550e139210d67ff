// The function list of the formula editor: the categories of the formula language's functions on the
// left, the functions of the chosen category (or the matches of a search) on the right, the chosen
// function's remark below. It keeps the chosen function's name and usage text; the editor inserts the
// usage text. Main thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/ui/SearchField.h"
#include "platform/ui/View.h"

namespace formula { struct HHKeyListTable; }

namespace platform {
class ScrollView;
class TextView;
}  // namespace platform

namespace xviews {
class XListView;
}

namespace containers {

class XFormulaKeysView : public platform::View, public platform::SearchFieldDelegate {
    HX_OBJECT(platform::View)
  public:
    XFormulaKeysView();
    ~XFormulaKeysView() override;
    // Made shared, with both lists filled.
    static std::shared_ptr<XFormulaKeysView> create();

    void setKeyLabel();
    void doSetKeyList();
    void doSetKeyRemark();
    void setRemark(int64_t row);

    void searchFieldDidStartSearching(platform::SearchField& field) override;
    void searchFieldDidEndSearching(platform::SearchField& field) override;
    void searchFieldTextDidChange(platform::SearchField& field) override;

    const std::string& stringSelectedKey() const { return stringSelectedKey_; }
    const std::string& stringUsage() const { return stringUsage_; }

    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

    const std::shared_ptr<xviews::XListView>& keyLabelList() const { return keylablel_; }
    const std::shared_ptr<xviews::XListView>& keyList() const { return keyList_; }
    const std::shared_ptr<platform::SearchField>& searchField() const { return searchField_; }
    const std::shared_ptr<platform::TextView>& remarkText() const { return remarkText_; }

  private:
    void build();
    void search();
    static void fill(xviews::XListView& list, const formula::HHKeyListTable& keys);

    std::shared_ptr<xviews::XListView> keylablel_, keyList_;
    std::shared_ptr<platform::ScrollView> remarkView_;
    std::shared_ptr<platform::TextView> remarkText_;
    std::shared_ptr<platform::SearchField> searchField_;
    std::string stringSelectedKey_, stringUsage_;
};

}  // namespace containers
