#include "browser/ZEFileDownOrUpLoadManager.h"

#include <fmt/format.h>

#include <algorithm>

#include "browser/FileIO.h"
#include "browser/MD5Hex.h"
#include "platform/AppLog.h"
#include "platform/RunLoop.h"

using files::EqualsIgnoreCase;
using files::Upper;

ZEFileDownOrUpLoadManager::ZEFileDownOrUpLoadManager(Paths paths, std::shared_ptr<FileQueryLink> link,
                                                     bool startTimers, Clock clock)
    : paths_(std::move(paths)), link_(std::move(link)), clock_(clock ? std::move(clock) : files::WallClockUs) {
    if (auto bytes = files::ReadFile(paths_.archivePath)) {
        if (auto table = md5archive::Read(*bytes)) md5OfFiles_ = std::move(*table);
        else HXLOG("digest archive {} is unreadable; starting without records", paths_.archivePath);
    }
    if (startTimers) {
        auto& loop = platform::RunLoop::main();
        std::weak_ptr<bool> alive = alive_;
        fileMD5CheckTimer = loop.addTimer(
            kCheckPeriodMs, true,
            [this, alive](platform::Timer&) {
                if (alive.lock()) realCheckFileTimeOut(false);
            },
            platform::kCommonRunLoopModes);
        fileDownCheckTimer = loop.addTimer(
            1000, true,
            [this, alive](platform::Timer&) {
                if (alive.lock()) checkDownTimeOut();
            },
            platform::kCommonRunLoopModes);
    }
}

ZEFileDownOrUpLoadManager::~ZEFileDownOrUpLoadManager() {
    alive_.reset();
    if (fileMD5CheckTimer) fileMD5CheckTimer->invalidate();
    if (fileDownCheckTimer) fileDownCheckTimer->invalidate();
    for (auto& [id, q] : queries_) link_->removeQuery(id);
}

// ---------------------------------------------------------------------------------------------------
// Records

std::shared_ptr<ZEFileMD5Info> ZEFileDownOrUpLoadManager::record(const std::string& path) const {
    auto it = md5OfFiles_.find(Upper(path));
    return it == md5OfFiles_.end() ? nullptr : it->second;
}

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
    if (auto r = record(path)) r->fileUseDate = now() / 1000;
}

void ZEFileDownOrUpLoadManager::addFileMD5Info(const std::string& path) {
    if (path.empty()) return;
    auto info = ZEFileMD5Info::initWithMD5(ZEMD5Generator::generatorMD5(files::ReadFile(path).value_or("")));
    info->localPath = path;
    md5OfFiles_[Upper(path)] = std::move(info);
}

// ---------------------------------------------------------------------------------------------------
// Page-library paths

std::optional<std::string> ZEFileDownOrUpLoadManager::basePathFromFullPath(const std::string& fullPath) const {
    std::string path = fullPath.substr(0, fullPath.find('?'));
    std::string user = paths_.userFolder;
    while (user.size() > 1 && user.back() == '/') user.pop_back();
    if (user.empty() || !files::StartsWithIgnoreCase(path, user)) return std::nullopt;
    std::string rest = path.substr(user.size());
    if (rest.empty() || rest.front() != '/') return std::nullopt;
    return rest;
}

std::string ZEFileDownOrUpLoadManager::constructQueryPath(const std::string& basePath) const {
    return files::QuotedFolderPath(paths_.pageVersion, basePath);
}

// ---------------------------------------------------------------------------------------------------
// Queue

int64_t ZEFileDownOrUpLoadManager::createQuery(int type, const std::string& statement, const std::string& remark,
                                               void (ZEFileDownOrUpLoadManager::*handler)(int64_t,
                                                                                          const FileAnswer&)) {
    ++currentQueryPacketIndex;
    std::weak_ptr<bool> alive = alive_;
    return link_->createQuery(type, statement, remark, [this, alive, handler](int64_t id, const FileAnswer& a) {
        if (alive.lock()) (this->*handler)(id, a);
    });
}

std::shared_ptr<ZEFileDownloadTask> ZEFileDownOrUpLoadManager::findRelevantTask(int64_t query,
                                                                                bool* serialize) const {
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
    std::erase_if(allNeedDownLoadOrCheckFile, [&](const std::string& e) { return EqualsIgnoreCase(e, entry); });
}

