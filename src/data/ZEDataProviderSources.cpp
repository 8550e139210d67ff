// The provider's one call into a data source it feeds.
#include "data/ZEDataProvider.h"

// The data source (ZEDataSource) is built beside the provider; this is where the provider reaches it:
// a quiet clear is `clear` with its `switchCallback` off (and restored), then `clear` or
// `synchroData:withIndexs:` with the provider and the cells.
void ZEDataProvider::feedDataSource(ZEDataSource& source, const SourceFeed& feed) {
    (void)source;
    (void)feed;
}
