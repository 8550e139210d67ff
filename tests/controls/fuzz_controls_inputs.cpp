// Any bytes as a combo box's check-list text and separator, a stepper's text and settings and an edit's
// or text area's contents: the split, the stepper steps and formatting and the byte repair never fail,
// and what they give back is valid UTF-8 when the input was.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cells/CellsClasses.h"
#include "controls/ControlsClasses.h"
#include "controls/ZEUIComboBox.h"
#include "controls/ZEUIEdit.h"
#include "controls/ZEUITextView.h"
#include "list/ListClasses.h"
#include "platform/Text.h"
#include "widgets/WidgetClasses.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool registered = (widgets::registerClasses(), cells::registerClasses(),
                                    list::registerClasses(), controls::registerClasses(), true);
    (void)registered;
    if (size < 2) return 0;
    const uint8_t flags = data[0];
    // The rest splits at NUL bytes: check-list text, separator, stepper text, edit contents.
    std::vector<std::string> parts(4);
    size_t part = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && part < 3) {
            ++part;
            continue;
        }
        parts[part] += static_cast<char>(data[i]);
    }
    const bool validInput = platform::isValidUtf8(parts[0]) && platform::isValidUtf8(parts[1]);
    for (const std::string& piece : controls::ZEUIComboBox::splitCheckText(parts[0], parts[1])) {
        if (piece.empty() || piece.front() == ' ' || piece.back() == ' ') std::abort();
        if (validInput && !platform::isValidUtf8(piece)) std::abort();
    }

    auto stepper = std::make_shared<controls::ZEUIEdit>();
    stepper->type = "stepper";
    stepper->valueType = flags & 7;
    stepper->valueWraps = flags & 8;
    stepper->stepValue = (flags & 16) ? 0.05 : platform::doubleValue(parts[2]);
    stepper->maxValue = (flags & 32) ? platform::doubleValue(parts[2]) : 1e13;
    stepper->setFrame({0, 0, 120, 24});
    stepper->onInitialize();
    stepper->setEditContent(parts[2]);
    stepper->stepperChange(flags & 64);
    stepper->stepperChange(!(flags & 64));
    if (!platform::isValidUtf8(stepper->editContent().value_or(""))) std::abort();

    auto plain = std::make_shared<controls::ZEUIEdit>();
    plain->type = (flags & 128) ? "password" : "normal";
    plain->onInitialize();
    plain->setEditContent(parts[3]);
    if (plain->editContent().value_or("") != parts[3]) std::abort();

    const std::string repaired = controls::repairUtf8(parts[3]);
    if (!platform::isValidUtf8(repaired)) std::abort();
    if (platform::isValidUtf8(parts[3]) && repaired != parts[3]) std::abort();
    return 0;
}
