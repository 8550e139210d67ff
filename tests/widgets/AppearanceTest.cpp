/*
 * Checks that appearance settings, given as text, by direct call or through a style sheet, reach a
 * widget's font, layer and drawn pixels. Tests that look at drawing render the widget off-screen
 * and compare chosen points within a tolerance. Background fills and the all-round border go
 * through the layer, while side borders and text are drawn, so the two routes are checked
 * separately and then together on one styled page.
 */
#include <cstdlib>

#include <gtest/gtest.h>

#include "StyleTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/Image.h"
#include "platform/layer/Layer.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"

namespace widgets {
namespace {

// A widget of the base class that draws its side border as subclasses do.
class ZEBorderedTestWidget : public ZEUIView {
    HX_OBJECT(ZEUIView)
    void drawRect(const platform::Rect& dirty) override {
        // The base draws first because it may fill the background, which would cover a border
        // drawn before it.
        ZEUIView::drawRect(dirty);
        drawBorder();
    }
};
HX_CLASS(ZEBorderedTestWidget) {}

using platform::Color;
using platform::Rect;
using testing::StyledWidget;
using testing::widget;

// Values go in as text, so the conversion of "3", "YES" or "#FF0000" to the typed setting is
// exercised too.
void set(platform::Object& o, const char* name, const char* text) { setPropertyValue(o, Value(text), name); }

// Each channel may be off by less than 0.1, about 25 steps of 255, which leaves room for rounding
// and color conversion. Alpha counts as well, so clear and opaque black differ.
bool near(Color a, Color b) {
    auto d = [](double x, double y) { return std::abs(x - y) < 0.1; };
    return d(a.red(), b.red()) && d(a.green(), b.green()) && d(a.blue(), b.blue()) && d(a.alpha(), b.alpha());
}
// Being a macro, it reports a failure at the line that uses it and lets the caller append more
// text with <<.
#define EXPECT_PIXEL(bitmap, x, y, color) \
    EXPECT_PRED2(near, (bitmap).colorAt(x, y), color) << "at " << (x) << ", " << (y)

TEST(AppearanceTest, FontSizeKeepsTheFamilyAndAFontReplacesBoth) {
    auto w = widget("label");
    EXPECT_EQ(w->appearance().fontsize, 14);
    EXPECT_EQ(w->appearance().font->pointSize(), 14);
    // The default family is read rather than spelled out, since it may depend on the fonts
    // installed.
    const std::string family = w->appearance().font->familyName();
    set(*w, "fontsize", "20");
    EXPECT_EQ(w->appearance().font->familyName(), family);
    EXPECT_EQ(w->appearance().font->pointSize(), 20);
    set(*w, "font", "DejaVu Sans 9");
    // The last word is the size and the words before it are the family: "DejaVu Sans 9" gives
    // "DejaVu Sans" at 9, and fontsize follows.
    EXPECT_EQ(w->appearance().font->familyName(), "DejaVu Sans");
    EXPECT_EQ(w->appearance().fontsize, 9);
    // Without a name the current family stays and the size alone is passed on.
    w->appearance().setFontWithName(std::nullopt, 11);
    EXPECT_EQ(w->appearance().font->familyName(), "DejaVu Sans");
    w->appearance().setFontWithName("Noto Sans", 12);
    EXPECT_EQ(w->appearance().font->familyName(), "Noto Sans");
    EXPECT_EQ(w->appearance().font->pointSize(), 12);
}

TEST(AppearanceTest, LayerBorderFollowsBordered) {
    auto w = widget("label");
    set(*w, "borderwidth", "3");
    set(*w, "bordercolor", "#FF0000");
    // Width and color are stored on the appearance alone; the layer comes into being when the
    // border is switched on.
    EXPECT_FALSE(w->layer());  // nothing to show yet
    set(*w, "bordered", "YES");
    ASSERT_TRUE(w->layer());
    EXPECT_EQ(w->layer()->borderWidth(), 3);
    EXPECT_EQ(w->layer()->borderColor(), Color::redColor());
    set(*w, "bordered", "NO");
    // Switching off sets the layer's width to zero but leaves its color.
    EXPECT_EQ(w->layer()->borderWidth(), 0);
    EXPECT_EQ(w->layer()->borderColor(), Color::redColor());
    set(*w, "borderwidth", "5");
    // A width set while the border is off is kept back. The 5 reaches the layer once bordered is
    // YES again.
    EXPECT_EQ(w->layer()->borderWidth(), 0);
    set(*w, "bordered", "YES");
    EXPECT_EQ(w->layer()->borderWidth(), 5);

    set(*w, "backcolor", "#00FF00");
    EXPECT_EQ(w->layer()->backgroundColor(), Color::greenColor());
    set(*w, "backcolor", "nil");
    EXPECT_FALSE(w->layer()->backgroundColor());

    w->appearance().cornerRadiusValue = 6;
    // The radius was assigned directly, so this call is what carries it to the layer. It also
    // turns on clipping, without which content could show past the rounded corners.
    w->appearance().applyCornerRadius(*w);
    EXPECT_TRUE(w->appearance().needLayer);
    EXPECT_EQ(w->layer()->cornerRadius(), 6);
    EXPECT_TRUE(w->layer()->masksToBounds());
}

TEST(AppearanceTest, SideBordersStrokeTheSelectedSides) {
    struct Case {
        const char* sides;
        bool top, bottom, left, right;
    } cases[] = {{"left top right bottom", true, true, true, true}, {"bottom", false, true, false, false},
                 {"left", false, false, true, false}};
    for (const Case& c : cases) {
        // A new widget for each case, so sides chosen earlier cannot carry over.
        auto w = widget("label", nullptr, nullptr, Rect(0, 0, 100, 20));
        set(*w, "bordertype", c.sides);
        set(*w, "bordercolor", "#FF0000");
        set(*w, "borderwidth", "2");
        auto b = w->bitmapImageRepForCachingDisplayInRect(w->bounds());
        const Color red = Color::redColor(), clear = Color::clearColor();
        // The points lie at the middle of each edge of the 100 by 20 widget, with row 0 at the top
        // and row 19 at the bottom. The last point, in the center, shows that sides are stroked
        // and the inside is not filled.
        EXPECT_PIXEL(*b, 50, 0, c.top ? red : clear) << c.sides;
        EXPECT_PIXEL(*b, 50, 19, c.bottom ? red : clear) << c.sides;
        EXPECT_PIXEL(*b, 0, 10, c.left ? red : clear) << c.sides;
        EXPECT_PIXEL(*b, 99, 10, c.right ? red : clear) << c.sides;
        EXPECT_PIXEL(*b, 50, 10, clear) << c.sides;
    }
    // Without a bordertype no side is drawn.
    auto none = widget("label", nullptr, nullptr, Rect(0, 0, 100, 20));
    EXPECT_PIXEL(*none->bitmapImageRepForCachingDisplayInRect(none->bounds()), 50, 19, Color::clearColor());
}

TEST(AppearanceTest, AttributedTextCarriesAlignmentAndLineBreaking) {
    auto w = widget("label");
    // Empty text gives no attributed string, so callers must expect a null result.
    EXPECT_FALSE(w->appearance().buildAttribute(""));
    // Ellipsis wins over multiline: with both set the text is cut at its tail. Multiline alone
    // wraps at words, and neither wraps at characters. "nil" gives left alignment, just as "near"
    // does.
    struct Case {
        const char* horalign;
        bool ellipsis, multiline;
        platform::TextAlignment alignment;
        platform::LineBreakMode mode;
    } cases[] = {
        {"far", false, false, platform::TextAlignment::kRight, platform::LineBreakMode::kCharWrapping},
        {"center", false, true, platform::TextAlignment::kCenter, platform::LineBreakMode::kWordWrapping},
        {"nil", true, true, platform::TextAlignment::kLeft, platform::LineBreakMode::kTruncatingTail},
        {"near", true, false, platform::TextAlignment::kLeft, platform::LineBreakMode::kTruncatingTail},
    };
    // The widget is shared by the cases, so each one sets alignment and both flags. "nil" follows
    // "center" and therefore also shows that the alignment goes back to left.
    for (const Case& c : cases) {
        set(*w, "horalign", c.horalign);
        w->appearance().ellipsis = c.ellipsis;
        w->appearance().multiline = c.multiline;
        set(*w, "underline", "YES");
        set(*w, "forecolor", "#FF0000");
        auto text = w->appearance().buildAttribute("涨幅");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->string(), "涨幅");
        EXPECT_EQ(text->attributes().paragraph.alignment, c.alignment) << c.horalign;
        EXPECT_EQ(text->attributes().paragraph.lineBreakMode, c.mode) << c.horalign;
        EXPECT_TRUE(text->attributes().underline);
        EXPECT_EQ(text->attributes().foreground, Color::redColor());
    }
}

// A styled page rendered off-screen: layer fills and borders, drawn side borders, text and a stretched
// picture, checked at known points. HX_STYLE_PNG=path keeps the picture for a person to look at.
TEST(AppearanceTest, AStyledPageRendersItsFillsBordersTextAndPictures) {
    auto page = widget("page", nullptr, nullptr, Rect(0, 0, 200, 100));
    auto box = widget("label", "box", nullptr, Rect(20, 10, 80, 40));
    auto rule = widget("label", nullptr, "rule", Rect(120, 10, 60, 30));
    auto title = widget("label", "title", nullptr, Rect(10, 60, 110, 36));
    auto picture = widget("image", nullptr, nullptr, Rect(140, 60, 50, 30));
    // The children have to be in the tree before the sheet is applied, since entries such as
    // page.label match by the parent. The bare entries match the second argument of widget() for
    // box and title, and the third for rule.
    for (auto& w : {box, rule, title, picture}) page->addSubview(w);
    title->text = "涨跌";
    picture->picture = std::make_shared<ZEImage>();
    // Both dimensions are far smaller than the 50 by 30 view, so green near opposite corners can
    // only come from stretching.
    platform::Bitmap tiny(2, 2);
    tiny.fill(Color::greenColor());
    picture->picture->loadWithImage(platform::Image::fromBitmap(tiny), picture);

    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(R"(<wsstyle>
        <page><backcolor>#FFFFFF</backcolor></page>
        <page.label><forecolor>#FF0000</forecolor></page.label>
        <box><backcolor>#0000FF</backcolor><bordered>YES</bordered><bordercolor>#FF0000</bordercolor>
             <borderwidth>4</borderwidth></box>
        <rule><bordertype>bottom</bordertype><bordercolor>#00A000</bordercolor><borderwidth>2</borderwidth></rule>
        <title><fontsize>28</fontsize><bold>1</bold></title>
        <page.image><forecolor>#000000</forecolor></page.image>
      </wsstyle>)",
                                  "page_wss.xml", false);
    sheet->setWSSForView(page.get());
    // Scale type 1 stretches the picture over the whole view.
    picture->picture->setScaleType(1);

