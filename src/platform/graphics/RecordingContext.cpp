/*
 * Turns drawing calls into a list of DrawCall records without producing a pixel. RecordingContext
 * hands a Recorder to GraphicsContext as its backend, and the Recorder keeps a stack of transforms
 * and clips. Drawing methods go through record, which stamps the call with the top of that stack,
 * the open layers' alphas and the blur state, and then add what is particular to their kind. The
 * queries at the end read the same list through a second pointer to the recorder.
 */
#include "platform/graphics/RecordingContext.h"

#include <algorithm>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/BezierPath.h"
#include "platform/graphics/Gradient.h"
#include "platform/graphics/GraphicsBackend.h"

namespace platform {

using detail::DrawState;

class RecordingContext::Recorder final : public detail::GraphicsBackend {
public:
    // The bottom state clips to the whole page and is never popped, so top() always has a state to
    // return.
    explicit Recorder(Size size) { states_.push_back({{}, Rect({0, 0}, size)}); }

    std::vector<DrawCall> calls;
    int depth = 0;

    void save() override {
        states_.push_back(states_.back());
        ++depth;
    }
    void restore() override {
        // A restore without a save leaves the bottom state alone but still lowers depth, so the
        // imbalance shows as a negative saveDepth.
        if (states_.size() > 1) states_.pop_back();
        --depth;
    }

    void concat(const AffineTransform& t) override { top().transform = t.concat(top().transform); }
    AffineTransform transform() const override { return states_.back().transform; }
    void setTransform(const AffineTransform& t) override { top().transform = t; }

    // The clip is kept as a box only: a round path clips to its bounds, and a call in a corner
    // outside the curve still counts as visible.
    void clipToPath(const BezierPath& path) override { clipToDevice(top().transform.apply(path.bounds())); }
    void clipToRects(std::span<const Rect> rects) override {
        // One box around all the rects, gaps included: rects spanning x 0 to 10 and 90 to 100 clip
        // to 0 to 100.
        Rect all;
        for (const Rect& r : rects) all = all.united(top().transform.apply(r));
        clipToDevice(all);
    }
    Rect clipBoundingBox() const override {
        // The clip is held in device coordinates, so it goes back through the inverse transform to
        // the caller's.
        return states_.back().transform.inverted().apply(states_.back().clip);
    }
    void setShouldAntialias(bool) override {}

    void fillPath(const BezierPath& path, const DrawState& state) override {
        DrawCall& c = record(DrawCall::Kind::kFill, path.bounds(), state);
        c.color = state.fill;
        c.path = path;
    }
    void fillRect(const Rect& r, const DrawState& state) override {
        record(DrawCall::Kind::kFill, r, state).color = state.fill;
    }
    void strokePath(const BezierPath& path, const DrawState& state) override {
        // A line width of 0 or less is recorded as 1. The bounds grow by half the width on each
        // side: a path from x 10 to 20 with width 4 covers 8 to 22.
        const double width = path.lineWidth() > 0 ? path.lineWidth() : 1.0;
        DrawCall& c = record(DrawCall::Kind::kStroke, path.bounds().insetBy(-width / 2, -width / 2), state);
        c.color = state.stroke;
        c.lineWidth = width;
        c.path = path;
    }
    // Alpha is set after record, so open layers do not lower a clear's alpha.
    void clearRect(const Rect& r) override { record(DrawCall::Kind::kClear, r, {}).alpha = 1; }
    void drawLinearGradient(const Gradient& g, const Point&, const Point&, bool, bool,
                            const DrawState& state) override {
        // The gradient's points are not recorded. It needs at least one colour, since front() of
        // an empty list is undefined.
        record(DrawCall::Kind::kLinearGradient, clipBoundingBox(), state).color = g.colors().front();
    }
    void drawRadialGradient(const Gradient& g, const Point&, double, const Point&, double,
                            const DrawState& state) override {
        record(DrawCall::Kind::kRadialGradient, clipBoundingBox(), state).color = g.colors().front();
    }
    void drawImage(const Image& image, const Rect& dest, const Rect&, double alpha, const DrawState& state) override {
        DrawCall& c = record(DrawCall::Kind::kImage, dest, state);
        // Multiplies what record worked out: a context alpha of 0.5 and a call alpha of 0.5 give
        // 0.25.
        c.alpha *= alpha;
        // Only the address is kept, so it may be followed only while the caller's image lives.
        c.image = &image;
    }
    void drawTextLayout(const TextLayoutRun& run, const DrawState& state) override {
        DrawCall& c = record(DrawCall::Kind::kText, Rect(run.origin, run.size), state);
        // A text's colour comes from its own attributes, not from the state's fill.
        c.color = run.attributes.foreground;
        c.text = std::string(run.text);
        c.font = run.attributes.font;
    }
    void drawGlyphRun(const GlyphRun& run, const DrawState& state) override {
        DrawCall& c = record(DrawCall::Kind::kText, run.bounds, state);
        c.color = run.color;
        c.text = std::string(run.text);
        c.font = run.font;
    }

