// The provider's one call into a data source it feeds.
#include "data/ZEDataProvider.h"

// Connected when the data source (ZEDataSource) joins this library; until then nothing is fed. The
// feed: a quiet clear is `clear` with the source's `switchCallback` off and restored afterwards; then
// `clear`, or `synchroData` with the provider and the cells.
void ZEDataProvider::feedDataSource(ZEDataSource& source, const SourceFeed& feed) {
    (void)source;
    (void)feed;
}
