/*
 * Reads a one-line description of views in a row and turns it into layout constraints. Parsing
 * comes first: a recursive-descent reader moves one cursor through the text and fills a list of
 * elements and a list of the connections between neighbours. Only after the whole line has been
 * read are constraints made from those lists, sizes first, then spacings, then alignments. Any
 * failure is thrown as an exception and caught in one place, so the caller gets either the
 * complete set or an empty one with a message. A separate lookup maps option names to the bits
 * that choose the alignments.
 */
#include "platform/layout/VisualFormat.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/ui/View.h"

namespace platform {

namespace {

// A default-constructed value means "equal to 0, required", and the code below relies on that for
// views that touch. When view is set, constant stays 0.
struct Predicate {
    LayoutRelation relation = LayoutRelation::kEqual;
    double constant = 0;
    std::shared_ptr<View> view;  // "(==other)": relative to another view's size
    LayoutPriority priority = kLayoutPriorityRequired;
};

// One of three cases: not present (the ends touch), standard, or present with explicit predicates.
struct Connection {
    bool present = false;   // whether anything links the two ends
    bool standard = false;  // a bare "-"
    std::vector<Predicate> predicates;
};

// An empty size list means no parentheses were given, so the view gets no size constraint from its
// own brackets.
struct Element {
    std::shared_ptr<View> view;  // null: the superview edge
    std::vector<Predicate> size;
};

// The reading methods skip leading white space themselves, so "| - [a]" reads like "|-[a]". The
// accept methods report a mismatch by returning false, while expect and the methods that need a
// token throw through fail().
class Parser {
  public:
    Parser(const std::string& text, const LayoutMetrics& metrics, const LayoutViews& views)
        : s_(text), metrics_(metrics), views_(views) {}

    // The position is where the cursor stands now, which may be past the culprit: for an unknown
    // view in "[foo]" the name has already been consumed, so it reports 4, not 1.
    [[noreturn]] void fail(const std::string& what) {
        throw std::runtime_error(what + " at position " + std::to_string(pos_) + " of \"" + s_ + "\"");
    }
    bool atEnd() {
        skipSpace();
        return pos_ >= s_.size();
    }
    void skipSpace() {
        while (pos_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[pos_]))) ++pos_;
    }
    bool peek(char c) {
        skipSpace();
        return pos_ < s_.size() && s_[pos_] == c;
    }
    bool accept(char c) {
        if (!peek(c)) return false;
        ++pos_;
        return true;
    }
    void expect(char c) {
        if (!accept(c)) fail(std::string("expected '") + c + "'");
    }
    // A match is a plain prefix test. Near the end of the text compare() sees fewer than n
    // characters and reports a difference, so there is no separate length check. On a mismatch
    // only white space has been consumed.
    bool acceptText(const char* t) {
        skipSpace();
        size_t n = std::char_traits<char>::length(t);
        if (s_.compare(pos_, n, t) != 0) return false;
        pos_ += n;
        return true;
    }
    std::string identifier() {
        skipSpace();
        size_t start = pos_;
        // Bytes from 0x80 up count as letters, so names in UTF-8 are read whole. The casts matter
        // because isalnum() is undefined for negative char values.
        while (pos_ < s_.size() && (std::isalnum(static_cast<unsigned char>(s_[pos_])) || s_[pos_] == '_' ||
                                    static_cast<unsigned char>(s_[pos_]) >= 0x80))
            ++pos_;
        if (start == pos_) fail("expected a name");
        if (std::isdigit(static_cast<unsigned char>(s_[start]))) fail("a name cannot start with a digit");
        return s_.substr(start, pos_ - start);
    }
    std::optional<double> number() {
        skipSpace();
        const char* begin = s_.c_str() + pos_;
        // The first character is checked because strtod also accepts words: without this, a metric
        // called "info" would be read as infinity followed by "o".
        if (!(std::isdigit(static_cast<unsigned char>(*begin)) || *begin == '-' || *begin == '+' ||
              *begin == '.'))
            return std::nullopt;
        char* end = nullptr;
        double v = std::strtod(begin, &end);
        // A lone sign, as in "-foo", is not a number. The cursor has not moved, so the caller can
        // still try a name.
        if (end == begin) return std::nullopt;
        pos_ += end - begin;
        // "2E750", "-inf" or "+nan" would turn every frame the solver touches into NaN.
        if (!std::isfinite(v)) fail("not a finite number");
        return v;
    }
    // A number or a metric name.
    double constantOrMetric() {
        if (auto n = number()) return *n;
        std::string name = identifier();
        auto it = metrics_.find(name);
        if (it == metrics_.end()) fail("unknown metric \"" + name + "\"");
        return it->second;
    }
    std::shared_ptr<View> viewNamed(const std::string& name) {
        auto it = views_.find(name);
        // Null entries are refused like missing ones, because a null view in an Element stands for
        // the superview edge.
        if (it == views_.end() || !it->second) fail("no view named \"" + name + "\"");
        return it->second;
    }

