// Journey (d): the quote list at the real window, opened from the home page; a header click sorts
// (the order is the server's market, the mark is drawn); a click selects a row (the cursor row is
// drawn); the arrows, Page Down/Up, End and Home move; Return and a double click open the chart of the
// row's security.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <chrono>
#include <thread>

#include "DataServer.h"
#include "browser/ZEUIBrowser.h"
#include "connect/ZHFCTableBasePacket.h"
#include "data/ZEDataProvider.h"
#include "frame/NavigationTreeBar.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainWindow.h"
#include "list/ZEUIListHeaderView.h"
#include "list/ZEUIListView.h"
#include "market/MarketStore.h"
#include "page/ZEUIPage.h"
#include "platform/ui/Window.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/PageKit.h"
#include "tests/kit/desktop/DesktopScreens.h"

namespace desktoptest {
namespace {

using kit::desktop::Point;
using kit::desktop::Rect;
using kit::desktop::Shot;
using list::ZEUIListView;

// The quote page's cursor row colour (its cursorrowbkcolor).
// The cursor row of a list in the default (dark) colour scheme.
constexpr uint32_t kCursorRow = 0x1F3A5F;

// Main thread: the server's A shares (the quote page lists nothing else) ordered by last price
// (descending or ascending), ties by code as the server orders them.
std::vector<std::pair<std::string, double>> serverByMatch(kit::PageKit& kit, bool descending) {
    std::vector<std::pair<std::string, double>> rows;
    auto* market = kit.server().market();
    if (!market) return rows;
    const auto quotes = market->quotes();
    const auto& securities = market->securities();
    for (size_t i = 0; i < quotes.size() && i < securities.size(); ++i)
        if (securities[i].typeText == "EQA") rows.emplace_back(securities[i].zelkcode, quotes[i].match);
    std::stable_sort(rows.begin(), rows.end(), [&](const auto& a, const auto& b) {
        return descending ? a.second > b.second : a.second < b.second;
    });
    return rows;
}

class DesktopQuoteList : public InProcessJourney {
  protected:
    DesktopQuoteList() : InProcessJourney("quotelist") {}
};

TEST_F(DesktopQuoteList, SortsSelectsMovesAndOpensTheChart) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the main window on screen", [&] { return window->isVisible(); }));
        ASSERT_TRUE(desktop.waitUntil("the home page", [] { return activePageUrl().find(".xml") != std::string::npos; },
                                      20000));
        journey.snap("home");

        // The home page's 个股行情 button opens the quote page.
        const Rect button = desktop.onMain([] {
            auto b = activeWidget("hbsingle");
            return b ? onScreen(*b, b->bounds()) : Rect();
        });
        ASSERT_FALSE(button.isEmpty()) << "no 个股行情 button on the home page";
        x.click({button.midX(), button.midY()});
        ASSERT_TRUE(desktop.waitUntil("the quote page",
                                      [] { return activePageUrl().find("f5/quote.xml") != std::string::npos; }))
            << desktop.onMain(activePageUrl);
        std::shared_ptr<ZEUIListView> list;
        ASSERT_TRUE(desktop.waitUntil("the quotes answered", [&] {
            list = std::dynamic_pointer_cast<ZEUIListView>(activeWidget("quotes"));
            return list && list->numberOfRows() > 20 && !list->isFirstData() && list->window();
        }));
        const Shot shown = journey.snap("quote-page");

        // A header click sorts by the last price, descending then ascending, as the server orders.
        const Rect header = desktop.onMain([&] {
            auto h = list->headerView();
            const auto& item = h->getHeaderLeafItemsNameMap().at("match");
            return onScreen(*h, Rect(double(item->x), double(item->y), double(item->width()), double(item->height)));
        });
        for (const bool descending : {true, false}) {
            SCOPED_TRACE(descending ? "descending" : "ascending");
            // Apart by more than the double-click time, so the second click is a click of its own.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            const Shot before = journey.snap(descending ? "before-descending" : "before-ascending");
            x.click({header.midX(), header.midY()});
            const std::string orderby = std::string("order by match ") + (descending ? "desc" : "asc");
            EXPECT_TRUE(desktop.waitUntil("sorted " + orderby, [&] {
                if (list->orderby.value_or("") != orderby) return false;
                // The first rows run in order, and the first is one of the server's first three
                // (the market moves on while the answer travels).
                const auto server = serverByMatch(desktop.kit(), descending);
                auto provider = list->dataProvider();
                if (!provider || server.size() < 10 || list->numberOfRows() < 10) return false;
                for (int64_t r = 1; r < 10; ++r) {
                    const double a = provider->getDoubleValueAtRow(r - 1, "match"),
                                 b = provider->getDoubleValueAtRow(r, "match");
                    if (descending ? a < b : a > b) return false;
                }
                const std::string first = provider->getStringValueAtRow(0, "zelkcode").value_or("");
                if (first != server[0].first && first != server[1].first && first != server[2].first) return false;
                return true;
            })) << "the first rows are not the server's by last price; the list's order: "
                << desktop.onMain([&] { return list->orderby.value_or(""); });
            // The mark is drawn in the header cell.
            EXPECT_TRUE(journey.waitForChange("the sort mark", before, header, 5));
            journey.snap(descending ? "sorted-descending" : "sorted-ascending");
        }
        (void)shown;

