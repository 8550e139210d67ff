// The expression compiler: one expression text to a node tree, split at the operators of the lowest
// precedence present and compiled again part by part, on views of the text (no copies) with bounded
// depth; atoms are numbers, texts, data names, variables and function calls.
// Sections: text views, the parenthesis index and errors; operator counting passes and unary signs;
// SplitAtLevel; entry points (CompileExpression, CompileSubExpression); atoms (CompileAtom, data
// references, CheckFunctionCall); IF statements and their branches; variable and name lookups.
#include "formula/ExpressionCompiler.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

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

constexpr int32_t kAnyArgumentsId = HHKeyId(0x80002000u);
constexpr int64_t kDrawNullDefault = 9999999999999;

OutputAttributeCompiler g_attributeCompiler = CompileOutputAttributes;
thread_local int g_depth = 0;

// Where each parenthesis of a long expression closes, found once: each level of a deeply nested call
// would otherwise read all that it encloses again. Only for a text without quotes, where every scan
// pairs parentheses the same way.
struct ParenIndex {
    const char* base = nullptr;
    size_t size = 0;
    std::vector<int32_t> close;  // per byte: for a '(' the offset of its ')', else -1
};
thread_local const ParenIndex* g_parens = nullptr;
constexpr size_t kIndexFrom = 16 * 1024;
constexpr ptrdiff_t kNotIndexed = -2;

// The distance from the '(' at `p` to its ')': -1 when it has none, kNotIndexed when `p` is not in the
// indexed text.
ptrdiff_t IndexedClose(const char* p) {
    const ParenIndex* x = g_parens;
    if (x == nullptr || p < x->base || p >= x->base + x->size || *p != '(') return kNotIndexed;
    const int32_t c = x->close[static_cast<size_t>(p - x->base)];
    return c < 0 ? -1 : c - (p - x->base);
}

class ParenScope {
  public:
    explicit ParenScope(const char* text) : saved_(g_parens) {
        if (text == nullptr) return;
        const size_t n = std::strlen(text);
        if (n < kIndexFrom || n > INT32_MAX || std::memchr(text, '\'', n) != nullptr) return;
        index_.base = text;
        index_.size = n;
        index_.close.assign(n, -1);
        std::vector<int32_t> open;
        for (size_t i = 0; i < n; ++i) {
            if (text[i] == '(') {
                open.push_back(static_cast<int32_t>(i));
            } else if (text[i] == ')' && !open.empty()) {
                index_.close[static_cast<size_t>(open.back())] = static_cast<int32_t>(i);
                open.pop_back();
            }
        }
        g_parens = &index_;
    }
    ~ParenScope() { g_parens = saved_; }
    ParenScope(const ParenScope&) = delete;
    ParenScope& operator=(const ParenScope&) = delete;

  private:
    ParenIndex index_;
    const ParenIndex* saved_;
};

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
bool IsWordCharExpressionCompiler(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || IsDigit(c) || u == '_' || u == '.' ||
           u >= 0x80;
}
// What may follow a sign to make a negated name: letters, "_" and the bytes of UTF-8 names.
bool IsNameStart(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || u == '_' || u >= 0x80;
}

size_t Bounded(const char* text, int length) {
    return text != nullptr && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
}

// Every level of an expression works on a view of the text of the level above: nothing is copied
// on the way down, so that time and memory follow the length of the text, not its length times its
// depth. A view's next byte is not its end, so reads past it go through At.
using std::string_view;

char At(string_view t, size_t i) {
    return i < t.size() ? t[i] : '\0';
}

string_view TrimView(string_view t) {
    size_t begin = 0, end = t.size();
    while (begin < end && IsBlank(t[begin])) ++begin;
    while (end > begin && IsBlank(t[end - 1])) --end;
    return t.substr(begin, end - begin);
}

