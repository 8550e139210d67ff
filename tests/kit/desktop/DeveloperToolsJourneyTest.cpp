// Journeys (k) and (l): the developer tools at the real window, opened from the 开发 menu by hand.
// The designer opens in a tab of its own with its inspector, object library and objects tree beside
// it; a label dragged from the library onto the canvas is edited in the inspector, saved from the
// canvas's menu and shown as a page in a new tab. The query workbench's ZSQL示例 chooser opens at its
// button, a chosen example fills the editor, and 执行查询 shows the rows the loopback server answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "designer/DesignPage.h"
#include "designer/XLabelObjectPropertyView.h"
#include "designer/ZEUIDesignObjectTableView.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignPanView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "controls/XDevEditView.h"
#include "devtools/ZEUIQueryPanView.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/NavigationTreeBar.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/ui/Application.h"
#include "platform/ui/Button.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/MenuTracker.h"
#include "platform/ui/TextField.h"
#include "platform/ui/TextView.h"
#include "platform/ui/Window.h"
#include "tests/kit/DesktopKit.h"
#include "tests/kit/desktop/DesktopJourney.h"
#include "tests/kit/desktop/DesktopScreens.h"
#include "xbase/XDialog.h"
#include "xbase/ZEUIDesignObjectPacket.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"

namespace desktoptest {
namespace {

using kit::desktop::Point;
using kit::desktop::Rect;
using kit::desktop::Shot;

// Main thread: a view's bounds on the screen.
Rect screenRect(const platform::View& view) {
    // A view that is in no window gives an empty rectangle, since onScreen has no window to
    // convert through.
    return onScreen(view, view.bounds());
}

// Main thread: an item of a shown menu on the screen, from the open menu's window and the menu's layout.
Rect openMenuItem(const platform::Menu& menu, const std::string& title) {
    // The last of the tracker's windows is taken as the one that draws `menu`. Pass the menu that
    // is open there: the item's rectangle comes from `menu` itself and is only moved by the
    // window's origin, so another menu would give a wrong place without an error.
    auto* tracker = platform::MenuTracker::active();
    if (!tracker || tracker->windows().empty()) return {};
    const Rect frame = tracker->windows().back()->frame();
    const long index = menu.indexOfItem(menu.itemWithTitle(title).get());
    // An empty rectangle stands for "not found"; callers assert on it before they click.
    if (index < 0) return {};
    const Rect r = menu.rectOfItemAtIndex(index);
    // For example, a menu window at (100, 50) and an item at (0, 24), 160 x 22, give (100, 74),
    // 160 x 22 on the screen.
    return {frame.x() + r.x(), frame.y() + r.y(), r.width(), r.height()};
}

// Main thread: the shown page of the window whose file is that one, in whichever tab shows it.
std::shared_ptr<page::ZEUIPage> shownPageOf(const platform::Window& window, const std::string& file) {
    // The search goes depth first from the content view and returns the first match. It does not
    // enter a hidden view, so a page inside a hidden tab is not found even when its file matches.
    // The std::function is captured by reference so that it can call itself.
    std::function<std::shared_ptr<page::ZEUIPage>(const std::shared_ptr<platform::View>&)> find =
        [&](const std::shared_ptr<platform::View>& v) -> std::shared_ptr<page::ZEUIPage> {
        if (!v || v->isHidden()) return nullptr;
        // The file is matched as a part of the page's address, so a folder before it or parameters
        // after it do not matter.
        if (auto p = std::dynamic_pointer_cast<page::ZEUIPage>(v); p && p->url && p->url->find(file) != std::string::npos)
            return p;
        for (const auto& s : v->subviews())
            if (auto found = find(s)) return found;
        return nullptr;
    };
    return find(window.contentView());
}

// Steps shared by the two suites below. chooseDevelop runs on the journey's thread, because it
// sends input and waits; tabContent reads views and belongs inside onMain or waitUntil; drawnShare
// needs only a captured picture. Screen rectangles in points are used directly as picture and
// pointer coordinates, which holds at a backing scale of 1.
class DeveloperToolsJourney : public InProcessJourney {
  protected:
    explicit DeveloperToolsJourney(const std::string& name) : InProcessJourney(name) {}

