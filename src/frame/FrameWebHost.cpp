/*
 * Answers the web page widget by passing each request on to a shared service or a modal panel, and
 * keeps no state of its own. Navigation and operations called by name go to the common-function
 * service, shortcut and id look-ups to the item commands. The type look-up replies through a
 * callback, while the panels and alerts hold the caller until the user closes them.
 */
#include "frame/FrameWebHost.h"

#include "browser/WebBridge.h"
#include "data/ZEDataProvider.h"
#include "data/ZESDBManager.h"
#include "frame/ZEAppService.h"
#include "frame/ZECommonFunction.h"
#include "frame/ZEItemCommand.h"
#include "platform/Text.h"
#include "platform/object/Value.h"
#include "platform/ui/Alert.h"
#include "platform/ui/Application.h"
#include "platform/ui/SavePanel.h"

namespace frame {

void findZelktype(data::ZESDBManager& registry, const std::string& code,
                  std::function<void(const std::string&)> done) {
    auto provider = registry.dataProviderForKey("find_zelktype_sdb");
    // With no provider or an empty code `done` is dropped uncalled, so a caller must not wait for
    // it.
    if (!provider || code.empty()) return;
    // Set before the query runs: "sh600000" is asked as "SH600000".
    provider->setSQLModelParamValue(platform::Value(platform::asciiUppercase(code)), "zelkcode");
    provider->executeReaderWithCallback([done = std::move(done)](data::ZEDataProvider& p) {
        if (p.numberOfRecord() <= 0) return;  // an empty answer never calls back
        const std::string type = p.getStringValueAtRow(p.firstRow(), "zelktype").value_or("");
        if (!type.empty() && done) done(type);
    });
}

void FrameWebHost::navigate(const std::string& url) { ZECommonFunction::getInstance().navigate(url); }

std::shared_ptr<platform::Object> FrameWebHost::openWebTab(const std::string& url) {
    return ZECommonFunction::navigateWebPage(url, ZECommonFunction::kNewTab);
}

void FrameWebHost::findZelktype(const std::string& code, std::function<void(const std::string&)> done) {
    // The `frame::` prefix is needed, since this member hides the free function of the same name.
    // Without a manager the request ends silently.
    if (auto registry = ZEAppService::getAppService().getSDBManager()) frame::findZelktype(*registry, code, std::move(done));
}

std::string FrameWebHost::shortcutUrl(const std::string& shortcut) {
    return ZEItemCommand::getInstance()->getUrlByShortcut(shortcut);
}

std::string FrameWebHost::commandUrl(int64_t id) { return ZEItemCommand::getInstance()->geturl(id); }

void FrameWebHost::callCommon(const std::string& operation, const platform::Json& param) {
    // The bridge has checked the operation against its allow-list.
    auto& service = ZECommonFunction::getInstance();
    // An operation the service does not implement is ignored.
    if (!service.respondsToSelector(operation)) return;
    const platform::Value arg = platform::valueFromJson(param);
    // The span only points at `arg`, which therefore has to be a named local that outlives the
    // call.
    service.performSelector(operation, std::span<const platform::Value>(&arg, 1));
}

std::optional<std::string> FrameWebHost::saveDialog(const std::string& name, const std::string& title) {
    auto panel = platform::SavePanel::savePanel();
    panel->setTitle(title.empty() ? "保存" : title);
    panel->setNameFieldStringValue(name);
    // The text after the last dot becomes the one allowed type: "report.csv" gives "csv". A name
    // without a dot sets no restriction.
    if (size_t dot = name.rfind('.'); dot != std::string::npos) panel->setAllowedFileTypes({name.substr(dot + 1)});
    if (panel->runModal() != platform::kModalResponseOK) return std::nullopt;
    return panel->URL().string();
}

std::optional<std::string> FrameWebHost::openPanel(const std::string& title) {
    auto panel = platform::OpenPanel::openPanel();
    panel->setTitle(title);
    panel->setCanChooseFiles(true);
    if (panel->runModal() != platform::kModalResponseOK || panel->URLs().empty()) return std::nullopt;
    return panel->URLs().front().string();
}

int FrameWebHost::askOpenOrSave(const std::string& message, const std::string& info) {
    platform::Alert alert;
    alert.setAlertStyle(platform::AlertStyle::kInformational);
    alert.setMessageText(message);
    alert.setInformativeText(info);
    alert.addButtonWithTitle("打开");
    alert.addButtonWithTitle("保存");
    alert.addButtonWithTitle("取消");
    // Buttons are numbered in the order they were added, so the result is 0 for open, 1 for save
    // and 2 for cancel. Reordering them changes what callers receive.
    return alert.runModal() - platform::kAlertFirstButtonReturn;
}

void FrameWebHost::alert(const std::string& message, const std::string& info) {
    platform::Alert alert;
    alert.setMessageText(message);
    alert.setInformativeText(info);
    alert.addButtonWithTitle("确定");
    alert.runModal();
}

bool FrameWebHost::applicationActive() { return platform::Application::shared().isActive(); }

}  // namespace frame
