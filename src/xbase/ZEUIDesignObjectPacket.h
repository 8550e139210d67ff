// The records the panel designer keeps of what it placed on a dock panel, as the query-bound views hold
// and read them: the design object (its widget, identifier and name, frame), the entry of the
// designer's objects tree, and an update x-action attached to a view.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/graphics/Geometry.h"
#include "platform/object/Object.h"

namespace platform {
class Class;
class View;
}

namespace xbase {

class XSQLDataDelegate;

class ZEUIDesignObjectPacket : public platform::Object {
    HX_OBJECT(platform::Object)

    // The designed view or cell; the record does not own it.
    std::shared_ptr<platform::Object> object() const { return object_.lock(); }
    void setObject(const std::shared_ptr<platform::Object>& object);
    // The live object and, when it is a query-bound view, that view (null otherwise). The cast is made
    // once when the object is set: routing asks this of every listed object on every send.
    std::shared_ptr<platform::Object> liveObject(XSQLDataDelegate*& delegate) const {
        auto live = object_.lock();
        delegate = live ? delegate_ : nullptr;
        return live;
    }
    std::shared_ptr<platform::View> superView() const { return superView_.lock(); }
    void setSuperView(const std::shared_ptr<platform::View>& container) { superView_ = container; }
    // True when both sit in one live container; compared without taking a reference (routing asks it
    // of every receiver).
    bool sharesSuperView(const ZEUIDesignObjectPacket& other) const {
        return !superView_.expired() && !superView_.owner_before(other.superView_) &&
               !other.superView_.owner_before(superView_);
    }

    ZEUIDesignObjectPacket() = default;
    // A record of an object made from a library entry: its classes, type and style mask.
    ZEUIDesignObjectPacket(const std::shared_ptr<platform::Object>& object, const platform::Rect& frame,
                           const platform::Class* viewClass, const platform::Class* propertyClass,
                           int64_t type, int64_t styleMask);

    // ---- edge anchors: index 0 top, 1 bottom, 2 left, 3 right in points, 4..7 the same in percent
    double getEdgeValueAtStyle(int64_t i) const { return i >= 0 && i < 8 ? edgeValue[i] : 0; }
    void setEdgeValue(double value, int64_t i) {
        if (i >= 0 && i < 8) edgeValue[i] = value;
    }
    // Whether edge i % 4 is anchored in the kind of index i (points below 4, percent from 4).
    bool getEdgeStyleMasksAtStyle(int64_t i) const;
    // Anchors edge i % 4 in the kind of index i, replacing the other kind; clearing frees the edge.
    void setEdgeStyleMasks(bool on, int64_t i);
    // Whether the edge (0..3) is anchored in either kind.
    bool isEdgeAnchored(int64_t edge) const { return edge >= 0 && edge < 4 && edgeStyle[edge] != 0; }
    // Applies the anchors to rectFrame against the container's bounds, in place; answers it. A percent
    // anchor in a container without extent counts as 0 %.
    platform::Rect calcFrameFromEdgeValue();
    // Edge value i from rectFrame and the container.
    void calcEdgeValueAtStyle(int64_t i);
    void calcEdgeValueFromFrame();
    // The bounds of the object's container (zero without one).
    platform::Rect getObjectFrame() const;
    // The container's bounds as the menu commands fill and centre in.
    platform::Rect getSuperViewBounds() const;
    // rectFrame, refreshed from a panel cell's rectangle first.
    platform::Rect getRectFrame();
    // rectPostionInMainFrame grown by one point on every side: what the canvas outlines and hits.
    platform::Rect getPositionInMainFrame() const { return rectPostionInMainFrame.insetBy(-1, -1); }

    // ---- anchor editor geometry for an editor area R (handle index as the edge anchors; other: inner)
    static platform::Rect getRectInEdge(const platform::Rect& r);
    static platform::Rect getRectResize(int64_t i, const platform::Rect& r);
    static platform::Rect getRectEditResize(int64_t i, const platform::Rect& r);
    // Toggles the anchor under a point of the editor: 0 nothing hit, 1 a handle, 2 the centre box.
    int64_t hittestInRect(const platform::Rect& r, const platform::Point& p);