    void drawBlurred(double, const std::function<void()>& draw) override {
        // A counter rather than a flag, so that the end of a nested blur leaves the outer one in
        // force. Calls made by draw land in the same list, marked as blurred.
        ++blurring_;
        draw();
        --blurring_;
    }
    void beginTransparencyLayer(double alpha) override { layerAlphas_.push_back(alpha); }
    void endTransparencyLayer() override {
        if (!layerAlphas_.empty()) layerAlphas_.pop_back();
    }

private:
    struct State {
        AffineTransform transform;
        Rect clip;
    };
    State& top() { return states_.back(); }
    // A clip can only shrink within a state; restore brings the wider one back.
    void clipToDevice(const Rect& r) { top().clip = top().clip.intersection(r); }

    // Appends a call and returns a reference for the caller to complete at once: the next record
    // may move the list's storage. Calls with empty deviceBounds are kept too, so that
    // clipped-away work can be seen.
    DrawCall& record(DrawCall::Kind kind, const Rect& bounds, const DrawState& state) {
        DrawCall c;
        c.kind = kind;
        c.bounds = bounds;
        c.transform = top().transform;
        c.clip = top().clip;
        // Transform first, then cut, as the clip is in device coordinates: x 0 to 20 moved by 10
        // under a clip of 0 to 25 gives 10 to 25.
        c.deviceBounds = c.transform.apply(bounds).intersection(c.clip);
        c.alpha = state.alpha;
        for (double a : layerAlphas_) c.alpha *= a;
        c.shadow = state.shadow;
        c.blurred = blurring_ > 0;
        calls.push_back(std::move(c));
        return calls.back();
    }

    std::vector<State> states_;
    std::vector<double> layerAlphas_;
    int blurring_ = 0;
};

RecordingContext::RecordingContext(Size size) : RecordingContext(new Recorder(size), size) {}

// The base class owns the recorder; recorder_ only points at it and must not be deleted here.
RecordingContext::RecordingContext(Recorder* recorder, Size size)
    : GraphicsContext(std::unique_ptr<detail::GraphicsBackend>(recorder), size), recorder_(recorder) {}

RecordingContext::~RecordingContext() = default;

// The live list, not a copy: later drawing adds to it and clear empties it.
const std::vector<DrawCall>& RecordingContext::calls() const { return recorder_->calls; }

std::vector<DrawCall> RecordingContext::calls(DrawCall::Kind kind) const {
    std::vector<DrawCall> out;
    for (const DrawCall& c : recorder_->calls)
        if (c.kind == kind) out.push_back(c);
    return out;
}

std::vector<std::string> RecordingContext::texts() const {
    std::vector<std::string> out;
    for (const DrawCall& c : recorder_->calls)
        if (c.kind == DrawCall::Kind::kText) out.push_back(c.text);
    return out;
}

// Drops the calls only; transform, clip, open layers and save depth carry on.
void RecordingContext::clear() { recorder_->calls.clear(); }

int RecordingContext::saveDepth() const { return recorder_->depth; }

}  // namespace platform
