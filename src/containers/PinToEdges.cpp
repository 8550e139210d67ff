/*
 * Fills a parent with one child by four required equalities, one for each edge. The child must be
 * in the parent before the constraints are made, since they name its superview as the other item.
 */
#include "containers/PinToEdges.h"

#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/View.h"

namespace containers {

platform::LayoutConstraints pinToEdges(platform::View& parent, const std::shared_ptr<platform::View>& child) {
    if (!child) return {};
    if (child->superview().get() != &parent) parent.addSubview(child);
    child->setTranslatesAutoresizingMaskIntoConstraints(false);
    // What "H:|[child]|" and "V:|[child]|" make, in their order, built without reading the format: every
    // page host and dialog pins its page so.
    using platform::LayoutAttribute;
    // Read back from the child because the parent comes as a plain reference, while the
    // constraints take shared pointers.
    const std::shared_ptr<platform::View> super = child->superview();
    auto equal = [](const std::shared_ptr<platform::View>& a, LayoutAttribute aa,
                    const std::shared_ptr<platform::View>& b, LayoutAttribute ba) {
        auto c = platform::LayoutConstraint::constraintWithItem(a, aa, platform::LayoutRelation::kEqual, b, ba, 1, 0);
        c->setPriority(platform::kLayoutPriorityRequired);
        return c;
    };
    // The parent comes first for trailing and bottom, as in the format's order; with a constant of
    // 0 the sides could be swapped without moving the child.
    platform::LayoutConstraints all{equal(child, LayoutAttribute::kLeading, super, LayoutAttribute::kLeading),
                                    equal(super, LayoutAttribute::kTrailing, child, LayoutAttribute::kTrailing),
                                    equal(child, LayoutAttribute::kTop, super, LayoutAttribute::kTop),
                                    equal(super, LayoutAttribute::kBottom, child, LayoutAttribute::kBottom)};
    parent.addConstraints(all);
    return all;
}

}  // namespace containers
