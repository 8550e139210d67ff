#include "frame/FrameClasses.h"

#include "frame/SessionScriptObject.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEDesign.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "frame/ZEUIStatusBar.h"
#include "frame/ZEUIStatusBarTimeView.h"
#include "frame/ZEUIStatusLogoView.h"

namespace frame {

void registerClasses() {
    (void)SessionScriptObject::staticClass();
    (void)ZEAppService::staticClass();
    (void)ZECommonFunction::staticClass();
    (void)ZEDesign::staticClass();
    (void)ZEUIMainView::staticClass();
    (void)ZEUIMainWindow::staticClass();
    (void)ZEUIStatusBar::staticClass();
    (void)ZEUIStatusBarTimeView::staticClass();
    (void)ZEUIStatusLogoView::staticClass();
}

}  // namespace frame
