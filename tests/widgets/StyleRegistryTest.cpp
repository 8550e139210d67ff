#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "cells/ZEIconBase.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "widgets/ZEColorManager.h"
#include "widgets/ZEIconManager.h"
#include "widgets/ZEImage.h"

namespace widgets {
namespace {

using platform::Color;
using testing::InstalledResources;

std::shared_ptr<ZEWStyleSheet> registrySheetOf(const std::string& entries) {
    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText("<wsstyle>" + entries + "</wsstyle>", "case.xml", false);
    return sheet;
}

TEST(ColorManagerTest, LooksUpOverTheChainAndCachesPerSheet) {
    InstalledResources r;
    auto& colors = ZEColorManager::defaultInstance();
    r.resources->frame = registrySheetOf("<data><up_fore>#FF0000</up_fore><down_fore>#00A000</down_fore></data>");
    auto page = registrySheetOf("<data><hold_fore>#000000</hold_fore><bad>no colour</bad></data>");
    page->setParentWSS(r.resources->frame.get());
    const size_t before = colors.cachedSheetCount();

    EXPECT_FALSE(colors.colorWithObject("", "up_fore", page.get()));
    EXPECT_FALSE(colors.colorWithObject("data", "", page.get()));
    EXPECT_EQ(colors.cachedSheetCount(), before);

    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::redColor());  // from the frame
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", nullptr), Color::redColor());     // the frame itself
    EXPECT_FALSE(colors.colorWithObject("data", "bad", page.get()));
    EXPECT_FALSE(colors.colorWithObject("data", "flash_bkgnd1", page.get()));

    // Served from the cache: an entry changed behind the sheet's back is not seen.
    auto entries = page->dictionaryWSS();
    entries["data"]["hold_fore"] = "#FFFFFF";
    entries["data"]["down_fore"] = "#0000FF";
    EXPECT_EQ(colors.colorWithObject("data", "hold_fore", page.get()), Color::blackColor());
    page->setDictionaryWSS(entries);
    EXPECT_EQ(colors.colorWithObject("data", "hold_fore", page.get()), Color::blackColor());
    EXPECT_EQ(colors.colorWithObject("data", "down_fore", page.get()), Color::fromRGB255(0, 160, 0));

    // New effective names start afresh.
    page->setStyleName("black_y");
    EXPECT_EQ(colors.colorWithObject("data", "hold_fore", page.get()), Color::whiteColor());

    // After the frame reads another file, its answers come from it.
    r.resources->frame->loadFrameStyleWithFile(r.styleFile("black_y",
                                                           "<wsstyle><data><up_fore>#00FF00</up_fore>"
                                                           "</data></wsstyle>"),
                                               false);
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", nullptr), Color::greenColor());
}

TEST(ColorManagerTest, CachesEndWithTheSheetAndWithItsChanges) {
    auto& colors = ZEColorManager::defaultInstance();
    auto frame = registrySheetOf("<data><up_fore>#FF0000</up_fore></data>");
    auto page = registrySheetOf("");
    page->setParentWSS(frame.get());
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::redColor());

    // A change the sheets announce reaches the colours of every sheet below.
    frame->setWSSValue("#0000FF", "up_fore", "data");
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::blueColor());
    auto other = registrySheetOf("<data><up_fore>#00FF00</up_fore></data>");
    page->setParentWSS(other.get());
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::greenColor());

    // An ended sheet leaves no cache behind, and a later sheet (whatever its address) starts empty.
    const size_t live = colors.cachedSheetCount();
    page.reset();
    EXPECT_EQ(colors.cachedSheetCount(), live - 1);
    for (int i = 0; i < 50; ++i) {
        auto fresh = registrySheetOf("");
        EXPECT_FALSE(colors.colorWithObject("data", "up_fore", fresh.get()));
    }
    EXPECT_EQ(colors.cachedSheetCount(), live - 1);
}

// A sheet without names of its own takes its parent's: when the parent's change, the child's colours
// are looked up afresh (an entry changed behind the sheets' back shows only then), and a name of its
// own wins over the parent's.
TEST(ColorManagerTest, NamesTakenFromTheParentKeyTheChildsCache) {
    auto& colors = ZEColorManager::defaultInstance();
    auto frame = registrySheetOf("<data><up_fore>#FF0000</up_fore></data>");
    auto page = registrySheetOf("");
    page->setParentWSS(frame.get());
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::redColor());

    auto entries = frame->dictionaryWSS();
    entries["data"]["up_fore"] = "#0000FF";
    frame->setDictionaryWSS(entries);
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::redColor());
    frame->setResName("res_b");
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::blueColor());

    entries["data"]["up_fore"] = "#00FF00";
    frame->setDictionaryWSS(entries);
    frame->setStyleName("style_b");
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::greenColor());

    // The page's own name (equal to the parent's) leaves the effective names, and the cache, as they were.
    entries["data"]["up_fore"] = "#FF0000";
    frame->setDictionaryWSS(entries);
    page->setStyleName("style_b");
    EXPECT_EQ(colors.colorWithObject("data", "up_fore", page.get()), Color::greenColor());
}

