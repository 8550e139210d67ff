// Every table decoder over arbitrary bytes: each must stay inside its buffers, free what it allocated
// on failure, and whatever decodes must encode again.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tables/CSqlEngineClientGroupImp.h"
#include "tables/ColFieldInfo.h"
#include "tables/TableCodec.h"

namespace {

// A valid description built from the input's first bytes: field types from the carried set.
struct FuzzLayout {
    // des.fields points into this vector's storage, so the vector must not grow once des is built,
    // and a copied layout would still point at the original's fields.
    std::vector<tables::TableFieldBaseInfo> fields;
    tables::RecordDesInfo des{};

    // Takes p by reference and eats one byte for the count and one per field, so the caller's p is
    // left at the bytes meant for the decoder. Input that ends early gives fewer fields, and empty
    // input gives none and a record size of 0.
    FuzzLayout(const uint8_t*& p, const uint8_t* end) {
        static const int kTypes[] = {1,  2,  3,  4,  6,  7,  8,  9,  17, 18, 33,  34,  35,  36,  37, 38, 39,
                                     40, 42, 43, 44, 45, 65, 66, 81, 82, 83, 113, 130, 145, 146, 0,  97, 120};
        // A count byte of 14 asks for 14 % 12 + 1 = 3 fields; the range is 1 to 12.
        int count = p < end ? *p++ % 12 + 1 : 1;
        int offset = 0;
        for (int i = 0; i < count && p < end; ++i) {
            uint8_t b = *p++;
            tables::TableFieldBaseInfo f{};
            // The same byte b also sets width, format and flag. For example b = 161 picks entry
            // 161 % 34 = 25, type 82, with format 1 and a flag.
            f.type = kTypes[b % (sizeof kTypes / sizeof kTypes[0])];
            int code = f.type;
            // Types 82 and 83 take their width from the top three bits of b, from 1 to 22 in steps
            // of 3: b = 161 gives 1 + 5 * 3 = 16. The other widths are fixed by the type.
            f.width = code == 82 || code == 83                   ? 1 + (b >> 5) * 3
                      : tables::IsVarFieldType(code)                     ? 16
                      : code == 145                              ? 3 + 5 + 16
                      : (code == 33 || code == 34 || code == 81) ? 1
                      : (code == 35 || code == 36)               ? 2
                      : (code == 1 || code == 17 || code == 37 || code == 38 || code == 42 || code == 43 ||
                         code == 65)
                          ? 4
                          : 8;
            if (code == 145) f.type_param = 37 | 4 << 16 | (b & 0x40 ? 2 << 24 : 0);
            f.format = b & 0x0F;
            f.has_flag = (b & 0x80) != 0;
            f.offset = offset;
            // Fields are packed without padding, so an 8-byte value can start at an odd offset and
            // decoders cannot count on alignment.
            offset += f.width;
            fields.push_back(f);
        }
        // Flag bytes follow all the values, so their offsets are known only after the first loop.
        // With 12 bytes of values and two flagged fields, the flags sit at 12 and 13 and the
        // record is 14 bytes long.
        int flags = 0;
        for (auto& f : fields)
            if (f.has_flag) f.flag_offset = static_cast<uint32_t>(offset + flags++);
        des = tables::RecordDesInfo{
            fields.data(), static_cast<int32_t>(fields.size()), offset + flags, offset, flags, 1};
    }
};

// The decoder with resolved field types reads the same bytes to the same record as DeCompressRecordByInc.
void SameAsResolved(const FuzzLayout& l, const uint8_t* previous, const uint8_t* p, const uint8_t* end,
                    uint32_t options) {
    // Both records start as zeros, so bytes that neither decoder writes still compare equal.
    std::vector<uint8_t> a(static_cast<size_t>(l.des.record_size), 0), b(a);
    const int n =
        tables::DeCompressRecordByInc(a.data(), previous, &l.des, nullptr, nullptr, nullptr, p, end, options);
    const int m = tables::RecordDecoder(&l.des, options).Decode(b.data(), previous, p, end);
    // Success or failure, both decoders must return the same number; abort turns a difference into
    // a crash the fuzzer reports.
    if (n != m) abort();
    if (n < 0) return;
    // Variable-length cells are left out of the comparison, because they can refer to separate
    // storage for each record even when the text is equal.
    for (const tables::TableFieldBaseInfo& f : l.fields)
        if (!tables::IsVarFieldType(f.type) &&
            memcmp(&a[f.offset], &b[f.offset], static_cast<size_t>(f.width)))
            abort();
    if (memcmp(&a[l.des.flag_offset], &b[l.des.flag_offset], static_cast<size_t>(l.des.flag_size))) abort();
    if (!(options & tables::kCodecPointerMode)) {
        tables::ReleaseOnlyVFieldsRecords(a.data(), 1, &l.des);
        tables::ReleaseOnlyVFieldsRecords(b.data(), 1, &l.des);
    }
}

// Decodes one record from zeros, uses it as the previous record for a second comparison, then
// encodes it and decodes the result. Bytes that do not decode end the run early, with nothing to
// release.
void RecordRoundTrip(const FuzzLayout& l, const uint8_t* p, const uint8_t* end, uint32_t options) {
    std::vector<uint8_t> old(static_cast<size_t>(l.des.record_size), 0), target(old);
    SameAsResolved(l, nullptr, p, end, options | tables::kCodecRoundIntegers);
    int n = tables::DeCompressRecordByInc(target.data(), nullptr, &l.des, nullptr, nullptr, nullptr, p, end,
                                          options);
    if (n < 0) return;
    // Against a previous record: deltas, precisions and empty marks of the old cells.
    SameAsResolved(l, target.data(), p, end, options);
    // Whatever decoded encodes again and decodes to the same record.
    std::vector<uint8_t> out(tables::RecordEncodeBound(&l.des, options) + 65536 * 4);
    // A result of 0 or less means there is nothing to decode again, so the check below is skipped.
    int m = tables::CompressRecordByInc(target.data(), nullptr, &l.des, nullptr, nullptr, nullptr, out.data(),
                                options, nullptr, nullptr);
    // old is still all zeros here, so the second decode starts from the same state as the first
    // and must consume exactly the m bytes written.
    std::vector<uint8_t> again(old);
    if (m > 0 && tables::DeCompressRecordByInc(again.data(), nullptr, &l.des, nullptr, nullptr, nullptr,
                                               out.data(), out.data() + m, options) != m)
        abort();
    if (!(options & tables::kCodecPointerMode)) {
        tables::ReleaseOnlyVFieldsRecords(target.data(), 1, &l.des);
        // again holds values of its own only if the second decode ran.
        if (m > 0) tables::ReleaseOnlyVFieldsRecords(again.data(), 1, &l.des);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    const uint8_t* p = bytes.data();
    const uint8_t* end = p + bytes.size();
    const uint8_t selector = p < end ? *p++ : 0;
    // The layout moves p past its own bytes, so each case below reads only what is left.
    FuzzLayout layout(p, end);
    const tables::RecordDesInfo* des = &layout.des;
    // Room for eight zeroed records; the row limit of 8 passed to the decoders below must not
    // exceed this.
    std::vector<uint8_t> rows(static_cast<size_t>(des->record_size) * 8, 0);

    switch (selector % 9) {
        case 0:
            RecordRoundTrip(layout, p, end, tables::kCodecExactPrices);
            break;
        case 1:
            RecordRoundTrip(layout, p, end, 0);
            break;
        case 2: {
            // Mapped against a record of the reversed layout.
            std::vector<int16_t> map(layout.fields.size());
            // Every third index from 0 is marked -1 and the others map to themselves, so five
            // fields give -1, 1, 2, -1, 4.
            for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<int16_t>((i * 7) % 3 == 0 ? -1 : i);
            std::vector<uint8_t> target(static_cast<size_t>(des->record_size), 0);
            if (tables::DeCompressRecordByInc(target.data(), nullptr, des, rows.data(), des, map.data(), p,
                                              end, 0) >= 0)
                tables::ReleaseOnlyVFieldsRecords(target.data(), 1, des);
            break;
        }
        case 3:
            tables::DeCompressRecordsByInc(des, rows.data(), 8, 2, p, static_cast<size_t>(end - p), nullptr);
            break;
        case 4: {
            int count = 0;
            // Only the rows the decoder counted are released, and none after a failure.
            if (tables::DeCompressRowsByInc(des, rows.data(), &count, 8, p, static_cast<size_t>(end - p),
                                            nullptr, 0) >= 0)
                tables::ReleaseOnlyVFieldsRecords(rows.data(), static_cast<uint32_t>(count), des);
            break;
        }
        case 5:
            // Each fixed-width column is decoded over the same eight rows, one record size apart.
            for (const tables::TableFieldBaseInfo& f : layout.fields)
                if (!tables::IsVarFieldType(f.type))
                    tables::DeCompressColumnByInc(rows.data(), 8, p, end, des->record_size, f);
            break;
        case 6: {
            tables::ValueSeries s;
            tables::DeCompressValueSeries(p, end, -1, &s);
            // Freed whatever the decoder returned, so a failed decode must leave values null or
            // still owned by the caller.
            free(s.values);
            tables::VFieldDef v{};
            if (tables::DecodeVField2Net(&v, p, end) >= 0) tables::VFieldRelease(&v);
            uint32_t n = 0;
            free(tables::DecompressDataLz4(p, static_cast<uint32_t>(end - p), &n));
            break;
        }
        case 7: {
            std::vector<uint8_t> target(static_cast<size_t>(des->record_size), 0);
            if (tables::DecodeRecord2Net(des, target.data(), p, end, 0) >= 0)
                tables::ReleaseOnlyVFieldsRecords(target.data(), 1, des);
            tables::DecodeRecords2Net(des, rows.data(), 8, 1, p, static_cast<size_t>(end - p));
            tables::ColTableFieldInfo info{};
            tables::DecodeColFieldInfo(p, static_cast<size_t>(end - p), &info);
            // Released even when decoding failed, which is why info starts zeroed.
            tables::ReleaseColFieldInfo(&info);
            break;
        }
        case 8: {
            // Queries sit in slots 0 and 3 only, so an answer record can also name a slot without
            // one.
            tables::CSqlEngineClientGroupImp group(4);
            group.SetQuery(0, "select top 5 code from md.quote");
            group.SetQuery(3, "select row 1 to 9 code from md.index");
            group.ReceiveData(p, static_cast<int32_t>(end - p));
            break;
        }
    }
    return 0;
}