void ZEFileDownOrUpLoadManager::markTaskDoneFlag(const ZEFileDownloadTask& done) {
    std::string key;
    const bool single = done.taskType == ZEFileDownloadTask::kSingleFile;
    if (done.pageDone) key = single ? done.pageFile : files::DeletingLastComponent(done.pageFile);
    else if (done.serializeDone && done.pageSerializeFile) key = *done.pageSerializeFile;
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
            task->pageDone = true;
        }
    }
}

void ZEFileDownOrUpLoadManager::popupDoneTask() {
    for (size_t i = 0; i < allDownloadOrMD5CheckTasks.size();) {
        std::shared_ptr<ZEFileDownloadTask> task = allDownloadOrMD5CheckTasks[i];
        if (!task->pageDone || !task->serializeDone) {
            ++i;
            continue;
        }
        HXLOG("FileDown PopupTask:page:{} \n serialie:{}", task->pageFile, task->pageSerializeFile.value_or(""));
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
        if (task->pageSerializeFile && !task->pageSerializeFile->empty()) removeInFlight(*task->pageSerializeFile);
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
        const bool late = task->deadline > 0 ? t >= task->deadline
                                             : task->beginTime > 0 && t - task->beginTime >= kPageTimeOutUs;
        if (!late || (task->pageDone && task->serializeDone)) continue;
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
    popupDoneTask();
}

bool ZEFileDownOrUpLoadManager::storeDownloaded(const std::string& folder, const std::string& name,
                                                const std::string& content, const std::string& digest,
                                                std::string* path, bool userFile) {
    if (!files::IsSafeName(name)) {
        HXLOG("refused the file name '{}' from the server for {}", name, folder);
        return false;
    }
    *path = files::Join(folder, name);
    if (!digest.empty() && !EqualsIgnoreCase(ZEMD5Generator::generatorMD5(content), digest)) {
        HXLOG("{}: content does not match its digest {}; the local copy is kept", *path, digest);
        if (auto r = record(*path)) r->timeOut = true;
        return false;
    }
    // The user's own files are flushed one by one; the page library is the server's to give again.
    if (!(userFile ? files::WriteFileAtomically(*path, content) : files::WriteCachedFile(*path, content))) {
        HXLOG("could not write {}; the local copy is kept", *path);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Pages

std::vector<std::string>* ZEFileDownOrUpLoadManager::timeOutPageFiles(const std::string& pagePath) {
    if (pagePath.empty()) return nullptr;
    auto it = timeOutPageFiles_.find(Upper(files::DeletingLastComponent(pagePath)));
    return it == timeOutPageFiles_.end() ? nullptr : &it->second;
}

void ZEFileDownOrUpLoadManager::removeTimeOutPageFile(const std::string& path) {
    auto it = timeOutPageFiles_.find(Upper(files::DeletingLastComponent(path)));
    if (it == timeOutPageFiles_.end()) return;
    auto& list = it->second;
    auto at = std::find_if(list.begin(), list.end(), [&](const std::string& e) { return EqualsIgnoreCase(e, path); });
    if (at != list.end()) list.erase(at);
}

std::string ZEFileDownOrUpLoadManager::pageFolderStatement(const ZEFileDownloadTask& task) const {
    std::string statement = fmt::format("select FileName,Content,MD5,LastModifyDate from {}/filelist/... fixed {}",
                                        kPageFileDBName, constructQueryPath(*basePathFromFullPath(task.pageFile)));
    if (!task.timeOutFiles.empty()) {
        statement += " where filename in (";
        for (const std::string& f : task.timeOutFiles) statement += fmt::format(" '{}' ,", files::LastComponent(f));
        statement.pop_back();
        statement += " )";
    }
    return statement;
}

void ZEFileDownOrUpLoadManager::downloadPageFile(const std::string& pageFile,
                                                 const std::optional<std::string>& serializeFile,
                                                 Callback callBack) {
    HXLOG("PageFile={}, serializeFile={}", pageFile, serializeFile.value_or(""));
    if (pageFile.empty() || !callBack) {
        HXLOG("错误的参数信息");
        return;
    }
    const std::string pagePath = pageFile.substr(0, pageFile.find('?'));
    if (pagePath.empty()) {
        HXLOG("文件路径错误，{}", pageFile);
        return;
    }
    if (pagePath.find("etc") == std::string::npos || !basePathFromFullPath(pagePath)) {
        HXLOG("要打开的页面文件必须含有是etc的子目录，{}", pageFile);
        callBack(pageFile);
        return;
    }
    const bool hasSerialize = serializeFile && !serializeFile->empty();
    auto pageRecord = record(pagePath);
    auto serializeRecord = hasSerialize ? record(*serializeFile) : nullptr;
    const bool serializeFetched = hasSerialize && downloadedSerializeFiles.count(Upper(*serializeFile));
    std::vector<std::string>* timeOutList = timeOutPageFiles(pagePath);
    updateFileUseDate(pagePath);
    if (hasSerialize) updateFileUseDate(*serializeFile);

    if (pageRecord) {
        if (!pageRecord->timeOut) pageRecord->timeOut = timeOutList && !timeOutList->empty();
        if (!pageRecord->timeOut &&
            ((serializeRecord && !serializeRecord->timeOut) || !hasSerialize || serializeFetched)) {
            HXLOG("使用本地文件，{}", pageFile);
            callBack(pageFile);
            return;
        }
    }

    auto task = std::make_shared<ZEFileDownloadTask>();
    if (pageRecord) task->pageFileMD5 = pageRecord->fileMD5;
    if (serializeRecord) task->serializeFileMD5 = serializeRecord->fileMD5;
    task->pageFile = pagePath;
    task->originalPageFileName = pageFile;
    if (hasSerialize) task->pageSerializeFile = serializeFile;
    task->callBack = std::move(callBack);
    if (timeOutList) task->timeOutFiles = *timeOutList;
    task->beginTime = now();
    task->serializeDone = !hasSerialize;
    allDownloadOrMD5CheckTasks.push_back(task);

    const std::string folder = files::DeletingLastComponent(pagePath);
    const bool folderBusy = inFlightHolds(folder, false);
    const bool serializeBusy = hasSerialize && inFlightHolds(*serializeFile, false);

    if (folderBusy) {
        task->pageDone = true;
    } else if (!pageRecord || pageRecord->timeOut) {
        allNeedDownLoadOrCheckFile.push_back(folder);
        const std::string statement = pageFolderStatement(*task);
        HXLOG("FileDown PageFileSQL: {}", statement);
        int64_t q = createQuery(FileQueryLink::kDownload, statement, {}, &ZEFileDownOrUpLoadManager::pageFileProcess);
        if (q) queries_[q] = {task, false};
        else task->pageDone = true;
        HXLOG("添加页面文件下载任务：{}", pagePath);
    } else {
        task->pageDone = true;
    }

    if (serializeFetched || serializeBusy || !hasSerialize) {
        task->serializeDone = true;
    } else if (serializeRecord && !serializeRecord->timeOut) {
        task->serializeDone = true;
    } else {
        allNeedDownLoadOrCheckFile.push_back(*serializeFile);
        const std::string statement = userFileStatement("serialize", *serializeFile);
        HXLOG("FileDown SerializeFileSQL: {}", statement);
        int64_t q = createQuery(FileQueryLink::kDownload, statement, {},
                                &ZEFileDownOrUpLoadManager::serializeFileProcess);
        if (q) queries_[q] = {task, true};
        else task->serializeDone = true;
        HXLOG("添加序列号文件下载任务：{}", *serializeFile);
    }
    link_->commit(FileQueryLink::kDownload);
}

void ZEFileDownOrUpLoadManager::pageFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    if (!task) return;
    if (answer.hasData) {
        const std::string folder = files::DeletingLastComponent(task->pageFile);
        size_t stored = 0;
        for (size_t row = 0; row < answer.rows.size(); ++row) {
            std::string path;
            if (!storeDownloaded(folder, answer.cell(row, 0), answer.cell(row, 1), answer.cell(row, 2), &path, false))
                continue;
            ++stored;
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
    if (!task->serializeDone && !answer.hasData) {
        task->serializeDone = true;
        markTaskDoneFlag(*task);
    }
    task->pageDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

void ZEFileDownOrUpLoadManager::serializeFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    if (!task || !task->pageSerializeFile) return;
    const std::string& file = *task->pageSerializeFile;
    HXLOG("FileDown SerializeFileBack:{}", file);
    if (answer.hasData) {
        std::string path;
        if (storeDownloaded(files::DeletingLastComponent(file), files::LastComponent(file), answer.cell(0, 1),
                            answer.cell(0, 2), &path, true)) {
            auto r = recordFor(file);
            r->timeOut = false;
            r->fileMD5 = answer.cell(0, 2);
            r->preFileMD5.reset();
            r->uploadAbleFile = 1;
        }
    }
    downloadedSerializeFiles[Upper(file)] = "downloaded";
    task->serializeDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

void ZEFileDownOrUpLoadManager::addPageCacheListener(const std::shared_ptr<PageCacheListener>& listener) {
    if (listener) pageCaches_.push_back(listener);
}
