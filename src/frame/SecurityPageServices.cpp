/*
 * Gives the security page a table of callbacks whose lambdas capture nothing and look up the
 * common-function service at each call.
 */
#include "browser/ZEUIBrowser.h"
#include "browser/ZEUISecurityPage.h"
#include "frame/StartUp.h"
#include "frame/ZECommonFunction.h"

namespace frame {

void installSecurityPageServices() {
    browser::ZEUISecurityPage::Services s;
    s.addToRecently = [](const std::string& code) { ZECommonFunction::getInstance().addtoRecently(code); };
    s.uploadRecently = [] { ZECommonFunction::getInstance().uploadRecently(); };
    s.alert = [](const std::string& text) { ZECommonFunction::getInstance().alert(text); };
    s.activeTabPage = []() -> std::shared_ptr<page::ZEUIPage> {
        // Without a current browser the answer is a null page, which the caller must expect.
        auto host = ZECommonFunction::curBrowser();
        return host ? host->curPage() : nullptr;
    };
    browser::ZEUISecurityPage::setServices(std::move(s));
}

}  // namespace frame
