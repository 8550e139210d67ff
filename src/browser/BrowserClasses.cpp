/*
 * Touches the static class object of eleven browser types in one call and discards the results.
 */
#include "browser/BrowserClasses.h"

#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "browser/ZEPageInfo.h"
#include "browser/ZERouter.h"
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUIBrowserLayer.h"
#include "browser/ZEUIInnerBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "browser/ZEURL.h"
#include "browser/ZEUIWebBrowser.h"
#include "browser/ZEUpdate.h"

namespace browser {

// The casts to void show that the returned class objects are dropped on purpose; a call here
// matters for what staticClass() does when it runs.
void registerBrowserClasses() {
    (void)ZEFileManager::staticClass();
    (void)ZEURL::staticClass();
    (void)ZERouter::staticClass();
    (void)ZEPageInfo::staticClass();
    (void)ZEUIBrowserLayer::staticClass();
    (void)ZEUIInnerBrowser::staticClass();
    (void)ZEUIBrowser::staticClass();
    (void)ZEDialogMgr::staticClass();
    (void)ZEUISecurityPage::staticClass();
    (void)ZEUIWebBrowser::staticClass();
    (void)ZEUpdate::staticClass();
}

}  // namespace browser