// The text without parentheses that enclose all of it, trimmed.
string_view StripOuterView(string_view t) {
    t = TrimView(t);
    while (t.size() >= 2 && t[0] == '(' &&
           FindMatchingParen(t.data(), static_cast<int>(t.size())) == static_cast<int>(t.size()) - 1) {
        t = TrimView(t.substr(1, t.size() - 2));
    }
    return t;
}

// What a node with operands keeps of its text (for messages): a long one is cut after this many
// bytes, on a character boundary, and marked with "…". A node without operands keeps all of it:
// equal leaves are told by their texts.
constexpr size_t kNodeTextLimit = 200;

ZCString NodeText(string_view t) {
    if (t.size() <= kNodeTextLimit) return ZCString(std::string(t).c_str());
    size_t cut = kNodeTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    return ZCString((std::string(t.substr(0, cut)) + "…").c_str());
}

// After a node compiled from `t` with its text set by NodeText: a node that turned out to have no
// operands gets its whole text back.
void SettleNodeText(HHExpressions_Node* node, string_view t) {
    if (t.size() <= kNodeTextLimit || node->nChildren > 0) return;
    if (node->strText == NodeText(t)) node->strText = std::string(t).c_str();
}

int SyntaxError(HHExpressions_ErrInfo* error, const char* quoted) {
    if (error != nullptr) {
        error->strError.Format("语法错误:【%s】", quoted);
        error->strCode = quoted;
    }
    return 0;
}

// The rest of a view from the offending place on.
int SyntaxError(HHExpressions_ErrInfo* error, std::string_view quoted) {
    return SyntaxError(error, std::string(quoted).c_str());
}

int FunctionDefinitionError(HHExpressions_ErrInfo* error, const std::string& word, const char* code) {
    if (error != nullptr) {
        error->strError.Format("函数定义错误: %s", word.c_str());
        error->strCode = code;
    }
    return 0;
}

// Keeps the recursion of nested sub-expressions bounded.
class DepthGuard {
  public:
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
    bool TooDeep() const { return g_depth > kMaxExpressionDepth; }
};

