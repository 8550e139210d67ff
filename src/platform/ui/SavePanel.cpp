/*
 * Runs the save and open panels, either modally, as a sheet or as a plain window. Both factories
 * build the same controls, with a name field only for saving, and reload() fills the list from
 * directory_. entries_, folders_ and the list's rows share one order, so a row number indexes all
 * of them, and selected_ holds such numbers. OK goes through the virtual choose(), which fills
 * urls_ or returns false and leaves the panel open. Accepting and cancelling both end in finish(),
 * which closes the panel according to how it was shown.
 */
#include "platform/ui/SavePanel.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/ChoiceListView.h"
#include "platform/ui/Event.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace platform {

namespace fs = std::filesystem;

namespace {

// Compares without the dot and without regard to case, so a.PNG matches the type png. A name with
// no extension, or with a bare dot at its end, matches nothing.
bool hasType(const fs::path& path, const std::vector<std::string>& types) {
    std::string ext = path.extension().string();
    if (ext.size() < 2) return false;
    for (const std::string& t : types)
        if (strcasecmp(t.c_str(), ext.c_str() + 1) == 0) return true;
    return false;
}

}  // namespace

// The static is built on first use, so it exists whenever a caller sets it. Setting an empty
// function brings the real panel back.
SavePanel::Responder& SavePanel::responder() {
    static Responder r;
    return r;
}

void SavePanel::setHeadlessResponder(Responder r) { responder() = std::move(r); }

SavePanel::SavePanel(const Rect& frame) : Panel(frame, kWindowStyleTitled | kWindowStyleClosable | kWindowStyleResizable) {}

std::shared_ptr<SavePanel> SavePanel::savePanel() {
    std::shared_ptr<SavePanel> p(new SavePanel(Rect(0, 0, 480, 380)));
    p->finishCreation();
    p->setTitle("Save");
    p->buildPanel(true);
    return p;
}

std::shared_ptr<OpenPanel> OpenPanel::openPanel() {
    std::shared_ptr<OpenPanel> p(new OpenPanel(Rect(0, 0, 480, 380)));
    p->finishCreation();
    p->setTitle("Open");
    p->buildPanel(false);
    return p;
}

void SavePanel::buildPanel(bool withNameField) {
    setLevel(kModalPanelWindowLevel);
    setMinSize({360, 260});
    auto content = contentView();
    const double w = frame().width(), h = frame().height();
    message_ = TextField::labelWithString("");
    message_->setFrame(Rect(16, 10, w - 32, 18));
    message_->setAutoresizingMask(kViewWidthSizable);
    content->addSubview(message_);
    auto up = Button::buttonWithTitle("↑", [this](Button&) { goUp(); });
    up->setFrame(Rect(16, 34, 32, 22));
    content->addSubview(up);
    path_ = TextField::labelWithString("");
    path_->setFrame(Rect(56, 36, w - 72, 18));
    path_->setAutoresizingMask(kViewWidthSizable);
    content->addSubview(path_);
    // The space below the list holds the buttons and, when saving, the name row: at a height of
    // 380 the list ends at 286 instead of 320.
    double listBottom = h - (withNameField ? 94 : 60);
    scroll_ = std::make_shared<ScrollView>(Rect(16, 64, w - 32, listBottom - 64));
    scroll_->setAutoresizingMask(kViewWidthSizable | kViewHeightSizable);
    content->addSubview(scroll_);
    scroll_->setHasVerticalScroller(true);
    scroll_->setAutohidesScrollers(true);
    browser_ = std::make_shared<ChoiceListView>(w - 32 - Scroller::scrollerWidth());
    browser_->setAutoresizingMask(kViewWidthSizable);
    browser_->onClick = [this](size_t row, bool twice, bool extend) { entryClicked(row, twice, extend); };
    scroll_->setDocumentView(browser_);
    if (withNameField) {
        auto label = TextField::labelWithString("Name:");
        label->setFrame(Rect(16, h - 84, 50, 22));
        label->setAutoresizingMask(kViewMinYMargin);
        content->addSubview(label);
        name_ = std::make_shared<TextField>(Rect(70, h - 86, w - 86, 24));
        name_->setAutoresizingMask(kViewWidthSizable | kViewMinYMargin);
        content->addSubview(name_);
    }
    okButton_ = Button::buttonWithTitle(withNameField ? "Save" : "Open", [this](Button&) { ok(); });
    okButton_->setKeyEquivalent("\r");
    auto cancelButton = Button::buttonWithTitle("Cancel", [this](Button&) { cancel(); });
    cancelButton->setKeyEquivalent("\x1b");
    Size okSize = okButton_->intrinsicContentSize(), cancelSize = cancelButton->intrinsicContentSize();
    okButton_->setFrame(Rect(w - 16 - okSize.width, h - 44, okSize.width, okSize.height));
    cancelButton->setFrame(Rect(okButton_->frame().x() - 12 - cancelSize.width, h - 44, cancelSize.width, cancelSize.height));
    okButton_->setAutoresizingMask(kViewMinXMargin | kViewMinYMargin);
    cancelButton->setAutoresizingMask(kViewMinXMargin | kViewMinYMargin);
    content->addSubview(okButton_);
    content->addSubview(cancelButton);
    std::error_code ec;
    // This comes last because it fills path_ and browser_, which must exist by now.
    setDirectoryURL(fs::current_path(ec));
}

