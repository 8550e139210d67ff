// The label and the group box drawn headless: alignment, fitted font, border lines and scheme colours
// of the label; the group's frame, title gap, style bits and scheme replacement; probed by pixel and
// written as PNG.
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "platform/ui/HeadlessBackend.h"
#include "xbase/XActionPacket.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XGroupView.h"
#include "xviews/XLabelView.h"

namespace xviewstest {
namespace {

using platform::Rect;
using xviews::XGroupView;
using xviews::XLabelView;

bool nearRgb(const platform::Color& c, uint32_t rgb, double tolerance = 0.08) {
    const double r = (rgb >> 16 & 0xFF) / 255.0, g = (rgb >> 8 & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    return std::abs(c.red() - r) < tolerance && std::abs(c.green() - g) < tolerance &&
           std::abs(c.blue() - b) < tolerance;
}

// A one-point line on a whole coordinate covers two pixel rows half each: grey, lighter than its colour.
bool greyLine(const platform::Color& c) {
    return c.red() < 0.85 && std::abs(c.red() - c.green()) < 0.05 && std::abs(c.red() - c.blue()) < 0.05;
}

class LabelGroup : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow(Rect(0, 0, 400, 400));
        // A white page behind the views, so that unpainted pixels read white.
        window->setBackgroundColor(platform::Color::whiteColor());
    }
    template <class V>
    std::shared_ptr<V> place(const Rect& frame) {
        auto v = std::make_shared<V>();
        window->contentView()->addSubview(v);
        v->setFrame(frame);
        return v;
    }
    platform::Color at(const std::shared_ptr<platform::View>& v, double x, double y) {
        const platform::Point p = v->convertPointToView({x, y}, nullptr);
        return window->backingBitmap().colorAt(static_cast<int>(p.x), static_cast<int>(p.y));
    }
    // The columns of a view that hold a pixel darker than mid-grey: the extent of dark text.
    std::pair<double, double> darkColumns(const std::shared_ptr<platform::View>& v) {
        double first = -1, last = -1;
        const Rect b = v->bounds();
        for (double x = 1; x < b.width() - 1; ++x)
            for (double y = 2; y < b.height() - 2; ++y)
                if (at(v, x, y).red() < 0.5) {
                    if (first < 0) first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }
    void snapshot(const char* name) {
        window->display();
        const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / name;
        std::filesystem::create_directories(out.parent_path());
        ASSERT_TRUE(platform::HeadlessBackend::snapshot(*window, out));
    }
    std::shared_ptr<platform::Window> window;
};

TEST_F(LabelGroup, LabelAlignsFitsStrokesAndTakesSchemeColours) {
    xviews::SetXLabelColorScheme(10);
    struct Case {
        int64_t style;
        const char* where;  // left, centre or right
    };
    const Case cases[] = {{0x20000, "left"}, {0x20300, "centre"}, {0x20100, "right"}};
    std::vector<std::shared_ptr<XLabelView>> labels;
    for (size_t i = 0; i < std::size(cases); ++i) {
        auto label = place<XLabelView>(Rect(10, 10 + 50.0 * static_cast<double>(i), 300, 40));
        label->styleMask = cases[i].style;
        label->pointFontSize = 13;
        label->labelColor = xviews::applicationLabelColor();
        labels.push_back(label);
    }
    auto bordered = place<XLabelView>(Rect(10, 170, 200, 30));
    bordered->styleMask = 0xF0;
    auto empty = place<XLabelView>(Rect(10, 220, 200, 30));
    empty->title.clear();
    empty->styleMask = 0x20000;
    snapshot("xlabel.png");

    EXPECT_EQ(labels[0]->title, "Label");
    EXPECT_EQ(labels[0]->labelColor.foreground, 0xFF000000) << "scheme 10 has black text";
    EXPECT_EQ(labels[0]->labelColor.background, 0xFFF0F0F0);
    // Fitted: the text touches the box in one dimension (here its height: 38 points for 5 letters).
    const auto fitted = labels[0]->calcAutosizeFontAttr("Label", Rect(1, 1, 298, 38));
    EXPECT_GT(fitted.font.pointSize(), 13 * 1.5) << "the font grows to the box";
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].where);
        const auto [first, last] = darkColumns(labels[i]);
        ASSERT_GE(first, 0) << "the text is drawn";
        const double middle = (first + last) / 2;
        const std::string where = cases[i].where;
        if (where == "left") {
            EXPECT_LT(first, 10);
        } else if (where == "centre") {
            EXPECT_NEAR(middle, 150, 8);
        } else {
            EXPECT_GT(last, 285);
        }
    }
    // 0xF0: all four edges in the border colour 0x868686; no fill inside.
    for (auto [x, y] : {std::pair{100.0, 0.5}, {100.0, 29.5}, {0.5, 15.0}, {199.5, 15.0}})
        EXPECT_TRUE(greyLine(at(bordered, x, y))) << x << "," << y;
    EXPECT_TRUE(nearRgb(at(bordered, 190, 15), 0xFFFFFF)) << "no fill without bit 0x4";
    // An empty title draws nothing at any fitted size.
    EXPECT_EQ(darkColumns(empty).first, -1);

    // Scheme 3: new labels take light grey text on black; the old ones keep theirs.
    xviews::SetXLabelColorScheme(3);
    auto dark = place<XLabelView>(Rect(10, 260, 200, 30));
    EXPECT_EQ(dark->labelColor.foreground, 0xFFF0F0F0);
    EXPECT_EQ(dark->labelColor.background, 0xFF000000);
    EXPECT_EQ(dark->labelColor.borderColor, 0xFF666666);
    EXPECT_EQ(labels[0]->labelColor.foreground, 0xFF000000);
    dark->styleMask = 0x20004;
    window->display();
    EXPECT_TRUE(nearRgb(at(dark, 195, 15), 0x000000)) << "filled black";
}

