/*
 * Turns the text of a formula program into separate statement records and has each one compiled.
 * CheckBeginEnd prepares the text, and SplitStatements relies on that preparation: its scan knows
 * no comments, and it looks for '{' rather than BEGIN. A Splitter first walks the text once,
 * cutting and storing statements, and then walks the stored records, handing them in order to the
 * compile callback, so a failure while cutting means that none of them has been compiled. Both
 * functions write into the caller's buffer and report failure as 0.
 */
#include "formula/StatementSplitter.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/TextScanners.h"

namespace formula {

namespace {

using formula_text::IsBlank;

constexpr size_t kMaxWordLength = 127;

// strchr also finds the terminating zero of its set, hence the extra test for c.
bool IsBeginEndSeparator(char c) {
    return std::strchr(" \n\r\t;,+-*/><=![]()", c) != nullptr && c != 0;
}

// Bytes from 0x80 up count as word characters, so a name in multi-byte UTF-8 is not broken in the
// middle.
bool IsWordChar(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '.' || u >= 0x80;
}

// Zero is no delimiter: a word right after a cut ';', by then a zero byte, starts afresh in Run
// without passing through StartWord.
bool IsDelimiter(char c) {
    return c != 0 && std::strchr("\t\n\r !()*+,-/:<=>", c) != nullptr;
}

void SetError(HHExpressions_ErrInfo* error, const char* message) {
    if (error != nullptr) error->strError = message;
}

}  // namespace

// Semicolons inside quoted texts are counted too, so the result can exceed the number of
// statements. Null gives 0.
int CountSemicolons(const char* text) {
    int count = 0;
    for (const char* p = text; p != nullptr && *p != 0; ++p) count += *p == ';';
    return count;
}

// Every replacement keeps the text's length, so offsets and line breaks stay where they were: a
// comment becomes blanks up to its line feed, BEGIN becomes '{' and four blanks, END becomes '}'
// and two. A null text fails without a message.
int CheckBeginEnd(char* text, HHExpressions_ErrInfo* error) {
    if (text == nullptr) return 0;
    bool quoted = false;
    for (char* p = text; *p != 0; ++p) {
        if (*p == '\'') {
            quoted = !quoted;
        } else if (!quoted && p[0] == '/' && p[1] == '/') {
            while (*p != 0 && *p != '\n') *p++ = ' ';
            // The blanking loop may have stopped at the terminator; without this break the outer
            // ++p would step past it.
            if (*p == 0) break;
        }
    }

    // The word scan starts with the quote state the comment scan ended in.
    int depth = 0;
    size_t wordStart = 0, wordLength = 0;
    for (size_t i = 0; text[i] != 0; ++i) {
        char c = text[i];
        if (c == '\'') {
            quoted = !quoted;
            wordLength = 0;
            continue;
        }
        if (quoted) continue;
        if (!IsBeginEndSeparator(c)) {
            // The word already holds 127 characters here, so the 128th is refused and the message
            // shows the first 127.
            if (wordLength == kMaxWordLength) {
                if (error != nullptr) {
                    std::string word(text + wordStart, kMaxWordLength);
                    error->strError.Format("关键字太长: %s！", word.c_str());
                }
                return 0;
            }
            if (wordLength == 0) wordStart = i;
            ++wordLength;
            continue;
        }
        if (wordLength == 0) continue;
        char* word = text + wordStart;
        // A word directly before '(' is taken for a call and keeps its letters. END is replaced
        // only while a BEGIN is open; outside a block it stays a word, because MeasureIf needs it
        // to find the end of an IF.
        if (c != '(') {
            if (wordLength == 5 && strncasecmp(word, "BEGIN", 5) == 0) {
                word[0] = '{';
                std::memset(word + 1, ' ', 4);
                ++depth;
            } else if (wordLength == 3 && depth > 0 && strncasecmp(word, "END", 3) == 0) {
                word[0] = '}';
                std::memset(word + 1, ' ', 2);
                --depth;
            }
        }
        wordLength = 0;
    }
    // END never takes the depth below zero, so a nonzero value means a BEGIN was left open.
    if (depth != 0) {
        SetError(error, "Begin ... End 不匹配！");
        return 0;
    }
    return 1;
}

namespace {

// The splitter's scan state over one text.
class Splitter {
  public:
    Splitter(const SplitContext& context, char* text, HHExpressionsLine* lines, int capacity)
        : m_context(context), m_error(context.error), m_text(text), m_lines(lines), m_capacity(capacity) {}

