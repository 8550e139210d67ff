// The designer in a headless main window against the loopback data server: the window with the
// designer's tabs opened from its developer menu, and the mouse, keys and pictures the tests use.
#pragma once

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <variant>

#include "designer/ZEUIDesignObjectTableView.h"
#include "designer/ZEUIDesignObjectView.h"
#include "designer/ZEUIDesignObjectsTreeView.h"
#include "designer/ZEUIDesignedUtility.h"
#include "designer/ZEUIDesignPanView.h"
#include "dock/DockShellState.h"
#include "dock/ZEUIDesignMainView.h"
#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "frame/ZEUIMainView.h"
#include "frame/ZEUIMainWindow.h"
#include "platform/graphics/Bitmap.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/HeadlessBackend.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TextField.h"
#include "shell/ShellState.h"
#include "shell/ZEAppSession.h"
#include "controls/XProperty.h"
#include "tests/kit/MainWindows.h"
#include "tests/kit/PageKit.h"
#include "xbase/ZEUIColorWell.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer_test {

using designer::ZEUIDesignObjectsTreeView;
using designer::ZEUIDesignPanView;
using frame::ZEUIMainWindow;
using platform::Point;
using platform::Rect;
using Packet = std::shared_ptr<xbase::ZEUIDesignObjectPacket>;

inline uint32_t opaque(uint32_t abgr) {
    return abgr | 0xFF000000u;
}

struct Designer {
    kit::PageKit kit;
    std::shared_ptr<ZEUIMainWindow> window;
    std::shared_ptr<dock::ZEUIDesignMainView> panel;
    std::shared_ptr<ZEUIDesignPanView> canvas;
    std::shared_ptr<designer::ZEUIDesignObjectTableView> library;
    std::shared_ptr<designer::ZEUIDesignObjectsTreePanelView> treePanel;

    Designer() {
        // Wide enough for the designer's inspector, library and tree beside a canvas of 900 x 800.
        window = kit::openMainWindow({0, 0, 1600, 1000}, true);
        choose("设计板");
        auto info = window->mainView()->dockHead->getDockViewInfoByTabID("DesignedPanel1");
        panel = info ? std::dynamic_pointer_cast<dock::ZEUIDesignMainView>(info->getAppView(true)) : nullptr;
        choose("图表库");
        choose("图表树");
        auto head = window->mainView()->dockHead;
        auto libTab = head->getDockViewInfoByTabID("DesignedLibrary");
        auto scroll =
            std::dynamic_pointer_cast<designer::ZEUIDesignObjectScrollTableView>(libTab->getAppView(true));
        library = scroll ? scroll->table() : nullptr;
        treePanel = designer::ZEUIDesignObjectsTreePanelView::current();
        canvas = panel ? std::dynamic_pointer_cast<ZEUIDesignPanView>(panel->designView()) : nullptr;
        window->displayIfNeeded();
    }
    ~Designer() {
        platform::Alert::setHeadlessResponder(nullptr);
        if (window) window->close();
    }
    void choose(const std::string& title) {
        auto item = window->menu()->itemWithTag(800)->submenu()->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        ASSERT_TRUE(platform::Application::shared().sendAction(item->action(), nullptr, item)) << title;
        window->mainView()->reflashViews();
    }
    ZEUIDesignObjectsTreeView& tree() { return *treePanel->tree(); }
    Point inWindow(const platform::View& view, Point p) { return view.convertPointToView(p, nullptr); }
    // The surface's rectangle in canvas coordinates.
    Rect surface() { return panel->surface()->convertRectToView(panel->surface()->bounds(), canvas.get()); }
    // Drags a library row by title onto a canvas point, as the mouse does.
    void drag(const std::string& title, Point onCanvas) {
        int64_t row = -1;
        for (int64_t i = 0; i < library->numberOfRows() && row < 0; ++i)
            if (library->entryAt(i)->title == title && !library->isGroupRow(i)) row = i;
        ASSERT_GE(row, 0) << title;
        const Rect r = library->rectOfRow(row);
        library->scrollRectToVisible(r);
        window->displayIfNeeded();
        const Point from = inWindow(*library, {r.x() + 60, r.y() + r.height() / 2});
        const Point to = inWindow(*canvas, onCanvas);
        auto& b = kit.backend();
        b.mouseDown(*window, from);
        b.mouseDragged(*window, {from.x + 6, from.y + 6});
        b.mouseDragged(*window, to);
        b.mouseDragged(*window, {to.x, to.y});
        b.mouseUp(*window, to);
        window->displayIfNeeded();
    }
    void mouseDrag(Point from, Point to) {
        auto& b = kit.backend();
        b.mouseDown(*window, inWindow(*canvas, from));
        b.mouseDragged(*window, inWindow(*canvas, to));
        b.mouseUp(*window, inWindow(*canvas, to));
    }
    void click(Point p) { kit.backend().click(*window, inWindow(*canvas, p)); }
    void key(uint16_t code, uint32_t modifiers = 0, const std::string& chars = {}) {
        window->makeFirstResponder(canvas);
        kit.backend().keyDown(*window, code, modifiers, chars);
    }
    // Runs a context-menu item of the canvas by title.
    void menu(const std::string& title) {
        auto m = canvas->contextMenu();
        ASSERT_TRUE(m);
        auto item = m->itemWithTitle(title);
        ASSERT_TRUE(item) << title;
        m->performActionForItemAtIndex(m->indexOfItem(item.get()));
    }
    uint32_t pixel(const platform::View& view, Point p) { return kit::opaquePixel(*window, view, p); }
    void render(const std::string& name) { kit::snapshot(*window, name); }
    int64_t rowOf(const Packet& p) {
        const auto* rows = panel->arrayObjectsTree();
        for (size_t i = 0; rows && i < rows->size(); ++i)
            if ((*rows)[i]->objectPacket == p) return static_cast<int64_t>(i);
        return -1;
    }
};

