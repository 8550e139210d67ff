/*
 * Builds layout constraints, passes on their changes and turns them into readable text. The
 * factory sets the items, attributes, relation and multiplier; later the constant and priority can
 * change, and their setters end in changed(), which tells the holding view if there is one. Items
 * and holder are referenced weakly, so either may be gone when it is looked up. The class is also
 * declared by property name to the object system.
 */
#include "platform/layout/LayoutConstraint.h"
#include "platform/object/ClassBuilder.h"

#include <fmt/format.h>

#include "platform/ui/View.h"

namespace platform {

HX_CLASS(LayoutConstraint) {
    c.declare({
        property("constant", &LayoutConstraint::constant, &LayoutConstraint::setConstant),
        property("priority", &LayoutConstraint::priority, &LayoutConstraint::setPriority),
        property("identifier", &LayoutConstraint::identifier, &LayoutConstraint::setIdentifier),
        property("shouldBeArchived", &LayoutConstraint::shouldBeArchived,
                 &LayoutConstraint::setShouldBeArchived),
        readonly("multiplier", &LayoutConstraint::multiplier),
        readonly("firstItem", &LayoutConstraint::firstItem),
        readonly("secondItem", &LayoutConstraint::secondItem),
        readonly("satisfied", &LayoutConstraint::isSatisfied),
    });
}

const char* layoutAttributeName(LayoutAttribute a) {
    switch (a) {
        case LayoutAttribute::kNotAnAttribute: return "notAnAttribute";
        case LayoutAttribute::kLeft: return "left";
        case LayoutAttribute::kRight: return "right";
        case LayoutAttribute::kTop: return "top";
        case LayoutAttribute::kBottom: return "bottom";
        case LayoutAttribute::kLeading: return "leading";
        case LayoutAttribute::kTrailing: return "trailing";
        case LayoutAttribute::kWidth: return "width";
        case LayoutAttribute::kHeight: return "height";
        case LayoutAttribute::kCenterX: return "centerX";
        case LayoutAttribute::kCenterY: return "centerY";
        case LayoutAttribute::kLastBaseline: return "lastBaseline";
    }
    // Reached only by a value outside the enum, such as an integer cast to it.
    return "notAnAttribute";
}

const char* layoutRelationName(LayoutRelation r) {
    switch (r) {
        case LayoutRelation::kLessThanOrEqual: return "lessThanOrEqual";
        case LayoutRelation::kEqual: return "equal";
        case LayoutRelation::kGreaterThanOrEqual: return "greaterThanOrEqual";
    }
    return "equal";
}

std::shared_ptr<LayoutConstraint> LayoutConstraint::constraintWithItem(const std::shared_ptr<View>& firstItem,
                                                                       LayoutAttribute firstAttribute,
                                                                       LayoutRelation relation,
                                                                       const std::shared_ptr<View>& secondItem,
                                                                       LayoutAttribute secondAttribute,
                                                                       double multiplier, double constant) {
    // One block: the count sits by the fields every layout pass reads.
    auto c = std::make_shared<LayoutConstraint>();
    c->first_ = firstItem;
    c->second_ = secondItem;
    // The plain addresses outlive the views and must not be dereferenced; they still show that an
    // item was once given after its weak reference has expired.
    c->firstAddress_ = firstItem.get();
    c->secondAddress_ = secondItem.get();
    // Needs both a view and a real attribute; otherwise the constraint is a plain constant, such
    // as width == 100. The flag stays true when the second view dies, which tells a lost item from
    // one never given.
    c->hasSecond_ = secondItem != nullptr && secondAttribute != LayoutAttribute::kNotAnAttribute;
    c->firstAttribute_ = firstAttribute;
    c->secondAttribute_ = c->hasSecond_ ? secondAttribute : LayoutAttribute::kNotAnAttribute;
    c->relation_ = relation;
    c->multiplier_ = multiplier;
    c->constant_ = constant;
    return c;
}

void LayoutConstraint::setConstant(double constant) {
    // An equal value stops here, so the holder is not told of a change that is none.
    if (constant == constant_) return;
    constant_ = constant;
    changed();
}

void LayoutConstraint::setPriority(LayoutPriority priority) {
    // Clamped to 1..1000 before comparing: 1200 on a required constraint becomes 1000 and counts
    // as no change.
    if (priority > kLayoutPriorityRequired) priority = kLayoutPriorityRequired;
    if (priority < 1) priority = 1;
    if (priority == priority_) return;
    bool wasRequired = priority_ >= kLayoutPriorityRequired, isRequired = priority >= kLayoutPriorityRequired;
    // While held, 750 to 250 passes but 1000 to 750 is dropped silently, leaving the old priority.
    // Without a holder either is allowed.
    if (holder() && wasRequired != isRequired) return;
    priority_ = priority;
    changed();
}

void LayoutConstraint::changed() {
    // Without a holder nobody needs telling: the new values are read when the constraint is
    // installed.
    if (auto h = holder()) h->constraintDidChange(*this);
}

std::string LayoutConstraint::description() const {
    auto name = [](const std::shared_ptr<View>& v) {
        // An item that was never given and one that has died both print as nil.
        return v ? fmt::format("{}:{}", v->className(), static_cast<const void*>(v.get())) : std::string("nil");
    };
    std::string rel = relation_ == LayoutRelation::kEqual ? "==" : relation_ == LayoutRelation::kLessThanOrEqual ? "<=" : ">=";
    std::string s = fmt::format("{}.{} {} ", name(firstItem()), layoutAttributeName(firstAttribute_), rel);
    if (hasSecond_) {
        s += fmt::format("{}.{}", name(secondItem()), layoutAttributeName(secondAttribute_));
        if (multiplier_ != 1) s += fmt::format(" * {}", multiplier_);
        // The sign is printed apart from the size, so a multiplier of 1.5 and a constant of -8.5
        // end in "* 1.5 - 8.5"; a multiplier of 1 and a constant of 0 are left out.
        if (constant_ != 0) s += fmt::format(" {} {}", constant_ < 0 ? '-' : '+', std::abs(constant_));
    } else {
        // With no second item the constant is the whole right side, so it is printed even when 0.
        s += fmt::format("{}", constant_);
    }
    if (priority_ < kLayoutPriorityRequired) s += fmt::format(" @{}", priority_);
    return s;
}

}  // namespace platform
