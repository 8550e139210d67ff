#include "browser/PageFileRule.h"

#include <fmt/format.h>

#include "containers/PageURL.h"
#include "platform/AppLog.h"
#include "shell/ShellPaths.h"

namespace browser {

std::optional<std::string> confinePageUrl(const std::string& url) {
    const std::string file = pageurl::mainUrlOf(url);
    if (shell::isInsideFolder(file, shell::userFolder()) ||
        shell::isInsideFolder(file, shell::resourceFolder()))
        return url;
    platform::AppLog::write(
        "ZEUIInnerBrowser", nullptr, "confinePageUrl",
        fmt::format("page {} lies outside the user's folder and the resources; refused", url));
    return std::nullopt;
}

}  // namespace browser
