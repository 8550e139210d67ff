// Keyboard focus across the page's tab order, into pages of inner page hosts placed in it and out
// to the page that contains its host; the remembered focus widget and the host's focus ring.
#include <fmt/format.h>

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

#include "data/SystemLog.h"
#include "page/ZEPageHost.h"
#include "page/ZEUIPage.h"
#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Window.h"
#include "widgets/ZEViewExtensions.h"

namespace page {

// Moves the keyboard focus through the names in tabOrders, with defaultFocusWidget as the current
// position. A Tab goes from keyDown to switchFocus, which searches beyond that position, enters
// inner pages, asks the enclosing page at the end and wraps round if that page declines. Focus
// callbacks update the same position, so a later Tab continues from there. Rings are drawn by the
// page's host, and a page without one moves the focus with no ring.
HX_EXTENSION(ZEUIPage, PageFocus) {
    c.declare({
        method("resetTabOrders", &ZEUIPage::resetTabOrders),
        method("switchFocus:", &ZEUIPage::switchFocus),
        method("focusFirstFocusView:", &ZEUIPage::focusFirstFocusView),
        method("focusForSuperPage:", &ZEUIPage::focusForSuperPage),
        method("skipFocusView:order:", &ZEUIPage::skipFocusView),
        method("supperPage", &ZEUIPage::supperPage),
        method("setDefaultFocusWidget:", &ZEUIPage::setDefaultFocusWidget),
        method("setPageDefaultFocusWidget", &ZEUIPage::setPageDefaultFocusWidget),
        method("enableBrowserLayer", &ZEUIPage::enableBrowserLayer),
        method("disEnableBrowserLayer", &ZEUIPage::disEnableBrowserLayer),
    });
}

namespace {

constexpr uint16_t kTabKey = 48;
// One of these bits is enough to keep keyDown from treating the key as a tab move. The Shift bit
// is left out because it selects the backward direction.
constexpr uint32_t kNoTabModifiers = 0x40000 | 0x80000 | 0x100000 | 0x200000 | 0x400000 | 0x10000 | 0x800000;
constexpr uint32_t kShift = 0x20000;

// The responder of a widget when it can take the focus now.
widgets::ZEUIView* focusable(widgets::ZEUIView* widget) {
    if (!widget) return nullptr;
    // The responder can be another view than the widget, so callers must focus the returned view.
    widgets::ZEUIView* r = widget->getResponder();
    if (!r || r->isHiddenOrHasHiddenAncestor() || !widgets::canFocus(*r)) return nullptr;
    return r;
}

// The first inner host's page, in the order of allSubViews (parents first), that takes the default
// focus: walked in place, as a page has hundreds of widgets and rarely an inner host.
bool focusInInnerHosts(const platform::View& view) {
    for (size_t i = 0; i < view.subviews().size(); ++i) {
        ZEPageHost* host = pageHostOf(view.subviews()[i].get());
        // Most views of a page are leaves that host nothing: passed without taking a reference.
        if (!host && view.subviews()[i]->subviews().empty()) continue;
        // Holds the view while its page and subviews are asked, as a focus change may alter the
        // hierarchy.
        const std::shared_ptr<platform::View> v = view.subviews()[i];
        if (host && !v->isHidden())
            if (auto inner = host->curPage(); inner && inner->setPageDefaultFocusWidget()) return true;
        if (focusInInnerHosts(*v)) return true;
    }
    return false;
}

// Null means either that the widget is no host or that the host shows no page; callers that must
// tell these apart test the type themselves.
std::shared_ptr<ZEUIPage> hostedPage(widgets::ZEUIView* widget) {
    ZEPageHost* host = pageHostOf(widget);
    return host ? host->curPage() : nullptr;
}

}  // namespace

ZEPageHost* pageHostOf(platform::View* view) {
    if (!view) return nullptr;
    // Few types: a short list, kept per thread.
    thread_local std::vector<std::pair<const std::type_info*, bool>> known;
    // This is the most derived type, so views of one class share an entry. Negative answers are
    // stored too, which spares ordinary widgets the cast after the first of their class.
    const std::type_info* type = &typeid(*view);
    for (const auto& [t, isHost] : known)
        if (t == type) return isHost ? dynamic_cast<ZEPageHost*>(view) : nullptr;
    ZEPageHost* host = dynamic_cast<ZEPageHost*>(view);
    known.emplace_back(type, host != nullptr);
    return host;
}

void ZEUIPage::setTabOrderNames(const Text& names) {
    if (names == tabOrderNames) return;
    tabOrderNames = names;
    resetTabOrders();
}

void ZEUIPage::resetTabOrders() {
    // A hidden page, or one without names, returns before the clear and keeps its earlier list.
    if (isHidden() || !tabOrderNames || tabOrderNames->empty()) return;
    tabOrders.clear();
    const std::string& all = *tabOrderNames;
    for (size_t start = 0;;) {
        size_t comma = all.find(',', start);
        // Names are neither trimmed nor dropped when empty: "a,,b" gives "a", "" and "b". The last
        // piece has no comma after it and ends the loop.
        tabOrders.push_back(all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
}

void ZEUIPage::keyDown(const platform::Event& e) {
    if (e.keyCode == kTabKey) {
        data::ZESystemLog(fmt::format("{} tab key down........", caption().value_or("(null)")));
        if (!(e.modifierFlags & kNoTabModifiers)) {
            auto w = window();
            // Kept for comparison because switchFocus also returns false when another page took
            // the focus.
            auto before = w ? w->firstResponder() : nullptr;
            if (switchFocus((e.modifierFlags & kShift) ? 1 : 0)) return;
            // Moved into an inner page or out to the enclosing one: passed on, the Tab would reach
            // the enclosing page and move the focus a second time.
            if (w && w->firstResponder() != before) return;
        }
    }
    View::keyDown(e);
}

bool ZEUIPage::switchFocus(int64_t direction) {
    HXLOG("switchFocus");
    // With nothing remembered, the first entry counts as current. For a, b, c a forward Tab
    // therefore tries b first, and a backward one finds nothing left before a and goes on to the
    // enclosing page.
    if ((!defaultFocusWidget || defaultFocusWidget->empty()) && !tabOrders.empty()) defaultFocusWidget = tabOrders.front();
    auto next = nextFocusView(direction);
    auto w = window();
    // A null result can also mean that an inner or enclosing page already took the focus, so false
    // does not prove that nothing moved.
    if (!next || !w) return false;
    defaultFocusWidget = next->name();
    layerForView(*next, std::string("focus_for_keyevent"));
    // Paired with the enable call after the responder change; a return added between them would
    // leave the host's layer disabled.
    disEnableBrowserLayer();
    w->makeFirstResponder(next);
    enableBrowserLayer();
    return true;
}

std::shared_ptr<widgets::ZEUIView> ZEUIPage::nextFocusView(int64_t direction) {
    if (tabOrders.empty() || (direction != 0 && direction != 1)) return nullptr;
    std::vector<std::string> order = tabOrders;
    // Reversing a copy lets one forward loop serve both directions and leaves tabOrders as it is.
    if (direction == 1) std::reverse(order.begin(), order.end());
    auto current = std::find(order.begin(), order.end(), defaultFocusWidget.value_or(std::string()));
    // The candidates after the current entry, then (unless the enclosing page takes the focus) all.
    for (int pass = 0; pass < 2; ++pass) {
        // For a, b, c with b current, the first pass tries c and the second a, b, c, so the search
        // can end on b again. A current name outside the list makes the first pass empty.
        auto from = pass == 0 ? (current == order.end() ? order.end() : current + 1) : order.begin();
        for (auto it = from; it != order.end(); ++it) {
            auto w = getWidgets(*it);
            if (!w) continue;
            if (dynamic_cast<ZEPageHost*>(w.get())) {
                // A host never takes the focus itself. Its page is entered from the end that fits
                // the direction: first widget for 0, last for 1.
                if (auto inner = hostedPage(w.get()); inner && inner->focusFirstFocusView(direction)) return nullptr;
                continue;
            }
            if (widgets::ZEUIView* r = focusable(w.get()))
                return std::static_pointer_cast<widgets::ZEUIView>(r->sharedView());
        }
        // Asked between the passes, so the focus wraps inside this page only when the enclosing
        // one does not take it.
        if (pass == 0 && focusForSuperPage(direction)) return nullptr;
    }
    return nullptr;
}

bool ZEUIPage::focusFirstFocusView(int64_t direction) {
    if (direction != 0 && direction != 1) return false;
    std::vector<std::string> order = tabOrders;
    if (direction == 1) std::reverse(order.begin(), order.end());
    for (const std::string& n : order) {
        auto w = getWidgets(n);
        if (!w) continue;
        // A host without a current page is not skipped here but tested like an ordinary widget.
        if (auto inner = hostedPage(w.get())) {
            if (inner->focusFirstFocusView(direction)) return true;
            continue;
        }
        widgets::ZEUIView* r = focusable(w.get());
        if (!r) continue;
        defaultFocusWidget = r->name();
        layerForView(*r, std::string("focus_for_keyevent"));
        auto win = window();
        if (!win) return false;
        win->makeFirstResponder(r->sharedView());
        return true;
    }
    return false;
}

std::shared_ptr<ZEUIPage> ZEUIPage::supperPage() const {
    auto host = superview();
    // The host must be the direct superview, and the view holding it must belong to a page;
    // otherwise this is a top page and the result is null.
    if (!dynamic_cast<ZEPageHost*>(host.get())) return nullptr;
    auto* holder = dynamic_cast<widgets::ZEUIView*>(host->superview().get());
    return holder ? std::dynamic_pointer_cast<ZEUIPage>(holder->page()) : nullptr;
}

bool ZEUIPage::focusForSuperPage(int64_t direction) {
    auto outer = supperPage();
    if (!outer) return false;
    auto* host = dynamic_cast<widgets::ZEUIView*>(superview().get());
    // The enclosing page knows the host by its widget name, so an unnamed host can't pass the
    // focus outward.
    return host && host->name() && outer->skipFocusView(*host->name(), direction);
}

bool ZEUIPage::skipFocusView(const std::string& name, int64_t direction) {
    // Standing on the host's name makes the search go on after it: in a, host, b a forward move
    // reaches b.
    defaultFocusWidget = name;
    bool moved = switchFocus(direction);
    if (!moved) defaultFocusWidget.reset();
    return moved;
}

void ZEUIPage::setDefaultFocusWidget(const Text& name) {
    defaultFocusWidget = name;
    // The result is dropped: without a window the name is still remembered for a later call.
    setPageDefaultFocusWidget();
}

bool ZEUIPage::setPageDefaultFocusWidget() {
    auto win = window();
    if (!win) return false;
    if (defaultFocusWidget && !defaultFocusWidget->empty()) {
        if (auto w = getWidgets(*defaultFocusWidget)) {
            widgets::ZEUIView* r = w->getResponder();
            // A view that already has the focus is not focused again; only its ring data is
            // cleared.
            if (win->firstResponder().get() == r) {
                layerForView(*r, std::nullopt);
                return true;
            }
            bool accepted = win->makeFirstResponder(r->sharedView());
            if (accepted) layerForView(*r, std::nullopt);
            return accepted;
        }
    }
    // Reached when no name is remembered or the name has no widget. A widget that refuses the
    // focus ends the search above.
    return focusInInnerHosts(*this);
}

bool ZEUIPage::takeKeyboardFocus(bool onlyWhenFree) {
    auto win = window();
    if (!win) return false;
    auto current = std::dynamic_pointer_cast<View>(win->firstResponder());
    // A responder in a hidden branch, or no longer in this window, does not count as holding the
    // focus.
    const bool held = current && current->window() == win && !current->isHiddenOrHasHiddenAncestor();
    if (onlyWhenFree && held) return false;
    if (setPageDefaultFocusWidget()) return true;
    // The default widget may displace a visible holder, but the search through the tab order fills
    // only a free focus.
    if (held) return false;
    for (const std::string& n : tabOrders) {
        auto w = getWidgets(n);
        if (!w) continue;
        if (auto inner = hostedPage(w.get())) {
            if (inner->takeKeyboardFocus(true)) return true;
            continue;
        }
        // No ring: the keyboard did not move the focus.
        if (widgets::ZEUIView* r = focusable(w.get())) return win->makeFirstResponder(r->sharedView());
    }
    return false;
}

namespace {

bool focusRingShown(ZEUIPage& page, widgets::ZEUIView& view) {
    // The page itself gets no ring, nor does a view on a page that is not fully shown. The view
    // must also be the window's responder at this moment.
    if (&view == &page || page.pageState() != ZEUIPage::kStateShown || page.isHiddenOrHasHiddenAncestor()) return false;
    auto w = view.window();
    return w && w->firstResponder().get() == &view;
}

}  // namespace

void ZEUIPage::subviewDidFocused(View& view) {
    // Recorded even when no ring is drawn, so Tab continues from a widget focused by other means.
    defaultFocusWidget = view.name();
    if (focusRingShown(*this, view)) layerForView(view, std::string("focus_focus"));
}

void ZEUIPage::subviewDidUnFocused(View& view) {
    // The remembered name is left alone, so the page can give the focus back to this widget later.
    if (focusRingShown(*this, view)) layerForView(view, std::string("focus_unfocus"));
}

ZEPageHost* ZEUIPage::pageHost() const { return pageHostOf(superviewPointer()); }

void ZEUIPage::layerForView(View& view, const std::optional<std::string>& data) {
    if (ZEPageHost* host = pageHost()) host->layerForView(view, data);
}

void ZEUIPage::enableBrowserLayer() {
    if (ZEPageHost* host = pageHost()) host->enabledBrowserLayer();
}

void ZEUIPage::disEnableBrowserLayer() {
    if (ZEPageHost* host = pageHost()) host->disEnabledBrowserLayer();
}

}  // namespace page
