/*
 * Fetches page folders and saved-state files through a query link and keeps digest records that
 * tell which local copies are current. downloadPageFile answers at once from the records or queues
 * a task with up to two queries. Their answers reach pageFileProcess and serializeFileProcess,
 * which store the content, renew the records and mark tasks done; popupDoneTask then drops
 * finished tasks and posts their callbacks. A timer ends late tasks the same way, with the local
 * copy. The task list, the in-flight list and the query table are shared by these steps without a
 * lock, so they must stay on one thread.
 */
#include "browser/ZEFileDownOrUpLoadManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>

#include "browser/FileIO.h"
#include "browser/MD5Hex.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"
#include "platform/RunLoop.h"
#include "platform/foundation/AtomicFile.h"

namespace browser {

using files::EqualsIgnoreCase;
using files::Upper;

ZEFileDownOrUpLoadManager::ZEFileDownOrUpLoadManager(Paths paths, std::shared_ptr<FileQueryLink> link,
                                                     bool startTimers, Clock clock)
    : paths_(std::move(paths)),
      link_(std::move(link)),
      clock_(clock ? std::move(clock) : files::WallClockUs) {
    // The order is fixed: slot 0 is the folder ownsPath takes for libraryOnly, and slot 2 is the
    // one ownsSavedState looks at. An unset folder keeps an empty slot so that the others do not
    // shift; the ownership checks skip empty slots.
    for (const std::string* folder :
         {&paths_.libraryFolder, &paths_.formulasFolder, &paths_.serializeFolder, &paths_.chartDrawerFolder})
        ownedFolders_.push_back(folder->empty() ? std::filesystem::path()
                                                : platform::FileAccess::resolved(*folder));
    if (auto bytes = files::ReadFile(paths_.archivePath)) {
        if (auto table = md5archive::Read(*bytes))
            md5OfFiles_ = std::move(*table);
        else
            HXLOG("digest archive {} is unreadable; starting without records", paths_.archivePath);
    }
    // The archive is a file like any other: a record of a file the manager does not own (planted by a
    // script or left by another build) would have the digest check upload or delete that file.
    const size_t read = md5OfFiles_.size();
    // One memo serves the whole pass, so a folder shared by many records is resolved once. The
    // owned folders must be filled before this point, or every record would be dropped.
    ResolvedFolders folders;
    std::erase_if(md5OfFiles_, [&](const auto& entry) {
        const std::string& path = entry.second->localPath.empty() ? entry.first : entry.second->localPath;
        // The key must be the upper-cased local path, since every look-up goes by that: a record
        // for "/u/etc/a.page" is kept under "/U/ETC/A.PAGE" and under no other key. A record
        // without a local path is judged by its key.
        return Upper(path) != entry.first || !ownsPath(path, false, &folders);
    });
    if (md5OfFiles_.size() != read)
        HXLOG("digest archive {}: {} records of files outside the user's folders dropped", paths_.archivePath,
              read - md5OfFiles_.size());
    if (startTimers) {
        auto& loop = platform::RunLoop::main();
        // The timer callbacks hold a plain pointer to the manager. This weak token expires in the
        // destructor, and a callback that comes later does nothing.
        std::weak_ptr<bool> alive = alive_;
        fileMD5CheckTimer = loop.addTimer(
            kCheckPeriodMs, true,
            [this, alive](platform::Timer&) {
                if (alive.lock()) realCheckFileTimeOut(false);
            },
            platform::kCommonRunLoopModes);
        // Runs once a second, so a task ends at the first tick at or after its time limit and not
        // exactly on it.
        fileDownCheckTimer = loop.addTimer(
            1000, true,
            [this, alive](platform::Timer&) {
                if (alive.lock()) checkDownTimeOut();
            },
            platform::kCommonRunLoopModes);
    }
}

ZEFileDownOrUpLoadManager::~ZEFileDownOrUpLoadManager() {
    // The token goes first, so that a callback set off by the steps below already finds the
    // manager gone.
    alive_.reset();
    if (fileMD5CheckTimer) fileMD5CheckTimer->invalidate();
    if (fileDownCheckTimer) fileDownCheckTimer->invalidate();
    for (auto& [id, q] : queries_) link_->removeQuery(id);
}

// ---------------------------------------------------------------------------------------------------
// Records

std::shared_ptr<ZEFileMD5Info> ZEFileDownOrUpLoadManager::record(const std::string& path) const {
    // Looks without creating, unlike recordFor; null means that nothing is known of the file.
    auto it = md5OfFiles_.find(Upper(path));
    return it == md5OfFiles_.end() ? nullptr : it->second;
}

// A new record starts with an empty digest. The local path takes the spelling of the latest call,
// while the key ignores case, so two spellings of one path share a record.
std::shared_ptr<ZEFileMD5Info> ZEFileDownOrUpLoadManager::recordFor(const std::string& path) {
    auto& slot = md5OfFiles_[Upper(path)];
    if (!slot) slot = ZEFileMD5Info::initWithMD5({});
    slot->localPath = path;
    return slot;
}

bool ZEFileDownOrUpLoadManager::saveMD5File(const std::string& path) const {
    if (path.empty()) return false;
    // Downloaded library files are not flushed one by one: flush them all before the records that
    // vouch for them reach the disk.
    files::FlushFileSystemOf(path);
    return files::WriteFileAtomically(path, md5archive::Write(md5OfFiles_));
}

void ZEFileDownOrUpLoadManager::updateFileUseDate(const std::string& path) {
    if (path.empty()) return;
    // The clock counts microseconds and the record holds milliseconds: 1,700,000,000,000,000 is
    // stored as 1,700,000,000,000.
    if (auto r = record(path)) r->fileUseDate = now() / 1000;
}

void ZEFileDownOrUpLoadManager::addFileMD5Info(const std::string& path) {
    if (path.empty()) return;
    if (!ownsPath(path)) {
        HXLOG("no record for {}: outside the user's folders", platform::printableText(path));
        return;
    }
    // The record is replaced as a whole, so marks on the old one, such as timeOut, are gone. A
    // file that cannot be read is recorded with the digest of empty content.
    auto info = ZEFileMD5Info::initWithMD5(ZEMD5Generator::generatorMD5(files::ReadFile(path).value_or("")));
    info->localPath = path;
    md5OfFiles_[Upper(path)] = std::move(info);
}

// ---------------------------------------------------------------------------------------------------
// Page-library paths

std::optional<std::string> ZEFileDownOrUpLoadManager::basePathFromFullPath(
    const std::string& fullPath) const {
    // With the user folder "/u/7/", "/u/7/etc/A.page?x=1" loses its parameters and gives
    // "/etc/A.page". The comparison ignores case, but the result keeps the spelling of the path.
    std::string path = fullPath.substr(0, fullPath.find('?'));
    std::string user = paths_.userFolder;
    while (user.size() > 1 && user.back() == '/') user.pop_back();
    if (user.empty() || !files::StartsWithIgnoreCase(path, user)) return std::nullopt;
    std::string rest = path.substr(user.size());
    // The rest must begin with a slash, or "/u/70/etc" would count as lying in "/u/7". The user
    // folder itself has no rest and gives none.
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return rest;
}

std::optional<std::string> ZEFileDownOrUpLoadManager::constructQueryPath(const std::string& basePath) const {
    return files::QuotedFolderPath(paths_.pageVersion, basePath);
}

bool ZEFileDownOrUpLoadManager::ownsPath(const std::string& path, bool libraryOnly) const {
    return ownsPath(path, libraryOnly, nullptr);
}

namespace {

// An absolute path without empty, "." or ".." parts (a trailing slash aside) is its own normal form:
// most paths pass this look without being taken apart.
bool PlainlyNormal(std::string_view path) {
    if (path.empty() || path.front() != '/') return false;
    size_t start = 1;
    // "/a/b/" passes, because the walk ends after "b" with nothing left to read, while "/a//b"
    // fails on the empty part in the middle. "/" passes without a turn of the loop.
    while (start < path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        const std::string_view part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

// What every path the manager takes must be before it is resolved: absolute, printable, without
// backslashes and in its normal form.
bool PlainPath(const std::string& path) {
    // The normal form is demanded and not produced: "/u/7/etc/../x" is refused instead of being
    // read as "/u/7/x".
    return !path.empty() && path.front() == '/' && path.find('\\') == std::string::npos &&
           platform::FileAccess::isPrintable(path) &&
           (PlainlyNormal(path) || std::filesystem::path(path).lexically_normal().native() == path);
}

// The order of the folders the constructor resolves.
constexpr size_t kSerializeFolder = 2;

}  // namespace

bool ZEFileDownOrUpLoadManager::ownsSavedState(const std::string& path) const {
    // When the serialize folder is unset, no saved state is owned, so pages are fetched without
    // one.
    if (!PlainPath(path) || ownedFolders_.size() <= kSerializeFolder || ownedFolders_[kSerializeFolder].empty())
        return false;
    return platform::FileAccess::isResolvedInside(platform::FileAccess::resolved(path),
                                                  ownedFolders_[kSerializeFolder]);
}

bool ZEFileDownOrUpLoadManager::ownsPath(const std::string& path, bool libraryOnly,
                                         ResolvedFolders* folders) const {
    return ownsPath(path, libraryOnly, folders, false);
}

bool ZEFileDownOrUpLoadManager::ownsPath(const std::string& path, bool libraryOnly, ResolvedFolders* folders,
                                         bool missing) const {
    namespace fs = std::filesystem;
    // Decides by the resolved place of the path, so a link that leads out of the owned folders
    // does not count as inside. With a memo, the folder's verdict is reused for each file in it.
    // By setting missing, the caller vouches that no such file exists, which saves the look for a
    // link.
    if (!PlainPath(path)) return false;
    const size_t owned = libraryOnly ? std::min<size_t>(1, ownedFolders_.size()) : ownedFolders_.size();
    std::error_code ec;
    const fs::path file(path);
    // The folder's verdict holds for a plain entry only. A symbolic link can point elsewhere, so
    // it is resolved in full below.
    if (folders && (missing || !fs::is_symlink(fs::symlink_status(file, ec)))) {
        // Resolving a path costs a look at each of its parts: many files share few folders, and a plain
        // name in a folder lies inside whatever folder of the manager that folder lies in or is.
        auto [at, added] = folders->try_emplace(file.parent_path().native());
        if (added) {
            at->second.path = platform::FileAccess::resolved(file.parent_path());
            // Bit i says that this folder is, or lies in, owned folder i. All folders are noted
            // even when libraryOnly is set, because a later call with the same memo may ask for
            // more. The mask has 32 bits, hence the bound.
            for (size_t i = 0; i < ownedFolders_.size() && i < 32; ++i) {
                const fs::path& mine = ownedFolders_[i];
                if (!mine.empty() && !at->second.path.empty() &&
                    (at->second.path == mine || platform::FileAccess::isResolvedInside(at->second.path, mine)))
                    at->second.within |= 1u << i;
            }
        }
        const fs::path name = file.filename();
        // A folder that could not be resolved owns nothing, so the path is refused.
        if (at->second.path.empty()) return false;
        if (!name.empty() && name != "." && name != "..") {
            // For the library alone the mask is 1, for four folders 15. A file in the serialize
            // folder has bit 2 set, value 4: 4 & 1 refuses it, 4 & 15 accepts it. Shifting a
            // 32-bit value by 32 is undefined, so that case is split off.
            const uint32_t mask = owned >= 32 ? ~0u : (1u << owned) - 1;
            return (at->second.within & mask) != 0;
        }
        // A trailing slash leaves an empty name: the path then means the folder itself, for which
        // the noted bits are too generous, so containment is tested anew.
        const fs::path target = at->second.path / name;
        for (size_t i = 0; i < owned; ++i)
            if (!ownedFolders_[i].empty() && platform::FileAccess::isResolvedInside(target, ownedFolders_[i]))
                return true;
        return false;
    }
    const fs::path target = platform::FileAccess::resolved(file);
    for (size_t i = 0; i < owned; ++i)
        if (!ownedFolders_[i].empty() && platform::FileAccess::isResolvedInside(target, ownedFolders_[i]))
            return true;
    return false;
}

bool ZEFileDownOrUpLoadManager::answerWithinLimits(const FileAnswer& answer, const std::string& what) const {
    // Every cell counts, names and digests as well as contents. Both limits are inclusive, and an
    // answer over either one is refused as a whole.
    size_t bytes = 0;
    for (const auto& row : answer.rows)
        for (const std::string& cell : row) bytes += cell.size();
    if (answer.rows.size() <= kMaxAnswerFiles && bytes <= kMaxAnswerBytes) return true;
    HXLOG("refused the answer for {}: {} files of {} bytes in all (at most {} files of {} bytes)",
          platform::printableText(what), answer.rows.size(), bytes, kMaxAnswerFiles, kMaxAnswerBytes);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Queue

int64_t ZEFileDownOrUpLoadManager::createQuery(
    int type, const std::string& statement, const std::string& remark,
    void (ZEFileDownOrUpLoadManager::*handler)(int64_t, const FileAnswer&)) {
    ++currentQueryPacketIndex;
    // The link may call back after the manager is gone; the expired token then keeps the handler
    // from being called on a dead object.
    std::weak_ptr<bool> alive = alive_;
    return link_->createQuery(type, statement, remark,
                              [this, alive, handler](int64_t id, const FileAnswer& a) {
                                  if (alive.lock()) (this->*handler)(id, a);
                              });
}

std::shared_ptr<ZEFileDownloadTask> ZEFileDownOrUpLoadManager::findRelevantTask(int64_t query,
                                                                                bool* serialize) const {
    // An answer counts only while its query is known and its task is still queued. Null tells the
    // handler to drop a late answer, for example one for a task that has timed out and been
    // popped.
    auto it = queries_.find(query);
    if (it == queries_.end()) return nullptr;
    auto task = it->second.task.lock();
    if (!task) return nullptr;
    if (std::find(allDownloadOrMD5CheckTasks.begin(), allDownloadOrMD5CheckTasks.end(), task) ==
        allDownloadOrMD5CheckTasks.end())
        return nullptr;
    if (serialize) *serialize = it->second.serialize;
    return task;
}

bool ZEFileDownOrUpLoadManager::inFlightHolds(const std::string& entry, bool ignoreCase) const {
    for (const std::string& e : allNeedDownLoadOrCheckFile)
        if (ignoreCase ? EqualsIgnoreCase(e, entry) : e == entry) return true;
    return false;
}

void ZEFileDownOrUpLoadManager::removeInFlight(const std::string& entry) {
    // Removes every entry that matches without regard to case, duplicates included.
    std::erase_if(allNeedDownLoadOrCheckFile,
                  [&](const std::string& e) { return EqualsIgnoreCase(e, entry); });
}

void ZEFileDownOrUpLoadManager::markTaskDoneFlag(const ZEFileDownloadTask& done) {
    // Carries one finished part over to the other tasks that wait for the same thing. The page
    // wins when both flags are set, so a caller that ends both parts must set and announce the
    // saved state first and the page after it; otherwise both calls would announce the page.
    std::string key;
    const bool single = done.taskType == ZEFileDownloadTask::kSingleFile;
    if (done.pageDone)
        key = single ? done.pageFile : files::DeletingLastComponent(done.pageFile);
    else if (done.serializeDone && done.pageSerializeFile)
        key = *done.pageSerializeFile;
    // Neither part is done, or the finished one has no name, so there is nobody to tell.
    if (key.empty()) return;
    for (auto& task : allDownloadOrMD5CheckTasks) {
        if (task->pageSerializeFile && EqualsIgnoreCase(key, *task->pageSerializeFile)) {
            task->serializeDone = true;
        } else if (single) {
            // Waiters on the same single file finish with the fetch they wait on.
            if (task->taskType == ZEFileDownloadTask::kSingleFile && EqualsIgnoreCase(key, task->pageFile))
                task->pageDone = true;
        } else if (task->taskType == ZEFileDownloadTask::kPage &&
                   EqualsIgnoreCase(key, files::DeletingLastComponent(task->pageFile))) {
            // A folder is fetched as one, so tasks for "/u/etc/f/a.page" and "/u/etc/f/b.page"
            // both finish when the fetch for folder f does.
            task->pageDone = true;
        }
    }
}

void ZEFileDownOrUpLoadManager::popupDoneTask() {
    for (size_t i = 0; i < allDownloadOrMD5CheckTasks.size();) {
        // This copy keeps the task alive after it is erased from the list. The index stays put
        // after an erase, because the next task has moved into its place.
        std::shared_ptr<ZEFileDownloadTask> task = allDownloadOrMD5CheckTasks[i];
        if (!task->pageDone || !task->serializeDone) {
            ++i;
            continue;
        }
        HXLOG("FileDown PopupTask:page:{} \n serialie:{}", task->pageFile,
              task->pageSerializeFile.value_or(""));
        // Queries still open for this task are withdrawn as well; after a time-out their answers
        // are no longer wanted.
        for (auto it = queries_.begin(); it != queries_.end();) {
            if (it->second.task.lock() == task) {
                link_->removeQuery(it->first);
                it = queries_.erase(it);
            } else {
                ++it;
            }
        }
        link_->commit(FileQueryLink::kDownload);
        allDownloadOrMD5CheckTasks.erase(allDownloadOrMD5CheckTasks.begin() + static_cast<ptrdiff_t>(i));
        if (!task->pageFile.empty())
            removeInFlight(task->taskType == ZEFileDownloadTask::kSingleFile
                               ? task->pageFile
                               : files::DeletingLastComponent(task->pageFile));
        if (task->pageSerializeFile && !task->pageSerializeFile->empty())
            removeInFlight(*task->pageSerializeFile);
        // The callback is posted and not called here, because it may ask for another page and so
        // change the list this loop walks. It gets the name as first requested, parameters
        // included.
        if (task->callBack) {
            std::string argument = task->originalPageFileName.value_or(task->pageFile);
            std::weak_ptr<bool> alive = alive_;
            platform::RunLoop::main().post([alive, cb = task->callBack, argument] {
                if (alive.lock()) cb(argument);
            });
        }
    }
}

void ZEFileDownOrUpLoadManager::checkDownTimeOut() {
    const int64_t t = now();
    for (auto& task : allDownloadOrMD5CheckTasks) {
        // A deadline set on the task replaces the general time limit and counts from the very
        // microsecond it names. A task with neither a deadline nor a start time is not ended here.
        const bool late = task->deadline > 0 ? t >= task->deadline
                                             : task->beginTime > 0 && t - task->beginTime >= kPageTimeOutUs;
        if (!late || (task->pageDone && task->serializeDone)) continue;
        // The saved state is announced before the page flag is set, since markTaskDoneFlag would
        // otherwise take the page as its key.
        if (!task->serializeDone) {
            task->serializeDone = true;
            markTaskDoneFlag(*task);
        }
        if (!task->pageDone) {
            task->pageDone = true;
            markTaskDoneFlag(*task);
        }
        HXLOG("{}页面文件下载超时，使用本地页面文件", task->pageFile);
    }
    // Popping erases from the task list, so it has to wait until the loop over that list has
    // ended.
    popupDoneTask();
}

bool ZEFileDownOrUpLoadManager::storeDownloaded(const std::string& folder, const std::string& name,
                                                const std::string& content, const std::string& digest,
                                                std::string* path, bool userFile, ResolvedFolders* folders,
                                                const files::FolderFiles* opened) {
    // The tests run in order: name, place, size, digest, and only then the write, so a refused
    // file leaves the local copy untouched. The name comes from the server and is tested before it
    // is joined to the folder. The path is filled in once the name has passed, even if a later
    // test fails.
    if (!platform::FileAccess::isSafeName(name)) {
        HXLOG("refused the file name \"{}\" from the server for {}", platform::printableText(name), folder);
        return false;
    }
    *path = files::Join(folder, name);
    // A name the opened folder lacks cannot be a link there, so ownsPath may skip that look. Such
    // a file is first written as new, and the ordinary cached write follows if that fails.
    const bool fresh = opened && opened->lacks(name);
    // A page-library answer lands in the page library only, a user file only where it was asked for.
    if (!ownsPath(*path, !userFile, folders, fresh)) {
        HXLOG("refused to write {}: outside the folder the request named", platform::printableText(*path));
        return false;
    }
    if (content.size() > kMaxFileBytes) {
        HXLOG("refused {}: {} bytes (at most {}); the local copy is kept", *path, content.size(),
              kMaxFileBytes);
        return false;
    }
    // An answer that does not say what it holds is not taken on trust.
    if (digest.empty() || !EqualsIgnoreCase(ZEMD5Generator::generatorMD5(content), digest)) {
        HXLOG("{}: content does not match its digest \"{}\"; the local copy is kept", *path,
              platform::printableText(digest, 64));
        // Marks the existing record stale, so the next request for this page fetches again instead
        // of relying on the old record.
        if (auto r = record(*path)) r->timeOut = true;
        return false;
    }
    // The user's own files are the user's alone and flushed one by one; the page library is the
    // server's to give again.
    if (!(userFile ? platform::writePrivateFileAtomically(*path, content)
                   : (fresh && opened->writeNew(name, content)) || files::WriteCachedFile(*path, content))) {
        HXLOG("could not write {}; the local copy is kept", *path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Pages

std::vector<std::string>* ZEFileDownOrUpLoadManager::timeOutPageFiles(const std::string& pagePath) {
    // Gives the stale files noted for the folder of the page, not for the page alone. The pointer
    // leads into the table itself, and the list may be empty, so callers test for both null and
    // empty.
    if (pagePath.empty()) return nullptr;
    auto it = timeOutPageFiles_.find(Upper(files::DeletingLastComponent(pagePath)));
    return it == timeOutPageFiles_.end() ? nullptr : &it->second;
}

void ZEFileDownOrUpLoadManager::removeTimeOutPageFile(const std::string& path) {
    auto it = timeOutPageFiles_.find(Upper(files::DeletingLastComponent(path)));
    if (it == timeOutPageFiles_.end()) return;
    auto& list = it->second;
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const std::string& e) { return EqualsIgnoreCase(e, path); });
    // Only the name goes; the folder's entry stays, possibly with an empty list.
    if (at != list.end()) list.erase(at);
}

std::optional<std::string> ZEFileDownOrUpLoadManager::pageFolderStatement(
    const ZEFileDownloadTask& task) const {
    auto base = basePathFromFullPath(task.pageFile);
    auto queryPath = base ? constructQueryPath(*base) : std::nullopt;
    if (!queryPath) return std::nullopt;
    std::string statement =
        fmt::format("select FileName,Content,MD5,LastModifyDate from {}/filelist/... fixed {}",
                    kPageFileDBName, *queryPath);
    // Without noted stale files the whole folder is asked for; with them, just those names.
    if (!task.timeOutFiles.empty()) {
        statement += " where filename in (";
        for (const std::string& f : task.timeOutFiles) {
            // The names came from the server's check answer.
            auto name = files::Quoted(files::LastComponent(f));
            // One name that cannot be quoted gives up the whole statement, and the caller then
            // settles the page with its local copy.
            if (!name) return std::nullopt;
            statement += fmt::format(" {} ,", *name);
        }
        // Each name adds a trailing comma. For names A and B the text ends in "( A , B ,", and the
        // last comma must go before the bracket is closed.
        statement.pop_back();
        statement += " )";
    }
    return statement;
}

// The callback runs before this returns when the page is current or refused, and is posted later
// when a task is queued, so callers must cope with both. With an empty page name or no callback,
// the call ends without an answer.
void ZEFileDownOrUpLoadManager::downloadPageFile(const std::string& pageFile,
                                                 const std::optional<std::string>& serializeFile,
                                                 Callback callBack) {
    HXLOG("PageFile={}, serializeFile={}", platform::printableText(pageFile),
          platform::printableText(serializeFile.value_or("")));
    if (pageFile.empty() || !callBack) {
        HXLOG("错误的参数信息");
        return;
    }
    // Records and tasks go by the bare path; the parameters after "?" matter only to the callback.
    const std::string pagePath = pageFile.substr(0, pageFile.find('?'));
    if (pagePath.empty()) {
        HXLOG("文件路径错误，{}", platform::printableText(pageFile));
        return;
    }
    // A page whose local copy is current (and its saved state too, or none asked) is answered at once:
    // nothing is fetched, so there is nothing to confine, and a page outside the library gets the same
    // answer. Resolving the path costs calls into the kernel on every page switch.
    if (auto current = record(pagePath); current && !current->timeOut) {
        const std::vector<std::string>* late = timeOutPageFiles(pagePath);
        // The records found are the ones dated: each look-up upper-cases its path.
        std::shared_ptr<ZEFileMD5Info> state;
        bool stateCurrent = true;
        if (serializeFile && !serializeFile->empty()) {
            state = record(*serializeFile);
            // A state file noted in downloadedSerializeFiles counts as current even without a
            // usable record.
            stateCurrent =
                (state && !state->timeOut) || downloadedSerializeFiles.count(Upper(*serializeFile));
        }
        // One stale file anywhere in the folder keeps the page from being current, since the page
        // may use its neighbours.
        if ((!late || late->empty()) && stateCurrent) {
            const auto used = now() / 1000;
            current->fileUseDate = used;
            if (state) state->fileUseDate = used;
            HXLOG("使用本地文件，{}", platform::printableText(pageFile));
            callBack(pageFile);
            return;
        }
    }
    // Only a page of the page library is fetched, into exactly its own folder: a path that merely
    // mentions "etc" would let the answer land anywhere in the user's folder.
    if (!ownsPath(pagePath, true) || !basePathFromFullPath(pagePath)) {
        HXLOG("要打开的页面文件必须含有是etc的子目录，{}", platform::printableText(pageFile));
        callBack(pageFile);
        return;
    }
    bool hasSerialize = serializeFile && !serializeFile->empty();
    if (hasSerialize && !ownsSavedState(*serializeFile)) {
        HXLOG("the saved state {} is not in the serialize folder; the page is fetched without it",
              platform::printableText(*serializeFile));
        hasSerialize = false;
    }
    auto pageRecord = record(pagePath);
    auto serializeRecord = hasSerialize ? record(*serializeFile) : nullptr;
    const bool serializeFetched = hasSerialize && downloadedSerializeFiles.count(Upper(*serializeFile));
    std::vector<std::string>* timeOutList = timeOutPageFiles(pagePath);
    updateFileUseDate(pagePath);
    if (hasSerialize) updateFileUseDate(*serializeFile);

    if (pageRecord) {
        // The page takes over the staleness of its folder, which makes the fetch below go ahead
        // even if the page's own record was current.
        if (!pageRecord->timeOut) pageRecord->timeOut = timeOutList && !timeOutList->empty();
        // Asked again because the saved state may have been dropped just above: a current page
        // that failed the first test only for that state is now answered locally.
        if (!pageRecord->timeOut &&
            ((serializeRecord && !serializeRecord->timeOut) || !hasSerialize || serializeFetched)) {
            HXLOG("使用本地文件，{}", platform::printableText(pageFile));
            callBack(pageFile);
            return;
        }
    }

    auto task = std::make_shared<ZEFileDownloadTask>();
    if (pageRecord) task->pageFileMD5 = pageRecord->fileMD5;
    if (serializeRecord) task->serializeFileMD5 = serializeRecord->fileMD5;
    task->pageFile = pagePath;
    task->originalPageFileName = pageFile;
    if (hasSerialize) task->pageSerializeFile = *serializeFile;
    task->callBack = std::move(callBack);
    // The task keeps its own copy of the list, because stored files are struck from the shared one
    // as answers come in.
    if (timeOutList) task->timeOutFiles = *timeOutList;
    task->beginTime = now();
    // With no saved state asked for, that half is done from the start; popupDoneTask waits for
    // both flags.
    task->serializeDone = !hasSerialize;
    allDownloadOrMD5CheckTasks.push_back(task);

    const std::string folder = files::DeletingLastComponent(pagePath);
    // Both questions must be put before this task adds its own entries, or it would find itself
    // busy and wait for a fetch nobody started.
    const bool folderBusy = inFlightHolds(folder, false);
    const bool serializeBusy = hasSerialize && inFlightHolds(*serializeFile, false);

    if (folderBusy) {
        // A local copy is shown by the next pass while the folder is fetched. With none, the page waits
        // for that fetch (its answer or its time-out settles it): shown now, it would open as missing.
        std::error_code ec;
        task->pageDone = pageRecord || std::filesystem::is_regular_file(pagePath, ec);
    } else if (!pageRecord || pageRecord->timeOut) {
        allNeedDownLoadOrCheckFile.push_back(folder);
        const std::optional<std::string> statement = pageFolderStatement(*task);
        HXLOG("FileDown PageFileSQL: {}", platform::printableText(statement.value_or("(none)"), 4096));
        int64_t q = statement ? createQuery(FileQueryLink::kDownload, *statement, {},
                                            &ZEFileDownOrUpLoadManager::pageFileProcess)
                              : 0;
        // An id of 0 means that no query was made. The page half then ends here, and the next
        // popupDoneTask lets the page open from what is on disk.
        if (q)
            queries_[q] = {task, false};
        else
            task->pageDone = true;
        HXLOG("添加页面文件下载任务：{}", pagePath);
    } else {
        task->pageDone = true;
    }

    // Another task's fetch of the same state is not waited for; this half counts as done at once.
    if (serializeFetched || serializeBusy || !hasSerialize) {
        task->serializeDone = true;
    } else if (serializeRecord && !serializeRecord->timeOut) {
        task->serializeDone = true;
    } else {
        allNeedDownLoadOrCheckFile.push_back(*serializeFile);
        const std::optional<std::string> statement = userFileStatement("serialize", *serializeFile);
        HXLOG("FileDown SerializeFileSQL: {}", platform::printableText(statement.value_or("(none)")));
        int64_t q = statement ? createQuery(FileQueryLink::kDownload, *statement, {},
                                            &ZEFileDownOrUpLoadManager::serializeFileProcess)
                              : 0;
        // The flag marks this query as the one for the saved state; the page query is entered with
        // false.
        if (q)
            queries_[q] = {task, true};
        else
            task->serializeDone = true;
        HXLOG("添加序列号文件下载任务：{}", *serializeFile);
    }
    link_->commit(FileQueryLink::kDownload);
}

void ZEFileDownOrUpLoadManager::pageFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    if (!task) return;
    // An answer over the limits is treated like a failed one: none of its rows is stored.
    const bool taken = answer.hasData && answerWithinLimits(answer, task->pageFile);
    if (taken) {
        const std::string folder = files::DeletingLastComponent(task->pageFile);
        size_t stored = 0;
        ResolvedFolders folders;
        files::FolderFiles opened(folder);
        // Cells follow the order of the select in pageFolderStatement: name, content, digest,
        // date. A refused row is passed over and the rest are still stored.
        for (size_t row = 0; row < answer.rows.size(); ++row) {
            std::string path;
            opened.open();  // the first file written makes a missing folder
            if (!storeDownloaded(folder, answer.cell(row, 0), answer.cell(row, 1), answer.cell(row, 2), &path,
                                 false, &folders, &opened))
                continue;
            ++stored;
            // The record is renewed only after the file is stored, so it does not vouch for
            // content that never reached the disk.
            auto r = recordFor(path);
            r->fileMD5 = answer.cell(row, 2);
            r->timeOut = false;
            r->lastModifyDate = answer.cell(row, 3);
            removeTimeOutPageFile(path);
        }
        // One line per folder: a library of thousands of files would otherwise flood the log.
        HXLOG("FileDown downloadPage: {} of {} files into {}", stored, answer.rows.size(), folder);
    } else {
        HXLOG("{}页面文件下载出错，使用本地页面文件", task->pageFile);
    }
    // When the page fetch fails, the saved state is given up too, so the page opens now instead of
    // waiting for the second answer. This has to be announced before the page flag is set.
    if (!task->serializeDone && !taken) {
        task->serializeDone = true;
        markTaskDoneFlag(*task);
    }
    // Set after a failure as well: the callback must come, and the page then opens from the local
    // copy.
    task->pageDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

void ZEFileDownOrUpLoadManager::serializeFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    if (!task || !task->pageSerializeFile) return;
    // A reference into the task, which the local pointer keeps alive even after popupDoneTask has
    // removed it from the list.
    const std::string& file = *task->pageSerializeFile;
    HXLOG("FileDown SerializeFileBack:{}", file);
    if (answer.hasData) {
        std::string path;
        // Only the first row is used, and the file keeps the name that was asked for, whatever
        // name the answer carries. It is written as a user file, so owned folders other than the
        // page library are allowed.
        if (storeDownloaded(files::DeletingLastComponent(file), files::LastComponent(file), answer.cell(0, 1),
                            answer.cell(0, 2), &path, true)) {
            auto r = recordFor(file);
            r->timeOut = false;
            r->fileMD5 = answer.cell(0, 2);
            r->preFileMD5.reset();
            r->uploadAbleFile = 1;
        }
    }
    // Noted whether or not the file was stored. While the note stands, downloadPageFile takes this
    // state as settled and does not fetch it again.
    downloadedSerializeFiles[Upper(file)] = "downloaded";
    task->serializeDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

void ZEFileDownOrUpLoadManager::addPageCacheListener(const std::shared_ptr<PageCacheListener>& listener) {
    // A null listener is ignored; one added twice is entered twice.
    if (listener) pageCaches_.push_back(listener);
}

}  // namespace browser
