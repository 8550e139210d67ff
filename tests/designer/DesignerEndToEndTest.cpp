// A panel composed in a design tab of a headless main window as a user does it, with the mouse and
// the keyboard (colours go into their wells as the colour panel puts them): library rows dragged onto
// the canvas (a split, a tab, two data lists, a button strip and a label), queries, x-actions and an
// update command edited on the inspector's query page, the strip and the label restyled on their
// pages, the strip's x-action linked to the second list in the action editor. Switched to run mode on
// the tab's badge, the panel runs against the loopback server: both lists are answered, a cursor move
// in the first list and a click on the strip re-query the second list with the new code (seen in the
// statements the server runs), and the picture shows the designed colours. Closing the tab drops the
// design (it lives in memory only).
#include <gtest/gtest.h>

#include <string>

#include "connect/SDBQueryDataPacket.h"
#include "connect/ZHFCTableBasePacket.h"
#include "controls/XProperty.h"
#include "controls/ZEUIEdit.h"
#include "designer/XLabelObjectPropertyView.h"
#include "designer/XToolBarObjectPropertyView.h"
#include "designer/ZEUIDesignObjectActionProperty.h"
#include "designer/ZEUIDesignObjectSDBPropertyView.h"
#include "designer/ZEUIDesignedObjectSDBActionView.h"
#include "dock/ZEUIDockSplitView.h"
#include "dock/ZEUIDockTabView.h"
#include "dock/ZEUIDockView.h"
#include "platform/RunLoop.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Panel.h"
#include "platform/ui/Popover.h"
#include "tables/AnswerTable.h"
#include "tests/designer/DesignerKit.h"
#include "xbase/XActionPacket.h"
#include "xbase/XView.h"
#include "xviews/XLabelView.h"
#include "xviews/XListView.h"
#include "xviews/XToolBar.h"

