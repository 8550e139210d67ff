// Compact integer, decimal, time and text codecs shared by the query language and the table codecs,
// plus the string hash and ASCII case-insensitive comparisons.
//
// Encoders write into a caller buffer with room for the longest form (10 bytes; a text encoder needs
// its text length plus 6) and return the number of bytes written. Decoders read server data, so each
// one takes an end pointer: it returns the number of bytes read, or 0 when the value would run past
// the end (or the end is before the start). Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

// Signed 32-bit: 1, 2, 3 or 5 bytes.
int EncodeIntVar(uint8_t* buf, int32_t value);
int DecodeIntVar(const uint8_t* src, const uint8_t* end, int32_t* value);
// Unsigned 32-bit: 1, 2, 3 or 5 bytes.
int EncodeUIntVar(uint8_t* buf, uint32_t value);
int DecodeUIntVar(const uint8_t* src, const uint8_t* end, uint32_t* value);
int EncodeInt16Var(uint8_t* buf, int16_t value);
int DecodeInt16Var(const uint8_t* src, const uint8_t* end, int16_t* value);
int EncodeUInt16Var(uint8_t* buf, uint16_t value);
int DecodeUInt16Var(const uint8_t* src, const uint8_t* end, uint16_t* value);
// 64-bit: 1 to 7 or 9 bytes.
int EncodeInt64Var(uint8_t* buf, int64_t value);
int DecodeInt64Var(const uint8_t* src, const uint8_t* end, int64_t* value);
int EncodeUInt64Var(uint8_t* buf, uint64_t value);
int DecodeUInt64Var(const uint8_t* src, const uint8_t* end, uint64_t* value);

// Forms with a decimal scale (x1, x10, x100, x1000) folded into the head byte.
int EncodeScaledInt(uint8_t* buf, int32_t value);
int DecodeScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value);
int PutScaledInt(uint8_t* buf, int32_t value);
int GetScaledInt(const uint8_t* src, const uint8_t* end, int32_t* value);
int EncodeScaledUInt(uint8_t* buf, uint32_t value);
int DecodeScaledUInt(const uint8_t* src, const uint8_t* end, uint32_t* value);
int EncodeScaledInt64(uint8_t* buf, int64_t value);
int DecodeScaledInt64(const uint8_t* src, const uint8_t* end, int64_t* value);
int EncodeScaledUInt64(uint8_t* buf, uint64_t value);
int DecodeScaledUInt64(const uint8_t* src, const uint8_t* end, uint64_t* value);

// Signed 64-bit with a power-of-ten scale 10^0 .. 10^7.
int EncodeDecimal64(uint8_t* buf, int64_t value);
int DecodeDecimal64(const uint8_t* src, const uint8_t* end, int64_t* value);

// Signed 64-bit difference with an optional 16-bit tag. A tagged value whose magnitude needs more than
// 59 bits has no encoding: the encoder writes nothing and returns 0.
int EncodeTimeDelta(uint8_t* buf, int64_t value, int has_tag, uint16_t tag);
int DecodeTimeDelta(const uint8_t* src, const uint8_t* end, int64_t* value, int* has_tag, uint16_t* tag);

// Field types 1..7 drop the digits below 10^(8 - type); zigzag and 7-bit groups, at most 9 bytes. A value
// whose zigzag form needs 64 bits has no encoding: the encoder writes nothing and returns 0.
int EncodeFixedPointByType(uint8_t* buf, int64_t value, uint8_t field_type);
int DecodeFixedPointByType(const uint8_t* src, const uint8_t* end, int64_t* value, uint8_t field_type);

uint32_t StripDecimalZeros32(int32_t value);
uint64_t StripDecimalZeros64(int64_t value);

// Truncated toward zero (NaN gives 0, out-of-range values saturate) and sent as EncodeInt64Var.
int EncodeFloatVar(uint8_t* buf, float value);
int EncodeDoubleVar(uint8_t* buf, double value);
int DecodeFloatVar(const uint8_t* src, const uint8_t* end, int64_t* value);
int DecodeDoubleVar(const uint8_t* src, const uint8_t* end, int64_t* value);

// Texts: a UIntVar length and the bytes.
int EncodeTrimmedText(uint8_t* buf, const char* text, size_t n);
int EncodeTrimmedTextZ(uint8_t* buf, const char* field, size_t n);
int DecodeFixedText(const uint8_t* src, const uint8_t* end, char* field, size_t n);
int DecodeFixedTextLen(const uint8_t* src, const uint8_t* end, char* field, size_t* n);

uint32_t MurmurHash2(const void* bytes, size_t length, uint32_t seed);
uint32_t HashBytes(const void* bytes, size_t length);

int StrNICmp(const char* a, const char* b, size_t n);
int StrICmp(const char* a, const char* b);
