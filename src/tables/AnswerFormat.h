// Codes of query answer records and of the framed blocks inside their table bodies, shared by the
// answer decoder of the query client and the answer builder of the servers and tests.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tables {

// Answer kinds (the byte after the request id).
enum AnswerKind : uint8_t {
    ID_TB_MSG_INIT_META = 1,        // answer head, metadata block, table body
    ID_TB_MSG_UPDATE_DATA = 2,      // answer head, optional metadata change block, optional table body
    ID_TB_MSG_MESSAGE = 3,          // error text and keys
    ID_TB_MSG_INIT_DATA = 4,        // data restarted on the known metadata
    ID_TB_MSG_INIT_COLTABLE = 5,    // column table in full
    ID_TB_MSG_UPDATE_COLTABLE = 6,  // column-table changes
    ID_TB_MSG_CACHE_DATA = 8,       // what the local cache lacks
    ID_TB_MSG_NO_CHANGE = 9,
    ID_TB_MSG_CACHE_HEAD = 10,  // a cache head, then the real kind byte
};

// Table kinds of the metadata.
enum TableKind : int32_t {
    kTableRowMap = 0,
    kTableFull = 1,
    kTableSeries = 2,
};

// Block kinds of table bodies. The kind byte's range fixes the size of the length field (BlockLengthBytes).
enum TableBlockKind : uint8_t {
    ID_SDBTB_RECORD = 1,
    ID_SDBTB_COLUMN_INC = 3,
    ID_SDBTB_STYLE_INDEX = 5,  // column tables: a plain byte, not a framed block
    ID_SDBTB_LAST_ROW = 6,
    ID_SDBTB_PICTURE = 7,
    ID_SDBTB_NEW_MULTI = 8,
    ID_SDBTB_COL_DSC_FIELDS = 9,  // column tables: a plain byte, not a framed block
    ID_SDBTB_DAY_DSC = 10,
    ID_SDBTB_NEW_MULTI_BIG = 65,
    ID_SDBTB_CACHED_DAY = 0xB7,
    ID_SDBTB_CACHE_ROWS = 0xB8,
    ID_SDBTB_NO_FIXED_ROWS = 0xB9,
    ID_SDBTB_CLEAR = 0xBA,
    ID_SDBTB_COPY_FIXED = 0xBB,
    ID_SDBTB_KEEP_ROWS = 0xBC,
    ID_SDBTB_NEW_DAY = 0xFA,
    ID_SDBTB_DSC_DATA = 0xFB,
    ID_SDBTB_ROW_MAP = 0xFC,
    ID_SDBTB_FIXED_ROWS = 0xFE,
};

// Items of the answer head, in wire order; item i is bit 0x80 >> (i % 8) of byte i / 8.
enum AnswerHeadItem : int {
    kHeadWindowRecords = 0,
    kHeadTotalRecords = 1,
    kHeadBeginRow = 2,
    kHeadEndRow = 3,
    kHeadMetaLength = 4,
    kHeadContentType = 5,
    kHeadFixedKeyPath = 6,
    kHeadFixedRows = 7,
    kHeadRoundIntegers = 8,
    kHeadFixedKey = 9,
    kHeadPreviousKey = 10,
    kHeadNextKey = 11,
    kHeadKeyFixed = 12,
    kHeadExactPrices = 13,
    kHeadColumns = 14,
    kHeadVersion = 15,
};

// Bit of a field's type word that marks a descriptor field; descriptor fields follow the record fields.
constexpr int32_t kDescriptorFieldBit = 0x2000000;

// Bytes of the length field after a block's kind byte: 1, 2, 3 or 4.
int BlockLengthBytes(uint8_t kind);
// The whole length of the block at p (kind byte and length field included), or 0 when the head does not
// fit before `end` or the length is shorter than the head.
uint32_t GetLen(const uint8_t* p, const uint8_t* end);

}  // namespace tables
