#include "widgets/ZEUIStateInfo.h"

#include <exception>

#include "platform/AppLog.h"
#include "platform/object/ClassBuilder.h"
#include "widgets/PropertySetting.h"

namespace widgets {

HX_CLASS(ZEUIStateInfo) {
    c.property("prop", &ZEUIStateInfo::prop);
    c.property("disabled", &ZEUIStateInfo::disabled);
    c.property("normal", &ZEUIStateInfo::normal);
    c.property("hover", &ZEUIStateInfo::hover);
    c.property("pushed", &ZEUIStateInfo::pushed);
    c.property("selected", &ZEUIStateInfo::selected);
    c.property("selectedhover", &ZEUIStateInfo::selectedhover);
    c.property("selectedpushed", &ZEUIStateInfo::selectedpushed);
    c.method("setObject:withState:", [](ZEUIStateInfo& info, const std::shared_ptr<platform::Object>& object,
                                         uint8_t state) { return object && info.setObject(*object, state); });
}

namespace {
bool filled(const ZEUIStateInfo::Text& t) { return t && !t->empty(); }
}  // namespace

const ZEUIStateInfo::Text& ZEUIStateInfo::textForState(uint8_t state) const {
    switch (state) {
        case 0: return filled(disabled) ? disabled : normal;
        case 2: return filled(hover) ? hover : normal;
        case 3: return filled(pushed) ? pushed : normal;
        case 4: return filled(selected) ? selected : normal;
        case 5: return filled(selectedhover) ? selectedhover : filled(selected) ? selected : normal;
        case 6: return filled(selectedpushed) ? selectedpushed : filled(selected) ? selected : normal;
        default: return normal;
    }
}

bool ZEUIStateInfo::setObject(platform::Object& object, uint8_t state) const {
    const Text& text = textForState(state);
    try {
        setPropertyValue(object, text ? Value(*text) : Value(), prop.value_or(""));
    } catch (const std::exception& e) {
        HXLOG("{}", e.what());
        return false;
    }
    return true;
}

}  // namespace widgets
