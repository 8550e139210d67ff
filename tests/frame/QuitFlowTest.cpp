// The way out of a live shell: closing the first main window or the quit command saves the layout
// first, then asks; cancel keeps running, confirm ends at once or, with uploads pending, through the
// waiting page once they are done; a second main window only closes; the exit task runs once per end.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "browser/ZEDialogMgr.h"
#include "browser/ZEFileManager.h"
#include "connect/SDBUpdateDataPacket.h"
#include "connect/ZHFCConnectStatus.h"
#include "containers/ZEUIDialog.h"
#include "frame/AppDelegate.h"
#include "page/ZEUIPage.h"
#include "platform/RunLoop.h"
#include "platform/script/ScriptContext.h"
#include "platform/ui/Application.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/Panel.h"
#include "tests/frame/ShellWindowTest.h"
#include "tests/kit/Deadlines.h"

namespace fs = std::filesystem;

namespace frame {
namespace {

class QuitFlow : public ShellWindowTest {
  protected:
    void SetUp() override {
        ShellWindowTest::SetUp();
        delegate = std::make_shared<AppDelegate>();
        delegate->window = first;
        delegate->mainView = first->mainView();
        delegate->becomeShared();
        first->setDelegate(std::shared_ptr<platform::WindowDelegate>(delegate, delegate.get()));
        delegate->setQuitHandler([this] { ++quits; });
        platform::Application::shared().setDelegate(delegate);
        platform::Application::shared().setTerminateHandler([this] { ++terminations; });
        if (auto path = browser::ZEFileManager::defaultZeFileManager().manageZEFilePath("appSessionPath"))
            sessionFile = *path;
        fs::remove(sessionFile);
    }
    void TearDown() override {
        platform::Application::shared().setTerminateHandler(nullptr);
        platform::Application::shared().setDelegate(nullptr);
        ShellWindowTest::TearDown();
    }

    // The dialog a modal run shows, once its page is there.
    static std::shared_ptr<containers::ZEUIDialog> modalDialog() {
        auto modal = platform::Application::shared().modalWindow();
        auto dialogs = browser::ZEDialogMgr::defaultCenter()->dialogs();
        if (!modal || !dialogs) return nullptr;
        for (const auto& d : *dialogs)
            if (d->panel() == modal && d->curPage()) return d;
        return nullptr;
    }
    // Runs `step` inside the next modal run once `ready` gives a dialog (polled on the run loop). A
    // dialog that never shows fails the test and ends every run, which would otherwise wait for good.
    void whenShown(std::function<std::shared_ptr<containers::ZEUIDialog>()> ready,
                   std::function<void(containers::ZEUIDialog&)> step, int tries = kit::scaledMs(30000) / 20) {
        platform::RunLoop::main().after(20, [this, ready, step, tries] {
            if (auto d = ready()) return step(*d);
            if (tries > 0) return whenShown(ready, step, tries - 1);
            ADD_FAILURE() << "the dialog was not shown within " << kit::scaledMs(30000) << " ms";
            platform::RunLoop::main().stopAll();
        });
    }
    // A click on the named button of the dialog's page, through the panel's event dispatch.
    void click(containers::ZEUIDialog& dialog, const char* name) {
        auto button = dialog.curPage()->getWidgets(name);
        ASSERT_TRUE(button) << name;
        auto panel = dialog.panel();
        panel->displayIfNeeded();
        const platform::Rect r = button->convertRectToView(button->bounds(), nullptr);
        kit.backend().mouseDown(*panel, {r.midX(), r.midY()});
        kit.backend().mouseUp(*panel, {r.midX(), r.midY()});
    }

