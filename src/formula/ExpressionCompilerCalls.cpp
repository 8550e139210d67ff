// The expression compiler's calls and statements: data references, function calls and their
// arguments, IF statements and their branches, and the lookups of variables and names.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "formula/ExpressionCompiler.h"
#include "formula/ExpressionCompilerDetail.h"
#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/TextScanners.h"
#include "formula/originalData.h"

namespace formula {

namespace {

using formula_text::IsBlank;
using formula_text::Trim;
using formula_text::Upper;
using std::string_view;

// Fills children 0 to 3 of a quoted reference, which the caller must have allocated. The opening
// quote is dropped and the rest is cut at '.' and '#': "600000.CLOSE#MIN5" gives the code '600000'
// in single quotes, period code 2, multiple 5 and the field CLOSE.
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
    detail::FillNumber(&c[1], period, name.c_str());
    detail::FillNumber(&c[2], multiple, name.c_str());

    std::string field;
    if (dot != std::string::npos) {
        field = rest.substr(dot + 1);
        // Cutting at '#' also removes the closing quote after the period. Without a period the
        // quote is still the last character and is dropped next.
        size_t cut = field.find('#');
        if (cut != std::string::npos) field.resize(cut);
        if (!field.empty() && field.back() == '"') field.pop_back();
    }
    c[3].nKind = HHExpressions_Node::kText;
    c[3].strText = field.c_str();
    c[3].strTextValue = field.c_str();
}

}  // namespace

// Turns a reference such as "SZ000001$CLOSE#MIN15", quotes included, into a call node with the
// children code, period code, multiple and field number. Without a '$' it returns 0, and by then
// the children are already allocated and counted in the line.
int CompileDataReference(HHExpressionsLine* line, const char* text, int length, HHExpressions_Node* node,
                         HHExpressions_ErrInfo* error) {
    node->nKind = HHExpressions_Node::kCall;
    node->nID = kDataReferenceId;
    node->AllocChildren(4);
    if (line != nullptr) line->nNodes += 4;

    std::string t(text != nullptr ? text : "", detail::Bounded(text, length));
    size_t dollar = t.find('$');
    if (dollar == std::string::npos) {
        if (error != nullptr) {
            error->strError = "必须指明引用什么数据, 例如: \"SZ000001$CLOSE\"";
            error->strCode = t.c_str();
        }
        return 0;
    }
    // Position 0 holds the opening quote. With '$' at 9, eight characters are taken from position
    // 1, which is SZ000001.
    std::string code = dollar > 0 ? t.substr(1, dollar - 1) : std::string();
    // The period may also stand before the '$': "SZ000001#DAY$CLOSE" must still give the code
    // SZ000001.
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
    detail::FillNumber(&c[3], fieldIndex, t.c_str());

    // The whole text is searched, so a period on either side of '$' is found. #MIN15 gives code 3
    // and multiple 15; no period gives -1 and 0.
    size_t hash = t.find('#');
    if (hash != std::string::npos && hash >= 1) {
        int period = -1, multiple = 0;
        PeriodNameToCode(Upper(t).c_str(), &period, &multiple);
        detail::FillNumber(&c[1], period, t.c_str());
        detail::FillNumber(&c[2], multiple, t.c_str());
    } else {
        detail::FillNumber(&c[1], -1, nullptr);
        detail::FillNumber(&c[2], 0, nullptr);
    }
    return 1;
}

