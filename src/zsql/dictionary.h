// Interned ZSQL terms shared by a query group (encoder, client side) and the data server's mirror of it
// (decoder). Equal subtrees share one term; both sides allocate ids by the same rule, so the change
// stream never carries the id of a new term. Handles belong to one thread.
//
// Change stream records (first byte, then EncodeIntVar integers; literal lengths EncodeUIntVar):
//   <type>  new term: Literal (43): length, text; other types: value, child count, child ids
//   128     reference to a query term (id)
//   129     release of a query term (id), done at commit
//   130     changed copy: base id, mask byte, [type byte] [value] [child count] [bit map, child ids]
//   131     statement text: length, ZSQL text
//   132     cursor check: the sender's cursor at the start of the batch
#pragma once

#include <cstdint>

namespace zsql {

struct splitter_s;
struct sqldict_encoder;
struct sqldict_decoder;

enum SqldictRecord : uint8_t {
    kSqldictReference = 128,
    kSqldictRelease = 129,
    kSqldictChangedCopy = 130,
    kSqldictStatementText = 131,
    kSqldictCursorCheck = 132,
};

// ---- encoder ----
sqldict_encoder* sqldict_encoder_new();
// Interns the statement (writes term ids into its nodes) and returns its query id, 0 for NULL. Writes
// term records and a reference record when the id is new for the caller.
int32_t sqldict_add_query(sqldict_encoder* encoder, splitter_s* statement);
// As sqldict_add_query with the old id as comparison base; a changed id releases the old one.
int32_t sqldict_update_query(sqldict_encoder* encoder, int32_t old_id, splitter_s* statement);
// The same for a ZSQL text; 0 when it does not parse.
int32_t sqldict_add_query_text(sqldict_encoder* encoder, const char* text);
int32_t sqldict_update_query_text(sqldict_encoder* encoder, int32_t old_id, const char* text);
// Writes a release record; the reference is dropped at commit.
void sqldict_release_query(sqldict_encoder* encoder, int32_t id);
// The batch's change bytes (owned by the encoder, valid until commit or rollback); NULL with length 0
// when nothing changed.
const uint8_t* sqldict_take_changes(sqldict_encoder* encoder, int32_t* length);
// Ends the batch after its bytes were sent: performs the pending releases.
void sqldict_commit(sqldict_encoder* encoder);
// Ends the batch without sending: drops the references it took.
void sqldict_rollback(sqldict_encoder* encoder);
// Heap copy (free() it) of the query's ZSQL text; `length` (may be NULL) counts the terminating NUL.
// NULL with length 0 when the id is no printable query.
char* sqldict_query_text(sqldict_encoder* encoder, int32_t id, int32_t* length);
void sqldict_encoder_free(sqldict_encoder* encoder);

// ---- decoder ----
sqldict_decoder* sqldict_decoder_new();
// Bytes consumed (the length on success), 0 for malformed input, -1 when the cursor check fails.
// Records before a bad one stay applied.
int32_t sqldict_decoder_apply(sqldict_decoder* decoder, const uint8_t* bytes, int32_t length);
// Ends an applied batch: performs its pending releases.
void sqldict_decoder_commit(sqldict_decoder* decoder);
char* sqldict_decoder_query_text(sqldict_decoder* decoder, int32_t id, int32_t* length);
void sqldict_decoder_free(sqldict_decoder* decoder);

}  // namespace zsql
