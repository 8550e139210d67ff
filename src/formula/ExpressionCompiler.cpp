// The expression compiler: one expression text to a node tree, split at the operators of the lowest
// precedence present and compiled again part by part, on views of the text (no copies) with bounded
// depth; atoms are numbers, texts, data names, variables and function calls. Here: the parenthesis
// index and errors, the operator counting passes and unary signs, SplitAtLevel, the entry points and
// the atoms; data references, calls, IF statements and name lookups are in ExpressionCompilerCalls.cpp.
#include "formula/ExpressionCompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formula/ExpressionCompilerDetail.h"
#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/OutputAttributes.h"
#include "formula/TextScanners.h"
#include "formula/originalData.h"

namespace formula {

namespace {

using formula_text::IsBlank;
using formula_text::Trim;
using formula_text::Upper;
using std::string_view;

// A keyword whose table default equals this number compiles to kInvalidValue in CompileAtom; other
// defaults are taken over as they are.
constexpr int64_t kDrawNullDefault = 9999999999999;

// Shared by all compiles. SetOutputAttributeCompiler turns null into CompileOutputAttributes
// before it stores the pointer.
OutputAttributeCompiler g_attributeCompiler = CompileOutputAttributes;

// Pairs the brackets of one text in a single pass and publishes the result through
// detail::g_parens while the object lives, so that FindMatchingParen can look a bracket up instead
// of scanning again at each nesting level. The index keeps a pointer into the text, so the text
// must outlive the scope.
class ParenScope {
  public:
    explicit ParenScope(const char* text) : saved_(detail::g_parens) {
        if (text == nullptr) return;
        const size_t n = std::strlen(text);
        // Positions are stored as int32_t, hence the upper limit. Texts with quotes get no index
        // because the pairing below counts quoted brackets too, while RewriteUnarySigns ignores
        // them and would jump to the wrong place. On this return whatever index was published
        // before stays in force.
        if (n < detail::kIndexFrom || n > INT32_MAX || std::memchr(text, '\'', n) != nullptr) return;
        index_.base = text;
        index_.size = n;
        // -1 remains for every position that is not a '(' and for a '(' without a partner. "(A(B)"
        // gives close[2] = 4 and leaves close[0] at -1.
        index_.close.assign(n, -1);
        std::vector<int32_t> open;
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == '(') {
                // The innermost open bracket is on top, so the next ')' belongs to it; a ')' with
                // nothing open is passed over.
                open.push_back(static_cast<int32_t>(i));
            } else if (text[i] == ')' && !open.empty()) {
                index_.close[static_cast<size_t>(open.back())] = static_cast<int32_t>(i);
                open.pop_back();
            }
        }
        // Published last, when all pairs are known.
        detail::g_parens = &index_;
    }
    // Putting the earlier pointer back lets a compile started inside another one end without
    // disturbing the outer index.
    ~ParenScope() { detail::g_parens = saved_; }
    // g_parens may point at index_ inside this object, so a copy would publish nothing of its own
    // and still reset the pointer when destroyed.
    ParenScope(const ParenScope&) = delete;
    ParenScope& operator=(const ParenScope&) = delete;

  private:
    detail::ParenIndex index_;
    const detail::ParenIndex* saved_;
};

// The '.' keeps a number such as 1.5 in one word, and bytes from 0x80 keep UTF-8 names whole. The
// cast is needed because plain char may be signed, and the 0x80 test would then fail.
bool IsWordCharExpressionCompiler(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || detail::IsDigit(c) || u == '_' || u == '.' ||
           u >= 0x80;
}
// What may follow a sign to make a negated name: letters, "_" and the bytes of UTF-8 names.
bool IsNameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

// A view's next byte is not its end, so reads past it go through At.
char At(string_view t, size_t i) {
    return i < t.size() ? t[i] : '\0';
}

