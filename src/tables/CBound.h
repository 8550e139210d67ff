// One bound-field list of an upload engine: which fields of the caller's rows go to which fields of
// the server table, and where their flag bytes lie.
#pragma once

#include <cstdint>

namespace tables {

class CBound {
  public:
    virtual ~CBound() = default;

    // `width` 0 takes the table field's width. False (and the list unchanged) for a name that is not a
    // table field or is already bound, a type code other than the table field's, a width the table field
    // cannot hold, or bytes outside the caller's row.
    virtual bool AddField(const char* name, int32_t type, int32_t srcOffset, int32_t width) = 0;
    // A variable-length value: its VFieldDef at `srcOffset`, its length at `srcLengthOffset`.
    virtual bool AddVarField(const char* name, int32_t type, int32_t srcOffset, int32_t srcLengthOffset) = 0;
    // The flag byte of an already bound field.
    virtual bool AddFlagField(const char* name, int32_t srcFlagOffset) = 0;
};

}  // namespace tables
