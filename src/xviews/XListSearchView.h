// The chooser a button strip's add box opens in the shared popover: a data list over the strip's query,
// a search field and the buttons "确认" and "取消". Confirming a row (button, double click, Enter)
// hands its first column, its key and the key field's name to the view that opened it, then closes the
// popover. Main thread only.
#pragma once

#include <memory>

#include "xbase/XView.h"

namespace platform {
class Button;
class TextField;
}  // namespace platform

namespace xviews {

class XListView;

class XListSearchView : public xbase::XView {
    HX_OBJECT(xbase::XView)

    XListSearchView();

    void initSql() override;
    void setStringSQL(const Text& text);
    void querySQL() override;
    void doOK();
    void doCancel();
    void setFrame(const platform::Rect& frame) override;
    void destroy() override;

    // Whether it is shown in the shell's shared popover (closing clears it).
    bool popover = false;
    std::weak_ptr<platform::Object> actionView;
    std::shared_ptr<XListView> xListView() const { return list_; }
    std::shared_ptr<platform::TextField> textFieldSearch() const { return field_; }
    std::shared_ptr<platform::Button> buttonOK() const { return ok_; }
    std::shared_ptr<platform::Button> buttonCancel() const { return cancel_; }

  private:
    void ensureParts();
    void closePopover();

    std::shared_ptr<XListView> list_;
    std::shared_ptr<platform::TextField> field_;
    std::shared_ptr<platform::Button> ok_, cancel_;
};

}  // namespace xviews
