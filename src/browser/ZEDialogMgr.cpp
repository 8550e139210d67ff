/*
 * Keeps a table of page dialogs under a lower-cased key made from the requested URL, and gives out
 * the same dialog while its entry stands. createDialog gets both the key and the dialog's real URL
 * from keyAndUrl; the other look-ups by key merely lower-case what they are given. Closing goes
 * through the dialog's current page, and the entry leaves either through dialogWillClose, as the
 * dialog's delegate, or directly through removeDialog. Owners are held weakly, so an entry can
 * outlive its owner and is then found by asking for no owner.
 */
#include "browser/ZEDialogMgr.h"

#include <filesystem>

#include "browser/ZEFileManager.h"
#include "containers/PageURL.h"
#include "page/ZEUIPage.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"

namespace browser {

HX_CLASS(ZEDialogMgr) {
    c.declare({
        method("createDialog:withOwner:", &ZEDialogMgr::createDialog),
        method("findDialogWithUrl:", &ZEDialogMgr::findDialogWithUrl),
        method("findKey:",
               [](const ZEDialogMgr& m, const std::shared_ptr<containers::ZEUIDialog>& d) {
                   // findKey takes a reference, so a null dialog from a script is answered here
                   // with no key.
                   return d ? m.findKey(*d) : std::nullopt;
               }),
        method("findDialogWithOwner:",
               [](const ZEDialogMgr& m, const std::shared_ptr<platform::Object>& owner) {
                   // A null owner is passed on as a null pointer, which selects the entries
                   // without a living owner.
                   auto keys = m.findDialogWithOwner(owner.get());
                   if (!keys) return platform::Value();
                   platform::Value::Array out(keys->begin(), keys->end());
                   return platform::Value(std::move(out));
               }),
        method("closeDialog:", &ZEDialogMgr::closeDialog),
        method("closeDialogWithOwner:",
               [](ZEDialogMgr& m, const std::shared_ptr<platform::Object>& owner) {
                   m.closeDialogWithOwner(owner.get());
               }),
        method("closeDialogWithDialog:",
               [](ZEDialogMgr& m, const std::shared_ptr<containers::ZEUIDialog>& d) {
                   if (d) m.closeDialogWithDialog(*d);
               }),
        method("removeDialog:", &ZEDialogMgr::removeDialog),
        method("dialogs",
               [](const ZEDialogMgr& m) {
                   auto list = m.dialogs();
                   if (!list) return platform::Value();
                   platform::Value::Array out(list->begin(), list->end());
                   return platform::Value(std::move(out));
               }),
    });
}

std::shared_ptr<ZEDialogMgr> ZEDialogMgr::defaultCenter() {
    static std::shared_ptr<ZEDialogMgr> center = std::make_shared<ZEDialogMgr>();
    return center;
}

// With the user folder "/u/7", "/u/7/etc/A.page" gets the key "/etc/a.page" and keeps its full
// path as dialog URL. A URL without "etc/" is its own dialog URL.
std::pair<std::string, std::string> ZEDialogMgr::keyAndUrl(const std::string& url) {
    if (!pageurl::containsIgnoreCase(url, "etc/")) return {platform::asciiLowercase(url), url};
    const std::string folder = ZEFileManager::defaultZeFileManager().currentUsersPath();
    const std::string rest = folder.empty() ? url : platform::replaceAll(url, folder, "");
    const std::string key = platform::asciiLowercase(rest);
    // Joining paths drops the left side when the right one is absolute, so relative_path() first
    // takes off the leading slash.
    if (!pageurl::containsIgnoreCase(rest, "http://") && !pageurl::containsIgnoreCase(rest, "https://"))
        return {key, (std::filesystem::path(folder) / std::filesystem::path(rest).relative_path())
                         .lexically_normal()
                         .string()};
    // Plain joining keeps the "//" of a web address inside the parameters.
    const bool folderSlash = folder.ends_with("/"), restSlash = rest.starts_with("/");
    // Exactly one slash must stand at the joint: one side has it, both have it and one is cut, or
    // neither has it and one is added.
    if (folderSlash != restSlash) return {key, folder + rest};
    if (folderSlash) return {key, folder + rest.substr(1)};
    return {key, folder + "/" + rest};
}

std::shared_ptr<containers::ZEUIDialog> ZEDialogMgr::createDialog(
    const std::string& url, const std::shared_ptr<platform::Object>& owner) {
    auto [key, dialogUrl] = keyAndUrl(url);
    // A repeated request leaves the entry as it is: the first owner stays, and the new one is not
    // recorded.
    if (auto it = dictDialogs_.find(key); it != dictDialogs_.end()) return it->second.dialog;
    auto dialog = std::make_shared<containers::ZEUIDialog>();
    dialog->initDialog(dialogUrl, std::nullopt);
    // shared_from_this() needs the manager itself to be held by a shared_ptr, as defaultCenter()
    // does.
    dialog->setDialogDelegate(std::static_pointer_cast<containers::ZEDialogDelegate>(
        std::static_pointer_cast<ZEDialogMgr>(shared_from_this())));
    dictDialogs_[key] = Item{key, dialogUrl, owner, owner != nullptr, dialog};
    return dialog;
}

// The argument must already have the form of a key, apart from its case; the user folder is not
// cut off here.
std::shared_ptr<containers::ZEUIDialog> ZEDialogMgr::findDialogWithUrl(const std::string& url) const {
    auto it = dictDialogs_.find(platform::asciiLowercase(url));
    return it == dictDialogs_.end() ? nullptr : it->second.dialog;
}

std::optional<std::string> ZEDialogMgr::findKey(const containers::ZEUIDialog& dialog) const {
    for (const auto& [key, item] : dictDialogs_)
        if (item.dialog.get() == &dialog) return key;
    return std::nullopt;
}

std::optional<std::vector<std::string>> ZEDialogMgr::findDialogWithOwner(
    const platform::Object* owner) const {
    std::vector<std::string> keys;
    for (const auto& [key, item] : dictDialogs_) {
        auto alive = item.owner.lock();
        // An entry created without an owner also locks to null, so it is found together with those
        // whose owner is gone.
        if (owner ? alive.get() == owner : !alive) keys.push_back(key);
    }
    if (keys.empty()) return std::nullopt;
    return keys;
}

void ZEDialogMgr::closeDialog(const std::string& key) {
    auto it = dictDialogs_.find(platform::asciiLowercase(key));
    if (it == dictDialogs_.end()) return;
    // This reference keeps the dialog alive, because closing the page can come back through
    // dialogWillClose and erase the entry, after which the iterator is no longer valid.
    auto dialog = it->second.dialog;
    if (auto page = dialog->curPage()) {
        page->close(0);
        // A page outside a window closes nothing: the entry goes all the same.
        removeDialog(key);
        return;
    }
    // With no current page there is nothing to close, so the dialog gets a return code and this
    // method does not erase the entry.
    dialog->setReturnCode(-1);
}

void ZEDialogMgr::closeDialogWithOwner(const platform::Object* owner) {
    // The keys are copies, so closeDialog may erase entries during the loop, and a key that has
    // gone meanwhile is simply not found.
    if (auto keys = findDialogWithOwner(owner))
        for (const auto& key : *keys) closeDialog(key);
}

void ZEDialogMgr::closeDialogWithDialog(const containers::ZEUIDialog& dialog) {
    if (auto key = findKey(dialog)) closeDialog(*key);
}

void ZEDialogMgr::removeDialog(const std::string& key) {
    dictDialogs_.erase(platform::asciiLowercase(key));
}

void ZEDialogMgr::dialogWillClose(containers::ZEUIDialog& dialog) {
    if (auto key = findKey(dialog)) removeDialog(*key);
}

std::optional<std::vector<std::shared_ptr<containers::ZEUIDialog>>> ZEDialogMgr::dialogs() const {
    if (dictDialogs_.empty()) return std::nullopt;
    std::vector<std::shared_ptr<containers::ZEUIDialog>> out;
    for (const auto& [key, item] : dictDialogs_) out.push_back(item.dialog);
    return out;
}

std::string ZEDialogMgr::description() const {
    std::string out = "(";
    for (const auto& [key, item] : dictDialogs_) out += "\n    \"" + key + "\",";
    // Takes off the comma after the last key; an empty table has none and prints as two brackets.
    if (!dictDialogs_.empty()) out.pop_back();
    return out + "\n)";
}

}  // namespace browser
