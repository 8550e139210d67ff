#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/layout/LayoutSolver.h"
#include "platform/object/Object.h"

namespace platform {

class View;

// Attributes of a view a constraint relates, numbered as page files and scripts know them.
// Leading and trailing are left and right: the terminal lays out left to right only.
enum class LayoutAttribute : int {
    kNotAnAttribute = 0,
    kLeft = 1,
    kRight = 2,
    kTop = 3,
    kBottom = 4,
    kLeading = 5,
    kTrailing = 6,
    kWidth = 7,
    kHeight = 8,
    kCenterX = 9,
    kCenterY = 10,
    kLastBaseline = 11,
};

// Priorities: 1000 must hold; lower ones are met as far as the required ones allow, higher first.
using LayoutPriority = float;
constexpr LayoutPriority kLayoutPriorityRequired = 1000;
constexpr LayoutPriority kLayoutPriorityDefaultHigh = 750;
constexpr LayoutPriority kLayoutPriorityDragThatCanResizeWindow = 510;
constexpr LayoutPriority kLayoutPriorityWindowSizeStayPut = 500;
constexpr LayoutPriority kLayoutPriorityDefaultLow = 250;
constexpr LayoutPriority kLayoutPriorityFittingSizeCompression = 50;

enum class LayoutOrientation : int { kHorizontal = 0, kVertical = 1 };

// The size of a view that has no intrinsic size on an axis.
constexpr double kViewNoIntrinsicMetric = -1;

const char* layoutAttributeName(LayoutAttribute a);
const char* layoutRelationName(LayoutRelation r);

// "firstItem.firstAttribute relation secondItem.secondAttribute * multiplier + constant", held by a
// view (the nearest common ancestor of its items, by convention). The items are referenced weakly:
// a constraint does not keep views alive, and one whose item went away is ignored.
class LayoutConstraint : public Object {
    HX_OBJECT(Object)

    static std::shared_ptr<LayoutConstraint> constraintWithItem(const std::shared_ptr<View>& firstItem,
                                                                LayoutAttribute firstAttribute,
                                                                LayoutRelation relation,
                                                                const std::shared_ptr<View>& secondItem,
                                                                LayoutAttribute secondAttribute,
                                                                double multiplier, double constant);

    std::shared_ptr<View> firstItem() const { return first_.lock(); }
    std::shared_ptr<View> secondItem() const { return second_.lock(); }
    LayoutAttribute firstAttribute() const { return firstAttribute_; }
    LayoutAttribute secondAttribute() const { return secondAttribute_; }
    LayoutRelation relation() const { return relation_; }
    double multiplier() const { return multiplier_; }
    bool hasSecondItem() const { return hasSecond_; }

    double constant() const { return constant_; }
    // Takes effect at the next layout pass, re-solving incrementally.
    void setConstant(double constant);
    LayoutPriority priority() const { return priority_; }
    // Changing between required and optional once installed is refused, as it would change the
    // system's shape; other changes re-install the constraint.
    void setPriority(LayoutPriority priority);
    bool shouldBeArchived() const { return archived_; }
    void setShouldBeArchived(bool on) { changeProperty("shouldBeArchived", archived_, on); }
    const std::string& identifier() const { return identifier_; }
    void setIdentifier(std::string id) { changeProperty("identifier", identifier_, std::move(id)); }

    // The view holding the constraint, while it holds it.
    std::shared_ptr<View> holder() const { return holder_.lock(); }
    // Whether the last layout pass could satisfy it (false: a required constraint that conflicts).
    bool isSatisfied() const { return satisfied_; }

    std::string description() const override;

    // Internal, for the layout engine.
    LayoutSolver::Handle handle() const { return reinterpret_cast<LayoutSolver::Handle>(this); }
    void setHolder(const std::shared_ptr<View>& v) { holder_ = v; }
    void setSatisfied(bool on) { satisfied_ = on; }
    // Where the items were, without taking a reference: for ordering only, the views may be gone.
    const View* firstItemAddress() const { return firstAddress_; }
    const View* secondItemAddress() const { return secondAddress_; }
    const std::weak_ptr<View>& firstItemRef() const { return first_; }
    const std::weak_ptr<View>& secondItemRef() const { return second_; }
    // Where the engine that installed it holds it: the number of that engine's list and the place in it.
    struct InstalledPlace {
        uint64_t list = 0;
        uint32_t index = 0;
    };
    InstalledPlace& installedPlace() { return installedPlace_; }
    const InstalledPlace& installedPlace() const { return installedPlace_; }

    // An empty constraint, as made by name; it constrains nothing until given items.
    LayoutConstraint() = default;

protected:

private:
    void changed();

    std::weak_ptr<View> first_, second_;
    std::weak_ptr<View> holder_;
    const View* firstAddress_ = nullptr;
    const View* secondAddress_ = nullptr;
    LayoutAttribute firstAttribute_ = LayoutAttribute::kNotAnAttribute;
    LayoutAttribute secondAttribute_ = LayoutAttribute::kNotAnAttribute;
    LayoutRelation relation_ = LayoutRelation::kEqual;
    double multiplier_ = 1;
    double constant_ = 0;
    LayoutPriority priority_ = kLayoutPriorityRequired;
    bool hasSecond_ = false;
    bool archived_ = false;
    bool satisfied_ = true;
    InstalledPlace installedPlace_;
    std::string identifier_;
};

using LayoutConstraints = std::vector<std::shared_ptr<LayoutConstraint>>;

}  // namespace platform
