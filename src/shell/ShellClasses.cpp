/*
 * Calls staticClass() on the session and login classes and discards the results, so only the calls
 * themselves matter.
 */
#include "shell/ShellClasses.h"

#include "shell/ZEAppSession.h"
#include "shell/ZELoginConfig.h"

namespace shell {

void registerClasses() {
    for (const platform::Class* cls : {&ZEAppSession::staticClass(), &ZELastLoginInfo::staticClass(),
                                       &ZELoginConfig::staticClass(), &ZEUserLoginItem::staticClass()})
        (void)cls;
}

}  // namespace shell
