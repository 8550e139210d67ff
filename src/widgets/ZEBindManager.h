// The property bindings of a page or a template view: the records, name resolution, installing and
// ending the observations. The work is in class operations over a list and the view that names are
// resolved from; a page keeps its own list and calls them, a template view owns a manager.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/object/Object.h"
#include "widgets/ZEPropertyBindInfo.h"

namespace widgets {

class ZEUIView;

class ZEBindManager : public platform::Object {
    HX_OBJECT(platform::Object)
    using List = std::vector<std::shared_ptr<ZEPropertyBindInfo>>;
    using Text = std::optional<std::string>;

    ZEBindManager() = default;
    explicit ZEBindManager(const std::shared_ptr<ZEUIView>& owner) : owner_(owner) {}
    ~ZEBindManager() override;

    // ---- class operations ----
    // The new record, the equal one already listed, or none when a text is missing.
    static std::shared_ptr<ZEPropertyBindInfo> addBindInfo(List& list, const Text& src, const Text& srcProp,
                                                           const Text& dest, const Text& destProp);
    // A template view's widget or provider of that name, else the page's; none when nothing matches.
    static std::shared_ptr<platform::Object> getObjectFromView(const std::string& name, ZEUIView* view);
    // The key path for a plain object: a widget property the widget has no value for is one of its
    // template binding values.
    static std::string addPropPrefix(const std::string& prop, const platform::Object& object);
    static void fillViewBindInfo(ZEPropertyBindInfo& info, ZEUIView* view);
    static void fillBindInfo(List& list, ZEUIView* view);
    static void fillSrcBindInfo(List& list, const std::string& name, ZEUIView* view);
    static void fillDestBindInfo(List& list, const std::string& name, ZEUIView* view);
    static void fillBindInfo(List& list, const std::string& name, ZEUIView* view);
    static void removeSrcBindInfoDelete(List& list, const std::string& name, ZEUIView* view, bool remove);
    static void removeSrcBindInfo(List& list, const std::string& name, ZEUIView* view) {
        removeSrcBindInfoDelete(list, name, view, true);
    }
    static void removeDestBindInfoDelete(List& list, const std::string& name, ZEUIView* view, bool remove);
    static void removeDestBindInfo(List& list, const std::string& name, ZEUIView* view) {
        removeDestBindInfoDelete(list, name, view, true);
    }
    static void removeBindInfo(List& list, const std::string& name, ZEUIView* view);
    static void fillChildrenBindInfo(List& list, ZEUIView* view);
    static void removeChildrenBindInfo(List& list, ZEUIView* view);
    static void unLoadBindInfoDelete(List& list, ZEUIView* view, bool remove);
    static void unLoadBindInfo(List& list, ZEUIView* view) { unLoadBindInfoDelete(list, view, true); }
    static void printBindInfos(const List& list, const void* who);

    // ---- instance operations: the own list, the owner as the view ----
    std::shared_ptr<ZEPropertyBindInfo> addBindInfo(const Text& src, const Text& srcProp, const Text& dest,
                                                    const Text& destProp) {
        return addBindInfo(bindInfos_, src, srcProp, dest, destProp);
    }
    void fillBindInfo() { fillBindInfo(bindInfos_, ownerView()); }
    void fillBindInfo(const std::string& name) { fillBindInfo(bindInfos_, name, ownerView()); }
    void fillSrcBindInfo(const std::string& name) { fillSrcBindInfo(bindInfos_, name, ownerView()); }
    void fillDestBindInfo(const std::string& name) { fillDestBindInfo(bindInfos_, name, ownerView()); }
    void fillChildrenBindInfo(ZEUIView* view) { fillChildrenBindInfo(bindInfos_, view); }
    void removeBindInfo(const std::string& name) { removeBindInfo(bindInfos_, name, ownerView()); }
    void removeSrcBindInfo(const std::string& name) { removeSrcBindInfo(bindInfos_, name, ownerView()); }
    void removeSrcBindInfoDelete(const std::string& name, bool remove) {
        removeSrcBindInfoDelete(bindInfos_, name, ownerView(), remove);
    }
    void removeDestBindInfo(const std::string& name) { removeDestBindInfo(bindInfos_, name, ownerView()); }
    void removeDestBindInfoDelete(const std::string& name, bool remove) {
        removeDestBindInfoDelete(bindInfos_, name, ownerView(), remove);
    }
    void removeChildrenBindInfo(ZEUIView* view) { removeChildrenBindInfo(bindInfos_, view); }
    void unLoadBindInfo() { unLoadBindInfoDelete(bindInfos_, ownerView(), true); }
    void unLoadBindInfoDelete(bool remove) { unLoadBindInfoDelete(bindInfos_, ownerView(), remove); }
    const List& bindInfos() const { return bindInfos_; }
    void printBindInfos() const { printBindInfos(bindInfos_, this); }
    std::shared_ptr<ZEUIView> owner() const { return owner_.lock(); }
    void setOwner(const std::shared_ptr<ZEUIView>& owner) { owner_ = owner; }

  private:
    ZEUIView* ownerView() const { return owner_.lock().get(); }

    List bindInfos_;
    std::weak_ptr<ZEUIView> owner_;
};

}  // namespace widgets
