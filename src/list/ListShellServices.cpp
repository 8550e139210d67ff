/*
 * Holds the one services object the list calls for shell work, along with defaults that mostly
 * log. Callers reach it through current or held, and the shell replaces it through install.
 */
#include "list/ListShellServices.h"

#include "platform/AppLog.h"
#include "platform/foundation/Process.h"

namespace list {

namespace {
// Created on first use, so current has an object to refer to even before anything is installed.
std::shared_ptr<ListShellServices>& slot() {
    static std::shared_ptr<ListShellServices> services = std::make_shared<ListShellServices>();
    return services;
}
}  // namespace

// The desktop's handler for the file's type opens it; an application named by a page is not used.
bool ListShellServices::openFile(const std::string& path, const std::optional<std::string>&) {
    std::string error;
    if (platform::openFile(path, &error)) return true;
    HXLOG_AS("ListShellServices", nullptr, "could not open {}: {}", path, error);
    return false;
}

void ListShellServices::alert(const std::string& text) {
    HXLOG_AS("ListShellServices", nullptr, "alert: {}", text);
}

void ListShellServices::userAction(const std::string& text) {
    HXLOG_AS("ListShellServices", nullptr, "user action: {}", text);
}

// Drops the widget and goes through the virtual userAction, so a subclass overriding only that one
// receives these records too.
void ListShellServices::userActionOf(widgets::ZEUIView&, const std::string& text) {
    userAction(text);
}

std::optional<std::string> ListShellServices::sessionItem(const std::string&) {
    return std::nullopt;
}

ListShellServices& ListShellServices::current() {
    return *slot();
}

std::shared_ptr<ListShellServices> ListShellServices::held() {
    return slot();
}

// Replacing the object can destroy the old one, so a reference from current must not be kept
// across this call; held keeps it alive.
void ListShellServices::install(std::shared_ptr<ListShellServices> services) {
    slot() = services ? std::move(services) : std::make_shared<ListShellServices>();
}

}  // namespace list
