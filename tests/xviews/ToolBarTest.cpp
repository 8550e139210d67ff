// The X toolbar: activation by click and by code in push, single-choice, check and radio strips, one
// key/value x-action per click with the strip's command key, resetButtons, the delete box, the add box
// handing a chosen row back, and the layout and drawing of every shape in every arrangement (recorded
// calls and a PNG).
#include <gtest/gtest.h>

#include <filesystem>

#include "../platform/ui/UiTestSupport.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/RecordingContext.h"
#include "platform/ui/HeadlessBackend.h"
#include "xbase/XActionPacket.h"
#include "xviews/XToolBar.h"

namespace xviewstest {

// Counts the operations its buttons perform on it, with the button.
class StripTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    std::vector<std::string> tapped;
};

// The button arrives as a plain Object, so the cast checks its type. A sender of another type, or
// one without a key, is recorded as "?" and shows up as a mismatch in the expected list instead of
// a null dereference.
HX_CLASS(StripTarget) {
    c.declare({
        method("tapped:",
               [](StripTarget& t, std::shared_ptr<platform::Object> b) {
                   auto* button = dynamic_cast<xviews::XToolBarButtonPacket*>(b.get());
                   t.tapped.push_back(button && button->key ? *button->key : "?");
               }),
    });
}

namespace {

using platform::DrawCall;
using platform::Point;
using platform::Rect;
using xviews::XToolBar;

// Records the x-actions it sends instead of routing them.
class RecordingStrip : public XToolBar {
  public:
    // The base version is not called, so nothing leaves the strip. Holding the shared packet keeps
    // it readable after the click that created it has returned.
    int64_t sendXAction(const std::shared_ptr<xbase::XActionPacket>& action) override {
        sent.push_back(action);
        return 0;
    }
    std::vector<std::shared_ptr<xbase::XActionPacket>> sent;
};

// Every test builds its strip through make(), some more than once. A new call replaces the window
// and the strip but keeps the target, so operations recorded earlier stay in its list until the
// test clears them.
class ToolBar : public platform::testing::HeadlessTest {
  protected:
    // Button i gets key "Ki" and title "Ti". With withSelector false the operation name is empty
    // and the target null, which makes a click send an x-action instead. In the style, the shape
    // starts at bit 12 and the arrangement at bit 16: 0x41040 holds shape 1 in arrangement 4. The
    // default width of 402 leaves 400 for buttons inside a border of 1 on each side.
    void make(int64_t style, int buttons, bool withSelector = true, Rect frame = Rect(0, 0, 402, 24)) {
        window = makeWindow(Rect(0, 0, 500, 100));
        strip = std::make_shared<RecordingStrip>();
        strip->styleMask = style;
        strip->stringCmd = "ZelkCode";
        strip->setFrame(frame);
        window->contentView()->addSubview(strip);
        for (int i = 0; i < buttons; ++i) {
            const std::string key = "K" + std::to_string(i);
            strip->addButton(key, "T" + std::to_string(i), nullptr, withSelector ? "tapped:" : "", withSelector ? target : nullptr);
        }
        // The button rects are read straight from the packets by centre() and by the layout
        // checks, so they have to be computed before make() returns.
        strip->layoutButtons();
    }
    // The rect is in strip coordinates, yet the result also serves as a window point for the
    // backend. That holds because every frame passed to make() starts at (0, 0). The index must
    // belong to an existing button, since the packet is dereferenced unchecked.
    Point centre(int i) const {
        const Rect r = strip->getButtonPacketAtIndex(i)->rect;
        return {r.x() + r.width() / 2, r.y() + r.height() / 2};
    }
    // One flag per button in index order, so comparing with a literal vector also checks the
    // number of buttons.
    std::vector<bool> selected() const {
        std::vector<bool> s;
        for (int64_t i = 0; i < strip->getButtonsCount(); ++i) s.push_back(strip->getButtonPacketAtIndex(i)->isSelected);
        return s;
    }