// The text without parentheses that enclose all of it, trimmed.
string_view StripOuterView(string_view t) {
    t = detail::TrimView(t);
    // The first bracket has to close at the very last character. "((A+B))" loses both pairs, while
    // "(A)+(B)" stays whole because its first bracket closes at 2 and not at 6. "()" ends up
    // empty, which callers must expect.
    while (t.size() >= 2 && t[0] == '(' &&
           FindMatchingParen(t.data(), static_cast<int>(t.size())) == static_cast<int>(t.size()) - 1) {
        t = detail::TrimView(t.substr(1, t.size() - 2));
    }
    return t;
}

// After a node compiled from `t` with its text set by detail::NodeText: a node that turned out to have no
// operands gets its whole text back.
void SettleNodeText(HHExpressions_Node* node, string_view t) {
    // Short texts were stored whole to begin with, and a node with children keeps the limited
    // text, so long texts are not copied in full at each level of the tree.
    if (t.size() <= detail::kNodeTextLimit || node->nChildren > 0) return;
    // The comparison protects a text that compiling has replaced in the meantime; only the one set
    // beforehand is exchanged.
    if (node->strText == detail::NodeText(t)) node->strText = std::string(t).c_str();
}


// Returns 0 so that callers can fail with a single return statement; the error record is optional.
int FunctionDefinitionError(HHExpressions_ErrInfo* error, const std::string& word, const char* code) {
    if (error != nullptr) {
        error->strError.Format("函数定义错误: %s", word.c_str());
        error->strCode = code;
    }
    return 0;
}

// Selects the operators SplitAtLevel cuts at. The values are only tested for equality; precedence
// comes from the order of the tests in CompileExpressionView.
enum class Level { None, Or, And, Comparison, Additive, Multiplicative };

// The count of the chosen level fixes the size of the child array: "A+B-C" has additive = 2 and
// gets three children. The counting passes and SplitAtLevel therefore have to agree on what an
// operator is, and a change to one needs the same change in the other.
struct OperatorCounts {
    int orCount = 0, andCount = 0, comparisons = 0, additive = 0, multiplicative = 0;
};

// Pass A: OR, AND and comparisons at depth 0.
int CountPassA(string_view t, OperatorCounts* counts, HHExpressions_ErrInfo* error) {
    const char* s = t.data();
    size_t len = t.size();
    int depth = 0;
    bool quoted = false;
    std::string word;
    size_t wordStart = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            word.clear();
            continue;
        }
        if (quoted) continue;
        if (IsWordCharExpressionCompiler(c)) {
            if (word.empty()) wordStart = i;
            word.push_back(c);
            continue;
        }
        std::string finished;
        // Any character outside a word ends it, so `finished` is the word directly before c, or
        // empty when another such character came in between.
        finished.swap(word);
        // AND and OR count only when a space follows them. Directly before a bracket, as in "A
        // AND(B)", the word is read as a function name instead.
        if (c == ' ' && depth == 0 && !finished.empty()) {
            std::string w = Upper(finished);
            if (w == "OR") {
                ++counts->orCount;
            } else if (w == "AND") {
                ++counts->andCount;
            }
        } else if (depth == 0 && (c == '!' || c == '<' || c == '=' || c == '>')) {
            ++counts->comparisons;
            // Steps over the second character of "<=", ">=", "!=", "==" and "<>", which would
            // otherwise count as another comparison.
            if (At(t, i + 1) == '=' || At(t, i + 1) == '>') ++i;
        } else if (c == '(') {
            ++depth;
            // A word touching the bracket is a call, and its arguments are passed over whole. In
            // "MA(C,5)>1" the bracket is at 2 and match is 4, so i becomes 6 and the loop goes on
            // at '>'. The depth is taken back by hand because the loop does not visit that ')'.
            if (!finished.empty() && s[i - 1] != ' ') {
                int match = FindMatchingParen(s + i, static_cast<int>(len - i));
                if (match < 0)
                    return FunctionDefinitionError(error, finished, std::string(t.substr(wordStart)).c_str());
                i += static_cast<size_t>(match);
                --depth;
            }
        } else if (c == ')') {
            --depth;
        }
    }
    return 1;
}

