// Internal to the graphics service: an antialiased rasteriser for solid polylines of mitred joins and
// butt ends, writing into an image surface's pixels. Each pixel takes the exact area of the stroke
// inside it, found per pixel row from the stroke cut into one convex piece per segment (the pieces meet
// on the joins' mitre lines, so their areas add up to the stroke's); Cairo finds the same area by
// sampling fifteen sub-rows of every row across all the path's edges at once, which costs far more for
// a long zigzag line. What the pieces cannot show (a bevelled join, a turn sharper than its segments are
// long) is left to Cairo.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform::detail {

class ThinLineRaster {
  public:
    struct Pt {
        double x, y;
    };
    struct Box {
        int x0, y0, x1, y1;
    };

    // Starts a stroke of an opaque pixel into an image's pixels, drawing only inside the clip box.
    void begin(unsigned char* data, int stride, int width, int height, Box clip, uint32_t pixel) {
        data_ = data;
        stride_ = stride;
        if (pixel != pixel_ || !weighed_) {
            // The colour's part of every blend, by coverage: the same for every pixel of the stroke.
            for (uint32_t m = 0; m < 256; ++m) source_[m] = scale(spread(pixel), m);
            weighed_ = true;
        }
        pixel_ = pixel;
        width_ = width;
        height_ = height;
        dirty_ = {width, height, 0, 0};
        clip_ = {std::max(clip.x0, 0), std::max(clip.y0, 0), std::min(clip.x1, width),
                 std::min(clip.y1, height)};
        // Summed areas are kept for the pixels of the clip box only.
        span_ = std::max(clip_.x1 - clip_.x0, 0);
        for (uint32_t slot : touched_) cells_[slot] = Cell{};
        touched_.clear();
        pieces_.clear();
    }

    // Cuts one subpath (device coordinates) stroked `lineWidth` wide into its pieces; false when it needs
    // Cairo. Nothing is drawn until draw(), so a path that needs Cairo can still go there whole.
    bool addSubpath(std::vector<Pt>& p, double lineWidth, double miterLimit) {
        // Repeated points make no segment (Cairo skips them too).
        p.erase(std::unique(p.begin(), p.end(),
                            [](const Pt& a, const Pt& b) { return a.x == b.x && a.y == b.y; }),
                p.end());
        const size_t n = p.size();
        if (n < 2) return true;  // butt ends on a point draw nothing
        const double h = lineWidth / 2;
        dirs_.resize(n - 1);
        for (size_t i = 0; i + 1 < n; ++i) {
            const double dx = p[i + 1].x - p[i].x, dy = p[i + 1].y - p[i].y,
                         len = std::sqrt(dx * dx + dy * dy);
            // Far beyond any surface (or not a number): Cairo's fixed point decides what shows.
            if (!(std::fabs(p[i].x) < 1e6 && std::fabs(p[i].y) < 1e6 && std::fabs(p[i + 1].x) < 1e6 &&
                  std::fabs(p[i + 1].y) < 1e6))
                return false;
            dirs_[i] = {dx / len, dy / len};
        }
        // The left and right corner of each vertex: the ends' square corners, or where the offset lines of
        // the two segments meet (the mitre's tip and its inner corner).
        left_.resize(n);
        right_.resize(n);
        for (size_t j = 0; j < n; ++j) {
            if (j == 0 || j == n - 1) {
                const Pt d = dirs_[j == 0 ? 0 : n - 2];
                left_[j] = {p[j].x - h * d.y, p[j].y + h * d.x};
                right_[j] = {p[j].x + h * d.y, p[j].y - h * d.x};
                continue;
            }
            const Pt a = dirs_[j - 1], b = dirs_[j];
            const double dot = a.x * b.x + a.y * b.y;
            // Past the mitre limit Cairo bevels the join.
            if (!(2 <= miterLimit * miterLimit * (1 + dot)) || 1 + dot < 1e-6) return false;
            const double k = h / (1 + dot);
            const Pt m{k * (-a.y - b.y), k * (a.x + b.x)};
            left_[j] = {p[j].x + m.x, p[j].y + m.y};
            right_[j] = {p[j].x - m.x, p[j].y - m.y};
        }
        // Each segment's piece keeps its corners in order along it, or the pieces would overlap.
        for (size_t i = 0; i + 1 < n; ++i) {
            const Pt d = dirs_[i];
            auto along = [&](const Pt& q) { return (q.x - p[i].x) * d.x + (q.y - p[i].y) * d.y; };
            if (along(left_[i]) > along(left_[i + 1]) || along(right_[i]) > along(right_[i + 1]))
                return false;
        }
        for (size_t i = 0; i + 1 < n; ++i) {
            Piece piece{{right_[i], right_[i + 1], left_[i + 1], left_[i]},
                        std::fabs(dirs_[i].x) > std::fabs(dirs_[i].y),
                        {Joint{}, Joint{}}};
            if (i > 0) piece.joints[0] = joint(right_[i], left_[i], p[i], dirs_[i - 1], h);
            if (i + 2 < n) piece.joints[1] = joint(right_[i + 1], left_[i + 1], p[i + 1], dirs_[i + 1], h);
            pieces_.push_back(piece);
        }
        return true;
    }

