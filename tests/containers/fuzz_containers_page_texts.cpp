// Any bytes as a dialog URL and as a container template's parameters: the URL's parameters are parsed
// and applied without a crash, a local page path never resolves outside the resource folder, and a
// template expands into a bounded number of copies.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "containers/ZEUIContainer.h"
#include "containers/ZEUIDialog.h"
#include "platform/foundation/XMLDocument.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (!text.empty() && text[0] == 'T') {
        // A container element whose template takes the bytes as the parameters' XML.
        const std::string xml = "<container><template><label name=\"n_X\" title=\"X Y\">X</label><parameters>" +
                                text.substr(1) + "</parameters></template></container>";
        if (auto doc = platform::XMLDocument::parse(xml)) {
            platform::XMLDocument into;
            const platform::XMLElement collect = containers::ZEUIContainer::expandTemplate(doc->root(), into);
            size_t parameters = 0;
            if (auto params = doc->root().firstChild("template").firstChild("parameters"))
                parameters = params.children("parameter").size();
            if (collect && collect.children().size() != parameters) std::abort();
        }
        return 0;
    }
    const std::string folder = "/srv/app/resources";
    if (auto file = containers::ZEUIDialog::resourceFile(folder, text))
        if (file->rfind(folder + "/", 0) != 0 || file->find("/../") != std::string::npos) std::abort();
    auto dialog = std::make_shared<containers::ZEUIDialog>();
    dialog->initDialog(text, std::nullopt);
    dialog->initDialog("localfile://pages/p.xml?" + text, std::string("t"));
    return 0;
}
