#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/foundation/XMLElement.h"
#include "platform/object/Object.h"

namespace platform {
class Layer;
class View;
}  // namespace platform

namespace widgets {

// A style sheet: named style entries (attribute name -> value text) set on widgets, cells and layers
// by name exactly as if written as XML attributes. Sheets chain from a page up to the application's
// frame sheet; a lookup sees a sheet's own entries over those of its ancestors. Sheets are always
// held by shared_ptr (notification keeps the sheet alive while it calls out). Main thread only.
class ZEWStyleSheet : public platform::Object {
    HX_OBJECT(platform::Object)

    using Entry = std::map<std::string, std::string, std::less<>>;
    using Entries = std::map<std::string, Entry, std::less<>>;
    using StyleChanged = std::function<void(ZEWStyleSheet&)>;

    ZEWStyleSheet();
    ~ZEWStyleSheet() override;
    static std::shared_ptr<ZEWStyleSheet> create() { return std::make_shared<ZEWStyleSheet>(); }

    // Effective names: the own one when not empty, else the parent's, else "". The views are read in
    // place (a colour looked up compares them with its cache's) and hold while no name changes.
    std::string styleName() const { return std::string(styleNameView()); }
    std::string_view styleNameView() const;
    void setStyleName(std::optional<std::string> name) { styleName_ = std::move(name); }
    const std::optional<std::string>& ownStyleName() const { return styleName_; }
    std::string resName() const { return std::string(resNameView()); }
    std::string_view resNameView() const;
    void setResName(std::optional<std::string> name) { resName_ = std::move(name); }
    const std::optional<std::string>& ownResName() const { return resName_; }

    ZEWStyleSheet* parentWSS() const { return parent_; }
    const std::vector<ZEWStyleSheet*>& childsWSS() const { return children_; }
    const Entries& dictionaryWSS() const { return entries_; }
    void setDictionaryWSS(Entries entries) { entries_ = std::move(entries); }
    const StyleChanged& styleChanged() const { return styleChanged_; }
    void setStyleChanged(StyleChanged callback) { styleChanged_ = std::move(callback); }
    const std::vector<std::string>& wsstyleFiles() const { return files_; }
    void setWsstyleFiles(std::vector<std::string> files);
    int64_t lockCount() const { return lockCount_; }

    // Unique for the life of the process (never reused, unlike an address): what registries key
    // their caches of this sheet by.
    uint64_t sheetId() const { return sheetId_; }
    // Identity combined with the effective names; changes when either name changes.
    uint64_t hash() const;
    std::string description() const override;

    // ---- loading and saving
    // Switches to a frame style of the resource folder (nothing when it is already the own name).
    void loadFrameStyle(const std::string& styleName);
    // Reads a "*_wss.xml" file, replacing the own entries unless merging.
    void loadFrameStyleWithFile(const std::string& path, bool merge);
    // The same from XML text already in memory; `path` is what gets recorded.
    void loadFrameStyleWithText(std::string_view text, const std::string& path, bool merge);
    // Merges the entries under an element (a page's "style" element, or a file's root).
    void loadFrameStyleWithXMLNode(const platform::XMLElement& element);
    void mergeFrameStyleWithDictionary(const Entry& entry, const std::string& key);
    void clearFrameStyle();
    void setWSSValue(const std::string& value, const std::string& property, const std::string& key);
    // Writes the own entries (or the whole chain's when deep) as the frame style file of the name.
    bool saveForStyleName(const std::string& styleName, bool deep);
    static std::string saveToXml(const Entries& entries);
    Entries deepMarginStyleDic() const;

    // ---- the chain
    // Moves the sheet under another parent (none: a root) and notifies; a parent that would close a
    // loop is refused.
    void setParentWSS(ZEWStyleSheet* parent);

    // ---- notification: batched by the lock counter, parent before children
    int64_t lockStyle();
    int64_t unLockStyle();
    void styleDidChanged();

    void addWSStyleFile(const std::string& path);
    void removeWSStyleFile(const std::string& path);
    void removeAllWSStyleFile() { files_.clear(); }

    // ---- lookup over the chain
    // The entry of a key merged over the chain (nearest sheet wins per property); none when empty.
    std::optional<Entry> wssDictionaryForName(std::string_view key) const;
    // The merged style of a tag path (innermost first): "a", "b.a", "c.b.a" ... longer keys win.
    std::optional<Entry> wssDictionaryForTagPath(const std::vector<std::string>& innermostFirst) const;
    // For "toolbar.button" (outermost first); one part is a plain key.
    std::optional<Entry> wssDictionaryForStrTagPath(std::string_view path) const;

    // ---- application
    // An object's tag names, innermost first, up its views or layers until one has none.
    static std::vector<std::string> tagPathForView(const platform::Object& object);
    void setWSSForObjectWithTagPath(platform::Object* object, const std::vector<std::string>& innermostFirst) const;
    void setWSSForObjectWithStrTagPath(platform::Object* object, std::string_view path) const;
    void setWSSForObjectWithStyleTags(platform::Object* object, const std::optional<std::string>& styleTags) const;
    void setWSSForObjectWithAlias(platform::Object* object, std::string_view key) const;
    // Styles a view and every styleable view and layer below it: tag path < style tags < name, then
    // viewDidSetFrameStyle.
    void setWSSForView(platform::View* view) const;
    // Appends the layer and all layers below it, each followed by its own sublayers.
    static void collentLayer(const std::shared_ptr<platform::Layer>& layer,
                             std::vector<std::shared_ptr<platform::Layer>>& out);

  private:
    // The child list follows setParentWSS only, so it never holds a sheet that names another parent.
    void addChildStyle(ZEWStyleSheet* child);
    void removeChildStyle(ZEWStyleSheet* child);
    template <class F>
    void forEachInChain(F&& f) const;
    void readEntries(const platform::XMLElement& element);
    void readDocumentRoot(const platform::XMLElement& root, const std::string& path, bool merge);

    std::vector<ZEWStyleSheet*> children_;
    int64_t lockCount_ = 0;
    std::optional<std::string> styleName_ = std::string();
    std::optional<std::string> resName_;
    ZEWStyleSheet* parent_ = nullptr;
    Entries entries_;
    StyleChanged styleChanged_;
    std::vector<std::string> files_;
    uint64_t sheetId_;
};

// How styled objects learn that a style was set: their class's "viewDidSetFrameStyle" method, found
// once per class through the object model, so any widget class can answer it.
void callViewDidSetFrameStyle(platform::Object& object);

// A view that styles layers of its own (a layer-drawn toolbar): its layer tree is styled one level
// below the view, as if each layer were a direct child.
class ZEWStyleLayerHost {
  public:
    virtual ~ZEWStyleLayerHost() = default;
    virtual std::shared_ptr<platform::Layer> styleRootLayer() const = 0;
};

}  // namespace widgets
