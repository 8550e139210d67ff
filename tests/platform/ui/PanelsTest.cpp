/*
 * Drives sheets, borderless windows, file, colour and font panels and the Escape key without a
 * real screen. Input comes as made-up mouse and key events or as direct calls to a panel, and the
 * tests then read back frames, choices and visibility. Callbacks write into local variables of the
 * test, which shows whether an action was sent and how often. A modal run would block its caller,
 * so the input for it is posted to the main run loop beforehand, and questions asked by alerts are
 * answered by a responder installed for the purpose.
 */
#include "UiTestSupport.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Button.h"
#include "platform/ui/ColorPanel.h"
#include "platform/ui/FontManager.h"
#include "platform/ui/SavePanel.h"
#include "platform/ui/TitleBarView.h"
#include "tests/platform/foundation/TempFolder.h"

using namespace platform;
using namespace platform::testing;

namespace {

using PanelsTest = HeadlessTest;

}  // namespace

TEST_F(PanelsTest, ASheetHoldsItsWindowUntilItEnds) {
    auto window = makeWindow(Rect(100, 100, 400, 300));
    std::vector<std::string> log;
    auto view = std::make_shared<RecordingView>("v", Rect(0, 0, 400, 300), &log);
    view->handles = true;
    window->contentView()->addSubview(view);

    Alert alert;
    alert.setMessageText("Export?");
    alert.addButtonWithTitle("OK");
    alert.addButtonWithTitle("Cancel");
    auto accessory = std::make_shared<View>(Rect(0, 0, 500, 40));
    alert.setAccessoryView(accessory);
    int answer = 0;
    // Returns while the sheet is still open; `answer` is filled in through the reference when a
    // button ends the sheet.
    alert.beginSheetModalForWindow(window, [&](int code) { answer = code; });
    auto sheet = window->attachedSheet();
    ASSERT_EQ(sheet, alert.window());
    // 540 is the accessory's 500 plus 40. That is wider than the 400 of the window, so the sheet
    // reaches out equally on both sides and the two middles still agree.
    EXPECT_EQ(sheet->frame().width(), 540);  // widened for the accessory view
    EXPECT_EQ(sheet->frame().y(), 100);
    EXPECT_EQ(sheet->frame().midX(), window->frame().midX());
    EXPECT_EQ(accessory->window(), sheet);

    backend->click(*window, {50, 50});
    EXPECT_TRUE(log.empty());  // the window waits for its sheet
    // Button 1 is "Cancel", the second one added, which is why the second button's code comes
    // back.
    alert.buttons()[1]->performClick();
    EXPECT_EQ(answer, kAlertSecondButtonReturn);
    EXPECT_EQ(window->attachedSheet(), nullptr);
    EXPECT_FALSE(sheet->isVisible());
    // Repeats the click that was swallowed before, at the same point, to show that only the sheet
    // was in its way.
    backend->click(*window, {50, 50});
    EXPECT_EQ(log, (std::vector<std::string>{"v:mouseDown", "v:mouseUp"}));
}

TEST_F(PanelsTest, BorderlessWindowsMoveAndResizeByTheirOwnTitleBarAndGrip) {
    auto window = Window::create(Rect(100, 100, 300, 200), kWindowStyleBorderless);
    window->orderFront();
    window->setMinSize({200, 150});
    auto bar = std::make_shared<TitleBarView>(Rect(0, 0, 300, 24));
    auto grip = std::make_shared<WindowResizeGrip>(Rect(286, 186, 14, 14));
    window->contentView()->addSubview(bar);
    window->contentView()->addSubview(grip);
    // Converts at the moment of the call. The window moves during a drag, so a window point worked
    // out earlier would no longer stand for the same place on the screen.
    auto at = [&](Point screen) { return window->convertPointFromScreen(screen); };

    // Screen (150, 110) is (50, 10) in the window, inside the bar. The drag goes 100 right and 50
    // down, taking the origin from (100, 100) to (200, 150).
    backend->mouseDown(*window, at({150, 110}));
    backend->mouseDragged(*window, at({250, 160}));
    backend->mouseUp(*window, at({250, 160}));
    EXPECT_EQ(window->frame(), Rect(200, 150, 300, 200));

    // After the move this is (295, 195) in the window, within the grip. Dragging 100 left and 100
    // down turns 300 by 200 into 200 by 300, with the width arriving exactly at its minimum.
    backend->mouseDown(*window, at({495, 345}));
    EXPECT_TRUE(window->inLiveResize());
    backend->mouseDragged(*window, at({395, 445}));
    EXPECT_EQ(window->frame(), Rect(200, 150, 200, 300));  // the minimum width holds
    backend->mouseUp(*window, at({395, 445}));
    EXPECT_FALSE(window->inLiveResize());

    // The last argument is the click count: a double click on the bar zooms.
    backend->click(*window, {20, 10}, 0, 2);
    EXPECT_TRUE(window->isZoomed());
}

