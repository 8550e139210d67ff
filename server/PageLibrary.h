#pragma once
// The page library the data server serves from a folder: the folder queries, digest checks, single
// files and images of "zdatastore.pagelibrary/filelist/..." with the folder given as FIXED path, and
// the file reads of the users' own tables ("select FileName,Content,MD5 from userdb.user/serialize
// fixed '1001' where filename = 'x'"), and the formulas: the shipped ones from its "formulas" folder,
// the users' from their formula tables. Names are matched without regard to letter case; a path part
// that could leave the folder is refused.
//
// Thread-safe (it only reads the folder and the user tables).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QueryService.h"

namespace dataserver {

class UserTables;

class PageLibrary {
  public:
    static constexpr const char* kDatabase = "zdatastore.pagelibrary";

    explicit PageLibrary(std::filesystem::path root) : m_root(std::move(root)) {}
    const std::filesystem::path& root() const { return m_root; }

    // The answer to a statement this library serves; nothing for any other statement.
    std::optional<ScriptedAnswer> answer(const std::string& statement, UserTables* users) const;

    // The parts of a statement the library looks at.
    struct Request {
        std::vector<std::string> targets;
        std::string table;
        std::vector<std::string> fixed;
        std::optional<std::vector<std::string>> names;  // WHERE filename = / IN (...)
    };
    static std::optional<Request> Parse(std::string_view statement);
    // Whether the statement may list a folder of the library (a quick look at its text only).
    static bool ReadsFolder(const std::string& statement);

    // Fills `folder` with the source folder's files when it has none yet (first set-up of a server).
    static bool Seed(const std::filesystem::path& source, const std::filesystem::path& folder, std::string& error);

  private:
    std::optional<std::filesystem::path> resolve(const std::vector<std::string>& fixed) const;
    std::optional<ScriptedAnswer> libraryFormulas(const Request& r) const;
    std::optional<ScriptedAnswer> userFormulas(const Request& r, UserTables* users) const;

    std::filesystem::path m_root;
};

}  // namespace dataserver
