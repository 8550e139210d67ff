// The formula interpreter's core: RunFormula reads a compiled object (checked against its own bounds),
// builds the x axis when asked and runs the statement lines; each line's tree is evaluated node by
// node and output lines become mark output records for the chart.
// Sections: reading the compiled object; helpers over the run (variables, branch masks, name
// series); expression evaluation (EvaluateNode, IF with masks); statements (stores, RunOutput);
// line records and ExecuteStatements; RunFormula.
#include "formula/run/RunFormula.h"

#include <strings.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "formula/ArgumentRecords.h"
#include "formula/ByteWriter.h"
#include "formula/CompileFormula.h"
#include "formula/HHMarkOutput.h"
#include "formula/Operators.h"
#include "formula/OutputLines.h"
#include "formula/StatementCompiler.h"
#include "formula/run/RunHelpers.h"

namespace formula {

// Node fields as the run uses them: nResultType is the result kind of the last evaluation,
// nCallNumber the shared call the node computes or reads, nID the key id or variable number,
// strTextValue the text result, pBoundSeries a variable's series (not owned), pResultSeries the
// series of a data name (owned) and Data the node's own result series.

namespace {

using formula_run::ExtendItems;
using formula_run::IsValid;

// A compiled object is this head followed by a body whose size the head itself gives. Variable and
// line offsets count from the object's start, so neither may be smaller than this.
constexpr int kObjectHead = kObjectHeadSize;
constexpr int kLineHead = 24;
constexpr int kRecordHead = 48;
constexpr int kMaxOutputs = 16;
// Counted in nesting levels, not bytes. A node adds one level for its children and one for a
// branch block, and a line adds one for its root, so deeply nested conditions use the limit up
// faster than plain expressions.
constexpr int kMaxDepth = 400;
// Extra variables placed after the ones read from the object. They are included in m_nVars, so
// Variable() accepts their indexes, and name searches have to cope with entries that were given no
// name.
constexpr int kSpareVariables = 16;
constexpr int kMaxExtendItems = 1024;
constexpr int32_t kMaxValueKey = HHKeyId(0x80006000u);
constexpr int32_t kMinValueKey = HHKeyId(0x80006001u);
constexpr int32_t kFirstOperandOnly = HHKeyId(0x80002001u);
constexpr uint32_t kOutputFirstValueFlag = 0x1000000u;

// Assembles the value from bytes, lowest first, so records may lie at unaligned addresses and the
// host's byte order does not matter. Bytes 01 02 00 00 give 1 + 2 * 256 = 513.
int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

double F64(const uint8_t* p) {
    // The low word goes through uint32_t before widening. Without that a low word with its top bit
    // set would be sign-extended and overwrite the high half of the double.
    uint64_t bits = static_cast<uint32_t>(I32(p)) | static_cast<uint64_t>(static_cast<uint32_t>(I32(p + 4)))
                                                        << 32;
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// ---- reading the compiled object ----

int ReadLines(HHExpressionsLine* lines, int count, const uint8_t* p, const uint8_t* end, int depth);
// Declared early because the readers call each other: a line holds a node tree, and a condition
// node holds blocks of lines.
int ReadLineAt(HHExpressionsLine* line, const uint8_t* record, const uint8_t* end, int depth);

// One node and everything under it; the bytes read, or -1. The depth counts nodes and nested
// branch blocks alike, so that no object can nest deeper than the reader's stack allows.
int ReadNodeRecord(HHExpressions_Node* node, const uint8_t* p, const uint8_t* end, int depth) {
    // The head must fit before any field is read from it. The return value of -1 travels up
    // through every caller, so one bad record rejects the whole object.
    if (depth > kMaxDepth || end - p < kRecordHead) return -1;
    int32_t kind = I32(p), id = I32(p + 4), count = I32(p + 8), pairs = I32(p + 24), length = I32(p + 28);
    // The payload length is compared with the bytes left after the head, by subtraction, so a huge
    // length cannot overflow a pointer or a sum.
    if (count < 0 || length < 0 || end - p - kRecordHead < length) return -1;
    const uint8_t* data = p + kRecordHead;
    // Every child takes a record head and every modifier pair two bytes: larger counts cannot be
    // in the object.
    if (count > (end - data - length) / kRecordHead || pairs < 0 || pairs > length / 2) return -1;
    node->nKind = kind;
    node->nID = id;
    node->nCallNumber = I32(p + 32);
    node->dValue = F64(p + 16);
    // The payload has three readings. Kinds 30 and 34 with pairs hold modifier strings; otherwise
    // a nonzero first byte means text; a zero first byte means operator codes from the second byte
    // on, provided the node has children.
    if (length > 0) {
        const char* text = reinterpret_cast<const char*>(data);
        if ((kind == 30 || kind == 34) && pairs > 0) {
            node->nModifiers = pairs;
            node->pModifierNames = std::make_unique<ZCString[]>(static_cast<size_t>(pairs));
            node->pModifierValues = std::make_unique<ZCString[]>(static_cast<size_t>(pairs));
            size_t at = 0;
            // Strings alternate name, value, name, value, each ended by a zero byte. With i = 3
            // the string is the value of pair 1, since 3 / 2 = 1 and 3 is odd. If the payload ends
            // early the remaining entries stay empty.
            for (int i = 0; i < pairs * 2 && at < static_cast<size_t>(length); ++i) {
                size_t n = strnlen(text + at, static_cast<size_t>(length) - at);
                std::string part(text + at, n);
                (i % 2 == 0 ? node->pModifierNames : node->pModifierValues)[i / 2] = part.c_str();
                // Steps over the terminator too. For a last string without one this lands one past
                // the payload, and the loop condition then stops before another read.
                at += n + 1;
            }
        } else if (text[0] != 0) {
            std::string value(text, strnlen(text, static_cast<size_t>(length)));
            if (kind == HHExpressions_Node::kDataField) {
                node->strName = value.c_str();
            } else {
                node->strTextValue = value.c_str();
            }
        } else if (length > 1 && count > 0) {
            node->pOperators = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
            std::memset(node->pOperators.get(), 0, static_cast<size_t>(count));
            // Copies no more codes than there are children, and the zero fill covers the rest. A
            // payload of 00 01 03 on a node with three children gives the codes 1, 3, 0.
            std::memcpy(node->pOperators.get(), data + 1,
                        std::min<size_t>(static_cast<size_t>(length) - 1, static_cast<size_t>(count)));
        }
    }
    const uint8_t* q = data + length;
    if (count > 0) {
        node->pChildren = std::make_unique<HHExpressions_Node[]>(static_cast<size_t>(count));
        // A node with children gets an operator array in every case, one slot per child, so
        // EvaluateChain can index it by child position.
        if (!node->pOperators) {
            node->pOperators = std::make_unique<uint8_t[]>(static_cast<size_t>(count));
            std::memset(node->pOperators.get(), 0, static_cast<size_t>(count));
        }
        node->nChildren = count;
        for (int i = 0; i < count; ++i) {
            int used = ReadNodeRecord(&node->pChildren[i], q, end, depth + 1);
            if (used < 0) return -1;
            q += used;
        }
    }
    // A condition node is followed by two block records, one per branch, and both must be present
    // even when a branch is empty. They come after the children, so q has to be past the last
    // child here.
    if (kind == HHExpressions_Node::kIf) {
        for (int block = 0; block < 2; ++block) {
            if (end - q < kRecordHead || I32(q) != HHExpressions_Node::kIf) return -1;
            int32_t counts = I32(q + 8), size = I32(q + 28);
            if (size < 0 || end - q - kRecordHead < size) return -1;
            // Each block record packs two line counts in one field, the first block using the low
            // half and the second the high half. A field of 0x00020003 means 3 lines when read for
            // the first block and 2 when read for the second.
            int lines = block == 0 ? (counts & 0xFFFF) : ((counts >> 16) & 0xFFFF);
            auto list =
                lines > 0 ? std::make_unique<HHExpressionsLine[]>(static_cast<size_t>(lines)) : nullptr;
            // The nested lines get the block's own end as their limit, so they cannot read into
            // the block or node that follows. A branch without lines keeps a null list, which
            // RunIf tests for.
            if (lines > 0 &&
                ReadLines(list.get(), lines, q + kRecordHead, q + kRecordHead + size, depth + 1) < 0)
                return -1;
            (block == 0 ? node->pFirstLines : node->pSecondLines) = std::move(list);
            (block == 0 ? node->nFirstLines : node->nSecondLines) = lines;
            // Moves on by the size the block declares, not by the bytes its lines used, so the
            // following record is found even if the lines leave some of the block unread.
            q += kRecordHead + size;
        }
    }
    return static_cast<int>(q - p);
}

// Lines vary in length, so the place of one is known only after the one before it has been read. A
// failure part way leaves the earlier lines filled, and the caller has to drop the array.
int ReadLines(HHExpressionsLine* lines, int count, const uint8_t* p, const uint8_t* end, int depth) {
    const uint8_t* start = p;
    for (int i = 0; i < count; ++i) {
        int used = ReadLineAt(&lines[i], p, end, depth);
        if (used < 0) return -1;
        p += used;
    }
    return static_cast<int>(p - start);
}

// ---- helpers over the run ----

int ItemCount(const originalData* data) {
    // The axis decides the count when there is one, and the table's row count is only the
    // fallback. With neither, series are prepared for 0 items.
    if (data->pScaleX != nullptr) return data->pScaleX->nTotalItems;
    return data->pSdbData != nullptr ? data->pSdbData->nTbTotalRows : 0;
}

// Returns null for an index outside the array, so callers can pass a target straight from a record
// and test the pointer.
HHExpressions_Variable* Variable(CHHExpressionsEngine* engine, int index) {
    return index >= 0 && index < engine->m_nVars ? &engine->m_pVar[index] : nullptr;
}

// Call numbers start at 1. A node with 0 or a negative number shares its result with nobody, and
// the lookup is skipped.
HHExpressions_Variable* CallResult(CHHExpressionsEngine* engine, int32_t number) {
    return number > 0 ? FindVariableByCallId(number, engine->m_pVar.get(), engine->m_nVars) : nullptr;
}

void PrepareVariableSeries(CHHExpressionsEngine* engine, HHExpressions_Data* series) {
    // Only a series without an array is allocated. One that already holds values is left alone, so
    // this can be called before each read.
    if (series->pdData == nullptr)
        series->New(ItemCount(engine->m_pOrgData), 0, ExtendItems(engine->m_pOrgData));
}

bool MaskTrue(const HHExpressions_Data* mask, int i) {
    // No mask means no series condition is in force, so every item counts as taken. With a mask,
    // an item outside its range, an invalid one and a zero all count as not taken.
    return mask == nullptr || (mask->pdData != nullptr && i >= mask->nBegin && i <= mask->nEnd &&
                               i < mask->nSize && IsValid(mask->pdData[i]) && mask->pdData[i] != 0);
}

// Under a series condition only the items where the branch is taken change.
void MergeMasked(CHHExpressionsEngine* engine, HHExpressions_Variable* variable,
                 const HHExpressions_Data* incoming, double scalar, bool isScalar) {
    // Needs a branch mask to be set: the mask is read without a null test, and StoreVariable
    // checks for it before calling.
    const HHExpressions_Data* mask = engine->m_pBranchMask;
    HHExpressions_Data* target = &variable->Data;
    // A variable that held a number keeps it where the branch is not taken.
    bool heldNumber = variable->nResultKind == 23 || variable->nResultKind == 20 ||
                      (variable->nResultKind == 0 && target->pdData == nullptr);
    // The result is built in a separate series because the old items are read from the target in
    // the same loop. A variable holding 5, with mask 0, 1, 1 and incoming items 7, 8, 9, becomes
    // 5, 8, 9.
    HHExpressions_Data merged;
    // The longest of the three decides the size, so neither old items nor masked new ones are cut
    // off. Sizes 5, 8 and 6 give 8 items, with the invalid value wherever the chosen side has no
    // item.
    int size = std::max({target->nSize, incoming != nullptr ? incoming->nSize : 0, mask->nSize});
    merged.New(size, 0, 0);
    merged.cDec = std::max(target->cDec, incoming != nullptr ? incoming->cDec : target->cDec);
    for (int i = 0; i < size; ++i) {
        double before =
            heldNumber ? variable->dValue
            : target->pdData != nullptr && i < target->nSize && i >= target->nBegin && i <= target->nEnd
                ? target->pdData[i]
                : kInvalidValue;
        double after = isScalar ? scalar
                       : incoming != nullptr && incoming->pdData != nullptr && i < incoming->nSize &&
                               i >= incoming->nBegin && i <= incoming->nEnd
                           ? incoming->pdData[i]
                           : kInvalidValue;
        merged.pdData[i] = MaskTrue(mask, i) ? after : before;
    }
    // The range covers the whole array, and gaps are marked by invalid items instead. The new
    // values may start earlier or end later than the old ones, so neither range would fit.
    merged.nBegin = 0;
    merged.nEnd = size - 1;
    target->Set(merged);
}

// The series of a data-name node: its own, or the run's shared copy of that name.
const HHExpressions_Data* NameSeries(const HHExpressions_Node* node) {
    return node->pResultSeries ? node->pResultSeries.get() : node->pBoundSeries;
}

HHExpressions_Data* SharedNameSeries(CHHExpressionsEngine* engine, const char* name) {
    // Names match without regard to case, so two spellings of one name share a series. The engine
    // owns it through a unique_ptr, and pointers held by nodes stay good when the list grows.
    for (auto& [known, series] : engine->m_NameSeries) {
        if (strcasecmp(known.c_str(), name) == 0) return series.get();
    }
    std::unique_ptr<HHExpressions_Data> series(ResolveDataName(engine, name));
    // A name that cannot be resolved is not recorded, so the next node using it asks again. The
    // node then ends up with no series and reads as kNone.
    if (!series) return nullptr;
    engine->m_NameSeries.emplace_back(name, std::move(series));
    return engine->m_NameSeries.back().second.get();
}

// ---- expression evaluation ----

struct Operand {
    // An operand only borrows. Its series and text pointers lead into the child node, a variable
    // or a shared name, so it must not outlive them or be kept across a change to them.
    enum Kind { kScalar, kSeries, kText, kNone } kind = kNone;
    double value = 0;
    const HHExpressions_Data* series = nullptr;
    const char* text = "";
};

Operand ReadOperand(CHHExpressionsEngine* engine, HHExpressions_Node* child) {
    Operand o;
    // Chooses by nResultType, what the last evaluation left, and not by the node's compiled kind.
    // The child must therefore have been evaluated first; a name compiled as a series may turn out
    // to hold a number.
    switch (child->nResultType) {
        case 1:
        case 20:
        case 23:
        case 91:
            o.kind = Operand::kScalar;
            o.value = child->dValue;
            break;
        case 22:
            if (NameSeries(child) != nullptr) {
                o.kind = Operand::kSeries;
                o.series = NameSeries(child);
            }
            break;
        case 18:
        case 25:
            if (child->pBoundSeries != nullptr) {
                PrepareVariableSeries(engine, child->pBoundSeries);
                o.kind = Operand::kSeries;
                o.series = child->pBoundSeries;
            }
            break;
        case 24:
        case 33:
            o.kind = Operand::kText;
            o.text = child->strTextValue.GetBuffer();
            break;
        case 90:
            // Node kind 90 carries no value of its own. The shared variable is looked up here, at
            // the time of reading, so the node that computes the call must already have run. An
            // unknown number reads as the scalar 0.
            if (HHExpressions_Variable* v = CallResult(engine, child->nCallNumber)) {
                if (v->nResultKind == 23 || v->nResultKind == 20) {
                    o.kind = Operand::kScalar;
                    o.value = v->dValue;
                } else if (v->nResultKind == 33) {
                    o.kind = Operand::kText;
                    o.text = v->strText.GetBuffer();
                } else {
                    o.kind = Operand::kSeries;
                    o.series = &v->Data;
                }
            } else {
                o.kind = Operand::kScalar;
            }
            break;
        default:
            o.kind = Operand::kSeries;
            o.series = &child->Data;
            break;
    }
    return o;
}

// What the running lines read: the call numbers of call-result nodes, the variables that names
// read, and how many statements store into each variable (output lines counted apart).
struct Reads {
    std::vector<int32_t> calls;
    std::vector<char> variables;
    std::vector<int> stores, outputs;

    void Variable(std::vector<char>& v, int index) {
        if (index >= 0 && index < static_cast<int>(v.size())) v[static_cast<size_t>(index)] = 1;
    }
    void Count(std::vector<int>& v, int index) {
        if (index >= 0 && index < static_cast<int>(v.size())) ++v[static_cast<size_t>(index)];
    }
    void Node(const HHExpressions_Node& node) {
        // The walk enters both branches of a condition, because which one runs is not known yet.
        // Kinds 1, 24 and 25 are the leaves that EvaluateLeaf resolves through a variable index.
        if (node.nKind == 90 && node.nCallNumber > 0) calls.push_back(node.nCallNumber);
        if (node.nKind == 1 || node.nKind == 24 || node.nKind == 25) Variable(variables, node.nID);
        for (int i = 0; i < node.nChildren; ++i) Node(node.pChildren[i]);
        if (node.pFirstLines) Lines(node.pFirstLines.get(), node.nFirstLines);
        if (node.pSecondLines) Lines(node.pSecondLines.get(), node.nSecondLines);
    }
    void Lines(const HHExpressionsLine* lines, int count) {
        for (int i = 0; i < count; ++i) {
            // Lines that ExecuteStatements would skip are counted as well. Too high a count costs
            // only an unneeded series copy, whereas a missed read would leave a reader with old
            // items.
            Count(lines[i].nKind == 18 ? outputs : stores, lines[i].nTarget);
            if (lines[i].pRoot) Node(*lines[i].pRoot);
        }
    }
};

// The compiler numbers every call that is an argument of another, but only the ones a call-result
// node reads need their series copied; likewise an output line's variable needs what it shows only
// when something may read it later.
void FindReads(CHHExpressionsEngine* engine) {
    const size_t variables = static_cast<size_t>(std::max(engine->m_nVars, 0));
    Reads reads{{}, std::vector<char>(variables), std::vector<int>(variables), std::vector<int>(variables)};
    reads.Lines(engine->m_pExpLine.get(), engine->m_nExpLines);
    std::vector<int32_t>& calls = engine->m_ReadCalls;
    calls = std::move(reads.calls);
    // ShareResult looks numbers up by binary search, so the list has to be sorted before any
    // statement runs.
    std::sort(calls.begin(), calls.end());
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    // A first value may name any variable.
    bool firstValues = false;
    for (const tagLineProp& line : engine->m_pOrgData->Prop.lines)
        firstValues |= (static_cast<uint32_t>(line.nFlags) & kOutputFirstValueFlag) != 0;
    for (size_t i = 0; i < variables; ++i) {
        // A variable goes without its series only if nothing reads it, no other statement stores
        // into it, and at most one output line targets it. Stores count because a masked one
        // merges with what the variable held before.
        if (firstValues || reads.stores[i] > 0 || reads.outputs[i] > 1) reads.variables[i] = 1;
    }
    engine->m_VariableRead = std::move(reads.variables);
}

bool VariableRead(const CHHExpressionsEngine* engine, int index) {
    // An index the table does not cover counts as read, so in doubt the series is kept.
    return index < 0 || index >= static_cast<int>(engine->m_VariableRead.size()) ||
           engine->m_VariableRead[static_cast<size_t>(index)] != 0;
}

// Stores a node's result in the call-result variable it computes for others.
void ShareResult(CHHExpressionsEngine* engine, HHExpressions_Node* node, int kind) {
    HHExpressions_Variable* v = CallResult(engine, node->nCallNumber);
    // A kind 90 node carries the same call number as the node it reads from. Without this test it
    // could overwrite the shared result with its own empty one.
    if (v == nullptr || node->nKind == 90) return;
    // Kind, number and text are set for every numbered call, since they are cheap. The series
    // follows only when some kind 90 node reads this number.
    v->nResultKind = kind;
    v->dValue = node->dValue;
    v->strText = node->strTextValue;
    if (!std::binary_search(engine->m_ReadCalls.begin(), engine->m_ReadCalls.end(), node->nCallNumber))
        return;
    if (kind == 22 && NameSeries(node) != nullptr) {
        v->Data = *NameSeries(node);
    } else if ((kind == 25 || kind == 18) && node->pBoundSeries != nullptr) {
        v->Data = *node->pBoundSeries;
    } else {
        v->Data = node->Data;
    }
}

int EvaluateLeaf(CHHExpressionsEngine* engine, HHExpressions_Node* node) {
    originalData* data = engine->m_pOrgData;
    switch (node->nKind) {
        case 1: {
            HHExpressions_Variable* v = Variable(engine, node->nID);
            // The variable's own kind is tested first, because a user parameter may have been
            // typed as text after the object was compiled.
            if (v != nullptr && v->nKind == HHExpressions_Variable::kText) {
                node->strTextValue = v->strText;
                return 24;
            }
            node->dValue = v != nullptr ? v->dValue : 0;
            return 23;
        }
        case 20:
            node->dValue = GetConstantValue(node->nID, data);
            return 23;
        case 22:
            // NameSeries prefers a series the node owns, so that one is dropped to let the run's
            // shared copy show through.
            node->pResultSeries.reset();
            node->pBoundSeries = SharedNameSeries(engine, node->strName.GetBuffer());
            return 22;
        case 23:
        case 33:
            return node->nKind;
        case 24: {
            HHExpressions_Variable* v = Variable(engine, node->nID);
            node->strTextValue = v != nullptr ? v->strText : ZCString();
            return 24;
        }
        case 25: {
            HHExpressions_Variable* v = Variable(engine, node->nID);
            if (v == nullptr) return -1;
            // The variable's current result kind decides what the name yields. The same variable
            // can be a number after one statement and a series after the next, so this cannot be
            // fixed when the object is read.
            if (v->nResultKind == 23 || v->nResultKind == 20) {
                node->dValue = v->dValue;
                return 23;
            }
            if (v->nResultKind == 33 || v->nResultKind == 24) {
                node->strTextValue = v->strText;
                return 33;
            }
            PrepareVariableSeries(engine, &v->Data);
            // The node points at the variable's own series. Code that later takes a result over
            // must tell this apart from the node's own Data, which StoreVariable and RunOutput do
            // by comparing addresses.
            node->pBoundSeries = &v->Data;
            return 25;
        }
        case 30:
        case 34: {
            int kind = EvalFunctionCall(engine, node);
            ShareResult(engine, node, kind);
            return kind;
        }
        case 90:
            return 90;
        case 91:
            // Two key ids select fixed display limits, and any other id gives the data's middle
            // value.
            node->dValue = node->nID == kMaxValueKey   ? kMaxDisplayValue
                           : node->nID == kMinValueKey ? kMinDisplayValue
                                                       : data->dMidValue;
            return 23;
        default:
            return node->nKind;
    }
}

int RunIf(CHHExpressionsEngine* engine, HHExpressions_Node* node);

int EvaluateChain(CHHExpressionsEngine* engine, HHExpressions_Node* node) {
    const int extend = ExtendItems(engine->m_pOrgData);
    // Folds the children from left to right into one running result; grouping comes from the tree
    // itself. Children 2, 3 and 4 joined by two additions run 2, 5, 9. The running kind can change
    // from scalar to series but not back.
    Operand first = ReadOperand(engine, &node->pChildren[0]);
    Operand::Kind running = first.kind;
    double value = 0;
    std::string text;
    int kind = 0;
    if (first.kind == Operand::kScalar) {
        value = first.value;
        node->dValue = value;
        kind = 23;
    } else if (first.kind == Operand::kSeries) {
        // Only a series in the child's own Data is handed over with Set. One belonging to a
        // variable, a shared name or a call result is assigned instead, because others still read
        // it there.
        if (first.series == &node->pChildren[0].Data) {
            node->Data.Set(node->pChildren[0].Data);
        } else {
            node->Data = *first.series;
        }
    } else if (first.kind == Operand::kText) {
        text = first.text;
        kind = 33;
    } else {
        return -1;
    }
    // Code k joins child k to child k + 1, so n children use n - 1 codes and the last slot of the
    // array is not looked at.
    for (int k = 0; k + 1 < node->nChildren; ++k) {
        Operand next = ReadOperand(engine, &node->pChildren[k + 1]);
        int code = node->pOperators ? node->pOperators[k] : 0;
        if (code < kOpAdd || code > kOpOr) {
            engine->m_ErrInfo.strError = "语法错误!";
            engine->m_ErrInfo.strCode = node->strText;
            return 0;
        }
        // Once the chain starts with text it stays text: further texts are appended and other
        // operands passed over. Operands "ab", 3 and "cd" give "abcd".
        if (running == Operand::kText) {
            if (next.kind == Operand::kText) text += next.text;
            kind = 33;
            continue;
        }
        // In a numeric chain a text or a missing series is passed over together with its operator,
        // and the running result stays as it was.
        if (next.kind == Operand::kNone || next.kind == Operand::kText) continue;
        if (next.kind == Operand::kSeries) node->Data.cDec = std::max(node->Data.cDec, next.series->cDec);
        if (running == Operand::kScalar && next.kind == Operand::kScalar) {
            kind = EvalScalarOperator(node, code, &value, next.value);
        } else if (running == Operand::kScalar) {
            // A number on the left of a series needs its own routine, since the order of operands
            // matters for some operators. The node's series is created here with the right
            // operand's flag and decimals, and from now on the running result is that series.
            int n = std::max(node->Data.nEnd + 1, next.series->nEnd + 1);
            char dec = next.series->cDec;
            node->Data.New(n, 0, extend);
            node->Data.cFlag = next.series->cFlag;
            node->Data.cDec = dec;
            kind = EvalScalarSeriesOperator(&node->Data, code, next.series, value);
            running = Operand::kSeries;
        } else if (next.kind == Operand::kScalar) {
            // The node's series is both left operand and destination, so a long chain works in one
            // array.
            kind = EvalSeriesScalarOperator(&node->Data, code, &node->Data, next.value);
        } else {
            kind = EvalSeriesOperator(&node->Data, code, &node->Data, next.series);
        }
    }
    if (kind == 33) node->strTextValue = text.c_str();
    if (kind == 23) node->dValue = value;
    return node->nChildren > 1 ? kind : (running == Operand::kSeries ? 0 : kind);
}

}  // namespace

int EvaluateNode(CHHExpressionsEngine* engine, HHExpressions_Node* node) {
    if (engine->m_bExitFlag) return 0;
    if (node->nChildren == 0) {
        if (node->nKind == HHExpressions_Node::kIf) return RunIf(engine, node);
        node->nResultType = EvaluateLeaf(engine, node);
        return node->nResultType;
    }
    int operands = node->nKind == kFirstOperandOnly ? 1 : node->nChildren;
    for (int i = 0; i < operands; ++i)
        node->pChildren[i].nResultType = EvaluateNode(engine, &node->pChildren[i]);
    // A statement inside a branch may have raised the exit flag while the children ran. The
    // children's results may then be incomplete, so nothing is computed from them.
    if (engine->m_bExitFlag) return 0;
    int kind;
    if (node->nKind == HHExpressions_Node::kIf) {
        kind = RunIf(engine, node);
    } else if (node->nKind == 30 || node->nKind == 34) {
        kind = EvalFunctionCall(engine, node);
        ShareResult(engine, node, kind);
    } else {
        // The kind is cleared so that the node counts as a plain computed result, whose series is
        // in its own Data.
        node->nKind = 0;
        kind = EvaluateChain(engine, node);
        // A negative kind means there was no usable first operand, and nothing is shared, so the
        // call variable keeps what it had.
        if (kind >= 0) ShareResult(engine, node, kind);
    }
    node->nResultType = kind;
    return kind;
}

namespace {

// A scalar condition picks one branch. A series condition decides item by item: each branch runs
// with the items where it is taken as its mask, so its stores and outputs change only those.
int RunIf(CHHExpressionsEngine* engine, HHExpressions_Node* node) {
    if (node->nChildren < 1) return 0;
    HHExpressions_Node* condition = &node->pChildren[0];
    Operand c = ReadOperand(engine, condition);
    if (c.kind != Operand::kSeries) {
        // A text or missing condition counts as not taken, so the second branch runs.
        bool taken = c.kind == Operand::kScalar && c.value != 0;
        if (taken && node->pFirstLines) ExecuteStatements(engine, node->pFirstLines.get(), node->nFirstLines);
        if (!taken && node->pSecondLines)
            ExecuteStatements(engine, node->pSecondLines.get(), node->nSecondLines);
        return 0;
    }
    const HHExpressions_Data* outer = engine->m_pBranchMask;
    // A nested condition is sized to cover the outer mask as well, though an item can be taken
    // only where the outer branch is taken too.
    int size = std::max(c.series->nSize, outer != nullptr ? outer->nSize : 0);
    HHExpressions_Data masks[2];
    for (int branch = 0; branch < 2; ++branch) {
        masks[branch].New(size, 0, 0);
        for (int i = 0; i < size; ++i) {
            // An invalid condition item belongs to neither branch. Items 1, 0, invalid give the
            // masks 1, 0, 0 and 0, 1, 0, so the third item keeps its earlier value whatever the
            // branches store.
            bool valid = c.series->pdData != nullptr && i >= c.series->nBegin && i <= c.series->nEnd &&
                         i < c.series->nSize && IsValid(c.series->pdData[i]);
            bool taken = valid && (branch == 0 ? c.series->pdData[i] != 0 : c.series->pdData[i] == 0);
            masks[branch].pdData[i] = taken && MaskTrue(outer, i) ? 1 : 0;
        }
    }
    // Both masks are finished before either branch runs. The first branch may store into the very
    // variable the condition reads, and a mask built after that would follow the changed values.
    engine->m_pBranchMask = &masks[0];
    if (node->pFirstLines) ExecuteStatements(engine, node->pFirstLines.get(), node->nFirstLines);
    engine->m_pBranchMask = &masks[1];
    if (node->pSecondLines) ExecuteStatements(engine, node->pSecondLines.get(), node->nSecondLines);
    // The masks are local, so the engine must not keep pointing at them after the return. Putting
    // the outer mask back also restores the enclosing condition for the statements that follow.
    engine->m_pBranchMask = outer;
    return 0;
}

// ---- statements ----

bool SkippedLine(const HHExpressionsLine& line) {
    // The reader creates a root for every line, so a line without an expression is recognised by
    // its node count and not by a null root. Such lines are neither evaluated nor stored.
    int kind = line.nKind;
    return (kind >= 1 && kind <= 10) || kind == static_cast<int>(0x80006008u) ||
           kind == static_cast<int>(0x80006009u) || (line.pRoot && line.pRoot->nKind == 15) || !line.pRoot ||
           line.nNodes <= 0;
}

// The series a result kind leaves in the root.
const HHExpressions_Data* ResultSeries(CHHExpressionsEngine* engine, HHExpressions_Node* root, int d) {
    if (d == 22) return NameSeries(root);
    if (d == 25 || d == 18) return root->pBoundSeries;
    if (d == 90) {
        HHExpressions_Variable* v = CallResult(engine, root->nCallNumber);
        return v != nullptr ? &v->Data : nullptr;
    }
    // A result with none of the three arrays allocated is reported as null, which callers take as
    // nothing to store or show.
    return root->Data.pdData != nullptr || root->Data.piData != nullptr || root->Data.ppchText != nullptr
               ? &root->Data
               : nullptr;
}

bool IsScalarKind(int d) {
    return d == 1 || d == 2 || d == 20 || d == 23;
}

void StoreVariable(CHHExpressionsEngine* engine, int index, HHExpressions_Node* root, int d) {
    HHExpressions_Variable* v = Variable(engine, index);
    if (v == nullptr || d == 30 || d == 31 || d == 91) return;
    const HHExpressions_Data* mask = engine->m_pBranchMask;
    if (d == 33 || d == 24) {
        // Text replaces the variable's text as a whole. A branch mask works on items and has no
        // effect here.
        v->nResultKind = d;
        v->nKind = 33;
        v->strText = root->strTextValue;
        return;
    }
    if (IsScalarKind(d)) {
        if (mask != nullptr) {
            // The merge reads the variable's old kind to decide what the untaken items keep, so
            // the kind is changed only afterwards. A number stored under a mask leaves a series,
            // hence kind 0.
            MergeMasked(engine, v, nullptr, root->dValue, true);
            v->nResultKind = 0;
            return;
        }
        v->nResultKind = d;
        v->dValue = root->dValue;
        return;
    }
    const HHExpressions_Data* series = ResultSeries(engine, root, d);
    // Assigning a variable to itself ends here, since its series already is the result.
    if (series == nullptr || series == &v->Data) return;
    if (mask != nullptr) {
        MergeMasked(engine, v, series, 0, false);
    } else if (d == 0 && series == &root->Data) {
        v->Data.Set(root->Data);
    } else {
        v->Data = *series;
    }
    // A call result has just been stored in the variable's own series, so it is recorded as a
    // plain series and later reads do not go through a call number.
    v->nResultKind = d == 90 ? 0 : d;
}

double FirstValue(CHHExpressionsEngine* engine, const tagLineProp& line) {
    if ((static_cast<uint32_t>(line.nFlags) & kOutputFirstValueFlag) == 0) return kInvalidValue;
    // The field may be filled to its last byte without a terminator, so the length is bounded by
    // the field's size.
    std::string text(line.szFirstValue, strnlen(line.szFirstValue, sizeof line.szFirstValue));
    if (text.empty()) return kInvalidValue;
    // A leading digit makes the text a number, as in 12.5. Otherwise it is tried as a data name
    // and then as a variable, so a data name hides a variable of the same name.
    if (text[0] >= '0' && text[0] <= '9') return std::strtod(text.c_str(), nullptr);
    std::unique_ptr<HHExpressions_Data> named(ResolveDataName(engine, text.c_str()));
    if (named) return named->pdData != nullptr && named->nSize > 0 ? named->pdData[0] : kInvalidValue;
    for (int i = 0; i < engine->m_nVars; ++i) {
        HHExpressions_Variable& v = engine->m_pVar[i];
        if (v.strName != text.c_str()) continue;
        return v.Data.pdData != nullptr && v.Data.nSize > 0 ? v.Data.pdData[0] : v.dValue;
    }
    return kInvalidValue;
}

// One executed output statement: an output record of type 0 on the line it was compiled for.
void RunOutput(CHHExpressionsEngine* engine, HHExpressionsLine& line, int d) {
    originalData* data = engine->m_pOrgData;
    int k = engine->m_nOutputCount;
    // A statement compiled without a line number uses the line matching its turn. The caller has
    // checked that fewer than kMaxOutputs outputs exist, which keeps k within the lines.
    int lineIndex = line.nOutputLine >= 0 && line.nOutputLine < kMaxOutputs ? line.nOutputLine : k;
    const tagLineProp& L = data->Prop.lines[lineIndex];
    engine->m_nOutputID[k] = line.nTarget;
    // These kinds use up an output turn but leave no values, so only the count moves on and no
    // base line record is added here.
    if (d == 30 || d == 31 || d == 91) {
        ++engine->m_nOutputCount;
        return;
    }
    HHExpressions_Node* root = line.pRoot.get();
    // A stored shift of 255 means no shift. The usable values are 1 to 254.
    int shift = L.nShift == 255 ? 0 : L.nShift;
    int decimals = L.cDec;
    scaleXData* x = data->pScaleX;
    // The arrays come from the C allocator, so they are released with free. Until the record takes
    // the array, every early return gives it back through this owner.
    std::unique_ptr<double, decltype(&std::free)> values(nullptr, &std::free);
    int b = 0, e = -1;
    double scalar = 0;
    bool isScalar = IsScalarKind(d), noNaN = false;
    const HHExpressions_Data* series = nullptr;
    if (d == 90) {
        HHExpressions_Variable* v = CallResult(engine, root->nCallNumber);
        if (v == nullptr) return;
        if (v->nResultKind == 23 || v->nResultKind == 20) {
            isScalar = true;
            scalar = v->dValue;
        } else {
            series = v->Data.pdData != nullptr ? &v->Data : nullptr;
            if (series == nullptr) {
                // A call result without values still gets a record. The one-slot array keeps the
                // pointer non-null, and begin 1 with end 0 makes the range empty.
                values.reset(static_cast<double*>(std::calloc(1, sizeof(double))));
                b = 1;
                e = 0;
            }
        }
    } else if (isScalar) {
        scalar = root->dValue;
    } else {
        series = ResultSeries(engine, root, d);
        if (series == nullptr || series->pdData == nullptr) return;
        if (d != 25 && d != 18) decimals = std::max<int>(decimals, series->cDec);
    }
    if (isScalar) {
        int total = x != nullptr ? x->nTotalItems : 0;
        int slots = (x != nullptr ? x->nSize : 0) + 1;
        if (total <= 0) {
            // An axis without items is given one, so that a formula yielding just a number has a
            // place to show it.
            if (x != nullptr) x->nTotalItems = 1;
            total = 1;
            decimals = data->ScaleYMaxMin.nDec;
        }
        // There must be more slots than items, with the shift added on top. With 100 items, an
        // axis size of 120 and a shift of 5, slots is 121, the array has 126 entries, and entries
        // 0 to 99 hold the number.
        slots = std::max(slots, total + 1);
        values.reset(TakeValueArray(static_cast<size_t>(slots + shift)));
        for (int i = 0; i < slots + shift; ++i) values.get()[i] = kInvalidValue;
        for (int i = 0; i < total; ++i) values.get()[i] = scalar;
        b = 0;
        e = total - 1;
    } else if (series != nullptr) {
        int size = std::max(series->nSize, series->nEnd + 1);
        noNaN = series->cNoNaN != 0;
        b = series->nBegin;
        e = series->nEnd;
        // The root's own result is not needed after the line: the record takes its array over.
        if (series == &root->Data && e < root->Data.nSize)
            values.reset(root->Data.ReleaseValues(e + 1 + shift));
        // Reached with no array when the series belongs to someone else or its end lies beyond its
        // items. The values are then copied, and every slot without a source item holds the
        // invalid value.
        if (!values) {
            values.reset(TakeValueArray(static_cast<size_t>(size + shift + 1)));
            for (int i = 0; i < size + shift + 1; ++i) values.get()[i] = kInvalidValue;
            for (int i = 0; i <= series->nEnd && i < series->nSize; ++i) values.get()[i] = series->pdData[i];
        }
    }
    if (!values) return;
    // A NaN result (a root of a negative, infinity less infinity) is shown as no result, and under a
    // series condition the items where the branch is not taken show nothing.
    if (const HHExpressions_Data* mask = engine->m_pBranchMask) {
        // Handles NaN and the mask in one pass. The comparison of v with itself is true only for
        // NaN.
        for (int i = 0; i <= e; ++i) {
            const double v = values.get()[i];
            if (v != v || !MaskTrue(mask, i)) values.get()[i] = kInvalidValue;
        }
    } else if (!noNaN) {
        // Skipped for a series flagged as holding no NaN, which saves a pass over its items.
        formula_run::MissingForNaN(values.get(), e + 1);
    }
    // Looked up before the line's variable is updated below, so a first value naming that variable
    // sees what it held before this line.
    double first = FirstValue(engine, L);
    if (shift >= 1 && shift <= 254 && e >= 0) {
        // Source and target overlap, which memmove allows. With end 9 and shift 2, items 0 to 9
        // move to 2 to 11. The first two slots keep old numbers, but begin has moved past them, so
        // readers must respect the range.
        std::memmove(values.get() + shift, values.get(), static_cast<size_t>(e + 1) * sizeof(double));
        b += shift;
        e += shift;
    }
    if (k == 0) decimals = std::max<int>(decimals, L.cDec);
    if (L.cDec == -1) SetTitleFormatPrecision(data->Prop.lines[lineIndex].szCode, data->ScaleYMaxMin.nDec);
    tagMarkOutput* record = AddMarkOutput(data, kOutputBaseLine);
    // Without a record the output is not counted and the variable stays unchanged; the array is
    // freed by its owner.
    if (record == nullptr) return;
    BaseLineDefine& out = record->Data.BaseLine;
    out.nLine = lineIndex;
    out.nDec = decimals;
    out.nBegin = b;
    out.nEnd = e;
    out.dFirstValue = first;
    // From here the record owns the array. The copy into the variable below therefore reads it
    // through the record.
    out.pValues = values.release();
    // RunFormula sets the axis precision to -1 before each run, so the first output recorded
    // decides it and later ones leave it alone.
    if (data->ScaleYMaxMin.nDec == -1) data->ScaleYMaxMin.nDec = decimals;
    ++engine->m_nOutputCount;

    // The statement's variable holds what was shown, shifted.
    HHExpressions_Variable* v = Variable(engine, line.nTarget);
    if (v == nullptr) return;
    v->nResultKind = isScalar ? 23 : 0;
    v->dValue = scalar;
    if (!isScalar && VariableRead(engine, line.nTarget)) {
        // Items 0 to e are copied over; only the slots after them need the invalid value.
        v->Data.New(e + 1, 0, ExtendItems(data), false);
        if (e >= 0) std::memcpy(v->Data.pdData, out.pValues, static_cast<size_t>(e + 1) * sizeof(double));
        // The fill runs two entries past nSize, so the array New allocates must have at least that
        // much room behind its items.
        std::fill(v->Data.pdData + e + 1, v->Data.pdData + v->Data.nSize + 2, kInvalidValue);
        v->Data.nBegin = b;
        v->Data.nEnd = e;
        v->Data.cDec = static_cast<char>(decimals);
    }
}

}  // namespace

// Entry point for reading a single line record from outside; the nesting count starts at 0.
int ReadLineRecord(HHExpressionsLine* line, const uint8_t* record, const uint8_t* end) {
    return ReadLineAt(line, record, end, 0);
}

namespace {

int ReadLineAt(HHExpressionsLine* line, const uint8_t* record, const uint8_t* end, int depth) {
    if (end - record < kLineHead) return -1;
    line->nKind = I32(record);
    line->nTarget = I32(record + 4);
    // Stored from 1; out-of-range numbers are no line (and the lowest must not overflow).
    const int32_t outputLine = I32(record + 8);
    // A stored 1 becomes index 0. A stored 0 becomes -1, which RunOutput takes as no line of its
    // own.
    line->nOutputLine = outputLine > INT32_MIN ? outputLine - 1 : -1;
    line->nNodes = I32(record + 20);
    line->Output.nKind = line->nKind;
    line->pRoot = std::make_unique<HHExpressions_Node>();
    if (line->nNodes <= 0) return kLineHead;
    int used = ReadNodeRecord(line->pRoot.get(), record + kLineHead, end, depth + 1);
    return used < 0 ? -1 : kLineHead + used;
}

}  // namespace

bool ExecuteStatements(CHHExpressionsEngine* engine, HHExpressionsLine* lines, int count) {
    for (int i = 0; i < count; ++i) {
        HHExpressionsLine& line = lines[i];
        // The flag stays up until the next run begins, so an exit inside a nested branch stops the
        // enclosing statement lists too, each returning false in turn.
        if (line.nKind == HHExpressionsLine::kExit) engine->m_bExitFlag = 1;
        if (engine->m_bExitFlag) return false;
        if (SkippedLine(line)) continue;
        HHExpressions_Node* root = line.pRoot.get();
        int d = EvaluateNode(engine, root);
        if (engine->m_bExitFlag) return false;
        // Line kind -1 is evaluated only for its effects, and a result of -1 has nothing to store.
        // Neither reaches the code below.
        if (line.nKind == -1 || d == -1) continue;
        root->nResultType = d;
        // This kind of line reduces its result to one number. A series gives its last valid item:
        // with a range of 2 to 5, item 5 invalid and item 4 equal to 7.5, the variable becomes
        // 7.5.
        if (line.nKind == 16) {
            HHExpressions_Variable* v = Variable(engine, line.nTarget);
            if (v == nullptr) continue;
            const HHExpressions_Data* mask = engine->m_pBranchMask;
            if (IsScalarKind(d)) {
                // Under a series condition an "=" takes effect when the branch holds at the last item.
                if (mask == nullptr || MaskTrue(mask, mask->nEnd)) v->dValue = root->dValue;
            } else if (const HHExpressions_Data* s = ResultSeries(engine, root, d);
                       s != nullptr && s->pdData != nullptr && s->nEnd > 0) {
                for (int j = std::min(s->nEnd, s->nSize - 1); j >= s->nBegin && j >= 0; --j) {
                    if (!IsValid(s->pdData[j])) continue;
                    if (mask == nullptr || MaskTrue(mask, mask->nEnd)) v->dValue = s->pdData[j];
                    break;
                }
            }
            // The variable counts as a number even if no valid item was found or the mask refused
            // the value; it then keeps its earlier dValue.
            v->nResultKind = 23;
            continue;
        }
        // After kMaxOutputs outputs an output line acts as an ordinary store. This limit also
        // keeps m_nOutputID and the line index in RunOutput within their arrays.
        if (line.nKind == 18 && engine->m_nOutputCount < kMaxOutputs) {
            RunOutput(engine, line, d);
        } else {
            StoreVariable(engine, line.nTarget, root, d);
        }
        // A line's tree runs once per run.
        HHExpressions_Node::ClearChildren(root);
    }
    return true;
}

namespace {

// A compiled formula object: its header's chart and scale settings, its variables and its lines into
// the engine. False, with nothing kept, when any count, offset or record runs outside the object.
bool ReadFormulaObject(CHHExpressionsEngine* engine, originalData* data, const uint8_t* object) {
    engine->m_bGetStockTypeFlag = 0;
    ReleaseEngineLines(engine);
    engine->m_pObjectCode.reset();
    engine->m_nObjectLen = 0;
    const uint8_t* b = object;
    for (int i = 0; i < 4; ++i) {
        // Four signature words follow the first four bytes. They are checked before any size or
        // offset is believed.
        if (static_cast<uint32_t>(I32(b + 4 + 4 * i)) != kObjectSignature[i]) return false;
    }
    int32_t body = I32(b + 28);
    if (I32(b + 24) != 0 || body < 16) return false;
    // Every later bound is taken from this end. Nested records get it, or the narrower end of
    // their block.
    const uint8_t* end = b + kObjectHead + body;
    int32_t lineCount = I32(b + 32), varCount = I32(b + 36);
    int32_t varOffset = I32(b + 40), lineOffset = I32(b + 44);
    // The header's counts and offsets must stay inside the object.
    if (lineCount < 0 || varCount < 0 || varCount > kMaxVariables || varOffset < kObjectHead ||
        lineOffset < kObjectHead || varOffset > kObjectHead + body || lineOffset > kObjectHead + body ||
        lineCount > body / kLineHead) {
        return false;
    }
    auto copyName = [](char(&field)[64], const uint8_t* from) {
        std::memcpy(field, from, 63);
        field[63] = 0;
    };
    copyName(data->chScaleXFieldname, b + 56);
    copyName(data->chScaleXNorm, b + 120);
    copyName(data->chScaleXOrderByField, b + 184);
    copyName(data->chScaleXSplit, b + 248);
    data->bMidValue = b[314] != 0;
    data->nScaleXExtendItems = I32(b + 744);

    // Lines and variables are built in local arrays and moved to the engine only once all records
    // have been read. At least one line is allocated, so the pointer is non-null even for a
    // formula without lines.
    auto lines = std::make_unique<HHExpressionsLine[]>(static_cast<size_t>(std::max(lineCount, 1)));
    auto vars =
        std::make_unique<HHExpressions_Variable[]>(static_cast<size_t>(varCount + kSpareVariables));
    const uint8_t* p = b + varOffset;
    for (int i = 0; i < varCount; ++i) {
        if (end - p < kVariableRecordHead) return false;
        // A variable record is a fixed head followed by the name and then the text. Each length is
        // checked against what remains by subtraction, so two large lengths cannot overflow into a
        // small sum.
        int32_t follow = I32(p + 4), nameLength = I32(p + 20), textLength = I32(p + 24);
        if (follow < 0 || end - p - kVariableRecordHead < follow || nameLength < 0 || textLength < 0 ||
            nameLength > follow || textLength > follow - nameLength) {
            return false;
        }
        HHExpressions_Variable& v = vars[static_cast<size_t>(i)];
        v.nKind = I32(p);
        v.dValue = F64(p + 8);
        v.nID = I32(p + 16);
        const char* name = reinterpret_cast<const char*>(p + kVariableRecordHead);
        v.strName = std::string(name, strnlen(name, static_cast<size_t>(nameLength))).c_str();
        if (textLength > 0) {
            const char* text = name + nameLength;
            v.strText = std::string(text, strnlen(text, static_cast<size_t>(textLength))).c_str();
        }
        // Advances by the record's declared size, so bytes behind the text do not disturb the next
        // record.
        p += kVariableRecordHead + follow;
    }
    if (ReadLines(lines.get(), lineCount, b + lineOffset, end, 0) < 0) {
        FreeExpressionLines(lines.get(), lineCount);
        return false;
    }
    engine->m_pExpLine = std::move(lines);
    engine->m_nExpLines = lineCount;
    engine->m_pVar = std::move(vars);
    // The spare variables are counted, which makes them reachable by index.
    engine->m_nVars = varCount + kSpareVariables;

    // From here the header settings are kept in the engine, and ShowChartSettings passes them to
    // the chart data. The numbers are byte offsets from the object's start.
    engine->m_nScaleXRightMargin = I32(b + 748);
    engine->m_nTopEdge = I32(b + 752);
    engine->m_nBottomEdge = I32(b + 756);
    engine->m_nScaleYFlags = I32(b + 760);
    engine->m_chScaleXZooming = static_cast<char>(b[312]);
    engine->m_chScaleXMoving = static_cast<char>(b[313]);
    engine->m_nChartTopEdge = I32(b + 316);
    engine->m_nChartLeftEdge = I32(b + 320);
    engine->m_nChartRightEdge = I32(b + 324);
    engine->m_nChartBottomEdge = I32(b + 328);
    engine->m_nChartBox = I32(b + 332);
    engine->m_nChartGraphSeparator = I32(b + 336);
    engine->m_nChartGraphTimeRange = I32(b + 340);
    engine->m_bChartTitle = b[344] != 0;
    std::memcpy(engine->m_chChartTitleFont, b + 345, 63);
    engine->m_nChartTitleFontSize = I32(b + 408);
    std::memcpy(engine->m_TitleBox.chTitle, b + 416, 64);
    std::memcpy(engine->m_TitleBox.chFontname, b + 480, 64);
    engine->m_TitleBox.nPosition = I32(b + 544);
    engine->m_TitleBox.nShow = I32(b + 548);
    engine->m_TitleBox.fontSize = I32(b + 552);
    auto i64 = [&](size_t at) {
        // The low word is widened without a sign and the high word with one, so a negative 64-bit
        // value comes back intact.
        return static_cast<int64_t>(static_cast<uint32_t>(I32(b + at))) |
               static_cast<int64_t>(I32(b + at + 4)) << 32;
    };
    engine->m_TitleBox.foreground = i64(560);
    engine->m_TitleBox.background = i64(568);
    engine->m_TitleBox.borderColor = i64(576);
    engine->m_TitleBox.width = i64(584);
    engine->m_TitleBox.height = i64(592);
    engine->m_chScaleSetXYSwitching = static_cast<char>(b[600]);
    engine->m_chScaleSetLeft = static_cast<char>(b[601]);
    engine->m_chScaleSetRight = static_cast<char>(b[602]);
    engine->m_chScaleSetTop = static_cast<char>(b[603]);
    engine->m_chScaleSetBottom = static_cast<char>(b[604]);
    // Two bytes, low first, into a signed 16-bit number: 2C 01 gives 44 + 256 = 300.
    engine->m_nScaleSetWidth = static_cast<int16_t>(b[606] | b[607] << 8);
    engine->m_nScaleSetHeigth = static_cast<int16_t>(b[608] | b[609] << 8);
    std::memcpy(engine->m_chScaleXFont, b + 610, 63);
    engine->m_chScaleXFont[63] = 0;
    std::memcpy(engine->m_chScaleYFont, b + 673, 63);
    engine->m_chScaleYFont[63] = 0;
    engine->m_nScaleXFontSize = I32(b + 736);
    engine->m_nScaleYFontSize = I32(b + 740);
    std::memcpy(engine->m_StatBox.chBegin, b + 776, 32);
    std::memcpy(engine->m_StatBox.chEnd, b + 808, 32);
    std::memcpy(engine->m_StatBox.chCount, b + 840, 32);
    engine->m_StatBox.foreground = i64(872);
    engine->m_StatBox.background = i64(880);
    engine->m_StatBox.borderColor = i64(888);
    engine->m_StatBox.markBoderColor = i64(896);
    engine->m_StatBox.markFillColor = i64(904);
    engine->m_StatBox.width = I32(b + 912);
    engine->m_StatBox.height = I32(b + 916);
    return true;
}

// The user's values, typed by the parameter's declaration (the compile writes it back).
void TypeUserParameters(CHHExpressionsEngine* engine, originalData* data) {
    const analysis_LineProperty& prop = data->Prop;
    for (int i = 0; i < prop.n_Params && i < 16; ++i) {
        std::string name(prop.params[i].szName, strnlen(prop.params[i].szName, sizeof prop.params[i].szName));
        if (name.empty()) continue;
        for (int j = 0; j < engine->m_nVars; ++j) {
            HHExpressions_Variable& v = engine->m_pVar[j];
            // Spare and unnamed variables are passed over. The first variable with the parameter's
            // name takes the value and the search ends there.
            if (v.strName.GetLength() == 0 || v.strName != name.c_str()) continue;
            const tagParameter& value = data->Paramete[i];
            // Type 1 is a floating-point value and type 3 a text; anything else is read as an
            // integer and stored as a double. The variable's kind is set along with it, which
            // EvaluateLeaf relies on to tell text from number.
            if (value.cType == 1) {
                v.nKind = 23;
                v.dValue = value.value.f_param;
            } else if (value.cType == 3) {
                v.nKind = 24;
                v.strText =
                    std::string(value.value.s_code, strnlen(value.value.s_code, sizeof value.value.s_code))
                        .c_str();
            } else {
                v.nKind = 23;
                v.dValue = static_cast<double>(value.value.l_param);
            }
            break;
        }
    }
}

// The chart settings the object gave the engine, where the chart reads them.
void ShowChartSettings(CHHExpressionsEngine* engine, originalData* data) {
    data->nChartTopEdge = engine->m_nChartTopEdge;
    data->nChartLeftEdge = engine->m_nChartLeftEdge;
    data->nChartRightEdge = engine->m_nChartRightEdge;
    data->nChartBottomEdge = engine->m_nChartBottomEdge;
    data->nChartBox = engine->m_nChartBox;
    data->nChartGraphSeparator = engine->m_nChartGraphSeparator;
    data->nChartGraphTimeRange = engine->m_nChartGraphTimeRange;
    data->bChartTitle = engine->m_bChartTitle ? 1 : 0;
    std::memcpy(data->chChartTitleFont, engine->m_chChartTitleFont, 63);
    data->nChartTitleFontSize = engine->m_nChartTitleFontSize;
    data->TitleBox = engine->m_TitleBox;
    std::memcpy(data->chScaleXFont, engine->m_chScaleXFont, 64);
    std::memcpy(data->chScaleYFont, engine->m_chScaleYFont, 64);
    data->nScaleXFontSize = engine->m_nScaleXFontSize;
    data->nScaleYFontSize = engine->m_nScaleYFontSize;
    data->chScaleSetXYSwitching = engine->m_chScaleSetXYSwitching;
    // The count comes from the object and is added to series sizes, so it is limited to 0 to 1024:
    // -5 becomes 0 and 5000 becomes 1024. When an existing axis is reused, RunFormula replaces it
    // with the axis's own count.
    data->nScaleXExtendItems = std::clamp(data->nScaleXExtendItems, 0, kMaxExtendItems);
    data->nScaleXRightMargin = engine->m_nScaleXRightMargin;
    data->ScaleYMaxMin.nEdgeY = engine->m_nTopEdge;
    data->ScaleYMaxMin.nEdgeX = engine->m_nBottomEdge;
    data->ScaleYMaxMin.nFlags = engine->m_nScaleYFlags;
    data->chScaleXZooming = engine->m_chScaleXZooming;
    data->chScaleXMoving = engine->m_chScaleXMoving;
    if (data->pScaleStatBox != nullptr) *data->pScaleStatBox = engine->m_StatBox;
}

}  // namespace

bool RunFormula(CHHExpressionsEngine* engine, originalData* data, const uint8_t* object, int32_t /*length*/,
                int calcScaleX) {
    if (engine == nullptr || data == nullptr) return false;
    // Set before anything else because the helpers and evaluators reach the chart data through the
    // engine.
    engine->m_pOrgData = data;
    data->ScaleXMaxMin = chartGraphicMaxMin{};
    data->ScaleYMaxMin = chartGraphicMaxMin{};
    data->ScaleMapViewBox = chartGraphicMapViewBox{};
    // -1 means no precision chosen yet; RunOutput replaces it when it records an output.
    data->ScaleYMaxMin.nDec = -1;
    data->ScaleXMaxMin.nDec = -1;
    ResetOutputs(data);
    scaleXData* scaleX = data->pScaleX;
    engine->m_bReadKFlag = 0;
    engine->m_bExitFlag = 0;
    engine->m_pBranchMask = nullptr;
    // Shared name series hold values of one run's data, so they must not carry over to the next
    // run.
    engine->m_NameSeries.clear();

    if (object != nullptr) {
        // Without an object the engine must already hold lines and variables, which are then run
        // as they are.
        if (!ReadFormulaObject(engine, data, object)) return false;
    } else if (!engine->m_pExpLine || engine->m_nExpLines <= 0 || !engine->m_pVar || engine->m_nVars <= 0) {
        return false;
    }

    analysis_LineProperty& prop = data->Prop;
    engine->m_pPropExp = &prop;
    engine->m_pLines = prop.lines;
    engine->m_pParams = prop.params;
    engine->m_PropHead.nLines = prop.n_Lines;
    engine->m_PropHead.nParams = prop.n_Params;
    engine->m_pObjectCode.reset();

    // Needs the variables, so it follows the reading of the object, and it must come before the
    // statements that use the values.
    TypeUserParameters(engine, data);
    engine->m_nOutputCount = 0;
    for (int32_t& id : engine->m_nOutputID) id = -1;

    ShowChartSettings(engine, data);

    // The axis comes before the statements because series are sized by its item count. A reused
    // axis without room for items ends the run.
    if (calcScaleX) {
        BuildScaleX(engine);
    } else if (scaleX != nullptr) {
        if (scaleX->nSize == 0) return false;
        data->nScaleXExtendItems = scaleX->nExtendItems;
    }
    // Must precede the statements: ShareResult and RunOutput consult its tables to decide which
    // series to keep. It follows TypeUserParameters and the reading because it walks the finished
    // lines.
    FindReads(engine);
    // The return value is not used, since stopping at an exit statement is a normal end and the
    // outputs made so far stand.
    ExecuteStatements(engine, engine->m_pExpLine.get(), engine->m_nExpLines);
    if (calcScaleX && scaleX != nullptr && scaleX->nScaleType == 2) DetectScaleXPeriod(scaleX);

    ReleaseEngineLines(engine);
    return true;
}

}  // namespace formula
