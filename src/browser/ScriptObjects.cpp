/*
 * Publishes ZEFileManager to scripts as a table of selectors, and places the session and the file
 * manager in a script context as globals. Where a lambda checks a script's path or formula id, it
 * does so before calling the manager, and a refusal ends the call there. Completions arrive as an
 * object and a method name, which ScriptCallback turns into a function that does not keep the
 * object alive.
 */
#include "browser/ScriptObjects.h"

#include <map>

#include "browser/FileIO.h"
#include "browser/ZEFileManager.h"
#include "platform/AppLog.h"
#include "platform/FileAccess.h"
#include "platform/PrintableText.h"
#include "platform/object/ClassBuilder.h"
#include "platform/script/ScriptContext.h"
#include "platform/script/ScriptObject.h"
#include "shell/ZEAppSession.h"

namespace browser {

namespace {

using platform::Value;

using platform::FileAccess;

// A formula id names its file in the formulas folder.
bool SafeFormulaId(const std::string& id, const char* operation) {
    // The id becomes part of a path in the formulas folder, so it must be a plain name before the
    // manager builds that path. The refused id is made printable for the log.
    if (FileAccess::isSafeName(id)) return true;
    HXLOG_AS("ZEFileManager", nullptr, "{}: the formula id {} is no file name; refused", operation,
             platform::printableText(id));
    return false;
}

// A path a script gave, as the one file rule resolves it.
std::optional<std::string> Allowed(const std::string& path, FileAccess::Use use, const char* operation) {
    // Callers that pass this result on give the manager the resolved path instead of the script's
    // own text.
    auto resolved = FileAccess::resolve(path, use, operation);
    return resolved ? std::optional<std::string>(resolved->string()) : std::nullopt;
}

// A script's (target, method name) pair as the manager's completion; the answer is the path.
ZEFileManager::Callback ScriptCallback(const std::shared_ptr<platform::Object>& target,
                                       const std::string& name) {
    // An empty function tests as false, which lets a caller tell a missing completion from a real
    // one.
    if (!target || name.empty()) return {};
    // The weak pointer lets the target go while a download is still running; an answer that
    // arrives later is dropped.
    return [weak = std::weak_ptr<platform::Object>(target), name](const std::string& path) {
        auto t = weak.lock();
        if (!t) return;
        const Value args[] = {Value(path)};
        // A script object is called by name directly. A native object is first asked whether it
        // knows the selector, and is passed over silently if it does not.
        if (auto* script = dynamic_cast<platform::ScriptObject*>(t.get())) {
            script->callMethod(name, args);
        } else if (t->respondsToSelector(name)) {
            t->performSelector(name, args);
        }
    };
}

// Every value is flattened to its text form, since the manager's tables hold strings only.
std::map<std::string, std::string> TextTable(const platform::Dictionary& d) {
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : d) out[key] = value.stringValue();
    return out;
}

}  // namespace

