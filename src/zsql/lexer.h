// Tokeniser of ZSQL text. Works in place on the statement's text copy: a token is a kind, a pointer into
// the text and a length. One token of look-ahead. A lexical error is a token of its own kind.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zsql {

// Punctuation tokens use their character code (33..126) as kind.
enum TokenKind : int32_t {
    kTokenNumber = 257,
    kTokenString = 258,
    kTokenSymbol = 259,
    kTokenVariable = 260,
    kTokenNumberedVariable = 261,
    kTokenEos = 262,
    kTokenError = 263,
    kTokenEllipsis = 264,
    kTokenGreaterEqual = 265,
    kTokenLessEqual = 266,
    kTokenNotEqual = 267,
    kTokenNotLess = 268,
    kTokenNotGreater = 269,
    kTokenAlign = 270,
    kTokenAll = 271,
    kTokenAnd = 272,
    kTokenAppend = 273,
    kTokenAs = 274,
    kTokenAsc = 275,
    kTokenBetween = 276,
    kTokenBy = 277,
    kTokenClear = 278,
    kTokenCollapse = 279,
    kTokenCollect = 280,
    kTokenDelete = 281,
    kTokenDesc = 282,
    kTokenEnd = 283,
    kTokenExpand = 284,
    kTokenFixed = 285,
    kTokenFrom = 286,
    kTokenIn = 287,
    kTokenLang = 288,
    kTokenLatency = 289,
    kTokenLeaf = 290,
    kTokenLike = 291,
    kTokenLimit = 292,
    kTokenLocate = 293,
    kTokenMiniMap = 294,
    kTokenMove = 295,
    kTokenNot = 296,
    kTokenOffset = 297,
    kTokenOption = 298,
    kTokenOr = 299,
    kTokenOrder = 300,
    kTokenQMiniMap = 301,
    kTokenQSelect = 302,
    kTokenReflash = 303,
    kTokenRow = 304,
    kTokenRows = 305,
    kTokenSearch = 306,
    kTokenSelect = 307,
    kTokenSet = 308,
    kTokenShow = 309,
    kTokenStart = 310,
    kTokenTo = 311,
    kTokenTop = 312,
    kTokenTree = 313,
    kTokenUpdate = 314,
    kTokenWhere = 315,
    kTokenWith = 316,
    kTokenUnion = 317,
    kTokenInsert = 318,
    kTokenQueryIndex = 319,
    kTokenCycle = 320,
    kTokenColumn = 321,
    kTokenCTree = 322,
    kTokenCache = 323,
    kTokenRpc = 324,
    kTokenUnionCollect = 325,
    kTokenJoin = 326,
    kTokenOn = 327,
};

struct zsql_token {
    int32_t kind;
    int32_t length;    // bytes; 0 for punctuation, operators, kTokenEos and kTokenEllipsis
    const char* text;  // first byte of the token in the statement text
    int32_t spare;
};

struct lexer_state {
    const char* text;  // NUL-terminated statement text
    int32_t length;
    int32_t position;
    int32_t ch;        // byte at position as signed 8-bit, -1 past the end (so 0xFF ends the input)
    zsql_token* slot;  // record being filled: the current token, or the look-ahead while peeking
    zsql_token current;
    zsql_token lookahead;
    const char* error;  // last lexical error
};

void lexer_init(lexer_state* lexer, const char* text);
void lexer_advance(lexer_state* lexer);
void lexer_peek(lexer_state* lexer);
void NextToken(lexer_state* lexer);

int32_t LookupKeyword(const char* text, size_t length);
const char* KeywordName(int32_t kind);
const char* OperatorName(int32_t kind);
// Writes the text with control characters and quotes backslash-escaped, NUL-terminated, never more
// than `capacity` bytes. Returns 0 when everything fitted, else the number of bytes that did not.
size_t EscapeText(const char* text, char* buffer, size_t capacity);

}  // namespace zsql
