#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ui/View.h"

namespace widgets {

class ZEUIView;
class ZEWidgetTemplate;

// What every view of the system has beyond the platform's, widget or not.

// The view itself or the first view below it, depth first, whose name is exactly `name`.
std::shared_ptr<platform::View> viewWithName(platform::View& view, std::string_view name);
// The views of a tree by name, for many look-ups in one pass (a page's constraints name each of its
// views): each finds what viewWithName finds under the view it is given, without walking the tree. For a
// pass that neither adds views nor renames them; a found view's name is checked as it is now, and the
// index keeps its views alive, so a view the pass takes out of the tree is never read after it is gone.
class ViewNameIndex {
  public:
    explicit ViewNameIndex(platform::View& root);
    // As viewWithName(under, name); a view outside the indexed tree is searched the plain way.
    std::shared_ptr<platform::View> find(platform::View& under, std::string_view name) const;

  private:
    struct Place {
        std::shared_ptr<platform::View> view;
        size_t end;  // one past the view's subtree in `order_`
    };
    std::vector<Place> order_;                                 // depth first, each view before its subviews
    std::vector<std::pair<const platform::View*, size_t>> places_;  // by address
    std::vector<std::pair<size_t, size_t>> byHash_;            // (name's hash, place), ascending
};
// The view a saved-state identifier ("page3.quote---stock.list1") addresses, searched from the view
// through the pages' widget lookups.
std::shared_ptr<platform::View> viewWithSerializeId(platform::View& view, std::string_view serializeId);
// The nearest template view at or above the view, or null.
ZEWidgetTemplate* nearestTemplate(platform::View& view);
// The nearest enclosing page host, else the top of the view tree.
std::shared_ptr<platform::View> findRootView(platform::View& view);
std::shared_ptr<platform::View> viewWithNameFromRoot(platform::View& view, std::string_view name);
// Every view below this one, depth first (each subview, then all below it); the view excluded.
std::vector<std::shared_ptr<platform::View>> allSubViews(const platform::View& view);

// The name every object carries (a widget keeps its own); none when unnamed.
std::optional<std::string> viewName(const platform::View& view);

// Settings every view may carry, also as attributes: may it take the focus, the focus border the
// page host draws, may the user resize it and which sides are its handles (bits: left 1, top 2,
// right 4, bottom 8; 15 when never set).
bool canFocus(const platform::View& view);
void setCanFocus(platform::View& view, bool on);
int64_t focusBorderType(const platform::View& view);
void setFocusBorderType(platform::View& view, int64_t type);
bool canResize(const platform::View& view);
void setCanResize(platform::View& view, bool on);
std::optional<std::string> resizeBorders(const platform::View& view);
// Stores the text and the sides it names ("left, top"; "all"; "none"; unknown words change nothing).
void setResizeBorders(platform::View& view, std::optional<std::string> sides);
int64_t resizeBordersType(const platform::View& view);
void setResizeBordersType(platform::View& view, int64_t bits);

// The hooks the loader, layouters and page host call on any view: widgets override them, other views
// do nothing (viewDidSetFrameStyle redraws a visible view); focusRectForLayer is the bounds.
void viewDidLoad(platform::View& view);
void flashLayout(platform::View& view);
void viewDidSetFrameStyle(platform::View& view);
platform::Rect focusRectForLayer(const platform::View& view);

// The first child of the parent whose class is the one registered for the widget alias (or a
// subclass), searching below each child too when `deep`.
std::shared_ptr<platform::View> findChildByClassName(platform::View* parent, std::string_view alias, bool deep);

// A list of objects it does not keep alive; an entry whose object went away reads as null.
class ZEWeakMutableArray {
  public:
    size_t count() const { return items_.size(); }
    void addObject(const std::shared_ptr<platform::Object>& object) { items_.push_back({object.get(), object}); }
    // Removes every entry that refers to that very object.
    void removeObject(const platform::Object* object);
    std::shared_ptr<platform::Object> objectAtIndex(size_t index) const;

  private:
    struct Entry {
        const platform::Object* identity;
        std::weak_ptr<platform::Object> object;
    };
    std::vector<Entry> items_;
};

}  // namespace widgets