enum class Level { None, Or, And, Comparison, Additive, Multiplicative };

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
        finished.swap(word);
        if (c == ' ' && depth == 0 && !finished.empty()) {
            std::string w = Upper(finished);
            if (w == "OR") {
                ++counts->orCount;
            } else if (w == "AND") {
                ++counts->andCount;
            }
        } else if (depth == 0 && (c == '!' || c == '<' || c == '=' || c == '>')) {
            ++counts->comparisons;
            if (At(t, i + 1) == '=' || At(t, i + 1) == '>') ++i;
        } else if (c == '(') {
            ++depth;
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
            if (expectOperand) return SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            ++counts->multiplicative;
            counted = true;
        } else if (depth == 0 && (c == '+' || c == '-')) {
            if (expectOperand) {
                if (IsNameStart(At(t, i + 1))) {
                    word.push_back(c);  // the sign starts the name
                } else if (!IsDigit(At(t, i + 1))) {
                    return SyntaxError(error, t.substr(i));
                }
            } else {
                ++counts->additive;
                counted = true;
            }
        }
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
            const ptrdiff_t d = depth == 0 ? IndexedClose(t.data() + i) : kNotIndexed;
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
        if (depth != 0) continue;
        if (IsBlank(c)) continue;
        if (IsWordCharExpressionCompiler(c)) {
            expectOperand = false;
            continue;
        }
        if ((c == '-' || c == '+') && expectOperand) {
            char next = i + 1 < len ? t[i + 1] : '\0';
            if (IsNameStart(next) || next == '(' || next == '-' || next == '+') signs.push_back(i);
            continue;
        }
        binary = true;
        expectOperand = true;
    }
    if (signs.empty()) return false;
    if (signs.size() == 1 && signs[0] == 0 && !binary && t[0] == '-' && IsNameStart(At(t, 1))) return false;
    out->clear();
    out->reserve(len + signs.size() * 5);
    size_t from = 0;
    for (size_t at : signs) {
        out->append(t.substr(from, at - from));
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

bool BlankOnly(string_view t) {
    return TrimView(t).empty();
}

// Cuts the text at the operators of one level and compiles the parts into the node's children.
int SplitAtLevel(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node, string_view t,
                 Level level, int operators, HHExpressions_ErrInfo* error) {
    const char* s = t.data();
    size_t len = t.size();
    int planned = operators + 1;
    node->AllocChildren(planned);
    int filled = 0;
    size_t partStart = 0;

    auto emit = [&](size_t partEnd, uint8_t code) -> int {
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
                    if (!emit(wordStart, level == Level::Or ? kOpOr : kOpAnd)) return 0;
                    partStart = i;
                }
            }
            continue;
        }
        bool counted = false;
        if (c == '(') {
            ++depth;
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
            i = opEnd - 1;
            counted = true;
        } else if (depth == 0 && level == Level::Additive && (c == '*' || c == '/')) {
            counted = true;
        } else if (depth == 0 && level == Level::Additive && (c == '+' || c == '-')) {
            if (!expectOperand && !BlankOnly(t.substr(partStart, i - partStart))) {
                if (!emit(i, c == '+' ? kOpAdd : kOpSub)) return 0;
                partStart = i + 1;
                counted = true;
            } else if (expectOperand && !IsDigit(At(t, i + 1))) {
                return SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            }
        } else if (depth == 0 && level == Level::Multiplicative && (c == '*' || c == '/')) {
            if (expectOperand) return SyntaxError(error, t.substr(i > 0 ? i - 1 : 0));
            if (!emit(i, c == '*' ? kOpMul : kOpDiv)) return 0;
            partStart = i + 1;
            counted = true;
        } else if (depth == 0 && level == Level::Multiplicative && (c == '+' || c == '-')) {
            // Only a signed number may stand where an operand is expected.
            if (expectOperand && !IsDigit(At(t, i + 1))) return SyntaxError(error, t.substr(i));
            counted = !expectOperand;
        }
        expectOperand = counted;
    }
    if (filled >= planned) return 0;
    HHExpressions_Node* child = &node->pChildren[filled];
    node->pOperators[filled] = kOpNone;
    ++filled;
    return CompileSubExpression(input, line, child, s + partStart, static_cast<int>(len - partStart), error);
}

void FillNumber(HHExpressions_Node* node, double value, const char* text) {
    node->nKind = HHExpressions_Node::kNumber;
    node->nResultType = HHExpressions_Node::kResultNumber;
    node->dValue = value;
    if (text != nullptr) node->strText = text;
}

void FillQuotedReferenceChildren(HHExpressions_Node* node, const std::string& name) {
    std::string rest = name.size() > 1 ? name.substr(1) : std::string();
    size_t dot = rest.find('.');
    size_t hash = rest.find('#');
    std::string code;
    if (dot != std::string::npos) {
        code = "'" + rest.substr(0, dot) + "'";
    } else if (hash != std::string::npos) {
        code = "'" + rest.substr(0, hash) + "'";
    } else {
        code = "'" + rest;
    }
    HHExpressions_Node* c = node->pChildren.get();
    c[0].nKind = HHExpressions_Node::kText;
    c[0].strText = code.c_str();
    c[0].strTextValue = code.c_str();

    int period = -1, multiple = 0;
    PeriodNameToCode(name.c_str(), &period, &multiple);
    FillNumber(&c[1], period, name.c_str());
    FillNumber(&c[2], multiple, name.c_str());

    std::string field;
    if (dot != std::string::npos) {
        field = rest.substr(dot + 1);
        size_t cut = field.find('#');
        if (cut != std::string::npos) field.resize(cut);
        if (!field.empty() && field.back() == '"') field.pop_back();
    }
    c[3].nKind = HHExpressions_Node::kText;
    c[3].strText = field.c_str();
    c[3].strTextValue = field.c_str();
}

}  // namespace

