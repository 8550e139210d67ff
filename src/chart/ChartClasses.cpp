/*
 * Asks eleven chart classes for their static class objects in one loop and discards the results,
 * since naming each staticClass() is all that is wanted.
 */
#include "chart/ChartClasses.h"

#include "chart/XChartLineObject.h"
#include "chart/XChartLineView.h"
#include "chart/ZEChartOverlie.h"
#include "chart/ZEChartResManager.h"
#include "chart/XChartToolLine.h"
#include "chart/XChartToolLineButtons.h"
#include "chart/XChartToolLinesList.h"
#include "chart/XChartStatView.h"
#include "chart/XChartView.h"
#include "chart/ZEFormulas.h"
#include "platform/object/Class.h"

namespace chart {

// The calls themselves are the effect, so the loop must not be dropped as idle. A new chart class
// that is to be created by name belongs in this list.
void registerClasses() {
    for (const platform::Class* cls : {&XChartLineObject::staticClass(), &XChartLineView::staticClass(),
                                       &XChartStatView::staticClass(),
                                       &XChartView::staticClass(), &ZEFormulas::staticClass(),
                                       &ZEChartOverlie::staticClass(), &XChartToolLine::staticClass(),
                                       &XChartToolLineButton::staticClass(), &XChartToolLineButtons::staticClass(),
                                       &XChartToolLinesList::staticClass(),
                                       &ZEChartResManager::staticClass()})
        (void)cls;
}

}  // namespace chart
