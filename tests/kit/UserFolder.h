// A logged-in user's real folder (the data folder's users/<login name>) for a test's life, so pages and
// scripts meet the terminal's own file rule over it, not a rule of the test's. Nobody logged in: the
// default session logs in by name until the guard ends. The folder is left as it was found: what the
// test added goes at the end.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "login/ZESession.h"
#include "shell/ShellPaths.h"

namespace kit {

class UserFolder {
  public:
    explicit UserFolder(const std::string& loginName = "demo") : before_(session().strLoginName()) {
        if (before_.empty()) session().setStrLoginName(loginName);
        path_ = shell::userFolder();
        std::filesystem::create_directories(path_);
        for (const auto& entry : std::filesystem::directory_iterator(path_)) found_.insert(entry.path());
    }
    ~UserFolder() {
        std::error_code ec;
        std::set<std::filesystem::path> added;
        for (const auto& entry : std::filesystem::directory_iterator(path_, ec))
            if (!found_.contains(entry.path())) added.insert(entry.path());
        for (const auto& p : added) std::filesystem::remove_all(p, ec);
        session().setStrLoginName(before_);
    }
    UserFolder(const UserFolder&) = delete;
    UserFolder& operator=(const UserFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    static login::ZESession& session() { return login::ZESession::defaultSession(); }
    std::string before_;
    std::filesystem::path path_;
    std::set<std::filesystem::path> found_;
};

// The application's own files (its resource folder) at a folder of the test's own while the guard
// lives: the file rule reads them as the application's, read only, as in the terminal. The folder
// the guard found is put back at the end.
class ApplicationFiles {
  public:
    explicit ApplicationFiles(const std::filesystem::path& folder) : before_(shell::resourceFolder()) {
        shell::setResourceFolder(folder);
    }
    ~ApplicationFiles() { shell::setResourceFolder(before_); }
    ApplicationFiles(const ApplicationFiles&) = delete;
    ApplicationFiles& operator=(const ApplicationFiles&) = delete;

  private:
    std::filesystem::path before_;
};

}  // namespace kit