    // Draws the pieces of all subpaths added since begin().
    void draw() {
        for (const Piece& piece : pieces_) {
            joints_[0] = piece.joints[0];
            joints_[1] = piece.joints[1];
            double x0 = piece.corners[0].x, y0 = piece.corners[0].y, x1 = x0, y1 = y0;
            for (const Pt& q : piece.corners) {
                x0 = std::min(x0, q.x);
                y0 = std::min(y0, q.y);
                x1 = std::max(x1, q.x);
                y1 = std::max(y1, q.y);
            }
            dirty_ = {std::min(dirty_.x0, std::max(clip_.x0, int(std::floor(x0)))),
                      std::min(dirty_.y0, std::max(clip_.y0, int(std::floor(y0)))),
                      std::max(dirty_.x1, std::min(clip_.x1, int(std::ceil(x1)))),
                      std::max(dirty_.y1, std::min(clip_.y1, int(std::ceil(y1))))};
            // A flat piece is swept by columns: the work follows the line's length either way.
            Pt quad[4] = {piece.corners[0], piece.corners[1], piece.corners[2], piece.corners[3]};
            if (piece.flat)
                for (Pt& q : quad) std::swap(q.x, q.y);
            piece.flat ? addConvex<true>(quad) : addConvex<false>(quad);
        }
        pieces_.clear();
    }

    // Blends the pixels whose areas were being summed; the box of all that changed, or an empty one.
    Box finish() {
        for (uint32_t slot : touched_) {
            Cell& c = cells_[slot];
            const uint32_t index = c.key - 1;
            put(clip_.x0 + int(index % uint32_t(span_)), clip_.y0 + int(index / uint32_t(span_)), c.area);
            c = Cell{};
        }
        touched_.clear();
        return dirty_;
    }