void SetOutputAttributeCompiler(OutputAttributeCompiler compiler) {
    g_attributeCompiler = compiler != nullptr ? compiler : CompileOutputAttributes;
}

int FindMatchingParen(const char* text, int length) {
    if (text == nullptr) return -1;
    if (const ptrdiff_t d = IndexedClose(text); d != kNotIndexed) return d >= 0 && d < length ? static_cast<int>(d) : -1;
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
    return ZCString(
        std::string(StripOuterView(string_view(text != nullptr ? text : "", Bounded(text, n)))).c_str());
}

int CompileSubExpression(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node,
                         const char* text, int length, HHExpressions_ErrInfo* error) {
    const string_view received(text != nullptr ? text : "", Bounded(text, length));
    const string_view body = StripOuterView(received);
    if (body.empty()) {
        node->strText = "";
        return SyntaxError(error, received);
    }
    node->strText = NodeText(body);
    const int result = CompileExpressionView(input, line, body, node, error);
    SettleNodeText(node, body);
    return result;
}

int CompileExpression(originalData* input, HHExpressionsLine* line, const char* text,
                      HHExpressions_Node* node, int /*flag*/, HHExpressions_ErrInfo* error) {
    const ParenScope parens(text);
    return CompileExpressionView(input, line, text != nullptr ? string_view(text) : string_view(), node,
                                 error);
}

namespace {

int CompileExpressionView(originalData* input, HHExpressionsLine* line, string_view text,
                          HHExpressions_Node* node, HHExpressions_ErrInfo* error) {
    DepthGuard guard;
    string_view t = TrimView(text);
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
    if (RewriteUnarySigns(t, &rewritten)) t = rewritten;

    OperatorCounts counts;
    if (!CountPassA(t, &counts, error)) return 0;
    if (counts.orCount == 0 && counts.andCount == 0 && counts.comparisons == 0) {
        if (!CountPassB(t, &counts, error)) return 0;
    }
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
        node->AllocChildren(2);
        node->pOperators[0] = kOpMul;
        node->pOperators[1] = kOpNone;
        FillNumber(&node->pChildren[0], -1, "-1");
        node->pChildren[1].strText = NodeText(operand);
        node->strName = NodeText(t);
        if (line != nullptr) ++line->nNodes;
        const int result = CompileExpressionView(input, line, operand, &node->pChildren[1], error);
        SettleNodeText(&node->pChildren[1], operand);
        return result;
    }
    if (At(t, 0) == '+' && IsNameStart(At(t, 1))) {
        const string_view operand = t.substr(1);
        node->strText = NodeText(operand);
        const int result = CompileExpressionView(input, line, operand, node, error);
        SettleNodeText(node, operand);
        return result;
    }

    // A function call: its argument text is handed on as it stands in `t`.
    size_t paren = t.find('(');
    if (paren != string_view::npos && paren > 0) {
        std::string name = Trim(t.data(), paren);
        if (name.find_first_of(" \t\r\n+-*/()[]") == std::string::npos) {
            if (t[paren - 1] == ' ') return SyntaxError(error, t);
            int match = FindMatchingParen(t.data() + paren, static_cast<int>(t.size() - paren));
            if (match < 0) return FunctionDefinitionError(error, name, std::string(t.substr(paren)).c_str());
            int result =
                CheckFunctionCall(input, line, name.c_str(), t.data() + paren, match + 1, node, error);
            if (result > 0) return 1;  // anything after the closing parenthesis is ignored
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
        int result = std::strchr(s + 1, '$') != nullptr
                         ? CompileDataReference(line, s, static_cast<int>(len), node, error)
                         : CheckFunctionCall(input, line, s, s, static_cast<int>(len), node, error);
        if (result > 0) return 1;
        if (result < 0 && error != nullptr) error->strCode = s;
        return 0;
    }

    bool quoted = false;
    bool leadingDigit = IsDigit(s[0]);
    for (size_t i = 0; i < len; ++i) {
        char c = s[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == ',' || IsBlank(c) || c == '=') return SyntaxError(error, s);
        if (leadingDigit && IsNameStart(c)) return SyntaxError(error, s);
    }

    if (IsDigit(s[0]) || ((s[0] == '+' || s[0] == '-') && IsDigit(s[1]))) {
        FillNumber(node, std::strtod(s, nullptr), nullptr);
        return 1;
    }
    if (s[0] == '\'') {
        node->nKind = HHExpressions_Node::kText;
        node->nResultType = HHExpressions_Node::kResultText;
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
        HHExpressions_Node scratch;
        if (g_attributeCompiler(s, nullptr, &scratch, &scratchError) > 0) {
            node->nID = scratch.nID;
            node->nKind = scratch.nKind;
            node->nResultType = scratch.nResultType;
            node->dValue = scratch.dValue;
        }
    }
    node->strName = s;
    return 1;
}

}  // namespace

