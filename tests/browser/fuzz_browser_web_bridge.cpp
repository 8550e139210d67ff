// Any bytes as a script-message body and as a link: parsed calls stay on the allow-list, the
// session id never reaches a host that is not the session's, tags answer without a crash, and what
// web content may open is a web address or a page whose URL runs no script and loads nothing else.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "browser/WebBridge.h"
#include "containers/PageURL.h"
#include "platform/Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    browser::webbridge::SessionFacts session;
    session.sessionId = "SECRETSESSION";
    session.servers = {{"quote", "127.0.0.1:9000"}};

    auto opensOnlyWeb = [](const browser::webbridge::TagAction& a) {
        if ((a.kind == browser::webbridge::TagAction::kWebTab ||
             a.kind == browser::webbridge::TagAction::kNavigate) &&
            !browser::webbridge::isWebAddress(a.url))
            std::abort();
    };
    if (auto body = platform::parseJson(text)) {
        if (auto call = browser::webbridge::callfuncRequest(*body)) {
            if (!browser::webbridge::callfuncAllowed(call->operation)) std::abort();
            if (call->operation == "navigate:" &&
                !browser::webbridge::webContentMayOpen(call->param.get<std::string>()))
                std::abort();
        }
        opensOnlyWeb(browser::webbridge::commandMessage(*body, session.sessionId, session, false));
        opensOnlyWeb(browser::webbridge::commandMessage(*body, session.sessionId, session, true));
    }
    if (auto address = browser::webbridge::webAddressOf(text);
        address && !browser::webbridge::isWebAddress(*address))
        std::abort();
    if (browser::webbridge::webContentMayOpen(text) && !browser::webbridge::isWebAddress(text)) {
        std::string main;
        for (const auto& [key, value] : pageurl::processURLParams(text, &main)) {
            for (const char* bad : {"script", "pagescript", "oncescript", "weburl", "gobackurl", "suburl"})
                if (key == bad) std::abort();
            if (key.find('.') != std::string::npos) std::abort();
        }
        if (main.find(':') != std::string::npos || ("/" + main + "/").find("/../") != std::string::npos) std::abort();
    }
    browser::webbridge::clientFuncReply(text, browser::webbridge::WindowSize{1, 1}, "x");

    std::string code;
    browser::webbridge::PreparedURL p = browser::webbridge::prepareURL(text, session, code, "");
    if (p.url.find("SECRETSESSION") != std::string::npos && !p.sessionServer &&
        text.find("SECRETSESSION") == std::string::npos)
        std::abort();
    browser::webbridge::requestText(p.url);

    browser::webbridge::TagContext context;
    context.zelkcode = "600000.SH";
    context.shortcutUrl = [](const std::string&) { return std::string("etc/pages/f9.xml?a=1"); };
    context.commandUrl = [](int64_t) { return std::string(); };
    browser::webbridge::customTag(text, context);
    browser::webbridge::downloadFileName(text, text, text);
    return 0;
}
