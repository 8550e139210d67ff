// The page dialog: URL parameters, modal and non-modal runs, hiding on Escape and on losing key, the
// parent kept open by a child, the default button, the side bar's saved state and refused paths.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "containers/PinToEdges.h"
#include "containers/ZEUIDialog.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/layout/VisualFormat.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Window.h"
#include "tests/kit/PageKit.h"
#include "widgets/ZESerialize.h"
#include "browser/ZEFileManager.h"
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using containers::ZEUIDialog;

// Counts both delegate calls, so a test can tell a dialog that was hidden from one that is
// closing, and notice a call made twice.
struct Delegate : containers::ZEDialogDelegate {
    int hidden = 0, closed = 0;
    void hiddenDialog(ZEUIDialog&) override { ++hidden; }
    void dialogWillClose(ZEUIDialog&) override { ++closed; }
};

std::shared_ptr<ZEUIDialog> dialogFor(const std::string& url, std::optional<std::string> title = std::nullopt) {
    auto d = std::make_shared<ZEUIDialog>();
    d->initDialog(url, title);
    return d;
}

// The page records what happened to it in script variables. `clicked` does not exist until the
// button's first click, so "never clicked" reads as undefined. `loaded` turns 1 through
// dlgPageLoad, and `ran` stays 0 unless something outside the page sets it.
const char* kPlainPage = R"(<?xml version="1.0" encoding="UTF-8"?>
<page name="%NAME%" caption="plain" defaultButton="ok" isSerialize="YES">
  <edit name="field" isSerialize="YES"/>
  <button name="ok" title="OK" click="clicked = (typeof clicked == 'undefined' ? 0 : clicked) + 1;"/>
  <script type="text/javascript">var loaded = 0; var ran = 0; function dlgPageLoad() { loaded = 1; }</script>
  <constraints>
    <vfl format="H:|-(10)-[field(120)]-(10)-[ok(60)]" views="field,ok"/>
    <vfl format="V:|-(10)-[field(24)]" views="field"/>
    <vfl format="V:|-(10)-[ok(24)]" views="ok"/>
  </constraints>
</page>)";

// Dialog pages come from the loopback server's page library, as the page host fetches them.
class DialogPage : public testing::Test {
  protected:
    void SetUp() override {
        kit::PageKitOptions options;
        options.pageLibrary = library;
        pk = std::make_unique<kit::PageKit>(options);
        browser::ZEFileManager::defaultZeFileManager().setManagerClock({}, false);
        pk->startUp().didLogIn();
    }
    // The kit goes first because its server reads pages from the library folder, which is removed
    // last. The file manager is shared by the process, so the flag that SetUp cleared is set again
    // for later tests.
    void TearDown() override {
        pk.reset();
        browser::ZEFileManager::defaultZeFileManager().setManagerClock({}, true);
        fs::remove_all(library);
    }
    // Writes the page into the server's library but returns the path under the user's folder, so
    // the dialog has to get the file through the page host. "plain" is written to
    // etc/pages/dialogs/plain.xml in the library, and the same relative path is appended to the
    // user's folder.
    std::string pageFile(const std::string& name) {
        std::string text = kPlainPage;
        // 6 is the length of "%NAME%". The template has the marker once; without it, replace would
        // throw.
        text.replace(text.find("%NAME%"), 6, name);
        const fs::path file = library / "etc/pages/dialogs" / (name + ".xml");
        fs::create_directories(file.parent_path());
        std::ofstream(file) << text;
        return browser::ZEFileManager::defaultZeFileManager().currentUsersPath() + "/etc/pages/dialogs/" +
               name + ".xml";
    }
    // A non-modal show returns before its page has arrived, so tests wait here before they touch
    // curPage. False means that the wait ran out.
    bool loaded(ZEUIDialog& d) {
        return pk->waitUntil([&] { return d.curPage() != nullptr; });
    }
    // Dereferences curPage, so call it after loaded has answered true.
    double eval(ZEUIDialog& d, const std::string& js) {
        return d.curPage()->scriptobj()->evaluate(js).doubleValue();
    }
    // The process id keeps test processes that run side by side out of each other's folder.
    fs::path library = fs::temp_directory_path() / ("w-dialog-library-" + std::to_string(::getpid()));
    std::unique_ptr<kit::PageKit> pk;
};

