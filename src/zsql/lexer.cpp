/*
 * Cuts ZSQL text into tokens, one per request, and turns token kinds back into words for printing.
 * After lexer_init, lexer_advance puts the next token in current, while lexer_peek reads one token
 * ahead into lookahead, which the next lexer_advance hands over. Both use NextToken, which fills
 * the token that slot points at and picks a scanner by the first character. The scanners share
 * position and ch and move them through Step; a failure leaves its message in error and yields
 * kTokenError. Tokens point into the caller's text, which has to outlive them. EscapeText works
 * apart from this state.
 */
#include "zsql/lexer.h"

#include <cstring>

#include "zsql/codec.h"

namespace zsql {

namespace {

struct KeywordEntry {
    int32_t kind;
    int32_t size;  // text length plus the NUL
    const char* text;
};

// sizeof sees the literal as an array, so the NUL is counted and AND has size 4; a pointer in its
// place would give the size of the pointer.
#define KW(kind, text) \
    { kind, sizeof(text), text }
// Sorted by first letter; the lookup relies on nothing more.
constexpr KeywordEntry kKeywords[] = {
    KW(kTokenAlign, "ALIGN"),
    KW(kTokenAll, "ALL"),
    KW(kTokenAnd, "AND"),
    KW(kTokenAppend, "APPEND"),
    KW(kTokenAs, "AS"),
    KW(kTokenAsc, "ASC"),
    KW(kTokenBetween, "BETWEEN"),
    KW(kTokenBy, "BY"),
    KW(kTokenCache, "CACHE"),
    KW(kTokenClear, "CLEAR"),
    KW(kTokenCollapse, "COLLAPSE"),
    KW(kTokenCollect, "COLLECT"),
    KW(kTokenColumn, "COLUMN"),
    KW(kTokenCTree, "CTREE"),
    KW(kTokenCycle, "CYCLE"),
    KW(kTokenDelete, "DELETE"),
    KW(kTokenDesc, "DESC"),
    KW(kTokenEnd, "END"),
    KW(kTokenExpand, "EXPAND"),
    KW(kTokenFixed, "FIXED"),
    KW(kTokenFrom, "FROM"),
    KW(kTokenIn, "IN"),
    KW(kTokenInsert, "INSERT"),
    KW(kTokenJoin, "JOIN"),
    KW(kTokenLang, "LANG"),
    KW(kTokenLatency, "LATENCY"),
    KW(kTokenLeaf, "LEAF"),
    KW(kTokenLike, "LIKE"),
    KW(kTokenLimit, "LIMIT"),
    KW(kTokenLocate, "LOCATE"),
    KW(kTokenMiniMap, "MINIMAP"),
    KW(kTokenMove, "MOVE"),
    KW(kTokenNot, "NOT"),
    KW(kTokenOffset, "OFFSET"),
    KW(kTokenOn, "ON"),
    KW(kTokenOption, "OPTION"),
    KW(kTokenOr, "OR"),
    KW(kTokenOrder, "ORDER"),
    KW(kTokenQMiniMap, "QMINIMAP"),
    KW(kTokenQSelect, "QSELECT"),
    KW(kTokenReflash, "REFLASH"),
    KW(kTokenRow, "ROW"),
    KW(kTokenRows, "ROWS"),
    KW(kTokenRpc, "RPC"),
    KW(kTokenSearch, "SEARCH"),
    KW(kTokenSelect, "SELECT"),
    KW(kTokenSet, "SET"),
    KW(kTokenShow, "SHOW"),
    KW(kTokenStart, "START"),
    KW(kTokenTo, "TO"),
    KW(kTokenTop, "TOP"),
    KW(kTokenTree, "TREE"),
    KW(kTokenUpdate, "UPDATE"),
    KW(kTokenUnion, "UNION"),
    KW(kTokenUnionCollect, "UNION_COLLECT"),
    KW(kTokenWhere, "WHERE"),
    KW(kTokenWith, "WITH"),
};
#undef KW
// Adding or removing a keyword fails the build until this count is changed with it.
static_assert(sizeof(kKeywords) / sizeof(kKeywords[0]) == 57);

inline bool IsSpace(int c) {
    return (c >= 8 && c <= 13) || c == ' ';
}
inline bool IsDigit(int c) {
    return c >= '0' && c <= '9';
}
inline bool IsNameStart(int c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
inline bool IsNameChar(int c) {
    return IsNameStart(c) || IsDigit(c);
}

// Gives -1 at and past the end. The signed cast also turns a 0xFF byte into -1, which ends the
// text there; other bytes from 0x80 up become negative and belong to none of the character classes
// above.
inline int32_t CharAt(const lexer_state* lexer, int32_t position) {
    return position < lexer->length ? static_cast<signed char>(lexer->text[position]) : -1;
}
// Keeps ch equal to the character at position. Code that moved position alone would leave the
// scanners looking at the old character.
inline void Step(lexer_state* lexer) {
    if (lexer->ch == -1) return;  // never move past the end
    ++lexer->position;
    lexer->ch = CharAt(lexer, lexer->position);
}
inline int32_t PeekChar(const lexer_state* lexer, int offset) {
    // Reading beyond an end marker (a 0xFF byte) is harmless: the text is NUL-terminated and
    // CharAt stops at the length.
    return CharAt(lexer, lexer->position + offset);
}

// Keeps the pointer and makes no copy, so a message has to live as long as the lexer, as a string
// literal does. A later failure replaces the message.
int32_t Fail(lexer_state* lexer, const char* message) {
    lexer->error = message;
    return kTokenError;
}

// Reads digits with an optional fraction, so 12.5 and 12. are numbers. If name characters follow
// directly, the whole run becomes a symbol, as in 12ab.
int32_t ScanNumber(lexer_state* lexer) {
    while (IsDigit(lexer->ch)) Step(lexer);
    if (lexer->ch == '.') {
        Step(lexer);
        while (IsDigit(lexer->ch)) Step(lexer);
    }
    if (IsNameChar(lexer->ch)) {
        while (IsNameChar(lexer->ch)) Step(lexer);
        return kTokenSymbol;
    }
    return kTokenNumber;
}

int32_t ScanString(lexer_state* lexer) {
    const int32_t quote = lexer->ch;
    Step(lexer);
    for (;;) {
        if (lexer->ch == -1) return Fail(lexer, "Unterminated string, expect ' or \"");
        if (lexer->ch == quote) {
            Step(lexer);
            return kTokenString;
        }
        if (lexer->ch == '\\') {
            Step(lexer);
            // Stepping over the listed character together with the backslash keeps an escaped
            // quote from closing the string. An unlisted one is left for the next round of the
            // loop, which also catches the end of the text.
            if (lexer->ch != -1 && std::strchr("\"'abfnrtv", lexer->ch) != nullptr) Step(lexer);
            continue;
        }
        Step(lexer);
    }
}

// Scans up to and including the closing character that matches the opening one already consumed.
bool ScanBracketed(lexer_state* lexer, int32_t open, int32_t close) {
    // Counts the pairs opened inside: in [a[b]c] the first ] brings level back to 0 and the second
    // one closes the symbol.
    int level = 0;
    for (;;) {
        if (lexer->ch == -1) return false;
        if (lexer->ch == open) {
            ++level;
        } else if (lexer->ch == close) {
            if (level == 0) {
                Step(lexer);
                return true;
            }
            --level;
        }
        Step(lexer);
    }
}

// Tells three kinds apart: $5 is a numbered variable, $$5 a query index, and $name or $[some text]
// a variable. After $$ a name must start with a capital or an underscore, so $$Ab is read and $$ab
// fails.
int32_t ScanVariable(lexer_state* lexer) {
    Step(lexer);  // "$"
    bool doubled = false;
    if (lexer->ch == '$') {
        doubled = true;
        Step(lexer);
    }
    if (IsDigit(lexer->ch)) {
        while (IsDigit(lexer->ch)) Step(lexer);
        if (IsNameChar(lexer->ch)) {
            Fail(lexer, "Digits expected after $");
            return Fail(lexer, "malformed variable");
        }
        return doubled ? kTokenQueryIndex : kTokenNumberedVariable;
    }
    if (!doubled && lexer->ch == '[') {
        Step(lexer);
        if (!ScanBracketed(lexer, '[', ']')) return Fail(lexer, "Unterminated symbol, expect ']'");
        return kTokenVariable;
    }
    if ((!doubled && IsNameStart(lexer->ch)) ||
        (doubled && ((lexer->ch >= 'A' && lexer->ch <= 'Z') || lexer->ch == '_'))) {
        while (IsNameChar(lexer->ch)) Step(lexer);
        return kTokenVariable;
    }
    return Fail(lexer, "malformed variable");
}

}  // namespace

// Leaves ch on the first character but reads no token; the first one comes with lexer_advance. The
// zeroed lookahead means that nothing has been peeked.
void lexer_init(lexer_state* lexer, const char* text) {
    std::memset(lexer, 0, sizeof(*lexer));
    lexer->text = text;
    size_t length = std::strlen(text);
    lexer->length = length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
    lexer->position = 0;
    lexer->ch = CharAt(lexer, 0);
    lexer->slot = &lexer->current;
}

void lexer_advance(lexer_state* lexer) {
    // A peeked token is handed over without scanning, because position already lies past it.
    // Clearing its kind to 0 marks the slot as free again.
    if (lexer->lookahead.kind != 0) {
        lexer->current = lexer->lookahead;
        std::memset(&lexer->lookahead, 0, sizeof(lexer->lookahead));
        return;
    }
    lexer->slot = &lexer->current;
    NextToken(lexer);
}

// Holds one token ahead at most, so a second call before lexer_advance changes nothing.
void lexer_peek(lexer_state* lexer) {
    if (lexer->lookahead.kind != 0) return;
    lexer->slot = &lexer->lookahead;
    NextToken(lexer);
    lexer->slot = &lexer->current;
}

// Operators and single characters keep length 0, because their kind says it all; a single
// character uses its own code as kind. Names, numbers, strings and errors get the length from
// start to position, which a reader needs, since the text is not cut off by a NUL there.
void NextToken(lexer_state* lexer) {
    zsql_token* token = lexer->slot;
    std::memset(token, 0, sizeof(*token));
    while (IsSpace(lexer->ch)) Step(lexer);
    const int32_t start = lexer->position;
    token->text = lexer->text + start;
    int32_t kind;
    bool has_length = true;
    const int32_t c = lexer->ch;
    if (c == -1) {
        kind = kTokenEos;
        has_length = false;
    } else if (c == '!' || c == '<' || c == '>') {
        has_length = false;
        int32_t next = PeekChar(lexer, 1);
        // Starts as the single character and is replaced if the next one completes a pair; only
        // then are two characters consumed. So <= is one token, but =< is two.
        kind = c;
        if (c == '!' && next == '<') kind = kTokenNotLess;
        if (c == '!' && next == '>') kind = kTokenNotGreater;
        if (c == '<' && next == '=') kind = kTokenLessEqual;
        if (c == '<' && next == '>') kind = kTokenNotEqual;
        if (c == '>' && next == '=') kind = kTokenGreaterEqual;
        Step(lexer);
        if (kind != c) Step(lexer);
    } else if (c == '.') {
        has_length = false;
        // One dot is a token of its own and three are an ellipsis, but two are an error. A number
        // cannot start with a dot: .5 gives a dot and then 5.
        if (PeekChar(lexer, 1) == '.') {
            Step(lexer);
            Step(lexer);
            if (lexer->ch == '.') {
                Step(lexer);
                kind = kTokenEllipsis;
            } else {
                kind = Fail(lexer, "Unexpected token ..");
            }
        } else {
            Step(lexer);
            kind = '.';
        }
    } else if (IsDigit(c)) {
        kind = ScanNumber(lexer);
    } else if (c == '\'' || c == '"') {
        kind = ScanString(lexer);
    } else if (c == '[' || c == '{') {
        Step(lexer);
        kind = ScanBracketed(lexer, c, c == '[' ? ']' : '}')
                   ? kTokenSymbol
                   : Fail(lexer, "Unterminated symbol, expect ']' or '}'");
    } else if (c == '$') {
        kind = ScanVariable(lexer);
    } else if (IsNameStart(c)) {
        while (IsNameChar(lexer->ch)) Step(lexer);
        kind = LookupKeyword(token->text, static_cast<size_t>(lexer->position - start));
    } else if (c >= '!' && c <= '~') {
        has_length = false;
        Step(lexer);
        kind = c;
    } else {
        // The character is not consumed, so a further call stops at the same place.
        kind = Fail(lexer, "Unexpected character");
    }
    token->kind = kind;
    if (has_length && kind != kTokenError) token->length = lexer->position - start;
    if (kind == kTokenError) token->length = lexer->position - start;
}

int32_t LookupKeyword(const char* text, size_t length) {
    if (length == 0) return kTokenSymbol;
    // Clears the bit in which upper and lower case ASCII letters differ: a (0x61) becomes A
    // (0x41). An underscore stays above Z and is turned away as a symbol at once.
    const char first = static_cast<char>(text[0] & ~0x20);
    if (first < 'A' || first > 'Z') return kTokenSymbol;
    for (const KeywordEntry& entry : kKeywords) {
        if (entry.text[0] > first) break;
        // The size test makes sure that only whole words match, so OR is not taken for ORDER.
        if (entry.text[0] == first && static_cast<size_t>(entry.size) == length + 1 &&
            StrNICmp(entry.text, text, length) == 0) {
            return entry.kind;
        }
    }
    return kTokenSymbol;
}

// An unknown kind gives a placeholder and not null, so callers can append the result unchecked.
const char* KeywordName(int32_t kind) {
    for (const KeywordEntry& entry : kKeywords) {
        if (entry.kind == kind) return entry.text;
    }
    return "<?keyword>";
}

const char* OperatorName(int32_t kind) {
    switch (kind) {
        case '<':
            return "<";
        case '=':
            return "=";
        case '>':
            return ">";
        case kTokenGreaterEqual:
            return ">=";
        case kTokenLessEqual:
            return "<=";
        case kTokenNotEqual:
            return "<>";
        case kTokenNotLess:
            return "!<";
        case kTokenNotGreater:
            return "!>";
        case kTokenAnd:
            return "AND";
        case kTokenBetween:
            return "BETWEEN";
        case kTokenIn:
            return "IN";
        case kTokenLike:
            return "LIKE";
        case kTokenNot:
            return "NOT";
        case kTokenOr:
            return "OR";
        default:
            return "<?operator>";
    }
}

// Returns 0 when the escaped text and its NUL fit, otherwise the number of bytes missing; a null
// buffer counts as capacity 0 and so yields the full size. For a, newline, b the need is 5 bytes:
// with a capacity of 3 the result is 2, and the buffer holds a, a backslash and the NUL.
size_t EscapeText(const char* text, char* buffer, size_t capacity) {
    if (buffer == nullptr) capacity = 0;
    size_t needed = 0;
    auto put = [&](char c) {
        if (needed < capacity) buffer[needed] = c;
        ++needed;
    };
    for (const char* p = text; *p; ++p) {
        const char* escape = nullptr;
        switch (*p) {
            case '\n':
                escape = "\\n";
                break;
            case '\r':
                escape = "\\r";
                break;
            case '\f':
                escape = "\\f";
                break;
            case '\t':
                escape = "\\t";
                break;
            case '\v':
                escape = "\\v";
                break;
            case '\a':
                escape = "\\a";
                break;
            case '\b':
                escape = "\\b";
                break;
            case '\'':
                escape = "\\'";
                break;
            case '"':
                escape = "\\\"";
                break;
            default:
                break;
        }
        if (escape) {
            put(escape[0]);
            put(escape[1]);
        } else {
            put(*p);
        }
    }
    put('\0');
    if (needed <= capacity) return 0;
    // Keep what fitted NUL-terminated so a short buffer is still a valid text.
    if (capacity > 0) buffer[capacity - 1] = '\0';
    return needed - capacity;
}

}  // namespace zsql
