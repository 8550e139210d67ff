// The page-library manager: keeps the local copies of the page library (pages, style sheets, images)
// and of the user's own files (saved page state, settings, chart drawings, formulas) in step with the
// data server by their MD5 digest records. Requests are answered at once when the local copy is current,
// otherwise after a fetch, a failure or a time-out; the local files are never left half written.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "browser/FileIO.h"
#include "browser/FileQueryLink.h"
#include "browser/ZEFileMD5Info.h"

namespace platform {
class Timer;
}

namespace browser {

// Told when a file that cached pages were built from changed on the server (page hosts, later).
class PageCacheListener {
  public:
    virtual ~PageCacheListener() = default;
    virtual void cacheTimeOut(const std::string& path) = 0;
};

class ZEFileDownOrUpLoadManager {
  public:
    using Callback = ZEFileDownloadTask::Callback;
    using Clock = std::function<int64_t()>;  // wall-clock microseconds

    static constexpr const char* kPageFileDBName = "zdatastore.pagelibrary";
    static constexpr int64_t kPageTimeOutUs = 3'000'000;
    static constexpr int64_t kSingleFileTimeOutUs = 10'000'000;
    static constexpr int64_t kCheckPeriodMs = 3'600'000;
    static constexpr int64_t kRecentUseUs = 259'200'000'000;
    static constexpr int64_t kCheckAnswerLimitUs = 60'000'000;
    // What one answer of the server may bring: more files, a larger file or more bytes in all are
    // refused before anything is written (the local copies stay in use).
    static constexpr size_t kMaxAnswerFiles = 2000;
    static constexpr size_t kMaxFileBytes = size_t{16} << 20;
    static constexpr size_t kMaxAnswerBytes = size_t{64} << 20;

    // The folders the manager fetches into and keeps records of; nothing outside them is written,
    // read for an upload or deleted, whatever a request, an answer or the archive names.
    struct Paths {
        std::string userFolder;         // the logged-in user's folder
        std::string libraryFolder;      // user/etc: the page library
        std::string pagesFolder;        // user/etc/pages
        std::string imagesFolder;       // user/etc/images
        std::string formulasFolder;     // user/formulas
        std::string serializeFolder;    // user/serialize
        std::string chartDrawerFolder;  // user/chartdrawer
        std::string archivePath;        // user/filesmd5.arch
        std::string pageVersion;        // ZFT_MAC_CONFIG_...
        std::string appVersion;
        std::function<std::string()> userInnerID;
    };

    // Reads the archive; `startTimers` schedules the 1-second time-out tick and the hourly check on the
    // main run loop (tests drive both by hand).
    ZEFileDownOrUpLoadManager(Paths paths, std::shared_ptr<FileQueryLink> link, bool startTimers = true,
                              Clock clock = {});
    ~ZEFileDownOrUpLoadManager();
    ZEFileDownOrUpLoadManager(const ZEFileDownOrUpLoadManager&) = delete;
    ZEFileDownOrUpLoadManager& operator=(const ZEFileDownOrUpLoadManager&) = delete;

    // ---- pages ----
    void downloadPageFile(const std::string& pageFile, const std::optional<std::string>& serializeFile,
                          Callback callBack);
    // ---- single files ----
    void downloadImageFile(const std::string& path, Callback callBack);
    void downloadUserFile(const std::string& path, const std::string& tableName, Callback callBack);
    void batchDownloadUserFile(const std::vector<std::string>& paths, const std::string& tableName,
                               Callback callBack);
    void downloadChartDrawerFile(const std::string& path, Callback callBack) {
        downloadUserFile(path, "chartdrawer", std::move(callBack));
    }
    void downloadFormulaFile(const std::string& formulaId, Callback callBack);

    // ---- uploads and deletions ----
    void uploadSerializeFiles();
    std::vector<std::string> findNeedUploadFiles(const std::string& folder);
    void uploadUserFile(const std::string& path, const std::string& tableName);
    void uploadChartDrawerFile(const std::string& path) { uploadUserFile(path, "chartdrawer"); }
    void deleteChartDrawerFile(const std::string& path);
    void uploadFormulaFile(const std::string& formulaId, const std::map<std::string, std::string>& formula);
    void deleteFormulaFile(const std::string& formulaId);
    void updateIndexType(const std::string& name, const std::string& desc);
    void deleteIndexType(const std::string& name);
    std::string getFormulaFilePath(const std::string& formulaId) const;
    void deleteFile(const std::string& path);

    // ---- digest check ----
    void realCheckFileTimeOut(bool recentOnly);
    void checkRecentUseFileTimeOutFlag(Callback callBack);
    bool needCheckFileMd5(bool recentOnly, const ZEFileMD5Info& info) const;
    std::vector<std::string>* timeOutPageFiles(const std::string& pagePath);
    void removeTimeOutPageFile(const std::string& path);
    void addPageCacheListener(const std::shared_ptr<PageCacheListener>& listener);

    // ---- records ----
    bool saveMD5File(const std::string& path) const;
    void updateFileUseDate(const std::string& path);
    void addFileMD5Info(const std::string& path);
    std::shared_ptr<ZEFileMD5Info> record(const std::string& path) const;
    const ZEFileMD5Table& md5OfFiles() const { return md5OfFiles_; }

    // ---- queue ----
    void checkDownTimeOut();
    void popupDoneTask();
    size_t queuedTasks() const { return allDownloadOrMD5CheckTasks.size(); }
    const std::vector<std::string>& inFlight() const { return allNeedDownLoadOrCheckFile; }