TEST(DialogUrl, ParametersConfigureAndCache) {
    auto d = dialogFor("etc/pages/x.xml?frame={{0, 0}, {400, 300}}&isModel=NO&Title=abc&foo=1&resizeable=YES");
    EXPECT_EQ(d->dlgFrame, platform::Rect(0, 0, 400, 300));
    EXPECT_FALSE(d->isModel);
    EXPECT_TRUE(d->resizeAble);
    EXPECT_EQ(d->title().value_or(""), "abc");
    // A parameter the dialog has no setting for is kept under its name; an empty name answers nil.
    EXPECT_EQ(d->getcacheParamter("foo").stringValue(), "1");
    EXPECT_TRUE(d->getcacheParamter("").isNil());
    auto empty = dialogFor("");
    // With no parameters a dialog is modal and 160 x 100.
    EXPECT_TRUE(empty->isModel);
    EXPECT_EQ(empty->dlgFrame, platform::Rect(0, 0, 160, 100));
}

TEST(DialogUrl, LocalFilesStayInTheResourceFolder) {
    const struct {
        const char* relative;
        std::optional<std::string> file;
    } cases[] = {
        {"pages/a.xml", "/res/pages/a.xml"},
        {"/pages/./b/../a.xml", "/res/pages/a.xml"},
        {"../etc/passwd", std::nullopt},
        {"pages/../../res2/a.xml", std::nullopt},
        {"", std::nullopt},
    };
    // "/pages/./b/../a.xml" loses its leading slash, the "." and the pair "b/..", and stays
    // inside. "pages/../../res2/a.xml" would end at /res2/a.xml, which begins with the text
    // "/res", so comparing bare prefixes would not be enough to refuse it.
    for (const auto& c : cases) EXPECT_EQ(ZEUIDialog::resourceFile("/res", c.relative), c.file) << c.relative;
}

TEST_F(DialogPage, NonModalShowsTheUrlFrameAndCachesForThePage) {
    const std::string file = pageFile("plain");
    auto d = dialogFor(file + "?frame={{0, 0}, {400, 300}}&isModel=NO&Title=abc&foo=1");
    // A non-modal run answers 0 at once, before the page is there.
    EXPECT_EQ(d->show(), 0);
    ASSERT_TRUE(loaded(*d));
    ASSERT_TRUE(d->panel());
    EXPECT_TRUE(d->panel()->isVisible());
    EXPECT_EQ(d->panel()->contentView()->frame().size, platform::Size(400, 300));
    EXPECT_EQ(d->panel()->title(), "abc");
    // The parameter kept from the URL is visible to the page's script as a variable of the same
    // name.
    EXPECT_EQ(d->curPage()->scriptobj()->evaluate("foo").stringValue(), "1");
    EXPECT_EQ(eval(*d, "loaded"), 1);
    d->panel()->layoutIfNeeded();
    // The title bar across the top shows the title; the page lies below it.
    auto bar = d->titleBarView();
    ASSERT_TRUE(bar);
    EXPECT_TRUE(bar->isKindOfClass("ZEUITitleBarView"));
    EXPECT_EQ(bar->valueForKey("title").stringValue(), "abc");
    EXPECT_EQ(bar->frame(), platform::Rect(0, 0, 400, ZEUIDialog::kTitleBarHeight));
    EXPECT_EQ(d->shownTitle().value_or(""), "abc");
    // A null view converts to window coordinates, so the rectangle shows the page starting right
    // below the bar and filling the remaining height.
    EXPECT_EQ(d->curPage()->convertRectToView(d->curPage()->bounds(), nullptr),
              platform::Rect(0, ZEUIDialog::kTitleBarHeight, 400, 300 - ZEUIDialog::kTitleBarHeight));
    d->setTitle("renamed");
    EXPECT_EQ(bar->valueForKey("title").stringValue(), "renamed");
    d->panel()->displayIfNeeded();
    kit::snapshot(*d->panel(), "dialog-plain.png");

    // Return in the page's edit clicks the default button; Tab does not.
    auto edit = d->curPage()->getWidgets("field");
    ASSERT_TRUE(edit);
    d->editKeyDown(*edit, 48);
    EXPECT_EQ(d->curPage()->scriptobj()->evaluate("typeof clicked").stringValue(), "undefined");
    // Codes 36 and 76 each run the button's script once. The first takes the undefined `clicked`
    // as 0 and makes it 1, the second makes it 2.
    d->editKeyDown(*edit, 36);
    d->editKeyDown(*edit, 76);
    EXPECT_EQ(eval(*d, "clicked"), 2);

    // Closed, then shown again: a new panel and page.
    auto first = d->panel();
    // `first` keeps the old panel alive, so the new panel cannot get the same address and the
    // comparison below stays meaningful.
    first->close();
    EXPECT_FALSE(d->panel());
    d->show();
    ASSERT_TRUE(loaded(*d));
    ASSERT_TRUE(d->panel());
    EXPECT_NE(d->panel(), first);
    d->panel()->close();
}

