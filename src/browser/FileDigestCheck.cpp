// The digest check: asks the server, folder by folder, for the digests of the files the terminal keeps
// records of and marks the changed ones timed out, so their next request fetches them again. It waits
// only for its own outstanding check queries, and for those only so long.
#include <fmt/format.h>

#include <algorithm>

#include "browser/FileIO.h"
#include "browser/ZEFileDownOrUpLoadManager.h"
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"

namespace browser {

using files::Upper;

// A file already marked timed out needs no question, since its next request fetches it anyway. The
// clock runs in microseconds and fileUseDate in milliseconds, hence the divisions by 1000. A
// record without a use date does not count as recently used.
bool ZEFileDownOrUpLoadManager::needCheckFileMd5(bool recentOnly, const ZEFileMD5Info& info) const {
    if (info.timeOut) return false;
    if (!recentOnly) return true;
    return info.fileUseDate && now() / 1000 - *info.fileUseDate < kRecentUseUs / 1000;
}

// Walks the records in key order, gathers neighbouring keys of one folder into a group and sends
// at most one query per group. The answers come back in fileMd5Process.
void ZEFileDownOrUpLoadManager::realCheckFileTimeOut(bool recentOnly) {
    if (outstandingChecks_ > 0) {
        // While a round is still being waited for, no new one starts. Past the limit the old count
        // is dropped, since otherwise one lost answer would block the check for good.
        if (now() - checksSentUs_ < kCheckAnswerLimitUs) return;
        HXLOG("{} digest checks went unanswered; checking again", outstandingChecks_);
        outstandingChecks_ = 0;
    }
    retryFailedUploads();
    // Record keys are compared in upper case. The closing slash keeps a folder whose name merely
    // begins with the same letters from matching.
    const std::string pagePrefix = Upper(paths_.pagesFolder) + "/";
    const std::string imagePrefix = Upper(paths_.imagesFolder) + "/";
    const std::string formulaPrefix = Upper(paths_.formulasFolder) + "/";
    // If the id or the version cannot be quoted, the groups that need it get no statement and are
    // passed over.
    const std::optional<std::string> inner =
        files::Quoted(paths_.userInnerID ? paths_.userInnerID() : std::string());
    const std::optional<std::string> version = files::Quoted(paths_.pageVersion);

    // The keys are copied into a vector so that the grouping below can look ahead by index.
    std::vector<std::string> keys;
    keys.reserve(md5OfFiles_.size());
    for (const auto& [key, r] : md5OfFiles_) keys.push_back(key);  // already in byte order
    int64_t sent = 0;
    for (size_t i = 0; i < keys.size();) {
        const auto& first = md5OfFiles_[keys[i]];
        // Skips this one file and not its folder. If the first of three files is already timed
        // out, the group starts at the second and still covers the third.
        if (!needCheckFileMd5(recentOnly, *first)) {
            ++i;
            continue;
        }
        const std::string folder = files::DeletingLastComponent(keys[i]);
        size_t end = i + 1;
        // The folder's files are taken up to the first key that lies in another folder.
        while (end < keys.size() && files::EqualsIgnoreCase(files::DeletingLastComponent(keys[end]), folder))
            ++end;
        // The folder as the user's disk spells it, when the record knows it.
        const std::string localFolder =
            first->localPath.empty() ? folder : files::DeletingLastComponent(first->localPath);
        std::string statement;
        auto base = basePathFromFullPath(first->localPath.empty() ? keys[i] : first->localPath);
        auto queryPath = base ? constructQueryPath(*base) : std::nullopt;
        // Pages are asked for by whole folder, without a list of names, so the answer can also
        // name files this terminal has no record of.
        if (keys[i].starts_with(pagePrefix)) {
            if (queryPath)
                statement = fmt::format("select FileName,md5 from {}/filelist/... fixed {}", kPageFileDBName,
                                        *queryPath);
        } else {
            // Record keys come from the archive: every name is quoted as the provider quotes.
            std::string names;
            for (size_t k = i; k < end; ++k) {
                // The first file of the group was tested above; the others are tested here, so
                // files that need no check stay out of the list.
                if (k > i && !needCheckFileMd5(recentOnly, *md5OfFiles_[keys[k]])) continue;
                std::string name = files::LastComponent(keys[k]);
                // Formulas are asked for by id, without the extension: "ABC.XML" becomes "ABC".
                // fileMd5Process puts ".xml" back on the answered id.
                if (keys[k].starts_with(formulaPrefix) && name.size() > 4 && name.ends_with(".XML"))
                    name = name.substr(0, name.size() - 4);
                // A name that cannot be quoted is left out and the rest of the folder is still
                // asked about.
                if (auto quoted = files::Quoted(name)) names += fmt::format("{} ,", *quoted);
            }
            // Two names give "'A' ,'B' ," and the last comma is cut off, because the list goes
            // straight into the brackets of the statement.
            if (!names.empty()) names.pop_back();
            const std::string table = files::Lower(files::LastComponent(folder));
            if (names.empty()) {
                // Nothing that can be asked about.
            } else if (keys[i].starts_with(imagePrefix)) {
                if (queryPath)
                    statement = fmt::format(
                        "select FileName,md5 from {}/filelist/... fixed {} where filename in ({})",
                        kPageFileDBName, *queryPath, names);
            } else if (keys[i].starts_with(formulaPrefix)) {
                if (version)
                    statement = fmt::format(
                        "tree id,md5 from indexformula.FormulaLibrary/indexformula fixed {} leaf "
                        "formula expand all where id in ({}) option(filter_tree_data)",
                        *version, names);
            } else if (inner && data::ZEDataProvider::isPlainValue(table)) {
                statement =
                    fmt::format("select FileName,md5 from userdb.user/{} fixed {} where filename in({})",
                                table, *inner, names);
            }
        }
        // Moved on before the test for an empty statement, so a group that cannot be asked about
        // is left behind and the loop goes on.
        i = end;
        if (statement.empty()) continue;
        int64_t q = createQuery(FileQueryLink::kTimeOutCheck, statement, localFolder,
                                &ZEFileDownOrUpLoadManager::fileMd5Process);
        if (!q) continue;
        // Ties the query to its folder: the digest answer gives bare file names, and
        // fileMd5Process needs the folder to build their paths.
        checkRemarks_[q] = localFolder;
        if (recentOnly) recentUseFileCheckQuery.push_back(q);
        ++sent;
        HXLOG("md5 check send={}", statement);
    }
    link_->commit(FileQueryLink::kTimeOutCheck);
    // The waiting time starts anew only when something was sent; a round without queries leaves
    // nothing to wait for.
    if (sent > 0) {
        outstandingChecks_ += sent;
        checksSentUs_ = now();
    }
}

void ZEFileDownOrUpLoadManager::checkRecentUseFileTimeOutFlag(Callback callBack) {
    recentUseFileCheckCallBack = std::move(callBack);
    // Emptied first, so the list holds just the queries of this round and its becoming empty marks
    // the round's end.
    recentUseFileCheckQuery.clear();
    realCheckFileTimeOut(true);
    // No query went out, either because nothing was due or because an earlier round is still being
    // waited for. No answer will then trigger the callback, so it runs at once.
    if (recentUseFileCheckQuery.empty() && recentUseFileCheckCallBack) {
        auto cb = std::move(recentUseFileCheckCallBack);
        recentUseFileCheckCallBack = nullptr;
        cb("");
    }
}

void ZEFileDownOrUpLoadManager::fileMd5Process(int64_t query, const FileAnswer& answer) {
    auto remark = checkRemarks_.find(query);
    // A query that is not listed, or whose answer was already handled, changes nothing.
    if (remark == checkRemarks_.end()) return;
    const std::string folder = remark->second;
    checkRemarks_.erase(remark);
    if (outstandingChecks_ > 0) --outstandingChecks_;
    // An answer without data or beyond the limits leaves the records as they are, but still goes
    // through the closing steps below, so that the callback is not held up.
    if (answer.hasData && answerWithinLimits(answer, folder)) {
        HXLOG("md5 check receive={}", folder);
        const std::string upper = Upper(folder);
        if ((upper + "/").starts_with(Upper(paths_.pagesFolder) + "/")) {
            auto& list = timeOutPageFiles_[upper];
            // The folder's list is rebuilt from this answer; paths left from an earlier check
            // would otherwise stay in it.
            list.clear();
            for (size_t row = 0; row < answer.rows.size(); ++row) {
                const std::string& name = answer.cell(row, 0);
                // The name comes from the server and is about to become part of a local path, so
                // it is tested before the join.
                if (!platform::FileAccess::isSafeName(name)) {
                    HXLOG("refused the file name \"{}\" from the server for {}",
                          platform::printableText(name), folder);
                    continue;
                }
                const std::string path = files::Join(folder, name);
                auto r = record(path);
                if (!r) {
                    // A page the server has and this terminal has no record of is listed as due;
                    // no record is made for it here.
                    list.push_back(path);
                    continue;
                }
                r->timeOut = r->fileMD5 != answer.cell(row, 1);
                HXLOG("FileDown downloadPage timeout:{} {}", name, r->timeOut ? "YES" : "NO");
                if (!r->timeOut) continue;
                list.push_back(path);
                // Listeners are held weakly, and those that have ended are passed over.
                for (auto& weak : pageCaches_)
                    if (auto listener = weak.lock()) listener->cacheTimeOut(path);
            }
        } else {
            const bool formulas = (upper + "/").starts_with(Upper(paths_.formulasFolder) + "/");
            for (size_t row = 0; row < answer.rows.size(); ++row) {
                std::string name = answer.cell(row, 0);
                if (formulas) {
                    // Without this test an empty id would turn into the file name ".xml".
                    if (name.empty()) continue;
                    name += ".xml";
                }
                if (!platform::FileAccess::isSafeName(name)) continue;
                auto r = record(files::Join(folder, name));
                if (!r) continue;
                const std::string& digest = answer.cell(row, 1);
                // Say the record holds fileMD5 "b" and preFileMD5 "a". With an upload pending, the
                // answer "b" ends the wait, while "a" or "c" keeps the local file. With none
                // pending on an uploadable file, "a" or "b" leaves it current and "c" marks it
                // timed out.
                if (r->uploadPending && r->fileMD5 == digest) {
                    r->uploadPending = false;  // the server holds what this terminal uploaded
                    r->timeOut = false;
                } else if (r->uploadPending) {
                    // The user's change has not arrived yet: keep it rather than take the server's copy.
                    r->timeOut = false;
                } else if (r->uploadAbleFile && r->preFileMD5 && *r->preFileMD5 == digest) {
                    r->timeOut = false;
                } else {
                    r->timeOut = r->fileMD5 != digest;
                }
                HXLOG("FileDown downloadPage timeout:{} {}", name, r->timeOut ? "YES" : "NO");
            }
        }
    }
    auto at = std::find(recentUseFileCheckQuery.begin(), recentUseFileCheckQuery.end(), query);
    if (at != recentUseFileCheckQuery.end()) {
        recentUseFileCheckQuery.erase(at);
        // The last answer of the round ends it. The callback is moved out and the member cleared
        // before the call, so the callback may start a new check and set its own.
        if (recentUseFileCheckQuery.empty() && recentUseFileCheckCallBack) {
            auto cb = std::move(recentUseFileCheckCallBack);
            recentUseFileCheckCallBack = nullptr;
            cb("");
        }
    }
    // A check query serves for one answer. It is removed whatever the answer held, and the commit
    // passes the removal on to the engine.
    link_->removeQuery(query);
    link_->commit(FileQueryLink::kTimeOutCheck);
}

}  // namespace browser