    std::shared_ptr<platform::Window> window;
    std::shared_ptr<RecordingStrip> strip;
    std::shared_ptr<StripTarget> target = std::make_shared<StripTarget>();
};

TEST_F(ToolBar, ClicksByMode) {
    // Each row gives the clicked indexes, the operations expected in order and the final
    // selection. In single and radio mode a click on the selected button performs nothing, so 0,
    // 0, 1 yields only K0 and K1. In check mode each click toggles and performs: 1, 1 switches
    // button 1 on and off and records K1 twice. Multiple mode leaves earlier selections standing.
    struct Case {
        int64_t mode;
        std::vector<int> clicks;
        std::vector<std::string> performed;
        std::vector<bool> selected;
    } cases[] = {
        {XToolBar::kModeSingle, {0, 0, 1}, {"K0", "K1"}, {false, true, false}},
        {XToolBar::kModeRadio, {2, 2}, {"K2"}, {false, false, true}},
        {XToolBar::kModeCheck, {1, 1, 2}, {"K1", "K1", "K2"}, {false, false, true}},
        {XToolBar::kModeMultiple, {0, 2}, {"K0", "K2"}, {true, false, true}},
    };
    for (const Case& c : cases) {
        make(0x1040 | c.mode, 3);
        // The target outlives the strip of the previous case, whose operations would otherwise be
        // counted here.
        target->tapped.clear();
        for (int i : c.clicks) backend->click(*window, centre(i));
        EXPECT_EQ(target->tapped, c.performed) << c.mode;
        EXPECT_EQ(selected(), c.selected) << c.mode;
        EXPECT_TRUE(strip->sent.empty()) << "a button with an operation sends no x-action";
    }
}

TEST_F(ToolBar, APushStripPerformsOnReleaseInsideOnly) {
    make(0x1040 | XToolBar::kModePush, 3);
    backend->mouseDown(*window, centre(1));
    EXPECT_EQ(selected(), (std::vector<bool>{false, true, false})) << "pressed shows selected";
    EXPECT_TRUE(target->tapped.empty());
    backend->mouseUp(*window, centre(1));
    EXPECT_EQ(target->tapped, (std::vector<std::string>{"K1"}));
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
    backend->mouseDown(*window, centre(2));
    // (450, 50) lies inside the 500 by 100 window but outside the 402 by 24 strip, so the release
    // cancels the press: the list keeps its single entry and the pressed look goes away.
    backend->mouseUp(*window, {450, 50});
    EXPECT_EQ(target->tapped.size(), 1u) << "released outside";
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
}

TEST_F(ToolBar, ActivationByCode) {
    make(0x1040 | XToolBar::kModeSingle, 3);
    strip->activeButtonAtIndex(1);
    // Activating the selected button again performs nothing in single mode, which is why K1 is
    // expected once below.
    strip->activeButtonAtIndex(1);
    strip->activeButtonForKey("K2");
    EXPECT_EQ(target->tapped, (std::vector<std::string>{"K1", "K2"}));
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, true}));
    // An index past the last of the three buttons yields null.
    EXPECT_EQ(strip->activeButtonAtIndex(7), nullptr);
    make(0x1040 | XToolBar::kModePush, 3);
    target->tapped.clear();
    strip->activeButtonAtIndex(1);
    strip->activeButtonAtIndex(1);
    EXPECT_EQ(target->tapped, (std::vector<std::string>{"K1", "K1"})) << "push performs again";
    EXPECT_EQ(selected(), (std::vector<bool>{false, false, false}));
    EXPECT_TRUE(strip->sent.empty());
}

