// The user sector setting dialog's page (alias "usersectorset_dialog"): a tree of sectors, the list of
// chosen sectors ("report1") and buttons. The page keeps the chosen names; the two delete buttons
// edit them, every other button only writes its log line. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "list/ListDelegates.h"
#include "page/ZEUIPage.h"

namespace controls {
class ZEUIButton;
}
namespace list {
class ZEUIListView;
}

namespace frame {

class ZEUIUserSectorSetPage : public page::ZEUIPage, public list::ZEUIListViewDelegate {
    HX_OBJECT(page::ZEUIPage)

    ZEUIUserSectorSetPage();

    void onInitialize() override;
    void clickedToolButton(const std::shared_ptr<platform::Object>& sender);
    void clickedAdminButton(const std::shared_ptr<platform::Object>& sender);
    void clickedMoveButton(const std::shared_ptr<platform::Object>& sender);
    // The chosen names shown again by the chosen list.
    void flashLayout() override;

    // ZEUIListViewDelegate: the page answers nothing the list asks.
    bool respondsTo(Method m) const override {
        (void)m;
        return false;
    }

    const std::vector<std::string>& selectedSector() const { return selectedSector_; }
    std::shared_ptr<list::ZEUIListView> listSelected() const { return listSelected_.lock(); }

  private:
    std::weak_ptr<list::ZEUIListView> treeLeft_, listSelected_;
    std::weak_ptr<controls::ZEUIButton> buttonOk_, buttonCancel_, buttonAdd_, buttonAddAll_, buttonDel_,
        buttonDelAll_, buttonMoveTop_, buttonMoveUp_, buttonMoveDown_, buttonMoveBottom_;
    std::vector<std::string> selectedSector_{"板块1", "板块2", "板块3"};
};

}  // namespace frame
