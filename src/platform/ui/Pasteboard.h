#pragma once

#include <cstdint>
#include <map>
#include <memory>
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
// The text selected last (X's primary selection), pasted with the middle button.
inline constexpr const char* kPasteboardNameSelection = "primary selection";

class View;

// Typed data to hand between views. The general pasteboard's text is the system clipboard (through the
// window system), so text copied here pastes in other programs and the other way round, and the
// selection pasteboard's text is the primary selection; other types, and every type of the other
// pasteboards, stay inside the process. Main thread only.
class Pasteboard {
public:
    static Pasteboard& general();
    static Pasteboard& selection();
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

    // What lets a page's script read the clipboard: a paste the user asked for in a view (a paste
    // key there, or an item of a menu it owns chosen), for a second after, on the run loop's clock.
    static constexpr int64_t kUserPasteMs = 1000;
    static void noteUserPaste(const std::shared_ptr<View>& where);
    // True when the last such paste was in the view or in one inside it, and recent enough.
    static bool userPastedIn(const View& view);

    explicit Pasteboard(std::string name) : name_(std::move(name)) {}

private:
    bool isSystem() const { return name_ == kPasteboardNameGeneral || name_ == kPasteboardNameSelection; }
    void setSystemText(const std::optional<std::string>& text);

    std::string name_;
    std::map<std::string, std::string> items_;
    int changeCount_ = 0;
};

}  // namespace platform