TEST_F(ToolBar, ButtonsWithoutAnOperationSendTheirKeyUnderTheCommandKey) {
    make(0x1040 | XToolBar::kModeCheck, 2, false);
    backend->click(*window, centre(1));
    // The second click switches the button off again and still sends, hence two packets for one
    // button.
    backend->click(*window, centre(1));
    ASSERT_EQ(strip->sent.size(), 2u) << "one per click";
    auto* payload = dynamic_cast<xbase::XActionPacket_StringForKey*>(strip->sent[0]->data.get());
    ASSERT_TRUE(payload);
    EXPECT_EQ(strip->sent[0]->actionID, xbase::kXActionKeyValue);
    EXPECT_EQ(payload->key, "ZelkCode");
    EXPECT_EQ(payload->stringValue, "K1");
    // The remark carries the button's title, while the payload carries its key.
    EXPECT_EQ(strip->sent[0]->remark, "T1");

    // resetButtons: keys become the command key; each button still sends its own x-action.
    const auto before = strip->getButtonPacketAtIndex(1)->actionPacket;
    strip->resetButtons();
    ASSERT_EQ(strip->getButtonsCount(), 2);
    EXPECT_EQ(strip->getButtonPacketAtIndex(0)->key, "ZelkCode");
    EXPECT_EQ(strip->getButtonPacketAtIndex(1)->title, "T1");
    // This compares pointers: the button must keep the same packet object, not an equal copy.
    // Holding the old one in before also rules out a new packet reusing its address.
    EXPECT_EQ(strip->getButtonPacketAtIndex(1)->actionPacket, before);
}

TEST_F(ToolBar, TheDeleteBoxRemovesTheButtonUnderTheMouseAndItsXAction) {
    make(0x1040 | XToolBar::kModeSingle | XToolBar::kCanDelete, 3);
    // Besides returning the index, this call makes button 1 the one under the mouse. It comes
    // before layoutButtons because the delete box is then read as that button's box.
    EXPECT_EQ(strip->mouseAtPoint(centre(1)), 1);
    strip->layoutButtons();
    const Rect box = strip->rectDelete;
    const Rect title = strip->getButtonPacketAtIndex(1)->rect;
    EXPECT_LT(box.x(), title.x() + title.width());
    EXPECT_EQ(box.size, (platform::Size{12, 12}));
    // The box is 12 by 12, so adding 6 hits its middle. The point deletes the button instead of
    // activating it, and null is returned.
    EXPECT_EQ(strip->activeButtonAtPoint({box.x() + 6, box.y() + 6}), nullptr);
    ASSERT_EQ(strip->getButtonsCount(), 2);
    // K2 moves down from index 2 to 1. The list of x-actions must shrink at the same position,
    // otherwise a button and its action would no longer share an index.
    EXPECT_EQ(strip->getButtonPacketAtIndex(1)->key, "K2");
    ASSERT_TRUE(strip->getSendXActions());
    ASSERT_EQ(strip->getSendXActions()->size(), 2u);
    EXPECT_EQ((*strip->getSendXActions())[1]->remark, "T2");
    EXPECT_TRUE(target->tapped.empty()) << "nothing activated";
    EXPECT_EQ(strip->mouseAtPoint({490, 90}), -1);
}

TEST_F(ToolBar, TheSearchBoxAnswerAddsAButton) {
    make(0x1040 | XToolBar::kModeSingle | XToolBar::kCanAdd, 0);
    EXPECT_EQ(strip->rectAdd, Rect(4, 2, 16, 16));
    // The first argument becomes the title and the second the key; the quotes and slashes in the
    // key must come through unchanged.
    strip->doPopoverSetSelectedDataString(std::string("浦发银行"), std::string("A/B/'600000.SH'"), std::string("_path"));
    ASSERT_EQ(strip->getButtonsCount(), 1);
    EXPECT_EQ(strip->getButtonPacketAtIndex(0)->key, "A/B/'600000.SH'");
    EXPECT_EQ(strip->getButtonPacketAtIndex(0)->title, "浦发银行");
}

TEST_F(ToolBar, ManyButtonsAreCountedInFull) {
    // 130 is above 127, the largest value of a signed byte; a count squeezed into one would come
    // back as -126.
    make(0x1040 | XToolBar::kModeSingle, 130, true, Rect(0, 0, 402, 24));
    EXPECT_EQ(strip->getButtonsCount(), 130);
    EXPECT_EQ(strip->activeButtonAtIndex(129)->key, "K129");
}

