// The button dialog window: the button groups' layout, how each button and key ends a modal run, the
// apply callback, the framed view letting go of its query, the appearance by colour scheme and the
// title strip in a headless render.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "../platform/ui/UiTestSupport.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Button.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "xbase/XDialog.h"
#include "xbase/XSQLDataDelegate.h"
#include "xbase/XShellServices.h"
#include "xbase/ZEUITempVisualEffectView.h"
#include "tests/kit/ModalDeadline.h"
#include "tests/kit/StandIn.h"

namespace xbasetest {

// A framed editor that counts the destroys of its query.
class FramedEditor : public platform::View, public xbase::XSQLDataDelegate {
    HX_OBJECT(platform::View)
    int destroyed = 0;
    // Counts instead of releasing anything, so one editor can go through several modal runs and
    // show how many of them ended in a destroy.
    void destroy() override { ++destroyed; }
};

// The creator's apply callback.
class ApplyTarget : public platform::Object {
    HX_OBJECT(platform::Object)
    int applied = 0;
};

// No method is registered by name, since the tests reach the editor through the virtual destroy.
HX_CLASS(FramedEditor) {}
HX_CLASS(ApplyTarget) {
    c.declare({
        method("apply",
               [](ApplyTarget& t) {
                   ++t.applied;
                   // The answer is part of the test: a target that says "noclose" must still not
                   // keep OK from ending the run.
                   return std::string("noclose");
               }),
    });
}

namespace {

using platform::Rect;
using xbase::XDialog;
using xbase::XDialogContentView;

// Answers the colour scheme and ignores the rest. The scheme is a public field so that a test can
// change it before making a dialog.
class SchemeOnly : public xbase::XShellServices {
  public:
    int64_t scheme = 0;
    void addObjectCallback(const std::shared_ptr<platform::Object>&, const std::string&, int64_t) override {}
    void removeObject(const platform::Object*) override {}
    void showPopoverWithView(const std::shared_ptr<platform::View>&, const std::shared_ptr<platform::View>&,
                             Edge, double, double, const Rect&) override {}
    void closeSharedPopover() override {}
    int64_t colorScheme() const override { return scheme; }
};

class Dialog : public platform::testing::HeadlessTest {
  protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        shellStandIn.emplace(&shell);
    }
    void TearDown() override {
        shellStandIn.reset();
        HeadlessTest::TearDown();
    }
    // Builds a 400 x 300 dialog around a new editor and keeps that editor in the fixture, so the
    // test can read its count. A second call replaces the editor, and the fixture then no longer
    // watches the first one.
    std::shared_ptr<XDialog> make(int64_t group = XDialogContentView::kCancelApplyOk) {
        editor = std::make_shared<FramedEditor>();
        return XDialog::initWithTitle("参数", editor, {100, 100, 400, 300}, group);
    }
    // Runs the dialog modally; `during` runs inside the run.
    int run(const std::shared_ptr<XDialog>& dialog, std::function<void()> during) {
        // The step is posted before the run begins and is carried out once the modal loop turns.
        // Calling it directly would click before there was a run to end.
        platform::RunLoop::main().post(std::move(during));
        // A step that does not end the run (a missed click) fails the test instead of holding it.
        kit::ModalDeadline deadline(10000, "the dialog's modal run");
        // Blocks until a button, a key or a close ends the run; the deadline above stays in force
        // for exactly that time.
        return platform::Application::shared().runModalForWindow(dialog);
    }
    // Clicks the middle of the button in window coordinates. The point comes from the button's
    // current frame, so the button must belong to the dialog's group and be laid out.
    void clickButton(XDialog& dialog, const std::shared_ptr<platform::Button>& button) {
        const Rect r = button->convertRectToView(button->bounds(), nullptr);
        backend->click(dialog, {r.x() + r.width() / 2, r.y() + r.height() / 2});
    }

