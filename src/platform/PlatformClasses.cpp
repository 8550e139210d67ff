/*
 * Calls staticClass() on a fixed list of platform classes and throws the results away. What counts
 * is the references these calls leave behind: from a static library a linker takes only the
 * members something refers to, so naming a class here pulls in the translation unit that defines
 * its staticClass(). A class that must be found by name even when nothing else uses it belongs in
 * one of the two lists.
 */
#include "platform/PlatformClasses.h"

#include "platform/layer/Layer.h"
#include "platform/layout/LayoutConstraint.h"
#include "platform/ui/Button.h"
#include "platform/ui/Cell.h"
#include "platform/ui/CheckBox.h"
#include "platform/ui/ColorWell.h"
#include "platform/ui/ComboBox.h"
#include "platform/ui/DatePicker.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LevelIndicator.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MenuItem.h"
#include "platform/ui/Panel.h"
#include "platform/ui/PopUpButton.h"
#include "platform/ui/RadioButton.h"
#include "platform/ui/SearchField.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/SegmentedControl.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TextView.h"
#include "platform/ui/TokenField.h"
#include "platform/ui/Stepper.h"

namespace platform {

void registerPlatformClasses() {
    // Building the list already makes the calls, in the order written, so the loop has no work
    // left; the cast only quiets the unused-variable warning.
    for (const Class* cls :
         {&Object::staticClass(), &Responder::staticClass(), &View::staticClass(), &Control::staticClass(),
          &Button::staticClass(), &TextEditingView::staticClass(), &TextField::staticClass(),
          &SecureTextField::staticClass(), &TextView::staticClass(), &Window::staticClass(),
          &Panel::staticClass(), &Menu::staticClass(), &MenuItem::staticClass(),
          &LayoutConstraint::staticClass(), &Layer::staticClass(), &CheckBox::staticClass(),
          &ComboBox::staticClass(), &ImageView::staticClass(), &DatePicker::staticClass(),
          &RadioButton::staticClass(), &SegmentedControl::staticClass(), &SearchField::staticClass(),
          &Cell::staticClass(), &TableHeaderCell::staticClass(), &TableView::staticClass()}) {
        (void)cls;
    }
    // The plain controls the designer's library places by name.
    for (const Class* cls : {&TokenField::staticClass(), &ColorWell::staticClass(), &Stepper::staticClass(),
                             &LevelIndicator::staticClass(), &PopUpButton::staticClass()})
        (void)cls;
}

}  // namespace platform
