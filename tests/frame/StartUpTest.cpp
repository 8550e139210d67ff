// The start-up routine: every hook the lower layers call is installed while it runs and none is left
// pointing at what it took down; a test's replacement of one service leaves the others real.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "browser/WebHost.h"
#include "browser/ZEUIBrowserLayer.h"
#include "chart/ChartTipHook.h"
#include "chart/ZEChartServices.h"
#include "connect/SDBLoginSession.h"
#include "connect/SDBQueryEngineHost.h"
#include "connect/SDBUploadHost.h"
#include "containers/ZEUIDialog.h"
#include "containers/ZEUIPreferenceSet.h"
#include "controls/ZEControlServices.h"
#include "data/ZEDataProvider.h"
#include "devtools/ZEDesign.h"
#include "dock/DockShellState.h"
#include "formula/HHFormulaInterface.h"
#include "frame/ServiceTable.h"
#include "frame/StartUp.h"
#include "list/ListShellServices.h"
#include "login/ZELoginDataDownload.h"
#include "page/ZELayoutLoader.h"
#include "page/ZEPageServices.h"
#include "platform/DataFolder.h"
#include "platform/ui/Application.h"
#include "tests/kit/StandIn.h"
#include "toolbars/ZEToolbarServices.h"
#include "widgets/ZEMarketInfo.h"
#include "widgets/ZESerialize.h"
#include "widgets/ZEStyleResources.h"
#include "widgets/ZEWStyleSheet.h"
#include "widgets/ZEWidgetServices.h"
#include "xbase/XShellServices.h"

