// Record codec: one record as its difference from the one before, by its description (see TableCodec.h).
// Its helpers, shared with the planned decoder, are in TableCodecHelpers.h.
#include "tables/TableCodecHelpers.h"

namespace tables {

// Returns the number of bytes written to `out`, or 0 when nothing differs. DeCompressRecordByInc
// repeats the same choice of previous cell, precision and bit positions, so a change to one of
// these rules must be made on both sides. With a map the previous record is `old_mapped` and
// map[i] is the old index of field i; without one it is `old`, read with the same layout.
int CompressRecordByInc(const uint8_t* record, const uint8_t* old, const RecordDesInfo* description,
                        const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                        uint8_t* out, uint32_t options, int64_t* dict_list, int* dict_count) {
    if (!description) description = old_description;
    if (!old_description) old_description = description;
    if (!description) return 0;
    const bool mapped = map != nullptr;
    const uint8_t* previous = mapped ? old_mapped : old;
    const int fields = description->field_num;
    // Bits 0 to fields - 1 mark sent cells, bit `fields` marks sent flags, and the rest are
    // shortcut bits. 10 fields take 10 / 8 + 1 = 2 bytes: bit 10 is for the flags and bits 11 to
    // 15 are shortcuts. 7 fields take one byte and leave no shortcut.
    const int bm = fields / 8 + 1;
    const int bit_count = bm * 8;
    memset(out, 0, static_cast<size_t>(bm));
    int p = bm;
    int shortcut = fields + 1;
    const int first_shortcut = shortcut;
    const bool clean = options & kCodecCleanFlags;

    if (description->flag_size > 0) {
        if (!mapped) {
            int n = CompressFlag(record + description->flag_offset,
                                 previous ? previous + description->flag_offset : nullptr,
                                 description->flag_size, out + p, clean);
            // Without bytes the bit stays clear, and the decoder copies the previous flag area or
            // writes zeros if there is none.
            if (n) {
                BitmapSet(out, fields);
                p += n;
            }
        } else {
            uint8_t* presence = out + p;
            int pb = BitmapBytes(fields);
            memset(presence, 0, static_cast<size_t>(pb));
            // `q` runs ahead of `p`, which moves only if some flag byte was written; otherwise the
            // cells overwrite the presence bits.
            int q = p + pb;
            for (int i = 0; i < fields; ++i) {
                const TableFieldBaseInfo& f = description->fields[i];
                if (!f.has_flag) continue;
                uint8_t value = record[f.flag_offset], b;
                const TableFieldBaseInfo* of = previous && map[i] >= 0 && map[i] < old_description->field_num
                                                   ? &old_description->fields[map[i]]
                                                   : nullptr;
                bool write;
                if (!of) {
                    // The decoder puts 0 here when nothing is sent, so a zero flag needs no byte.
                    b = clean ? RemoveFlagEx(value) : value;
                    write = b != 0;
                } else {
                    write = FlagDiff(value, of->has_flag ? previous[of->flag_offset] : 0, clean, &b);
                }
                if (!write) continue;
                BitmapSet(presence, i);
                out[q++] = b;
            }
            if (q > p + pb) {
                BitmapSet(out, fields);
                p = q;
            }
        }
    }

    for (int i = 0; i < fields; ++i) {
        const TableFieldBaseInfo& f = description->fields[i];
        const int t = FieldTypeCode(f.type);
        const OldCell oc = FindOldCell(f, i, previous, old_description, map);
        const uint8_t flag = f.has_flag ? record[f.flag_offset] : 0;
        // The decoder has this flag before it reaches the cell and zeroes the value itself, so no
        // bit or bytes are needed.
        if (f.has_flag && FlagIsEmpty(flag)) continue;
        const int precision = NewPrecision(f, flag);
        // A cell kept at 2 decimals before and 3 now is not coded as a difference; an old
        // precision of 0 (no old cell) does not prevent one.
        const bool delta = !(oc.precision != 0 && oc.precision != precision);
        const uint8_t* value = record + f.offset;

        if (IsVarFieldType(t)) {
            if (!IsCarriedVarFieldType(t)) continue;
            const VFieldDef nv = LoadVField(value);
            if (options & kCodecPointerMode) {
                BitmapSet(out, i);
                p += EncodeVFieldPointer(&nv, out + p);
                continue;
            }
            bool changed;
            if (mapped && oc.field) {
                const VFieldDef ov = LoadVField(oc.value);
                // Compares the reference, not the content: equal bytes in another buffer are sent
                // again.
                changed = ov.tag != nv.tag || ov.data != nv.data || ov.len != nv.len;
            } else if (mapped) {
                changed = nv.tag != 0 || nv.data != nullptr || nv.len != 0;
            } else {
                // Without a map the decoder stores an empty value when the bit is clear instead of
                // taking the old one, so a non-empty value must be sent each time.
                changed = !VFieldEmpty(nv);
            }
            if (changed) {
                BitmapSet(out, i);
                p += EncodeVField2Net(&nv, nullptr, out + p);
            }
            continue;
        }
        if (t == kFieldThumbnail) {
            p += CompressTnail(value, oc.value, f, out + p, out, i);
            continue;
        }
        if (t == kFieldDictIndex) {
            int64_t nv = LoadValue(value, t, f.width), ov = LoadValue(oc.value, t, f.width);
            if (nv == ov) continue;
            BitmapSet(out, i);
            // Old 1000 and new 1005 send 5. With no old cell the old value reads as 0, so the
            // whole index is sent.
            p += zsql::EncodeInt64Var(out + p, WrapSub(nv, ov));
            // The list gets the full new value, not the difference. Writing starts at the caller's
            // *dict_count, so it must be set beforehand and the list must have room.
            if (dict_list && dict_count) dict_list[(*dict_count)++] = nv;
            continue;
        }
        // Cells draw shortcut bits from one running counter, so the field order is part of the
        // format.
        p += CompressCellByInc(value, oc.value, out + p, out, i, bit_count, &shortcut, t, f.width, options,
                               precision, delta);
    }
    // The second test keeps a record in which a cell took a shortcut bit without adding bytes.
    if (p == bm && shortcut == first_shortcut) return 0;
    return p;
}

// Returns the bytes read, bitmap included, or a negative code. The encoder's 0 for an unchanged
// record has no encoded form: empty input fails here, so the caller must handle that case itself.
int DeCompressRecordByInc(uint8_t* target, const uint8_t* old, const RecordDesInfo* description,
                          const uint8_t* old_mapped, const RecordDesInfo* old_description, const int16_t* map,
                          const uint8_t* in, const uint8_t* end, uint32_t options) {
    if (!description) return kCodecNoDescription;
    if (!old_description) old_description = description;
    const bool mapped = map != nullptr;
    const int fields = description->field_num;
    const int bm = fields / 8 + 1;
    const int bit_count = bm * 8;
    if (!in || end - in < bm) return kCodecFailed;
    const uint8_t* previous = SafePrevious(mapped ? old_mapped : old, target, description);
    const uint8_t* bitmap = in;
    const uint8_t* p = in + bm;
    int shortcut = fields + 1;

    // Flags come first because DecodeFieldByInc reads them from the target to find empty cells and
    // the precision.
    if (description->flag_size > 0) {
        if (!mapped) {
            int n = DecodeFlagArea(target, previous, description, bitmap, p, end);
            if (n < 0) return kCodecFailed;
            p += n;
        } else {
            const bool sent = BitmapGet(bitmap, fields);
            const uint8_t* presence = p;
            if (sent) {
                int pb = BitmapBytes(fields);
                if (end - p < pb) return kCodecFailed;
                p += pb;
            }
            for (int i = 0; i < fields; ++i) {
                const TableFieldBaseInfo& f = description->fields[i];
                if (!f.has_flag) continue;
                if (sent && BitmapGet(presence, i)) {
                    // Failing here needs no cleanup, as no cell has been decoded yet.
                    if (p >= end) return kCodecFailed;
                    target[f.flag_offset] = *p++;
                    continue;
                }
                const TableFieldBaseInfo* of = previous && map[i] >= 0 && map[i] < old_description->field_num
                                                   ? &old_description->fields[map[i]]
                                                   : nullptr;
                target[f.flag_offset] = of && of->has_flag ? previous[of->flag_offset] : 0;
            }
        }
    }

    for (int i = 0; i < fields; ++i) {
        int n = DecodeFieldByInc(target, description->fields[i], i, previous, old_description, map, bitmap,
                                 bit_count, &shortcut, p, end, options);
        // Fields 0 to i - 1 are complete, so their variable-length values are given back, except
        // in pointer mode, where the record only refers to them.
        if (n < 0) return FailRecord(target, description, i, options);
        p += n;
    }
    return static_cast<int>(p - in);
}

}  // namespace tables