// Pass B: additive and multiplicative operators, and the signs that belong to operands.
int CountPassB(string_view t, OperatorCounts* counts, HHExpressions_ErrInfo* error) {
    const char* s = t.data();
    size_t len = t.size();
    int depth = 0;
    // True at the start and after a binary operator: there a '+' or '-' is a sign, elsewhere it is
    // an operator.
    bool quoted = false, expectOperand = true;
    std::string word;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            word.clear();
            expectOperand = false;
            continue;
        }
        if (quoted) continue;
        if (IsWordCharExpressionCompiler(c)) {
            word.push_back(c);
            expectOperand = false;
            continue;
        }
        std::string finished;
        finished.swap(word);
        // A blank leaves expectOperand as it was, so in "A * -3" the '-' still counts as a sign
        // after the space.
        if (IsBlank(c)) continue;
        bool counted = false;
        if (c == '(') {
            ++depth;
            if (!finished.empty() && s[i - 1] != ' ') {
                int match = FindMatchingParen(s + i, static_cast<int>(len - i));
                if (match < 0)
                    return FunctionDefinitionError(error, finished, std::string(t.substr(i)).c_str());
                i += static_cast<size_t>(match);
                --depth;
            }
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && (c == '*' || c == '/')) {
            // Nothing stands to the left of the operator, as in "*A"; the reported text starts one
            // character earlier, if there is one, to show the place.
            if (expectOperand) return detail::SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            ++counts->multiplicative;
            counted = true;
        } else if (depth == 0 && (c == '+' || c == '-')) {
            if (expectOperand) {
                // A sign before a digit passes both tests uncounted: "2*-3" has one multiplicative
                // operator and no additive one.
                if (IsNameStart(At(t, i + 1))) {
                    word.push_back(c);  // the sign starts the name
                } else if (!detail::IsDigit(At(t, i + 1))) {
                    return detail::SyntaxError(error, t.substr(i));
                }
            } else {
                ++counts->additive;
                counted = true;
            }
        }
        // Only a counted operator leaves an operand due. A closed group or call and an accepted
        // sign clear the flag, so a '-' after ")" is a subtraction.
        expectOperand = counted;
    }
    return 1;
}

