/*
 * Flattens parsed expression trees into argument records and writes those records, the line
 * properties and the data queries as byte sections. EmitArguments appends a node's record, then
 * its children's, and afterwards lets ShareNode enter the finished term into the call table or
 * shrink a repeated one to a reference. The body of an IF is compiled in its own scope and
 * embedded as a complete line section in a record's data. Each size function must agree byte for
 * byte with its writer, since the writers do not check the buffer's length. Uses have to be
 * counted before a line section is written, because writing drops the numbers of unused calls.
 */
#include "formula/ArgumentRecords.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "formula/ByteWriter.h"
#include "formula/ChartDirectives.h"
#include "formula/ExpressionCompiler.h"
#include "formula/HHExpressionsKey.h"
#include "formula/OutputAttributes.h"
#include "formula/StatementCompiler.h"
#include "formula/originalData.h"

namespace formula {

namespace {

constexpr int32_t kMaxValueId = HHKeyId(0x80006000u);
constexpr int32_t kMinValueId = HHKeyId(0x80006001u);
// The two patterns differ only in the sign bit, so one value is the exact negative of the other.
constexpr uint64_t kMaxValueBits = 0x42A2309CE53FFFF6ull;
constexpr uint64_t kMinValueBits = 0xC2A2309CE53FFFF6ull;
constexpr size_t kLineHeadSize = 24;
constexpr size_t kPropHeadSize = 20;

double FromBits(uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Call arguments are compared as bit patterns, not as doubles: 0.0 and -0.0 are different keys,
// while a NaN matches the same NaN.
uint64_t ToBits(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// The record owns a copy, so the source may go away afterwards; data set earlier is released.
void SetData(HHExpressions_Arg& record, const void* data, size_t length) {
    record.pData = std::make_unique<uint8_t[]>(length);
    std::memcpy(record.pData.get(), data, length);
    record.nDataLength = static_cast<int32_t>(length);
}

// The closing zero is stored and counted: a text of two characters gives a length of 3.
void SetText(HHExpressions_Arg& record, const ZCString& text) {
    SetData(record, text.GetBuffer(), static_cast<size_t>(text.GetLength()) + 1);
}

const ZCString& NameOf(const HHExpressions_Node* node) {
    return node->strName.GetLength() > 0 ? node->strName : node->strText;
}

bool StartsWithColour(const char* name) {
    return strncasecmp(name, "COLOR", 5) == 0;
}

// Numbers start at 1 and entry n lies at index n - 1. Zero, the mark of a node without an entry,
// therefore gives null, as does a slot that does not carry the number asked for.
HHExpressions_Call* CallByNumber(int32_t number, HHExpressions_Call* calls, int callCount) {
    if (calls == nullptr || number < 1 || number > callCount) return nullptr;
    HHExpressions_Call* call = &calls[number - 1];
    return call->nNumber == number ? call : nullptr;
}

// The call table must not keep trees that are about to be released.
void ForgetTrees(const HHExpressions_Node* node, HHExpressions_Call* calls, int callCount) {
    // The node itself is not looked up, just everything below it, because its children are what
    // the caller releases. An entry whose tree is forgotten can no longer match, since NodesEqual
    // answers false for null.
    for (int c = 0; c < node->nChildren; ++c) {
        const HHExpressions_Node* child = &node->pChildren[c];
        for (int i = 0; i < callCount; ++i) {
            if (calls[i].pTree == child) calls[i].pTree = nullptr;
        }
        ForgetTrees(child, calls, callCount);
    }
}

// Enters the node into the call table or replaces it by the result of an equal call.
bool ReadsVariable(const HHExpressions_Node& child, int variableCount) {
    // For these leaf kinds nID is an index into the variable table; the range test keeps other ids
    // from being taken for one.
    return (child.nKind == HHExpressions_Variable::kNumber || child.nKind == HHExpressions_Variable::kText ||
            child.nKind == HHExpressions_Variable::kDefined) &&
           child.nChildren == 0 && child.nID >= 0 && child.nID < variableCount;
}

// Runs after the children's records are in place, as a computed child is keyed by the number it
// got there. For A+B written twice in one scope, the first becomes call 1 with no uses; the second
// matches it, raises the uses to 1, turns into a call result with id 1 and loses its two child
// records.
void ShareNode(HHExpressionsLine* line, size_t index, HHExpressions_Node* node, HHExpressions_CallTable* table,
               int mode, size_t recordsBeforeChildren, int variableCount) {
    // A node with exactly kMaxArgs children is already left out, as are IF nodes and everything in
    // the final pass.
    if (mode == kPassFinal || node->nChildren >= HHExpressions_Call::kMaxArgs || table == nullptr ||
        table->calls == nullptr || node->nKind == HHExpressions_Node::kIf) {
        return;
    }
    HHExpressions_Call* calls = table->calls;
    int* callCount = &table->count;
    // kPassSubtrees considers every kind of node that got this far, kPassCalls just function
    // calls.
    if (!(mode == kPassSubtrees || (mode == kPassCalls && node->nKind == HHExpressions_Node::kCall))) return;

    if (node->nChildren == 0) {
        if (node->nKind == HHExpressions_Node::kCallResult) {
            // A leaf that already is a call result, as after an earlier collapse, counts as one
            // more use of that call.
            if (HHExpressions_Call* call = CallByNumber(node->nCallNumber, calls, *callCount)) {
                ++call->nUses;
                HHExpressions_Arg& record = line->Args[index];
                record.nKind = HHExpressions_Node::kCallResult;
                record.nID = node->nCallNumber;
                record.nCount = 0;
                record.nCallNumber = node->nCallNumber;
            }
        }
        return;
    }

    HHExpressions_Call candidate;
    candidate.nKind = node->nKind;
    candidate.nID = node->nID;
    candidate.nArgs = node->nChildren;
    candidate.pTree = node;
    candidate.nScope = table->scope;
    bool shareable = true;
    std::vector<HHExpressions_Call*> used;
    for (int k = 0; k < node->nChildren; ++k) {
        HHExpressions_Node& child = node->pChildren[k];
        // A call or plugin output without children is computed too, but it gets no table entry, so
        // a term that contains one cannot be shared.
        bool computed = child.nChildren > 0 || child.nKind == HHExpressions_Node::kCall ||
                        child.nKind == HHExpressions_Node::kPluginOutput;
        if (computed) {
            HHExpressions_Call* call =
                child.nChildren > 0 ? CallByNumber(child.nCallNumber, calls, *callCount) : nullptr;
            if (call == nullptr) {
                child.nCallNumber = 0;
                shareable = false;
                continue;
            }
            // The candidate refers to this argument by its number, which is a use: in (A+B)*C the
            // entry of A+B gains one even if A+B occurs nowhere else.
            ++call->nUses;
            used.push_back(call);
            candidate.nArgKind[k] = HHExpressions_Node::kCallResult;
            candidate.nArgID[k] = child.nCallNumber;
            candidate.lArgValue[k] = 0;
        } else {
            candidate.nArgKind[k] = child.nKind;
            candidate.nArgID[k] = child.nID;
            candidate.lArgValue[k] = ToBits(child.dValue);
            // The state of writes to the variable is part of the key, so terms over the same
            // variable match only while table->Writes answers the same for it.
            if (ReadsVariable(child, variableCount)) candidate.nArgWrites[k] = table->Writes(child.nID);
        }
    }
    if (node->pOperators) {
        for (int k = 0; k < node->nChildren; ++k) candidate.cOperators[k] = node->pOperators[k];
    }
    if (!shareable) {
        // A candidate that is not entered refers to nothing, so the uses counted for its arguments
        // are taken back.
        for (HHExpressions_Call* call : used) --call->nUses;
        return;
    }

    HHExpressions_Call* equal = FindEqualCall(candidate, calls, *callCount);
    if (equal == nullptr) {
        // With a full table this is 0, and the term stays an ordinary one that is computed in
        // place.
        node->nCallNumber = AddFunctionCall(candidate, calls, callCount);
    } else if (equal->pTree != node) {
        int32_t number = equal->nNumber;
        // This must come before ClearChildren: entries made for the children still point into the
        // tree about to be released.
        ForgetTrees(node, calls, *callCount);
        node->nKind = HHExpressions_Node::kCallResult;
        node->nID = number;
        HHExpressions_Node::ClearChildren(node);
        node->nCallNumber = number;
        // Cuts off the child records appended since; the node's own record lies before that point
        // and is rewritten as the reference.
        line->Args.resize(recordsBeforeChildren);
        HHExpressions_Arg& record = line->Args[index];
        record.nKind = HHExpressions_Node::kCallResult;
        record.nID = number;
        record.nCount = 0;
        record.pData.reset();
        record.nDataLength = 0;
        record.nModifiers = 0;
    } else {
        // The entry was made from this very node, so the term stays whole and just takes its
        // number.
        node->nCallNumber = equal->nNumber;
    }
    line->Args[index].nCallNumber = std::max(node->nCallNumber, 0);
}

// The branch lines of an IF, compiled and written as a line section into a branch record.
int EmitBranch(originalData* input, HHExpressionsLine* line, HHExpressionsLine* lines, int count,
               int32_t counts, HHExpressions_Variable* variables, int* variableCount,
               HHExpressions_CallTable* table, int mode, HHExpressions_ErrInfo* error) {
    size_t index = line->Args.size();
    line->Args.emplace_back();
    line->Args[index].nKind = HHExpressions_Node::kIf;
    // Both branch records of an IF carry the same packed counts, whichever branch they hold.
    line->Args[index].nCount = counts;
    // An empty branch is a success: its record stays, without data, so an IF is still followed by
    // two branch records.
    if (count <= 0 || lines == nullptr) return 1;
    // Each branch is a scope of its own: results are shared inside it, never across its edges.
    int32_t outer = 0;
    if (table != nullptr) {
        outer = table->scope;
        // scopes counts upward while scope is the current one, so two branches at the same depth
        // get different numbers.
        table->scope = ++table->scopes;
    }
    int result = CompileStatements(input, lines, count, nullptr, variables, variableCount, table, mode, error);
    // The outer scope returns before the result is tested, so a failed branch does not leave the
    // table in the inner one.
    if (table != nullptr) table->scope = outer;
    if (result <= 0) return 0;
    size_t size = LineSectionSize(lines, count);
    auto data = std::make_unique<uint8_t[]>(size);
    // The uses counted so far decide which call numbers the branch's records keep.
    size_t written = WriteLineSection(lines, count, table != nullptr ? table->calls : nullptr,
                                      table != nullptr ? table->count : 0, data.get());
    line->Args[index].pData = std::move(data);
    line->Args[index].nDataLength = static_cast<int32_t>(written);
    return 1;
}

}  // namespace

// Answers the new call's number, or 0 when there is no table or it is full. The slot is reset
// first, so argument places beyond nArgs hold no leftovers.
int32_t AddFunctionCall(const HHExpressions_Call& candidate, HHExpressions_Call* calls, int32_t* count) {
    if (calls == nullptr || count == nullptr || *count >= kMaxFunctionCalls || *count < 0) return 0;
    HHExpressions_Call& call = calls[*count];
    call = HHExpressions_Call{};
    call.nKind = candidate.nKind;
    call.nID = candidate.nID;
    call.nArgs = candidate.nArgs;
    call.pTree = candidate.pTree;
    for (int k = 0; k < candidate.nArgs && k < HHExpressions_Call::kMaxArgs; ++k) {
        call.nArgKind[k] = candidate.nArgKind[k];
        call.nArgID[k] = candidate.nArgID[k];
        call.lArgValue[k] = candidate.lArgValue[k];
        call.cOperators[k] = candidate.cOperators[k];
        call.nArgWrites[k] = candidate.nArgWrites[k];
    }
    call.nScope = candidate.nScope;
    // The first occurrence is not a use; uses come from repeats and from entered terms that
    // contain this one.
    call.nUses = 0;
    call.nNumber = *count + 1;
    ++*count;
    return call.nNumber;
}

// Compares shape and leaf texts, ignoring case. Kinds and operators of inner nodes are not looked
// at here; FindEqualCall compares those of the top node and tells computed arguments apart by
// their call numbers.
bool NodesEqual(const HHExpressions_Node* a, const HHExpressions_Node* b) {
    if (a == nullptr || b == nullptr) return false;
    if (a->nChildren != b->nChildren) return false;
    if (a->nChildren == 0) return strcasecmp(a->strText.GetBuffer(), b->strText.GetBuffer()) == 0;
    for (int i = 0; i < a->nChildren; ++i) {
        if (!NodesEqual(&a->pChildren[i], &b->pChildren[i])) return false;
    }
    return true;
}

// A match needs the same kind, id, scope and arguments, and equal trees. It also counts a use, so
// this is not a pure lookup.
HHExpressions_Call* FindEqualCall(const HHExpressions_Call& candidate, HHExpressions_Call* calls,
                                  int callCount) {
    for (int i = 0; calls != nullptr && i < callCount; ++i) {
        HHExpressions_Call& call = calls[i];
        if (call.nKind != candidate.nKind || call.nID != candidate.nID || call.nArgs != candidate.nArgs ||
            call.nScope != candidate.nScope)
            continue;
        bool same = true;
        for (int k = 0; k < call.nArgs && same; ++k) {
            // Operators are compared for terms but not for function calls.
            same = call.nArgKind[k] == candidate.nArgKind[k] && call.nArgID[k] == candidate.nArgID[k] &&
                   call.lArgValue[k] == candidate.lArgValue[k] && call.nArgWrites[k] == candidate.nArgWrites[k] &&
                   (call.nKind == HHExpressions_Node::kCall || call.cOperators[k] == candidate.cOperators[k]);
        }
        if (!same || !NodesEqual(call.pTree, candidate.pTree)) continue;
        // Finding the entry of the same tree again, as when a tree is emitted once more, adds no
        // use.
        if (call.pTree != candidate.pTree) ++call.nUses;
        return &call;
    }
    return nullptr;
}

// Keeps a number only if something refers to the call. A term that occurs once, inside no other
// entered term, gives 0.
int32_t CallNumberIfUsed(int32_t number, const HHExpressions_Call* calls, int callCount) {
    if (calls == nullptr || number < 1 || number > callCount) return 0;
    const HHExpressions_Call& call = calls[number - 1];
    return call.nNumber == number && call.nUses >= 1 ? number : 0;
}

int CheckCallNode(HHExpressions_Node* node, HHExpressions_Variable* variables, int variableCount,
                  HHExpressions_ErrInfo* error) {
    const HHExpressionsKey* key = FindKeyByName(node->strName.GetBuffer(), true);
    // The two reference ids are accepted without a key; any other unknown name is an error.
    if (key == nullptr && node->nID != kQuotedReferenceId && node->nID != kDataReferenceId) {
        if (error != nullptr) {
            error->strError.Format("函数“%s”没有定义!", node->strName.GetBuffer());
            error->strCode = node->strText;
        }
        return 0;
    }
    if (key == nullptr || key->cArgs != 0) {
        for (int i = 0; i < node->nChildren; ++i) {
            HHExpressions_Node& child = node->pChildren[i];
            if (child.nKind == 100 || child.nKind == 101) continue;
            ZCString name = child.strText;
            // A child whose text names a variable becomes that variable, with its table index as
            // id. This happens before the child is emitted, so its record already carries the
            // resolved kind.
            if (HHExpressions_Variable* v = FindVariableByName(name, variables, variableCount)) {
                child.nKind = v->nKind;
                child.nID = static_cast<int32_t>(v - variables);
            }
        }
    }
    if (key != nullptr && key->cArgs == 0) {
        // The low two bits choose the type: 0 none, 1 number, 2 or 3 text. nResultKinds of 5 gives
        // 5 & 3 = 1, a number.
        int bits = key->nResultKinds & 3;
        node->nResultType = bits == 0   ? HHExpressions_Node::kResultNone
                            : bits == 1 ? HHExpressions_Node::kResultNumber
                                        : HHExpressions_Node::kResultText;
    }
    return 1;
}

// Answers 1 on success, 0 on failure and -1 for an unknown name, which lets the parent put its own
// text into the error. Resolving a name changes the node itself, not just its record.
int EmitArguments(originalData* input, HHExpressionsLine* line, HHExpressions_Node* node,
                  HHExpressions_Variable* variables, int* variableCount, HHExpressions_CallTable* table,
                  int mode, HHExpressions_ErrInfo* error) {
    if (line == nullptr || node == nullptr) return 0;
    // The record is addressed by index throughout: emitting children grows Args and may move its
    // elements, which would leave a reference dangling.
    size_t index = line->Args.size();
    line->Args.emplace_back();
    int vars = variableCount != nullptr ? *variableCount : 0;

    // A name read as a display attribute is the variable when one of that name exists.
    if (node->nKind >= 60 && node->nKind <= 77 && node->nChildren == 0 && node->strName.GetLength() > 0) {
        ZCString name = node->strName;
        if (FindVariableByName(name, variables, vars) != nullptr) node->nKind = HHExpressions_Node::kUnresolved;
    }
    // Taken after the step above, so a display attribute that gave way to a variable goes through
    // the name lookup below. Later changes to node->nKind do not alter this copy.
    const int kind = node->nKind;
    if (kind == HHExpressions_Node::kCall && CheckCallNode(node, variables, vars, error) <= 0) return 0;
    if (kind == HHExpressions_Node::kDataField) {
        node->nResultType = HHExpressions_Node::kResultNone;
        SetText(line->Args[index], node->strText.GetLength() > 0 ? node->strText : node->strName);
    } else if (kind == HHExpressions_Node::kNumber || (kind >= 60 && kind <= 77)) {
        node->nResultType = HHExpressions_Node::kResultNumber;
    } else if (kind == HHExpressions_Node::kTextVariable) {
        AddVariable(input, HHExpressions_Variable::kText, NameOf(node).GetBuffer(), variables, variableCount);
        node->nResultType = HHExpressions_Node::kResultText;
    } else if (kind == HHExpressions_Node::kUnresolved) {
        ZCString name = NameOf(node);
        if (HHExpressions_Variable* v = FindVariableByName(name, variables, vars)) {
            node->nKind = v->nKind;
            node->nID = static_cast<int32_t>(v - variables);
            node->nResultType = v->nKind == HHExpressions_Variable::kNumber
                                    ? HHExpressions_Node::kResultNumber
                                : v->nKind == HHExpressions_Variable::kText ? HHExpressions_Node::kResultText
                                                                            : HHExpressions_Node::kResultNone;
        } else if (!StartsWithColour(NameOf(node).GetBuffer()) || !IsExactAttributeWord(NameOf(node).GetBuffer())) {
            if (error != nullptr) {
                error->strError.Format("变量“%s”没有定义!", NameOf(node).GetBuffer());
                error->strCode = node->strText;
            }
            // The variable was not found and the name is no colour word; -1 instead of 0 marks
            // this case for the parent.
            return -1;
        } else {
            node->nKind = 60;
            node->nID = 0;
            node->dValue =
                static_cast<double>(ParseColorLiteral(NameOf(node).GetBuffer(), NameOf(node).GetLength()));
            node->nResultType = HHExpressions_Node::kResultNumber;
        }
    } else if ((kind == HHExpressions_Node::kPluginOutput || kind == HHExpressions_Node::kCall) &&
               node->nModifiers > 0) {
        std::string pairs;
        for (int i = 0; i < node->nModifiers; ++i) {
            // Each pair is stored as name, zero, value, zero: a name "N" with the value "5" takes
            // 4 bytes. nModifiers counts pairs, not strings.
            pairs.append(node->pModifierNames[i].GetBuffer()).push_back(0);
            pairs.append(node->pModifierValues[i].GetBuffer()).push_back(0);
        }
        line->Args[index].nModifiers = node->nModifiers;
        SetData(line->Args[index], pairs.data(), pairs.size());
    } else if (kind == HHExpressions_Node::kText) {
        SetText(line->Args[index], node->strTextValue);
        node->nResultType = HHExpressions_Node::kResultText;
    } else if (kind == HHExpressions_Node::kSpecialValue) {
        // Other special values keep the value and result type they came with.
        if (node->nID == kMaxValueId || node->nID == kMinValueId) {
            node->dValue = FromBits(node->nID == kMaxValueId ? kMaxValueBits : kMinValueBits);
            node->nResultType = HHExpressions_Node::kResultNumber;
        }
    } else if (kind != HHExpressions_Node::kCall && kind != HHExpressions_Node::kPluginOutput &&
               node->nChildren >= 2 && node->pOperators) {
        // A zero byte goes before the operator codes, so three children give four bytes: 0 and the
        // codes of children 0, 1 and 2.
        std::vector<uint8_t> codes(static_cast<size_t>(node->nChildren) + 1, 0);
        std::memcpy(codes.data() + 1, node->pOperators.get(), static_cast<size_t>(node->nChildren));
        SetData(line->Args[index], codes.data(), codes.size());
    }

    {
        HHExpressions_Arg& record = line->Args[index];
        // Read from the node, not from the copy in kind, so a resolved variable or colour is
        // written as what it became.
        record.nKind = node->nKind;
        record.nID = node->nID;
        record.nCount = node->nChildren;
        record.dValue = node->dValue;
        record.nCallNumber = std::max(node->nCallNumber, 0);
    }

    size_t recordsBeforeChildren = line->Args.size();
    for (int i = 0; i < node->nChildren; ++i) {
        int result =
            EmitArguments(input, line, &node->pChildren[i], variables, variableCount, table, mode, error);
        if (result <= 0) {
            // Only the direct parent replaces the error's text: it returns 0, so terms further out
            // leave that text as it is.
            if (result < 0 && error != nullptr) error->strCode = node->strText;
            return 0;
        }
    }
    // The variable count is read again, since emitting the children may have added variables.
    ShareNode(line, index, node, table, mode, recordsBeforeChildren, variableCount != nullptr ? *variableCount : 0);

    // An operator term takes the type of its first operand, which is known only once the children
    // are emitted.
    if (node->nChildren >= 2 && node->pOperators) node->nResultType = node->pChildren[0].nResultType;

    if (node->nKind == HHExpressions_Node::kIf) {
        // The first branch's count fills the low 16 bits, the second's the bits above: 2 and 3
        // lines give 2 + 196608 = 196610.
        int32_t counts = node->nFirstLines + node->nSecondLines * 65536;
        if (!EmitBranch(input, line, node->pFirstLines.get(), node->nFirstLines, counts, variables,
                        variableCount, table, mode, error) ||
            !EmitBranch(input, line, node->pSecondLines.get(), node->nSecondLines, counts, variables,
                        variableCount, table, mode, error)) {
            return 0;
        }
    }
    return 1;
}

// The buffer size WriteLineSection needs: a head for each line, a fixed part for each record, and
// the record's data.
size_t LineSectionSize(const HHExpressionsLine* lines, int count) {
    size_t size = 0;
    for (int i = 0; lines != nullptr && i < count; ++i) {
        size += kLineHeadSize;
        for (const HHExpressions_Arg& record : lines[i].Args) {
            size += kArgRecordSize + static_cast<size_t>(std::max(record.nDataLength, 0));
        }
    }
    return size;
}

size_t WriteLineSection(HHExpressionsLine* lines, int count, const HHExpressions_Call* calls, int callCount,
                        uint8_t* buffer) {
    ByteWriter out(buffer);
    for (int i = 0; lines != nullptr && i < count; ++i) {
        HHExpressionsLine& line = lines[i];
        // The length of the records without the head, which is how far the next line's head lies
        // behind this one's.
        size_t body = LineSectionSize(&line, 1) - kLineHeadSize;
        out.I32(line.nKind);
        out.I32(line.nTarget);
        out.I32(line.nOutputLine + 1);  // the output line an output statement shows, from 1; 0 none
        out.I32(static_cast<int32_t>(body));
        out.I32(0);
        out.I32(line.Args.empty() ? 0 : line.nNodes);
        for (HHExpressions_Arg& record : line.Args) {
            // Changes the record as well as the output: numbers of calls without uses become 0,
            // and without a call table every number does. The fixed part written from here to the
            // I64 is 48 bytes, which kArgRecordSize has to equal.
            record.nCallNumber = CallNumberIfUsed(record.nCallNumber, calls, callCount);
            out.I32(record.nKind);
            out.I32(record.nID);
            out.I32(record.nCount);
            out.I32(0);
            out.F64(record.dValue);
            out.I32(record.nModifiers);
            out.I32(record.nDataLength);
            out.I32(record.nCallNumber);
            out.I32(0);
            out.I64(0);
            if (record.nDataLength > 0)
                out.Bytes(record.pData.get(), static_cast<size_t>(record.nDataLength));
        }
    }
    return out.Position();
}

// Clamps the counts to 0 to 16 exactly as WritePropSection does; a change to one limit must be
// made in both. Without a property only the head remains.
size_t PropSectionSize(const analysis_LineProperty* property) {
    if (property == nullptr) return kPropHeadSize;
    int lines = std::clamp(property->n_Lines, 0, 16);
    int params = std::clamp(property->n_Params, 0, 16);
    return kPropHeadSize + sizeof(tagLineProp) * static_cast<size_t>(lines) +
           sizeof(tagParameter) * static_cast<size_t>(params);
}

size_t WritePropSection(const analysis_LineProperty* property, uint8_t* buffer) {
    ByteWriter out(buffer);
    int lines = property != nullptr ? std::clamp(property->n_Lines, 0, 16) : 0;
    int params = property != nullptr ? std::clamp(property->n_Params, 0, 16) : 0;
    // The head is 20 bytes: this size field, four single bytes, a zero and the two counts.
    out.I32(static_cast<int32_t>(kPropHeadSize));
    out.Byte(property != nullptr ? static_cast<uint8_t>(property->draw_Type) : 0);
    out.Byte(property != nullptr ? static_cast<uint8_t>(property->nMaxPrecision) : 0);
    out.Byte(property != nullptr ? static_cast<uint8_t>(property->cRange & 0xFF) : 0);
    out.Byte(property != nullptr ? static_cast<uint8_t>(property->cCyc) : 0);
    out.I32(0);
    out.I32(lines);
    out.I32(params);
    // The structs go out as they lie in memory, so a change to their layout changes the section
    // too.
    if (lines > 0) out.Bytes(property->lines, sizeof(tagLineProp) * static_cast<size_t>(lines));
    if (params > 0) out.Bytes(property->params, sizeof(tagParameter) * static_cast<size_t>(params));
    return out.Position();
}

size_t SdbSectionSize(const formulaSDBSql* sets, int count) {
    size_t size = 8;
    for (int i = 0; sets != nullptr && i < count; ++i) {
        const formulaSDBSql& set = sets[i];
        size_t query = set.table.pchSql != nullptr ? std::strlen(set.table.pchSql) : 0;
        // The 15 bytes beside the texts are 4 for the record length, 6 for a length byte and
        // closing zero on each of three names, 4 for the query length and 1 for the query's zero.
        size +=
            strnlen(set.chName, 31) + strnlen(set.chScaleX, 31) + strnlen(set.chScaleXSync, 31) + query + 15;
    }
    return size;
}

size_t WriteSdbSection(const formulaSDBSql* sets, int count, uint8_t* buffer) {
    ByteWriter out(buffer);
    int n = sets != nullptr ? std::max(count, 0) : 0;
    out.I32(8);
    out.I32(n);
    auto text = [&out](const char* field) {
        // A field that fills its 31 characters needs no terminator. The length byte counts the
        // closing zero, so it is at most 32.
        size_t length = strnlen(field, 31);
        out.Byte(static_cast<uint8_t>(length + 1));
        out.Bytes(field, length);
        out.Byte(0);
    };
    for (int i = 0; i < n; ++i) {
        const formulaSDBSql& set = sets[i];
        const char* query = set.table.pchSql != nullptr ? set.table.pchSql : "";
        size_t queryLength = std::strlen(query);
        // Leaves out its own 4 bytes: a one-character name, empty scales and a one-character query
        // give 1 + 6 + 4 + 1 + 1 = 13, while SdbSectionSize counts 17.
        size_t record = strnlen(set.chName, 31) + strnlen(set.chScaleX, 31) + strnlen(set.chScaleXSync, 31) +
                        6 + 4 + queryLength + 1;
        out.I32(static_cast<int32_t>(record));
        text(set.chName);
        text(set.chScaleX);
        text(set.chScaleXSync);
        out.I32(static_cast<int32_t>(queryLength + 1));
        out.Bytes(query, queryLength + 1);
    }
    return out.Position();
}

// The kind is tested along with the id, because nID means something else for other kinds of
// variable. The first match wins; without one, or without a table, the answer is null.
HHExpressions_Variable* FindVariableByCallId(int32_t number, HHExpressions_Variable* variables, int count) {
    for (int i = 0; variables != nullptr && i < count; ++i) {
        if (variables[i].nKind == HHExpressions_Variable::kCallResult && variables[i].nID == number)
            return &variables[i];
    }
    return nullptr;
}

}  // namespace formula
