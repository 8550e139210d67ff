/*
 * Keeps one process-wide resources object and builds style file paths from its folders. The paths
 * go through the virtual folder getters, so an installed subclass that overrides only a folder
 * changes them too.
 */
#include "widgets/ZEStyleResources.h"

#include <fmt/format.h>

#include "platform/graphics/Image.h"

namespace widgets {

namespace {
std::shared_ptr<ZEStyleResources>& installed() {
    static std::shared_ptr<ZEStyleResources> r = std::make_shared<ZEStyleResources>();
    return r;
}
}  // namespace

std::string ZEStyleResources::settingFolderPath() const {
    std::string root = resourceFolderPath();
    // Without this test an unknown root would give "/setting", a folder at the root of the disk.
    return root.empty() ? std::string() : root + "/setting";
}

std::string ZEStyleResources::frameStyleFileForName(std::string_view styleName) const {
    return fmt::format("{}/setting/base/style/{}_wss.xml", resourceFolderPath(), styleName);
}

std::string ZEStyleResources::userFrameStyleFileForName(std::string_view styleName) const {
    const std::string folder = userStyleFolderPath();
    return folder.empty() ? std::string() : fmt::format("{}/{}_wss.xml", folder, styleName);
}

std::shared_ptr<platform::Image> ZEStyleResources::findImageFile(std::string_view, std::string_view, ZEImage&) {
    return nullptr;
}

ZEStyleResources& ZEStyleResources::current() { return *installed(); }

std::shared_ptr<ZEStyleResources> ZEStyleResources::held() { return installed(); }

void ZEStyleResources::install(std::shared_ptr<ZEStyleResources> resources) {
    // Null puts a fresh default back, so current() can dereference the result without a check.
    installed() = resources ? std::move(resources) : std::make_shared<ZEStyleResources>();
}

bool isSafeStyleName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    // Unsigned, because bytes of 0x80 and up in UTF-8 names could otherwise be negative and count
    // as control characters.
    for (unsigned char ch : name)
        if (ch == '/' || ch == '\\' || ch < 0x20) return false;
    return name.find("..") == std::string_view::npos;
}

}  // namespace widgets
