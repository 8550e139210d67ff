/*
 * Passes the given start-up settings to the shared formatter and leaves its own value where an
 * option is unset.
 */
#include "data/DataStartUp.h"

#include "data/ZEFormater.h"

namespace data {

void startUp(const StartUpOptions& options) {
    ZEFormater& formater = ZEFormater::defaultFormater();
    if (options.displayTimeZone) formater.setDisplayTimeZoneSource(options.displayTimeZone);
    if (options.localeIdentifier) formater.setLocaleIdentifier(*options.localeIdentifier);
}

}  // namespace data
