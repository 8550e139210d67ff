/*
 * Keeps typed strings in named boards shared by the whole process, but hands the plain text of the
 * general and selection boards to the window backend. setString, stringForType and types make the
 * same split, so a change to it must reach all three. Separately, it records the last paste a user
 * asked for, which userPastedIn checks by age and view.
 */
#include "platform/ui/Pasteboard.h"

#include <memory>

#include "platform/RunLoop.h"
#include "platform/Text.h"
#include "platform/ui/Application.h"
#include "platform/ui/View.h"

namespace platform {

Pasteboard& Pasteboard::general() { return withName(kPasteboardNameGeneral); }

Pasteboard& Pasteboard::selection() { return withName(kPasteboardNameSelection); }

Pasteboard& Pasteboard::withName(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Pasteboard>> boards;
    // The first use of a name inserts a null slot, filled below. Boards are never erased and live
    // behind a unique_ptr, so returned references stay valid as the map grows.
    auto& p = boards[name];
    if (!p) p = std::make_unique<Pasteboard>(name);
    return *p;
}

void Pasteboard::setSystemText(const std::optional<std::string>& text) {
    WindowBackend& backend = Application::shared().backend();
    if (name_ == kPasteboardNameGeneral) backend.setClipboardText(text);
    else backend.setSelectionText(text);
}

int Pasteboard::clearContents() {
    items_.clear();
    if (isSystem()) setSystemText(std::nullopt);
    return ++changeCount_;
}

bool Pasteboard::setString(const std::string& text, const std::string& type) {
    // System text is not copied into items_, where it would go stale once another program copied
    // something.
    if (isSystem() && type == kPasteboardTypeString) setSystemText(text);
    else items_[type] = text;
    // Counts changes made through this object; a copy in another program does not raise it.
    ++changeCount_;
    return true;
}

bool Pasteboard::setData(const std::string& bytes, const std::string& type) { return setString(bytes, type); }

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    if (isSystem() && type == kPasteboardTypeString) {
        // The system's text, whoever copied it last: another program's as much as ours. It comes
        // from outside, so it reaches the views as UTF-8 without NULs.
        WindowBackend& backend = Application::shared().backend();
        auto text = name_ == kPasteboardNameGeneral ? backend.clipboardText() : backend.selectionText();
        if (text) *text = repairedUtf8(*text);
        return text;
    }
    auto it = items_.find(type);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (auto& [t, v] : items_) out.push_back(t);
    // System text has no entry in items_, so the backend is asked whether there is some.
    if (isSystem() && stringForType(kPasteboardTypeString)) out.emplace_back(std::string_view(kPasteboardTypeString));
    return out;
}

std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& types) const {
    auto have = this->types();
    // The caller's order decides: asked for PNG then string while holding both, it returns PNG.
    for (auto& t : types)
        for (auto& h : have)
            if (t == h) return t;
    return std::nullopt;
}

namespace {
struct UserPaste {
    // Weak, so the record does not keep a closed view alive; once the view is gone, userPastedIn
    // gives false.
    std::weak_ptr<View> where;
    int64_t atMs = 0;
};
UserPaste& lastUserPaste() {
    static UserPaste paste;
    return paste;
}
}  // namespace

void Pasteboard::noteUserPaste(const std::shared_ptr<View>& where) {
    if (!where) return;
    lastUserPaste() = {where, RunLoop::main().nowMs()};
}

bool Pasteboard::userPastedIn(const View& view) {
    const UserPaste& paste = lastUserPaste();
    auto where = paste.where.lock();
    // An age of exactly 1000 ms still counts; 1001 does not.
    if (!where || RunLoop::main().nowMs() - paste.atMs > kUserPasteMs) return false;
    return where.get() == &view || where->isDescendantOf(&view);
}

}  // namespace platform
