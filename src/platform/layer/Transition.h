#pragma once

#include <memory>

#include "platform/layer/Animation.h"

namespace platform {

class Image;

enum class TransitionType { kFade, kMoveIn, kPush, kReveal };
// Where the new content comes from (view coordinates: "from top" enters from the top edge).
enum class TransitionSubtype { kFromRight, kFromLeft, kFromTop, kFromBottom };

// Animates a layer between its look before and after a change. A layer that shows now enters (slides
// in from the subtype's side, or fades in); a layer that was showing when the transition was added and
// is hidden now leaves (slides out the opposite way, or fades out) and is drawn until the end. A layer
// that shows before and after (its content changed) shows both: a layer's own drawing (its draw
// handler) leaves as it looked when the transition was added, so a transition is added before the
// change it shows.
class Transition : public Animation {
public:
    static std::shared_ptr<Transition> transition(TransitionType type = TransitionType::kFade,
                                                  TransitionSubtype subtype = TransitionSubtype::kFromLeft);
    std::shared_ptr<Animation> clone() const override { return std::make_shared<Transition>(*this); }

    TransitionType type() const { return type_; }
    TransitionSubtype subtype() const { return subtype_; }
    void setType(TransitionType t) { type_ = t; }
    void setSubtype(TransitionSubtype s) { subtype_ = s; }

    // Internal: whether the layer was showing when the transition was added.
    bool wasVisible() const { return wasVisible_; }
    void setWasVisible(bool on) { wasVisible_ = on; }
    // Internal: the layer's own drawing when the transition was added, null when it has none.
    const std::shared_ptr<Image>& before() const { return before_; }
    void setBefore(std::shared_ptr<Image> image) { before_ = std::move(image); }

    Transition(TransitionType type = TransitionType::kFade, TransitionSubtype subtype = TransitionSubtype::kFromLeft)
        : type_(type), subtype_(subtype) {}

private:
    TransitionType type_;
    TransitionSubtype subtype_;
    bool wasVisible_ = true;
    std::shared_ptr<Image> before_;
};

}  // namespace platform
