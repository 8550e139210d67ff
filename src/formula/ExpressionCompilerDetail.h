// What the expression compiler's two files share: the text views and their bounds, the parenthesis
// index of a long text, the depth guard and the number nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formula/ExpressionCompiler.h"
#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/HHExpressions_ErrInfo.h"
#include "formula/HHExpressions_Node.h"
#include "formula/ZCString.h"

namespace formula::detail {

inline constexpr int32_t kAnyArgumentsId = HHKeyId(0x80002000u);

// The nesting of the sub-expressions being compiled on this thread.
inline thread_local int g_depth = 0;

// Where each parenthesis of a long expression closes, found once: each level of a deeply nested call
// would otherwise read all that it encloses again. Only for a text without quotes, where every scan
// pairs parentheses the same way.
struct ParenIndex {
    const char* base = nullptr;
    size_t size = 0;
    std::vector<int32_t> close;  // per byte: for a '(' the offset of its ')', else -1
};
inline thread_local const ParenIndex* g_parens = nullptr;
inline constexpr size_t kIndexFrom = 16 * 1024;
inline constexpr ptrdiff_t kNotIndexed = -2;

// The distance from the '(' at `p` to its ')': -1 when it has none, kNotIndexed when `p` is not in the
// indexed text.
inline ptrdiff_t IndexedClose(const char* p) {
    const ParenIndex* x = g_parens;
    if (x == nullptr || p < x->base || p >= x->base + x->size || *p != '(') return kNotIndexed;
    const int32_t c = x->close[static_cast<size_t>(p - x->base)];
    return c < 0 ? -1 : c - (p - x->base);
}

inline bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

inline size_t Bounded(const char* text, int length) {
    return text != nullptr && length > 0 ? strnlen(text, static_cast<size_t>(length)) : 0;
}

// Every level of an expression works on a view of the text of the level above: nothing is copied
// on the way down, so that time and memory follow the length of the text, not its length times its
// depth.
inline std::string_view TrimView(std::string_view t) {
    size_t begin = 0, end = t.size();
    while (begin < end && formula_text::IsBlank(t[begin])) ++begin;
    while (end > begin && formula_text::IsBlank(t[end - 1])) --end;
    return t.substr(begin, end - begin);
}

inline bool BlankOnly(std::string_view t) {
    return TrimView(t).empty();
}

// What a node with operands keeps of its text (for messages): a long one is cut after this many
// bytes, on a character boundary, and marked with "…". A node without operands keeps all of it:
// equal leaves are told by their texts.
inline constexpr size_t kNodeTextLimit = 200;

inline ZCString NodeText(std::string_view t) {
    if (t.size() <= kNodeTextLimit) return ZCString(std::string(t).c_str());
    size_t cut = kNodeTextLimit;
    while (cut > 0 && (static_cast<unsigned char>(t[cut]) & 0xC0) == 0x80) --cut;
    return ZCString((std::string(t.substr(0, cut)) + "…").c_str());
}

inline int SyntaxError(HHExpressions_ErrInfo* error, const char* quoted) {
    if (error != nullptr) {
        error->strError.Format("语法错误:【%s】", quoted);
        error->strCode = quoted;
    }
    return 0;
}

// The rest of a view from the offending place on.
inline int SyntaxError(HHExpressions_ErrInfo* error, std::string_view quoted) {
    return SyntaxError(error, std::string(quoted).c_str());
}

// Keeps the recursion of nested sub-expressions bounded.
class DepthGuard {
  public:
    DepthGuard() { ++g_depth; }
    ~DepthGuard() { --g_depth; }
    DepthGuard(const DepthGuard&) = delete;
    DepthGuard& operator=(const DepthGuard&) = delete;
    bool TooDeep() const { return g_depth > kMaxExpressionDepth; }
};

inline void FillNumber(HHExpressions_Node* node, double value, const char* text) {
    node->nKind = HHExpressions_Node::kNumber;
    node->nResultType = HHExpressions_Node::kResultNumber;
    node->dValue = value;
    if (text != nullptr) node->strText = text;
}

}  // namespace formula::detail