        // A click on a row makes it the cursor row, drawn in the cursor colour.
        auto rowRect = [&](int64_t row) {
            return desktop.onMain([&] {
                auto cell = list->getCellAtColumn(0, row);
                return cell ? onScreen(*list, cell->bbox()) : Rect();
            });
        };
        const Rect third = rowRect(3);
        ASSERT_FALSE(third.isEmpty());
        x.click({third.midX(), third.midY()});
        EXPECT_TRUE(desktop.waitUntil("row 3 selected", [&] { return list->cursorrow() == 3; }));
        const Rect listRect = desktop.onMain([&] { return onScreen(*list, list->bounds()); });
        EXPECT_TRUE(journey.waitFor("the cursor row drawn", [&](const Shot& s) {
            return s.count(kCursorRow, Rect(listRect.x(), third.y(), listRect.width(), third.height())) >
                   size_t(listRect.width() / 2);
        }));
        journey.snap("row-selected");

        // The arrows move the cursor; the page keys, End and Home scroll.
        x.key("Down");
        x.key("Down");
        x.key("Up");
        EXPECT_TRUE(desktop.waitUntil("the cursor on row 4", [&] { return list->cursorrow() == 4; }))
            << desktop.onMain([&] { return list->cursorrow(); });
        const int64_t first = desktop.onMain([&] { return list->firstVisibleRow(); });
        x.key("Page_Down");
        EXPECT_TRUE(desktop.waitUntil("a page down", [&] { return list->firstVisibleRow() > first; }));
        journey.snap("page-down");
        x.key("Page_Up");
        EXPECT_TRUE(desktop.waitUntil("a page up", [&] { return list->firstVisibleRow() == first; }));
        x.key("End");
        EXPECT_TRUE(desktop.waitUntil("the end", [&] {
            return list->lastVisibleRow() >= list->numberOfRows() - 1 && list->firstVisibleRow() > first;
        }));
        journey.snap("end");
        x.key("Home");
        EXPECT_TRUE(desktop.waitUntil("the start", [&] { return list->firstVisibleRow() == 0; }));
        journey.snap("home-key");

