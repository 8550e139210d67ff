// Term dictionary: change-stream bytes, id allocation, commit and rollback, and a decoder kept in step.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ZsqlCorpus.h"
#include "ZsqlTestUtil.h"
#include "zsql/codec.h"
#include "zsql/dictionary.h"
#include "zsql/splitter.h"

using zsql_test::Parse;
using zsql_test::Statement;

namespace {

using DictBytes = std::vector<uint8_t>;

// Owns one encoder handle for a test's lifetime. A copy would share the pointer and free it twice,
// so pass it by reference.
struct Encoder {
    zsql::sqldict_encoder* e = zsql::sqldict_encoder_new();
    ~Encoder() { zsql::sqldict_encoder_free(e); }
    // Reading the pending bytes doesn't consume them: a second call in the same batch returns the
    // earlier records plus the new ones, and a commit empties the stream. Take them before the
    // commit. A null pointer becomes an empty vector.
    DictBytes Changes() const {
        int32_t n = 0;
        const uint8_t* p = zsql::sqldict_take_changes(e, &n);
        return p ? DictBytes(p, p + n) : DictBytes();
    }
    std::string Text(int32_t id) const {
        int32_t n = 0;
        char* t = zsql::sqldict_query_text(e, id, &n);
        std::string out = t ? t : "<NULL>";
        // The reported length counts the terminating NUL, so "5" gives 2; a missing text must
        // report 0.
        EXPECT_EQ(n, t ? static_cast<int32_t>(out.size() + 1) : 0);
        std::free(t);
        return out;
    }
};

struct Decoder {
    zsql::sqldict_decoder* d = zsql::sqldict_decoder_new();
    ~Decoder() { zsql::sqldict_decoder_free(d); }
    // The result is the number of bytes consumed. 0 means refused and -1 means the batch's cursor
    // doesn't match this decoder, so callers compare it with the batch size.
    int32_t Apply(const DictBytes& b) {
        return zsql::sqldict_decoder_apply(d, b.data(), static_cast<int32_t>(b.size()));
    }
    std::string Text(int32_t id) const {
        int32_t n = 0;
        char* t = zsql::sqldict_decoder_query_text(d, id, &n);
        std::string out = t ? t : "<NULL>";
        std::free(t);
        return out;
    }
};

TEST(DictionaryTest, ExampleBatchBytes) {
    Encoder enc;
    EXPECT_EQ(zsql::sqldict_add_query_text(enc.e, "5"), 3);
    // Three terms come first, numbered in order: the literal "5" is 1, the node holding it is 2
    // and the query holding that node is 3. The last two bytes, 0x80 0x03, take a reference on
    // query 3.
    const DictBytes expected = {0x84, 0x21, 0x2B, 0x01, 0x35, 0x35, 0x00, 0x01,
                            0x01, 0x00, 0x10, 0x01, 0x02, 0x80, 0x03};
    EXPECT_EQ(enc.Changes(), expected);
    EXPECT_EQ(enc.Text(3), "5");

    // The same statement again takes a reference only.
    EXPECT_EQ(zsql::sqldict_add_query_text(enc.e, "5"), 3);
    DictBytes twice = expected;
    twice.insert(twice.end(), {0x80, 0x03});
    EXPECT_EQ(enc.Changes(), twice);
    zsql::sqldict_commit(enc.e);
    EXPECT_EQ(enc.Changes(), DictBytes());
    EXPECT_EQ(zsql::sqldict_add_query_text(enc.e, "5"), 3);
    EXPECT_EQ(enc.Changes(), (DictBytes{0x84, 0x02, 0x80, 0x03}));  // cursor 2 leads the new batch
    zsql::sqldict_commit(enc.e);

    // Three references: it takes three releases to remove the query.
    for (int i = 0; i < 3; ++i) {
        // References were taken twice in the first batch and once in the second, so the text must
        // still be there before each of the three releases.
        EXPECT_EQ(enc.Text(3), "5");
        zsql::sqldict_release_query(enc.e, 3);
        zsql::sqldict_commit(enc.e);
    }
    EXPECT_EQ(enc.Text(3), "<NULL>");
    EXPECT_EQ(enc.Text(1), "<NULL>");
    EXPECT_EQ(zsql::sqldict_add_query(enc.e, nullptr), 0);
    EXPECT_EQ(zsql::sqldict_add_query_text(enc.e, "select from"), 0);
}

TEST(DictionaryTest, UpdateWritesOnlyTheChangedPath) {
    Encoder enc;
    const int32_t old_id =
        zsql::sqldict_add_query_text(enc.e, "select a, b from md.t where x = 1 latency(5)");
    zsql::sqldict_commit(enc.e);
    // An update to identical text keeps the id and writes nothing, and the reference count stays
    // at one: the single release in the next update is enough to remove the query.
    EXPECT_EQ(zsql::sqldict_update_query_text(enc.e, old_id, "select a, b from md.t where x = 1 latency(5)"),
              old_id);
    EXPECT_EQ(enc.Changes(), DictBytes());

    const int32_t new_id =
        zsql::sqldict_update_query_text(enc.e, old_id, "select a, b from md.t where x = 1 latency(7)");
    ASSERT_NE(new_id, old_id);
    const DictBytes b = enc.Changes();
    // Literal 7, the Latency, the root as a changed copy of the old root, the query, its reference and
    // the release of the old query.
    const int32_t old_root = old_id - 1;
    const int32_t latency = new_id - 2;
    DictBytes expected;
    // Ids and counts go through the real encoder, so the expected bytes stay right whatever width
    // an id needs.
    auto put = [&](std::initializer_list<int32_t> values) {
        for (int32_t v : values) {
            uint8_t buf[10];
            expected.insert(expected.end(), buf, buf + zsql::EncodeIntVar(buf, v));
        }
    };
    expected = {0x84};
    put({old_id - 1});  // the cursor: the old query's index
    expected.insert(expected.end(), {0x2B, 0x01, '7', 0x23});
    put({0, 1, latency - 1});
    expected.push_back(0x82);
    put({old_root});
    // Read low byte first, 0x00 0x04 is 0x0400, or 1 << 10, the mask bit of child 10. Only that
    // child's new id follows, so the unchanged children cost no bytes.
    expected.insert(expected.end(), {0x08, 0x00, 0x04});  // child 10 of the root (Latency) changed
    put({latency});
    expected.push_back(0x00);
    put({zsql::kStatementSelect, 1, new_id - 1});
    expected.push_back(0x80);
    put({new_id});
    expected.push_back(0x81);
    put({old_id});
    EXPECT_EQ(b, expected);
    zsql::sqldict_commit(enc.e);
    EXPECT_EQ(enc.Text(old_id), "<NULL>");
    EXPECT_EQ(enc.Text(new_id), "SELECT a, b FROM md.t WHERE x = 1 LATENCY(7)");
}

TEST(DictionaryTest, IdsContinueAfterTheCursor) {
    Encoder enc;
    const int32_t a = zsql::sqldict_add_query_text(enc.e, "5");
    zsql::sqldict_release_query(enc.e, a);
    zsql::sqldict_commit(enc.e);
    EXPECT_EQ(enc.Text(a), "<NULL>");
    // The removed query and its terms held ids 1 to 3. They aren't handed out again: the new
    // literal and node take 4 and 5, which leaves 6 for the query.
    EXPECT_EQ(zsql::sqldict_add_query_text(enc.e, "6"), 6);
    // Letter case makes another term.
    const int32_t b = zsql::sqldict_add_query_text(enc.e, "select b from t");
    EXPECT_NE(zsql::sqldict_add_query_text(enc.e, "select B from t"), b);
}

// Texts from the dictionary parse back to the statement they came from.
TEST(DictionaryTest, QueryTextsRoundTrip) {
    Encoder enc;
    for (const char* query : zsql_corpus::kPageQueries) {
        Statement s = Parse(query);
        ASSERT_TRUE(s) << query;
        const std::string normal = zsql::splitter_to_text(s.get(), 0);
        const int32_t id = zsql::sqldict_add_query(enc.e, s.get());
        ASSERT_GT(id, 0);
        if (zsql::splitter_statement_kind(s.get()) == zsql::kStatementInsert) {
            EXPECT_EQ(enc.Text(id), "<NULL>");
            continue;
        }
        const std::string text = enc.Text(id);
        Statement back = Parse(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(zsql::splitter_to_text(back.get(), 0), normal) << query;
    }
    // The brackets have to survive: without them NOT would cover a = 1 alone and the text would
    // mean something else.
    Statement bracketed = Parse("select * from t where not (a = 1 and b = 2) or c = 3");
    const int32_t id = zsql::sqldict_add_query(enc.e, bracketed.get());
    EXPECT_EQ(enc.Text(id), "SELECT * FROM t WHERE NOT (a = 1 AND b = 2) OR c = 3");
}

TEST(DictionaryTest, MalformedBatchesAreRefused) {
    struct Case {
        const char* name;
        DictBytes bytes;
        // The accepted rows are 13 bytes long and give 13, so acceptance means the batch was read
        // to its end. The empty batch's 0 is also its full size.
        int32_t result;
    } cases[] = {
        {"empty", {}, 0},
        {"one byte", {0x2B}, 0},
        {"text past the end", {0x2B, 0x05, 'a'}, 0},
        {"unknown child", {0x35, 0x00, 0x01, 0x09}, 0},
        {"negative value", {0x35, 0x21, 0x00}, 0},
        {"negative count", {0x35, 0x00, 0x21}, 0},
        {"id zero", {0x80, 0x00}, 0},
        {"unknown reference", {0x80, 0x04}, 0},
        {"reference to a plain term", {0x2B, 0x01, 'x', 0x80, 0x01}, 0},
        {"query term as a child", {0x2B, 0x01, 'x', 0x00, 0x05, 0x01, 0x01, 0x35, 0x00, 0x01, 0x02}, 0},
        {"unknown base", {0x82, 0x01, 0x02}, 0},
        {"mask zero", {0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x00}, 0},
        {"more children than the base", {0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x04, 0x02}, 0},
        {"literal from a node", {0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x01, 0x2B}, 0},
        {"changed copy without children",
         {0x84, 0x21, 0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x0C, 0x00},
         13},
        {"unparsable text", {0x83, 0x03, 'x', 'y', 'z'}, 0},
        {"cursor off", {0x84, 0x05}, -1},
        {"good", {0x84, 0x21, 0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x02, 0x07}, 13},
        {"copy without children",
         {0x84, 0x21, 0x2B, 0x01, 'x', 0x35, 0x00, 0x01, 0x01, 0x82, 0x02, 0x0C, 0x00},
         13},
    };
    for (const Case& c : cases) {
        // A fresh decoder for each row makes ids start at 1 again and keeps one row's terms out of
        // the next.
        Decoder dec;
        EXPECT_EQ(dec.Apply(c.bytes), c.result) << c.name;
        zsql::sqldict_decoder_commit(dec.d);
    }
    // A text record interns its statement on the receiving side.
    Decoder dec;
    const std::string text = "select a from t";
    // The length, 15, fits in one plain byte; check how the format writes lengths before using a
    // longer text.
    DictBytes record = {0x83, static_cast<uint8_t>(text.size())};
    record.insert(record.end(), text.begin(), text.end());
    EXPECT_EQ(dec.Apply(record), static_cast<int32_t>(record.size()));
    bool found = false;
    for (int32_t id = 1; id < 64 && !found; ++id) found = dec.Text(id) == "SELECT a FROM t";
    EXPECT_TRUE(found);
}

// Encoder and decoder stay in step over random batches of adds, updates, releases and rollbacks.
TEST(DictionaryTest, DecoderMirrorsRandomBatches) {
    // The fixed seed and plain rng() % n replay the same operations on each run. An added or
    // removed draw shifts the ones after it, so a failing batch number holds only for this exact
    // sequence.
    std::mt19937 rng(20240105);
    Encoder enc;
    Decoder dec;
    // Query ids held by the test, 0 for an empty slot. Two slots may hold the same id, each with
    // its own reference.
    std::vector<int32_t> slots(12, 0);
    std::map<int32_t, int> live;  // committed query ids and their reference counts
    DictBytes first_batch;
    auto variant = [&](size_t i) {
        Statement s = Parse(zsql_corpus::kPageQueries[i % zsql_corpus::kPageQueryCount]);
        if (s && rng() % 2) zsql::splitter_set_latency(s.get(), std::to_string(rng() % 4).c_str());
        if (s && rng() % 3 == 0)
            zsql::splitter_set_range(s.get(), ("row 1 to " + std::to_string(rng() % 3)).c_str());
        return s;
    };
    for (int batch = 0; batch < 300; ++batch) {
        std::vector<int32_t> before = slots;
        const int operations = 1 + static_cast<int>(rng() % 6);
        for (int op = 0; op < operations; ++op) {
            size_t slot = rng() % slots.size();
            Statement s = variant(rng());
            switch (rng() % 4) {
                case 0:
                case 1:
                    if (slots[slot]) {
                        slots[slot] = zsql::sqldict_update_query(enc.e, slots[slot], s.get());
                    } else {
                        slots[slot] = zsql::sqldict_add_query(enc.e, s.get());
                    }
                    break;
                case 2:
                    if (slots[slot]) zsql::sqldict_release_query(enc.e, slots[slot]);
                    slots[slot] = 0;
                    break;
                default:
                    // No slot records this id. If the batch commits, the reference stays and keeps
                    // the query alive in both dictionaries.
                    if (s) zsql::sqldict_add_query(enc.e, s.get());  // an extra reference, rolled back below
                    break;
            }
        }
        // About one batch in five is dropped. The slots go back too, since they may hold ids the
        // rollback has undone. The decoder never sees this batch, so the next one that creates
        // terms applies only if the encoder's cursor returned to its old value.
        if (rng() % 5 == 0) {
            zsql::sqldict_rollback(enc.e);
            slots = before;
            continue;
        }
        const DictBytes changes = enc.Changes();
        if (first_batch.empty()) first_batch = changes;
        ASSERT_EQ(dec.Apply(changes), static_cast<int32_t>(changes.size())) << "batch " << batch;
        zsql::sqldict_decoder_commit(dec.d);
        zsql::sqldict_commit(enc.e);
        for (int32_t id : slots) {
            if (id) {
                ASSERT_EQ(dec.Text(id), enc.Text(id)) << "batch " << batch;
            }
        }
    }
    // This also covers ids that no slot holds, such as those of released queries: both sides must
    // agree on them as well.
    for (int32_t id = 1; id < 4096; ++id) ASSERT_EQ(dec.Text(id), enc.Text(id)) << id;
    // A batch that created terms cannot be applied twice.
    EXPECT_EQ(dec.Apply(first_batch), -1);
}

}  // namespace
