#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/graphics/Shadow.h"

namespace platform {

// One drawing call as a RecordingContext saw it, with the state it was made in.
struct DrawCall {
    enum class Kind { kFill, kStroke, kClear, kLinearGradient, kRadialGradient, kImage, kText };
    Kind kind = Kind::kFill;
    // What the call covers in the caller's coordinates: a path's bounds, an image's destination, the box
    // of a text's lines; a gradient covers the clip.
    Rect bounds;
    // The same through the transform and cut to the clip: what may change on the page (empty: nothing).
    Rect deviceBounds;
    Rect clip;  // the clip's box in device coordinates
    AffineTransform transform;
    Color color;        // the fill or stroke colour, a text's colour, a gradient's first stop
    double alpha = 1;   // the context's alpha times the transparency layers' and the call's own
    double lineWidth = 0;
    std::optional<Shadow> shadow;
    bool blurred = false;  // drawn inside drawBlurred (a text's shadow)
    std::string text;
    std::optional<Font> font;
    const Image* image = nullptr;
    // The path of a path fill or stroke (points, line width, dashes, joins), for tests of exact shapes.
    std::optional<BezierPath> path;
};

// A context that draws nothing and keeps a list of the calls made on it, so that tests can check what a
// view drew (where, in what colour, clipped how) where pixels cannot tell: work that is clipped away,
// drawing that an opaque fill later hides, text drawn in the wrong font but the same pixels.
class RecordingContext : public GraphicsContext {
public:
    explicit RecordingContext(Size size);
    ~RecordingContext() override;

    const std::vector<DrawCall>& calls() const;
    std::vector<DrawCall> calls(DrawCall::Kind kind) const;
    // The texts drawn, in order.
    std::vector<std::string> texts() const;
    void clear();
    // Saves not yet restored (transparency layers count as saves).
    int saveDepth() const;

    class Recorder;

private:
    RecordingContext(Recorder* recorder, Size size);
    Recorder* recorder_;
};

}  // namespace platform