// The whole view off-screen as a PNG under the test output folder, as the inspector would show it
// unscrolled.
inline void renderPage(platform::View& page, const std::string& name) {
    auto bitmap = page.bitmapImageRepForCachingDisplayInRect(page.bounds());
    ASSERT_TRUE(bitmap);
    page.cacheDisplayInRect(page.bounds(), *bitmap);
    const auto path = std::filesystem::path(HX_KIT_OUTPUT_DIR) / name;
    std::filesystem::create_directories(path.parent_path());
    EXPECT_TRUE(bitmap->writePNG(path)) << name;
}

// Sets a check, pop-up, segmented or colour row's control to n as a user does and lets it act; false for other rows.
inline bool setChoiceRow(designer::ZEUIDesignObjectView& page, designer::ZEUIDesignObjectPropertyPacket& row, int64_t n) {
    using P = designer::ZEUIDesignObjectPropertyPacket;
    switch (row.type) {
        case P::kCheck:
        case P::kMaskCheck: {
            auto check = std::static_pointer_cast<platform::CheckBox>(row.control);
            check->setState(n ? 1 : 0);
            check->sendAction();
            return true;
        }
        case P::kPopUp: {
            auto popup = std::static_pointer_cast<platform::ComboBox>(row.control);
            popup->selectItemAtIndex(n);
            popup->sendAction();
            return true;
        }
        case P::kColor:
        case P::kNSColor: {
            auto well = std::static_pointer_cast<xbase::ZEUIColorWell>(row.control);
            well->setColor(n);
            page.doSetProperty(well);
            return true;
        }
        case P::kSegmented: {
            auto segments = std::static_pointer_cast<platform::SegmentedControl>(row.control);
            segments->setSelectedSegment(n);
            segments->sendAction();
            return true;
        }
        default:
            return false;
    }
}

// A line of a property-grid page by group and line id; null when there is none.
inline std::shared_ptr<controls::XProperty_Line> lineOf(const controls::XProperty_Page& page,
                                                        const std::string& group, const std::string& line) {
    for (const auto& g : page.arrayGroup())
        if (g->idGroup() == group)
            for (const auto& l : g->arrayLine())
                if (l->idLine() == line) return l;
    return nullptr;
}