    // 开发 -> the item, by hand: a click on the menu's title, a click on its item.
    void chooseDevelop(const std::string& item) {
        auto& x = desktop.input();
        // The title's place and its item index are read in one visit to the main thread. The
        // slot's rectangle goes from the bar to the window, then its origin goes to the screen
        // while the size stays as it is. The index is needed again to reach the submenu.
        const auto [title, index] = desktop.onMain([&] {
            auto bar = window->menuBarView();
            for (const auto& slot : bar->slots())
                if (bar->menu()->itemAtIndex(slot.index)->title() == "开发") {
                    const Rect r = bar->convertRectToView(slot.rect, nullptr);
                    return std::make_pair(Rect(window->convertPointToScreen(r.origin), r.size), slot.index);
                }
            // With no such title the index is -1, so the assertion below stops the helper before
            // it clicks at the empty rectangle's centre.
            return std::make_pair(Rect(), long(-1));
        });
        // A failed ASSERT returns from this helper only, which is why it returns void; the calling
        // test goes on to its next statement.
        ASSERT_GE(index, 0) << "no 开发 menu";
        x.click({title.midX(), title.midY()});
        // The item can be measured only after this wait, because its place is derived from the
        // open menu's window.
        ASSERT_TRUE(desktop.waitUntil("the menu 开发 open", [] { return platform::MenuTracker::active() != nullptr; }));
        // The index is copied by an init-capture because standard C++17 does not let a lambda
        // capture a structured binding.
        const Rect r = desktop.onMain([&, index = index] {
            return openMenuItem(*window->menu()->itemAtIndex(index)->submenu(), item);
        });
        ASSERT_FALSE(r.isEmpty()) << "no " << item << " in 开发";
        x.move({r.midX(), r.midY()});
        x.click({r.midX(), r.midY()});
        // Returning only when no menu is tracked keeps the caller's next click or key from going
        // to the menu.
        ASSERT_TRUE(desktop.waitUntil("the menu closed", [] { return platform::MenuTracker::active() == nullptr; }));
    }
    // Main thread: the content view of a tab of the main window by its key.
    template <class T>
    std::shared_ptr<T> tabContent(const std::string& key) {
        // A missing main view, dock head or tab, or content of another type, ends in null and not
        // in a crash, so waitUntil can poll this while the tabs are still being made.
        auto head = window->mainView() ? window->mainView()->dockHead : nullptr;
        auto tab = head ? head->getDockViewInfoByTabID(key) : nullptr;
        auto view = tab ? std::dynamic_pointer_cast<T>(tab->getAppView(true)) : nullptr;
        // Content that exists but is in no window, or is hidden, counts as absent.
        return view && view->window() && !view->isHidden() ? view : nullptr;
    }
    // The share of a screen region that is not the background colour there: what is drawn in it.
    static double drawnShare(const Shot& shot, const Rect& r) {
        if (r.isEmpty()) return 0;
        // The pixel one step in from the top-left corner sets the background colour, so the result
        // depends on that pixel being background. In a region of 200 x 100 with 19000 pixels of
        // that colour, the share is 1 - 19000 / 20000 = 0.05.
        const uint32_t ground = shot.at(int(r.x()) + 1, int(r.y()) + 1);
        const size_t all = size_t(r.width()) * size_t(r.height());
        // A region less than one pixel wide or high is not empty but truncates to a count of 0; it
        // gives 0 here and avoids the division.
        return all ? 1.0 - double(shot.count(ground, r)) / double(all) : 0;
    }
};

class DesktopDesigner : public DeveloperToolsJourney {
  protected:
    DesktopDesigner() : DeveloperToolsJourney("designer") {}
};

class DesktopWorkbench : public DeveloperToolsJourney {
  protected:
    DesktopWorkbench() : DeveloperToolsJourney("workbench") {}
};

// The body runs on the journey's thread. The view pointers declared in it are filled by polls on
// the main thread, used across several steps, and released on the main thread at the end.
TEST_F(DesktopDesigner, ComposesAPanelAndShowsItAsAPage) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the home page", [&] { return window->isVisible() && !activePageUrl().empty(); },
                                      20000));
        // From 沪深行情, whose tab group shows the navigation tree beside it.
        desktop.onMain([] { frame::ZECommonFunction::getInstance().navigate(std::string("etc/pages/f5/quotelist.xml")); });
        // Climbs from the current dock view through its parents while they are dock views, and
        // returns the page of the first one that has a record for the navigation bar. The climb
        // ends at the first parent of another type, and then the result is null. Call it on the
        // main thread.
        auto navigationTree = [&] {
            auto group = frame::ZECommonFunction::currentDockView();
            for (auto v = group; v; v = std::dynamic_pointer_cast<dock::ZEUIDockView>(v->superview()))
                if (auto record = v->dockPageInfoWithPageUrl(frame::navigationBarPath()); record && record->page)
                    return record->page;
            return std::shared_ptr<platform::View>();
        };
        // Kept so that the same view can be checked after the designer opens, when the current
        // dock view may no longer lead to it.
        std::shared_ptr<platform::View> tree0;
        ASSERT_TRUE(desktop.waitUntil("沪深行情 with the navigation tree", [&] {
            tree0 = navigationTree();
            // The tree must be seen shown here, or the later check that it is hidden would prove
            // nothing.
            return activePageUrl().find("f5/quotelist.xml") != std::string::npos && tree0 && !tree0->isHidden();
        }));
        journey.snap("quote-list");
        chooseDevelop("设计板");
        std::shared_ptr<dock::ZEUIDesignMainView> panel;
        std::shared_ptr<designer::ZEUIDesignObjectScrollTableView> library;
        std::shared_ptr<designer::ZEUIDesignedUtility> inspector;
        std::shared_ptr<designer::ZEUIDesignObjectsTreePanelView> tree;
        // Each poll looks up the four tabs again by their keys, and succeeds only when they are
        // present together and the panel has its design view, from which the canvas is taken
        // below.
        ASSERT_TRUE(desktop.waitUntil("the designer with its library, inspector and tree", [&] {
            panel = tabContent<dock::ZEUIDesignMainView>("DesignedPanel1");
            library = tabContent<designer::ZEUIDesignObjectScrollTableView>("DesignedLibrary");
            inspector = tabContent<designer::ZEUIDesignedUtility>("DesignedProperty");
            tree = tabContent<designer::ZEUIDesignObjectsTreePanelView>("DesignedObjectsTree");
            return panel && panel->window() && library && inspector && tree && panel->designView();
        })) << "panel " << bool(panel) << ", library " << bool(library) << ", inspector " << bool(inspector)
            << ", tree " << bool(tree) << ", current tab "
            << desktop.onMain([] {
                   // The streamed text is evaluated only when the assertion fails. It names the
                   // current tab, with "?" for a tab without an ID and "none" when there is no tab
                   // or no object packet.
                   auto c = dock::DockShellState::instance().currentTabViewInfo();
                   return c && c->objectPacket ? c->objectPacket->stringObjectID.value_or("?") : std::string("none");
               });
        const auto [panelRect, libraryRect, inspectorRect] = desktop.onMain([&] {
            return std::make_tuple(screenRect(*panel), screenRect(*library), screenRect(*inspector));
        });
        EXPECT_GT(panelRect.width(), libraryRect.width()) << "the canvas is the designer's largest part";
        EXPECT_TRUE(desktop.onMain([&] { return tree0->isHidden(); })) << "the quote list's navigation tree is put away";
        Shot open = journey.snap("designer-open");
        // Both shares are measured on the same picture. A library of 200 x 400, for example, has
        // 80000 pixels and needs more than 4000 that differ from its background.
        EXPECT_GT(drawnShare(open, libraryRect), 0.05) << "the object library shows its rows";
        EXPECT_GT(drawnShare(open, inspectorRect), 0.01) << "the inspector shows its tabs";

        // A label dragged from the library onto the canvas, by hand.
        const Rect row = desktop.onMain([&] {
            auto table = library->table();
            for (int64_t i = 0; i < table->numberOfRows(); ++i)
                if (table->entryAt(i)->title == "XLabel") {
                    // Scroll first, then convert: a rectangle taken before the scroll would be
                    // where the row used to be, and the drag would start on something else.
                    table->scrollRectToVisible(table->rectOfRow(i));
                    return onScreen(*table, table->rectOfRow(i));
                }
            return Rect();
        });
        ASSERT_FALSE(row.isEmpty()) << "no XLabel in the library";
        journey.snap("library-scrolled");
        // The drop is an offset from the panel's corner, so the panel must be larger than 260 x
        // 160. A panel at (300, 80) puts it at (560, 240).
        const Point drop{panelRect.x() + 260, panelRect.y() + 160};
        // Twenty steps give the program a run of pointer moves between press and release. From x =
        // 100 to x = 560, each step moves 23.
        dragBy(x, {row.x() + 60, row.midY()}, drop, 20);
        auto canvas = desktop.onMain([&] { return std::dynamic_pointer_cast<designer::ZEUIDesignPanView>(panel->designView()); });
        ASSERT_TRUE(canvas);
        std::shared_ptr<xviews::XLabelView> label;
        // The drop is recognised by the canvas's selection: until the selected object is a label
        // inside a window, the cast or the window test fails and the poll goes on.
        ASSERT_TRUE(desktop.waitUntil("the label on the canvas, selected", [&] {
            auto selected = canvas->selectedPacket();
            label = selected ? std::dynamic_pointer_cast<xviews::XLabelView>(selected->object()) : nullptr;
            return label && label->window();
        }));
        // Measured once, before the edit, and used again as the area watched for the redraw, as
        // the place of the right click and as the size expected on the saved page.
        const Rect labelRect = desktop.onMain([&] { return screenRect(*label); });
        EXPECT_TRUE(labelRect.contains(drop)) << "the label is centred on the drop";
        journey.snap("label-dropped");

        // Its text edited in the inspector: a click into the 文字 row, the new text, Return.
        std::shared_ptr<platform::TextField> textRow;
        // The inspector's document is a label property page only once it has followed the
        // selection, so the page, its Text row and the row's text field may each be null in early
        // polls.
        ASSERT_TRUE(desktop.waitUntil("the label's page in the inspector", [&] {
            auto page = std::dynamic_pointer_cast<designer::XLabelObjectPropertyView>(inspector->objProperty()->documentView());
            auto r = page ? page->packetForKey("Text") : nullptr;
            textRow = r ? std::dynamic_pointer_cast<platform::TextField>(r->control) : nullptr;
            return textRow && textRow->window();
        }));
        const Rect field = desktop.onMain([&] { return screenRect(*textRow); });
        x.click({field.midX(), field.midY()});
        // Selecting the old text makes the typing replace it. The title is compared as a whole
        // below, so leftover characters would make that wait fail.
        x.key("a", {"Control_L"});
        x.type("Design Page");
        x.key("Return");
        ASSERT_TRUE(desktop.waitUntil("the label's new text", [&] { return label->title == "Design Page"; }))
            << desktop.onMain([&] { return label->title; });
        // The comparison picture is the journey's latest one. A snap added between the edit and
        // this line could already show the new text, and then no change would be seen.
        EXPECT_TRUE(journey.waitForChange("the label drawn with it", journey.last(), labelRect, 20));
        journey.snap("label-edited");

        // Saved from the canvas's menu (a right click on the label) and shown as a page in a new tab.
        x.click({labelRect.midX(), labelRect.midY()}, kit::desktop::XInput::kHandGapMs, 3);
        ASSERT_TRUE(desktop.waitUntil("the canvas's menu", [] { return platform::MenuTracker::active() != nullptr; }));
        // The open menu is the canvas's for its selection: the same items as one made now.
        const Rect save = desktop.onMain([&] { return openMenuItem(*canvas->contextMenu(), "保存为页面"); });
        ASSERT_FALSE(save.isEmpty()) << "no 保存为页面 in the canvas's menu";
        journey.snap("canvas-menu");
        x.move({save.midX(), save.midY()});
        x.click({save.midX(), save.midY()});
        std::shared_ptr<xviews::XLabelView> shown;
        ASSERT_TRUE(desktop.waitUntil("the designed page in a tab of its own", [&] {
            auto page = shownPageOf(*window, "design/DesignedPanel1.xml");
            shown = page ? std::dynamic_pointer_cast<xviews::XLabelView>(page->getWidgets("XLabel_1")) : nullptr;
            // The designer's own label may have the same text, so the page must supply a different
            // object that is in a window.
            return shown && shown != label && shown->window();
        }));
        EXPECT_TRUE(desktop.onMain([&] { return panel->isHidden(); })) << "the page's tab is in front";
        EXPECT_EQ(desktop.onMain([&] { return shown->title; }), "Design Page");
        const auto file = desktop.onMain([] { return designer::DesignedPageFile("DesignedPanel1"); });
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        const Rect shownRect = desktop.onMain([&] { return screenRect(*shown); });
        // Only the sizes are compared, because the canvas and the page may lie at different places
        // on the screen.
        EXPECT_EQ(shownRect.size, labelRect.size) << "the page keeps the label's size";
        // The label object can exist before it is painted, hence a wait. A label of 100 x 20 needs
        // more than 40 pixels that differ from its background.
        EXPECT_TRUE(journey.waitFor("the page drawn", [&](const Shot& s) { return drawnShare(s, shownRect) > 0.02; }));
        journey.snap("shown-as-page");
        // Dropping the pointers here means that a view whose last owner is this test is destroyed
        // on the main thread; at the end of the lambda it would happen on the journey's thread. A
        // new view pointer in this test belongs in this list too.
        desktop.onMain([&] {
            label.reset();
            shown.reset();
            textRow.reset();
            canvas.reset();
            panel.reset();
            library.reset();
            inspector.reset();
            tree.reset();
            tree0.reset();
        });
    });
}

