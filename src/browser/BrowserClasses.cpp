#include "browser/BrowserClasses.h"

#include "browser/ZEFileManager.h"

void registerBrowserClasses() {
    (void)ZEFileManager::staticClass();
}
