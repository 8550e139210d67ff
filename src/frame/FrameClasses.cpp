/*
 * Touches the classes of the frame area once, so that code which knows a class only by its name at
 * run time can still create it. The work lies in the calls themselves: each class object is
 * requested and then dropped, and nothing is kept here. The function has to run before the first
 * creation by name that relies on it.
 */
#include "frame/FrameClasses.h"

#include "frame/AppDelegate.h"
#include "frame/ZEUserActionRecord.h"
#include "frame/ZELogin.h"
#include "frame/ZELoginControls.h"
#include "frame/ZEUILoginView.h"
#include "frame/NavigationTreeBar.h"
#include "frame/ZEUIMainMenuBarView.h"
#include "frame/ZEUIUserSectorSetPage.h"

#include "frame/SessionScriptObject.h"
#include "frame/ZERegister.h"
#include "frame/ZEUIDeviceView.h"
#include "frame/ZEUIHomePageButton.h"
#include "frame/ZEUIHomePageLeftView.h"
#include "frame/ZEUIKeyboardGeniusView.h"
#include "frame/ZEUIKeyboardGeniusWindow.h"
#include "frame/ZEUITipInfoView.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "frame/ZEUIFrameWindowTitleView.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "frame/ZEUIStatusBarTimeView.h"
#include "frame/ZEUIStatusLogoView.h"
#include "frame/ZEUITitleBarView.h"

namespace frame {

// A linker takes an object file out of a static library only if something refers to it, so a class
// that is used by name alone could be left out of the program without its line here. A new class
// of that kind needs its own line. No line uses the result of another, and the void casts mark the
// results as dropped on purpose.
void registerClasses() {
    (void)AppDelegate::staticClass();
    (void)ZEUserActionRecord::staticClass();
    (void)ComboBoxCell::staticClass();
    (void)ZEBordedButton::staticClass();
    (void)ZELinkButton::staticClass();
    (void)ZELoginButton::staticClass();
    (void)ZEUILoginView::staticClass();
    (void)ZEUILoginWindow::staticClass();
    (void)SessionScriptObject::staticClass();
    (void)ZERegister::staticClass();
    (void)ZELogin::staticClass();
    (void)ZEUIDeviceView::staticClass();
    (void)ZEUIHomePageButton::staticClass();
    (void)ZEUIHomePageLeftView::staticClass();
    (void)ZEAppService::staticClass();
    (void)ZECommonFunction::staticClass();
    (void)ZEItemCommand::staticClass();
    (void)ZEItemData::staticClass();
    (void)ZEUIFrameWindowTitleView::staticClass();
    (void)ZEUIMainView::staticClass();
    (void)ZEUIMainWindow::staticClass();
    (void)ZEUIStatusBar::staticClass();
    (void)ZEUIStatusBarTimeView::staticClass();
    (void)ZEUIStatusLogoView::staticClass();
    (void)ZEUITitleBarView::staticClass();
    (void)ZEUIKeyboardGeniusView::staticClass();
    (void)ZEUIKeyboardGeniusStatusView::staticClass();
    (void)ZEUIKeyboardGeniusWindow::staticClass();
    (void)ZEUITipInfoView::staticClass();
    (void)ZEUIMainMenuBarView::staticClass();
    (void)ZEUIUserSectorSetPage::staticClass();
    // Links the navigation bar's script operation in.
    (void)navigationBarNodes();
}

}  // namespace frame