    // Stores the frame, then places the object in the container.
    void setRectFrame(const platform::Rect& frame, const std::shared_ptr<platform::View>& container);
    // Places the object at its frame in the container: a view gets it as its frame, a panel cell as its
    // cell rectangle (the container, or without one the cell's owner, redraws). Answers the frame.
    platform::Rect setObjectFrame(const std::shared_ptr<platform::View>& container);

    // ---- the sub-objects of a container object (none for any other object)
    // Stores each sub-object's frame in the main view's coordinates, at every depth.
    void convertObjectsRectToMainView(const platform::View& mainView);
    // A rectangle of the main view in the coordinates of the view that holds the target sub-object;
    // a size of -1 x -1 when the target is not below this object.
    platform::Rect convertRect(const platform::Rect& rect, const platform::View& mainView,
                               const ZEUIDesignObjectPacket* target) const;
    // The front-most sub-object (deepest first) under a point of this object's container; null when
    // none. With onlyView, objects that are not views are passed by.
    std::shared_ptr<ZEUIDesignObjectPacket> getSubObjectAtPoint(const platform::Point& p,
                                                                bool onlyView) const;
    // A new sub-object of the library entry at a point of this object's container.
    std::shared_ptr<ZEUIDesignObjectPacket> addSubObject(const std::shared_ptr<platform::Object>& entry,
                                                         const platform::Point& p,
                                                         const std::shared_ptr<platform::View>& mainView,
                                                         int64_t order);

    // Made at creation from the library title and the object's order ("标签-3"); the name starts equal
    // to it and the designer may change it. Receivers are found by identifier.
    std::optional<std::string> stringObjectID;
    std::optional<std::string> stringObjectName;
    // The id of the window that owns the object (a tab record's window).
    std::optional<std::string> windowID;
    platform::Rect rectFrame;
    platform::Rect rectPostionInMainFrame;
    // What the object was made from, and how the designer edits it (null: unknown / none).
    const platform::Class* viewClass = nullptr;
    const platform::Class* propertyClass = nullptr;
    int64_t type = 0;
    int64_t styleMask = 0;
    int64_t borderMasks = 0;
    int64_t colorBorder = 0;
    // Creation order on its canvas (1, 2, ...); 0 for records not made by a canvas.
    int64_t order = 0;
    double edgeValue[8] = {};
    // Per edge 0..3: 0 free, 1 points, 2 percent.
    int64_t edgeStyle[4] = {};

  private:
    std::weak_ptr<platform::Object> object_;
    XSQLDataDelegate* delegate_ = nullptr;  // valid while object_ is alive
    std::weak_ptr<platform::View> superView_;
};

// One entry of the designer's objects tree; a dock panel lists them flat, in tree order.
class ZEUIDesignObjectsTreePacket : public platform::Object {
    HX_OBJECT(platform::Object)
    enum ImageType : int64_t { kImageGroup = 2, kImageTab = 3 };

    int64_t grade = 0;
    std::shared_ptr<ZEUIDesignObjectPacket> objectPacket;
    bool expended = false;
    int64_t subObjectsCount = 0;
    int64_t typeOfImage = 0;
    // The check mark of the tree's action-picking mode.
    int64_t flags = 0;
    // Where the objects tree laid the row out; -1 x -1 while it lies in a collapsed branch.
    platform::Rect rect{-1, -1, -1, -1};
};

// An update x-action: a ZSQL update the designer attaches to a view (a data list runs it).
class XActionSDBUpdatePacket : public platform::Object {
    HX_OBJECT(platform::Object)
    enum Operation : int64_t { kCopy = 1, kMove = 2 };

    int64_t operation = 0;
    bool isMenu = false;
    std::optional<std::string> actionName;
    std::optional<std::string> tbName;
    std::optional<std::string> sdbSentence;
};

}  // namespace xbase