// A sign where an operand is expected and a name or a bracket follows ("-CLOSE+OPEN", "2*-MA(C,5)",
// "-(H-L)") negates that operand alone: it is written as "(-1)*" so that the usual precedence applies.
// A lone signed name or call ("-X", "-MA(C,5)") is left to the atom rule, and signed numbers stay literals.
// True with the rewritten text in `out` when there is a sign to rewrite.
bool RewriteUnarySigns(string_view t, std::string* out) {
    const size_t len = t.size();
    std::vector<size_t> signs;
    bool quoted = false, expectOperand = true, binary = false;
    int depth = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = t[i];
        if (c == '\'') {
            quoted = !quoted;
            expectOperand = false;
            continue;
        }
        if (quoted) continue;
        if (c == '(') {
            // A group at the top is passed over whole: nothing inside it is rewritten here.
            const ptrdiff_t d = depth == 0 ? detail::IndexedClose(t.data() + i) : detail::kNotIndexed;
            // The index covers the whole text but t may be a part of it, so a bracket that closes
            // beyond t is not jumped over; it is followed by depth instead, as are texts without
            // an index.
            if (d > 0 && i + static_cast<size_t>(d) < len) {
                i += static_cast<size_t>(d);
                expectOperand = false;
                continue;
            }
            ++depth;
            expectOperand = true;
            continue;
        }
        if (c == ')') {
            --depth;
            expectOperand = false;
            continue;
        }
        // Signs inside a group are left alone because the group passes through this function again
        // when it is compiled as a text of its own.
        if (depth != 0) continue;
        if (IsBlank(c)) continue;
        if (IsWordCharExpressionCompiler(c)) {
            expectOperand = false;
            continue;
        }
        if ((c == '-' || c == '+') && expectOperand) {
            char next = i + 1 < len ? t[i + 1] : '\0';
            // A sign before another sign is recorded as well: "--X" yields positions 0 and 1 and
            // becomes "(-1)*(-1)*X".
            if (IsNameStart(next) || next == '(' || next == '-' || next == '+') signs.push_back(i);
            // expectOperand stays true here, otherwise the second sign of "--X" would be taken for
            // a binary operator.
            continue;
        }
        binary = true;
        expectOperand = true;
    }
    if (signs.empty()) return false;
    // Without a binary operator there is no precedence to settle, and CompileAtom builds the
    // product for "-X" itself.
    if (signs.size() == 1 && signs[0] == 0 && !binary && t[0] == '-' && IsNameStart(At(t, 1))) return false;
    out->clear();
    // Each sign adds at most five characters, "(-1)*", so one allocation is enough.
    out->reserve(len + signs.size() * 5);
    size_t from = 0;
    for (size_t at : signs) {
        out->append(t.substr(from, at - from));
        // A '+' is simply dropped: "A*+B" becomes "A*B".
        if (t[at] == '-') out->append("(-1)*");
        from = at + 1;
    }
    out->append(t.substr(from));
    return true;
}

int CompileAtom(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node, string_view t,
                HHExpressions_ErrInfo* error);
int CompileExpressionView(originalData* input, HHExpressionsLine* line, string_view text,
                          HHExpressions_Node* node, HHExpressions_ErrInfo* error);

