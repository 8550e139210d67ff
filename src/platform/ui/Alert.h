#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace platform {

class Button;
class View;
class Panel;
class Window;

enum class AlertStyle { kWarning = 0, kInformational = 1, kCritical = 2 };
// What runModal returns: the first button added answers 1000, the next 1001, and so on.
enum AlertReturn : int { kAlertFirstButtonReturn = 1000, kAlertSecondButtonReturn = 1001, kAlertThirdButtonReturn = 1002 };

// A message with informative text and buttons in a modal panel. The first button is the default
// (Return); a button titled "Cancel" or "取消" answers Escape. Without buttons an "OK" is added.
// Tests install a responder that answers alerts without showing them.
class Alert {
public:
    Alert();
    ~Alert();

    const std::string& messageText() const { return message_; }
    void setMessageText(std::string t) { message_ = std::move(t); }
    const std::string& informativeText() const { return informative_; }
    void setInformativeText(std::string t) { informative_ = std::move(t); }
    AlertStyle alertStyle() const { return style_; }
    void setAlertStyle(AlertStyle s) { style_ = s; }
    std::shared_ptr<Button> addButtonWithTitle(const std::string& title);
    // A view shown under the texts, above the buttons; the alert widens to fit it.
    std::shared_ptr<View> accessoryView() const { return accessory_; }
    void setAccessoryView(const std::shared_ptr<View>& view) { accessory_ = view; }
    const std::vector<std::shared_ptr<Button>>& buttons() const { return buttons_; }

    // Shows the alert and waits (a modal run) for a button; returns its code.
    int runModal();
    // Shows the alert over a window without waiting; the handler gets the code.
    void beginSheetModalForWindow(const std::shared_ptr<Window>& window, std::function<void(int)> handler);
    // The panel, built on first use.
    std::shared_ptr<Panel> window();

    using Responder = std::function<int(Alert&)>;
    static void setHeadlessResponder(Responder r);

private:
    void build();
    void buttonPressed(int code);

    std::string message_, informative_;
    AlertStyle style_ = AlertStyle::kWarning;
    std::vector<std::shared_ptr<Button>> buttons_;
    std::shared_ptr<Panel> panel_;
    std::shared_ptr<View> accessory_;
    std::weak_ptr<Window> sheetParent_;
    std::function<void(int)> sheetHandler_;
    bool modal_ = false;
};

}  // namespace platform
