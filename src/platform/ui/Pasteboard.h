#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace platform {

// Pasteboard types (uniform type identifiers, as AppKit names them).
inline constexpr const char* kPasteboardTypeString = "public.utf8-plain-text";
inline constexpr const char* kPasteboardTypeMultipleTextSelection =
    "com.apple.cocoa.pasteboard.multiple-text-selection";
inline constexpr const char* kPasteboardTypePNG = "public.png";
inline constexpr const char* kPasteboardNameGeneral = "Apple CFPasteboard general";
inline constexpr const char* kPasteboardNameDrag = "Apple CFPasteboard drag";

// Typed data to hand between views. The general pasteboard's text is the system clipboard (through the
// window system), so text copied here pastes in other programs and the other way round; other types,
// and every type of the other pasteboards, stay inside the process. Main thread only.
class Pasteboard {
public:
    static Pasteboard& general();
    static Pasteboard& withName(const std::string& name);

    const std::string& name() const { return name_; }
    // Empties the pasteboard; returns the new change count.
    int clearContents();
    int changeCount() const { return changeCount_; }

    bool setString(const std::string& text, const std::string& type = kPasteboardTypeString);
    bool setData(const std::string& bytes, const std::string& type);
    std::optional<std::string> stringForType(const std::string& type = kPasteboardTypeString) const;
    std::optional<std::string> dataForType(const std::string& type) const { return stringForType(type); }
    std::vector<std::string> types() const;
    // The first of `types` the pasteboard holds.
    std::optional<std::string> availableTypeFromArray(const std::vector<std::string>& types) const;

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

private:
    bool isGeneral() const { return name_ == kPasteboardNameGeneral; }

    std::string name_;
    std::map<std::string, std::string> items_;
    std::optional<std::string> lastSystemText_;
    int changeCount_ = 0;
};

}  // namespace platform