  private:
    // Where a piece meets its neighbour: the cut line between them and the neighbour's stroke band. A pixel
    // can take area from both pieces only if it meets the cut line (the pieces lie on either side of it)
    // and the neighbour's band; only such pixels have their areas summed before blending, the others are
    // blended at once.
    struct Joint {
        bool valid = false;
        double a = 0, b = 0, c = 0, reach = 0;         // the cut line a x + b y + c = 0, a² + b² = 1
        double na = 0, nb = 0, nc = 0, bandReach = 0;  // the band |na x + nb y + nc| <= half width
        Box box{};                                     // the pixels where both meet
        bool shares(double x, double y) const {
            return valid && std::fabs(a * x + b * y + c) <= reach &&
                   std::fabs(na * x + nb * y + nc) <= bandReach;
        }
    };
    static Joint joint(Pt right, Pt left, Pt vertex, Pt neighbour, double h) {
        Joint j;
        const double ux = left.x - right.x, uy = left.y - right.y, len = std::sqrt(ux * ux + uy * uy);
        if (!(len > 0)) return j;
        j.valid = true;
        j.a = -uy / len;
        j.b = ux / len;
        j.c = -(j.a * right.x + j.b * right.y);
        j.reach = (std::fabs(j.a) + std::fabs(j.b)) / 2 + 1e-9;  // a pixel's half extent across the line
        j.na = -neighbour.y;
        j.nb = neighbour.x;
        j.nc = -(j.na * vertex.x + j.nb * vertex.y);
        j.bandReach = h + (std::fabs(j.na) + std::fabs(j.nb)) / 2 + 1e-9;
        // The corners of the parallelogram both strips make, where a pixel centre can share.
        const double det = j.a * j.nb - j.b * j.na;
        if (std::fabs(det) < 1e-6) {
            j.box = {INT32_MIN / 2, INT32_MIN / 2, INT32_MAX / 2, INT32_MAX / 2};
            return j;
        }
        // One division: the box keeps a pixel's margin all round, so a corner a rounding step off finds
        // the same pixels.
        const double inverse = 1 / det;
        double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
        for (double s : {-1.0, 1.0})
            for (double t : {-1.0, 1.0}) {
                const double u = s * j.reach - j.c, v = t * j.bandReach - j.nc;
                const double x = (u * j.nb - j.b * v) * inverse, y = (j.a * v - j.na * u) * inverse;
                x0 = std::min(x0, x);
                y0 = std::min(y0, y);
                x1 = std::max(x1, x);
                y1 = std::max(y1, y);
            }
        // Pixel centres sit half a pixel in.
        j.box = {int(std::floor(x0 - 0.5)) - 1, int(std::floor(y0 - 0.5)) - 1, int(std::ceil(x1)) + 1,
                 int(std::ceil(y1)) + 1};
        return j;
    }

    // Blends the pixel at the coverage.
    void put(int x, int y, float coverage) {
        const uint32_t m = uint32_t(std::min(coverage, 1.0f) * 255.0f + 0.5f);
        if (m == 0) return;
        uint32_t* target = reinterpret_cast<uint32_t*>(data_ + ptrdiff_t(y) * stride_) + x;
        *target = m == 255 ? pixel_ : over(*target, m);
    }

    // The four channels of a pixel, each in its own 16-bit lane: bytes 0 and 2 low, 1 and 3 high.
    static uint64_t spread(uint32_t x) {
        constexpr uint32_t kPair = 0x00FF00FF;
        return uint64_t(x & kPair) | uint64_t((x >> 8) & kPair) << 32;
    }
    // x * a / 255 for each lane, rounded as pixman rounds (no lane carries into the next: 255 * 255
    // + 128 + 254 stays below 2^16).
    static uint64_t scale(uint64_t x, uint32_t a) {
        constexpr uint64_t kLanes = 0x00FF00FF00FF00FFull;
        const uint64_t t = x * a + 0x0080008000800080ull;
        return ((t + ((t >> 8) & kLanes)) >> 8) & kLanes;
    }
    // The stroke's colour at coverage m over the destination, as pixman's OVER through an alpha mask.
    uint32_t over(uint32_t dst, uint32_t m) const {
        // Each lane's sum stays within 255: the weights add up to 255.
        const uint64_t sum = source_[m] + scale(spread(dst), 255 - m);
        return uint32_t(sum) | uint32_t(sum >> 32) << 8;
    }

    // The mean over [u, v] of how much of the column from c to c + 1 lies left of the value; `inverse`
    // is 1 / (v - u), or 0 where u and v all but meet.
    static double meanCover(double u, double v, double inverse, double c) {
        // The area left of t in the unit column: 0, then t² / 2, then t - 1/2.
        auto k = [](double t) {
            const double inside = std::min(std::max(t, 0.0), 1.0);
            return inside * inside / 2 + std::max(t - 1, 0.0);
        };
        const double a = u - c, b = v - c;
        if (inverse == 0) return std::clamp((a + b) / 2, 0.0, 1.0);
        return (k(b) - k(a)) * inverse;
    }

