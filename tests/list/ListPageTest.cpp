// The list from page XML through the page loader against the loopback data server: its properties,
// data models and their switch, its saved column state through the saved-state service, and the
// list of two data models rendered.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "data/ZEDataProvider.h"
#include "list/ZEUIListView.h"
#include "page/ZEListener.h"
#include "page/ZEUIPage.h"
#include "tests/kit/PageKit.h"
#include "widgets/PropertySetting.h"

namespace listtest {
namespace {

using list::ZEUIListView;

// Loads a quote list from fixture XML through a page kit, then checks the widget that comes out.
// The tests look the list up by its name on the page and reduce its columns and listeners to lists
// of names, so one comparison covers both content and order. The saved-state test depends on the
// page path: closing a page and loading it again under the same path is what brings the user's
// columns back. Layout and data arrive after the page is shown, so tests that need them wait on a
// condition first.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A quote list of two data models, one with a grouped header.
std::string libraryPage() {
    return readFile(HX_SOURCE_DIR "/tests/list/fixtures/datamodels.xml");
}

// The cast gives null both when the page has no such widget and when the widget is of another
// kind, so a test should assert on the result before it relies on it.
std::shared_ptr<ZEUIListView> quotes(page::ZEUIPage& p) {
    return std::dynamic_pointer_cast<ZEUIListView>(p.getWidgets("quotes"));
}

// The order is that of the header's leaves, so a moved column shows up as a changed list. A column
// taken out of the header is absent here even though columnWithName still finds it.
std::vector<std::string> leafNames(ZEUIListView& l) {
    std::vector<std::string> out;
    for (const auto& c : l.headerView()->getHeaderLeafColumns()) out.push_back(c->nameText());
    return out;
}

// Entries that hold something other than a listener are skipped, while a listener without a name
// adds an empty string and so still counts in the comparison.
std::vector<std::string> listenerNames(ZEUIListView& l) {
    std::vector<std::string> out;
    for (const auto& v : l.listeners)
        if (auto li = std::dynamic_pointer_cast<page::ZEListener>(v.object()))
            out.push_back(li->name.value_or(""));
    return out;
}

using Names = std::vector<std::string>;

TEST(ListPage, LoadsWithItsDataModels) {
    kit::PageKit kit;
    auto page = kit.load(libraryPage());
    ASSERT_TRUE(page);
    auto l = quotes(*page);
    ASSERT_TRUE(l);
    kit.show(page, {640, 300});
    // Showing the page does not lay it out at once, so the test waits for a body width before it
    // reads the list.
    ASSERT_TRUE(kit.waitUntil([&] { return l->bodyframe().size.width > 0; })) << "never laid out";
    EXPECT_EQ(l->datamodel(), "quote");
    EXPECT_EQ(leafNames(*l), (Names{"zelkcode", "name", "match", "open", "volume"}));
    EXPECT_EQ(l->lockcolumns(), 2u);
    EXPECT_EQ(l->sortfield.value_or(""), "match");
    // Flag 1 is the descending order: the same property reads back as "desc" in the table below.
    EXPECT_EQ(l->sorttype->sortflag, 1);
    // The grouped header takes two levels of 26 points, which gives the header height of 52 that
    // the render test expects.
    EXPECT_EQ(l->headerView()->rowHeights, (std::vector<int64_t>{26, 26}));
    EXPECT_EQ(listenerNames(*l), (Names{"quotekeys"}));
    EXPECT_TRUE(l->columnWithName("match")->stateInfo);
    EXPECT_TRUE(l->columnWithName("match")->isclick) << "a column with state values reacts to the mouse";
    // Value types read back as their texts; unset ones as their defaults.
    struct Case {
        const char* name;
        const char* text;
    } cases[] = {{"rowheight", "24"}, {"allowsort", "YES"},    {"sorttype", "desc"},   {"type", ""},
                 {"displaymode", ""}, {"sliderowMode", "nil"}, {"multiselect", "YES"}, {"cursorrow", "-1"}};
    for (const Case& c : cases)
        EXPECT_EQ(widgets::getPropertyValueForName(*l, c.name).stringValue(), c.text) << c.name;

    // Switching the data model rebuilds columns, reloads the provider's query and swaps listeners.
    auto provider = l->dataProvider();
    // This pointer is taken before the switch and read after it, so the checks below pass only if
    // the list goes on using the same provider with a new query.
    ASSERT_TRUE(provider);
    l->setDatamodel("range");
    EXPECT_EQ(leafNames(*l), (Names{"zelkcode", "high", "low"}));
    EXPECT_NE(provider->sqlmodel().value_or("").find("high, low"), std::string::npos)
        << *provider->sqlmodel();
    EXPECT_EQ(listenerNames(*l), (Names{"rangekeys"}));
    EXPECT_EQ(l->rowheight(), 28) << "the data model's own list properties";
    l->setDatamodel("quote");
    EXPECT_EQ(leafNames(*l), (Names{"zelkcode", "name", "match", "open", "volume"}));
    EXPECT_NE(provider->sqlmodel().value_or("").find("open, volume"), std::string::npos);
    // The type field has no visible column here. It belongs to the hidden column that a code
    // column brings with it.
    EXPECT_EQ(l->getQueryFieldNames(), "zelkcode,name,match,open,volume,type");
}

TEST(ListPage, SavedColumnStateComesBack) {
    kit::PageKit kit;
    // The three loads share this path, because the saved state is found by the page's path and not
    // by its text.
    const std::string file = "pages/quotes.xml";
    auto page = kit.load(libraryPage(), file);
    ASSERT_TRUE(page);
    auto l = quotes(*page);
    auto h = l->headerView();
    // The user widens a column, moves the volume column to the front, hides the open column, locks
    // one column and sorts by name.
    h->columnWithName("name")->width = 140;
    // The width was written straight to the column, so the change has to be flagged by hand.
    h->colwidthChanged = true;
    // Rotating around the last item moves it to the front: zelkcode, name, group, volume becomes
    // volume, zelkcode, name, group. The group is therefore at index 3 for the lines below.
    std::rotate(h->listHeaderTopItems.begin(), h->listHeaderTopItems.end() - 1, h->listHeaderTopItems.end());
    auto open = h->columnWithName("open");
    open->hidden = true;
    auto& price = h->listHeaderTopItems[3]->childHeaderItems;
    // Items are matched by column identity, not by name. The column object itself stays, which is
    // why it can still be found as hidden after the reload.
    price.erase(std::remove_if(price.begin(), price.end(), [&](const auto& i) { return i->column == open; }),
                price.end());
    h->resetCacheData();
    l->setLockcolumns(1);
    l->sortfield = "name";
    l->sorttype = std::make_shared<widgets::ZESortType>(int8_t(-1));
    // The state file is looked for only after the page is closed, so the edits above must come
    // before this call.
    kit.close(page);

    // The page is written again only to learn its path, from which the state folder follows. The
    // search then matches part of the file name instead of assuming the whole of it.
    const auto folder =
        std::filesystem::path(kit.serializePathFor(kit.write(file, libraryPage()))).parent_path();
    std::string saved;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().find("quotes") != std::string::npos)
            saved = entry.path().string();
    ASSERT_FALSE(saved.empty()) << "no saved state in " << folder;
    // xmllint has to be installed: a missing command also gives a status other than 0. The quotes
    // keep a path with spaces in one piece.
    EXPECT_EQ(std::system(("xmllint --noout '" + saved + "'").c_str()), 0) << readFile(saved);