int CompileDataReference(HHExpressionsLine* line, const char* text, int length, HHExpressions_Node* node,
                         HHExpressions_ErrInfo* error) {
    node->nKind = HHExpressions_Node::kCall;
    node->nID = kDataReferenceId;
    node->AllocChildren(4);
    if (line != nullptr) line->nNodes += 4;

    std::string t(text != nullptr ? text : "", Bounded(text, length));
    size_t dollar = t.find('$');
    if (dollar == std::string::npos) {
        if (error != nullptr) {
            error->strError = "必须指明引用什么数据, 例如: \"SZ000001$CLOSE\"";
            error->strCode = t.c_str();
        }
        return 0;
    }
    std::string code = dollar > 0 ? t.substr(1, dollar - 1) : std::string();
    if (size_t cut = code.find('#'); cut != std::string::npos) code.resize(cut);
    code = Trim(code);
    HHExpressions_Node* c = node->pChildren.get();
    c[0].nKind = HHExpressions_Node::kText;
    c[0].strText = code.c_str();
    c[0].strTextValue = code.c_str();

    // Every field is accepted: the evaluator reads the reference's full text.
    std::string field = t.substr(dollar + 1);
    if (!field.empty()) field.pop_back();
    field = Upper(field);
    if (size_t cut = field.find('#'); cut != std::string::npos) field.resize(cut);
    int fieldIndex = 0;
    if (fieldIndex == -1) {
        if (error != nullptr) {
            error->strError =
                "引用数据必须是下列之一: CLOSE, OPEN, HIGH, LOW, VOL, AMOUNT, BUYVOL, SELLVOL, ADVANCE, "
                "DECLINE, "
                "OPENINT, CAPITAL, SYL, SJL";
            error->strCode = t.c_str();
        }
        return 0;
    }
    FillNumber(&c[3], fieldIndex, t.c_str());

    size_t hash = t.find('#');
    if (hash != std::string::npos && hash >= 1) {
        int period = -1, multiple = 0;
        PeriodNameToCode(Upper(t).c_str(), &period, &multiple);
        FillNumber(&c[1], period, t.c_str());
        FillNumber(&c[2], multiple, t.c_str());
    } else {
        FillNumber(&c[1], -1, nullptr);
        FillNumber(&c[2], 0, nullptr);
    }
    return 1;
}

