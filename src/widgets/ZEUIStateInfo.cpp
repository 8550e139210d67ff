/*
 * Chooses the text for a widget state and writes it to the property named by `prop`, for direct
 * callers and for callers by name through "setObject:withState:". An exception from the write ends
 * here as a log line and false.
 */
#include "widgets/ZEUIStateInfo.h"

#include <exception>

#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"

namespace widgets {

HX_CLASS(ZEUIStateInfo) {
    c.declare({
        property("prop", &ZEUIStateInfo::prop),
        property("disabled", &ZEUIStateInfo::disabled),
        property("normal", &ZEUIStateInfo::normal),
        property("hover", &ZEUIStateInfo::hover),
        property("pushed", &ZEUIStateInfo::pushed),
        property("selected", &ZEUIStateInfo::selected),
        property("selectedhover", &ZEUIStateInfo::selectedhover),
        property("selectedpushed", &ZEUIStateInfo::selectedpushed),
        method("setObject:withState:",
               [](ZEUIStateInfo& info, const std::shared_ptr<platform::Object>& object, uint8_t state) {
                   return object && info.setObject(*object, state);
               }),
    });
}

namespace {
// An empty text counts as missing, so it falls back just as an absent one does.
bool filled(const ZEUIStateInfo::Text& t) { return t && !t->empty(); }
}  // namespace

const ZEUIStateInfo::Text& ZEUIStateInfo::textForState(uint8_t state) const {
    switch (state) {
        case 0: return filled(disabled) ? disabled : normal;
        case 2: return filled(hover) ? hover : normal;
        case 3: return filled(pushed) ? pushed : normal;
        case 4: return filled(selected) ? selected : normal;
        // With selectedhover empty and selected "a", state 5 gives "a"; with both unfilled it
        // gives normal, and hover is not consulted.
        case 5: return filled(selectedhover) ? selectedhover : filled(selected) ? selected : normal;
        case 6: return filled(selectedpushed) ? selectedpushed : filled(selected) ? selected : normal;
        default: return normal;
    }
}

bool ZEUIStateInfo::setObject(platform::Object& object, uint8_t state) const {
    const Text& text = textForState(state);
    try {
        // An absent text goes on as a null Value, not as an empty string, so the property can tell
        // the two apart.
        setPropertyValue(object, text ? Value(*text) : Value(), prop.value_or(""));
    } catch (const std::exception& e) {
        HXLOG("{}", e.what());
        return false;
    }
    return true;
}

}  // namespace widgets
