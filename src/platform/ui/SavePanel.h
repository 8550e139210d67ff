#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Panel.h"

namespace platform {

class Button;
class ScrollView;
class TextField;
class ChoiceListView;

// Our own save panel: a folder's entries (folders first, then the files of the allowed types), a name
// field and the buttons. runModal answers kModalResponseOK with URL() set, or kModalResponseCancel. A
// name must be one path component; an allowed type's extension is added when the name has none; an
// existing file is replaced only after the user agrees. Tests of callers install a responder that
// answers without showing the panel.
class SavePanel : public Panel {
public:
    static std::shared_ptr<SavePanel> savePanel();

    const std::filesystem::path& directoryURL() const { return directory_; }
    void setDirectoryURL(const std::filesystem::path& directory);
    std::string nameFieldStringValue() const;
    void setNameFieldStringValue(const std::string& name);
    // Extensions without the dot; empty allows every file.
    void setAllowedFileTypes(std::vector<std::string> types);
    const std::vector<std::string>& allowedFileTypes() const { return types_; }
    void setMessage(const std::string& message);
    void setPrompt(const std::string& prompt);
    void setCanCreateDirectories(bool on) { canCreateDirectories_ = on; }
    bool canCreateDirectories() const { return canCreateDirectories_; }

    // The chosen file after OK.
    std::filesystem::path URL() const { return urls_.empty() ? std::filesystem::path() : urls_.front(); }

    int runModal();
    void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> handler);
    using Responder = std::function<int(SavePanel&)>;
    static void setHeadlessResponder(Responder r);

    // What the panel shows and its buttons' actions (also for tests).
    const std::vector<std::filesystem::path>& entries() const { return entries_; }
    void ok();
    void cancel();
    void goUp();
    // A click on an entry: selects it; a double click opens a folder or chooses a file.
    void entryClicked(size_t index, bool twice, bool extend);
    // Why OK is refused now (empty when it is not).
    std::string lastError() const { return error_; }

protected:
    explicit SavePanel(const Rect& frame);
    void buildPanel(bool withNameField);
    void reload();
    virtual bool acceptsEntry(const std::filesystem::directory_entry& entry) const;
    virtual bool choose();  // fills urls_; false keeps the panel open
    void finish(int code);

    std::filesystem::path directory_;
    std::vector<std::string> types_;
    std::vector<std::filesystem::path> urls_;
    std::vector<size_t> selected_;
    std::shared_ptr<TextField> name_, message_, path_;
    std::shared_ptr<Button> okButton_;
    std::shared_ptr<ScrollView> scroll_;
    std::shared_ptr<ChoiceListView> browser_;
    std::vector<std::filesystem::path> entries_;
    std::vector<bool> folders_;
    bool canCreateDirectories_ = true;
    bool modal_ = false;
    std::function<void(int)> sheetHandler_;
    std::string error_;
    static Responder& responder();
};

// Our own open panel: chooses one or more existing files or folders.
class OpenPanel : public SavePanel {
public:
    static std::shared_ptr<OpenPanel> openPanel();
    void setCanChooseFiles(bool on) { chooseFiles_ = on; reload(); }
    void setCanChooseDirectories(bool on) { chooseDirectories_ = on; }
    void setAllowsMultipleSelection(bool on) { multiple_ = on; }
    bool allowsMultipleSelection() const { return multiple_; }
    const std::vector<std::filesystem::path>& URLs() const { return urls_; }

protected:
    using SavePanel::SavePanel;
    bool acceptsEntry(const std::filesystem::directory_entry& entry) const override;
    bool choose() override;

private:
    bool chooseFiles_ = true, chooseDirectories_ = false, multiple_ = false;
};

}  // namespace platform