TEST_F(ToolBar, Layout) {
    // 402 less the two borders is 400, so four buttons get 100 each; the height is 24 - 2 = 22.
    make(0x11040, 4);  // equal widths
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip->getButtonPacketAtIndex(i)->rect, Rect(1 + 100.0 * i, 1, 100, 22)) << i;
    // Here the height is shared out: (82 - 2) / 4 = 20 per button, each 100 - 2 = 98 wide.
    make(0x41040, 4, true, Rect(0, 0, 100, 82));  // equal heights
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(strip->getButtonPacketAtIndex(i)->rect, Rect(1, 1 + 20.0 * i, 98, 20)) << i;
    make(0x21040, 3);  // natural widths plus a share of the rest: the strip is filled
    const Rect last = strip->getButtonPacketAtIndex(2)->rect;
    // The tolerance accepts a right edge at 401, inside the border, as well as one at 402.
    EXPECT_NEAR(last.x() + last.width(), 402, 1.01);
}

// The texts a drawing made, with their colours and boxes.
std::vector<DrawCall> drawnTexts(XToolBar& strip) {
    platform::RecordingContext ctx(platform::Size{500, 100});
    // The scope makes the recording context current, so it has to be in place before drawRect and
    // last until drawing is done.
    platform::GraphicsContext::Scope scope(ctx);
    strip.drawRect(strip.bounds());
    return ctx.calls(DrawCall::Kind::kText);
}

TEST_F(ToolBar, SelectedTitlesAreRedInLightSchemesAndYellowOtherwise) {
    for (const int64_t scheme : {0, 10, 1, 7}) {
        xviews::SetXToolBarColorScheme(scheme, nullptr);
        make(0x1040 | XToolBar::kModeSingle, 2);
        strip->activeButtonAtIndex(0);
        const auto texts = drawnTexts(*strip);
        ASSERT_EQ(texts.size(), 2u);
        // The colour integer has red in its lowest byte, then green, blue and alpha. 0xFF0000FF is
        // therefore opaque red and 0xFF00FFFF opaque yellow.
        EXPECT_EQ(texts[0].color.toInt(), scheme == 0 || scheme == 10 ? 0xFF0000FFu : 0xFF00FFFFu) << scheme;
        EXPECT_NE(texts[1].color.toInt(), texts[0].color.toInt());
    }
    // The scheme is set by a free function and not on a strip, so it is put back to 0 for whatever
    // is drawn afterwards.
    xviews::SetXToolBarColorScheme(0, nullptr);
}

TEST_F(ToolBar, DeleteBoxesNarrowEveryTitleBySixteen) {
    // Centred titles: the centre moves left by 8 when the title area is 16 narrower.
    make(0x11040, 2);
    const auto plain = drawnTexts(*strip);
    // No button is under the mouse here, so the space for the box is taken from each title whether
    // or not a box is showing.
    make(0x11040 | XToolBar::kCanDelete, 2);
    const auto narrowed = drawnTexts(*strip);
    ASSERT_EQ(plain.size(), 2u);
    ASSERT_EQ(narrowed.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const double a = plain[i].bounds.x() + plain[i].bounds.width() / 2;
        const double b = narrowed[i].bounds.x() + narrowed[i].bounds.width() / 2;
        EXPECT_NEAR(a - b, 8, 1) << i;
    }
}

TEST_F(ToolBar, TabShapesOutlineOnlyTheSelectedTab) {
    make(0x6040 | XToolBar::kModeSingle, 3);
    strip->activeButtonAtIndex(1);
    platform::RecordingContext ctx(platform::Size{500, 100});
    {
        platform::GraphicsContext::Scope scope(ctx);
        strip->drawRect(strip->bounds());
    }
    const Rect tab = strip->getButtonPacketAtIndex(1)->rect;
    size_t outlines = 0;
    // The size limits pick out tab outlines: a width over 20 drops short strokes, under 200 drops
    // a frame around the whole 402 wide strip, and a height over 10 drops horizontal lines.
    for (const DrawCall& s : ctx.calls(DrawCall::Kind::kStroke))
        if (s.bounds.width() > 20 && s.bounds.width() < 200 && s.bounds.height() > 10) {
            ++outlines;
            EXPECT_NEAR(s.bounds.x(), tab.x(), 0.5);
        }
    EXPECT_EQ(outlines, 1u);
}