// Cuts the text at the operators of one level and compiles the parts into the node's children.
int SplitAtLevel(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node, string_view t,
                 Level level, int operators, HHExpressions_ErrInfo* error) {
    const char* s = t.data();
    size_t len = t.size();
    int planned = operators + 1;
    // Allocated once for all parts, so the child pointers handed to the recursive compiles stay
    // valid while the later parts are filled.
    node->AllocChildren(planned);
    int filled = 0;
    size_t partStart = 0;

    // Compiles the part from partStart to partEnd into the next child. pOperators[i] joins child i
    // to child i+1, and the last entry is kOpNone: "A+B-C" stores kOpAdd, kOpSub, kOpNone. The
    // first part that fails ends the split, with the earlier children already filled.
    auto emit = [&](size_t partEnd, uint8_t code) -> int {
        // Keeps writes inside the allocated arrays should the scan find more operators than were
        // counted.
        if (filled >= planned) return 0;
        HHExpressions_Node* child = &node->pChildren[filled];
        node->pOperators[filled] = code;
        ++filled;
        return CompileSubExpression(input, line, child, s + partStart, static_cast<int>(partEnd - partStart),
                                    error);
    };

    int depth = 0;
    bool quoted = false, expectOperand = true;
    std::string word;
    size_t wordStart = 0;
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            word.clear();
            expectOperand = false;
            continue;
        }
        if (quoted) continue;
        if (IsWordCharExpressionCompiler(c)) {
            if (word.empty()) wordStart = i;
            word.push_back(c);
            expectOperand = false;
            continue;
        }
        std::string finished;
        finished.swap(word);
        if (IsBlank(c)) {
            if (c == ' ' && depth == 0 && (level == Level::Or || level == Level::And) && !finished.empty()) {
                std::string w = Upper(finished);
                if ((level == Level::Or && w == "OR") || (level == Level::And && w == "AND")) {
                    // The part ends where the keyword begins and the next one starts at the space
                    // behind it. In "A>1 OR B>2" wordStart is 4 and i is 6, giving "A>1 " and "
                    // B>2"; CompileSubExpression trims both.
                    if (!emit(wordStart, level == Level::Or ? kOpOr : kOpAnd)) return 0;
                    partStart = i;
                }
            }
            continue;
        }
        bool counted = false;
        if (c == '(') {
            ++depth;
            // The same jump over a call as in the counting passes, so that operators among its
            // arguments do not cut the text here.
            if (!finished.empty() && s[i - 1] != ' ') {
                int match = FindMatchingParen(s + i, static_cast<int>(len - i));
                if (match < 0)
                    return FunctionDefinitionError(error, finished, std::string(t.substr(wordStart)).c_str());
                i += static_cast<size_t>(match);
                --depth;
            }
        } else if (c == ')') {
            --depth;
        } else if (depth == 0 && level == Level::Comparison && std::strchr("!<=>", c) != nullptr) {
            char next = At(t, i + 1);
            uint8_t code;
            // "=" and "==" share one code, as do "!=" and "<>", so the two spellings give equal
            // trees.
            if (next == '=') {
                code = c == '!'   ? kOpNotEqual
                       : c == '<' ? kOpLessEqual
                       : c == '=' ? kOpEqual
                                  : kOpGreaterEqual;
            } else if (next == '>') {
                code = kOpNotEqual;
            } else {
                code = c == '<' ? kOpLess : c == '=' ? kOpEqual : c == '>' ? kOpGreater : kOpNone;
            }
            size_t opEnd = (next == '=' || next == '>') ? i + 2 : i + 1;
            if (!emit(i, code)) return 0;
            partStart = opEnd;
            // Stops on the operator's last character, since the loop's ++i then moves to the first
            // character of the right operand.
            i = opEnd - 1;
            counted = true;
        } else if (depth == 0 && level == Level::Additive && (c == '*' || c == '/')) {
            // Not a cut at this level, but an operand is due after it. In "A+B*-3" the '-' is
            // thereby read as a sign and the parts are "A" and "B*-3".
            counted = true;
        } else if (depth == 0 && level == Level::Additive && (c == '+' || c == '-')) {
            if (!expectOperand && !detail::BlankOnly(t.substr(partStart, i - partStart))) {
                if (!emit(i, c == '+' ? kOpAdd : kOpSub)) return 0;
                partStart = i + 1;
                counted = true;
            } else if (expectOperand && !detail::IsDigit(At(t, i + 1))) {
                return detail::SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            }
        } else if (depth == 0 && level == Level::Multiplicative && (c == '*' || c == '/')) {
            // This level is chosen only when no additive operator was counted, so a depth-0 '+' or
            // '-' met here belongs to a number.
            if (expectOperand) return detail::SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            if (!emit(i, c == '*' ? kOpMul : kOpDiv)) return 0;
            partStart = i + 1;
            counted = true;
        } else if (depth == 0 && level == Level::Multiplicative && (c == '+' || c == '-')) {
            // Only a signed number may stand where an operand is expected.
            if (expectOperand && !detail::IsDigit(At(t, i + 1))) return detail::SyntaxError(error, t.substr(i));
            counted = !expectOperand;
        }
        expectOperand = counted;
    }
    // What follows the last operator is the final part. For "A+" it is empty, and
    // CompileSubExpression reports that as a syntax error.
    if (filled >= planned) return 0;
    HHExpressions_Node* child = &node->pChildren[filled];
    node->pOperators[filled] = kOpNone;
    ++filled;
    return CompileSubExpression(input, line, child, s + partStart, static_cast<int>(len - partStart), error);
}

}  // namespace

void SetOutputAttributeCompiler(OutputAttributeCompiler compiler) {
    g_attributeCompiler = compiler != nullptr ? compiler : CompileOutputAttributes;
}