// An icon class of the kind the drawn-icon library registers (the factory makes drawn icons only).
class ZEIconTestArrow : public cells::ZEIconBase {
    HX_OBJECT(cells::ZEIconBase)
    std::optional<Color> color;
    double size = 0;
};
HX_CLASS(ZEIconTestArrow) {
    c.declare({
        property("color", &ZEIconTestArrow::color),
        property("size", &ZEIconTestArrow::size),
    });
}

TEST(IconManagerTest, BuildsIconsByTypeWithTheirAttributes) {
    auto& icons = ZEIconManager::defaultInstance();
    using Attributes = std::map<std::string, std::string, std::less<>>;
    for (const char* type : {"testArrow", "ZEIconTestArrow"}) {
        auto icon = std::dynamic_pointer_cast<ZEIconTestArrow>(
            icons.registerIcon("up", Attributes{{"type", type}, {"color", "#FF0000"}, {"size", "3"}}));
        ASSERT_TRUE(icon) << type;
        EXPECT_EQ(icon->color, Color::redColor());
        EXPECT_EQ(icon->size, 3);
    }
    EXPECT_FALSE(icons.registerIcon("up", Attributes{{"type", "nosuch"}}));
    EXPECT_FALSE(icons.registerIcon("up", Attributes{{"color", "#FF0000"}}));
    EXPECT_FALSE(icons.findIcon("up"));

    auto kept = std::make_shared<ZEIconTestArrow>();
    icons.setIcon(kept, "down");
    EXPECT_EQ(icons.registerIcon("down", Attributes{{"type", "testArrow"}}), kept);
    icons.clear();
    EXPECT_FALSE(icons.findIcon("down"));
}

// A page: the nearest enclosing object with a style sheet.
class SheetPage : public platform::View {
    HX_OBJECT(platform::View)
    using View::View;
    std::shared_ptr<ZEWStyleSheet> sheet = ZEWStyleSheet::create();
};
HX_CLASS(SheetPage) {
    c.declare({
        readonly("wstylesheet", [](SheetPage& p) { return p.sheet; }),
    });
}

std::shared_ptr<platform::Image> solid(int w, int h, Color c) {
    platform::Bitmap b(w, h);
    b.fill(c);
    return platform::Image::fromBitmap(b);
}

TEST(ImageTest, LoadsByNameFromTheSettingFolderOrThePageStyle) {
    InstalledResources r;
    auto page = std::make_shared<SheetPage>(platform::Rect(0, 0, 100, 100));
    page->sheet->setResName("black");
    auto button = testing::widget("button");
    page->addSubview(button);

    auto image = std::make_shared<ZEImage>();
    image->load("logo.png", button);
    EXPECT_EQ(r.resources->lastRequest, "black/logo.png");
    EXPECT_EQ(r.resources->lastTarget, image.get());
    EXPECT_EQ(image->imageSize(), (platform::Size{16, 16}));
    EXPECT_FALSE(image->image());
    image->imageDownLoadFinished(solid(4, 4, Color::redColor()));
    EXPECT_TRUE(image->image());
    page->sheet->setResName("white");  // a reload asks the folder of the page's style now
    image->reload();
    EXPECT_EQ(r.resources->lastRequest, "white/logo.png");
    EXPECT_FALSE(image->image());
    image.reset();
    EXPECT_EQ(r.resources->lastTarget, nullptr);  // released as a delivery target

    platform::Bitmap png(30, 10);
    png.fill(Color::blueColor());
    std::filesystem::create_directories(r.dir.path() / "setting/img");
    ASSERT_TRUE(png.writePNG(r.dir.path() / "setting/img/bar.png"));
    auto local = std::make_shared<ZEImage>();
    local->setIsLocalImage(true);
    local->load("img/bar.png", button);
    ASSERT_TRUE(local->image());
    EXPECT_EQ(local->imageSize(), (platform::Size{16, 16}));
    local->load("../setting/img/bar.png", button);  // may not climb out of the folder
    EXPECT_FALSE(local->image());

    local->loadWithImage(solid(30, 10, Color::redColor()), button);
    EXPECT_EQ(local->imageSize(), (platform::Size{30, 10}));
    EXPECT_TRUE(local->isLocalImage());
}

}  // namespace
}  // namespace widgets