    // Rendering the page draws its children too, so all points below are in page coordinates.
    auto b = page->bitmapImageRepForCachingDisplayInRect(page->bounds());
    if (const char* keep = std::getenv("HX_STYLE_PNG")) b->writePNG(keep);

    EXPECT_PIXEL(*b, 5, 5, Color::whiteColor());         // page fill
    // The box covers x 20 to 99 and y 10 to 49 with a border 4 wide, so this point and the next
    // lie in its top left and bottom right corners, and (60, 30) lies well inside.
    EXPECT_PIXEL(*b, 21, 11, Color::redColor());         // box border, inside its frame
    EXPECT_PIXEL(*b, 98, 48, Color::redColor());
    EXPECT_PIXEL(*b, 60, 30, Color::blueColor());        // box fill
    // The rule covers y 10 to 39, so its border of 2 takes rows 38 and 39.
    EXPECT_PIXEL(*b, 150, 39, Color::fromRGB255(0, 160, 0));  // rule's bottom side
    // The rule has no fill of its own, and the page shows through above its border.
    EXPECT_PIXEL(*b, 150, 20, Color::whiteColor());
    EXPECT_PIXEL(*b, 141, 61, Color::greenColor());      // the 2x2 picture stretched corner to corner
    EXPECT_PIXEL(*b, 189, 89, Color::greenColor());