void SavePanel::setDirectoryURL(const fs::path& directory) {
    std::error_code ec;
    fs::path d = fs::weakly_canonical(directory, ec);
    // An unresolvable path is kept as given. The argument may refer into entries_, which reload()
    // clears, so it must not be read after that call.
    directory_ = ec ? directory : d;
    if (path_) path_->setStringValue(directory_.string());
    reload();
}

std::string SavePanel::nameFieldStringValue() const { return name_ ? name_->stringValue() : std::string(); }

void SavePanel::setNameFieldStringValue(const std::string& name) {
    if (name_) name_->setStringValue(name);
}

void SavePanel::setAllowedFileTypes(std::vector<std::string> types) {
    types_ = std::move(types);
    reload();
}

void SavePanel::setMessage(const std::string& message) {
    if (message_) message_->setStringValue(message);
}

// The button grows or shrinks from its right edge: with that edge at 464, a new width of 80 puts
// its left side at 384. The Cancel button stays where it is.
void SavePanel::setPrompt(const std::string& prompt) {
    if (!okButton_) return;
    okButton_->setTitle(prompt);
    Size s = okButton_->intrinsicContentSize();
    Rect f = okButton_->frame();
    okButton_->setFrame(Rect(f.maxX() - s.width, f.y(), s.width, s.height));
}

bool SavePanel::acceptsEntry(const fs::directory_entry& entry) const {
    std::error_code ec;
    // Folders pass whatever the allowed types are, so the user can still walk through them.
    if (entry.is_directory(ec)) return true;
    return types_.empty() || hasType(entry.path(), types_);
}

void SavePanel::reload() {
    if (!browser_) return;
    std::vector<std::pair<bool, fs::path>> found;  // folder first
    std::error_code ec;
    // An error ends the loop without a message, so an unreadable folder shows an empty or
    // shortened list.
    for (fs::directory_iterator it(directory_, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end; it.increment(ec)) {
        std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.') continue;
        if (!acceptsEntry(*it)) continue;
        std::error_code dirEc;
        found.emplace_back(it->is_directory(dirEc), it->path());
    }
    // Names are compared byte by byte, so among the files Zoo comes before apple.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first;
        return a.second.filename().string() < b.second.filename().string();
    });
    entries_.clear();
    folders_.clear();
    std::vector<std::string> names;
    for (auto& [folder, p] : found) {
        entries_.push_back(p);
        folders_.push_back(folder);
        names.push_back(p.filename().string() + (folder ? "/" : ""));
    }
    browser_->setItems(std::move(names));
    // The old row numbers would point at other entries in the new list.
    selected_.clear();
    if (scroll_) scroll_->tile();
}



void SavePanel::goUp() {
    // The root's parent path is the root itself, so the second test stops the climb there.
    if (directory_.has_parent_path() && directory_.parent_path() != directory_) setDirectoryURL(directory_.parent_path());
}

void SavePanel::entryClicked(size_t index, bool twice, bool extend) {
    if (!browser_ || index >= entries_.size()) return;
    auto* open = dynamic_cast<OpenPanel*>(this);
    // Only an open panel with multiple selection toggles the row; otherwise an extending click
    // selects that row alone, like a plain one.
    if (extend && open && open->allowsMultipleSelection()) {
        auto it = std::find(selected_.begin(), selected_.end(), index);
        if (it == selected_.end()) selected_.push_back(index);
        else selected_.erase(it);
    } else {
        selected_ = {index};
    }
    browser_->setSelectedRows(selected_);
    bool folder = folders_[index];
    if (!folder && name_) name_->setStringValue(entries_[index].filename().string());
    if (!twice) return;
    // Opening a folder reloads the list and so drops the selection made above.
    if (folder) setDirectoryURL(entries_[index]);
    else ok();
}