int CheckFunctionCall(originalData* input, HHExpressionsLine* line, const char* name, const char* args,
                      int argLength, HHExpressions_Node* node, HHExpressions_ErrInfo* error) {
    if (name == nullptr) name = "";
    // A view of the caller's text: argument texts are compiled where they stand.
    const string_view a(args != nullptr ? args : "", Bounded(args, argLength));
    node->nKind = HHExpressions_Node::kCall;
    node->strName = name;
    const HHExpressionsKey* key = FindKeyByName(name, true);
    if (key != nullptr) node->nID = key->nID;
    bool quotedReference = key == nullptr && name[0] == '"';
    if (key == nullptr && !quotedReference) {
        if (error != nullptr) {
            error->strError.Format("函数“%s”没有定义!", name);
            if (name[0] == '\r') error->strError += "函数名前不应该有回车字符'\\r'!";
            error->strCode = (std::string(name) + std::string(a)).c_str();
        }
        return 0;
    }
    int leading = 0;
    if (quotedReference) {
        node->nID = kQuotedReferenceId;
        leading = 4;
    }

    bool hasArgs = false;
    for (size_t i = 1; i + 1 < a.size() && !hasArgs; ++i) hasArgs = a[i] != ' ';

    // The argument list proper: inside the parentheses when there are any.
    size_t first = 0, last = a.size();
    if (!a.empty() && a[0] == '(') {
        first = 1;
        if (last > first && a[last - 1] == ')') --last;
    }
    int count = 0;
    if (hasArgs) {
        int depth = 0;
        bool quoted = false;
        for (size_t i = first; i < last; ++i) {
            char c = a[i];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                const ptrdiff_t d = depth == 0 ? IndexedClose(a.data() + i) : kNotIndexed;
                if (d > 0 && i + static_cast<size_t>(d) < last)
                    i += static_cast<size_t>(d);  // no comma inside counts
                else
                    ++depth;
            } else if (!quoted && c == ')') {
                --depth;
            } else if (!quoted && depth == 0 && c == ',') {
                ++count;
            }
        }
        if (!a.empty() && a[0] == '(') ++count;
    }

    int total = count + leading + (hasArgs ? node->nExtraChildren : 0);
    if (total > 0) node->AllocChildren(total);
    if (quotedReference) FillQuotedReferenceChildren(node, name);

    if (!hasArgs) {
        if (key != nullptr && key->cArgs >= 1) {
            if (error != nullptr)
                error->strError.Format("函数 %s 应该有 %d 个参数!", name, static_cast<int>(key->cArgs));
            return -1;
        }
        return 1;
    }

    if (line != nullptr) line->nNodes += quotedReference ? total : node->nExtraChildren + 1;

    int depth = 0;
    bool quoted = false;
    size_t argStart = first;
    int index = 0;
    for (size_t i = first; i <= last && index < count; ++i) {
        bool end = i == last;
        if (!end) {
            char c = a[i];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                const ptrdiff_t d = depth == 0 ? IndexedClose(a.data() + i) : kNotIndexed;
                if (d > 0 && i + static_cast<size_t>(d) < last)
                    i += static_cast<size_t>(d);
                else
                    ++depth;
            } else if (!quoted && c == ')') {
                --depth;
            }
            end = !quoted && depth == 0 && c == ',';
        }
        if (!end) continue;
        bool lastArgument = index == count - 1;
        if (lastArgument && BlankOnly(a.substr(argStart, i - argStart))) {
            if (error != nullptr) error->strError.Format("函数“%s”语法错误!", name);
            return -1;
        }
        HHExpressions_Node* child = &node->pChildren[leading + index];
        child->nKind = HHExpressions_Node::kArgument;
        if (!CompileSubExpression(input, line, child, a.data() + argStart, static_cast<int>(i - argStart),
                                  error)) {
            return 0;
        }
        ++index;
        argStart = i + 1;
    }

    node->strText = NodeText(a);
    if (line != nullptr) line->nPluginID = key != nullptr && key->pCalc != nullptr ? key->nID : 0;
    if (node->nID == kQuotedReferenceId || node->nID == kAnyArgumentsId || key == nullptr || key->cArgs == -1)
        return 1;
    if (count != key->cArgs) {
        if (error != nullptr)
            error->strError.Format("函数 %s 应该有 %d 个参数!", name, static_cast<int>(key->cArgs));
        return -1;
    }
    return 1;
}

