/*
 * Calls staticClass() on one control class after another and drops the results. What counts is the
 * reference itself: when this code comes from a static library, the linker leaves out an object
 * file nothing refers to, and a class looked up just by name gives it no other reason to stay.
 */
#include "controls/ControlsClasses.h"

#include "controls/ZEUIButton.h"
#include "controls/ZEUIButtonCell.h"
#include "controls/ZEUIComboBox.h"
#include "controls/ZEUIComboBoxDropList.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUIImage.h"
#include "controls/ZEUILabel.h"
#include "controls/ZEUILayerForButton.h"
#include "controls/ZEUIProgress.h"
#include "controls/ZEUITableView.h"
#include "controls/ZEUITextView.h"
#include "controls/ZEUITimeButton.h"
#include "controls/ZEUIUserStockReportView.h"
#include "controls/ZEUIUserDrawIcon.h"
#include "controls/XDevEditView.h"
#include "controls/XPropertyView.h"

namespace controls {

// A header may supply several classes, as XDevEditView.h does with three, and each of those has
// its own call here.
void registerClasses() {
    ZEUIButton::staticClass();
    XPropertyView::staticClass();
    XPropertyScrollView::staticClass();
    XDevTextView::staticClass();
    XDevRulerView::staticClass();
    XDevEditView::staticClass();
    ZEUIButtonCell::staticClass();
    ZEUIUserDrawIcon::staticClass();
    ZEUITimeButton::staticClass();
    ZEUIProgress::staticClass();
    ZEUIImage::staticClass();
    ZEUIBokehImage::staticClass();
    ZEUIBaseLayerForButton::staticClass();
    ZEUILayerForButton::staticClass();
    ZEUILayerForRules::staticClass();
    ZEUILayerForTip::staticClass();
    ZEUITableView::staticClass();
    ZEUILabel::staticClass();
    ZSTextView::staticClass();
    ZEUITextView::staticClass();
    ZENSEdit::staticClass();
    ZESecureEdit::staticClass();
    ZEUIEdit::staticClass();
    NSZEUIComboBoxTextField::staticClass();
    ZEComboboxPanel::staticClass();
    ZEUIComboBoxDropList::staticClass();
    ZEUIComboBox::staticClass();
    ZEUIUserStockReportView::staticClass();
}

}  // namespace controls