namespace {

namespace fs = std::filesystem;

frame::StartUpOptions testOptions(const fs::path& folder) {
    frame::StartUpOptions options;
    options.dataFolder = folder / "data";
    options.resourceFolder = folder / "res";
    options.windows = frame::StartUpOptions::Windows::Headless;
    return options;
}

struct Folder {
    fs::path path = fs::temp_directory_path() / ("hx-startup-" + std::to_string(std::random_device{}()));
    ~Folder() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

TEST(StartUp, InstallsEveryHookAndLeavesNoneBehind) {
    Folder folder;
    struct Hook {
        const char* name;
        std::function<bool()> installed;
    };
    const Hook hooks[] = {
        {"query-engine host", [] { return connection::SDBQueryEngineHost::instance() != nullptr; }},
        {"upload host", [] { return connection::SDBUploadHost::instance() != nullptr; }},
        {"data session", [] { return data::ZEDataSession::instance() != nullptr; }},
        {"widget timer", [] { return widgets::ZEWidgetTimer::instance() != nullptr; }},
        {"saved-state folder", [] { return widgets::ZESerializeFiles::instance() != nullptr; }},
        {"frame style sheet", [] { return widgets::ZEStyleResources::current().frameWSStyle() != nullptr; }},
        {"window system", [] { return platform::Application::shared().hasBackend(); }},
    };
    {
        frame::StartUp startUp(testOptions(folder.path));
        EXPECT_EQ(connection::SDBQueryEngineHost::instance(), &startUp.connection());
        EXPECT_EQ(widgets::ZEWidgetLoader::instance(), &page::ZELayoutLoader::defaultLayoutLoader());
        EXPECT_EQ(widgets::ZEStyleResources::current().resourceFolderPath(), (folder.path / "res").string());
        EXPECT_EQ(std::string(formula::HHFormulaInterface::resourcePath()), (folder.path / "res").string());
        EXPECT_FALSE(startUp.onScreen());
        for (const Hook& h : hooks) EXPECT_TRUE(h.installed()) << h.name << " while running";
    }
    for (const Hook& h : hooks) EXPECT_FALSE(h.installed()) << h.name << " after the end";
    EXPECT_EQ(frame::StartUp::current(), nullptr);
}

// A data folder that takes no files is said, not an abort at the log's open (cases root cannot bypass:
// the tests run as root); the log goes to stderr meanwhile.
TEST(StartUp, ADataFolderThatTakesNoFilesIsSaidNotAnAbort) {
    Folder folder;
    fs::create_directories(folder.path);
    std::ofstream(folder.path / "file") << "x";
    for (const fs::path& data : {folder.path / "file", folder.path / "file" / "data"}) {
        SCOPED_TRACE(data.string());
        frame::StartUpOptions options = testOptions(folder.path);
        options.dataFolder = data;
        ::testing::internal::CaptureStderr();
        std::string problem;
        {
            frame::StartUp startUp(std::move(options));
            problem = startUp.dataFolderProblem();
        }
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(problem.find(data.string()), std::string::npos) << problem;
        EXPECT_NE(err.find(problem), std::string::npos) << err;
    }
}

// One terminal per data folder: a start-up on a folder another holds is told so, and holds it itself
// while it runs.
TEST(StartUp, OneStartUpPerDataFolder) {
    Folder folder;
    const fs::path data = folder.path / "data";
    fs::create_directories(data);
    std::string why;
    {
        auto other = platform::FolderLock::acquire(data, &why);
        ASSERT_NE(other, nullptr) << why;
        frame::StartUp startUp(testOptions(folder.path));
        EXPECT_NE(startUp.dataFolderProblem().find("is in use by another terminal"), std::string::npos)
            << startUp.dataFolderProblem();
    }
    frame::StartUp startUp(testOptions(folder.path));
    EXPECT_EQ(startUp.dataFolderProblem(), "");
    EXPECT_EQ(platform::FolderLock::acquire(data, &why), nullptr);
}

// The frame sheet is read from the resources the start-up installs, also for the default look that
// the application service named before there were any.
TEST(StartUp, TheFrameStyleSheetIsReadFromTheInstalledResources) {
    Folder folder;
    fs::create_directories(folder.path / "res/setting/base/style");
    std::ofstream(folder.path / "res/setting/base/style/white_wss.xml")
        << "<wsstyle><basecell><forecolor>#123456</forecolor></basecell></wsstyle>";
    frame::StartUp startUp(testOptions(folder.path));
    auto sheet = widgets::ZEStyleResources::current().frameWSStyle();
    ASSERT_TRUE(sheet);
    const auto basecell = sheet->wssDictionaryForName("basecell");
    ASSERT_TRUE(basecell) << "nothing read for the look " << sheet->styleName();
    EXPECT_EQ(basecell->at("forecolor"), "#123456");
}

class RecordingServices : public page::ZEPageServices {
  public:
    std::vector<std::string> restored;
    void unSerializeForView(platform::View&, const std::string& path) override { restored.push_back(path); }
};

TEST(StartUp, AReplacedServiceLeavesTheOthersReal) {
    Folder folder;
    auto services = std::make_shared<RecordingServices>();
    frame::StartUpOptions options = testOptions(folder.path);
    options.pageServices = services;
    frame::StartUp startUp(std::move(options));
    EXPECT_EQ(&page::ZEPageServices::current(), services.get());
    EXPECT_EQ(connection::SDBQueryEngineHost::instance(), &startUp.connection());

    // A stand-in for a while, then the one before it again.
    struct Timer : widgets::ZEWidgetTimer {
        void addObjectCallback(const std::shared_ptr<widgets::ZEUIView>&, int64_t) override {}
        void removeObject(const widgets::ZEUIView*) override {}
    } fake;
    widgets::ZEWidgetTimer* real = widgets::ZEWidgetTimer::instance();
    {
        kit::StandIn<widgets::ZEWidgetTimer> standIn(&fake);
        EXPECT_EQ(widgets::ZEWidgetTimer::instance(), &fake);
    }
    EXPECT_EQ(widgets::ZEWidgetTimer::instance(), real);
    EXPECT_THROW(frame::StartUp second(testOptions(folder.path)), std::logic_error)
        << "start-ups do not nest";
}

// Whether a slot holds something, and whether two holdings are the same service (functions by their
// target's type: they do not compare).
template <class Held>
bool slotFilled(const Held& held) {
    if constexpr (std::is_same_v<Held, chart::ChartTipHook>)
        return static_cast<bool>(held.show);
    else
        return static_cast<bool>(held);
}
template <class Held>
struct IsFunction : std::false_type {};
template <class R, class... A>
struct IsFunction<std::function<R(A...)>> : std::true_type {};

template <class Held>
bool sameService(const Held& a, const Held& b) {
    if constexpr (std::is_same_v<Held, chart::ChartTipHook>)
        return a.show.target_type() == b.show.target_type() && slotFilled(a) == slotFilled(b);
    else if constexpr (IsFunction<Held>::value)
        return a.target_type() == b.target_type() && slotFilled(a) == slotFilled(b);
    else
        return a == b;
}

template <class T>
void checkStandIn() {
    using Slot = frame::ServiceSlot<T>;
    SCOPED_TRACE(typeid(T).name());
    const auto real = Slot::template get<T>();
    EXPECT_TRUE(slotFilled(real)) << "the start-up fills every slot";
    {
        kit::StandIn<T> standIn{typename Slot::Held{}};
        EXPECT_FALSE(sameService(Slot::template get<T>(), real)) << "the stand-in is in";
    }
    EXPECT_TRUE(sameService(Slot::template get<T>(), real)) << "the real service is back";
}

template <class... T>
void checkStandIns(frame::ServiceList<T...>) {
    (checkStandIn<T>(), ...);
}

// Every slot of the table is filled by the start-up, takes a stand-in, and gets the real service back
// when the stand-in ends.
TEST(StartUp, EverySlotTakesAStandInAndGetsItsRealServiceBack) {
    Folder folder;
    frame::StartUp startUp(testOptions(folder.path));
    checkStandIns(frame::AllServices{});
}

// A hook the start-up sets is a slot like the others: a stand-in is what the lower library calls, and
// the real hook comes back after it.
TEST(StartUp, AStandInHookIsWhatTheLibraryCalls) {
    Folder folder;
    frame::StartUp startUp(testOptions(folder.path));
    widgets::ZEMarketInfo& markets = widgets::ZEMarketInfo::getInstance();
    const std::string real = markets.getSecurityPage();
    std::vector<std::string> asked;
    {
        kit::StandIn<frame::hooks::MarketFolders> standIn([&](std::string_view key) {
            asked.emplace_back(key);
            return std::string("/elsewhere/users");
        });
        const std::string page = markets.getSecurityPage();
        EXPECT_TRUE(page.starts_with("/elsewhere/users/") && page.ends_with("securitypage.xml")) << page;
    }
    EXPECT_EQ(asked, std::vector<std::string>{"currentUsersPath"});
    EXPECT_EQ(markets.getSecurityPage(), real);
    EXPECT_FALSE(real.starts_with("/elsewhere/")) << real;
}

}  // namespace