    // The title's text: red ink inside the rect its size gives, none beyond it.
    auto text = title->appearance().buildAttribute(title->text);
    const platform::Size size = text->size();
    int inked = 0;
    // These ranges are the title's frame, 110 by 36 at (10, 60).
    for (int y = 60; y < 96; ++y)
        for (int x = 10; x < 120; ++x) {
            Color c = b->colorAt(x, y);
            // Glyph edges blend with the white page. An even blend has green and blue near 0.5 and
            // is passed over, so mostly red pixels alone count as ink.
            bool red = c.red() > 0.6 && c.green() < 0.4 && c.blue() < 0.4;
            if (!red) continue;
            ++inked;
            // Text starts at the frame's top left corner, hence 10 plus its width, with 2 pixels
            // of slack for glyph edges; the next check does the same for the height.
            EXPECT_LT(x, 10 + size.width + 2);
            EXPECT_LT(y, 60 + size.height + 2);
        }
    // Without this the loop would also pass if no text had been drawn.
    EXPECT_GT(inked, 50);
    EXPECT_EQ(title->appearance().font->pointSize(), 28);
}

TEST(AppearanceTest, ATemplateSwitchFillsTheBackgroundOnce) {
    // A generic lambda, so that the same steps run on the result of widget() and on a plain
    // ZEUIView.
    auto check = [](auto& w) {
        w.appearance().backcolor = Color::blueColor();  // stored only: no layer fill
        // The flag asks for a single fill. The first drawing uses it up, so the second stays clear
        // although backcolor is still set.
        w.appearance().needsClear = true;
        auto first = w.bitmapImageRepForCachingDisplayInRect(w.bounds());
        EXPECT_PIXEL(*first, 5, 5, Color::blueColor());
        EXPECT_FALSE(w.appearance().needsClear);
        auto second = w.bitmapImageRepForCachingDisplayInRect(w.bounds());
        EXPECT_PIXEL(*second, 5, 5, Color::clearColor());
    };
    check(*widget("view", nullptr, nullptr, Rect(0, 0, 10, 10)));
    check(*std::make_shared<ZEUIView>(Rect(0, 0, 10, 10)));  // the widget base draws it itself
}

