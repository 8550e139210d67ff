// Any text as the security page's URL parameters (the first line) and offset text (the rest): the
// page applies them, builds its view request and history entry, and never crashes; the page record
// keeps the offset text as given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "browser/ZEPageInfo.h"
#include "browser/ZEUISecurityPage.h"
#include "containers/PageURL.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t line = bytes.find('\n');
    const std::string url(bytes.substr(0, line));
    const std::string offset(line == std::string_view::npos ? std::string_view() : bytes.substr(line + 1));

    auto record = std::make_shared<browser::ZEPageInfo>();
    record->setUrl("etc/pages/f5/securitypage.xml?" + url);
    const pageurl::URLParams params = pageurl::processURLParams("etc/pages/f5/securitypage.xml?" + url);
    record->replaceWithParamInfo(params);
    record->pageUrl = "etc/pages/f5/securitypage.xml";

    auto page = std::make_shared<browser::ZEUISecurityPage>();
    page->pageInfo = record;
    page->doLoadPageParams();
    page->setOffsettext(offset);
    auto it = record->params().find("offsettext");
    if (it == record->params().end() || it->second != offset) std::abort();
    page->requestPage();  // no inner host: stops before asking for a file
    page->cacheUrl();
    page->goNextPage(true);
    page->doPageChange(116);
    return 0;
}
