// Every page the terminal ships (pages/ and resources/) loads in a started, logged-in terminal without
// a single mistake said: no unknown element, refused attribute or value, unknown style key or failed
// constraint.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <typeinfo>
#include <string>
#include <vector>

#include "LoginStore.h"
#include "browser/ZEUIInnerBrowser.h"
#include "market/UserTables.h"
#include "page/ZERegisterWidgets.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/foundation/ReadingPlace.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Class.h"
#include "platform/ui/Window.h"
#include "tests/kit/LogCapture.h"
#include "tests/data/ModelChecker.h"
#include "tests/kit/PageKit.h"
#include "widgets/PropertySetting.h"
#include "widgets/ZEUIView.h"
#include "xbase/XView.h"
#include "xviews/XTextViews.h"
#include "platform/graphics/Bitmap.h"

namespace page {
namespace {

namespace fs = std::filesystem;

// Files with a page root that the terminal reads as data, never as pages: their lists of data items
// ("sdb") lie under the root, where the reading code looks for them.
bool readAsData(const fs::path& path) {
    return path.filename() == "systemwss.xml" || path.filename() == "klineMoreCircle.xml";
}

// The shipped files whose root element is a page.
std::vector<fs::path> shippedPages() {
    std::vector<fs::path> pages;
    for (const char* folder : {"pages", "resources"}) {
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(HX_SOURCE_DIR) / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml" || readAsData(entry.path())) continue;
            auto document = platform::XMLDocument::load(entry.path());
            if (!document) continue;
            const platform::Class* cls =
                ZERegisterWidgets::getInstance().widgetClassWithAlias(document->root().name());
            if (cls && cls->isSubclassOf(ZEUIPage::staticClass())) pages.push_back(entry.path());
        }
    }
    std::sort(pages.begin(), pages.end());
    return pages;
}

TEST(PageLint, EveryShippedPageLoadsWithoutAMistake) {
    kit::PageKit kit;
    widgets::setLogsRefusedNames(true);
    const std::vector<fs::path> pages = shippedPages();
    ASSERT_GE(pages.size(), 15u) << "the shipped pages were not found under " << HX_SOURCE_DIR;
    for (const fs::path& path : pages) {
        kit::LogCapture log("hx-page-lint");
        const size_t before = platform::ReadingPlace::saidCount();
        auto page = kit.loadFile(path.string());
        EXPECT_TRUE(page) << path;
        if (page) kit.close(page);
        std::string said;
        for (const std::string& line : log.lines(path.string() + " line")) said += line + "\n";
        for (const std::string& line : log.lines(path.string() + ")")) said += line + "\n";
        EXPECT_EQ(platform::ReadingPlace::saidCount(), before) << path << "\n" << said;
        // Whatever the page reads in turn (templates, included files): no widget the terminal lacks.
        EXPECT_EQ(log.count("unknown widget alias"), 0u) << path << "\n" << log.text();
    }
    widgets::setLogsRefusedNames(false);
}

// ---- every widget alias on a shipped page

// Widget aliases no shipped page names, each with why it needs none.
const std::map<std::string, std::string> kAliasesNoPageNames = {
    {"templateview", "the loader makes it for a page's template_ elements and view templates"},
    {"stylelistview", "the style designer (styleDesign) builds its list from the style sheet"},
    {"stylelabel", "an item of the style designer's list, built by the designer"},
    {"stylecolor", "an item of the style designer's list, built by the designer"},
    {"stylefloat", "an item of the style designer's list, built by the designer"},
    {"stylefont", "an item of the style designer's list, built by the designer"},
    {"multilevel_ds", "no data the shipped server answers is multi-level; the list tests drive it"},
    // The panel designer writes these in the pages it saves from a user's designs.
    {"xlabel", "written by the panel designer's saved pages"},
    {"xlist", "written by the panel designer's saved pages"},
    {"xedit", "written by the panel designer's saved pages"},
    {"xtoolbar", "written by the panel designer's saved pages"},
    {"xgroup", "written by the panel designer's saved pages"},
    {"xtab", "written by the panel designer's saved pages"},
    {"xthumbnail", "written by the panel designer's saved pages"},
    {"xbrowser", "written by the panel designer's saved pages"},
    {"xscrollpanel", "written by the panel designer's saved pages"},
};

// The test pages of the library: reachable from tests only, so they show nothing to a user.
bool isTestPage(const fs::path& path) {
    return path.parent_path().filename() == "test";
}

// Where a page names an alias: an element of that name, or a "type" (data sources, cells) or
// "itemIdentifier" (toolbar items) of that value.
void collectNames(const platform::XMLElement& element, std::set<std::string>& names) {
    names.insert(element.name());
    for (const auto& [key, value] : element.attributes())
        if (key == "type" || key == "itemIdentifier") names.insert(value);
    for (const platform::XMLElement& child : element.children()) collectNames(child, names);
}

TEST(PageLint, EveryWidgetAliasIsUsedByAShippedPage) {
    kit::PageKit kit;  // every area's classes registered
    std::set<std::string> named;
    for (const char* folder : {"pages", "resources"})
        for (const auto& entry : fs::recursive_directory_iterator(fs::path(HX_SOURCE_DIR) / folder)) {
            if (!entry.is_regular_file() || entry.path().extension() != ".xml" || isTestPage(entry.path())) continue;
            if (auto document = platform::XMLDocument::load(entry.path())) collectNames(document->root(), named);
        }
    const ZERegisterWidgets& registry = ZERegisterWidgets::getInstance();
    std::vector<std::string> unused, needless;
    for (const std::string& alias : registry.widgetAliases()) {
        const bool used = named.count(alias) > 0;
        const bool excused = kAliasesNoPageNames.count(alias) > 0;
        // An alias whose class the terminal lacks cannot be shipped; it is listed as such.
        EXPECT_TRUE(registry.widgetClassWithAlias(alias)) << alias << " names no class";
        if (!used && !excused) unused.push_back(alias + " (" + registry.getWidgetsClassWithAlias(alias) + ")");
        if (used && excused) needless.push_back(alias);
    }
    EXPECT_TRUE(unused.empty()) << "aliases no shipped page uses: " << testing::PrintToString(unused);
    EXPECT_TRUE(needless.empty()) << "excused but used, drop the excuse: " << testing::PrintToString(needless);
    for (const auto& [alias, why] : kAliasesNoPageNames)
        EXPECT_FALSE(registry.getWidgetsClassWithAlias(alias).empty()) << alias << ": no such alias (" << why << ")";
}

// The pages that show the widgets to a user, rendered as the user first sees them.
TEST(PageLint, TheWidgetPagesRender) {
    // The shipped library served as deployed: pages that embed others fetch them from the server.
    kit::PageKitOptions options;
    options.pageLibrary = kit::shippedPages();
    kit::PageKit kit(options);
    // Three securities in the user's watch list, for the watch-list pages to show.
    dataserver::UserTables::Operation add;
    add.kind = dataserver::UserTables::Operation::Append;
    add.fields = {{"zelkcode", tables::kFieldText | 0x10000, 0, 32, 0}};
    for (const char* code : {"600000.SH", "000001.SZ", "000001.SH"}) add.rows.push_back({std::string(code)});
    std::string error;
    const std::string demo = std::to_string(dataserver::LoginStore::kDemoUserId);
    ASSERT_TRUE(kit.server().userTables()->apply(
        dataserver::UserTables::keyOf("userdb.user/watchlist/stocks", {demo, "defaultmywatchlist"}), {add}, error))
        << error;
    const struct {
        const char* file;
        const char* png;
        const char* widget;
    } pages[] = {
        {"market/overview.xml", "pages/market-overview.png", "holders"},
        {"news/newslist.xml", "pages/news-list.png", "news"},
        {"report/report.xml", "pages/report.png", "figures"},
        {"userstock/compact.xml", "pages/watchlist-compact.png", "compact"},
        {"f5/multigrid.xml", "pages/multigrid.png", "klines"},
        {"monitor_06/monitor_06.xml", "pages/home.png", "compactview"},
    };
    for (const auto& p : pages) {
        SCOPED_TRACE(p.file);
        auto page = kit.loadFile((fs::path(HX_SOURCE_DIR) / "pages/etc/pages" / p.file).string());
        ASSERT_TRUE(page);
        EXPECT_TRUE(page->getWidgets(p.widget));
        kit.show(page, {1100, 700});
        kit.window()->layoutIfNeeded();
        kit.waitUntil([] { return false; }, 1500);  // let the queries answer and draw
        if (std::string(p.file) == "market/overview.xml") {
            // The embedded quote list comes from the library; the clocks and the rolling indices stand
            // in their row.
            auto inner = std::dynamic_pointer_cast<browser::ZEUIInnerBrowser>(page->getWidgets("inner"));
            ASSERT_TRUE(inner);
            EXPECT_TRUE(kit.waitUntil([&] { return inner->curPage() != nullptr; }, 10000))
                << "the embedded page did not load";
            kit.window()->layoutIfNeeded();
            for (const char* name : {"c_bj", "c_hk", "c_ld", "c_ny", "i_sh"}) {
                auto v = page->getWidgets(name);
                ASSERT_TRUE(v) << name;
                EXPECT_FALSE(v->isHiddenOrHasHiddenAncestor()) << name;
                EXPECT_GE(v->frame().width(), 100) << name;
                EXPECT_EQ(v->frame().height(), 40) << name;
            }
        }
        const std::filesystem::path png = kit.render(p.png);
        if (std::string(p.file) == "report/report.xml") {
            // The day bars' text view shows its answer: text, and ink of it in the view.
            auto bars = std::dynamic_pointer_cast<xviews::XTextView>(page->getWidgets("bars"));
            ASSERT_TRUE(bars);
            EXPECT_TRUE(kit.waitUntil([&] { return !bars->text().empty(); }, 10000)) << "no answer in the text view";
            kit.render(png);
            const platform::Rect r = bars->convertRectToView(bars->bounds().insetBy(8, 8), nullptr);
            const platform::Bitmap& shot = kit.window()->backingBitmap();
            int dark = 0;
            for (int y = int(r.minY()); y < int(r.minY()) + 60; ++y)
                for (int x = int(r.minX()); x < int(r.maxX()) - 20; ++x) {
                    const uint32_t c = shot.pixel(x, y);
                    dark += (c & 0xff) < 100 && ((c >> 8) & 0xff) < 100 && ((c >> 16) & 0xff) < 100;
                }
            EXPECT_GT(dark, 100) << "the text view's text is not drawn";
        }
        kit.close(page);
    }
}

// ---- the data road of every shipped page

// Each data source a view of the page reads, with the name the checker gives it.
void collectSources(const platform::View& view, const std::string& file,
                    std::vector<std::pair<std::string, std::shared_ptr<data::ZEDataSource>>>& out) {
    if (auto* widget = dynamic_cast<const widgets::ZEUIView*>(&view); widget && widget->dataSource)
        out.emplace_back(file + " " + widget->name().value_or("(view)"), widget->dataSource);
    for (const auto& sub : view.subviews())
        if (sub) collectSources(*sub, file, out);
}

// Each query-bound view of the page (the query models the checker reads).
void collectXViews(const std::shared_ptr<platform::View>& view, std::vector<std::shared_ptr<xbase::XView>>& out) {
    if (auto x = std::dynamic_pointer_cast<xbase::XView>(view)) out.push_back(x);
    for (const auto& sub : view->subviews())
        if (sub) collectXViews(sub, out);
}

// Every provider and source pair the shipped pages build, shown against the server, answered and
// pushed to: the checker between each source and its widget finds no broken rule; nor does the checker
// of each query-bound view's query model.
TEST(PageLint, EveryShippedPagesModelsKeepTheirRules) {
    kit::PageKit kit;
    int64_t pairs = 0, answered = 0, modelsAnswered = 0;
    std::vector<std::string> faults;
    datatest::QueryModelChecker queryModels;
    for (const fs::path& path : shippedPages()) {
        auto page = kit.loadFile(path.string());
        if (!page) continue;
        const std::string file = fs::relative(path, HX_SOURCE_DIR).string();
        std::vector<std::pair<std::string, std::shared_ptr<data::ZEDataSource>>> sources;
        for (const auto& [name, source] : page->dataSourceRegistry().items())
            if (source) sources.emplace_back(file + " " + name, source);
        collectSources(*page, file, sources);
        std::vector<std::shared_ptr<datatest::ModelChecker>> checkers;
        for (const auto& [place, source] : sources) {
            checkers.push_back(datatest::ModelChecker::attach(source, place));
            pairs += source->dataProvider() != nullptr;
        }
        const auto callbacks = [&] {
            uint64_t n = 0;
            for (const auto& c : checkers) n += static_cast<uint64_t>(c->callbacks());
            return n;
        };
        kit.show(page, {1024, 768});
        const auto& providers = page->sdbRegistry().items();
        kit.waitUntil(
            [&] {
                for (const auto& [name, provider] : providers)
                    if (provider && provider->updateState() == 0) return false;
                return true;
            },
            1500);
        if (!checkers.empty()) kit.waitForPushes(1, callbacks, 1000);
        for (const auto& c : checkers) {
            c->check();
            answered += c->callbacks() > 0;
            faults.insert(faults.end(), c->faults().begin(), c->faults().end());
        }
        std::vector<std::shared_ptr<xbase::XView>> views;
        collectXViews(page, views);
        kit.waitUntil(
            [&] {
                for (const auto& view : views)
                    if (view->mainQuery() && view->mainQuery().update() == 0) return false;
                return true;
            },
            1500);
        for (const auto& view : views) {
            const data::ZEQueryModel model = view->mainQuery();
            modelsAnswered += model.hasTable();
            queryModels.check(model, file + " " + platform::AppLog::className(typeid(*view)));
        }
        kit.close(page);
    }
    std::string said;
    for (const std::string& line : faults) said += line + "\n";
    EXPECT_TRUE(faults.empty()) << said;
    EXPECT_GE(pairs, 10) << "the pages' sources were not found";
    EXPECT_GE(answered, 10) << "too few sources heard of an answer";
    for (const std::string& line : queryModels.faults()) ADD_FAILURE() << line;
    EXPECT_GE(modelsAnswered, 3) << "too few query-bound views heard of an answer (" << queryModels.checked()
                                 << " checked)";
}

}  // namespace
}  // namespace page
