#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace platform {
class Image;
}

namespace widgets {

class ZEWStyleSheet;
class ZEImage;

// What style sheets and their registries need of the application service and the file manager,
// which live in higher layers: they install their own answers at start-up. Main thread only.
class ZEStyleResources {
  public:
    virtual ~ZEStyleResources() = default;

    // The application's resource folder; empty when none is known.
    virtual std::string resourceFolderPath() const { return {}; }
    // The "setting" folder of the resource folder.
    virtual std::string settingFolderPath() const;
    // The file of a frame style: "<resources>/setting/base/style/<name>_wss.xml".
    virtual std::string frameStyleFileForName(std::string_view styleName) const;
    // The current user's style folder, where styles the user saves go (the shipped ones are shared by
    // every account and never written); empty while nobody is logged in.
    virtual std::string userStyleFolderPath() const { return {}; }
    // The user's file of a frame style, "<user style folder>/<name>_wss.xml"; empty without a user.
    std::string userFrameStyleFileForName(std::string_view styleName) const;
    // The application frame sheet, the root of every page's chain; null before the shell made it.
    virtual std::shared_ptr<ZEWStyleSheet> frameWSStyle() const { return nullptr; }
    // A picture of a style's image folder for a widget's image. May answer a placeholder and deliver the
    // real picture later through target.imageDownLoadFinished.
    virtual std::shared_ptr<platform::Image> findImageFile(std::string_view name, std::string_view resName,
                                                           ZEImage& target);
    // The target ends: no later delivery may reach it.
    virtual void imageFileRelease(ZEImage& target) { (void)target; }

    // The installed answers (a default with no resource folder until one is installed).
    static ZEStyleResources& current();
    // The installed one itself, for a stand-in to put back.
    static std::shared_ptr<ZEStyleResources> held();
    static void install(std::shared_ptr<ZEStyleResources> resources);
};

// A style name becomes one file name in the style folder: a name that could leave it ("..", "/",
// "\\", control characters) or is empty is refused.
bool isSafeStyleName(std::string_view name);

}  // namespace widgets
