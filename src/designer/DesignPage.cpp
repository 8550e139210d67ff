#include "designer/DesignPage.h"

#include <cctype>

#include "dock/ZEUIDockInfo.h"
#include "dock/ZEUIDockNode.h"
#include "dock/ZEUIDockView.h"
#include "page/ZERegisterWidgets.h"
#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/XMLDocument.h"
#include "platform/object/Class.h"
#include "platform/object/ValueCoding.h"
#include "platform/ui/View.h"
#include "shell/ShellPaths.h"
#include "widgets/PropertySetting.h"
#include "xbase/ZEUIDesignObjectPacket.h"

namespace designer {

namespace {

// A page name: the identifier with every character that is no letter, digit or underscore as "_"
// ("XList-3" gives XList_3), so that scripts reach the widget by it.
std::string widgetName(const std::string& id) {
    std::string out;
    for (const char c : id) out.push_back(std::isalnum(static_cast<unsigned char>(c)) || c == '_' ? c : '_');
    if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(out.begin(), '_');
    return out;
}

void writeObject(platform::XMLElement& element, const xbase::ZEUIDesignObjectPacket& record,
                 const platform::View& view, const platform::Rect& frame) {
    element.setAttribute("name", widgetName(record.stringObjectID.value_or(record.stringObjectName.value_or(""))));
    if (auto text = platform::coding::geometryText(platform::Value(frame))) element.setAttribute("frame", *text);
    for (const platform::Property* p : view.objectClass().designProperties()) {
        if (p->readOnly || p->name == "frame") continue;
        const platform::Value v = widgets::getPropertyValueForName(view, p->name);
        if (!v.isString() || v.string() == "nil") continue;
        element.setAttribute(p->name, v.string());
    }
}

}  // namespace

DesignedPage DesignedPageOf(dock::ZEUIDockView& manager, const std::string& name, const std::string& caption) {
    DesignedPage out;
    if (manager.dockHead) manager.dockHead->convertObjectsRectToMainView(manager);
    manager.createObjectsTree();
    platform::XMLDocument doc;
    platform::XMLElement root = doc.setRoot("page");
    root.setAttribute("name", name);
    root.setAttribute("caption", caption);
    // The rows run depth first; each open row keeps the element its children go into (none for a left
    // out object, whose children go with it) and whether it is a designed object.
    struct Open {
        int64_t grade;
        platform::XMLElement element;
        bool object;
    };
    std::vector<Open> open;
    if (const auto* rows = manager.arrayObjectsTree())
        for (const auto& row : *rows) {
            if (!row || !row->objectPacket) continue;
            while (!open.empty() && open.back().grade >= row->grade) open.pop_back();
            const platform::XMLElement parent = open.empty() ? root : open.back().element;
            const bool insideObject = !open.empty() && open.back().object;
            const auto& record = *row->objectPacket;
            auto view = std::dynamic_pointer_cast<platform::View>(record.object());
            if (!view) {  // a dock tab or a tab group: its objects lie on the page itself
                open.push_back({row->grade, parent, false});
                continue;
            }
            const std::string alias =
                page::ZERegisterWidgets::getInstance().getWidgetAliasForClassName(view->objectClass().name());
            if (alias.empty() || !parent) {
                out.leftOut.push_back(record.stringObjectID.value_or(view->objectClass().name()));
                open.push_back({row->grade, platform::XMLElement(), true});
                continue;
            }
            platform::XMLElement element = platform::XMLElement(parent).appendChild(alias);
            // Top-level objects at their place on the canvas, the others in their container.
            writeObject(element, record, *view, insideObject ? record.rectFrame : record.rectPostionInMainFrame);
            open.push_back({row->grade, element, true});
        }
    out.xml = doc.toString();
    return out;
}

std::filesystem::path DesignedPageFile(const std::string& panelKey) {
    return shell::userFolder() / "design" / (widgetName(panelKey) + ".xml");
}

std::optional<std::filesystem::path> SaveDesignedPage(dock::ZEUIDockView& manager, const std::string& panelKey,
                                                      const std::string& caption, std::vector<std::string>* leftOut,
                                                      std::string* error) {
    const DesignedPage page = DesignedPageOf(manager, widgetName(panelKey), caption);
    if (leftOut) *leftOut = page.leftOut;
    const std::filesystem::path file = DesignedPageFile(panelKey);
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    if (ec) {
        if (error) *error = file.parent_path().string() + ": " + ec.message();
        return std::nullopt;
    }
    if (!platform::writeFileAtomically(file, page.xml, error)) return std::nullopt;
    return file;
}

}  // namespace designer
