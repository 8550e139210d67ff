/*
 * Supplies compile tests with a table of named columns but no cell data, then decodes the bytes of
 * a compiled object so tests can check them. Building an ObjectReader does all the decoding: the
 * variable section first, then the line section through ReadLines, which calls ReadNode for each
 * tree, which calls ReadLines again for the branches of an IF. One `walked` flag is shared down
 * that recursion; once false, it stops the walk and leaves what was read so far in place.
 */
#pragma once

// A chart's input table and run record for compile tests, and a reader of compiled objects.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formula/originalData.h"

namespace formula_test {

struct ChartInput {
    static constexpr const char* kFields[] = {"TIME",   "OPEN",     "HIGH",     "LOW",      "CLOSE", "MATCH",
                                              "VOLUME", "TURNOVER", "PRECLOSE", "AVGPRICE", "VOL"};
    connection::DBTableField fields[sizeof kFields / sizeof kFields[0]]{};
    formula::tableData table;
    formula::chartGraphicStatBox statBox{};
    formula::originalData data{};

    // Only the row count is set, not cell values, so this suits code that reads column names and
    // sizes.
    explicit ChartInput(int64_t rows = 100) {
        for (size_t i = 0; i < sizeof kFields / sizeof kFields[0]; ++i)
            std::strcpy(fields[i].name, kFields[i]);
        table.nTbFields = static_cast<int32_t>(sizeof kFields / sizeof kFields[0]);
        table.pTbField = fields;
        table.nTbTotalRows = rows;
        data.pSdbData = &table;
    }
    // `table` points into `fields` and `data` points at `table`, so a copy would still refer to
    // the source object's members.
    ChartInput(const ChartInput&) = delete;
    ChartInput& operator=(const ChartInput&) = delete;
};

inline int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}
inline int64_t I64(const uint8_t* p) {
    // The low half passes through uint32_t to stop sign extension: low bytes FF FF FF FF with a
    // zero high half give 4294967295, not -1.
    return static_cast<int64_t>(static_cast<uint32_t>(I32(p))) | static_cast<int64_t>(I32(p + 4)) << 32;
}
inline double F64(const uint8_t* p) {
    int64_t bits = I64(p);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

struct ObjectVariable {
    int32_t kind;
    double value;
    int32_t id;
    std::string name;
    std::string text;
    // Tells a variable without text from one whose stored text is empty; both leave `text` empty.
    bool hasText;
};

struct ObjectRecord {
    int32_t kind, id, count;
    double value;
    int32_t modifiers, callNumber;
    std::vector<uint8_t> data;
};

struct ObjectLine {
    int32_t kind, target, size, nodes;
    std::vector<ObjectRecord> records;
};

// Reads the variable and line sections back as the interpreter would.
struct ObjectReader {
    const uint8_t* b;
    int32_t length;
    std::vector<ObjectVariable> variables;
    std::vector<ObjectLine> lines;
    bool walked = true;  // the line section read as the run reads it, to its end exactly

    // The object's head holds the line count at 32, the variable count at 36, and offsets from `b`
    // to the variables at 40, the lines at 44 and the lines' end at 48.
    ObjectReader(const uint8_t* object, int32_t size) : b(object), length(size) {
        const uint8_t* p = b + I32(b + 40);
        for (int i = 0; i < I32(b + 36); ++i) {
            ObjectVariable v;
            v.kind = I32(p);
            // Bytes after the 32-byte head, name and text included; it alone sets the step to the
            // next variable.
            int32_t follow = I32(p + 4);
            v.value = F64(p + 8);
            v.id = I32(p + 16);
            int32_t nameLength = I32(p + 20), textLength = I32(p + 24);
            v.name = reinterpret_cast<const char*>(p + 32);
            v.hasText = textLength > 0;
            if (v.hasText) v.text = reinterpret_cast<const char*>(p + 32 + nameLength);
            variables.push_back(v);
            p += 32 + follow;
        }
        const uint8_t* stop = nullptr;
        const uint8_t* section = b + I32(b + 44);
        const uint8_t* sectionEnd = b + I32(b + 48);
        lines = ReadLines(section, I32(b + 32), sectionEnd, &walked, &stop);
        // Catches bytes left over after the last counted line, which ReadLines itself accepts.
        walked = walked && stop == sectionEnd;
    }

    // Walks lines as the run reads them: a line's records are one node tree, present only when
    // its node count is above 0, and an IF node is followed by its THEN and ELSE blocks. Sets
    // `walked` to false when a record runs past `end` or a line's size disagrees with its tree.
    static std::vector<ObjectLine> ReadLines(const uint8_t* p, int count, const uint8_t* end, bool* walked,
                                             const uint8_t** stop = nullptr) {
        std::vector<ObjectLine> out;
        for (int i = 0; i < count && *walked; ++i) {
            if (end - p < 24) {
                *walked = false;
                break;
            }
            ObjectLine line{I32(p), I32(p + 4), I32(p + 12), I32(p + 20), {}};
            const uint8_t* r = p + 24;
            if (line.nodes > 0) ReadNode(&r, end, &line.records, walked, 0);
            // Checked for a line without nodes too, where `size` must be 0. The line is still
            // stored on a mismatch, so a test can inspect it.
            if (r != p + 24 + line.size) *walked = false;
            out.push_back(std::move(line));
            p = r;
        }
        if (stop != nullptr) *stop = p;
        return out;
    }

    static void ReadNode(const uint8_t** at, const uint8_t* end, std::vector<ObjectRecord>* records, bool* walked,
                         int depth) {
        const uint8_t* r = *at;
        // Lengths are compared with the bytes remaining, so no pointer is formed past `end`. The
        // depth limit bounds recursion on malformed input.
        if (!*walked || depth > 1000 || end - r < 48 || I32(r + 28) < 0 || end - r - 48 < I32(r + 28) ||
            I32(r + 8) < 0) {
            *walked = false;
            return;
        }
        ObjectRecord rec{I32(r), I32(r + 4), I32(r + 8), F64(r + 16), I32(r + 24), I32(r + 32), {}};
        int32_t dataLength = I32(r + 28);
        rec.data.assign(r + 48, r + 48 + dataLength);
        records->push_back(rec);
        r += 48 + dataLength;
        // Children follow their parent directly, so `records` is in pre-order and `count` is
        // needed to rebuild the tree.
        for (int c = 0; c < rec.count && *walked; ++c) ReadNode(&r, end, records, walked, depth + 1);
        if (rec.kind == 40 && *walked) {
            // THEN block, then ELSE block: each a head whose data is the branch's line section.
            for (int block = 0; block < 2 && *walked; ++block) {
                if (end - r < 48 || I32(r) != 40 || I32(r + 28) < 0 || end - r - 48 < I32(r + 28)) {
                    *walked = false;
                    return;
                }
                ObjectRecord head{I32(r), I32(r + 4), I32(r + 8), F64(r + 16), I32(r + 24), I32(r + 32), {}};
                int32_t size = I32(r + 28);
                // Each block takes its line count from its own head: with 0x00020003, a THEN block
                // has 3 lines and an ELSE block 2. The mask also removes the sign bits the shift
                // brings in.
                int lines = block == 0 ? (head.count & 0xFFFF) : ((head.count >> 16) & 0xFFFF);
                head.data.assign(r + 48, r + 48 + size);
                records->push_back(head);
                const uint8_t* stop = nullptr;
                // The nested walk only validates; its lines are dropped, and the branch stays
                // available as raw bytes in `head.data`.
                ReadLines(r + 48, lines, r + 48 + size, walked, &stop);
                if (stop != r + 48 + size) *walked = false;
                r += 48 + size;
            }
        }
        *at = r;
    }

    // Exact, case-sensitive match; the first of duplicate names wins, and null means none. The
    // pointer refers into `variables`.
    const ObjectVariable* Variable(const char* name) const {
        for (const ObjectVariable& v : variables) {
            if (v.name == name) return &v;
        }
        return nullptr;
    }
};

}  // namespace formula_test
