/*
 * Runs one pass over the statement lines: it resolves or creates a line's target variable, then
 * has EmitArguments turn the expression tree into argument records. Compile calls it several times
 * over the same lines, so their records are rebuilt from empty on each pass while the variable
 * table is carried over. The first failing line ends the pass with a result of 0 or less and its
 * position in the error record.
 */
#include "formula/ArgumentRecords.h"
#include "formula/ExpressionCompiler.h"
#include "formula/HHExpressions_Call.h"
#include "formula/StatementCompiler.h"

namespace formula {

namespace {

// The range test relies on the order of the statement kinds: a kind inserted between
// kStatementInput and kStatementStatBox would be skipped as a directive. The two edge kinds are
// tested separately.
bool IsDirective(int kind) {
    return (kind >= kStatementInput && kind <= kStatementStatBox) || kind == kStatementTopEdge ||
           kind == kStatementBottomEdge;
}

// Sets just the position, leaving the message to whoever detected the error, and passes the result
// through so 0 and negative codes stay distinct.
int Fail(HHExpressions_ErrInfo* error, const HHExpressionsLine& line, int result) {
    if (error != nullptr) {
        error->nLine = line.nLine;
        error->nPos = line.nPos;
    }
    return result;
}

}  // namespace

int CompileStatements(originalData* input, HHExpressionsLine* lines, int lineCount,
                      HHExpressionsLine* targetLine, HHExpressions_Variable* variables, int* variableCount,
                      HHExpressions_CallTable* table, int mode, HHExpressions_ErrInfo* error) {
    for (int i = 0; lines != nullptr && i < lineCount; ++i) {
        HHExpressionsLine& line = lines[i];
        if (error != nullptr) {
            error->nLine = line.nLine;
            error->nPos = line.nPos;
        }
        HHExpressions_Output& out = line.Output;
        const char* text = line.pszText ? line.pszText.get() : "";
        if (IsDirective(out.nKind)) continue;
        if (out.nKind == kStatementVariable) {
            int result = CompileVariableDeclaration(input, text, variables, variableCount, error);
            if (result < 1) {
                // A negative result gets the general syntax message here; 0 keeps the error text
                // as CompileVariableDeclaration left it.
                if (result < 0 && error != nullptr) {
                    error->strError.Format("变量申明有语法错误:【%s】", text);
                    error->strCode = text;
                }
                return Fail(error, line, result);
            }
            continue;
        }
        bool named = out.strName.GetLength() > 0;
        if (out.nKind == kStatementAssignment && named) {
            ZCString name = out.strName;
            HHExpressions_Variable* v =
                FindVariableByName(name, variables, variableCount != nullptr ? *variableCount : 0);
            if (v == nullptr || v->nKind == kStatementDefinition) {
                if (error != nullptr) {
                    if (v == nullptr) {
                        error->strError.Format("“%s”没有定义!", out.strName.GetBuffer());
                    } else {
                        error->strError.Format("语法错误，不能对“%s”这样赋值: 【%s】",
                                               out.strName.GetBuffer(), text);
                    }
                    error->strCode = text;
                }
                return Fail(error, line, 0);
            }
            // Kept as an index, the form Assigned takes below; a variable in the sixth entry gives
            // 5.
            line.nTarget = static_cast<int32_t>(v - variables);
        } else if ((out.nKind == kStatementDefinition || out.nKind == kStatementOutput) && named &&
                   out.cNamedFromExpression == 0) {
            int index = AddVariable(input, HHExpressions_Variable::kDefined, out.strName.GetBuffer(),
                                    variables, variableCount);
            if (index < 0) {
                if (error != nullptr) {
                    if (index == kVariableTableFull) {
                        error->strError.Format("变量太多, 最多%d个!", kMaxVariables);
                    } else {
                        error->strError.Format("变量 %s 已经定义!", out.strName.GetBuffer());
                    }
                    error->strCode = text;
                }
                return Fail(error, line, 0);
            }
            line.nTarget = index;
        }
        // A line without nodes (BREAK, EXIT, an empty output) carries no records: a reader takes
        // its node count of 0 as "nothing follows the line head".
        if (!line.pRoot || line.nNodes <= 0) {
            // A separate target line is not cleared here, since it may already hold records of
            // earlier statements.
            if (targetLine == nullptr) line.Args.clear();
            continue;
        }
        // With a target line, the records of all statements are gathered in that one line;
        // otherwise each line holds its own.
        HHExpressionsLine* into = targetLine != nullptr ? targetLine : &line;
        if (targetLine == nullptr) {
            line.Args.clear();
            line.Args.reserve(static_cast<size_t>(line.nNodes) + 1);
        }
        int result = EmitArguments(input, into, line.pRoot.get(), variables, variableCount, table, mode, error);
        if (result < 1) return Fail(error, line, result);
        // Later uses of the target read the new value; the assignment itself read the old one.
        if (table != nullptr && line.nTarget >= 0) table->Assigned(line.nTarget);
    }
    return 1;
}

}  // namespace formula
