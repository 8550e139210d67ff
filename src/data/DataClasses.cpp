/*
 * Refers to the data layer's classes from one function, so that a program calling it links their
 * code even where nothing else names them. Classes reached only by a name in a page or script have
 * no other reference the linker could see, and object files of a static library that nobody refers
 * to are left out.
 */
#include "data/DataClasses.h"

#include "data/ZEDataProvider.h"
#include "data/ZEDataSet.h"
#include "data/ZEDataSource.h"
#include "data/ZEDataValue.h"
#include "data/ZEField.h"
#include "data/ZEFilter.h"
#include "data/ZEIndustryInfoManager.h"
#include "data/ZEMultiLevelDataSource.h"
#include "data/ZESDBManager.h"
#include "data/ZESQLDataSet.h"
#include "data/ZEScriptSDBAdapter.h"
#include "data/ZETreerptDataSource.h"
#include "data/ZEUserStock.h"

namespace data {

// A class that pages or scripts are to find by name needs its header included above and an entry
// here. The entries stand in ASCII order, capitals before small letters, which is why ZESQLDataSet
// precedes ZEScriptSDBAdapter.
void registerClasses() {
    // The work is done by naming staticClass() in the list; the loop only gives the list a place
    // to stand, and the cast to void keeps the unused pointer from raising a warning.
    for (const platform::Class* cls : {&JSSQLDataSet::staticClass(),
                                       &ZEBaseField::staticClass(),
                                       &ZEDataField::staticClass(),
                                       &ZEDataProvider::staticClass(),
                                       &ZEDataSet::staticClass(),
                                       &ZEDataSource::staticClass(),
                                       &ZEDataValue::staticClass(),
                                       &ZEEmptyPlaceholder::staticClass(),
                                       &ZEField::staticClass(),
                                       &ZEFieldMetaData::staticClass(),
                                       &ZEFields::staticClass(),
                                       &ZEFilter::staticClass(),
                                       &ZEFilterIetm::staticClass(),
                                       &ZEFormatValue::staticClass(),
                                       &ZEIndustryCallback::staticClass(),
                                       &ZEIndustryInfo::staticClass(),
                                       &ZEIndustryInfoManager::staticClass(),
                                       &ZEJSCallbackInfo::staticClass(),
                                       &ZEMultiLevelDataSource::staticClass(),
                                       &ZENodeInfo::staticClass(),
                                       &ZEPairValue::staticClass(),
                                       &ZERowMetaData::staticClass(),
                                       &ZESDBManager::staticClass(),
                                       &ZESQLDataSet::staticClass(),
                                       &ZEScriptSDBAdapter::staticClass(),
                                       &ZESectorInfo::staticClass(),
                                       &ZESqlTempData::staticClass(),
                                       &ZEStyleValue::staticClass(),
                                       &ZEThumbnailInfo::staticClass(),
                                       &ZETreerptDataSource::staticClass(),
                                       &ZEUserStock::staticClass()})
        (void)cls;
}

}  // namespace data