TEST_F(DialogPage, WithoutATitleTheBarShowsTheCaptionAndAttachedPagesGoBelowIt) {
    auto d = dialogFor(pageFile("captioned") + "?isModel=NO&frame={{0, 0}, {300, 200}}");
    d->show();
    ASSERT_TRUE(loaded(*d));
    ASSERT_TRUE(d->titleBarView());
    // The URL has no Title, so the text comes from the page's caption attribute, not from the file
    // name "captioned".
    EXPECT_EQ(d->shownTitle().value_or(""), "plain");

    auto hosted = d->curPage();
    auto attached = pk->load(R"(<page name="attached" caption="attached"><label name="l" title="attached page"/>
      <constraints><vfl format="H:|-(4)-[l(120)]" views="l"/><vfl format="V:|-(4)-[l(20)]" views="l"/></constraints>
    </page>)", "pages/attached.xml");
    ASSERT_TRUE(attached);
    d->attachPage(attached);
    EXPECT_EQ(d->curPage(), attached);
    EXPECT_EQ(attached->superview(), d->panel()->contentView());
    // The page loaded from the URL is hidden when another is attached, and curPage moves to the
    // attached one.
    EXPECT_TRUE(hosted->isHidden());
    EXPECT_FALSE(attached->isHidden());
    // The attached page gets its frame from constraints, so layout has to run before the frame is
    // read.
    d->panel()->layoutIfNeeded();
    EXPECT_EQ(attached->frame(), platform::Rect(0, ZEUIDialog::kTitleBarHeight, 300, 200 - ZEUIDialog::kTitleBarHeight));
    EXPECT_EQ(d->shownTitle().value_or(""), "attached");
    d->panel()->displayIfNeeded();
    kit::snapshot(*d->panel(), "dialog-attached.png");

    // Without a panel there is nowhere to put it.
    auto idle = dialogFor("");
    idle->attachPage(attached);
    EXPECT_FALSE(idle->curPage());
    d->panel()->close();
    EXPECT_FALSE(d->titleBarView());
}

TEST_F(DialogPage, ModalShowAnswersThePagesCode) {
    // The URL does not mention isModel, so the default applies and show() blocks until the dialog
    // closes. Whatever closes it must be scheduled beforehand.
    auto d = dialogFor(pageFile("modal"));
    std::weak_ptr<ZEUIDialog> weak = d;
    int ticks = 0;
    // Inside the modal run: the page closes with 1 once it is there (or the run is given up).
    auto timer = platform::RunLoop::main().addTimer(
        20, true,
        [weak, &ticks](platform::Timer&) {
            // The weak pointer keeps the timer from holding the dialog alive.
            auto self = weak.lock();
            // The code passed to close becomes the answer of show(). If no page arrives, about 250
            // ticks of 20 ms, some five seconds, pass before the panel is closed; show() then
            // returns and the check fails instead of hanging.
            if (self && self->curPage()) self->curPage()->close(1);
            else if (++ticks > 250 && self && self->panel()) self->panel()->close();
        },
        platform::kCommonRunLoopModes);
    EXPECT_EQ(d->show(), 1);
    // The timer's block refers to the local `ticks`, so it must stop before this function returns.
    timer->invalidate();
    d->endShow();
}

TEST_F(DialogPage, EscapeShrinksToAStripHidesAndTellsTheDelegate) {
    auto d = dialogFor(pageFile("escape") + "?isModel=NO&frame={{100, 100}, {300, 200}}&whenEscapeHidden=YES&hiddenOnLoseKey=YES");
    auto delegate = std::make_shared<Delegate>();
    d->setDialogDelegate(delegate);
    d->show();
    ASSERT_TRUE(loaded(*d));
    auto panel = d->panel();
    const platform::Rect before = panel->frame();
    panel->keyDown(platform::Event::key(platform::EventType::kKeyDown, 53));
    pk->waitUntil([&] { return panel->frame().width() == 20; }, 2000);
    // The right edge stays where it was while the width shrinks to 20: a panel at x 100 that is
    // 300 wide ends at x 380. Top and height do not change.
    EXPECT_EQ(panel->frame(), platform::Rect(before.x() + before.width() - 20, before.y(), 20, before.height()));
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(delegate->hidden, 1);
    EXPECT_FALSE(d->animationCloseAndShow);
    // A later lose-key hide does not animate.
    pk->waitUntil([] { return false; }, 700);
    d->showDialog();
    // The panel still has the strip's frame, so the full one is put back; an unchanged frame after
    // the next hide then shows that nothing shrank.
    panel->setFrame(before);
    panel->resignKeyWindow();
    EXPECT_EQ(panel->frame(), before);
    EXPECT_EQ(delegate->hidden, 2);
    panel->close();
}