    // meanCover(h0, h1, ih, c) - meanCover(l0, l1, il, c): the area between the left and the right edge
    // in the column. With SSE2 both edges go through the same steps side by side, as the same IEEE
    // operations (only a zero's sign may differ, which no area compares or sums differently).
    static double coverBetween(double l0, double l1, double il, double h0, double h1, double ih, double c) {
#if defined(__SSE2__)
        const __m128d zero = _mm_setzero_pd(), one = _mm_set1_pd(1), half = _mm_set1_pd(0.5);
        const __m128d column = _mm_set1_pd(c);
        const __m128d a = _mm_sub_pd(_mm_set_pd(l0, h0), column), b = _mm_sub_pd(_mm_set_pd(l1, h1), column);
        const __m128d inverse = _mm_set_pd(il, ih);
        auto k = [&](__m128d t) {
            const __m128d inside = _mm_min_pd(_mm_max_pd(t, zero), one);
            return _mm_add_pd(_mm_mul_pd(_mm_mul_pd(inside, inside), half), _mm_max_pd(_mm_sub_pd(t, one), zero));
        };
        const __m128d swept = _mm_mul_pd(_mm_sub_pd(k(b), k(a)), inverse);
        const __m128d upright = _mm_min_pd(_mm_max_pd(_mm_mul_pd(_mm_add_pd(a, b), half), zero), one);
        const __m128d flat = _mm_cmpeq_pd(inverse, zero);
        const __m128d cover = _mm_or_pd(_mm_and_pd(flat, upright), _mm_andnot_pd(flat, swept));
        return _mm_cvtsd_f64(cover) - _mm_cvtsd_f64(_mm_unpackhi_pd(cover, cover));
#else
        return meanCover(h0, h1, ih, c) - meanCover(l0, l1, il, c);
#endif
    }

    struct Piece {
        Pt corners[4];  // right start, right end, left end, left start
        bool flat;
        Joint joints[2];  // with the previous and the next piece
    };
    // Floor and ceiling of coordinates well within int (addSubpath keeps them so), without a library call.
    static int floorInt(double v) {
        const int i = int(v);
        return i - (v < i);
    }
    static int ceilInt(double v) {
        const int i = int(v);
        return i + (v > i);
    }

    struct Edge {
        double y0, y1, x0, slope;  // from y0 down to y1, x0 at y0
        double at(double y) const { return x0 + (y - y0) * slope; }
        // 1 / (the change of x over dy), or 0 where x all but stays.
        double inverse(double dy) const {
            const double change = slope * dy;
            return std::fabs(change) < 1e-9 ? 0 : 1 / change;
        }
    };

