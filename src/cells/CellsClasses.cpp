/*
 * Touches the class object of each cell, icon, grid and table class listed here, so that they
 * exist for code that knows them by name alone. It holds no state and is one plain run of calls.
 */
#include "cells/CellsClasses.h"

#include "cells/ZEBaseCell.h"
#include "cells/ZECheckCell.h"
#include "cells/ZEIconBase.h"
#include "cells/ZELinkCell.h"
#include "cells/ZENewsCells.h"
#include "cells/ZEPreMarkCell.h"
#include "cells/ZEF5UserStockCell.h"
#include "cells/ZERatioCell.h"
#include "cells/ZEStyleCell.h"
#include "cells/XTableView.h"
#include "cells/ZETableConfigLoader.h"
#include "cells/ZETextCell.h"
#include "cells/ZEThumbnailCell.h"
#include "cells/ZEToolbarIcons.h"
#include "cells/ZETreeNodeCell.h"

namespace cells {

// The returned class objects are dropped; the calls matter as direct references, which tie the
// code that defines these classes into the program even when nothing else mentions them. A new
// class of this area that pages, hosts or style sheets make by name needs a line here and its
// header above. No line uses the result of another, so a new one can go anywhere in the list.
void registerClasses() {
    ZEBaseCell::staticClass();
    ZETextCell::staticClass();
    ZETreeNodeCell::staticClass();
    ZEStyleCell::staticClass();
    ZECheckCell::staticClass();
    ZEMultiColTextCell::staticClass();
    ZEMultiRowTextCell::staticClass();
    ZEDeliveryNameCell::staticClass();
    ZEControlCell::staticClass();
    ZELinkCell::staticClass();
    ZERatioCell::staticClass();
    ZEF5UserStockCell::staticClass();
    ZEIconCell::staticClass();
    ZEThumbnailCell::staticClass();
    PREMARK::staticClass();
    ZEPreMarkCell::staticClass();
    ZECellRange::staticClass();
    ZELiveNewsCell::staticClass();
    ZEFinanceNewsCell::staticClass();
    ZETableConfigLoader::staticClass();
    ZEGridLine::staticClass();
    ZETableMultiRowTextCell::staticClass();
    XTableView::staticClass();
    ZEIconBase::staticClass();
    ZEIconAdd::staticClass();
    ZEIconDelete::staticClass();
    ZEIconSubtract::staticClass();
    ZEIconArcAdd::staticClass();
    ZEIconArcSubtract::staticClass();
    ZEIconFrameAdd::staticClass();
    ZEIconFrameSubtract::staticClass();
    ZEIconArrow::staticClass();
    ZEIconDirectionArrow::staticClass();
    ZEIconCheck::staticClass();
    ZEIconUserStockTBar::staticClass();
    ZEIconToolbar::staticClass();
    ZEIconFont::staticClass();
    ZEIconGraph::staticClass();
    ZEIconOperation::staticClass();
    ZEIconThumbtackNormal::staticClass();
    ZEIconThumbtackSelect::staticClass();
    ZEIconDecimal::staticClass();
    ZEIconPeriod::staticClass();
    ZEIconMisc::staticClass();
}

}  // namespace cells
