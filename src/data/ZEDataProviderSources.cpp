// The provider's one call into a data source it feeds.
#include "data/ZEDataProvider.h"
#include "data/ZEDataSource.h"

namespace data {

// A quiet clear empties the source without calling its widget back: the refill that follows makes the
// one callback.
void ZEDataProvider::feedDataSource(ZEDataSource& source, const SourceFeed& feed) {
    if (feed.quietClear) {
        const bool saved = source.switchCallback;
        source.switchCallback = false;
        source.clear();
        source.switchCallback = saved;
    }
    if (feed.clear) source.clear();
    else source.synchroData(*this, &feed.cells);
    source.tellFailure(updateState_ == kStateError ? std::optional<std::string>(failureText()) : std::nullopt);
}

}  // namespace data