int FindMatchingParen(const char* text, int length) {
    if (text == nullptr) return -1;
    // An indexed bracket is answered without a scan, including the answer that it has no partner.
    // The index knows the whole text, so a partner at or beyond `length` counts as not found.
    if (const ptrdiff_t d = detail::IndexedClose(text); d != detail::kNotIndexed) return d >= 0 && d < length ? static_cast<int>(d) : -1;
    int depth = 0;
    for (int i = 0; i < length && text[i] != 0; ++i) {
        if (text[i] == '(') {
            ++depth;
        } else if (text[i] == ')') {
            if (depth == 1) return i;
            --depth;
        }
    }
    return -1;
}

ZCString StripOuterParentheses(const char* text, int n) {
    // The view need not end at a terminator, while ZCString is built from a C string; the
    // std::string in between supplies the end.
    return ZCString(
        std::string(StripOuterView(string_view(text != nullptr ? text : "", detail::Bounded(text, n)))).c_str());
}

int CompileSubExpression(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node,
                         const char* text, int length, HHExpressions_ErrInfo* error) {
    const string_view received(text != nullptr ? text : "", detail::Bounded(text, length));
    const string_view body = StripOuterView(received);
    // Reached for a blank operand and for "()". The error gets the text as received, because the
    // stripped one has nothing left to show.
    if (body.empty()) {
        node->strText = "";
        return detail::SyntaxError(error, received);
    }
    // Set before compiling, since SettleNodeText afterwards compares against exactly this value
    // and needs the final number of children.
    node->strText = detail::NodeText(body);
    const int result = CompileExpressionView(input, line, body, node, error);
    SettleNodeText(node, body);
    return result;
}

int CompileExpression(originalData* input, HHExpressionsLine* line, const char* text,
                      HHExpressions_Node* node, int /*flag*/, HHExpressions_ErrInfo* error) {
    // Has to live until the compile returns, as all recursive calls below use the index it
    // publishes.
    const ParenScope parens(text);
    return CompileExpressionView(input, line, text != nullptr ? string_view(text) : string_view(), node,
                                 error);
}

