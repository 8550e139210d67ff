#include "platform/ui/Pasteboard.h"

#include <memory>

#include "platform/ui/Application.h"

namespace platform {

Pasteboard& Pasteboard::general() { return withName(kPasteboardNameGeneral); }

Pasteboard& Pasteboard::withName(const std::string& name) {
    static std::map<std::string, std::unique_ptr<Pasteboard>> boards;
    auto& p = boards[name];
    if (!p) p = std::make_unique<Pasteboard>(name);
    return *p;
}

int Pasteboard::clearContents() {
    items_.clear();
    return ++changeCount_;
}

bool Pasteboard::setString(const std::string& text, const std::string& type) {
    items_[type] = text;
    if (isGeneral() && type == kPasteboardTypeString) {
        Application::shared().backend().setClipboardText(text);
        lastSystemText_ = text;
    }
    ++changeCount_;
    return true;
}

bool Pasteboard::setData(const std::string& bytes, const std::string& type) { return setString(bytes, type); }

std::optional<std::string> Pasteboard::stringForType(const std::string& type) const {
    if (isGeneral() && type == kPasteboardTypeString) {
        // Another program may have copied since: the system's text wins over ours.
        auto system = Application::shared().backend().clipboardText();
        if (system && system != lastSystemText_) return system;
    }
    auto it = items_.find(type);
    if (it == items_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> Pasteboard::types() const {
    std::vector<std::string> out;
    for (auto& [t, v] : items_) out.push_back(t);
    if (isGeneral() && !items_.count(kPasteboardTypeString) && Application::shared().backend().clipboardText())
        out.emplace_back(std::string_view(kPasteboardTypeString));
    return out;
}

std::optional<std::string> Pasteboard::availableTypeFromArray(const std::vector<std::string>& types) const {
    auto have = this->types();
    for (auto& t : types)
        for (auto& h : have)
            if (t == h) return t;
    return std::nullopt;
}

}  // namespace platform