// Works in two passes over the argument text: the first counts the arguments so that the children
// can be allocated, the second compiles each one into its child. Both must split by the same
// rules, or the indexes no longer fit the allocation. Returns 1 on success, 0 for an unknown name
// or an argument that does not compile, and -1 for a blank last argument or a wrong number of
// them.
int CheckFunctionCall(originalData* input, HHExpressionsLine* line, const char* name, const char* args,
                      int argLength, HHExpressions_Node* node, HHExpressions_ErrInfo* error) {
    if (name == nullptr) name = "";
    // A view of the caller's text: argument texts are compiled where they stand.
    const string_view a(args != nullptr ? args : "", detail::Bounded(args, argLength));
    node->nKind = HHExpressions_Node::kCall;
    node->strName = name;
    const HHExpressionsKey* key = FindKeyByName(name, true);
    if (key != nullptr) node->nID = key->nID;
    // A name that starts with a double quote and matches no function is taken as a reference, not
    // refused.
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

    // The outer characters are skipped as parentheses, and only spaces count as empty: "()" and "(
    // )" have no arguments, "(5)" has.
    bool hasArgs = false;
    for (size_t i = 1; i + 1 < a.size() && !hasArgs; ++i) hasArgs = a[i] != ' ';

    // The argument list proper: inside the parentheses when there are any.
    size_t first = 0, last = a.size();
    if (!a.empty() && a[0] == '(') {
        first = 1;
        if (last > first && a[last - 1] == ')') --last;
    }
    // Only commas outside quotes and nested parentheses separate arguments: "(MA(C,5),3)" has one
    // such comma and so two arguments.
    int count = 0;
    if (hasArgs) {
        int depth = 0;
        bool quoted = false;
        for (size_t i = first; i < last; ++i) {
            char c = a[i];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                // On a hit i lands on the matching ')' and the loop's own step passes it, so depth
                // stays 0. A negative distance, or a ')' not before last, falls back to counting
                // depth. The index works by address, so the view must point into the caller's text
                // and not into a copy.
                const ptrdiff_t d = depth == 0 ? detail::IndexedClose(a.data() + i) : detail::kNotIndexed;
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

    // The reference slots come first, then the arguments, then the node's extra children.
    // FillQuotedReferenceChildren writes into this allocation, so it has to run after it.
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
    // i also takes the value last, because the end of the text closes the final argument. In
    // "(MA(C,5),3)" the comma at 8 ends the argument at 1 to 7, and last, 10, ends the "3" at 9.
    // The test on index keeps writes inside the allocated children.
    for (size_t i = first; i <= last && index < count; ++i) {
        bool end = i == last;
        if (!end) {
            char c = a[i];
            if (c == '\'') {
                quoted = !quoted;
            } else if (!quoted && c == '(') {
                const ptrdiff_t d = depth == 0 ? detail::IndexedClose(a.data() + i) : detail::kNotIndexed;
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
        // Catches a trailing comma, as in "(A, )". An earlier blank argument is passed on to
        // CompileSubExpression.
        if (lastArgument && detail::BlankOnly(a.substr(argStart, i - argStart))) {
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

    node->strText = detail::NodeText(a);
    if (line != nullptr) line->nPluginID = key != nullptr && key->pCalc != nullptr ? key->nID : 0;
    if (node->nID == kQuotedReferenceId || node->nID == detail::kAnyArgumentsId || key == nullptr || key->cArgs == -1)
        return 1;
    // Checked after compiling, so an error inside an argument is reported before a wrong number of
    // arguments.
    if (count != key->cArgs) {
        if (error != nullptr)
            error->strError.Format("函数 %s 应该有 %d 个参数!", name, static_cast<int>(key->cArgs));
        return -1;
    }
    return 1;
}

namespace {

// The zero byte is an edge, so a keyword at the very end of the text is recognised. A parenthesis
// is not, so "END)" does not match.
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
        // p[3] can be read because three letters before it matched, and p[-1] because p == text is
        // tested first. A later match replaces an earlier one, so the END of a nested IF gives way
        // to the outer one.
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
        // What follows the closed block does not matter. "{A;{B;}" only comes back to depth 1 and
        // is reported as unclosed.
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
    // Goes in as the size of the array; the value SplitStatements leaves there becomes the
    // branch's line count, even when it fails.
    int stored = count;
    int result = SplitStatements(context, buffer.get(), lines->get(), &stored);
    *lineCount = stored;
    return result;
}

}  // namespace

// The condition becomes the node's single child, and the branches become arrays of lines in
// pFirstLines and pSecondLines. THEN and ELSE are located first, then the condition is compiled,
// then each branch is split; the first failure ends the work with 0. With an ELSE, the result is
// that of splitting its branch.
int CompileIfStatement(const SplitContext& context, HHExpressionsLine* line, const char* text,
                       HHExpressions_Node* node) {
    HHExpressions_ErrInfo* error = context.error;
    // The keyword positions below point into this copy, so it must not change before the function
    // returns.
    std::string t(text != nullptr ? text : "");
    // Branches may hold IF statements of their own.
    detail::DepthGuard guard;
    // The guard has already counted this level, so kMaxExpressionDepth levels pass and the next
    // one is refused.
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

    // Skips "IF" and one character. In "IFTHEN" that would lie past THEN, so the start is moved
    // back to THEN and the condition is empty instead of having a negative length.
    const char* condStart = ifPos + 3 <= thenPos ? ifPos + 3 : thenPos;
    std::string condition = Trim(condStart, static_cast<size_t>(thenPos - condStart));
    HHExpressions_Node* child = &node->pChildren[0];
    if (condition.empty()) {
        child->strText = "";
        return detail::SyntaxError(error, base);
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
    // When ELSE follows THEN directly, elsePos - 1 lies before thenStart, and the length becomes 0
    // instead of negative.
    int thenLength = thenStop > thenStart ? static_cast<int>(thenStop - thenStart) : 0;
    if (!SplitBranch(context, thenStart, thenLength, false, &node->pFirstLines, &node->nFirstLines)) return 0;
    if (elsePos == nullptr) return 1;

    const char* elseStart = elsePos + 4;
    // The last END may come before ELSE, closing an IF inside the first branch. It cannot end the
    // second one, so FindStatementEnd decides instead.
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

// Upper-cases the caller's string in place and returns the first match or null. A match also gets
// its position in this array as nID, so the id holds only for the array passed in.
HHExpressions_Variable* FindVariableByName(ZCString& name, HHExpressions_Variable* variables, int count) {
    name.MakeUpper();
    const char* n = name.GetBuffer();
    std::string internalMa;
    if (std::strncmp(n, "MA", 2) == 0) {
        bool digits = true;
        for (const char* p = n + 2; *p != 0; ++p) digits = digits && detail::IsDigit(*p);
        // MA5 is tried as it stands and as the marked internal name ending in 5; MA5X is tried
        // only as it stands.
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

// A null or empty name counts as defined. With a null input, Key is the only other name that
// passes.
int CheckNameDefined(const originalData* input, const char* name, const char* code,
                     HHExpressions_ErrInfo* error) {
    if (name == nullptr || *name == 0 || FindDataField(name, input) != nullptr) return 1;
    if (error != nullptr) {
        error->strError.Format("变量 %s 没有定义!", name);
        error->strCode = code != nullptr ? code : "";
    }
    return 0;
}

// Splits at the first '(': "MA(C,5)" gives the name MA, and StripOuterParentheses turns the rest
// into the arguments. Both buffers are emptied first, and a part that does not fit stays empty
// instead of being cut. If the name does not fit, the arguments stay empty too.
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