TEST_F(LabelGroup, LabelTakesAKeyValueActionButSendsNothing) {
    auto label = place<XLabelView>(Rect(0, 0, 100, 20));
    label->initSql();
    label->querySQL();
    EXPECT_EQ(label->mainQueryIndex(), -1) << "no query";
    auto action = std::make_shared<xbase::XActionPacket>(
        xbase::kXActionKeyValue, std::make_shared<xbase::XActionPacket_StringForKey>("600036.SH", "ZelkCode"),
        std::nullopt);
    label->receiveXAction(action);
    std::string code;
    for (const auto& entry : *label->getReceiveXActions())
        if (auto kv = std::dynamic_pointer_cast<xbase::XActionPacket_StringForKey>(entry->data); kv && kv->key == "ZelkCode")
            code = kv->stringValue.value_or("");
    EXPECT_EQ(code, "600036.SH");
    EXPECT_EQ(label->title, "Label");
    EXPECT_FALSE(label->getMainQueryPacket());
    EXPECT_FALSE(label->ownQueryEngine()) << "nothing was made to send it";
}

TEST_F(LabelGroup, GroupFrameTitleGapStylesAndScheme) {
    xviews::SetXGroupColorScheme(0);
    auto group = place<XGroupView>(Rect(10, 10, 200, 120));
    auto plain = place<XGroupView>(Rect(220, 10, 150, 120));
    plain->styleMask = 1;
    auto big = place<XGroupView>(Rect(10, 150, 200, 120));
    big->pointFontSize = 20;
    big->styleMask = 0xF4;
    snapshot("xgroup.png");

    const Rect f = group->frameRect();
    EXPECT_EQ(f.y(), 1 + 13 * 0.5 + 2);
    EXPECT_EQ(big->frameRect().y() - 1, 12) << "a 20-point title lowers the top edge 12 points";
    // Stroked edges (0x888888) on the left, right and bottom; nothing filled inside.
    EXPECT_TRUE(greyLine(at(group, f.x() + 0.5, 60)));
    EXPECT_TRUE(greyLine(at(group, f.maxX() - 0.5, 60)));
    EXPECT_TRUE(greyLine(at(group, 100, f.maxY() - 0.5)));
    EXPECT_TRUE(nearRgb(at(group, 100, 60), 0xFFFFFF)) << "unfilled";
    // The top edge is drawn right of the title and left out where the title sits.
    EXPECT_TRUE(greyLine(at(group, 180, f.y() + 0.5)) || greyLine(at(group, 180, f.y() - 0.5)));
    bool titleDark = false;
    for (double x = 12; x < 40 && !titleDark; ++x)
        for (double y = 2; y < f.y() + 6 && !titleDark; ++y) titleDark = at(group, x, y).red() < 0.4;
    EXPECT_TRUE(titleDark) << "the title sits in the gap";
    EXPECT_TRUE(nearRgb(at(group, 10.5, f.y()), 0xFFFFFF))
        << "no edge line under the title";
    // Style 1 alone: neither stroke, fill nor title.
    for (double x = 0; x < 150; x += 3)
        for (double y = 0; y < 120; y += 3) ASSERT_TRUE(nearRgb(at(plain, x, y), 0xFFFFFF)) << x << "," << y;
    // Bit 4 fills with the background.
    EXPECT_TRUE(nearRgb(at(big, 100, 60), 0xF0F0F0));

    // Page colours give way to the scheme at the next drawing; a group that opted out keeps them.
    auto own = place<XGroupView>(Rect(220, 150, 150, 120));
    own->useSystemColorScheme = false;
    for (auto& g : {big, own}) g->groupColor = {0xFF0000FF, 0xFF00FF00, 0xFFFF0000};
    own->styleMask = 0xF4;
    xviews::SetXGroupColorScheme(3);
    window->display();
    EXPECT_EQ(big->groupColor.background, 0xFF000000);
    EXPECT_TRUE(nearRgb(at(big, 100, 60), 0x000000)) << "the dark scheme's fill";
    EXPECT_TRUE(nearRgb(at(own, 75, 60), 0x00FF00)) << "kept its own fill";
    EXPECT_EQ(own->groupColor.borderColor, 0xFFFF0000);

    // Its row in the designer's tree shows the group icon.
    xbase::XMessageDelegate::ObjectsTree tree;
    auto row = std::make_shared<xbase::ZEUIDesignObjectsTreePacket>();
    group->addSubObjectsToTree(tree, row);
    EXPECT_EQ(row->typeOfImage, xbase::ZEUIDesignObjectsTreePacket::kImageGroup);
}

TEST(GroupScheme, LightForZeroAndTenDarkOtherwise) {
    for (int64_t scheme = 0; scheme <= 12; ++scheme) {
        xviews::SetXGroupColorScheme(scheme);
        const bool light = scheme == 0 || scheme == 10;
        EXPECT_EQ(xviews::applicationGroupColor().foreground, light ? 0xFF000000 : 0xFFF0F0F0) << scheme;
        EXPECT_EQ(xviews::applicationGroupColor().borderColor, light ? 0xFF888888 : 0xFF666666) << scheme;
    }
}

}  // namespace
}  // namespace xviewstest