    // Path texts of the page library on the server; the query path is nothing when a folder name
    // cannot be quoted.
    std::optional<std::string> basePathFromFullPath(const std::string& fullPath) const;
    std::optional<std::string> constructQueryPath(const std::string& basePath) const;
    // Whether the manager may fetch into, record, upload or delete the path: an absolute path without
    // ".", ".." or empty parts, backslashes or control characters, inside one of its folders once
    // symbolic links are resolved. In the page library (pages and images) only, for `libraryOnly`.
    bool ownsPath(const std::string& path, bool libraryOnly = false) const;
    // Folders already resolved during one pass over many paths (the archive's records, the files of an
    // answer), with the manager's folders each lies in or is.
    struct ResolvedFolder {
        std::filesystem::path path;  // empty when it could not be resolved
        uint32_t within = 0;         // bit i: inside or equal to the manager's folder i
    };
    using ResolvedFolders = std::map<std::string, ResolvedFolder>;
    bool ownsPath(const std::string& path, bool libraryOnly, ResolvedFolders* folders) const;
    const Paths& paths() const { return paths_; }

  private:
    struct Query {
        std::weak_ptr<ZEFileDownloadTask> task;
        bool serialize = false;
    };
    int64_t now() const { return clock_(); }
    std::shared_ptr<ZEFileMD5Info> recordFor(const std::string& path);
    int64_t createQuery(int type, const std::string& statement, const std::string& remark,
                        void (ZEFileDownOrUpLoadManager::*handler)(int64_t, const FileAnswer&));
    std::shared_ptr<ZEFileDownloadTask> findRelevantTask(int64_t query, bool* serialize = nullptr) const;
    void markTaskDoneFlag(const ZEFileDownloadTask& task);
    bool inFlightHolds(const std::string& entry, bool ignoreCase) const;
    void removeInFlight(const std::string& entry);
    std::optional<std::string> pageFolderStatement(const ZEFileDownloadTask& task) const;
    // Whether an answer of many files stays within the per-answer limits (logged when not).
    bool answerWithinLimits(const FileAnswer& answer, const std::string& what) const;
    // Writes one downloaded file after checking its name and digest; false when it was refused. The
    // files of one answer share `folders`.
    // With `opened` (the folder, open): a file the folder lacks is looked at and written through it.
    bool storeDownloaded(const std::string& folder, const std::string& name, const std::string& content,
                         const std::string& digest, std::string* path, bool userFile,
                         ResolvedFolders* folders = nullptr, const files::FolderFiles* opened = nullptr);
    // Whether the path is the manager's and lies in its saved-state folder (resolved once).
    bool ownsSavedState(const std::string& path) const;
    // ownsPath for a path known to name nothing yet (so no link to follow).
    bool ownsPath(const std::string& path, bool libraryOnly, ResolvedFolders* folders, bool missing) const;
    // A queued single-file task; null when it waits on a fetch of the same file under way.
    std::shared_ptr<ZEFileDownloadTask> addSingleFileTask(const std::string& path, Callback callBack);
    // Stamps the use date; whether the local copy of a user file can be used as it is.
    bool userFileIsCurrent(const std::string& path);
    std::optional<std::string> userFileStatement(const std::string& tableName, const std::string& path) const;
    // Queries and commits the fetch of a single-file task; a statement or query that cannot be made
    // ends the task.
    void startSingleFetch(const std::shared_ptr<ZEFileDownloadTask>& task,
                          const std::optional<std::string>& statement,
                          void (ZEFileDownOrUpLoadManager::*handler)(int64_t, const FileAnswer&),
                          bool commit = true);
    // The record of a file just uploaded: its digest, the one before, a use date.
    std::shared_ptr<ZEFileMD5Info> markUploaded(const std::string& path, const std::string& md5);
    void sendUpload(const std::string& path, const std::string& tableName, const std::string& content);
    void retryFailedUploads();

    void pageFileProcess(int64_t query, const FileAnswer& answer);
    void serializeFileProcess(int64_t query, const FileAnswer& answer);
    void imageFileProcess(int64_t query, const FileAnswer& answer);
    void userFileProcess(int64_t query, const FileAnswer& answer);
    void fileMd5Process(int64_t query, const FileAnswer& answer);

    Paths paths_;
    // The manager's folders with symbolic links resolved, once: paths are checked against them by the
    // thousand (the archive's records); the page library first.
    std::vector<std::filesystem::path> ownedFolders_;
    std::shared_ptr<FileQueryLink> link_;
    Clock clock_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

    int64_t currentQueryPacketIndex = 0;
    std::vector<std::shared_ptr<ZEFileDownloadTask>> allDownloadOrMD5CheckTasks;
    ZEFileMD5Table md5OfFiles_;
    std::vector<std::string> allNeedDownLoadOrCheckFile;
    std::map<std::string, std::string> downloadedSerializeFiles;
    std::map<std::string, std::vector<std::string>> timeOutPageFiles_;
    std::map<int64_t, Query> queries_;
    std::map<int64_t, std::string> checkRemarks_;
    std::vector<std::weak_ptr<PageCacheListener>> pageCaches_;
    std::shared_ptr<platform::Timer> fileMD5CheckTimer;
    std::shared_ptr<platform::Timer> fileDownCheckTimer;

    // The digest check waits only for its own outstanding queries, and for them only so long.
    int64_t outstandingChecks_ = 0;
    int64_t checksSentUs_ = 0;
    Callback recentUseFileCheckCallBack;
    std::vector<int64_t> recentUseFileCheckQuery;
    std::vector<std::string> failedUploads_;           // upper-cased keys whose upload failed in this run
    std::map<std::string, std::string> uploadTables_;  // key -> table of its last upload
};

}  // namespace browser
