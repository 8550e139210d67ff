// Uploads and deletions of the user's files. An upload marks its record pending until a digest check
// finds the server holding the uploaded digest; one that fails is sent again at the next check or exit.
#include <fmt/format.h>
#include <sys/stat.h>

#include <filesystem>
#include <pugixml.hpp>
#include <sstream>

#include "browser/FileIO.h"
#include "browser/MD5Hex.h"
#include "browser/ZEFileDownOrUpLoadManager.h"
#include "connect/FoldingQuotes.h"
#include "data/ZEDataProvider.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"

namespace browser {

using files::Upper;

namespace {

// A null byte in the text ends the copy, as only its C string is read; a conversion that gives no
// result becomes an empty column value.
std::string CText(const std::string& text) {
    return connection::CopyCStringFoldingQuotes(text.c_str()).value_or(std::string());
}

// The number travels as its eight raw bytes in the machine's own order, not as digits: 258 on a
// little-endian machine is 02 01 and six zero bytes.
std::string Bytes(int64_t v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

// "USER.<type>.<number>" with any letter case of USER.
std::optional<std::string> UserFormulaType(const std::string& id) {
    std::vector<std::string> parts;
    std::stringstream s(id);
    for (std::string p; std::getline(s, p, '.');) parts.push_back(p);
    // getline yields no last piece after a closing dot, so "USER.trend.7." would also split into
    // three parts; the test on the last character refuses it. "user.trend.7" gives "trend" in its
    // own letter case, while "USER.trend" and "USER.a.b.7" give none.
    if (id.empty() || id.back() == '.' || parts.size() != 3 || !files::EqualsIgnoreCase(parts[0], "user"))
        return std::nullopt;
    return parts[1];
}

}  // namespace

// The id is joined unchecked, so whoever writes or deletes at the result must test it with
// ownsPath first.
std::string ZEFileDownOrUpLoadManager::getFormulaFilePath(const std::string& formulaId) const {
    return files::Join(paths_.formulasFolder, formulaId + ".xml");
}

// Looks at the folder's direct entries only. A folder that cannot be opened gives an empty list,
// because the error code makes the iterator start at its end.
std::vector<std::string> ZEFileDownOrUpLoadManager::findNeedUploadFiles(const std::string& folder) {
    std::vector<std::string> out;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(folder, ec)) {
        if (!e.is_regular_file(ec)) continue;
        const std::string path = e.path().string();
        if (e.path().filename().string().starts_with(".")) continue;  // hidden
        auto r = record(path);
        if (!r || r->uploadPending) {
            out.push_back(path);
            continue;
        }
        // Reading and hashing come last, as a missing record or a pending upload settles the
        // matter without them. A file that cannot be read is left out.
        auto content = files::ReadFile(path);
        if (content && ZEMD5Generator::generatorMD5(*content) != r->fileMD5) out.push_back(path);
    }
    return out;
}

void ZEFileDownOrUpLoadManager::uploadSerializeFiles() {
    // The archive may lie in this same folder and must not be sent as a user file.
    for (const std::string& path : findNeedUploadFiles(paths_.serializeFolder))
        if (path != paths_.archivePath) uploadUserFile(path, "serialize");
}

// Sends content the caller has already read, so digest, size and bytes describe one state of the
// file even if it changes on disk meanwhile. The record is changed only after both checks pass, so
// a refused path leaves no trace but the log line.
void ZEFileDownOrUpLoadManager::sendUpload(const std::string& path, const std::string& tableName,
                                           const std::string& content) {
    // Paths and tables may come from the archive: its word is not enough to read a file for the server.
    if (!ownsPath(path) || !data::ZEDataProvider::isPlainValue(tableName)) {
        HXLOG("not uploaded: {} into \"{}\"", platform::printableText(path),
              platform::printableText(tableName));
        return;
    }
    const std::string md5 = ZEMD5Generator::generatorMD5(content);
    struct stat st {};
    // Both branches give seconds: now() is divided by a million to match st_mtime when the file
    // cannot be examined.
    const int64_t modified =
        ::stat(path.c_str(), &st) == 0 ? static_cast<int64_t>(st.st_mtime) : now() / 1'000'000;
    // Doubled braces come out single, leaving {_UserInnerID} in the statement as literal text. The
    // table name goes in unquoted, which is why it had to pass isPlainValue. Table "serialize"
    // with 120 bytes gives "user/serialize" and "Content(262258|120)".
    const std::string statement = fmt::format(
        "update userdb.user/{}  fixed '{{_UserInnerID}}' set "
        "FileName(327762|256)=FileName,UploadDate(262226|32)="
        "UploadDate,Size(262181|4)=Size,MD5(262226|32)=MD5,Content(262258|{})=Content,version(262226|12)="
        "version",
        tableName, content.size());
    HXLOG("upload file MD5={}", md5);
    HXLOG("FileDown serializeFileMD5={} file={}", md5, files::LastComponent(path));

    // Upper case makes paths that differ only in letter case share one entry; deleteFile erases
    // records under the same form.
    const std::string key = Upper(path);
    auto r = markUploaded(path, md5);
    // All bookkeeping precedes the send. A pending record with a known table and no failure entry
    // counts as under way, and clearing the old failure first keeps a failure reported during the
    // call from being wiped out.
    r->uploadPending = true;
    uploadTables_[key] = tableName;
    std::erase(failedUploads_, key);

    // The answer may come after the manager is gone. The callback therefore holds only a weak
    // reference to alive_ and touches no member until that has been locked.
    std::weak_ptr<bool> alive = alive_;
    link_->upload(
        statement,
        {{"FileName", CText(files::LastComponent(path))},
         {"UploadDate", files::LocalDateTime(modified)},
         {"Size", Bytes(static_cast<int64_t>(content.size()))},
         {"MD5", md5},
         {"Content", content},
         {"version", paths_.appVersion}},
        [this, alive, key](const std::string& reason) {
            if (!alive.lock()) return;
            HXLOG("upload of {} failed ({}); sent again at the next check", key, reason);
            // Repeated failures of one file keep a single entry.
            if (std::find(failedUploads_.begin(), failedUploads_.end(), key) == failedUploads_.end())
                failedUploads_.push_back(key);
        });
}

void ZEFileDownOrUpLoadManager::uploadUserFile(const std::string& path, const std::string& tableName) {
    if (path.empty()) return;
    auto content = files::ReadFile(path);
    if (!content) return;
    sendUpload(path, tableName, *content);
}

// Sends pending files again, except those still under way. The keys are gathered first because
// sendUpload updates records and may add to the map while it would be walked.
void ZEFileDownOrUpLoadManager::retryFailedUploads() {
    std::vector<std::string> keys;
    for (const auto& [key, r] : md5OfFiles_) {
        if (!r->uploadPending) continue;
        // Failed in this run, or never confirmed in an earlier one.
        if (std::find(failedUploads_.begin(), failedUploads_.end(), key) != failedUploads_.end() ||
            !uploadTables_.count(key))
            keys.push_back(key);
    }
    for (const std::string& key : keys) {
        auto r = md5OfFiles_[key];
        // The key is the upper-cased path, so it stands in only when the record holds no real
        // path.
        const std::string path = r->localPath.empty() ? key : r->localPath;
        auto table = uploadTables_.find(key);
        // Without a remembered table the parent folder names it: "/u/serialize/a.dat" gives
        // "serialize". A path taken from the key would give "SERIALIZE", hence the lower-casing
        // before the send.
        const std::string name = table != uploadTables_.end()
                                     ? table->second
                                     : files::LastComponent(files::DeletingLastComponent(path));
        auto content = files::ReadFile(path);
        // The record stays pending, so a file that is unreadable now is tried again on the next
        // call.
        if (!content) continue;
        // The previous digest stays what the server held before the first attempt.
        auto before = r->preFileMD5;
        // sendUpload moves the current digest into preFileMD5. With A on the server and B pending,
        // sending B again would leave B in both fields; putting the saved value back keeps A.
        sendUpload(path, files::Lower(name), *content);
        r->preFileMD5 = before;
    }
}

// Only the name is sent; the local drawing and its record are left alone.
void ZEFileDownOrUpLoadManager::deleteChartDrawerFile(const std::string& path) {
    if (path.empty()) return;
    link_->upload("delete userdb.user/chartdrawer  fixed '{_UserInnerID}' set FileName(327762|256)=FileName",
                  {{"FileName", CText(files::LastComponent(path))}}, {});
}

// Builds the formula's XML, writes it to the formulas folder and sends the same bytes. Nothing is
// written before type and path are accepted, and nothing is sent when the write fails.
void ZEFileDownOrUpLoadManager::uploadFormulaFile(const std::string& formulaId,
                                                  const std::map<std::string, std::string>& formula) {
    if (formulaId.empty()) return;
    // A missing field reads as empty text, so the XML carries the full set of attributes whatever
    // the caller supplied.
    auto value = [&](const char* key) {
        auto it = formula.find(key);
        return it == formula.end() ? std::string() : it->second;
    };
    pugi::xml_document doc;
    auto decl = doc.append_child(pugi::node_declaration);
    decl.append_attribute("version") = "1.0";
    decl.append_attribute("encoding") = "UTF-8";
    pugi::xml_node root = doc.append_child("formula");
    for (const char* key : {"name", "description", "type", "keywords", "formula", "manual", "sql"})
        root.append_attribute(key) = value(key).c_str();
    root.append_attribute("version") = paths_.appVersion.c_str();
    std::ostringstream out;
    doc.save(out, "    ", pugi::format_indent, pugi::encoding_utf8);
    // One string serves the disk, the digest and the server, so the Md5 column matches the file
    // byte for byte.
    const std::string bytes = out.str();
    const std::string path = getFormulaFilePath(formulaId);
    // "indextype" chooses the node the formula is stored under, while "type" is just a column of
    // it. The type must survive quoting because it becomes part of the statement.
    auto type = files::Quoted(value("indextype"));
    if (!type || !ownsPath(path)) {
        HXLOG("refused the formula {} of type \"{}\"", platform::printableText(formulaId),
              platform::printableText(value("indextype")));
        return;
    }
    if (!files::WriteFileAtomically(path, bytes)) {
        HXLOG("could not write the formula file {}", path);
        return;
    }
    const std::string md5 = ZEMD5Generator::generatorMD5(bytes);
    const std::string statement = fmt::format(
        "update USERDATADB.user/indexformula2/formula fixed '{{_UserInnerID}}'/{} set Id(327762|64)=Id,"
        "Name(262226|64)=Name,Description(262226|64)=Description,Type(262226|64)=Type,Md5(262226|64)=Md5,"
        "Formula(262257|16)=Formula,Manual(262257|16)=Manual",
        *type);
    link_->upload(statement,
                  {{"Id", CText(formulaId)},
                   {"Name", CText(value("name"))},
                   {"Description", CText(value("description"))},
                   {"Type", CText(value("type"))},
                   {"Md5", md5},
                   {"Formula", bytes},
                   {"Manual", value("manual")}},
                  {});
    markUploaded(path, md5);
}

// Shifts the record's digest back by one: with A stored, marking B leaves A as previous and B as
// current. Marking B twice would lose A, which retryFailedUploads guards against. uploadPending is
// untouched; sendUpload sets it on the returned record.
std::shared_ptr<ZEFileMD5Info> ZEFileDownOrUpLoadManager::markUploaded(const std::string& path,
                                                                       const std::string& md5) {
    auto r = record(path);
    if (r)
        r->preFileMD5 = r->fileMD5;
    else
        r = recordFor(path);
    r->fileMD5 = md5;
    r->localPath = path;
    r->uploadAbleFile = 1;
    // Milliseconds, unlike the seconds used for UploadDate.
    r->fileUseDate = now() / 1000;
    return r;
}

// The index type is read out of the id itself. An id of another shape, or a type that cannot be
// quoted, stops the call before either the server's copy or the local file is touched.
void ZEFileDownOrUpLoadManager::deleteFormulaFile(const std::string& formulaId) {
    auto type = UserFormulaType(formulaId);
    auto quoted = type ? files::Quoted(*type) : std::nullopt;
    if (!quoted) return;
    link_->upload(fmt::format("delete USERDATADB.user/indexformula2/formula fixed '{{_UserInnerID}}'/{} set "
                              "Id(327762|64)=Id",
                              *quoted),
                  {{"Id", CText(formulaId)}}, {});
    deleteFile(getFormulaFilePath(formulaId));
}

void ZEFileDownOrUpLoadManager::updateIndexType(const std::string& name, const std::string& desc) {
    if (name.empty()) return;
    // The braces are single here because this text does not pass through fmt::format.
    link_->upload(
        "update USERDATADB.user/indexformula2 fixed '{_UserInnerID}' set Name(327762|64)=Name,"
        "Description(262226|64)=Description",
        {{"Name", CText(name)}, {"Description", CText(desc)}}, {});
}

void ZEFileDownOrUpLoadManager::deleteIndexType(const std::string& name) {
    if (name.empty()) return;
    link_->upload("delete USERDATADB.user/indexformula2 fixed '{_UserInnerID}' set Name(327762|64)=Name",
                  {{"Name", CText(name)}}, {});
    // The closing dot keeps similar names apart: "trend" gives "USER.TREND.", which matches
    // "USER.TREND.7.XML" but not "USER.TRENDS.7.XML".
    const std::string prefix = "USER." + Upper(name) + ".";
    std::vector<std::string> doomed;
    for (const auto& [key, r] : md5OfFiles_) {
        const std::string path = r->localPath.empty() ? key : r->localPath;
        // Only formula files are a type's to take along.
        if (files::LastComponent(key).starts_with(prefix) &&
            platform::FileAccess::isInside(path, paths_.formulasFolder))
            doomed.push_back(path);
    }
    // Deletion waits until the walk is over, because deleteFile erases from md5OfFiles_ and would
    // invalidate the loop's iterator.
    for (const std::string& path : doomed) deleteFile(path);
}

void ZEFileDownOrUpLoadManager::deleteFile(const std::string& path) {
    if (path.empty()) return;
    if (!ownsPath(path)) {
        HXLOG("not deleted: {} is outside the user's folders", platform::printableText(path));
        return;
    }
    // Errors of the removal are ignored, so the record goes even when the file was already
    // missing.
    std::error_code ec;
    std::filesystem::remove(path, ec);
    md5OfFiles_.erase(Upper(path));
}

}  // namespace browser
