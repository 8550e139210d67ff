// A small widget, a temporary resource folder and installed style resources for the style tests.
#pragma once

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetAppearance.h"
#include "tests/kit/StandIn.h"

namespace widgets::testing {

// Owns a folder that lives as long as the object. Pass it by reference: a copy would delete the
// folder at its own end, while the first object still uses it.
class TempDir {
  public:
    TempDir() {
        std::random_device rd;
        path_ = std::filesystem::temp_directory_path() / ("hx-style-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        // The error code form keeps a failed removal from throwing out of the destructor, which
        // would end the whole test run.
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::string write(const std::string& relative, const std::string& text) const {
        auto file = path_ / relative;
        std::filesystem::create_directories(file.parent_path());
        // The stream is a temporary, closed at the end of this statement, so the text is written
        // out before the path is returned. Binary mode keeps line ends, and so file sizes, as
        // given.
        std::ofstream(file, std::ios::binary) << text;
        return file.string();
    }

  private:
    std::filesystem::path path_;
};

// A widget with the common appearance, a text, and a count of the style notices it got.
class StyledWidget : public platform::View {
    HX_OBJECT(platform::View)
    using View::View;

    ZEWidgetAppearance& appearance() { return appearance_; }
    std::string text;
    int styleNotices = 0;
    std::shared_ptr<ZEImage> picture;

    // Paints from back to front: background, the view's own drawing, picture, text, then the
    // border over them all. Without a picture or a built text that step is left out.
    void drawRect(const platform::Rect& dirty) override {
        auto* ctx = platform::GraphicsContext::current();
        appearance_.drawBackground(*this, *ctx);
        View::drawRect(dirty);
        if (picture) picture->drawImage(bounds());
        if (auto a = appearance_.buildAttribute(text)) a->drawInRect(*ctx, bounds());
        appearance_.drawBorder(bounds(), *ctx);
    }

  private:
    ZEWidgetAppearance appearance_;
};

// A layer-drawn bar: its layer tree is styled below it.
class LayerBar : public platform::View, public ZEWStyleLayerHost {
    HX_OBJECT(platform::View)
    using View::View;
    std::shared_ptr<platform::Layer> styleRootLayer() const override { return layer(); }
};

// Resources in a temporary folder, with a frame sheet of their own.
class TestResources : public ZEStyleResources {
  public:
    explicit TestResources(std::filesystem::path root) : root_(std::move(root)) {}
    std::string resourceFolderPath() const override { return root_.string(); }
    std::string userStyleFolderPath() const override { return (root_ / "user/style").string(); }
    std::shared_ptr<ZEWStyleSheet> frameWSStyle() const override { return frame; }
    // Records what was asked and returns null, so no image is there at once; a test delivers one
    // itself through the target.
    std::shared_ptr<platform::Image> findImageFile(std::string_view name, std::string_view resName,
                                                   ZEImage& target) override {
        lastRequest = std::string(resName) + "/" + std::string(name);
        lastTarget = &target;
        return nullptr;
    }
    void imageFileRelease(ZEImage& target) override {
        // A release from some other image must not wipe the record of the latest one.
        if (lastTarget == &target) lastTarget = nullptr;
    }

    std::shared_ptr<ZEWStyleSheet> frame;
    std::string lastRequest;
    ZEImage* lastTarget = nullptr;

  private:
    std::filesystem::path root_;
};

// Stands TestResources in for the start-up's resources for one test.
struct InstalledResources {
    TempDir dir;
    std::shared_ptr<TestResources> resources = std::make_shared<TestResources>(dir.path());
    kit::StandIn<ZEStyleResources> standIn{resources};
    // Builds the path at which a sheet finds a style by name: "white" becomes
    // "setting/base/style/white_wss.xml".
    std::string styleFile(const std::string& name, const std::string& text) const {
        return dir.write("setting/base/style/" + name + "_wss.xml", text);
    }
};

std::shared_ptr<StyledWidget> widget(const char* tag, const char* name = nullptr, const char* styletags = nullptr,
                                     platform::Rect frame = {});

}  // namespace widgets::testing