// Runs a cell's handler as the grid does after a click or an edit.
inline void act(const std::shared_ptr<controls::XProperty_Line>& line, int column,
                const std::string* text = nullptr) {
    ASSERT_TRUE(line);
    auto cell = line->getCell(column);
    ASSERT_TRUE(cell);
    if (text) cell->setCellEditText(*text);
    cell->doActionAtLine(*line);
}

// The designer with its property inspector open beside the design panel.
struct InspectorDesigner : Designer {
    std::shared_ptr<designer::ZEUIDesignedUtility> utility;

    InspectorDesigner() {
        choose("图表属性");
        auto tab = window->mainView()->dockHead->getDockViewInfoByTabID("DesignedProperty");
        utility =
            tab ? std::dynamic_pointer_cast<designer::ZEUIDesignedUtility>(tab->getAppView(true)) : nullptr;
        window->displayIfNeeded();
    }
    designer::ZEUIDesignSetObjectPropertyView& host() { return *utility->objProperty(); }
    // The page the inspector shows, as that page class.
    template <class T>
    std::shared_ptr<T> page() {
        return std::dynamic_pointer_cast<T>(host().documentView());
    }
    // Drops a library entry on a surface point and answers the object it made (now selected).
    Packet dropped(const std::string& title, Point onSurface) {
        const Rect s = surface();
        drag(title, {s.x() + onSurface.x, s.y() + onSurface.y});
        return canvas->selectedPacket();
    }
    // Selects the object again: its page reloads from the live object.
    void reselect(const Packet& p) {
        canvas->setSelectedObjectPacket(nullptr);
        canvas->setSelectedObjectPacket(p);
        window->displayIfNeeded();
    }
    // Types into a field of the inspector and confirms with Return, as a user does.
    void type(const std::shared_ptr<platform::View>& field, const std::string& text) {
        auto f = std::dynamic_pointer_cast<platform::TextField>(field);
        ASSERT_TRUE(f);
        window->makeFirstResponder(f);
        f->selectText();
        kit.backend().typeText(*window, text);
        kit.backend().keyDown(*window, platform::kVK_Return, 0, "\r");
    }
};

// ---- value round-trip tables of the pages

using Input = std::variant<int64_t, std::string>;

// A row's loaded value as the tests compare it: a colour as an integer, a text, or the integer (alignment
// and border rows hold the whole mask; their control shows one field).
inline Input loaded(const designer::ZEUIDesignObjectView& page, const std::string& key) {
    auto row = page.packetForKey(key);
    if (!row) return std::string("<no row>");
    using P = designer::ZEUIDesignObjectPropertyPacket;
    if (row->type == P::kNSColor) return int64_t{platform::Color::toInt(page.getNSColorValue(key))};
    if (row->type == P::kColor) return page.getColorValue(key);
    if (row->type == P::kEditText || row->type == P::kTextView) return page.getStringValue(key).value_or("");
    if (row->type == P::kHAlignment || row->type == P::kVAlignment) return page.getIntegerValue(key) & 0xF00;
    if (row->type == P::kBorderMask) return page.getIntegerValue(key) & 0xF0;
    return page.getIntegerValue(key);
}

inline std::string show(const Input& v) {
    return std::holds_alternative<int64_t>(v) ? fmt::format("{:#x}", std::get<int64_t>(v))
                                              : std::get<std::string>(v);
}

// One row of a page's table: the row, what it must load, what the user sets, and how the object's state
// changes (everything else stays).
template <class State>
struct Case {
    const char* key;
    Input load;
    Input input;
    std::function<void(State&)> change;
};

template <class State, class View, class D>
void runCases(D& d, const Packet& packet, View& view, designer::ZEUIDesignObjectView& page,
              const std::vector<Case<State>>& cases, State (*take)(View&)) {
    for (const auto& c : cases) {
        d.reselect(packet);
        EXPECT_EQ(show(loaded(page, c.key)), show(c.load)) << c.key;
        State expected = take(view);
        c.change(expected);
        d.set(page, c.key, c.input);
        EXPECT_EQ(take(view).describe(), expected.describe()) << c.key;
    }
}

}  // namespace designer_test