    std::shared_ptr<AppDelegate> delegate;
    int quits = 0, terminations = 0;
    fs::path sessionFile;
};

TEST_F(QuitFlow, ClosingTheFirstWindowSavesAsksAndCancelKeepsRunning) {
    std::optional<platform::Size> asked;
    whenShown(modalDialog, [&](containers::ZEUIDialog& d) {
        asked = d.panel()->contentView()->frame().size;
        EXPECT_TRUE(fs::exists(sessionFile)) << "the layout is saved before the question";
        click(d, "cancel");
    });
    first->performClose();
    ASSERT_TRUE(
        kit.waitUntil([&] { return asked.has_value() && !platform::Application::shared().modalWindow(); }));
    EXPECT_EQ(asked, platform::Size(460, 260));
    EXPECT_FALSE(first->isClosed());
    EXPECT_EQ(terminations, 0);
    EXPECT_EQ(quits, 0);
    EXPECT_EQ(delegate->exitTaskRuns(), 1);

    // A second main window only closes.
    auto second = delegate->doCreateWindow();
    ASSERT_TRUE(second);
    second->performClose();
    EXPECT_TRUE(second->isClosed());
    EXPECT_FALSE(mgr().GetWindowByWindID(second->windID()));
    EXPECT_EQ(delegate->exitTaskRuns(), 1);
    EXPECT_EQ(terminations, 0);
}

TEST_F(QuitFlow, TheQuitCommandConfirmedEndsAtOnceAndRunsTheExitTaskOnce) {
    bool confirmed = false;
    whenShown(modalDialog, [&](containers::ZEUIDialog& d) {
        confirmed = true;
        click(d, "ok");
    });
    frame::ZECommonFunction::getInstance().scriptObject()->evaluate("cwindow.quit()");
    EXPECT_EQ(delegate->exitTaskRuns(), 0) << "asked after the script's own work";
    ASSERT_TRUE(kit.waitUntil([&] { return terminations > 0; }));
    EXPECT_TRUE(confirmed);
    EXPECT_EQ(terminations, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(delegate->exitTaskRuns(), 1) << "the application's end does not save again";
    EXPECT_TRUE(fs::exists(sessionFile));
}

TEST_F(QuitFlow, PendingUploadsShowTheWaitingPageUntilTheyAreDone) {
    connection::ZHFCConnectStatus& connection = kit.connection();
    // The waiting page is fetched while the server is there (it goes before the quit is confirmed).
    browser::ZEFileManager& files = browser::ZEFileManager::defaultZeFileManager();
    const std::string waitPage = *files.manageZEFilePath("getPagePath") + "/library/uploadconfigfile.xml";
    bool fetched = false;
    files.requestPageFile(waitPage, std::nullopt, [&](const std::string&) { fetched = true; });
    ASSERT_TRUE(kit.waitUntil([&] { return fetched; }));
    std::optional<platform::Size> waitSize;
    bool closable = true;
    whenShown(modalDialog, [&](containers::ZEUIDialog& d) {
        // The server goes: an upload queued now stays pending when the quit is confirmed.
        kit.loopback().stop();
        auto packet = connection::SDBUpdateDataPacket::initUpdateTable(
            "append userdb.user/notes fixed '10001' set Code(83|16)=Code");
        if (packet && packet->setCell("Code", 0, std::string("600000")) == 0)
            connection.addUploadDataPacket(packet);
        EXPECT_GE(connection.getUploadBufferItems(), 1);
        whenShown(
            [this]() -> std::shared_ptr<containers::ZEUIDialog> {
                auto wait = std::dynamic_pointer_cast<containers::ZEUIDialog>(delegate->waitUploadDone);
                return wait && wait->curPage() &&
                               platform::Application::shared().modalWindow() == wait->panel()
                           ? wait
                           : nullptr;
            },
            [&](containers::ZEUIDialog& wait) {
                waitSize = wait.panel()->contentView()->frame().size;
                closable = (wait.panel()->styleMask() & platform::kWindowStyleClosable) != 0;
                EXPECT_EQ(terminations, 0) << "waiting for the uploads";
                // The uploads are done.
                connection.removeAllUploadPackets();
            });
        click(d, "ok");
    });
    delegate->doTerminate();
    ASSERT_TRUE(kit.waitUntil([&] { return terminations > 0; }, 15000));
    // Asked for at 300 x 185; the minimum size of 300 x 200 that goes with it wins.
    EXPECT_EQ(waitSize, platform::Size(300, 200));
    EXPECT_FALSE(closable);
    EXPECT_EQ(connection.getUploadBufferItems(), 0) << "ended because the upload was done";
    EXPECT_EQ(delegate->exitTaskRuns(), 1);
}

}  // namespace
}  // namespace frame