TEST_F(PanelsTest, SavePanelListsChecksTheNameAndAsksBeforeReplacing) {
    TempFolder dir("save");
    std::filesystem::create_directory(dir.path / "zfolder");
    // One file for each rule of the list: "a.CSV" shows that the extension's case does not matter,
    // "c.txt" is filtered out and the dot file is left out. "zfolder" would sort last by name, yet
    // folders come first.
    for (const char* f : {"b.csv", "a.CSV", "c.txt", ".hidden.csv"}) writeFileAtomically(dir.path / f, "x");
    auto panel = SavePanel::savePanel();
    panel->setAllowedFileTypes({"csv"});
    panel->setDirectoryURL(dir.path);
    std::vector<std::string> names;
    for (auto& p : panel->entries()) names.push_back(p.filename().string());
    EXPECT_EQ(names, (std::vector<std::string>{"zfolder", "a.CSV", "b.csv"}));

    int alerts = 0;
    // The first question is answered with the second button, which declines, and later ones with
    // the first, which agrees. This gives the two "b" steps their different results.
    Alert::setHeadlessResponder([&](Alert&) { return ++alerts == 1 ? kAlertSecondButtonReturn : kAlertFirstButtonReturn; });
    struct Step {
        const char* name;
        bool chosen;
    } steps[] = {{"../escape", false}, {"..", false}, {"", false}, {"b", false} /* replace? no */, {"b", true} /* yes */};
    for (const Step& s : steps) {
        int code = 0;
        // Posted before `runModal`, which does not return until the run ends. The references stay
        // valid because the run finishes within this pass of the loop.
        RunLoop::main().post([&] {
            panel->setNameFieldStringValue(s.name);
            panel->ok();
            if (!panel->lastError().empty()) panel->cancel();  // refused: end the run
        });
        code = panel->runModal();
        EXPECT_EQ(code == kModalResponseOK, s.chosen) << s.name << ": " << panel->lastError();
    }
    // The responder refers to the local `alerts`, so it must not stay installed after the test.
    Alert::setHeadlessResponder(nullptr);
    // Two questions for five steps: the refused names never got as far as asking about a
    // replacement.
    EXPECT_EQ(alerts, 2);
    // The typed name was "b"; the allowed type supplied the extension, which is also why it met
    // the existing file.
    EXPECT_EQ(panel->URL(), dir.path / "b.csv");

    // A folder's name opens the folder instead.
    panel->setNameFieldStringValue("zfolder");
    panel->ok();
    EXPECT_EQ(panel->directoryURL(), dir.path / "zfolder");
    panel->close();
}

TEST_F(PanelsTest, OpenPanelChoosesSeveralFilesOrAFolder) {
    TempFolder dir("open");
    std::filesystem::create_directory(dir.path / "sub");
    for (const char* f : {"1.xml", "2.xml"}) writeFileAtomically(dir.path / f, "x");
    auto panel = OpenPanel::openPanel();
    panel->setDirectoryURL(dir.path);
    panel->setAllowsMultipleSelection(true);
    // The folder is entry 0 and the files are 1 and 2. The second argument marks a double click,
    // the third adds to the selection instead of replacing it.
    panel->entryClicked(1, false, false);
    panel->entryClicked(2, false, true);
    panel->entryClicked(0, false, true);  // a folder, not choosable
    panel->makeKeyAndOrderFront();
    panel->ok();
    EXPECT_EQ(panel->URLs(), (std::vector<std::filesystem::path>{dir.path / "1.xml", dir.path / "2.xml"}));

    panel->setCanChooseFiles(false);
    panel->setCanChooseDirectories(true);
    EXPECT_EQ(panel->entries().size(), 1u);
    panel->entryClicked(0, true, false);  // a double click enters it
    EXPECT_EQ(panel->directoryURL(), dir.path / "sub");
    // Nothing is selected inside the folder just entered, so the folder itself is the choice.
    panel->ok();
    EXPECT_EQ(panel->URLs(), std::vector<std::filesystem::path>{dir.path / "sub"});
    panel->close();
}

