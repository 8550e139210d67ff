#pragma once
// The page library the data server serves from a folder: the folder queries, digest checks, single
// files and images of "zdatastore.pagelibrary/filelist/..." with the folder given as FIXED path, and
// the file reads of the users' own tables ("select FileName,Content,MD5 from userdb.user/serialize
// fixed '1001' where filename = 'x'"), and the formulas: the shipped ones from its "formulas" folder,
// the users' from their formula tables; a user's files and formulas go to that user only. Names are
// matched without regard to letter case; a path part that could leave the folder is refused.
//
// Thread-safe (it only reads the folder and the user tables).

#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "QueryService.h"
#include "market/QueryExecutor.h"

namespace dataserver {

class UserTables;

class PageLibrary {
  public:
    static constexpr const char* kDatabase = "zdatastore.pagelibrary";

    // Wall-clock seconds since 1970; tests move it on.
    using Clock = std::function<time_t()>;
    explicit PageLibrary(std::filesystem::path root, Clock clock = {})
        : m_root(std::move(root)), m_cache(std::make_unique<FileCache>(std::move(clock))) {}
    const std::filesystem::path& root() const { return m_root; }

    // The answer to a statement this library serves; nothing for any other statement. The users' files
    // and formulas are read for the viewer only, when it owns them (none: nobody's).
    std::optional<ScriptedAnswer> answer(const std::string& statement, UserTables* users,
                                         const QueryExecutor::Viewer* viewer = nullptr) const;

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

    // Brings `folder` up to the source folder's files: the ones it lacks and the ones the source has
    // newer (at every start of a server, so pages shipped later reach a library set up earlier). A
    // missing source folder is an error.
    static bool Seed(const std::filesystem::path& source, const std::filesystem::path& folder,
                     std::string& error);

    // A file of the library as served: its bytes (empty when unreadable), their digest and its
    // modification time.
    struct File {
        std::string content, md5;
        time_t modified = 0;
    };
    // Many clients fetch the same files: their bytes and digests are kept while the file's identity,
    // size and times stay as they were. A file changed in the last seconds is read afresh each time, as
    // a second change within the same clock tick would leave its times alike. Thread-safe.
    class FileCache {
      public:
        static constexpr size_t kMaxBytes = size_t{64} << 20;
        static constexpr time_t kSettleSeconds = 2;
        explicit FileCache(Clock clock)
            : m_clock(clock ? std::move(clock) : [] { return ::time(nullptr); }) {}
        File read(const std::filesystem::path& path);
        size_t files() const;

      private:
        struct Entry {
            dev_t device;
            ino_t inode;
            off_t size;
            timespec modified, changed;
            std::shared_ptr<const File> file;
        };
        Clock m_clock;
        mutable std::mutex m_mutex;
        std::unordered_map<std::string, Entry> m_entries;
        size_t m_bytes = 0;
    };
    size_t cachedFiles() const { return m_cache->files(); }

  private:
    std::optional<std::filesystem::path> resolve(const std::vector<std::string>& fixed) const;
    std::optional<ScriptedAnswer> libraryFormulas(const Request& r) const;
    std::optional<ScriptedAnswer> userFormulas(const Request& r, UserTables* users,
                                               const QueryExecutor::Viewer* viewer) const;

    std::filesystem::path m_root;
    std::unique_ptr<FileCache> m_cache;
};

}  // namespace dataserver