// findImageFile and imageFileRelease are left out: their users are widgets, which scripts do not
// hand over.
HX_CLASS(ZEFileManager) {
    // In the lambdas below, the colons of a selector match the arguments that follow the manager:
    // "saveFile:withData:" takes a path and the data. Keep both in step when adding a method.
    c.declare({
        method("currentUsersPath", &ZEFileManager::currentUsersPath),
        method("manageZEFilePath:withParameter:",
               [](ZEFileManager& m, const std::string& key, const platform::Dictionary& parameters) {
                   // The table is passed by pointer and lives only until this lambda returns.
                   const auto table = TextTable(parameters);
                   return m.manageZEFilePath(key, &table);
               }),
        method("getPageSerializePath:", &ZEFileManager::getPageSerializePath),
        method("pageVersion", &ZEFileManager::pageVersion),
        method("saveFile:withData:",
               [](ZEFileManager&, const std::string& path, const std::string& data) {
                   // An existing file only, written where it was checked.
                   auto file = FileAccess::check(path, FileAccess::Use::kWrite, "saveFile");
                   std::error_code ec;
                   // The script gets true only if the path is allowed, names an existing regular
                   // file and the write succeeds. A path with no file yet gives false and creates
                   // nothing.
                   return file && std::filesystem::is_regular_file(file->path, ec) &&
                          FileAccess::write(*file, data, "saveFile");
               }),
        method("readFile:",
               [](ZEFileManager& m, const std::string& name) { return m.readFile(name).value_or(Value()); }),
        method("readFileData:",
               [](ZEFileManager& m, const std::string& name) {
                   // No result becomes a null value, which a script can tell apart from an empty
                   // file's zero bytes.
                   auto bytes = m.readFileData(name);
                   return bytes ? Value::bytes(std::move(*bytes)) : Value();
               }),
        method("constructQueryPath:",
               [](ZEFileManager&, const std::string& path) {
                   auto query = ZEFileManager::constructQueryPath(path);
                   return query ? Value(*query) : Value();
               }),
        method("mustBeDoneTaskNumber", [](ZEFileManager& m) { return m.mustBeDoneTaskNumber; }),
        method("setMustBeDoneTaskNumber:", [](ZEFileManager& m, int64_t n) { m.mustBeDoneTaskNumber = n; }),
        method("newestLegalVersion", [](ZEFileManager& m) { return m.newestLegalVersion; }),
        method("setNewestLegalVersion:",
               [](ZEFileManager& m, const std::string& v) { m.newestLegalVersion = v; }),
        method("copyBaseFiles", &ZEFileManager::copyBaseFiles),
        method(
            "doBaseTask:withCallBack:",
            [](ZEFileManager& m, const std::shared_ptr<platform::Object>& target, const std::string& name) {
                // Without a usable target and name the base task is not started at all, unlike
                // requestPageFile, which runs even with an empty completion.
                if (auto done = ScriptCallback(target, name)) m.doBaseTask(std::move(done));
            }),
        method("requestPageFile:withSerializeFile:withTarget:withCallBack:",
               [](ZEFileManager& m, const std::string& page, const std::optional<std::string>& serialize,
                  const std::shared_ptr<platform::Object>& target, const std::string& name) {
                   // The page library's answer lands in the page's own folder as the manager confines
                   // it (a script may not write there); the saved state where the script named it.
                   if (!Allowed(page.substr(0, page.find('?')), FileAccess::Use::kRead, "requestPageFile"))
                       return;
                   // An absent or empty state path means there is nothing to check; any other must
                   // be writable, or the whole request is dropped and the completion is not
                   // called.
                   if (serialize && !serialize->empty() &&
                       !Allowed(*serialize, FileAccess::Use::kWrite, "requestPageFile"))
                       return;
                   // The page goes on with its query, though only the part before "?" was checked:
                   // for "a/b.xml?x=1" that is "a/b.xml".
                   m.requestPageFile(page, serialize, ScriptCallback(target, name));
               }),
        method("uploadPageSerializeFiles", &ZEFileManager::uploadPageSerializeFiles),
        method("saveFileMD5Info", &ZEFileManager::saveFileMD5Info),
        method("addFileMD5Info:",
               [](ZEFileManager& m, const std::string& path) {
                   if (auto file = Allowed(path, FileAccess::Use::kRead, "addFileMD5Info"))
                       m.addFileMD5Info(*file);
               }),
        method("uploadChartDrawerFile:",
               [](ZEFileManager& m, const std::string& path) {
                   // The file is only read for an upload, so read access is enough here, while the
                   // download below needs write access.
                   if (auto file = Allowed(path, FileAccess::Use::kRead, "uploadChartDrawerFile"))
                       m.uploadChartDrawerFile(*file);
               }),
        // A drawing arrives in the drawings folder, nowhere else.
        method("downloadChartDrawerFile:withTarget:withCallBack:",
               [](ZEFileManager& m, const std::string& path, const std::shared_ptr<platform::Object>& target,
                  const std::string& name) {
                   auto file = Allowed(path, FileAccess::Use::kWrite, "downloadChartDrawerFile");
                   // Write access alone is not enough, as it may cover other folders too. A path
                   // outside "chartdrawer" is dropped without calling the completion.
                   if (file && FileAccess::isInside(*file, m.currentUsersPath() + "/chartdrawer"))
                       m.downloadChartDrawerFile(*file, ScriptCallback(target, name));
               }),
        method("uploadFormulaFile:withFormula:",
               [](ZEFileManager& m, const std::string& id, const platform::Dictionary& formula) {
                   // The id is tested before the field table is built, so a refused formula never
                   // reaches the manager.
                   if (SafeFormulaId(id, "uploadFormulaFile")) m.uploadFormulaFile(id, TextTable(formula));
               }),
        method("downloadFormulaFile:withTarget:withCallBack:",
               [](ZEFileManager& m, const std::string& id, const std::shared_ptr<platform::Object>& target,
                  const std::string& name) {
                   if (SafeFormulaId(id, "downloadFormulaFile"))
                       m.downloadFormulaFile(id, ScriptCallback(target, name));
               }),
        method("deleteFormulaFile:",
               [](ZEFileManager& m, const std::string& id) {
                   // The name test matters most here, since the id decides which local file is
                   // removed.
                   if (SafeFormulaId(id, "deleteFormulaFile")) m.deleteFormulaFile(id);
               }),
        method("updateIndexType:withDesc:", &ZEFileManager::updateIndexType),
        method("deleteIndexType:", &ZEFileManager::deleteIndexType),
        method("imageDownloadCallBack:",
               [](ZEFileManager& m, const std::string& path) {
                   if (auto file = Allowed(path, FileAccess::Use::kRead, "imageDownloadCallBack"))
                       m.imageDownloadCallBack(*file);
               }),
    });
}

// Each call returns a new holder around the shared session and manager. Its third member, clogin,
// is null, so installing this set defines no "clogin".
GlobalScriptObjects GlobalScriptObjects::shared() {
    return {shell::ZEAppSession::sharedSession(), ZEFileManager::sharedManager(), nullptr};
}

void InstallGlobalScriptObjects(platform::ScriptContext& context, const GlobalScriptObjects& objects) {
    // The table points at the caller's shared pointers instead of copying them; it is used only
    // within this call, while objects is still alive. A null entry is skipped, so its name stays
    // undefined in the context rather than becoming a null global.
    const std::pair<const char*, const std::shared_ptr<platform::Object>*> globals[] = {
        {"cappsession", &objects.cappsession}, {"cfile", &objects.cfile}, {"clogin", &objects.clogin}};
    for (const auto& [name, object] : globals)
        if (*object) context.setGlobal(name, Value(*object));
}

}  // namespace browser