    // The page text is the same as before, so each difference from its columns must come from the
    // saved state.
    page = kit.load(libraryPage(), file);
    ASSERT_TRUE(page);
    l = quotes(*page);
    EXPECT_EQ(leafNames(*l), (Names{"volume", "zelkcode", "name", "match"}));
    EXPECT_TRUE(l->columnWithName("open")->hidden);
    EXPECT_EQ(l->columnWithName("name")->width, 140);
    EXPECT_EQ(l->lockcolumns(), 1u);
    EXPECT_EQ(l->sortfield.value_or(""), "name");
    EXPECT_EQ(l->sorttype->sortflag, -1);
    kit.close(page);

    // The page changed since: a new leaf before volume, name dropped, open moved into a new group.
    std::string changed = libraryPage();
    // A failed assertion in here leaves only the lambda, not the test, so the later steps still
    // run on the unchanged text.
    auto replace = [&](const std::string& from, const std::string& to) {
        const size_t at = changed.find(from);
        ASSERT_NE(at, std::string::npos) << from;
        changed.replace(at, from.size(), to);
    };
    replace(R"(<Field name="name" caption="名称" width="90"/>)", "");
    replace(
        R"(<Field name="volume" caption="成交量" width="110" align="far"/>)",
        R"(<Field name="amount" caption="成交额" width="100"/><Field name="volume" caption="成交量" width="110"/>)");
    page = kit.load(changed, file);
    ASSERT_TRUE(page);
    l = quotes(*page);
    // The saved order was volume, zelkcode, name, match. On the page amount now stands right
    // before volume, so it lands in front of it, and open stays hidden.
    EXPECT_EQ(leafNames(*l), (Names{"amount", "volume", "zelkcode", "match"}))
        << "a new page column goes before the group of the next column the user has; a dropped one is gone";
}

TEST(ListPage, ABrokenSavedStateKeepsThePageColumns) {
    kit::PageKit kit;
    const std::string file = "pages/broken.xml";
    const std::string path = kit.write(file, libraryPage());
    const std::string saved = kit.serializePathFor(path);
    // The state is planted before the first load, and opening a file for writing does not create
    // its folders.
    std::filesystem::create_directories(std::filesystem::path(saved).parent_path());
    // The text stops inside a tag. The stream is a temporary, so it is flushed and closed at the
    // end of this statement, before the page is loaded.
    std::ofstream(saved) << "<page><listview><datamodels><datamodel name=\"quote\"><Field name=\"gone\"";
    auto page = kit.loadFile(path);
    ASSERT_TRUE(page);
    EXPECT_EQ(leafNames(*quotes(*page)), (Names{"zelkcode", "name", "match", "open", "volume"}));
}

TEST(ListPage, TheQuoteListRenders) {
    kit::PageKit kit;
    auto page = kit.load(libraryPage());
    ASSERT_TRUE(page);
    auto l = quotes(*page);
    kit.show(page, {640, 300});
    ASSERT_TRUE(kit.waitUntil([&] { return l->numberOfRows() > 0; })) << "no answer";
    EXPECT_EQ(l->headerframe().size.height, 52);
    EXPECT_EQ(l->bodyframe().size.height, 300 - 52);
    // 248 points of rows of 24: 10 + 1 + 1 slots per column.
    EXPECT_EQ(l->firstColumnCells().size(), 12u);
    // The point lies 30 points below the header, and 30 / 24 is 1.25, which is row 1 counted from
    // 0.
    EXPECT_EQ(l->rowNumberAtPoint({20, 52 + 30}), 1);
    EXPECT_EQ(l->colNumberAtPoint({200, 52 + 30}), 2);
    kit.render("quotelist.png");
}

}  // namespace
}  // namespace listtest