    // Adds the area of the convex quad inside each pixel (rows and columns exchanged when `swapped`).
    template <bool swapped>
    void addConvex(const Pt* q) {
        int top = 0, bottom = 0;
        for (int i = 1; i < 4; ++i) {
            if (q[i].y < q[top].y) top = i;
            if (q[i].y > q[bottom].y) bottom = i;
        }
        if (q[top].y == q[bottom].y) return;
        // The two chains from the top corner to the bottom one.
        Edge chains[2][4];
        int sizes[2] = {0, 0};
        for (int side = 0; side < 2; ++side) {
            const int step = side == 0 ? 1 : 3;
            for (int i = top; i != bottom; i = (i + step) % 4) {
                const Pt a = q[i], b = q[(i + step) % 4];
                if (b.y > a.y) chains[side][sizes[side]++] = {a.y, b.y, a.x, (b.x - a.x) / (b.y - a.y)};
            }
        }
        // Which chain is the left one: compare them halfway down.
        const double mid = (q[top].y + q[bottom].y) / 2;
        auto chainAt = [&](int side, double y) {
            for (int i = 0; i < sizes[side]; ++i)
                if (y <= chains[side][i].y1) return chains[side][i].at(y);
            return chains[side][sizes[side] - 1].at(y);
        };
        const int leftSide = chainAt(0, mid) <= chainAt(1, mid) ? 0 : 1;
        const Edge* left = chains[leftSide];
        const Edge* right = chains[1 - leftSide];
        const int nLeft = sizes[leftSide], nRight = sizes[1 - leftSide];
        // The rows where a joint may share pixels.
        bool nearJoint[2];
        int jointFrom[2], jointTo[2];
        for (int k = 0; k < 2; ++k) {
            const Box& b = joints_[k].box;
            jointFrom[k] = !joints_[k].valid ? 0 : swapped ? b.x0 : b.y0;
            jointTo[k] = !joints_[k].valid ? 0 : swapped ? b.x1 : b.y1;
        }
        const int rowLo = swapped ? clip_.x0 : clip_.y0, rowHi = swapped ? clip_.x1 : clip_.y1;
        const int colLo = swapped ? clip_.y0 : clip_.x0, colHi = swapped ? clip_.y1 : clip_.x1;
        const double yTop = q[top].y, yBottom = q[bottom].y;
        const int r0 = std::max(rowLo, floorInt(yTop)), r1 = std::min(rowHi, ceilInt(yBottom));
        // Between the second and the third corner down, each side is one edge: those rows take the
        // short way; the rows of the cuts are cut into parts at the corners.
        double ys[4] = {q[0].y, q[1].y, q[2].y, q[3].y};
        std::sort(ys, ys + 4);
        // The rows r with ys[1] <= r and r + 1 <= ys[2].
        const int fastFrom = ceilInt(ys[1]), fastTo = floorInt(ys[2]);
        // Those rows lie below every edge's start but one on each side and above its end: the edge of
        // each side is the same for all of them.
        int fl = 0, fr = 0;
        while (fl + 1 < nLeft && left[fl].y1 <= fastFrom) ++fl;
        while (fr + 1 < nRight && right[fr].y1 <= fastFrom) ++fr;
        const Edge& fastLeft = left[fl];
        const Edge& fastRight = right[fr];
        const double fastIl = fastLeft.inverse(1), fastIh = fastRight.inverse(1);
        int li = 0, ri = 0;
        for (int r = r0; r < r1; ++r) {
            for (int k = 0; k < 2; ++k)
                nearJoint[k] = unsigned(r - jointFrom[k]) < unsigned(jointTo[k] - jointFrom[k]);
            const bool shared = nearJoint[0] || nearJoint[1];
            if (r >= fastFrom && r < fastTo) {
                const double l0 = fastLeft.at(r), l1 = l0 + fastLeft.slope;
                const double h0 = fastRight.at(r), h1 = h0 + fastRight.slope;
                const int c0 = std::max(colLo, floorInt(std::min(l0, l1)));
                const int c1 = std::min(colHi, ceilInt(std::max(h0, h1)));
                if (!shared) {
                    for (int c = c0; c < c1; ++c) {
                        const double a = coverBetween(l0, l1, fastIl, h0, h1, fastIh, c);
                        if (a > 0) put(swapped ? r : c, swapped ? c : r, float(a));
                    }
                    continue;
                }
                for (int c = c0; c < c1; ++c) {
                    const double a = coverBetween(l0, l1, fastIl, h0, h1, fastIh, c);
                    if (a > 0) add(swapped ? r : c, swapped ? c : r, a, shared, nearJoint);
                }
                continue;
            }
            // The row's areas are summed over its parts between the corners, then blended or kept.
            double y = std::max(double(r), yTop);
            const double yEnd = std::min(double(r + 1), yBottom);
            struct Part {
                double dy, l0, l1, h0, h1, il, ih;
            } parts[8];
            int count = 0, from = colHi, to = colLo;
            while (y < yEnd && count < 8) {
                while (li + 1 < nLeft && left[li].y1 <= y) ++li;
                while (ri + 1 < nRight && right[ri].y1 <= y) ++ri;
                const double next = std::min({yEnd, left[li].y1, right[ri].y1});
                if (next > y) {
                    const double dy = next - y;
                    const Part part{dy,
                                    left[li].at(y),
                                    left[li].at(next),
                                    right[ri].at(y),
                                    right[ri].at(next),
                                    left[li].inverse(dy),
                                    right[ri].inverse(dy)};
                    parts[count++] = part;
                    from = std::min(from, std::max(colLo, floorInt(std::min(part.l0, part.l1))));
                    to = std::max(to, std::min(colHi, ceilInt(std::max(part.h0, part.h1))));
                }
                y = next;
            }
            if (from >= to) continue;
            if (row_.size() < size_t(to - from)) row_.resize(size_t(to - from));
            std::fill_n(row_.begin(), to - from, 0.0);
            for (int k = 0; k < count; ++k) {
                const Part& part = parts[k];
                const int c0 = std::max(from, floorInt(std::min(part.l0, part.l1)));
                const int c1 = std::min(to, ceilInt(std::max(part.h0, part.h1)));
                for (int c = c0; c < c1; ++c)
                    row_[c - from] +=
                        part.dy * coverBetween(part.l0, part.l1, part.il, part.h0, part.h1, part.ih, c);
            }
            for (int c = from; c < to; ++c)
                if (row_[c - from] > 0)
                    add(swapped ? r : c, swapped ? c : r, row_[c - from], shared, nearJoint);
        }
    }