TEST_F(DialogPage, AParentStaysWhileItsChildIsOpen) {
    auto parent = dialogFor(pageFile("parent") + "?isModel=NO&hiddenOnLoseKey=YES&doNotHiddenWhenHasChild=YES");
    parent->show();
    ASSERT_TRUE(loaded(*parent));
    auto child = dialogFor(pageFile("child") + "?isModel=NO");
    // The parent window is set before the child is shown, and the parent's childNumber is 1 once
    // the child is open.
    child->setDialogParentWindow(parent->panel());
    child->show();
    ASSERT_TRUE(loaded(*child));
    EXPECT_EQ(parent->childNumber, 1);
    // hiddenOnLoseKey would hide the parent here; the open child prevents it. After the child
    // closes, the count is 0, the parent is key again, and the same call hides it.
    parent->panel()->resignKeyWindow();
    EXPECT_TRUE(parent->panel()->isVisible());
    child->panel()->close();
    EXPECT_EQ(parent->childNumber, 0);
    EXPECT_TRUE(parent->panel()->isKeyWindow());
    parent->panel()->resignKeyWindow();
    EXPECT_FALSE(parent->panel()->isVisible());
    parent->panel()->close();
}

TEST_F(DialogPage, SideBarStateIsWritten) {
    auto d = dialogFor(pageFile("rightpopupview") + "?isModel=NO");
    d->show();
    ASSERT_TRUE(loaded(*d));
    const auto path = ZEUIDialog::slideBarPageSerializePath();
    ASSERT_TRUE(path);
    const std::string file = widgets::ZESerialize::switchFilePath(*path);
    // A file left from an earlier run would satisfy the check below, so it is removed before the
    // state is written.
    fs::remove(file);
    d->serializePage();
    EXPECT_TRUE(fs::exists(file)) << file;
    d->panel()->close();
}

TEST_F(DialogPage, ScriptParameterRunsOnlyForTrustedPages) {
    auto d = dialogFor(pageFile("script") + "?isModel=NO&script=ran%3D1");
    d->show();
    ASSERT_TRUE(loaded(*d));
    // "%3D" is an escaped "=", so the parameter reads ran=1. The 0 is the page's own starting
    // value and shows that the parameter was not run.
    EXPECT_EQ(eval(*d, "ran"), 0);
    d->panel()->close();
}

TEST_F(DialogPage, LocalFileClimbingOutIsRefused) {
    auto d = dialogFor("localfile://../../../etc/passwd?isModel=NO");
    d->show();
    // No wait is needed: the refusal is already visible when show() returns, as a missing page and
    // the code -1.
    EXPECT_FALSE(d->curPage());
    EXPECT_EQ(d->returnCode, -1);
}

// Every host and dialog pins its page to its edges: the constraints are those of "H:|[child]|" and
// "V:|[child]|", in that order, and the page fills the host.
TEST(PinToEdges, MakesWhatTheFormatMakesAndFills) {
    auto window = platform::Window::create(platform::Rect(0, 0, 300, 200));
    auto child = std::make_shared<platform::View>();
    // The test does not add the child to the content view itself. Pinning comes before the format
    // strings are parsed, because "|" stands for the child's superview and no host is passed to
    // the parser.
    const auto made = containers::pinToEdges(*window->contentView(), child);
    platform::LayoutConstraints expected;
    for (const char* format : {"H:|[child]|", "V:|[child]|"}) {
        auto list = platform::constraintsWithVisualFormat(format, 0, {}, {{"child", child}});
        expected.insert(expected.end(), list.begin(), list.end());
    }
    // Fatal, because the loop indexes both lists with one counter.
    ASSERT_EQ(made.size(), expected.size());
    for (size_t i = 0; i < made.size(); ++i) {
        SCOPED_TRACE(i);
        const platform::LayoutConstraint& a = *made[i];
        const platform::LayoutConstraint& b = *expected[i];
        EXPECT_EQ(a.firstItem(), b.firstItem());
        EXPECT_EQ(a.secondItem(), b.secondItem());
        EXPECT_EQ(a.firstAttribute(), b.firstAttribute());
        EXPECT_EQ(a.secondAttribute(), b.secondAttribute());
        EXPECT_EQ(a.relation(), b.relation());
        EXPECT_EQ(a.multiplier(), b.multiplier());
        EXPECT_EQ(a.constant(), b.constant());
        EXPECT_EQ(a.priority(), b.priority());
    }
    window->contentView()->layoutSubtreeIfNeeded();
    EXPECT_EQ(child->frame(), platform::Rect(0, 0, 300, 200));
    window->close();
}

}  // namespace