namespace {

// One step of the recursion: this function counts, SplitAtLevel cuts, and CompileSubExpression
// brings each part back here until no operator is left outside brackets and CompileAtom takes
// over.
int CompileExpressionView(originalData* input, HHExpressionsLine* line, string_view text,
                          HHExpressions_Node* node, HHExpressions_ErrInfo* error) {
    detail::DepthGuard guard;
    string_view t = detail::TrimView(text);
    // Refused before any scanning or recursion, so a deeply nested text ends in an error message
    // instead of exhausting the stack.
    if (guard.TooDeep()) {
        if (error != nullptr) {
            const std::string code(t);
            error->strError.Format("表达式嵌套太深:【%s】", code.c_str());
            error->strCode = code.c_str();
        }
        return 0;
    }
    if (line != nullptr) ++line->nNodes;
    // Rewritten only when it holds a sign to rewrite; the parts below are views of what `t` shows.
    std::string rewritten;
    // t may point into `rewritten` from here on, and so do the views passed down. The string is
    // declared outside the if so that it lives until the whole subtree is compiled.
    if (RewriteUnarySigns(t, &rewritten)) t = rewritten;

    OperatorCounts counts;
    if (!CountPassA(t, &counts, error)) return 0;
    // With a logical operator or comparison present the arithmetic does not matter yet; it is
    // counted when the parts come back here.
    if (counts.orCount == 0 && counts.andCount == 0 && counts.comparisons == 0) {
        if (!CountPassB(t, &counts, error)) return 0;
    }
    // The loosest operator is cut first and so ends up nearest the root: "A>1 AND B>2 OR C"
    // becomes an OR of "A>1 AND B>2" and "C", and only the first part is then cut at AND.
    if (counts.orCount > 0) return SplitAtLevel(input, line, node, t, Level::Or, counts.orCount, error);
    if (counts.andCount > 0) return SplitAtLevel(input, line, node, t, Level::And, counts.andCount, error);
    if (counts.comparisons > 0) {
        return SplitAtLevel(input, line, node, t, Level::Comparison, counts.comparisons, error);
    }
    if (counts.additive > 0)
        return SplitAtLevel(input, line, node, t, Level::Additive, counts.additive, error);
    if (counts.multiplicative > 0) {
        return SplitAtLevel(input, line, node, t, Level::Multiplicative, counts.multiplicative, error);
    }
    return CompileAtom(input, line, node, t, error);
}

int CompileAtom(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node, string_view t,
                HHExpressions_ErrInfo* error) {
    // A signed name or call: -X is (-1) * X, so that -MA(C,5) negates the whole call.
    if (At(t, 0) == '-' && IsNameStart(At(t, 1))) {
        const string_view operand = t.substr(1);
        // The node becomes a product of the constant -1 and the operand. The operand no longer
        // begins with the sign, so compiling it does not come back to this branch for the same
        // sign.
        node->AllocChildren(2);
        node->pOperators[0] = kOpMul;
        node->pOperators[1] = kOpNone;
        detail::FillNumber(&node->pChildren[0], -1, "-1");
        node->pChildren[1].strText = detail::NodeText(operand);
        node->strName = detail::NodeText(t);
        // Counts the constant, which does not pass through CompileExpressionView; the operand is
        // counted there.
        if (line != nullptr) ++line->nNodes;
        const int result = CompileExpressionView(input, line, operand, &node->pChildren[1], error);
        SettleNodeText(&node->pChildren[1], operand);
        return result;
    }
    if (At(t, 0) == '+' && IsNameStart(At(t, 1))) {
        const string_view operand = t.substr(1);
        node->strText = detail::NodeText(operand);
        const int result = CompileExpressionView(input, line, operand, node, error);
        SettleNodeText(node, operand);
        return result;
    }

    // A function call: its argument text is handed on as it stands in `t`.
    size_t paren = t.find('(');
    if (paren != string_view::npos && paren > 0) {
        std::string name = Trim(t.data(), paren);
        if (name.find_first_of(" \t\r\n+-*/()[]") == std::string::npos) {
            // A blank between name and bracket, as in "MA (C,5)", is refused and not read as a
            // call.
            if (t[paren - 1] == ' ') return detail::SyntaxError(error, t);
            int match = FindMatchingParen(t.data() + paren, static_cast<int>(t.size() - paren));
            if (match < 0) return FunctionDefinitionError(error, name, std::string(t.substr(paren)).c_str());
            // The argument text includes both brackets, hence match + 1: for "MA(C,5)" match is 4
            // and the length 5. The text goes on behind it, so the length marks its end.
            int result =
                CheckFunctionCall(input, line, name.c_str(), t.data() + paren, match + 1, node, error);
            if (result > 0) return 1;  // anything after the closing parenthesis is ignored
            // A refused call (-1) gets the whole atom as its offending code; a plain 0 keeps the
            // code already recorded. Both leave as 0, because the callers test with "!" and would
            // take -1 for success.
            if (result < 0 && error != nullptr) error->strCode = std::string(t).c_str();
            return 0;
        }
    }

    // An atom of its own: compiled from a copy, which a text reads to its end.
    const std::string atom(t);
    const char* s = atom.c_str();
    size_t len = atom.size();

    // A quoted reference.
    if (s[0] == '"') {
        // A '$' marks a data reference. Other quoted texts go to CheckFunctionCall, with the whole
        // text serving as both name and arguments.
        int result = std::strchr(s + 1, '$') != nullptr
                         ? CompileDataReference(line, s, static_cast<int>(len), node, error)
                         : CheckFunctionCall(input, line, s, s, static_cast<int>(len), node, error);
        if (result > 0) return 1;
        if (result < 0 && error != nullptr) error->strCode = s;
        return 0;
    }

    bool quoted = false;
    bool leadingDigit = detail::IsDigit(s[0]);
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        // Outside quotes an atom is a single token, so a blank, comma or '=' left over at this
        // point means two operands without an operator or a stray separator.
        if (c == ',' || IsBlank(c) || c == '=') return detail::SyntaxError(error, s);
        // Refuses "5A" and also "1E5": exponents are not accepted, although strtod below would
        // read them.
        if (leadingDigit && IsNameStart(c)) return detail::SyntaxError(error, s);
    }

