/*
 * Opens a shared library by its bare name and looks up functions in it, keeping a failure as text
 * in problem_; after a failed open, function() returns null.
 */
#include "platform/foundation/SystemLibrary.h"

#include <dlfcn.h>

#include <cstring>

namespace platform {

SystemLibrary SystemLibrary::open(const char* soname) {
    SystemLibrary library;
    library.name_ = soname ? soname : "";
    if (library.name_.empty() || library.name_.find('/') != std::string::npos) {
        library.problem_ = "\"" + library.name_ + "\" is not a library name";
        return library;
    }
    library.handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library.handle_) {
        // Reading dlerror clears it, so it is called once and the result kept.
        const char* error = dlerror();
        library.problem_ = error ? error : library.name_ + " cannot be opened";
    }
    return library;
}

void* SystemLibrary::function(const char* name) {
    if (!handle_) return nullptr;
    void* f = dlsym(handle_, name);
    if (!f && problem_.empty()) problem_ = name_ + " has no " + name;
    return f;
}

}  // namespace platform
