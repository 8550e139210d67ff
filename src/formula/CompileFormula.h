#pragma once

#include <cstdint>

namespace formula {

class CHHExpressionsEngine;
struct originalData;
struct analysis_LineProperty;

// Layout of a compiled object: a fixed head, then the variable, statement-line, property and
// data-set sections, little-endian.
constexpr int32_t kObjectHeadSize = 920;
constexpr uint32_t kObjectSignature[4] = {0x0007C905u, 0x2929DC83u, 0x000AAEDBu, 0x000EF87Cu};
constexpr int32_t kObjectVersion = 1;
constexpr int kVariableRecordHead = 32;

// Compiles a formula text (zero-terminated UTF-8) into the engine's compiled object, resetting the
// chart settings of `data` and filling them from the formula's directives; `property` is
// &data->Prop. False on any error, with the message, line and position in the engine's error record.
bool CompileFormula(CHHExpressionsEngine* engine, originalData* data, const char* text,
                    analysis_LineProperty* property);

}  // namespace formula