    SchemeOnly shell;
    std::optional<kit::StandIn<xbase::XShellServices>> shellStandIn;
    std::shared_ptr<FramedEditor> editor;
};

TEST_F(Dialog, ButtonGroupLayouts) {
    // A button outside the group is expected to have this empty frame.
    const Rect none;
    struct Case {
        int64_t group;
        Rect view, cancel, apply, ok;
    };
    // In a width of 400 the last button covers 318 to 386, and the others follow to its left in
    // steps of 78, a width of 68 plus a gap of 10. The framed view covers 8 to 264, above the
    // buttons at 270. Group -1 has no button row, so the view grows to 300 - 2 x 8 = 284. The
    // unknown group 7 keeps the row's space but shows no button.
    const Case cases[] = {
        {1, {8, 8, 384, 256}, {240, 270, 68, 24}, none, {318, 270, 68, 24}},
        {2, {8, 8, 384, 256}, {162, 270, 68, 24}, {240, 270, 68, 24}, {318, 270, 68, 24}},
        {0, {8, 8, 384, 256}, {318, 270, 68, 24}, none, none},
        {-1, {8, 8, 384, 284}, none, none, none},
        {7, {8, 8, 384, 256}, none, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.group);
        auto content = XDialogContentView::create();
        auto view = std::make_shared<platform::View>();
        content->setButtonGroupType(c.group);
        content->setDialogView(view);
        // The frame comes last, so the group and the view are already known when the content gets
        // its size.
        content->setFrame({0, 0, 400, 300});
        EXPECT_EQ(view->frame(), c.view);
        EXPECT_EQ(content->buttonCancel()->frame(), c.cancel);
        EXPECT_EQ(content->buttonApply()->frame(), c.apply);
        EXPECT_EQ(content->buttonOk()->frame(), c.ok);
        // The titles are the same in every group, even for buttons that are not shown.
        EXPECT_EQ(content->buttonOk()->title(), "确定");
        EXPECT_EQ(content->buttonCancel()->title(), "取消");
        EXPECT_EQ(content->buttonApply()->title(), "应用");
    }
}

// One dialog is run again and again, so an ended run must leave it usable. The destroy count goes
// up by one for each run ended by a button or key: 1 after OK, 4 after Cancel and the two keys, 5
// after the second OK.
TEST_F(Dialog, ButtonsAndKeysEndTheModalRun) {
    auto dialog = make();
    EXPECT_EQ(run(dialog, [&] { clickButton(*dialog, dialog->buttonOk()); }), platform::kModalResponseOK);
    EXPECT_EQ(editor->destroyed, 1) << "the framed view lets go of its query";
    EXPECT_FALSE(dialog->isVisible());

    EXPECT_EQ(run(dialog, [&] { clickButton(*dialog, dialog->buttonCancel()); }),
              platform::kModalResponseCancel);
    for (uint16_t key : {platform::kVK_Escape, platform::kVK_ANSI_KeypadClear}) {
        EXPECT_EQ(run(dialog,
                      [&] {
                          // Gives the content view the keyboard focus, so the key goes to the
                          // dialog's own handling and not to whatever had the focus before.
                          dialog->makeFirstResponder(dialog->dialogContentView());
                          backend->keyDown(*dialog, key);
                      }),
                  platform::kModalResponseCancel)
            << key;
    }
    EXPECT_EQ(editor->destroyed, 4);

    // Return is not the dialog's; Apply calls back and stays (an apply target's "noclose" does not
    // refuse OK: only a formula editor's does).
    auto target = std::make_shared<ApplyTarget>();
    dialog->regCallback(target, "apply");
    EXPECT_EQ(run(dialog,
                  [&] {
                      dialog->makeFirstResponder(dialog->dialogContentView());
                      backend->keyDown(*dialog, platform::kVK_Return);
                      clickButton(*dialog, dialog->buttonApply());
                      // Covers the two steps before it: the dialog would be gone here if either
                      // Return or Apply had closed it. The OK click that follows is what ends the
                      // run.
                      EXPECT_TRUE(dialog->isVisible());
                      clickButton(*dialog, dialog->buttonOk());
                  }),
              platform::kModalResponseOK);
    // One call for the Apply click; the OK click that ended the run adds none.
    EXPECT_EQ(target->applied, 1);

    EXPECT_EQ(run(dialog, [&] { dialog->close(); }), platform::kModalResponseCancel);
    EXPECT_EQ(editor->destroyed, 5) << "close does not destroy";
}

TEST_F(Dialog, ADialogRunOnceLeavesTheApplicationWithItsViews) {
    std::weak_ptr<XDialog> window;
    std::weak_ptr<FramedEditor> framed;
    {
        auto dialog = make();
        window = dialog;
        framed = editor;
        // The fixture's own reference would keep the editor alive and make the check below fail,
        // so it is given up before the run.
        editor.reset();
        // The step captures the local dialog by reference, which is sound because it is carried
        // out inside RunDialogOnce, while the block is still open.
        platform::RunLoop::main().post([&] { clickButton(*dialog, dialog->buttonOk()); });
        kit::ModalDeadline deadline(10000, "the dialog's modal run");
        EXPECT_EQ(xbase::RunDialogOnce(dialog), platform::kModalResponseOK);
    }
    // The last local reference went with the block, so a window still alive here would be held by
    // the application.
    EXPECT_TRUE(window.expired()) << "the ended dialog stayed in the application";
    EXPECT_TRUE(framed.expired());
    // Without a dialog there is no run, and the answer is Abort instead of OK or Cancel.
    EXPECT_EQ(xbase::RunDialogOnce(nullptr), platform::kModalResponseAbort);
}

// A new dialog is made after each change of scheme. Scheme 10 is dark here, although the frame
// colours treat it as light.
TEST_F(Dialog, AppearanceFollowsTheColourScheme) {
    for (int64_t scheme : {0, 1, 10, 12}) {
        shell.scheme = scheme;
        EXPECT_EQ(make()->appearance(),
                  scheme == 0 ? XDialog::Appearance::kVibrantLight : XDialog::Appearance::kVibrantDark)
            << scheme;
    }
}

// A dialog that places itself opens at the pointer, inside the visible screen, never above its top.
TEST(DialogPlacement, CentredOnThePointerAndKeptOnTheScreen) {
    const Rect screen(0, 0, 1600, 1000);
    // Half the size, 350 x 271, is taken from the pointer, and the result is held on the screen.
    // For (120, 864) that gives (-230, 593): x rises to 0, and y drops to 1000 - 542 = 458 so that
    // the lower edge fits.
    struct Case {
        platform::Point pointer;
        Rect expected;
    } cases[] = {
        {{800, 500}, {450, 229, 700, 542}},  // centred on the pointer
        {{120, 864}, {0, 458, 700, 542}},    // a button at the lower left: pulled up and right
        {{10, 5}, {0, 0, 700, 542}},         // never above the screen's top
        {{1590, 990}, {900, 458, 700, 542}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(xbase::placeDialogAtPoint({700, 542}, c.pointer, screen), c.expected)
            << c.pointer.x << "," << c.pointer.y;
    // Holding the far edges would give 1600 - 2000 = -400 and 1000 - 1200 = -200, so the limit at
    // 0 has to win. The size is not reduced.
    EXPECT_EQ(xbase::placeDialogAtPoint({2000, 1200}, {800, 500}, screen), Rect(0, 0, 2000, 1200))
        << "larger than the screen: its top-left corner stays on it";
}

TEST_F(Dialog, TheTitleStripIsDrawnInItsFlatColour) {
    auto dialog = make(XDialogContentView::kCancelOk);
    dialog->makeKeyAndOrderFront();
    const auto out = std::filesystem::path(HX_TEST_OUTPUT_DIR) / "xdialog.png";
    std::filesystem::create_directories(out.parent_path());
    ASSERT_TRUE(platform::HeadlessBackend::snapshot(*dialog, out));
    const Rect strip = dialog->titleView()->convertRectToView(dialog->titleView()->bounds(), nullptr);
    ASSERT_EQ(strip.height(), 22);
    // The point lies 4 across and 3 down from the strip's corner. Window coordinates are used
    // directly as pixel positions.
    const platform::Color c = dialog->backingBitmap().colorAt(int(strip.x()) + 4, int(strip.y()) + 3);
    EXPECT_NEAR(c.red(), 0.6, 0.01);
    EXPECT_NEAR(c.green(), 0.7, 0.01);
    EXPECT_NEAR(c.blue(), 1.0, 0.01);
    const Rect ok = dialog->buttonOk()->convertRectToView(dialog->buttonOk()->bounds(), nullptr);
    EXPECT_GT(ok.y(), strip.y()) << "the buttons stand below the strip";
}

// The backdrop keeps its active fill while its window is not key.
TEST_F(Dialog, TheBackdropStaysActiveInAWindowThatIsNotKey) {
    // This window must come first: the one made further down takes the key status away from it.
    auto behind = makeWindow({0, 0, 200, 100});
    // The small frame is a mere starting value, replaced before the backdrop is added to the
    // window.
    auto backdrop = std::make_shared<xbase::ZEUITempVisualEffectView>(Rect(0, 0, 1, 2));
    EXPECT_EQ(backdrop->state, xbase::ZEUITempVisualEffectView::kActive);
    EXPECT_TRUE(backdrop->isFlipped() && backdrop->allowsVibrancy());
    backdrop->setFrame({0, 0, 200, 100});
    behind->contentView()->addSubview(backdrop);
    makeWindow({300, 0, 100, 100});
    // Without this the test could pass in a key window, where an active backdrop proves nothing.
    ASSERT_FALSE(behind->isKeyWindow());
    EXPECT_TRUE(backdrop->isActive());
    // Draws the window now, so that the bitmap read below holds the backdrop.
    behind->display();
    const Rect r = backdrop->convertRectToView(backdrop->bounds(), nullptr);
    const platform::Color drawn = behind->backingBitmap().colorAt(int(r.x()) + 10, int(r.y()) + 10);
    const platform::Color fill = xbase::ZEUITempVisualEffectView::kActiveFill;
    EXPECT_NEAR(drawn.red(), fill.red(), 0.02);
}

}  // namespace
}  // namespace xbasetest