namespace {

using namespace designer_test;
using controls::XProperty_Line;
using designer::ZEUIDesignObjectSDBPropertyView;

const char* kQuotes = "select zelkcode, match from md.quote";
const char* kOneQuote = "select zelkcode, match from md.quote where zelkcode = '{ZelkCode}'";

struct EndToEnd : InspectorDesigner {
    // Draws what is pending, then clicks a point of a view of the main window.
    void clickIn(const platform::View& view, Point p, int clicks = 1) {
        window->displayIfNeeded();
        kit.backend().click(*window, inWindow(view, p), 0, clicks);
        window->displayIfNeeded();
    }
    // Scrolls a control of the inspector into sight and clicks its middle.
    void press(const std::shared_ptr<platform::View>& control) {
        ASSERT_TRUE(control);
        control->scrollRectToVisible(control->bounds());
        clickIn(*control, {control->bounds().midX(), control->bounds().midY()});
    }
    // The inspector's tab with the key, clicked on its strip.
    void tab(const std::string& key) {
        auto strip = utility->toolBar();
        for (int64_t i = 0; i < strip->getButtonsCount(); ++i) {
            auto b = strip->getButtonPacketAtIndex(i);
            if (b->key == key) {
                clickIn(*strip, {b->rect.midX(), b->rect.midY()});
                return;
            }
        }
        ADD_FAILURE() << "no inspector tab " << key;
    }
    // Selects a designed object by a click on it (the canvas covers the panel in edit mode).
    void select(const Packet& p) {
        const Rect r = p->getPositionInMainFrame();
        click({r.x() + 8, r.y() + 6});
        window->displayIfNeeded();
    }
    // ---- the query page's grid
    std::shared_ptr<ZEUIDesignObjectSDBPropertyView> grid() {
        return page<ZEUIDesignObjectSDBPropertyView>();
    }
    std::shared_ptr<XProperty_Line> line(const std::string& group, const std::string& id) {
        auto g = grid();
        if (!g || !g->propertyPage) return nullptr;
        for (const auto& each : g->propertyPage->arrayGroup())
            if (each->idGroup() == group)
                for (const auto& l : each->arrayLine())
                    if (l->idLine() == id) return l;
        return nullptr;
    }
    // A click on a cell of the grid (the first click on a text cell selects it, a second edits it).
    void cell(const std::shared_ptr<XProperty_Line>& l, int column) {
        ASSERT_TRUE(l);
        auto g = grid();
        window->displayIfNeeded();
        const Rect r = l->getCellRect(column);
        g->scrollRectToVisible(r);
        clickIn(*g, {r.midX(), r.midY()});
    }
    // Opens a text cell for editing, types the text over its content and confirms with Return.
    void edit(const std::shared_ptr<XProperty_Line>& l, int column, const std::string& text) {
        cell(l, column);
        cell(l, column);
        auto g = grid();
        ASSERT_FALSE(g->editText->isHidden()) << l->idLine();
        // Command-A selects the cell's text, which the typing replaces.
        kit.backend().keyDown(*window, platform::kVK_ANSI_A, platform::kModifierCommand, "a");
        kit.backend().typeText(*window, text);
        kit.backend().keyDown(*window, platform::kVK_Return, 0, "\r");
        window->displayIfNeeded();
    }
    // ---- the key/value table of a page, edited in place
    void tableClick(designer::ZEUIDesignedObjectSDBActionView& table, Rect r) {
        table.scrollRectToVisible(r);
        window->displayIfNeeded();
        kit.backend().moveMouse(*window, inWindow(table, {r.midX(), r.midY()}));
        clickIn(table, {r.midX(), r.midY()});
    }
    void confirm(designer::ZEUIDesignedObjectSDBActionView& table, const std::string& text) {
        auto field = table.editParameter();
        ASSERT_FALSE(field->isHidden());
        // The field shows without the focus: the user clicks into it first.
        clickIn(*field, {field->bounds().midX(), field->bounds().midY()});
        type(field, text);
    }
    // Drags the split bar left of the inspector's tab group leftwards, so that all its tabs show.
    void widenInspector(double by) {
        auto group = utility->superview();
        ASSERT_TRUE(group);
        auto main = window->mainView();
        const Rect g = group->convertRectToView(group->bounds(), main.get());
        std::shared_ptr<dock::ZEUIDockSplitView> bar;
        for (double x = g.x() - 1; x > g.x() - 8 && !bar; --x)
            bar = main->getSplitViewFromPoint({x, g.midY()});
        ASSERT_TRUE(bar) << "no split bar left of the inspector";
        const Point from = inWindow(*bar, {bar->bounds().midX(), bar->bounds().midY()});
        kit.backend().mouseDown(*window, from);
        kit.backend().mouseDragged(*window, {from.x - by / 2, from.y});
        kit.backend().mouseDragged(*window, {from.x - by, from.y});
        kit.backend().mouseUp(*window, {from.x - by, from.y});
        window->displayIfNeeded();
    }
    // Drags the bottom edge handle of a selected object to the given bottom.
    void fitHeight(const Packet& p, double bottom) {
        const Rect r = p->getPositionInMainFrame();
        mouseDrag({r.midX(), r.maxY()}, {r.midX(), bottom});
        window->displayIfNeeded();
    }
    // ---- the panel's tab in the main window's strip
    // The strip of the tab group that shows the panel (or another tab of its group).
    dock::ZEUIDockTabView& strip(const platform::View* shown = nullptr) {
        auto group =
            std::dynamic_pointer_cast<dock::ZEUIDockView>((shown ? shown : panel.get())->superview());
        EXPECT_TRUE(group && group->viewTab);
        return *group->viewTab;
    }
    std::shared_ptr<dock::ZEUIDockViewInfo> panelTab() {
        return window->mainView()->dockHead->getDockViewInfoByTabID("DesignedPanel1");
    }
    void clickBadge() {
        auto info = panelTab();
        auto& s = strip();
        window->displayIfNeeded();
        const Rect t = info->rectTabItem;
        clickIn(s, {t.x() + static_cast<double>(info->titleWidth) + 2, s.bounds().height() / 2 + 1});
    }
    // The number of the server's clients' queries running exactly this statement, counted by pushing
    // it an answer.
    size_t runningAtServer(const std::string& statement, const std::string& code) {
        tables::AnswerTable answer("quote", tables::kTableRowMap,
                           {{"zelkcode", tables::kFieldText, 16, true}, {"match", tables::kFieldInt32, 4}});
        answer.SetText(answer.AddRows(1), 0, code);
        return kit.server().pushAnswer(statement, answer);
    }
};

std::string firstColumn(xviews::XListView& list, int64_t row) {
    return list.getDataStringAtRow(row, 0).value_or("");
}

TEST(DesignerEndToEnd, APanelComposedByMouseAndKeysRunsAgainstTheServer) {
    EndToEnd d;
    ASSERT_TRUE(d.panel && d.canvas && d.library && d.utility);
    d.widenInspector(260);
    const Rect s0 = d.surface();

    // ---- layout: a split below, then a second tab in the lower group
    d.drag("Horizontal Split View", {s0.x() + 60, s0.y() + s0.height() * 0.75});
    auto head = d.panel->dockHead;
    auto lower = head->getDockViewInfoByTabID("Design No.1");
    ASSERT_TRUE(lower) << "the split made the lower dock";
    auto lowerView = std::dynamic_pointer_cast<dock::ZEUIDockView>(lower->getAppView(true));
    ASSERT_TRUE(lowerView);
    Rect low = lowerView->convertRectToView(lowerView->bounds(), d.canvas.get());
    d.drag("Tab View", {low.x() + 60, low.y() + 40});
    auto tabbed = head->getDockViewInfoByTabID("Design No.2");
    ASSERT_TRUE(tabbed) << "the tab drop made a second tab";
    auto tabView = std::dynamic_pointer_cast<dock::ZEUIDockView>(tabbed->getAppView(true));
    ASSERT_TRUE(tabView);
    d.render("end-to-end-docks.png");

    // ---- the quote list in the upper dock, its query edited and run from its query page
    const Rect s = d.surface();
    d.drag("XList", {s.x() + 110, s.y() + s.height() / 2});
    const Packet quotesPacket = d.canvas->selectedPacket();
    auto quotes =
        quotesPacket ? std::dynamic_pointer_cast<xviews::XListView>(quotesPacket->object()) : nullptr;
    ASSERT_TRUE(quotes);
    d.fitHeight(quotesPacket, s.maxY() - 4);
    EXPECT_LE(quotesPacket->getPositionInMainFrame().maxY(), s.maxY()) << "the list fits its dock";
    d.tab("SDB");
    ASSERT_TRUE(d.grid());
    const std::string quotesIndex = std::to_string(quotes->mainQueryIndex());
    d.edit(d.line("SDBQuerySentence" + quotesIndex, "SDBQuery_Sentence"), 0, kQuotes);
    EXPECT_EQ(quotes->getMainQueryPacket()->getStringSQL().value_or(""), kQuotes);
    d.cell(d.line("SDBQueryName" + quotesIndex, "SDBImport"), 1);
    ASSERT_TRUE(d.kit.waitUntil([&] {
        return quotes->getTablePacket() && quotes->getTablePacket()->tbRows > 5;
    })) << "the server answers the quote list";
    const std::string code0 = firstColumn(*quotes, 0), code2 = firstColumn(*quotes, 2),
                      code5 = firstColumn(*quotes, 5);
    ASSERT_FALSE(code0.empty() || code2.empty() || code5.empty());

    // ---- the second list beside it: a key/value entry for the code, a query that uses it, an update
    d.drag("XList", {s.x() + 330, s.y() + s.height() / 2});
    const Packet detailPacket = d.canvas->selectedPacket();
    auto detail =
        detailPacket ? std::dynamic_pointer_cast<xviews::XListView>(detailPacket->object()) : nullptr;
    ASSERT_TRUE(detail && detail != quotes);
    d.fitHeight(detailPacket, s.maxY() - 4);
    d.tab("SDB");
    const int64_t entries = detail->getSDBReceiveXActionCount();
    d.cell(d.line("ReceiveXAction", "EndOfReceiveXAction"), 0);
    ASSERT_EQ(detail->getSDBReceiveXActionCount(), entries + 1);
    const std::string added = "XAction" + std::to_string(entries + 1);
    d.edit(d.line("ReceiveXAction", added), 1, "代码");
    d.edit(d.line("ReceiveXAction", added), 2, "ZelkCode");
    d.edit(d.line("ReceiveXAction", added), 3, code0);
    auto entry = detail->getSDBReceiveXActionAtIndex(entries);
    ASSERT_TRUE(entry);
    auto* keyValue = dynamic_cast<xbase::XActionPacket_StringForKey*>(entry->data.get());
    ASSERT_TRUE(keyValue);
    EXPECT_EQ(entry->remark.value_or(""), "代码");
    EXPECT_EQ(keyValue->key.value_or(""), "ZelkCode");
    EXPECT_EQ(keyValue->stringValue.value_or(""), code0);
    const std::string detailIndex = std::to_string(detail->mainQueryIndex());
    d.edit(d.line("SDBQuerySentence" + detailIndex, "SDBQuery_Sentence"), 0, kOneQuote);
    EXPECT_EQ(detail->getMainQueryPacket()->getStringSQL().value_or(""), kOneQuote);
    d.cell(d.line("SDBQueryName" + detailIndex, "SDBImport"), 1);
    d.cell(d.line("SDBUpdateXAction", "EndOfSDBUpdateXAction"), 0);
    ASSERT_EQ(detail->getSDBUpdateXActions()->size(), 1u);
    EXPECT_EQ((*detail->getSDBUpdateXActions())[0]->actionName.value_or(""), "增加自选股");
    d.render("end-to-end-query-page.png");

    // ---- a button strip and a label on the lower tab, restyled on their pages
    low = tabView->convertRectToView(tabView->bounds(), d.canvas.get());
    d.drag("XToolbar", {low.x() + 120, low.y() + 30});
    const Packet stripPacket = d.canvas->selectedPacket();
    auto bar = stripPacket ? std::dynamic_pointer_cast<xviews::XToolBar>(stripPacket->object()) : nullptr;
    ASSERT_TRUE(bar);
    d.tab("Object");
    auto stripPage = d.page<designer::XToolBarObjectPropertyView>();
    ASSERT_TRUE(stripPage);
    const uint32_t stripBackground = 0xff30a030;
    d.press(stripPage->packetForKey("UseSystemColorScheme")->control);
    EXPECT_FALSE(bar->useSystemColorScheme);
    d.press(stripPage->packetForKey("DrawBackground")->control);
    ASSERT_TRUE(setChoiceRow(*stripPage, *stripPage->packetForKey("Background"), stripBackground));
    EXPECT_EQ(static_cast<uint32_t>(bar->toolbarColor.background), stripBackground);
    EXPECT_TRUE(bar->styleMask & xviews::XToolBar::kDrawBackground);
    // A key/value x-action for a third button: remark, key and value in three confirmations.
    auto table = std::static_pointer_cast<designer::ZEUIDesignedObjectSDBActionView>(
        stripPage->packetForKey("XActions")->control);
    const int64_t buttons = bar->getButtonsCount();
    d.tableClick(*table, table->getIconRectAtIndex(table->getSDBXActionCount()));
    ASSERT_EQ(bar->getButtonsCount(), buttons + 1);
    d.confirm(*table, "第五只");
    d.confirm(*table, "ZelkCode");
    d.confirm(*table, code5);
    const auto sent = bar->getSDBSendXActionAtIndex(bar->getSDBSendXActionCount() - 1);
    ASSERT_TRUE(sent);
    auto* sentValue = dynamic_cast<xbase::XActionPacket_StringForKey*>(sent->data.get());
    ASSERT_TRUE(sentValue);
    EXPECT_EQ(sent->remark.value_or(""), "第五只");
    EXPECT_EQ(sentValue->key.value_or(""), "ZelkCode");
    EXPECT_EQ(sentValue->stringValue.value_or(""), code5);

    d.drag("XLabel", {low.x() + 120, low.y() + 80});
    const Packet labelPacket = d.canvas->selectedPacket();
    auto label = labelPacket ? std::dynamic_pointer_cast<xviews::XLabelView>(labelPacket->object()) : nullptr;
    ASSERT_TRUE(label);
    auto labelPage = d.page<designer::XLabelObjectPropertyView>();
    ASSERT_TRUE(labelPage);
    const uint32_t labelBackground = 0xffd07020;
    d.type(labelPage->packetForKey("Text")->control, "联动行情");
    d.press(labelPage->packetForKey("DrawBackground")->control);
    ASSERT_TRUE(setChoiceRow(*labelPage, *labelPage->packetForKey("Background"), labelBackground));
    EXPECT_EQ(label->title, "联动行情");
    EXPECT_EQ(static_cast<uint32_t>(label->labelColor.background), labelBackground);

    // ---- the strip's new x-action goes to the second list: ticked in the action editor
    d.select(stripPacket);
    ASSERT_EQ(d.canvas->selectedPacket(), stripPacket);
    d.tab("ActionGroup");
    auto editor = d.page<designer::ZEUIDesignObjectActionProperty>();
    ASSERT_TRUE(editor);
    d.window->displayIfNeeded();
    const Rect box = sent->rectSet;
    ASSERT_GT(box.width(), 0) << "the editor drew the x-action's receivers box";
    editor->scrollRectToVisible(box);
    d.clickIn(*editor, {box.x() + 30, box.y() + 8});
    ASSERT_TRUE(editor->popover()->isShown());
    auto receivers = editor->treeView()->treeView();
    auto popup = editor->popover()->window();
    ASSERT_TRUE(receivers && popup);
    std::shared_ptr<designer::XActionTreePacket> detailRow;
    for (const auto& r : receivers->rows())
        if (r->objectPacket == detailPacket) detailRow = r;
    ASSERT_TRUE(detailRow && detailRow->isReceiveAction);
    d.kit.backend().click(
        *popup, receivers->convertPointToView({detailRow->rect.x() + 25, detailRow->rect.y() + 10}, nullptr));
    ASSERT_TRUE(sent->receiveObjects);
    ASSERT_EQ(sent->receiveObjects->size(), 1u);
    EXPECT_EQ((*sent->receiveObjects)[0]->objectPacket, detailPacket);
    d.kit.backend().keyDown(*popup, platform::kVK_Escape, 0, "\x1b");
    EXPECT_FALSE(editor->popover()->isShown());
    d.render("end-to-end-edit.png");

    // ---- run mode
    const Rect handles = stripPacket->getPositionInMainFrame().insetBy(-1, -1);
    const Point corner{handles.maxX(), handles.maxY()};
    EXPECT_EQ(d.pixel(*d.canvas, corner), opaque(0xff0000ff)) << "the strip's corner handle while editing";
    d.clickBadge();
    ASSERT_TRUE(d.panel->isRunning());
    EXPECT_TRUE(d.canvas->isHidden());
    ASSERT_TRUE(d.kit.waitUntil([&] { return firstColumn(*detail, 0) == code0; }))
        << "the second list shows the entry's code: " << firstColumn(*detail, 0);
    const std::string first = detail->getMainQueryPacket()->stringQuery().value_or("");
    EXPECT_NE(first.find(code0), std::string::npos) << first;
    EXPECT_GE(d.runningAtServer(first, code0), 1u) << first;

    // A click on the third row of the quote list moves its cursor: the second list asks for that code.
    const Rect rows = quotes->rectList();
    const double rowHeight = static_cast<double>(quotes->rowHeight());
    d.clickIn(*quotes, {rows.x() + 30, rows.y() + 2.5 * rowHeight});
    ASSERT_EQ(quotes->cursorRow, 2);
    ASSERT_TRUE(d.kit.waitUntil([&] { return firstColumn(*detail, 0) == code2; }))
        << "re-queried with the cursor's code: " << firstColumn(*detail, 0);
    const std::string second = detail->getMainQueryPacket()->stringQuery().value_or("");
    EXPECT_NE(second.find(code2), std::string::npos) << second;
    EXPECT_GE(d.runningAtServer(second, code2), 1u) << "the server runs the statement with the new code";
    EXPECT_EQ(d.runningAtServer(first, code0), 0u) << "and no longer the old one";

    // The strip's new button sends its code to the second list only.
    auto button = bar->getButtonPacketAtIndex(bar->getButtonsCount() - 1);
    ASSERT_TRUE(button);
    const std::string quotesStatement = quotes->getMainQueryPacket()->stringQuery().value_or("");
    d.clickIn(*bar, {button->rect.midX(), button->rect.midY()});
    ASSERT_TRUE(d.kit.waitUntil([&] { return firstColumn(*detail, 0) == code5; }))
        << "the linked list takes the button's code: " << firstColumn(*detail, 0);
    const std::string third = detail->getMainQueryPacket()->stringQuery().value_or("");
    EXPECT_EQ(detail->getDataStringAtRow(0, 1), quotes->getDataStringAtRow(5, 1)) << "the same quote in both";
    EXPECT_EQ(quotes->getMainQueryPacket()->stringQuery().value_or(""), quotesStatement);

    // The update command is offered in the second list's context menu; choosing it with the keys
    // sends its statement to the server.
    const uint64_t uploadsSeen =
        d.kit.server().stats().uploads.load() + d.kit.server().stats().uploadsRefused.load();
    const size_t made = detail->uploads.size();
    platform::RunLoop::main().post([&] {
        const auto menus = platform::Menu::trackingWindows();
        if (menus.empty()) return;
        d.kit.backend().keyDown(*menus[0], platform::kVK_DownArrow);
        d.kit.backend().keyDown(*menus[0], platform::kVK_Return, 0, "\r");
    });
    const Point inDetail = detail->convertPointToView({rows.x() + 30, rows.y() + 0.5 * rowHeight}, nullptr);
    d.kit.backend().rightMouseDown(*d.window, inDetail);
    d.kit.backend().rightMouseUp(*d.window, inDetail);
    ASSERT_EQ(detail->uploads.size(), made + 1) << "the menu's first item ran";
    EXPECT_EQ(detail->uploads.back().statement, *(*detail->getSDBUpdateXActions())[0]->sdbSentence);
    EXPECT_TRUE(d.kit.waitUntil([&] {
        return d.kit.server().stats().uploads.load() + d.kit.server().stats().uploadsRefused.load() >
               uploadsSeen;
    })) << "the server got the update";

    // ---- the picture: the designed colours where the objects lie
    d.render("end-to-end-run.png");
    const Rect labelBox = label->bounds();
    EXPECT_EQ(d.pixel(*label, {labelBox.maxX() - 4, labelBox.midY()}), opaque(labelBackground));
    const Rect barBox = bar->bounds();
    EXPECT_EQ(d.pixel(*bar, {barBox.maxX() - 3, barBox.maxY() - 3}), opaque(stripBackground));
    EXPECT_NE(d.pixel(*d.canvas, corner), opaque(0xff0000ff)) << "no handles in run mode";
    EXPECT_GE(d.runningAtServer(third, code5), 1u) << third;

    // ---- a second design tab, then the first closed: the design lived in that panel's memory only
    d.choose("设计板");
    auto reopened = d.window->mainView()->dockHead->getDockViewInfoByTabID("DesignedPanel2");
    ASSERT_TRUE(reopened) << "a new panel with the next number";
    auto fresh = std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(reopened->getAppView(true));
    ASSERT_TRUE(fresh && fresh != d.panel);
    EXPECT_TRUE(fresh->surface()->getObjectsArray().empty()) << "nothing of the first design";
    EXPECT_FALSE(fresh->isRunning()) << "a new panel starts in edit mode";
    auto closing = d.panelTab();
    ASSERT_TRUE(closing && closing->showClose);
    d.window->mainView()->reflashViews();
    d.window->displayIfNeeded();
    const Rect t = closing->rectTabItem;
    d.clickIn(d.strip(fresh.get()), {t.x() + 12, t.midY()}, 2);
    EXPECT_FALSE(d.window->mainView()->dockHead->getDockViewInfoByTabID("DesignedPanel1")) << "closed";
    EXPECT_FALSE(d.panel->superview());
    EXPECT_TRUE(d.kit.waitUntil([&] { return d.runningAtServer(third, code5) == 0; }))
        << "the closed panel's lists stop their queries";
    // The inspector and the objects tree no longer show the closed design.
    EXPECT_FALSE(d.utility->object());
    EXPECT_NE(d.tree().designMainView(), d.panel);
    d.render("end-to-end-reopened.png");
}

}  // namespace
