// A system library opened by its fixed file name (its soname, such as "libcurl.so.4") when first needed
// instead of linked, so a run that never needs it never maps it and the libraries it brings. The
// dynamic loader looks for it where it looks for linked libraries; a path is refused, so nothing a page
// or a saved file says can choose the code that is loaded.
#pragma once

#include <string>

namespace platform {

class SystemLibrary {
  public:
    // Opens the library with every symbol bound now; never closed (the libraries opened this way keep
    // process-wide state until the end). When it cannot be opened, problem() says why.
    static SystemLibrary open(const char* soname);

    bool isOpen() const { return handle_ != nullptr; }
    // The function by its name, null when the library is not open or has none; the first one missing
    // is named in problem().
    void* function(const char* name);
    // Empty while the library is open and every function asked for was found.
    const std::string& problem() const { return problem_; }

  private:
    void* handle_ = nullptr;
    std::string name_;
    std::string problem_;
};

}  // namespace platform