TEST_F(PanelsTest, ColourPanelAnnouncesPicksButNotSetColor) {
    auto panel = ColorPanel::sharedColorPanel();
    EXPECT_EQ(panel, ColorPanel::sharedColorPanel());
    panel->orderFront();
    panel->setShowsAlpha(true);
    int actions = 0;
    std::vector<std::shared_ptr<Object>> senders;
    panel->setAction([&](ColorPanel&) { ++actions; });
    // Listens for this panel as the sender only. The token is kept because it is needed to take
    // the observer off again.
    auto token = NotificationCenter::defaultCenter().addObserverForName(
        kColorPanelColorDidChangeNotification, panel, [&](const Notification& n) { senders.push_back(n.object); });
    panel->setColor(Color::redColor());
    EXPECT_EQ(actions, 0);
    panel->setMode(ColorPanel::kCustomPalette);
    backend->click(*panel, {15, 15});  // the white swatch
    EXPECT_EQ(panel->color().toInt(), Color::whiteColor().toInt());
    Point alphaMiddle{panel->frame().width() / 2, panel->frame().height() - 16};
    backend->click(*panel, alphaMiddle);
    // Half of the panel's width should mean half alpha; the tolerance allows for whole pixels and
    // for the ends of the slider.
    EXPECT_NEAR(panel->color().alpha(), 0.5, 0.05);
    // One for the swatch and one for the alpha click. `setColor` added nothing, and `senders`
    // below confirms the same for notifications.
    EXPECT_EQ(actions, 2);
    EXPECT_EQ(senders, (std::vector<std::shared_ptr<Object>>{panel, panel}));
    NotificationCenter::defaultCenter().removeObserver(token);
    panel->close();
}

TEST_F(PanelsTest, FontPanelChangesReachTheSenderThroughConvertFont) {
    FontManager& manager = FontManager::sharedFontManager();
    manager.setSelectedFont(Font("DejaVu Sans", 12));
    std::vector<Font> converted;
    // Converts a bold font although the selected one is not bold, so the result shows whether only
    // the size was changed or the whole font was replaced.
    manager.setAction([&](FontManager& m) { converted.push_back(m.convertFont(Font("DejaVu Sans", 12, FontWeight::kBold))); });
    manager.orderFrontFontPanel();
    auto panel = FontPanel::sharedFontPanel();
    EXPECT_TRUE(panel->isVisible());
    ASSERT_FALSE(panel->families().empty());
    panel->chooseSize(24);
    ASSERT_EQ(converted.size(), 1u);
    EXPECT_EQ(converted[0].pointSize(), 24);
    EXPECT_TRUE(converted[0].isBold());  // what the panel did not touch stays
    EXPECT_EQ(manager.selectedFont().pointSize(), 24);
    panel->chooseSize(-3);  // nonsense sizes are ignored
    EXPECT_EQ(converted.size(), 1u);
    // The action refers to the local `converted`, so it is cleared before the test returns.
    manager.setAction(nullptr);
    panel->close();
}

// Escape that nothing inside took closes a closable panel; a borderless one (a menu, a tip) stays.
TEST_F(PanelsTest, EscapeClosesAClosablePanelOnly) {
    auto closable = Panel::create(Rect(100, 100, 200, 120));
    auto borderless = Panel::create(Rect(100, 100, 200, 120), kWindowStyleBorderless);
    for (auto& panel : {closable, borderless}) {
        panel->makeKeyAndOrderFront();
        Event escape = Event::key(EventType::kKeyDown, kVK_Escape, 0, "\x1b");
        // Names the panel the key belongs to, since the event is made by hand and goes straight to
        // the application.
        escape.window = panel;
        Application::shared().sendEvent(escape);
    }
    EXPECT_TRUE(closable->isClosed());
    EXPECT_FALSE(borderless->isClosed());
    borderless->close();
}