        // Return opens the chart of the cursor row's security.
        x.click({third.midX(), third.midY()});
        ASSERT_TRUE(desktop.waitUntil("row 3 selected again", [&] { return list->cursorrow() == 3; }));
        const std::string code = desktop.onMain([&] { return list->cursorrowDataForField("zelkcode"); });
        ASSERT_FALSE(code.empty());
        x.key("Return");
        EXPECT_TRUE(desktop.waitUntil("the chart of " + code, [&] {
            return activePageUrl().find("securitypage.xml") != std::string::npos && activePageCode() == code;
        })) << desktop.onMain(activePageUrl);
        journey.snap("return-opened-chart");
        desktop.onMain(
            [] { frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/f5/quote.xml")); });
        ASSERT_TRUE(desktop.waitUntil("back on the quote page",
                                      [] { return activePageUrl().find("f5/quote.xml") != std::string::npos; }))
            << desktop.onMain(activePageUrl);
        list = desktop.onMain([] { return std::dynamic_pointer_cast<ZEUIListView>(activeWidget("quotes")); });
        ASSERT_TRUE(list);

        // A double click opens the chart of the row clicked.
        const Rect fifth = rowRect(5);
        x.doubleClick({fifth.midX(), fifth.midY()});
        std::string fifthCode;
        EXPECT_TRUE(desktop.waitUntil("the chart of row 5", [&] {
            fifthCode = list->cursorrowDataForField("zelkcode");
            return list->cursorrow() == 5 && activePageUrl().find("securitypage.xml") != std::string::npos &&
                   activePageCode() == fifthCode;
        })) << desktop.onMain(activePageUrl);
        journey.snap("double-click-opened-chart");
        // Widgets go on the main thread.
        desktop.onMain([&] { list.reset(); });
    });
}

class DesktopMarketLists : public InProcessJourney {
  protected:
    DesktopMarketLists() : InProcessJourney("marketlists") {}
};

// 沪深行情 lists A shares only; the navigation tree beside it opens 指数 and 期货, each listing its own
// kind; every step by hand at the real window.
TEST_F(DesktopMarketLists, TheQuoteListHoldsASharesAndTheTreeOpensIndicesAndFutures) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the home page", [] { return activePageUrl().find(".xml") != std::string::npos; },
                                      20000));
        // Main thread: the type of every row's security on the list of the page shown ("-" before its
        // answer).
        auto rowTypes = [&] {
            std::set<std::string> types{"-"};
            auto list = std::dynamic_pointer_cast<ZEUIListView>(activeWidget("quotes"));
            auto provider = list ? list->dataProvider() : nullptr;
            // Answered: rows on the list, or the server's table of none.
            if (provider && list->isFirstData() && !(provider->getTablePacket() && list->numberOfRows() == 0))
                provider = nullptr;
            auto* market = desktop.kit().server().market();
            if (!provider || !market) return types;
            types.clear();
            for (int64_t r = 0; r < list->numberOfRows(); ++r) {
                const int at = market->find(provider->getStringValueAtRow(r, "zelkcode").value_or(""));
                types.insert(at < 0 ? "?" : market->securities()[size_t(at)].typeText);
            }
            return types;
        };
        // The home page's 行情报价 (沪深全部) button.
        const Rect button = desktop.onMain([] {
            auto b = activeWidget("hbquote");
            return b ? onScreen(*b, b->bounds()) : Rect();
        });
        ASSERT_FALSE(button.isEmpty()) << "no 行情报价 button on the home page";
        x.click({button.midX(), button.midY()});
        std::set<std::string> types;
        ASSERT_TRUE(desktop.waitUntil("沪深行情 answered", [&] {
            types = rowTypes();
            return activePageUrl().find("f5/quotelist.xml") != std::string::npos && !types.count("-");
        })) << desktop.onMain(activePageUrl);
        EXPECT_EQ(types, (std::set<std::string>{"EQA"})) << "indices or futures among the A shares";
        journey.snap("hushen-a-shares");

        // Main thread: a leaf of the navigation tree by its name, on the screen.
        auto leaf = [&](const std::string& name) {
            return [&] {
                auto tree = std::dynamic_pointer_cast<ZEUIListView>([&]() -> std::shared_ptr<platform::View> {
                    auto group = frame::ZECommonFunction::currentDockView();
                    auto record = group ? group->dockPageInfoWithPageUrl(frame::navigationBarPath()) : nullptr;
                    auto host = record ? dynamic_cast<browser::ZEUIBrowser*>(record->page.get()) : nullptr;
                    auto page = host ? host->curPage() : nullptr;
                    return page ? page->getWidgets("navigationbar") : nullptr;
                }());
                auto provider = tree ? tree->dataProvider() : nullptr;
                for (int64_t r = 0; provider && r < tree->numberOfRows(); ++r)
                    if (provider->getStringValueAtRow(r, "name").value_or("") == name) {
                        auto cell = tree->getCellAtColumn(0, r);
                        return cell ? onScreen(*tree, cell->bbox()) : Rect();
                    }
                return Rect();
            }();
        };
        const struct {
            const char* leaf;
            const char* page;
            const char* type;
        } steps[] = {{"指数", "f5/indexlist.xml", "IDX"}, {"期货", "f5/futureslist.xml", "FUT"}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.leaf);
            Rect r;
            ASSERT_TRUE(desktop.waitUntil(std::string("the tree's ") + step.leaf, [&] { return !(r = leaf(step.leaf)).isEmpty(); }));
            x.click({r.midX(), r.midY()});
            // A generated market has no futures: their page answers no rows.
            const bool any = desktop.onMain([&] {
                for (const auto& sec : desktop.kit().server().market()->securities())
                    if (sec.typeText == step.type) return true;
                return false;
            });
            ASSERT_TRUE(desktop.waitUntil(std::string(step.page) + " answered", [&] {
                types = rowTypes();
                return activePageUrl().find(step.page) != std::string::npos && !types.count("-") &&
                       (!any || !types.empty());
            })) << desktop.onMain(activePageUrl);
            EXPECT_EQ(types, any ? std::set<std::string>{step.type} : std::set<std::string>{});
            journey.snap(std::string("tree-") + step.type);
        }
    });
}

}  // namespace
}  // namespace desktoptest