    Predicate predicate(bool allowViews) {
        Predicate p;
        if (acceptText("=="))
            p.relation = LayoutRelation::kEqual;
        else if (acceptText("<="))
            p.relation = LayoutRelation::kLessThanOrEqual;
        else if (acceptText(">="))
            p.relation = LayoutRelation::kGreaterThanOrEqual;
        if (auto n = number()) {
            p.constant = *n;
        } else {
            std::string name = identifier();
            // Metrics are looked up before views, so a name present in both maps is taken as the
            // metric.
            if (auto m = metrics_.find(name); m != metrics_.end())
                p.constant = m->second;
            else if (allowViews)
                p.view = viewNamed(name);
            else
                fail("unknown metric \"" + name + "\"");
        }
        if (accept('@')) {
            const double priority = constantOrMetric();
            // Written as a negated range so that NaN, which a metric may hold, fails too: every
            // comparison with NaN is false.
            if (!(priority >= 1 && priority <= kLayoutPriorityRequired))
                fail("a priority is a number from 1 to 1000");
            p.priority = static_cast<LayoutPriority>(priority);
        }
        return p;
    }
    // "(p, p)" or a single number/metric.
    std::vector<Predicate> predicateList(bool allowViews) {
        std::vector<Predicate> list;
        if (accept('(')) {
            do list.push_back(predicate(allowViews));
            while (accept(','));
            expect(')');
        } else {
            // The bare form has no relation or priority: "-8-" is exactly 8 and required, while
            // "at least 8" has to be written "-(>=8)-".
            Predicate p;
            p.constant = constantOrMetric();
            list.push_back(p);
        }
        return list;
    }
    Element view() {
        expect('[');
        Element e;
        e.view = viewNamed(identifier());
        // Only peeks, since predicateList() consumes the parenthesis itself and would otherwise
        // take the bare form.
        if (peek('(')) e.size = predicateList(true);
        expect(']');
        return e;
    }
    Connection connection() {
        Connection c;
        if (!accept('-')) return c;
        c.present = true;
        // A dash directly before a view or an edge is the bare one. The bracket or bar is left for
        // the caller to read. Anything else must be a predicate list closed by a second dash, so
        // "[a]--8-[b]" gives a spacing of -8.
        if (peek('[') || peek('|')) {
            c.standard = true;
            return c;
        }
        c.predicates = predicateList(false);
        expect('-');
        return c;
    }

    // Byte offset of the next unread character; it never passes the end of the text.
    size_t pos_ = 0;

  private:
    // References, not copies: the text and both maps must outlive the parser.
    const std::string& s_;
    const LayoutMetrics& metrics_;
    const LayoutViews& views_;
};

}  // namespace

