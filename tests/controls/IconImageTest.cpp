// The drawn-icon button's glyphs, and the image widget's layout and drawing.
#include <gtest/gtest.h>

#include "controls/ZEUIImage.h"
#include "controls/ZEUIUserDrawIcon.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "tests/controls/ControlsTestKit.h"

namespace controls {
namespace {

using platform::Color;
using platform::DrawCall;
using platform::Rect;
using platform::Size;

// Every test starts from this button at the origin; attributes it needs differently are changed
// after the call and before recording.
std::shared_ptr<ZEUIUserDrawIcon> icon(const char* type, Size size = {40, 30}) {
    auto b = std::make_shared<ZEUIUserDrawIcon>();
    b->drawType = std::string(type);
    b->imagePosition = 1;
    b->setFrame(Rect({0, 0}, size));
    return b;
}

// The glyph's own marks: what is drawn in the foreground colour.
std::vector<DrawCall> marks(const platform::RecordingContext& rec, const Color& fore) {
    std::vector<DrawCall> out;
    // Text is left out because a title or a digit can have the same colour as the glyph's lines.
    for (const DrawCall& c : rec.calls())
        if (c.color == fore && c.kind != DrawCall::Kind::kText) out.push_back(c);
    return out;
}

TEST(DrawnIcon, EveryGlyphDrawsCentredInSixteenBySixteen) {
    const char* glyphs[] = {"USERSTOCK1", "USERSTOCK2",  "USERSTOCK3",    "USERSTOCK4",
                            "USERSTOCK5", "USERSTOCK6",  "USERSTOCK7",    "USERSTOCK8",
                            "FONTZOOMIN", "FONTZOOMOUT", "WACTHLIST_ADD", "ADDTABITEM"};
    // In 40 by 30 the square lies at (12, 7). In 10 by 10 it lies at (-3, -3): it reaches past the
    // button on all sides, as the glyph is centred and not shrunk.
    for (Size size : {Size{40, 30}, Size{10, 10}}) {
        for (const char* g : glyphs) {
            auto b = icon(g, size);
            const Color fore = *b->appearance().forecolor;
            const Rect square = b->iconSquare();
            EXPECT_EQ(square, Rect((size.width - 16) / 2, (size.height - 16) / 2, 16, 16));
            auto rec = testing::record(*b);
            const auto drawn = marks(*rec, fore);
            // Without this a glyph that draws nothing would pass, because the loop below would
            // have nothing to look at.
            ASSERT_FALSE(drawn.empty()) << g;
            for (const DrawCall& c : drawn) {
                // Calls with a path are measured by the path, the others by their own rectangle;
                // the 0.01 below allows for rounding.
                const Rect r = c.path ? c.path->bounds() : c.bounds;
                const bool inside = r.minX() >= square.minX() - 0.01 && r.maxX() <= square.maxX() + 0.01 &&
                                    r.minY() >= square.minY() - 0.01 && r.maxY() <= square.maxY() + 0.01;
                EXPECT_TRUE(inside) << g << " " << r.x() << "," << r.y() << " " << r.width() << "x"
                                    << r.height();
            }
        }
    }
}

TEST(DrawnIcon, StockFourAndFiveDifferOnlyByTheirDigit) {
    auto four = testing::record(*icon("USERSTOCK4"));
    auto five = testing::record(*icon("USERSTOCK5"));
    EXPECT_EQ(four->texts(), (std::vector<std::string>{"1"}));
    EXPECT_EQ(five->texts(), (std::vector<std::string>{"2"}));
    // The digit is drawn as text, so the number of strokes, which make up the rest, must be the
    // same.
    EXPECT_EQ(four->calls(DrawCall::Kind::kStroke).size(), five->calls(DrawCall::Kind::kStroke).size());
}

TEST(DrawnIcon, GlyphsTakeTheStateColours) {
    auto b = icon("FONTZOOMIN");
    b->setSelected(true);
    auto rec = testing::record(*b);
    EXPECT_FALSE(marks(*rec, *b->selectforecolor).empty());
    // Checks the other side too: no part of the glyph may be left in the normal colour.
    EXPECT_TRUE(marks(*rec, *b->appearance().forecolor).empty());
}

TEST(DrawnIcon, AnUnknownNameDrawsTheRestOfTheButton) {
    // The title must still appear although no glyph belongs to the name, so an unknown name does
    // not end the drawing early.
    auto b = icon("NOSUCH");
    b->imagePosition = 2;
    b->setTitle(std::string("字"));
    b->setFrame({0, 0, 60, 24});
    auto rec = testing::record(*b);
    EXPECT_TRUE(marks(*rec, *b->appearance().forecolor).empty());
    EXPECT_EQ(rec->texts(), (std::vector<std::string>{"字"}));
}

TEST(DrawnIcon, SizedFortyWideInAToolbarOnly) {
    auto bar = std::make_shared<testing::FakeToolBar>();
    bar->setFrame({0, 0, 300, 28});
    auto b = icon("ADDTABITEM");
    // Asked before and after joining the bar, so the parent is the only difference. The height is
    // the bar's 28, not the button's own 30.
    EXPECT_EQ(b->calcSize(), (Size{0, 0}));
    bar->addSubview(b);
    EXPECT_EQ(b->calcSize(), (Size{40, 28}));
}

// The pixels are left as they are, since the tests look at where the picture is drawn and not at
// its content.
std::shared_ptr<platform::Image> picture(int w, int h) {
    platform::Bitmap bitmap(w, h);
    return platform::Image::fromBitmap(bitmap);
}

TEST(ImageWidget, DrawsIntoItsFixedSizeOrTheWholeWidget) {
    auto view = ZEUIImage::initWithImage(picture(30, 20));
    view->imageSize = {30, 20};
    view->setFrame({0, 0, 100, 80});
    // The fixed size is set before the frame, and the picture's rectangle starts at the top left
    // instead of being centred in the 100 by 80 widget.
    EXPECT_EQ(view->rcImage, Rect(0, 0, 30, 20));
    auto rec = testing::record(*view);
    auto images = rec->calls(DrawCall::Kind::kImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_TRUE(Rect(0, 0, 30, 20).contains(images[0].bounds)) << "inside the fixed size at the top left";

    // Scale 1 drops the fixed size and fills the widget, which stretches the 30 by 20 picture to
    // another ratio.
    view->setImageScale(1);
    // A recording holds one pass of drawing, so the change needs a new one.
    rec = testing::record(*view);
    images = rec->calls(DrawCall::Kind::kImage);
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].bounds, Rect(0, 0, 100, 80)) << "the whole widget";
}

}  // namespace
}  // namespace controls
