// Any text as a page URL (its "data" parameter included) and any bytes as router.xml: parsed values
// that hold together, a bounded router, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "browser/ZERouter.h"
#include "browser/ZEURL.h"
#include "containers/PageURL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::string text(bytes);

    std::string main;
    const pageurl::URLParams params = pageurl::processURLParams(text, &main);
    // The main URL is the text before its first "?" once the weburl and gobackurl tails are cut off,
    // so a prefix of the text ("k=w" of "k=w&weburl=x?a=1").
    if (text.compare(0, main.size(), main) != 0) std::abort();
    if (pageurl::mainUrlOf(text).compare(0, main.size(), main) != 0) std::abort();
    for (const auto& [key, value] : params)
        // A piece "=v" has an empty name; name, "=" and value come from the text.
        if (key.size() + 1 + value.size() > text.size()) std::abort();

    browser::ZEURL url(text);
    if (url.mainUrl() != main) std::abort();
    url.setParam(std::string("v"), "fuzz");
    if (url.getParamText("FUZZ") != "v") std::abort();

    browser::ZERouter router;
    router.loadUrlFromText(bytes, "fuzz");
    if (router.staticUrlList().size() > 2 * browser::ZERouter::kMaxItems) std::abort();
    std::optional<std::string> routed = text;
    router.router(routed);
    return 0;
}