LayoutConstraints constraintsWithVisualFormat(const std::string& format, unsigned options,
                                              const LayoutMetrics& metrics, const LayoutViews& views,
                                              std::string* error) {
    LayoutConstraints out;
    try {
        Parser p(format, metrics, views);
        bool vertical = false;
        if (p.acceptText("V:"))
            vertical = true;
        else
            p.acceptText("H:");
        // Choosing the three attributes here lets the size and spacing code below serve both
        // directions.
        const LayoutAttribute lead = vertical ? LayoutAttribute::kTop : LayoutAttribute::kLeading;
        const LayoutAttribute trail = vertical ? LayoutAttribute::kBottom : LayoutAttribute::kTrailing;
        const LayoutAttribute size = vertical ? LayoutAttribute::kHeight : LayoutAttribute::kWidth;

        // Read the line: [edge] (connection view)* [connection edge].
        std::vector<Element> elements;
        std::vector<Connection> connections;  // connections[i] links elements[i] and elements[i+1]
        bool leadingEdge = p.accept('|');
        // Each connection is pushed between two elements, so there is always exactly one fewer
        // connection than elements; the spacing loop indexes i + 1 on the strength of that.
        if (leadingEdge) {
            elements.push_back({});
            connections.push_back(p.connection());
        }
        // At least one view is required, so "||" fails here and the search for a superview below
        // always finds a view to ask.
        elements.push_back(p.view());
        for (;;) {
            if (p.atEnd()) break;
            Connection c = p.connection();
            if (p.accept('|')) {
                connections.push_back(c);
                elements.push_back({});
                break;
            }
            connections.push_back(c);
            elements.push_back(p.view());
        }
        if (!p.atEnd()) p.fail("unexpected text after the superview edge");

        // The superview: of the first view, which every view of the line must share for the edges.
        std::shared_ptr<View> superview;
        for (auto& e : elements)
            if (e.view) {
                superview = e.view->superview();
                break;
            }
        // A line without edges never uses the superview, so its views may have none.
        bool usesEdge = leadingEdge || !elements.back().view;
        if (usesEdge && !superview)
            throw std::runtime_error("the edge \"|\" needs views that have a superview");

        auto make = [&](const std::shared_ptr<View>& a, LayoutAttribute aa, LayoutRelation r,
                        const std::shared_ptr<View>& b, LayoutAttribute ba, double m, double k,
                        LayoutPriority pr) {
            auto c = LayoutConstraint::constraintWithItem(a, aa, r, b, ba, m, k);
            c->setPriority(pr);
            out.push_back(c);
        };

        // Sizes, in the order the views appear.
        for (auto& e : elements) {
            if (!e.view) continue;
            for (auto& pr : e.size) {
                // "[a(==b)]" ties the size of a to that of b with factor 1 and constant 0;
                // "[a(>=100@750)]" has no second item, only the constant 100 at priority 750.
                if (pr.view)
                    make(e.view, size, pr.relation, pr.view, size, 1, pr.constant, pr.priority);
                else
                    make(e.view, size, pr.relation, nullptr, LayoutAttribute::kNotAnAttribute, 1, pr.constant,
                         pr.priority);
            }
        }
        // Spacings: the later item's leading edge against the earlier one's trailing edge.
        for (size_t i = 0; i < connections.size(); ++i) {
            const Element& a = elements[i];
            const Element& b = elements[i + 1];
            const Connection& c = connections[i];
            bool edge = !a.view || !b.view;
            std::vector<Predicate> preds = c.predicates;
            if (!c.present) {
                preds = {Predicate{}};
            } else if (c.standard) {
                Predicate d;
                // "|-[a]-[b]" therefore gives 20 before a and 8 between a and b.
                d.constant = edge ? kLayoutStandardSuperviewSpacing : kLayoutStandardSiblingSpacing;
                preds = {d};
            }
            // The item further along the line comes first, so a positive constant is a gap and
            // ">=" means at least that gap. With "[a]-8-[b]" and a ending at 100, b starts at 108.
            // Both ends cannot be edges, since a view always stands between them.
            for (auto& pr : preds) {
                if (!a.view)  // |-x-[b]
                    make(b.view, lead, pr.relation, superview, lead, 1, pr.constant, pr.priority);
                else if (!b.view)  // [a]-x-|
                    make(superview, trail, pr.relation, a.view, trail, 1, pr.constant, pr.priority);
                else
                    make(b.view, lead, pr.relation, a.view, trail, 1, pr.constant, pr.priority);
            }
        }
        // Alignment of every view of the line with the first one.
        static const std::pair<unsigned, LayoutAttribute> kAlign[] = {
            {kLayoutFormatAlignAllLeft, LayoutAttribute::kLeft},
            {kLayoutFormatAlignAllRight, LayoutAttribute::kRight},
            {kLayoutFormatAlignAllTop, LayoutAttribute::kTop},
            {kLayoutFormatAlignAllBottom, LayoutAttribute::kBottom},
            {kLayoutFormatAlignAllLeading, LayoutAttribute::kLeading},
            {kLayoutFormatAlignAllTrailing, LayoutAttribute::kTrailing},
            {kLayoutFormatAlignAllCenterX, LayoutAttribute::kCenterX},
            {kLayoutFormatAlignAllCenterY, LayoutAttribute::kCenterY},
            {kLayoutFormatAlignAllLastBaseline, LayoutAttribute::kLastBaseline},
        };
        std::vector<std::shared_ptr<View>> line;
        for (auto& e : elements)
            if (e.view) line.push_back(e.view);
        // Several bits may be set, and each adds its own constraints; bits absent from the table
        // are ignored.
        for (auto [bit, attr] : kAlign) {
            if (!(options & bit)) continue;
            bool alongLine =
                vertical ? (attr == LayoutAttribute::kTop || attr == LayoutAttribute::kBottom ||
                            attr == LayoutAttribute::kCenterY || attr == LayoutAttribute::kLastBaseline)
                         : (attr == LayoutAttribute::kLeft || attr == LayoutAttribute::kRight ||
                            attr == LayoutAttribute::kLeading || attr == LayoutAttribute::kTrailing ||
                            attr == LayoutAttribute::kCenterX);
            // Checked before the views are paired, so even a line with a single view is refused.
            if (alongLine)
                throw std::runtime_error("an alignment along the line's own direction cannot hold");
            // Neighbours are chained: a, b, c gives a = b and b = c, which aligns all three with
            // two constraints. A single view gives none.
            for (size_t i = 1; i < line.size(); ++i)
                make(line[i - 1], attr, LayoutRelation::kEqual, line[i], attr, 1, 0, kLayoutPriorityRequired);
        }
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        // Constraints already collected are dropped, so a late failure such as a refused alignment
        // leaves no partial result.
        return {};
    }
    // Clears a message left by an earlier call, so an empty string means success.
    if (error) error->clear();
    return out;
}

unsigned layoutFormatOptionNamed(std::string_view name) {
    static constexpr std::pair<std::string_view, unsigned> kOptions[] = {
        {"NSLayoutFormatAlignAllLeft", kLayoutFormatAlignAllLeft},
        {"NSLayoutFormatAlignAllRight", kLayoutFormatAlignAllRight},
        {"NSLayoutFormatAlignAllTop", kLayoutFormatAlignAllTop},
        {"NSLayoutFormatAlignAllBottom", kLayoutFormatAlignAllBottom},
        {"NSLayoutFormatAlignAllLeading", kLayoutFormatAlignAllLeading},
        {"NSLayoutFormatAlignAllTrailing", kLayoutFormatAlignAllTrailing},
        {"NSLayoutFormatAlignAllCenterX", kLayoutFormatAlignAllCenterX},
        {"NSLayoutFormatAlignAllCenterY", kLayoutFormatAlignAllCenterY},
    };
    // None of the values in the table is 0, so a result of 0 can only mean that the name was not
    // found.
    for (const auto& [n, v] : kOptions)
        if (n == name) return v;
    return 0;
}

}  // namespace platform
