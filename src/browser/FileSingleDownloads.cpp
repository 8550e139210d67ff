// Single-file downloads of the page-library manager: images of the page library and the user's own
// files (saved state, drawings, formulas). A second request for a file being fetched waits on the same
// fetch; every waiter finishes on the answer, a failure or the time-out.
#include <fmt/format.h>

#include "browser/FileIO.h"
#include "browser/ZEFileDownOrUpLoadManager.h"

#include <filesystem>
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"

namespace browser {

using files::Upper;

// Returns the task when the caller has to start the fetch, and null when a fetch of the same file
// is already under way. In the null case the callback is not lost, for the task has been listed
// and waits there.
std::shared_ptr<ZEFileDownloadTask> ZEFileDownOrUpLoadManager::addSingleFileTask(const std::string& path,
                                                                                 Callback callBack) {
    auto task = std::make_shared<ZEFileDownloadTask>();
    task->pageFile = path;
    task->callBack = std::move(callBack);
    task->taskType = ZEFileDownloadTask::kSingleFile;
    task->serializeDone = true;
    // Set for waiting tasks too, counted from their own request and not from the start of the
    // fetch they wait on.
    task->deadline = now() + kSingleFileTimeOutUs;
    if (auto r = record(path)) task->pageFileMD5 = r->fileMD5;
    allDownloadOrMD5CheckTasks.push_back(task);
    if (inFlightHolds(path, true)) return nullptr;  // waits on the fetch under way
    // Entered only by the request that goes on to start the fetch; the ones that wait on it have
    // returned above.
    allNeedDownLoadOrCheckFile.push_back(path);
    return task;
}

bool ZEFileDownOrUpLoadManager::userFileIsCurrent(const std::string& path) {
    auto r = record(path);
    // The use date is renewed even when the file turns out not to be current, since the request
    // itself is the use.
    updateFileUseDate(path);
    // A record whose file is gone (a new folder, a deleted file) is not current: the file is fetched.
    std::error_code ec;
    // The disk is looked at last, after the tests on the record have passed. An error from that
    // look counts as a missing file.
    return r && !r->fileMD5.empty() && !r->timeOut && std::filesystem::exists(path, ec);
}

std::optional<std::string> ZEFileDownOrUpLoadManager::userFileStatement(const std::string& tableName,
                                                                        const std::string& path) const {
    // The inner id comes from the server, the table and the name may come from the archive.
    auto inner = files::Quoted(paths_.userInnerID ? paths_.userInnerID() : std::string());
    auto name = files::Quoted(files::LastComponent(path));
    // The table name stands unquoted in the statement, so it must be a plain value. The selected
    // order of name, content and digest is the order in which userFileProcess reads cells 0, 1 and
    // 2.
    if (!inner || !name || !data::ZEDataProvider::isPlainValue(tableName)) return std::nullopt;
    return fmt::format("select FileName,Content,MD5 from userdb.user/{} fixed {} where filename = {}",
                       tableName, *inner, *name);
}

void ZEFileDownOrUpLoadManager::downloadImageFile(const std::string& path, Callback callBack) {
    if (path.empty() || !callBack) return;
    updateFileUseDate(path);
    auto r = record(path);
    // A record that is not marked timed out answers the request at once, without a task or a
    // query.
    if (r && !r->timeOut) {
        callBack(path);
        return;
    }
    auto base = basePathFromFullPath(path);
    // A path that has no base path or is not owned cannot be fetched; the caller still gets its
    // callback, with the path unchanged.
    if (!base || !ownsPath(path, true)) {
        callBack(path);
        return;
    }
    auto task = addSingleFileTask(path, std::move(callBack));
    if (!task) return;
    auto queryPath = constructQueryPath(*base);
    auto name = files::Quoted(files::LastComponent(path));
    std::optional<std::string> statement;
    // Without a quotable path and name the statement stays empty. It is still handed to
    // startSingleFetch, because the task is already listed and has to be finished there.
    if (queryPath && name)
        statement = fmt::format(
            "select FileName,Content,MD5,LastModifyDate from {}/filelist/... fixed {} where filename ={}",
            kPageFileDBName, *queryPath, *name);
    HXLOG("FileDown imageDownSQL:{}", platform::printableText(statement.value_or("(none)")));
    startSingleFetch(task, statement, &ZEFileDownOrUpLoadManager::imageFileProcess);
}

// Expects a task that addSingleFileTask has listed. With commit false the caller must commit the
// download engine itself, as the batch does once after its loop.
void ZEFileDownOrUpLoadManager::startSingleFetch(
    const std::shared_ptr<ZEFileDownloadTask>& task, const std::optional<std::string>& statement,
    void (ZEFileDownOrUpLoadManager::*handler)(int64_t, const FileAnswer&), bool commit) {
    int64_t q = statement ? createQuery(FileQueryLink::kDownload, *statement, {}, handler) : 0;
    // With no statement or no engine no answer will come, so the task is closed here in the same
    // steps the answer handlers use.
    if (!q) {
        task->pageDone = true;
        markTaskDoneFlag(*task);
        popupDoneTask();
        return;
    }
    // Stored before the commit, so that the answer finds its task through the query id.
    queries_[q] = {task, false};
    if (commit) link_->commit(FileQueryLink::kDownload);
}

void ZEFileDownOrUpLoadManager::imageFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    // An answer whose query no longer has a task is ignored.
    if (!task) return;
    HXLOG("FileDown ImageFileBack:{} file:{}", answer.fields == 3 ? "download" : "MD5Check", task->pageFile);
    std::string path;
    // The answer names the file; it has to be the one asked for.
    if (answer.hasData && files::EqualsIgnoreCase(answer.cell(0, 0), files::LastComponent(task->pageFile)) &&
        storeDownloaded(files::DeletingLastComponent(task->pageFile), files::LastComponent(task->pageFile),
                        answer.cell(0, 1), answer.cell(0, 2), &path, false)) {
        // Reached only after the file was stored. If the name differs or the storing fails, the
        // record keeps its old digest and time-out mark, so a timed-out image is fetched again at
        // the next request.
        auto r = recordFor(task->pageFile);
        r->timeOut = false;
        r->fileMD5 = answer.cell(0, 2);
        r->lastModifyDate = answer.cell(0, 3);
    }
    // Set whatever the answer held, so that a refused or empty answer also ends the waiting.
    task->pageDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

void ZEFileDownOrUpLoadManager::downloadUserFile(const std::string& path, const std::string& tableName,
                                                 Callback callBack) {
    if (path.empty() || !callBack) return;
    // Tested before anything else is done with the path, so a foreign path gets neither a use date
    // nor a task.
    if (!ownsPath(path)) {
        HXLOG("{} is outside the user's folders; not fetched", platform::printableText(path));
        callBack(path);
        return;
    }
    if (userFileIsCurrent(path)) {
        callBack(path);
        return;
    }
    auto task = addSingleFileTask(path, std::move(callBack));
    // The file is already being fetched, and the listed task will be finished with that fetch.
    if (!task) return;
    const std::string inner = paths_.userInnerID ? paths_.userInnerID() : std::string();
    const std::string name = files::LastComponent(path);
    // Cuts at the last dot, so "USER.F1.xml" gives "USER.F1". A name without a dot stays whole,
    // because substr takes npos as "to the end".
    const std::string stem = name.substr(0, name.rfind('.'));
    std::optional<std::string> statement;
    if (files::StartsWithIgnoreCase(path, paths_.formulasFolder + "/")) {
        // The prefix picks both the table and the fixed value: "USER.F1" is looked up among the
        // user's formulas under the inner id, any other id in the formula library under the page
        // version. Both statements select id, formula and digest in the order userFileProcess
        // expects.
        const bool user = files::StartsWithIgnoreCase(name, "USER.");
        auto fixed = files::Quoted(user ? inner : paths_.pageVersion);
        auto id = files::Quoted(stem);
        if (fixed && id)
            statement =
                user ? fmt::format(
                           "tree id,formula,md5 from USERDATADB.USER/indexformula2 fixed {} leaf formula "
                           "expand all where id = {} option(filter_tree_data)",
                           *fixed, *id)
                     : fmt::format(
                           "tree id,formula,md5 from indexformula.FormulaLibrary/indexformula fixed {} "
                           "leaf formula expand all where id = {} option(filter_tree_data)",
                           *fixed, *id);
    } else {
        // The table name matters only on this branch; for formulas it may be empty.
        statement = userFileStatement(tableName, path);
    }
    HXLOG("FileDown user fileDownLoadSQL:{}", platform::printableText(statement.value_or("(none)")));
    startSingleFetch(task, statement, &ZEFileDownOrUpLoadManager::userFileProcess);
}

void ZEFileDownOrUpLoadManager::batchDownloadUserFile(const std::vector<std::string>& paths,
                                                      const std::string& tableName, Callback callBack) {
    // An empty table name ends the call without a callback, as does an empty list.
    if (paths.empty() || !callBack || tableName.empty()) return;
    for (const std::string& path : paths) {
        // The callback runs once for a path and not once for the batch; paths that need no fetch
        // get theirs during this call.
        if (!ownsPath(path) || userFileIsCurrent(path)) {
            callBack(path);
            continue;
        }
        // The callback is copied and not moved, since the following paths need it too.
        auto task = addSingleFileTask(path, callBack);
        if (!task) continue;
        const std::optional<std::string> statement = userFileStatement(tableName, path);
        HXLOG("FileDown user batch fileDownLoadSQL:{}",
              platform::printableText(statement.value_or("(none)")));
        // False holds the commit back until the loop has made all its queries.
        startSingleFetch(task, statement, &ZEFileDownOrUpLoadManager::userFileProcess, false);
    }
    link_->commit(FileQueryLink::kDownload);
}

void ZEFileDownOrUpLoadManager::downloadFormulaFile(const std::string& formulaId, Callback callBack) {
    if (formulaId.empty()) return;
    // A missing callback is turned away in downloadUserFile. The table name is left empty because
    // formula statements name their own tables.
    downloadUserFile(getFormulaFilePath(formulaId), {}, std::move(callBack));
}

void ZEFileDownOrUpLoadManager::userFileProcess(int64_t query, const FileAnswer& answer) {
    auto task = findRelevantTask(query);
    if (!task) return;
    if (answer.hasData) {
        HXLOG("FileDown userFileDownLoadBack:{} file:{}", answer.fields == 3 ? "download" : "MD5Check",
              task->pageFile);
        const bool formula = files::StartsWithIgnoreCase(task->pageFile, paths_.formulasFolder + "/");
        // A formula answers as a tree whose first named row holds it; any other file only from the row
        // that names it: another file's bytes never land under this name.
        const std::string wanted = files::LastComponent(task->pageFile);
        std::optional<size_t> row;
        // Stops at the first match. For a formula with the ids "" and "F1" in its rows, row 1 is
        // taken; for another file, the row whose name equals the wanted one apart from case.
        for (size_t i = 0; i < answer.rows.size() && !row; ++i)
            if (formula ? !answer.cell(i, 0).empty() : files::EqualsIgnoreCase(answer.cell(i, 0), wanted))
                row = i;
        // If no row of a formula answer has an id, the first row is used. Other files have no such
        // fallback.
        if (formula && !row) row = 0;
        if (!row) HXLOG("FileDown the answer holds no row of {}; the local copy is kept", task->pageFile);
        std::string path;
        // The file is stored under the name that was asked for and not under the server's spelling
        // of it. The record changes only when the storing succeeds.
        if (row && storeDownloaded(files::DeletingLastComponent(task->pageFile),
                                   files::LastComponent(task->pageFile), answer.cell(*row, 1),
                                   answer.cell(*row, 2), &path, true)) {
            auto r = recordFor(task->pageFile);
            r->timeOut = false;
            r->fileMD5 = answer.cell(*row, 2);
            r->uploadAbleFile = 1;
        }
    }
    // Reached without a stored file as well, so the waiting callers are released in either case.
    task->pageDone = true;
    markTaskDoneFlag(*task);
    popupDoneTask();
}

}  // namespace browser
