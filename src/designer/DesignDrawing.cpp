/*
 * Shared helpers that build text attributes, load and cache design pictures, and paint outlined
 * shapes. designImage is the one that keeps state, a cache that lives as long as the process.
 */
#include "designer/DesignDrawing.h"

#include <filesystem>
#include <map>

#include "platform/graphics/Font.h"
#include "widgets/ZEStyleResources.h"

namespace designer {

platform::TextAttributes designText(double size, const platform::Color& color, platform::TextAlignment alignment) {
    platform::TextAttributes a;
    a.font = platform::Font::fontWithName("Helvetica Neue", size);
    a.foreground = color;
    a.paragraph.alignment = alignment;
    // Text too long for its rectangle is cut off, not wrapped.
    a.paragraph.lineBreakMode = platform::LineBreakMode::kClipping;
    return a;
}

std::shared_ptr<platform::Image> designImage(const std::string& name) {
    if (name.empty()) return nullptr;
    // Read once per name: every row of every list draws them.
    static std::map<std::string, std::shared_ptr<platform::Image>> cache;
    const std::string folder = widgets::ZEStyleResources::current().settingFolderPath();
    // The folder is part of the key, so a changed setting folder doesn't return pictures of the
    // former one.
    const std::string key = folder + "\n" + name;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    std::shared_ptr<platform::Image> image;
    if (!folder.empty()) {
        const std::filesystem::path path = std::filesystem::path(folder) / "images" / "design" / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(path, ec)) image = platform::Image::fromFile(path);
    }
    // A null result is stored too, so a missing file is looked up on disk once per key.
    cache.emplace(key, image);
    return image;
}

void strokeThenFill(platform::GraphicsContext& ctx, const platform::BezierPath& path, const platform::Color& line,
                    const platform::Color& fill) {
    // Works on a copy because the line width is set on the path itself and the caller's is const.
    platform::BezierPath p = path;
    p.setLineWidth(1);
    ctx.setStrokeColor(line);
    ctx.strokePath(p);
    ctx.setFillColor(fill);
    ctx.fillPath(p);
}

}  // namespace designer