bool SavePanel::choose() {
    std::string name = nameFieldStringValue();
    // The name must stay inside directory_, so separators and the two dot names are refused, as is
    // an embedded null character.
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos ||
        name.find('\0') != std::string::npos) {
        error_ = "not a file name: \"" + name + "\"";
        return false;
    }
    fs::path target = directory_ / name;
    std::error_code ec;
    if (fs::is_directory(target, ec)) {  // a folder's name opens the folder
        setDirectoryURL(target);
        setNameFieldStringValue("");
        error_.clear();
        return false;
    }
    // With the type txt, notes becomes notes.txt and notes.md becomes notes.md.txt. This precedes
    // the existence check, so the question is about the file that will really be returned.
    if (!types_.empty() && !hasType(target, types_)) target += "." + types_.front();
    if (fs::exists(target, ec)) {
        Alert alert;
        alert.setMessageText("\"" + target.filename().string() + "\" already exists. Do you want to replace it?");
        alert.addButtonWithTitle("Replace");
        alert.addButtonWithTitle("Cancel");
        // Any answer but the first button, Replace, counts as a refusal and leaves the panel open
        // for another name.
        if (alert.runModal() != kAlertFirstButtonReturn) {
            error_ = "kept the existing file";
            return false;
        }
    }
    error_.clear();
    urls_ = {target};
    return true;
}

bool OpenPanel::acceptsEntry(const fs::directory_entry& entry) const {
    std::error_code ec;
    // With files switched off only folders are listed.
    if (!chooseFiles_ && !entry.is_directory(ec)) return false;
    return SavePanel::acceptsEntry(entry);
}

bool OpenPanel::choose() {
    urls_.clear();
    for (size_t i : selected_) {
        if (i >= entries_.size()) continue;
        // A selected folder is skipped unless folders may be chosen; the other selected entries
        // still count.
        if (folders_[i] && !chooseDirectories_) continue;
        urls_.push_back(entries_[i]);
    }
    // With nothing selected, a panel that may choose folders answers with the folder it is
    // showing.
    if (urls_.empty() && chooseDirectories_ && selected_.empty()) urls_.push_back(directory_);
    if (urls_.empty()) {
        error_ = "nothing chosen";
        return false;
    }
    error_.clear();
    return true;
}

void SavePanel::ok() {
    if (choose()) finish(kModalResponseOK);
}

void SavePanel::cancel() {
    // Clears earlier choices, so URL() is an empty path after cancelling.
    urls_.clear();
    finish(kModalResponseCancel);
}

// A modal run is only stopped here, since runModal() hides the panel itself. A sheet is ended by
// its parent window, which was given the handler. Only a panel shown as a plain window hides
// itself and calls sheetHandler_.
void SavePanel::finish(int code) {
    if (modal_) {
        Application::shared().stopModalWithCode(code);
        return;
    }
    if (auto parent = sheetParent()) {
        parent->endSheet(std::static_pointer_cast<Window>(shared_from_this()), code);
        return;
    }
    orderOut();
    // The handler runs from a local, so it can show the panel again and store a new handler
    // without destroying the one that is running.
    if (auto h = std::move(sheetHandler_)) h(code);
}

int SavePanel::runModal() {
    // An installed responder gives the result code directly, and no modal loop starts.
    if (auto& r = responder()) return r(*this);
    modal_ = true;
    int code = Application::shared().runModalForWindow(std::static_pointer_cast<Window>(shared_from_this()));
    modal_ = false;
    orderOut();
    return code;
}

void SavePanel::beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> handler) {
    // With a responder the handler is called before this method returns, not later.
    if (auto& r = responder()) {
        int code = r(*this);
        if (handler) handler(code);
        return;
    }
    auto self = std::static_pointer_cast<Window>(shared_from_this());
    // Without a window, or when the window already has a sheet, the panel opens as a window of its
    // own and finish() calls the handler.
    if (window && !window->attachedSheet()) {
        window->beginSheet(self, std::move(handler));
        return;
    }
    sheetHandler_ = std::move(handler);
    makeKeyAndOrderFront();
}

}  // namespace platform