    int Run();
    int Count() const { return m_count; }

  private:
    // Returns 0 so that callers can record the error and fail in one return. A null code leaves
    // strCode as it was; setLine is off where nLine has been set beforehand.
    int Fail(const char* message, const char* code, bool setLine) {
        if (m_error != nullptr) {
            m_error->strError = message;
            if (code != nullptr) m_error->strCode = code;
            if (setLine) m_error->nLine = m_lineNo;
        }
        return 0;
    }
    // Has to pass before StoreStatement, which takes the next record without looking at the
    // capacity.
    bool HasRoom() {
        if (m_count < m_capacity) return true;
        if (m_error != nullptr) {
            m_error->strError.Format("语句太多, 最多%d条!", m_capacity);
            m_error->nLine = m_lineNo;
            m_error->nPos = static_cast<int>(m_start);
        }
        return false;
    }
    // False, with the error, when the statement's parentheses (outside quoted texts) nest deeper
    // than the compiler follows: refused here, in one pass, before any nested copy is made.
    bool NestingFits(const char* text, size_t length) {
        int depth = 0;
        bool quoted = false;
        for (size_t i = 0; i < length; ++i) {
            const char c = text[i];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                if (++depth > kMaxParenthesisNesting) break;
            } else if (!quoted && c == ')') {
                --depth;
            }
        }
        if (depth <= kMaxParenthesisNesting) return true;
        if (m_error != nullptr) {
            m_error->strError.Format("表达式嵌套太深, 最多%d层!", kMaxParenthesisNesting);
            // The head of the statement names it; the whole may be megabytes.
            size_t shown = std::min<size_t>(length, 64);
            // Steps back to the first byte of a UTF-8 character so the excerpt does not end inside
            // one: with a three-byte character at offsets 62 to 64, shown goes from 64 to 62.
            while (shown < length && shown > 0 && (static_cast<unsigned char>(text[shown]) & 0xC0) == 0x80)
                --shown;
            m_error->strCode = std::string(text, shown).c_str();
            m_error->nLine = m_lineNo;
            m_error->nPos = static_cast<int>(m_start);
        }
        return false;
    }
    int EndStatement(size_t at);
    int StartWord(size_t at, size_t* resume);
    int MeasureIf(size_t* extent);
    void StoreStatement(int kind, const char* text, size_t length);
    void CountLineBreak(size_t at);

