// The global objects that page scripts call: the session store as cappsession, the file manager as
// cfile and the login page's controller as clogin.
#pragma once

#include <memory>

#include "platform/object/Object.h"

namespace platform {
class ScriptContext;
}

namespace browser {

struct GlobalScriptObjects {
    std::shared_ptr<platform::Object> cappsession;
    std::shared_ptr<platform::Object> cfile;
    std::shared_ptr<platform::Object> clogin;

    // The process-wide store and file manager; clogin stays empty until the login page's controller
    // gives itself.
    static GlobalScriptObjects shared();
};

// Sets each object that is there as a global of the context; a missing one leaves its name alone.
void InstallGlobalScriptObjects(platform::ScriptContext& context, const GlobalScriptObjects& objects);

}  // namespace browser
