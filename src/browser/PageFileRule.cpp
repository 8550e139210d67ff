#include "browser/PageFileRule.h"

#include "containers/PageURL.h"
#include "platform/FileAccess.h"

namespace browser {

std::optional<std::string> confinePageUrl(const std::string& url) {
    // The one rule for what pages reach: the user's folder and the application's own pages; a
    // refusal is logged there.
    if (platform::FileAccess::resolve(pageurl::mainUrlOf(url), platform::FileAccess::Use::kRead, "iframe"))
        return url;
    return std::nullopt;
}

}  // namespace browser