// The widget base itself: a style sheet sets its attributes through their setters (layer fill, font
// size), then it is redrawn; its side border is drawn where subclasses ask for it.
TEST(AppearanceTest, AStyledWidgetTakesItsAppearanceAndIsRedrawn) {
    auto page = std::make_shared<ZEBorderedTestWidget>();
    page->setFrame(Rect(0, 0, 100, 40));
    // The tag is what the page part of the page.view entry matches; the child is given no tag and
    // still matches as view.
    page->setTagname("page");
    auto w = std::make_shared<ZEBorderedTestWidget>();
    w->setFrame(Rect(10, 5, 80, 30));
    page->addSubview(w);
    auto before = page->bitmapImageRepForCachingDisplayInRect(page->bounds());
    EXPECT_PIXEL(*before, 50, 20, Color::clearColor());

    auto sheet = ZEWStyleSheet::create();
    sheet->loadFrameStyleWithText(R"(<wsstyle>
        <page.view><backcolor>#0000FF</backcolor><fontsize>20</fontsize><bordertype>bottom</bordertype>
            <bordercolor>#FF0000</bordercolor><borderwidth>4</borderwidth></page.view>
      </wsstyle>)",
                                  "page_wss.xml", false);
    // Cleared right before the sheet is applied, so a set flag afterwards must come from the
    // styling.
    w->setNeedsDisplay(false);
    sheet->setWSSForView(page.get());
    EXPECT_TRUE(w->needsDisplay());
    EXPECT_EQ(w->appearance().fontsize, 20);
    ASSERT_TRUE(w->appearance().font);
    EXPECT_EQ(w->appearance().font->pointSize(), 20);
    ASSERT_TRUE(w->layer());
    EXPECT_EQ(w->layer()->backgroundColor(), Color::blueColor());
    EXPECT_FALSE(page->appearance().backcolor);  // the entry names the child only

    // The child covers x 10 to 89 and y 5 to 34. Its border of 4 takes rows 31 to 34, so row 34 is
    // red, row 20 shows the fill, and x 5 lies to its left.
    auto after = page->bitmapImageRepForCachingDisplayInRect(page->bounds());
    EXPECT_PIXEL(*after, 50, 20, Color::blueColor());  // layer fill
    EXPECT_PIXEL(*after, 50, 34, Color::redColor());   // drawn bottom side, inside the frame
    EXPECT_PIXEL(*after, 5, 20, Color::clearColor());  // outside the widget
}

TEST(AppearanceTest, AStyleChangeRedrawsOnlyShownWidgets) {
    auto page = widget("page", nullptr, nullptr, Rect(0, 0, 50, 50));
    auto shown = widget("label", nullptr, nullptr, Rect(0, 0, 10, 10));
    auto hidden = widget("label", nullptr, nullptr, Rect(0, 0, 10, 10));
    page->addSubview(shown);
    page->addSubview(hidden);
    hidden->setHidden(true);
    // The flags are cleared after adding and hiding, so a redraw requested by those steps is not
    // mistaken for one from the style change.
    shown->setNeedsDisplay(false);
    hidden->setNeedsDisplay(false);
    ZEWidgetAppearance::viewDidSetFrameStyle(*shown);
    ZEWidgetAppearance::viewDidSetFrameStyle(*hidden);
    EXPECT_TRUE(shown->needsDisplay());
    EXPECT_FALSE(hidden->needsDisplay());
}

}  // namespace
}  // namespace widgets