    const SplitContext& m_context;
    HHExpressions_ErrInfo* m_error;
    char* m_text;
    HHExpressionsLine* m_lines;
    int m_capacity;
    int m_count = 0;
    int m_lineNo = 0;
    // Offset of the first character not yet given to a statement.
    size_t m_start = 0;
    // The word collected last; whether it is a keyword is decided only when the next word begins.
    std::string m_word;
};

void Splitter::StoreStatement(int kind, const char* text, size_t length) {
    HHExpressionsLine& line = m_lines[m_count++];
    // Kind 0 leaves nKind alone, since StartWord may already have marked this record as BREAK or
    // EXIT.
    if (kind != 0) line.nKind = kind;
    // This is the line the scan has reached, so a statement spread over several lines gets the
    // line of its ';', while nPos tells where it starts.
    line.nLine = m_lineNo;
    line.nPos = static_cast<int>(m_start);
    line.pszText = std::make_unique<char[]>(length + 1);
    std::memcpy(line.pszText.get(), text, length);
    line.pszText[length] = 0;
}

void Splitter::CountLineBreak(size_t at) {
    // A CR counts only together with the LF after it, and then once, at the LF.
    if (m_text[at] != '\n') return;
    ++m_lineNo;
    // A collected word means the statement has begun, so its start must not move to the next line.
    if (!m_word.empty()) return;
    // Only blanks may be skipped: a statement that begins with a quoted text or an operator keeps it.
    for (size_t i = m_start; i < at; ++i) {
        if (!IsBlank(m_text[i])) return;
    }
    m_start = at + 1;
}

// Handles the text from m_start up to the ';' at this offset. Only a trimmed, non-empty piece with
// matching parentheses is stored; an empty one, as between the semicolons of ";;", is passed over
// without an error.
int Splitter::EndStatement(size_t at) {
    m_text[at] = 0;
    if (m_start < at) {
        size_t begin = m_start, end = at;
        while (begin < end && IsBlank(m_text[begin])) ++begin;
        while (end > begin && IsBlank(m_text[end - 1])) --end;
        if (end > begin) {
            int depth = 0;
            bool quoted = false;
            char missing = 0;
            for (size_t i = begin; i < end && missing == 0; ++i) {
                char c = m_text[i];
                if (c == '\'') {
                    quoted = !quoted;
                } else if (!quoted && c == '(') {
                    ++depth;
                } else if (!quoted && c == ')' && --depth < 0) {
                    missing = '(';
                }
            }
            // "(A+B" ends with depth 1 and lacks ')', while "A)" drops to -1 in the loop and lacks
            // '('.
            if (missing == 0 && depth > 0) missing = ')';
            if (missing != 0) {
                if (m_error != nullptr) {
                    m_error->strError.Format("括号不匹配, 缺括号 '%c'!", missing);
                    m_error->strCode = std::string(m_text + begin, end - begin).c_str();
                    m_error->nLine = m_lineNo;
                    m_error->nPos = static_cast<int>(m_start);
                }
                return 0;
            }
            if (!NestingFits(m_text + begin, end - begin) || !HasRoom()) return 0;
            StoreStatement(0, m_text + begin, end - begin);
        }
    }
    m_word.clear();
    m_start = at + 1;
    return 1;
}

// Measures the IF construct from m_start through its END and the one character after it. For "IF A
// THEN B;END;" END stands at offset 12, so the extent is 16. The search covers the whole remaining
// text, because the construct's inner semicolons have not been cut.
int Splitter::MeasureIf(size_t* extent) {
    ZCString copy(m_text + m_start);
    // With `anywhere` on, FindControlKeyword matches case exactly, so the search needs an
    // upper-cased copy; the statement itself is later stored from the original text.
    ToUpperInPlace(copy.GetBuffer());
    if (m_error != nullptr) m_error->strCode = copy;
    const char* base = copy.GetBuffer();
    const char* ifPos = std::strstr(base, "IF");
    if (ifPos == nullptr) ifPos = base;
    const char* thenPos = FindControlKeyword(ifPos, "THEN", ' ', true);
    if (thenPos == nullptr) return Fail("没有关键字 THEN", ifPos, true);
    const char* endPos = FindControlKeyword(thenPos, "END", ';', true);
    if (endPos == nullptr) return Fail("没有关键字 END", ifPos, true);
    const char* elsePos = FindControlKeyword(thenPos + 4, "ELSE", ' ', true);
    if (elsePos != nullptr) {
        const char* p = elsePos + 4;
        while (IsBlank(*p)) ++p;
        // A brace block after ELSE has to be closed; FindStatementEnd answers -1 when it is not.
        if (*p == '{' && FindStatementEnd(p) < 0) return Fail("缺少关键字“END”", nullptr, true);
    }
    // Through END and the character that ends it.
    *extent = static_cast<size_t>(endPos - base) + 4;
    return 1;
}

// Called at the first character of a new word, but judges the word before it: in "IF A" the IF is
// recognized when the scan reaches A. `resume` receives the offset where Run goes on, which for an
// IF lies behind the whole construct.
int Splitter::StartWord(size_t at, size_t* resume) {
    std::string word = m_word;
    ToUpperInPlace(word.data());
    m_word.clear();
    if (m_error != nullptr) {
        m_error->nLine = m_lineNo;
        m_error->nPos = static_cast<int>(m_start);
    }
    if (word == "IF") {
        size_t extent = 0;
        if (!MeasureIf(&extent)) return 0;
        if (!NestingFits(m_text + m_start, extent) || !HasRoom()) return 0;
        StoreStatement(HHExpressionsLine::kIf, m_text + m_start, extent);
        size_t end = m_start + extent;
        // Run jumps over the rest of the construct, so its line breaks are counted here; those
        // before `at` were counted on the way.
        for (size_t i = at; i < end; ++i) {
            if (m_text[i] == '\n') ++m_lineNo;
        }
        m_start = end;
        *resume = end;
        return 1;
    }
    if (word == "FOR") return Fail("暂时不支持 For 循环语法!", m_text + m_start, false);
    if (word == "WHILE") return Fail("暂时不支持 While 循环语法!", m_text + m_start, false);
    // The capacity test guards the write below, since no HasRoom call has yet reserved this
    // record.
    if ((word == "BREAK" || word == "EXIT") && m_count < m_capacity) {
        // Marks the statement now being collected.
        m_lines[m_count].nKind = word == "BREAK" ? HHExpressionsLine::kBreak : HHExpressionsLine::kExit;
    }
    // The new word's first character is collected here because Run resumes behind it.
    m_word.push_back(m_text[at]);
    *resume = at + 1;
    return 1;
}

int Splitter::Run() {
    int quotes = 0;
    for (const char* p = m_text; *p != 0; ++p) quotes += *p == '\'';
    if (quotes % 2 != 0) {
        // Set by hand, with setLine off below, because an odd number of quotes concerns the text
        // as a whole.
        if (m_error != nullptr) m_error->nLine = 0;
        return Fail("没有有效代码行", nullptr, false);
    }

    bool quoted = false;
    size_t i = 0;
    while (m_text[i] != 0) {
        char c = m_text[i];
        // Comes before the quote test so that line breaks inside quoted texts are counted as well.
        if (c == '\n') CountLineBreak(i);
        if (c == '\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        if (quoted) {
            ++i;
            continue;
        }
        if (c == ';') {
            if (!EndStatement(i)) return 0;
            // Steps over the zero byte that EndStatement has just written; otherwise the loop
            // would take it for the end of the text.
            ++i;
            continue;
        }
        if (IsWordChar(c)) {
            bool startsWord = i > 0 && !IsWordChar(m_text[i - 1]);
            // A word right after '(' does not go through StartWord, and the word before it is
            // dropped below, so IF(A,B,C) stays a function call inside its statement.
            if (startsWord && IsDelimiter(m_text[i - 1]) && m_text[i - 1] != '(') {
                size_t resume = i;
                if (!StartWord(i, &resume)) return 0;
                i = resume;
                continue;
            }
            if (startsWord || i == 0) m_word.clear();
            m_word.push_back(c);
        }
        ++i;
    }

    // Statements are stored at a ';' or as a complete IF, so a text with neither ends here.
    if (m_count == 0) {
        if (m_error != nullptr) {
            m_error->nLine = 0;
            m_error->nPos = 0;
        }
        return Fail("没有有效代码行", nullptr, false);
    }
    for (int n = 0; n < m_count; ++n) {
        HHExpressionsLine& line = m_lines[n];
        if (m_error != nullptr) {
            m_error->nLine = line.nLine;
            m_error->nPos = line.nPos;
        }
        if (m_context.compileDirective == nullptr) continue;
        int result = m_context.compileDirective(m_context.input, &line, m_context.parameters, m_error,
                                                m_context.outputCounter);
        if (result <= 0) {
            if (m_error != nullptr) {
                // The callback shares this error record and may have changed the position, so the
                // position of the failed statement is put back.
                m_error->nLine = line.nLine;
                m_error->nPos = line.nPos;
            }
            return 0;
        }
    }
    return 1;
}

}  // namespace

// `lines` must have room for the *lineCount records announced on entry. Null arguments fail before
// anything is touched.
int SplitStatements(const SplitContext& context, char* text, HHExpressionsLine* lines, int* lineCount) {
    int capacity = lineCount != nullptr ? *lineCount : 0;
    if (text == nullptr || lines == nullptr || lineCount == nullptr) return 0;
    Splitter splitter(context, text, lines, capacity);
    int result = splitter.Run();
    // Also on failure, so that the caller sees every record that holds a text.
    *lineCount = splitter.Count();
    return result;
}

}  // namespace formula