// Every shape in every arrangement, drawn into one picture: a row per shape, a column per arrangement.
TEST_F(ToolBar, EveryShapeInEveryArrangementDraws) {
    window = makeWindow(Rect(0, 0, 5 * 210, 10 * 90));
    auto target2 = std::make_shared<StripTarget>();
    std::vector<std::shared_ptr<XToolBar>> strips;
    for (int shape = 0; shape < 10; ++shape)
        for (int arrange = 0; arrange < 5; ++arrange) {
            auto s = std::make_shared<XToolBar>();
            // Arrangements 3 and 4 stack the buttons, so these strips get a tall frame; both frame
            // sizes fit the 210 by 90 grid cell.
            const bool vertical = arrange >= 3;
            // Shape and arrangement are shifted into their bit fields: shape 2 with arrangement 1
            // gives 0x12000 before the flags are added. Only shape 2 gets the add and delete
            // boxes, and its add box is sampled below.
            s->styleMask = (shape << 12) | (arrange << 16) | XToolBar::kDrawBackground |
                           XToolBar::kDrawSelectedBackground | (shape == 0 ? XToolBar::kModeCheck : shape == 5 ? XToolBar::kModeRadio : XToolBar::kModeSingle) |
                           (shape == 2 ? XToolBar::kCanAdd | XToolBar::kCanDelete : 0);
            s->setFrame(Rect(arrange * 210 + 5, shape * 90 + 5, vertical ? 120 : 200, vertical ? 80 : 24));
            window->contentView()->addSubview(s);
            for (int i = 0; i < 3; ++i) s->addButton("k" + std::to_string(i), "买入" + std::to_string(i), nullptr, "tapped:", target2);
            // With button 1 selected and button 2 under the mouse, each strip shows a normal, a
            // selected and a hovered button.
            s->activeButtonAtIndex(1);
            s->setMouseOnIndex(2);
            strips.push_back(s);
        }
    // Painting has to happen before the PNG is written and the pixels are read, as both use the
    // window's backing bitmap.
    window->display();
    const auto png = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xtoolbar-shapes.png";
    std::filesystem::create_directories(png.parent_path());
    ASSERT_TRUE(window->backingBitmap().writePNG(png));
    const platform::Bitmap& bm = window->backingBitmap();
    // The add box of the square strip, at (rectAdd) of the strip: red.
    const auto& square = strips[2 * 5 + 0];
    const Rect add = square->rectAdd;
    // rectAdd is relative to the strip, so the strip's frame origin is added to get a window
    // pixel. Strips are stored row by row, which puts shape s in arrangement a at s * 5 + a.
    const uint32_t addPixel = bm.pixel(static_cast<int>(square->frame().x() + add.x() + 4),
                                       static_cast<int>(square->frame().y() + add.y() + 5));
    EXPECT_GT(addPixel & 0xFF, 200u);
    EXPECT_LT((addPixel >> 8) & 0xFF, 80u);
    // Separated squares: the gap between two buttons shows the window, the button its background.
    const auto& separated = strips[4 * 5 + 1];
    const Rect b0 = separated->getButtonPacketAtIndex(0)->rect;
    const int gy = static_cast<int>(separated->frame().y() + b0.y() + b0.height() / 2);
    // The mask drops the alpha byte, leaving only the colour to compare.
    const uint32_t inside = bm.pixel(static_cast<int>(separated->frame().x() + b0.x() + 4), gy) & 0xFFFFFF;
    EXPECT_EQ(inside, 0xF0F0F0u);
}

}  // namespace
}  // namespace xviewstest