namespace {

bool IsKeywordEdge(char c) {
    return c == 0 || IsBlank(c) || c == ';' || c == '{' || c == '}';
}

// The END that closes an IF statement: the last free-standing END outside quoted texts. The
// splitter cuts every IF statement right after its END.
const char* FindClosingEnd(const char* text) {
    const char* found = nullptr;
    bool quoted = false;
    for (const char* p = text; *p != 0; ++p) {
        if (*p == '\'') quoted = !quoted;
        if (quoted || std::strncmp(p, "END", 3) != 0) continue;
        if ((p == text || IsKeywordEdge(p[-1])) && IsKeywordEdge(p[3])) found = p;
    }
    return found;
}

// A branch that opens a brace block it does not close.
bool UnclosedBrace(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && IsBlank(*p)) ++p;
    if (p >= end || *p != '{') return false;
    int depth = 0;
    for (; p < end; ++p) {
        if (*p == '{') ++depth;
        if (*p == '}' && --depth == 0) return false;
    }
    return true;
}

// Prepares one branch of an IF statement and splits it into lines.
int SplitBranch(const SplitContext& context, const char* start, int length, bool shortBranch,
                std::unique_ptr<HHExpressionsLine[]>* lines, int32_t* lineCount) {
    std::unique_ptr<char[]> extracted(ExtractBranchText(start, length));
    std::string branch(extracted.get());
    size_t minimum = shortBranch ? 1 : 2;
    if (branch.size() >= minimum && branch.back() != ';') {
        // A blank left by a removed brace takes the terminator; any other last character stays.
        if (IsBlank(branch.back())) {
            branch.back() = ';';
        } else {
            branch.push_back(';');
        }
    }
    int count = CountSemicolons(branch.c_str());
    *lineCount = 0;
    if (count <= 0) return 1;
    *lines = std::make_unique<HHExpressionsLine[]>(static_cast<size_t>(count));
    std::unique_ptr<char[]> buffer(new char[branch.size() + 1]);
    std::memcpy(buffer.get(), branch.c_str(), branch.size() + 1);
    int stored = count;
    int result = SplitStatements(context, buffer.get(), lines->get(), &stored);
    *lineCount = stored;
    return result;
}

}  // namespace

int CompileIfStatement(const SplitContext& context, HHExpressionsLine* line, const char* text,
                       HHExpressions_Node* node) {
    HHExpressions_ErrInfo* error = context.error;
    std::string t(text != nullptr ? text : "");
    // Branches may hold IF statements of their own.
    DepthGuard guard;
    if (guard.TooDeep()) {
        if (error != nullptr) {
            error->strError.Format("表达式嵌套太深:【%s】", t.c_str());
            error->strCode = t.c_str();
        }
        return 0;
    }
    node->nID = 40;
    node->AllocChildren(1);

    const char* base = t.c_str();
    const char* ifPos = std::strstr(base, "IF");
    const char* thenPos = ifPos != nullptr ? FindControlKeyword(ifPos, "THEN", ' ', true) : nullptr;
    if (thenPos == nullptr) {
        if (error != nullptr) {
            error->strError = "缺少关键字“THEN”";
            error->strCode = base;
        }
        return 0;
    }
    const char* elsePos = FindControlKeyword(thenPos + 4, "ELSE", ' ', true);

    const char* condStart = ifPos + 3 <= thenPos ? ifPos + 3 : thenPos;
    std::string condition = Trim(condStart, static_cast<size_t>(thenPos - condStart));
    HHExpressions_Node* child = &node->pChildren[0];
    if (condition.empty()) {
        child->strText = "";
        return SyntaxError(error, base);
    }
    // Unwrapped like any operand, so that IF (A>B) THEN compiles the comparison.
    if (!CompileSubExpression(context.input, line, child, condition.c_str(),
                              static_cast<int>(condition.size()), error)) {
        return 0;
    }

    // A branch runs up to the statement's END (or ELSE), every statement in it: stopping at the
    // first statement would drop the rest without a word.
    const char* endPos = FindClosingEnd(thenPos + 4);
    const char* thenStart = thenPos + 4;
    const char* thenStop = elsePos != nullptr ? elsePos - 1 : endPos;
    if (thenStop == nullptr) {
        int length = FindStatementEnd(thenStart);
        thenStop = length < 0 ? nullptr : thenStart + length;
    }
    if (thenStop == nullptr || (elsePos == nullptr && UnclosedBrace(thenStart, thenStop))) {
        if (error != nullptr) {
            error->strError = "缺少关键字“END”";
            error->strCode = base;
        }
        return 0;
    }
    int thenLength = thenStop > thenStart ? static_cast<int>(thenStop - thenStart) : 0;
    if (!SplitBranch(context, thenStart, thenLength, false, &node->pFirstLines, &node->nFirstLines)) return 0;
    if (elsePos == nullptr) return 1;

    const char* elseStart = elsePos + 4;
    const char* elseStop = endPos != nullptr && endPos > elseStart ? endPos : nullptr;
    if (elseStop == nullptr) {
        int length = FindStatementEnd(elseStart);
        elseStop = length < 0 ? nullptr : elseStart + length;
    }
    if (elseStop == nullptr || UnclosedBrace(elseStart, elseStop)) {
        if (error != nullptr) {
            error->strError = "缺少关键字“END”";
            error->strCode = base;
        }
        return 0;
    }
    return SplitBranch(context, elseStart, static_cast<int>(elseStop - elseStart), true, &node->pSecondLines,
                       &node->nSecondLines);
}

