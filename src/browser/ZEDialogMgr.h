// The registry of open page dialogs, keyed by their page URL (parameters included), so that one URL
// has at most one dialog and a dialog can be found by URL, owner or itself, and closed. Page scripts
// reach it as "cdialogmgr". One in the process; main thread only.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/ZEUIDialog.h"
#include "platform/object/Object.h"

namespace browser {

class ZEDialogMgr : public platform::Object, public containers::ZEDialogDelegate {
    HX_OBJECT(platform::Object)

    struct Item {
        std::string key;
        std::string url;
        std::weak_ptr<platform::Object> owner;
        bool hadOwner = false;
        std::shared_ptr<containers::ZEUIDialog> dialog;
    };

    static std::shared_ptr<ZEDialogMgr> defaultCenter();

    // The registered dialog of the URL's key, or a new one registered under it (not shown).
    std::shared_ptr<containers::ZEUIDialog> createDialog(const std::string& url,
                                                         const std::shared_ptr<platform::Object>& owner);
    std::shared_ptr<containers::ZEUIDialog> findDialogWithUrl(const std::string& url) const;
    std::optional<std::string> findKey(const containers::ZEUIDialog& dialog) const;
    // Keys of the owner's dialogs; none for none. No owner matches entries whose owner is gone.
    std::optional<std::vector<std::string>> findDialogWithOwner(const platform::Object* owner) const;
    void closeDialog(const std::string& key);
    void closeDialogWithOwner(const platform::Object* owner);
    void closeDialogWithDialog(const containers::ZEUIDialog& dialog);
    void removeDialog(const std::string& key);
    std::optional<std::vector<std::shared_ptr<containers::ZEUIDialog>>> dialogs() const;
    std::string description() const override;

    // containers::ZEDialogDelegate
    void dialogWillClose(containers::ZEUIDialog& dialog) override;

    // The key and the dialog URL of a requested URL.
    static std::pair<std::string, std::string> keyAndUrl(const std::string& url);

  private:
    std::map<std::string, Item> dictDialogs_;
};

}  // namespace browser
