#pragma once

#include <memory>
#include <string>

typedef struct _PangoFontDescription PangoFontDescription;

namespace platform {

enum class FontWeight : int {
    kThin = 100,
    kLight = 300,
    kRegular = 400,
    kMedium = 500,
    kSemibold = 600,
    kBold = 700,
    kHeavy = 900,
};

// A font: family, size in points (one point is one pixel at scale 1), weight and slant. Families the
// pages name that do not exist on Linux ("Helvetica Neue", "PingFang SC", the system font ...) map to
// installed ones; glyphs missing in a family (Chinese in a Latin font) come from the CJK font.
// Fonts are small immutable values; copies share their description and metrics.
class Font {
public:
    Font();  // the system font at 13 points
    Font(const std::string& family, double pointSize, FontWeight weight = FontWeight::kRegular,
         bool italic = false);

    static Font systemFont(double size);
    static Font boldSystemFont(double size);
    static Font monospacedFont(double size);
    // Accepts family names and PostScript-style names with a style suffix ("Helvetica-Bold",
    // "PingFangSC-Medium"). A size of 0 or less means the default size, 13.
    static Font fontWithName(const std::string& name, double size);

    // The family the page asked for, and the installed family it resolves to.
    const std::string& familyName() const;
    const std::string& resolvedFamily() const;
    double pointSize() const;
    FontWeight weight() const;
    bool isBold() const { return static_cast<int>(weight()) >= static_cast<int>(FontWeight::kSemibold); }
    bool isItalic() const;

    Font withSize(double size) const;
    Font withWeight(FontWeight weight) const;
    Font withItalic(bool italic) const;

    // Line metrics in points, as AppKit reports them: the descender is negative.
    double ascender() const;
    double descender() const;
    double leading() const;
    double lineHeight() const;  // ascender - descender + leading

    std::string description() const;
    // The name fontWithName reads back to this font: the family, with a style suffix when it is not
    // regular ("Helvetica-BoldItalic").
    std::string fontName() const;
    bool operator==(const Font& o) const;

    // Internal: the Pango description (owned by the font).
    const PangoFontDescription* pangoDescription() const;

    // The installed family a requested family maps to; unknown families are returned unchanged.
    static std::string substituteFamily(const std::string& family);

    struct Impl;

private:
    std::shared_ptr<const Impl> impl_;
};

}  // namespace platform
