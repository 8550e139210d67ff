#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/layout/LayoutConstraint.h"

namespace platform {

class View;

// Options of the visual format: align every view of the line on an attribute (the numbers page files use).
enum LayoutFormatOptions : unsigned {
    kLayoutFormatAlignAllLeft = 1u << 1,
    kLayoutFormatAlignAllRight = 1u << 2,
    kLayoutFormatAlignAllTop = 1u << 3,
    kLayoutFormatAlignAllBottom = 1u << 4,
    kLayoutFormatAlignAllLeading = 1u << 5,
    kLayoutFormatAlignAllTrailing = 1u << 6,
    kLayoutFormatAlignAllCenterX = 1u << 9,
    kLayoutFormatAlignAllCenterY = 1u << 10,
    kLayoutFormatAlignAllLastBaseline = 1u << 11,
    kLayoutFormatAlignmentMask = 0xFFFF,
};

// The option a page file or script names ("NSLayoutFormatAlignAllTop", compared exactly); 0 for others.
unsigned layoutFormatOptionNamed(std::string_view name);

// Spacing of a bare "-": between siblings, and between a view and its superview's edge.
constexpr double kLayoutStandardSiblingSpacing = 8;
constexpr double kLayoutStandardSuperviewSpacing = 20;

using LayoutViews = std::map<std::string, std::shared_ptr<View>>;
using LayoutMetrics = std::map<std::string, double>;

// The visual format language, e.g. "H:|-[name(>=100@750)]-(8)-[other(==name)]-|":
//   orientation "H:" or "V:" (horizontal when left out); "|" the superview's edge; "[name(predicates)]"
//   a view; between them nothing (touching), "-" (standard spacing) or "-predicates-".
//   A predicate list is one number or metric, or "(p, p, ...)" with p = [==|<=|>=](number|metric|view)[@priority].
// Returns the constraints, or none with a reason in *error for a format that does not parse or names a
// view missing from `views`; nothing is installed here.
LayoutConstraints constraintsWithVisualFormat(const std::string& format, unsigned options,
                                              const LayoutMetrics& metrics, const LayoutViews& views,
                                              std::string* error = nullptr);

}  // namespace platform