    if (detail::IsDigit(s[0]) || ((s[0] == '+' || s[0] == '-') && detail::IsDigit(s[1]))) {
        detail::FillNumber(node, std::strtod(s, nullptr), nullptr);
        return 1;
    }
    if (s[0] == '\'') {
        node->nKind = HHExpressions_Node::kText;
        node->nResultType = HHExpressions_Node::kResultText;
        // Drops the first and last character: "'AB'" has length 4 and yields "AB". The length test
        // keeps a lone quote from underflowing len - 2.
        std::string value = len >= 2 ? atom.substr(1, len - 2) : std::string();
        node->strTextValue = value.c_str();
        return 1;
    }

    // A name: data name, bare-word key, display attribute, or left open for the emitter.
    node->nKind = HHExpressions_Node::kUnresolved;
    node->nResultType = HHExpressions_Node::kResultNone;
    if (FindDataField(s, input) != nullptr) {
        node->nKind = HHExpressions_Node::kDataField;
        node->nID = 0;
    } else if (const HHExpressionsKey* key = FindKeyByName(s, false)) {
        node->nID = key->nID;
        switch (key->cKeyType) {
            case 1:
                node->nKind = HHExpressions_Node::kKeywordConstant;
                node->nResultType = HHExpressions_Node::kResultNumber;
                node->dValue =
                    key->lDefault == kDrawNullDefault ? kInvalidValue : static_cast<double>(key->lDefault);
                break;
            case 2:
                node->nKind = HHExpressions_Node::kText;
                node->nResultType = HHExpressions_Node::kResultText;
                break;
            case 3:
                node->nKind = HHExpressions_Node::kSpecialValue;
                node->nResultType = HHExpressions_Node::kResultSpecial;
                break;
            default:
                node->nKind = HHExpressions_Node::kDataField;
                break;
        }
    } else if (const HHExpressionsKey* bare = FindKeyByName(s, true); bare != nullptr && bare->cArgs == 0) {
        // DATE, YEAR, BARPOS ... written without parentheses: a call without arguments.
        node->nKind = HHExpressions_Node::kCall;
        node->nID = bare->nID;
        node->strName = bare->strName;
        return 1;
    } else if (bare != nullptr && bare->cArgs >= 1) {
        // No variable takes a function's name: a bare MA or ISLASTBAR lacks its arguments.
        if (error != nullptr) {
            error->strError.Format("函数 %s 应该有 %d 个参数!", s, static_cast<int>(bare->cArgs));
            error->strCode = s;
        }
        return 0;
    } else if (g_attributeCompiler != nullptr && IsExactAttributeWord(s)) {
        // A refusal only means the name is no attribute; its message must not outlive the probe.
        // The emitter binds the name to a variable of that name first (SHIFTX, COLORDIFF ...).
        HHExpressions_ErrInfo scratchError;
        // The probe fills a node of its own, so a refusal leaves the real one unresolved; on
        // acceptance just these four fields are carried over.
        HHExpressions_Node scratch;
        if (g_attributeCompiler(s, nullptr, &scratch, &scratchError) > 0) {
            node->nID = scratch.nID;
            node->nKind = scratch.nKind;
            node->nResultType = scratch.nResultType;
            node->dValue = scratch.dValue;
        }
    }
    // Keeps the name as written for data fields, keys, attributes and unresolved names alike,
    // which the emitter needs to bind a variable.
    node->strName = s;
    return 1;
}

}  // namespace

}  // namespace formula
