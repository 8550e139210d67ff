/*
 * Keeps one floating panel around a borrowed view and shows or hides the two together. The view,
 * frame and hiddenOnLoseKey are read when attechDropList creates the panel, so they must be set
 * before that call, and show does nothing until then. With hiddenOnLoseKey set, the panel also
 * closes itself when it loses key or main status.
 */
#include "controls/ZEUIComboBoxDropList.h"

#include "controls/ZEUIComboBox.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/View.h"

namespace controls {

using platform::Rect;

HX_CLASS(ZEComboboxPanel) {}
HX_CLASS(ZEUIComboBoxDropList) {
    c.declare({
        property("hiddenOnLoseKey", &ZEUIComboBoxDropList::hiddenOnLoseKey),
        property("makeKey", &ZEUIComboBoxDropList::makeKey),
    });
}

std::shared_ptr<ZEComboboxPanel> ZEComboboxPanel::create(const Rect& contentRect, unsigned styleMask) {
    std::shared_ptr<ZEComboboxPanel> p(new ZEComboboxPanel(contentRect, styleMask));
    p->finishCreation();
    return p;
}

void ZEComboboxPanel::resignKeyWindow() {
    if (!hiddenOnLoseKey) return;
    orderOut();
    if (auto box = combobox.lock()) box->doSetEditContentScript();
}

void ZEComboboxPanel::resignMainWindow() {
    if (hiddenOnLoseKey) orderOut();
}

void ZEUIComboBoxDropList::attechDropList() {
    if (floatWnd_) return;
    floatWnd_ =
        ZEComboboxPanel::create(frame, platform::kWindowStyleClosable | platform::kWindowStyleMiniaturizable);
    floatWnd_->setAcceptsMouseMovedEvents(true);
    floatWnd_->setFloatingPanel(true);
    floatWnd_->setHidesOnDeactivate(true);
    floatWnd_->hiddenOnLoseKey = hiddenOnLoseKey;
    auto view = impDropList.lock();
    auto content = floatWnd_->contentView();
    if (!view || !content) return;
    content->addSubview(view);
    view->setFrame(content->bounds());
    view->setAutoresizingMask(platform::kViewWidthSizable | platform::kViewHeightSizable);
}

void ZEUIComboBoxDropList::show(bool on) {
    if (!floatWnd_) return;
    auto view = impDropList.lock();
    if (on) {
        floatWnd_->orderFront();
        // With makeKey false the panel comes up without taking key status, so typing stays with
        // the window that opened it.
        if (makeKey) floatWnd_->makeKeyWindow();
        if (view) {
            view->setHidden(false);
            floatWnd_->makeFirstResponder(view);
        }
        return;
    }
    floatWnd_->orderOut();
    if (view) view->setHidden(true);
    // Clears the focus in the combo box's window. ZEUIEdit leaves combobox unset, so closing its
    // panel does not disturb the typing.
    if (auto box = floatWnd_->combobox.lock())
        if (auto w = box->window()) w->makeFirstResponder(nullptr);
}

}  // namespace controls