    // A piece's area in a pixel: blended at once, or kept to be summed with the neighbour's.
    [[gnu::always_inline]] void add(int x, int y, double area, bool shared, const bool* nearJoint) {
        if (shared) {
            const double px = x + 0.5, py = y + 0.5;
            if ((nearJoint[0] && joints_[0].shares(px, py)) || (nearJoint[1] && joints_[1].shares(px, py))) {
                sharedArea(uint32_t(y - clip_.y0) * uint32_t(span_) + uint32_t(x - clip_.x0)) += float(area);
                return;
            }
        }
        put(x, y, float(area));
    }

    // The summed area of a pixel shared by two pieces, by its index in the clip box. The few such pixels
    // live in a small open-addressed table: an array over the whole clip box missed the cache at every
    // joint, a cost that grew with the load on the machine's memory.
    struct Cell {
        uint32_t key = 0;  // the index + 1; 0 is a free cell
        float area = 0;
    };
    float& sharedArea(uint32_t index) {
        if (2 * (touched_.size() + 1) > cells_.size()) grow();
        const uint32_t mask = uint32_t(cells_.size() - 1);
        for (uint32_t slot = (index * 2654435761u) >> 7 & mask;; slot = (slot + 1) & mask) {
            Cell& c = cells_[slot];
            if (c.key == index + 1) return c.area;
            if (c.key == 0) {
                c.key = index + 1;
                touched_.push_back(slot);
                return c.area;
            }
        }
    }
    void grow() {
        std::vector<Cell> old(std::max<size_t>(1024, cells_.size() * 2));
        old.swap(cells_);
        std::vector<uint32_t> slots;
        slots.swap(touched_);
        for (uint32_t slot : slots) sharedArea(old[slot].key - 1) = old[slot].area;
    }

    int width_ = 0, height_ = 0, span_ = 0;
    Box clip_{}, dirty_{};
    Joint joints_[2];
    std::vector<double> row_;
    unsigned char* data_ = nullptr;
    int stride_ = 0;
    uint32_t pixel_ = 0;
    bool weighed_ = false;
    uint64_t source_[256];  // scale(spread(pixel_), m)
    std::vector<Cell> cells_;
    std::vector<uint32_t> touched_;  // the cells in use, by slot
    std::vector<Pt> dirs_, left_, right_;
    std::vector<Piece> pieces_;
};

}  // namespace platform::detail
