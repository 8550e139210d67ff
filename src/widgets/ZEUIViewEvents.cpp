// ZEUIView: mouse and key events, the event record, the script wrapper and template routing, and the
// widget's mouse tracking area.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/AppLog.h"
#include "platform/Text.h"
#include "platform/object/ClassBuilder.h"
#include "platform/ui/Application.h"
#include "platform/ui/TrackingArea.h"
#include "platform/ui/Window.h"
#include "widgets/ZEListener.h"
#include "widgets/ZEScriptText.h"
#include "widgets/ZEUIView.h"
#include "widgets/ZEViewExtensions.h"
#include "widgets/ZEWidgetServices.h"

namespace widgets {

// The page layer's listener is "ZEListener"; this base keeps a name of its own.
HX_CLASS_NAMED(ZEListener, "ZEWidgetListener") {}

using Text = ZEUIView::Text;
using platform::Event;
using platform::EventType;

namespace {

// A fmt format string: doubled braces come out as single ones, and the three {} take the sender,
// the event record and the script, in that order. sender and event are assigned without a
// declaration, so the finally block sets them back to null even when the script throws. The words
// "function()" must stay in it, because processScriptForTemplate knows wrapped text by them.
constexpr const char* kWrapper =
    "(function() \n{{try \n{{ \n   sender = {}; \n   event = {}; \n   {}; \n}} \ncatch(error) \n{{ \n"
    "   cwindow.log('Script Error:' + error + '; e.stack:' + error.stack + '; pageurl:' + cpage.url()); \n}} \n"
    "finally \n{{ \n   sender = null; \n   event = null; \n}} \n}})()";

// Single-precision, shortest form; a location is never infinite, but a record must stay JSON.
std::string floatText(double v) {
    // Narrowing first drops digits that double arithmetic leaves behind: 100.30000000000001 prints
    // as 100.3. Infinity and NaN have no JSON form, so they become 0.
    float f = static_cast<float>(v);
    return std::isfinite(f) ? fmt::format("{}", f) : "0";
}

// Made at the first call and not freed, so static initialisers may register before this file's own
// statics are ready, and late callers at exit still find it. The map has no lock.
std::map<std::string, std::string>& scriptNames() {
    static auto* table = new std::map<std::string, std::string>;
    return *table;
}

bool isSet(const Text& t) { return t && !t->empty(); }

}  // namespace

HX_EXTENSION(ZEUIView, ZEUIViewEvents) {
    c.declare({
        // Scripts hold no platform events: their calls run without one.
        method("ExecuteEvent:Type:Code:event:",
               [](ZEUIView& v, Text script, std::string type, Text code, platform::Value) {
                   // A null event makes the script's event an empty object, so its fields read as
                   // undefined there.
                   return v.ExecuteEvent(script, type, code, nullptr);
               }),
        method("getCodeName:", [](ZEUIView&, int64_t code) { return ZEUIView::getCodeName(uint16_t(code)); }),
        method("convertEventToJSONString:",
               [](ZEUIView& v, platform::Value) { return v.convertEventToJSONString(nullptr); }),
        method("addParamForScript:", [](ZEUIView& v, Text script) { return v.addParamForScript(script); }),
        method("processScriptForTemplate:", &ZEUIView::processScriptForTemplate),
        method("executeScript:", &ZEUIView::executeScript),
        method("setFocus", &ZEUIView::setFocus),
        method("updateUserTrack", &ZEUIView::updateUserTrack),
        method("addUserTrackingArea", &ZEUIView::addUserTrackingArea),
        method("removeUserTrackingArea", &ZEUIView::removeUserTrackingArea),
        method("sendActionForEvent:", [](ZEUIView& v, Text event) { v.sendActionForEvent(event); }),
    });
}

// ---- mouse

void ZEUIView::mouseDown(const Event& e) {
    pressed_ = true;
    View::mouseDown(e);
    // The type carries its own quotes because #type# is replaced as plain text: the script must
    // receive a string literal, not a bare word.
    ExecuteEvent(script(ZEScript::mousedown), "'mousedown'", std::nullopt, &e);
    // The second press of a double click runs both scripts, mousedown and then dbclick. A third
    // press with clickCount 3 runs dbclick again.
    if (e.clickCount > 1) ExecuteEvent(script(ZEScript::dbclick), "'dbclick'", std::nullopt, &e);
    executeEventForListener(e);
}

void ZEUIView::mouseUp(const Event& e) {
    View::mouseUp(e);
    // A click needs a press that began here and a mouse that has not crossed the edge since, as
    // entering and leaving both clear pressed_. Press, leave, come back and release runs mouseup
    // but no click. The click script runs before the mouseup script.
    if (pressed_ && isSet(script(ZEScript::click)))
        ExecuteEvent(script(ZEScript::click), "'click'", std::nullopt, &e);
    pressed_ = false;
    ExecuteEvent(script(ZEScript::mouseup), "'mouseup'", std::nullopt, &e);
    executeEventForListener(e);
}

void ZEUIView::rightMouseDown(const Event& e) {
    View::rightMouseDown(e);
    ExecuteEvent(script(ZEScript::rightmousedown), "'rightmousedown'", std::nullopt, &e);
    executeEventForListener(e);
}

void ZEUIView::rightMouseUp(const Event& e) {
    View::rightMouseUp(e);
    ExecuteEvent(script(ZEScript::rightmouseup), "'rightmouseup'", std::nullopt, &e);
    executeEventForListener(e);
    // Last, so the script and the listeners have run before the menu opens. The listeners' answer
    // is not used here, so they cannot hold the menu back.
    popUpContextMenu(e);
}

void ZEUIView::mouseMoved(const Event& e) {
    View::mouseMoved(e);
    // Runs the text as it stands, unlike ExecuteEvent: no placeholders are replaced and no sender
    // or event is set up. The test only guards the dereference, since executeScript ignores empty
    // text. Scrolling, entering and leaving work the same way.
    if (const Text& s = script(ZEScript::mousemoved)) executeScript(*s);
}

void ZEUIView::scrollWheel(const Event& e) {
    View::scrollWheel(e);
    if (const Text& s = script(ZEScript::scrollwheel)) executeScript(*s);
}

void ZEUIView::mouseEntered(const Event& e) {
    View::mouseEntered(e);
    pressed_ = false;
    if (const Text& s = script(ZEScript::mouseentered)) executeScript(*s);
}

void ZEUIView::mouseExited(const Event& e) {
    View::mouseExited(e);
    pressed_ = false;
    if (const Text& s = script(ZEScript::mouseexited)) executeScript(*s);
}

// ---- keys

void ZEUIView::keyDown(const Event& e) {
    // Listeners see named keys first and may consume them.
    if (!getCodeName(e.keyCode).empty() && !executeEventForListener(e)) return;
    if (e.keyCode == platform::kVK_Return || e.keyCode == platform::kVK_ANSI_KeypadEnter) {
        // A set script consumes the key. Without one, control falls past the whole chain to
        // View::keyDown, so the platform still gets its Return or F5.
        if (const Text& s = script(ZEScript::enter); isSet(s)) {
            // addParamForScript gives back a value for a set script, so the dereference holds.
            // Placeholders such as #self# are not replaced on this path.
            executeScript(*addParamForScript(s, &e));
            return;
        }
    } else if (e.keyCode == platform::kVK_F5) {
        if (const Text& s = script(ZEScript::f5); isSet(s)) {
            executeScript(*addParamForScript(s, &e));
            return;
        }
    } else if (e.keyCode == platform::kVK_ANSI_O && e.hasModifier(platform::kModifierOption)) {
        // The widget under the mouse tells what it is.
        auto owner = page();
        auto w = window();
        if (ZEWidgetPage* p = pageService(); p && w) {
            // The mouse location goes from screen to window coordinates, then to the page's own;
            // the null view in the next call stands for the window.
            platform::Point inWindow = w->convertPointFromScreen(platform::Application::shared().mouseLocation());
            if (auto hit = p->findWidgets(owner->convertPointFromView(inWindow, nullptr), *this)) hit->PopopSelectMenu();
        }
        // The key is consumed even when no widget is found under the mouse or there is no page.
        return;
    }
    View::keyDown(e);
}

void ZEUIView::keyUp(const Event& e) {
    View::keyUp(e);
    executeEventForListener(e);
}

std::string ZEUIView::getCodeName(uint16_t keyCode) {
    using namespace platform;
    // An empty answer marks a key without a name: keyDown then skips the listeners, while keyUp
    // tells them of every key.
    switch (keyCode) {
        case kVK_Return:
        case kVK_ANSI_KeypadEnter: return "'enter'";
        case kVK_Space: return "space";
        case kVK_Delete: return "'delete'";
        case kVK_F5: return "'f5'";
        case kVK_F6: return "'f6'";
        case kVK_F9: return "'f9'";
        case kVK_PageUp: return "pgup";
        case kVK_PageDown: return "pgdn";
        case kVK_LeftArrow: return "left";
        case kVK_RightArrow: return "right";
        case kVK_DownArrow: return "'down'";
        case kVK_UpArrow: return "'up'";
        default: return "";
    }
}

// ---- focus

bool ZEUIView::acceptsFirstResponder() const { return canFocus(*this); }

bool ZEUIView::becomeFirstResponder() {
    // The page hears of the focus only when there is one; outside a page the widget still accepts
    // it.
    if (ZEWidgetPage* p = pageService()) p->subviewDidFocused(*this);
    return true;
}

bool ZEUIView::resignFirstResponder() {
    if (ZEWidgetPage* p = pageService()) p->subviewDidUnFocused(*this);
    return true;
}

void ZEUIView::setFocus() {
    if (auto w = window()) w->makeFirstResponder(sharedResponder());
}

// ---- listeners and scripts

bool ZEUIView::executeEventForListener(const Event& event) {
    // A listener may change the list while it runs.
    const platform::Value::Array current = listeners;
    // One refusal decides the answer, but the loop goes on so that later listeners see the event
    // too. Entries that are no ZEListener are passed over, and an empty list answers true.
    bool result = true;
    for (const platform::Value& v : current)
        if (auto l = v.objectAs<ZEListener>())
            if (!l->doEvent(*this, event)) result = false;
    return result;
}

bool ZEUIView::ExecuteEvent(const Text& script, const std::string& type, const Text& code, const Event* event) {
    // False means only that there was nothing to run; a script that throws still counts as run,
    // since the wrapper catches the error.
    if (!isSet(script)) return false;
    std::string text = *script;
    // The replacements go in unquoted, each over the result of the one before. For a widget named
    // btn1, "go(#self#, #type#)" with type 'click' becomes "go(btn1, 'click')".
    text = platform::replaceAll(std::move(text), "#self#", name().value_or(""));
    text = platform::replaceAll(std::move(text), "#type#", type);
    // A missing code becomes an empty string literal, so a call that passes #code# keeps its
    // argument and still parses.
    text = platform::replaceAll(std::move(text), "#code#", code ? *code : std::string("''"));
    executeScript(*addParamForScript(text, event));
    return true;
}

std::string ZEUIView::convertEventToJSONString(const Event* event) {
    if (!event) return "{}";
    // The values are finished JSON text: numbers go in as they are, and the name must be quoted by
    // scriptStringLiteral first.
    std::vector<std::pair<std::string, std::string>> fields;
    int type = static_cast<int>(event->type);
    fields.emplace_back("eventType", std::to_string(type));
    fields.emplace_back("relateTarget", scriptStringLiteral(name().value_or("")));
    // Types 1 and 2 report button 0 and a click count; types 3 and 4 report button 2 and no count.
    if (type == 1 || type == 2 || type == 3 || type == 4) fields.emplace_back("button", type <= 2 ? "0" : "2");
    if (type == 1 || type == 2) fields.emplace_back("clickCount", std::to_string(event->clickCount));
    if (type >= 1 && type <= 9) {
        platform::Point local = convertPointFromView(event->locationInWindow, nullptr);
        // screenX and screenY carry the location in the window; clientX and clientY carry the same
        // point in the widget's own coordinates.
        fields.emplace_back("screenX", floatText(event->locationInWindow.x));
        fields.emplace_back("screenY", floatText(event->locationInWindow.y));
        fields.emplace_back("clientX", floatText(local.x));
        fields.emplace_back("clientY", floatText(local.y));
    }
    if (type == 10 || type == 11) {
        fields.emplace_back("keyCode", std::to_string(event->keyCode));
        fields.emplace_back("altKey", event->hasModifier(platform::kModifierOption) ? "1" : "0");
        fields.emplace_back("shiftKey", event->hasModifier(platform::kModifierShift) ? "1" : "0");
        fields.emplace_back("ctrlKey", event->hasModifier(platform::kModifierControl) ? "1" : "0");
        fields.emplace_back("metaKey", event->hasModifier(platform::kModifierCommand) ? "1" : "0");
    }
    std::string out = "{\n";
    // The comma depends on the position, so fields may be added conditionally above without
    // leaving one after the last, which JSON forbids.
    for (size_t i = 0; i < fields.size(); ++i)
        out += fmt::format("  \"{}\" : {}{}\n", fields[i].first, fields[i].second, i + 1 < fields.size() ? "," : "");
    return out + "}";
}

Text ZEUIView::addParamForScript(const Text& script, const Event* event) {
    // Unset comes back unset, so a caller that dereferences the result must check its script
    // first.
    if (!isSet(script)) return script;
    const std::string& n = name().value_or("");
    // A name that is no identifier cannot be the page's object for the widget; it must not become code.
    std::string sender = isScriptIdentifier(n) ? n : "null";
    // Inserted text is not parsed for placeholders again, so braces in the script are harmless.
    // The script is routed to its template before wrapping; the wrapped whole is not routed a
    // second time.
    return fmt::format(fmt::runtime(kWrapper), sender, convertEventToJSONString(event),
                       processScriptForTemplate(*script));
}

std::string ZEUIView::processScriptForTemplate(const std::string& script) {
    // Text with a function() in it stays as it is. That covers everything addParamForScript has
    // wrapped, which passes through here again from executeScript.
    if (script.find("function()") != std::string::npos) return script;
    platform::View* holder = this;
    while (holder && !dynamic_cast<ZEWidgetTemplate*>(holder)) holder = holder->superview().get();
    // The search starts at the widget itself and stops at the nearest template; templates further
    // out are not asked.
    if (!holder) return script;
    const platform::Property* embed = holder->objectClass().property("embedScript");
    if (!embed || !holder->valueForKey("embedScript").boolValue()) return script;
    std::string templateName = viewName(*holder).value_or("");
    if (!isScriptIdentifier(templateName)) {
        HXLOG("template name {} is no script name: script dropped", templateName);
        // Empty text tells executeScript to drop the script. The name becomes part of a function
        // name below, so anything but an identifier would break the call.
        return "";
    }
    std::string edited = script;
    // Doubled quoting collapses to single quotes in two steps: f("'a'") becomes f('a'") and then
    // f('a').
    edited = platform::replaceAll(std::move(edited), "\"'", "'");
    edited = platform::replaceAll(std::move(edited), "'\"", "'");
    // Passed as a literal: the script keeps its meaning and cannot close the call around it.
    return "_template_js_call_for_" + templateName + "(" + scriptStringLiteral(edited) + ")";
}

void ZEUIView::executeScript(const std::string& script) {
    if (script.empty()) return;
    // Scripts run as plain text, such as mousemoved, get their template routing here; wrapped ones
    // were routed earlier and come back unchanged.
    std::string routed = processScriptForTemplate(script);
    if (routed.empty()) return;
    if (ZEWidgetPage* p = pageService()) p->executeScript(*this, routed);
}

void ZEUIView::registerScript(const std::string& operation, const std::string& scriptName) {
    // A later registration of the same operation replaces the earlier one.
    scriptNames()[operation] = scriptName;
}

std::optional<std::string> ZEUIView::registeredScriptName(const std::string& operation) {
    auto it = scriptNames().find(operation);
    if (it == scriptNames().end()) return std::nullopt;
    return it->second;
}

// ---- tracking

void ZEUIView::updateTrackingAreas() {
    View::updateTrackingAreas();
    updateUserTrack();
}

void ZEUIView::updateUserTrack() {
    if (!acceptmousemove) return;
    // The same bounds keep the area, and with it whether the mouse is inside: a layout pass that
    // leaves a widget's size alone costs no new area, and reports no false enter.
    if (trackingArea_ && trackingArea_->rect() == bounds()) {
        const auto& areas = trackingAreas();
        // Equal bounds are not enough: an area the view no longer lists would report nothing, so
        // it is replaced below.
        if (std::find(areas.begin(), areas.end(), trackingArea_) != areas.end()) return;
    }
    // A widget of no size cannot hold the mouse: its area waits for the size (a widget entering a
    // window before its first layout pass gets one area, not two). Asked first: every widget of a
    // page entering a window is asked before it has a size.
    const bool empty = bounds().isEmpty();
    if (empty && !trackingArea_) return;
    // The area's owner is held weakly, so only a shared widget can own one.
    if (weak_from_this().expired()) return;
    // The old area goes before the new one is made, so the widget does not hold two. A widget that
    // shrinks to nothing loses its area here and gets none until it has a size again.
    removeUserTrackingArea();
    if (empty) return;
    using TA = platform::TrackingArea;
    trackingArea_ = std::make_shared<TA>(
        bounds(), TA::kMouseEnteredAndExited | TA::kMouseMoved | TA::kActiveAlways | TA::kInVisibleRect,
        sharedResponder());
    addTrackingArea(trackingArea_);
}

void ZEUIView::removeUserTrackingArea() {
    if (!trackingArea_) return;
    removeTrackingArea(trackingArea_);
    trackingArea_.reset();
}

}  // namespace widgets