HHExpressions_Variable* FindVariableByName(ZCString& name, HHExpressions_Variable* variables, int count) {
    name.MakeUpper();
    const char* n = name.GetBuffer();
    std::string internalMa;
    if (std::strncmp(n, "MA", 2) == 0) {
        bool digits = true;
        for (const char* p = n + 2; *p != 0; ++p) digits = digits && IsDigit(*p);
        if (digits) internalMa = std::string("\x1D%MA\x1D") + (n + 2);
    }
    for (int i = 0; variables != nullptr && i < count; ++i) {
        HHExpressions_Variable& v = variables[i];
        if (v.strName == n || (!internalMa.empty() && v.strName == internalMa.c_str())) {
            v.nID = i;
            return &v;
        }
    }
    return nullptr;
}

int CheckNameDefined(const originalData* input, const char* name, const char* code,
                     HHExpressions_ErrInfo* error) {
    if (name == nullptr || *name == 0 || FindDataField(name, input) != nullptr) return 1;
    if (error != nullptr) {
        error->strError.Format("变量 %s 没有定义!", name);
        error->strCode = code != nullptr ? code : "";
    }
    return 0;
}

void SplitCallText(const char* text, char* name, int nameCapacity, char* args, int argCapacity) {
    if (name != nullptr && nameCapacity > 0) name[0] = 0;
    if (args != nullptr && argCapacity > 0) args[0] = 0;
    if (text == nullptr || name == nullptr || args == nullptr || nameCapacity <= 0 || argCapacity <= 0)
        return;
    const char* paren = std::strchr(text, '(');
    if (paren == nullptr) {
        size_t length = std::strlen(text);
        if (length < static_cast<size_t>(nameCapacity)) std::memcpy(name, text, length + 1);
        return;
    }
    size_t position = static_cast<size_t>(paren - text);
    if (position >= static_cast<size_t>(nameCapacity - 1)) return;
    std::memcpy(name, text, position);
    name[position] = 0;
    ZCString rest = StripOuterParentheses(paren, static_cast<int>(std::strlen(paren)));
    if (rest.GetLength() < argCapacity - 1)
        std::memcpy(args, rest.GetBuffer(), static_cast<size_t>(rest.GetLength()) + 1);
}

}  // namespace formula