// The statement read from the chooser's first row is the thread through this test: it must appear
// in the remark, then become the editor's exact text, and is then run.
TEST_F(DesktopWorkbench, RunsAChosenExampleAndShowsItsRows) {
    auto& x = desktop.input();
    auto& journey = desktop.journey();

    desktop.run([&] {
        ASSERT_TRUE(desktop.waitUntil("the home page", [&] { return window->isVisible() && !activePageUrl().empty(); },
                                      20000));
        chooseDevelop("查询器");
        std::shared_ptr<devtools::ZEUIQueryPanView> bench;
        ASSERT_TRUE(desktop.waitUntil("the workbench in a tab of its own", [&] {
            // The workbench is looked for in the current tab, not by a key, so this also checks
            // that it came to the front. While another page is current the cast gives null and the
            // poll goes on.
            auto current = dock::DockShellState::instance().currentTabViewInfo();
            bench = current ? std::dynamic_pointer_cast<devtools::ZEUIQueryPanView>(current->getAppView(true)) : nullptr;
            return bench && bench->window() && bench->btnExamples && bench->btnExamples->window();
        }));
        const Rect benchRect = desktop.onMain([&] { return screenRect(*bench); });
        Shot open = journey.snap("workbench-open");
        const Rect editor = desktop.onMain([&] { return screenRect(*bench->editTxt); });
        // One pixel at the editor's centre is sampled; only pure black counts as not drawn.
        EXPECT_NE(open.at(int(editor.midX()), int(editor.midY())), 0x000000u) << "the editor is drawn";

        // ZSQL示例 opens its chooser at the button, below the menu bar's row.
        const Rect examples = desktop.onMain([&] { return screenRect(*bench->btnExamples); });
        x.click({examples.midX(), examples.midY()});
        std::shared_ptr<devtools::ZSQLGrammarView> grammar;
        std::shared_ptr<xbase::XDialog> dialog;
        ASSERT_TRUE(desktop.waitUntil("the chooser with its rows", [&] {
            // The chooser is found as the application's modal window; any other modal window, or
            // none, leaves `grammar` null.
            dialog = std::dynamic_pointer_cast<xbase::XDialog>(platform::Application::shared().modalWindow());
            grammar = dialog ? std::dynamic_pointer_cast<devtools::ZSQLGrammarView>(dialog->dialogContentView()->dialogView())
                             : nullptr;
            // Column 3 of row 0 is the cell read as the statement below, so the wait ends only
            // when that cell is filled.
            return grammar && dialog->isVisible() && grammar->zsqlList->getDataStringAtRow(0, 3).has_value();
        }));
        const Rect chooser = desktop.onMain([&] { return dialog->frame(); });
        EXPECT_TRUE(chooser.contains({examples.midX(), examples.midY()})) << "the chooser opens at its button";
        // One point of slack: with the workbench's top at 60, the chooser may start at 59 but not
        // above.
        EXPECT_GE(chooser.y(), benchRect.y() - 1) << "not over the menu bar";
        journey.snap("chooser-open");

        // The first example (报价), chosen by a click on its row, then 确定.
        const std::string statement =
            desktop.onMain([&] { return grammar->zsqlList->getDataStringAtRow(0, 3).value_or(""); });
        // An empty statement must stop the test, because find("") succeeds in any text and the
        // remark check below would pass at once.
        ASSERT_FALSE(statement.empty());
        const Rect row = desktop.onMain([&] {
            auto list = grammar->zsqlList;
            const Rect rows = list->rectList();
            // The first row's box is built from the list's own geometry. With rows starting at y =
            // 24, an offset of 0 and a row height of 20, it spans 24 to 44 and the click falls at
            // 34, in the list's coordinates.
            return onScreen(*list, Rect(rows.x(), rows.y() + double(list->offsetY), rows.width(),
                                        double(list->rowHeight())));
        });
        ASSERT_FALSE(row.isEmpty());
        x.click({row.x() + 40, row.midY()});
        EXPECT_TRUE(desktop.waitUntil("the example's remark shown", [&] {
            return grammar->remarkText->string().find(statement) != std::string::npos;
        }));
        journey.snap("example-chosen");
        const Rect ok = desktop.onMain([&] { return screenRect(*dialog->buttonOk()); });
        x.click({ok.midX(), ok.midY()});
        // Both conditions matter: the modal window must be gone before the main window is clicked
        // again, and the editor must hold the statement and nothing else.
        ASSERT_TRUE(desktop.waitUntil("the editor holds the example", [&] {
            return !platform::Application::shared().modalWindow() && bench->getQuerySql() == statement;
        })) << desktop.onMain([&] { return bench->getQuerySql(); });

        // 执行查询 runs it against the loopback server and shows its rows and the timings.
        const Rect run = desktop.onMain([&] { return screenRect(*bench->btnQuery); });
        // Taken before the click, so that it shows the list without the result and can serve as
        // the baseline for the redraw check.
        const Shot before = journey.snap("example-in-editor");
        x.click({run.midX(), run.midY()});
        // Rows alone are not enough: the info line must also begin with 耗时, as rfind with position
        // 0 tests only the start of the text. The query and its table may be null until the answer
        // arrives, and at least 11 rows are required.
        ASSERT_TRUE(desktop.waitUntil("the rows and the timings", [&] {
            auto query = bench->xListView->getMainQueryPacket();
            auto table = query ? query->getTablePacket() : nullptr;
            return table && table->tbTotalRows > 10 && bench->queryInfoView->stringValue().rfind("耗时", 0) == 0;
        })) << desktop.onMain([&] { return bench->queryInfoView->stringValue(); });
        const Rect listRect = desktop.onMain([&] { return screenRect(*bench->xListView); });
        // The table can hold its rows before the list has painted them, so the screen is waited
        // for separately.
        EXPECT_TRUE(journey.waitForChange("the rows drawn", before, listRect, 2000));
        journey.snap("rows-shown");
        // Released on the main thread, as in the designer's test; `dialog` and `grammar` have kept
        // the closed chooser's objects alive until here.
        desktop.onMain([&] {
            bench.reset();
            grammar.reset();
            dialog.reset();
        });
    });
}

}  // namespace
}  // namespace desktoptest
