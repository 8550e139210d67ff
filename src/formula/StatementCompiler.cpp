/*
 * Turns the text of one formula statement into a line's node tree and output settings, and parses
 * the INPUT, VARIABLE and READSDB declarations. CompileDirective drives the work: ScanStatement
 * separates name, expression and attribute parts, directives go to their own parsers, and other
 * text runs through CompileExpression, then ApplyKeyRules, NameOutput and ApplyAttributes, in that
 * order. IF statements go to CompileIfStatement, which receives CompileDirective as a callback for
 * nested statements. Directive results land in the shared originalData, while expressions fill the
 * line. Syntax errors are reported through an optional error object.
 */
#include "formula/StatementCompiler.h"

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formula/ChartDirectives.h"
#include "formula/ExpressionCompiler.h"
#include "formula/FormulaText.h"
#include "formula/HHExpressionsKey.h"
#include "formula/OutputAttributes.h"
#include "formula/StatementSplitter.h"
#include "formula/originalData.h"

namespace formula {

namespace {

using formula_text::IsBlank;
using formula_text::Trim;
using formula_text::Upper;

constexpr int kMaxAttributeParts = 32;
// Masking off the low byte leaves the group of a key ID, so 0x80000F00 to 0x80000FFF count as
// drawing keys and 0x80001F00 does not.
constexpr uint32_t kDrawingGroupMask = 0xFFFFFF00u;
constexpr uint32_t kDrawingGroup = 0x80000F00u;
constexpr int32_t kSetMidValueId = HHKeyId(0x80006003u);
constexpr int32_t kMarkUpId = HHKeyId(0x80000500u);
constexpr int32_t kSetMinItemsId = HHKeyId(0x80001524u);
// Wider than 32 bits, so no 32-bit colour value can equal it.
constexpr uint64_t kNoColour = 0xFFFFFFFFFFull;
// Parameter names and remarks fill at most 30 characters of their 31-byte fields.
constexpr size_t kParameterText = 30;
constexpr size_t kDataSetText = 31;
constexpr int kModifierName = 64;
constexpr int kModifierValue = 160;

struct DirectiveWord {
    const char* word;
    int kind;
};
// ScanStatement upper-cases the word before the colon and compares it with these entries, so new
// entries must be in capitals to match.
const DirectiveWord kDirectiveWords[] = {
    {"INPUT", kStatementInput},
    {"READSDB", kStatementReadSdb},
    {"FORMULANAME", kStatementFormulaName},
    {"FORMULATYPE", kStatementFormulaType},
    {"SCALEX", kStatementScaleX},
    {"SCALEY", kStatementScaleY},
    {"SCALEZ", kStatementScaleZ},
    {"CHARTSTYLE", kStatementChartStyle},
    {"TITLEBOX", kStatementTitleBox},
    {"STATBOX", kStatementStatBox},
    {"TOPEDGE", kStatementTopEdge},
    {"BOTTOMEDGE", kStatementBottomEdge},
    {"VARIABLE", kStatementVariable},
};

// Bytes from 0x80 up count as word characters, which lets names hold multi-byte text such as
// Chinese. The cast is needed because plain char may be signed, and such bytes would then compare
// as negative.
bool IsWordCharStatementCompiler(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
           u == '.' || u >= 0x80;
}

// The test for 0 is needed because strchr also finds the terminator of its list and would report a
// zero byte as a delimiter.
bool IsDelimiterStatementCompiler(char c) {
    return c != 0 && std::strchr("\t\n\r !()*+,-/:<=>", c) != nullptr;
}

// Returns 0, the failure result of its callers, so they can report and leave in a single return
// statement. The error object may be null.
int SyntaxErrorStatementCompiler(HHExpressions_ErrInfo* error, const std::string& quoted) {
    if (error != nullptr) {
        error->strError.Format("语法错误:【%s】", quoted.c_str());
        error->strCode = quoted.c_str();
    }
    return 0;
}

// Cuts the text to the smaller of the limit and the field size less one, then zeroes the
// remainder. The field therefore stays terminated and keeps no bytes of a longer earlier value.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text, size_t limit = N - 1) {
    size_t n = std::min({text.size(), limit, N - 1});
    std::memcpy(field, text.data(), n);
    std::memset(field + n, 0, N - n);
}

bool IsDrawingKey(int32_t id) {
    return (static_cast<uint32_t>(id) & kDrawingGroupMask) == kDrawingGroup;
}

// The name of the call a text begins with, when it is one.
const HHExpressionsKey* CalledKey(const std::string& expression) {
    char name[kModifierName];
    char args[kModifierValue];
    SplitCallText(expression.c_str(), name, sizeof name, args, sizeof args);
    std::string n = Trim(name);
    // Requires a "(" somewhere in the text, so a bare name such as CLOSE yields null even if a key
    // of that name exists.
    return n.empty() || std::strchr(expression.c_str(), '(') == nullptr ? nullptr
                                                                        : FindKeyByName(n.c_str(), true);
}

// What the scan of a statement found.
struct StatementShape {
    int kind = kStatementOutput;
    std::string name;
    bool hasName = false;
    // Half-open range of the expression in the scanned text: exprStart is its first character,
    // exprEnd the one after its last.
    size_t exprStart = 0;
    size_t exprEnd = 0;
    std::vector<std::string> parts;
};

// Cuts the attribute rest at every comma at depth 0.
int CutAttributes(const std::string& rest, StatementShape* shape, HHExpressions_ErrInfo* error) {
    int depth = 0;
    size_t partStart = 0;
    for (size_t i = 0; i <= rest.size(); ++i) {
        // A virtual comma after the last character closes the final part, so "A,B(1,2)" gives "A"
        // and "B(1,2)" without extra code after the loop. An empty rest gives one empty part.
        char c = i < rest.size() ? rest[i] : ',';
        if (c == '(') ++depth;
        if (c == ')') --depth;
        if (c != ',' || depth != 0) continue;
        // Parts beyond the limit are dropped without an error, but the loop runs on so that the
        // parentheses are still checked to the end.
        if (static_cast<int>(shape->parts.size()) < kMaxAttributeParts) {
            shape->parts.push_back(Trim(rest.substr(partStart, i - partStart)));
        }
        partStart = i + 1;
    }
    // A surplus of either parenthesis ends here. While the depth is off, commas no longer split,
    // so the reported tail starts at the part where the balance was lost.
    if (depth != 0) {
        std::string tail = rest.substr(std::min(partStart, rest.size()));
        if (error != nullptr) {
            error->strError.Format("语法错误，括号不匹配:【%s】", tail.c_str());
            error->strCode = tail.c_str();
        }
        return 0;
    }
    return 1;
}

// Walks the text once, ignoring what stands in single quotes, and stops as soon as the kind is
// settled. For "MA5:MA(CLOSE,5),COLORRED" the colon at 3 sets exprStart to 4, the comma inside the
// parentheses is passed over, and the one at 15 sets exprEnd and starts the attributes.
int ScanStatement(std::string& t, StatementShape* shape, HHExpressions_ErrInfo* error) {
    shape->exprEnd = t.size();
    // Despite its name, this is also cleared by a colon or comma. It stays true just while a "="
    // could still be an assignment: "N=N+1" assigns, while the "=" in "A:B=C" compares.
    bool noBracketYet = true;
    bool quoted = false;
    int depth = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        char c = t[i];
        if (c == '\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted) continue;
        if (c == '\t' || c == '\n' || c == '\r') {
            // Replaced in place so the text keeps its length; CompileDirective relies on that when
            // it copies the text back into the line's buffer.
            t[i] = ' ';
            continue;
        }
        if (c == '(' || c == ')') {
            depth += c == '(' ? 1 : -1;
            noBracketYet = false;
            continue;
        }
        if (c == ':' && depth == 0) {
            noBracketYet = false;
            bool definition = t[i + 1] == '=';
            std::string name = Trim(t.substr(0, i));
            if (!name.empty()) {
                // Outer blanks are already trimmed, so a blank found here lies inside the name, as
                // in "MY LINE:CLOSE", and the statement is refused.
                if (name.find(' ') != std::string::npos) return SyntaxErrorStatementCompiler(error, t);
                shape->name = name;
                shape->hasName = true;
            }
            if (definition) {
                // Returning at once leaves exprEnd at the end of the text, so commas after ":="
                // stay in the expression and are not cut off as attributes.
                shape->kind = kStatementDefinition;
                shape->exprStart = i + 2;
                return 1;
            }
            shape->exprStart = i + 1;
            std::string word = Upper(name);
            for (const DirectiveWord& d : kDirectiveWords) {
                if (word == d.word) {
                    // Directives also keep the whole remaining text, since their options contain
                    // commas that their own parsers split.
                    shape->kind = d.kind;
                    return 1;
                }
            }
            continue;
        }
        if (c == ':' || c == ',') noBracketYet = false;
        // "==" and "!=" compare; only a lone "=" assigns.
        if (c == '=' && noBracketYet && i > 0 && t[i - 1] != '<' && t[i - 1] != '>' && t[i - 1] != '!' &&
            t[i - 1] != '=' && t[i + 1] != '=') {
            shape->kind = kStatementAssignment;
            shape->name = Trim(t.substr(0, i));
            shape->hasName = !shape->name.empty();
            shape->exprStart = i + 1;
            return 1;
        }
        if (c == ',' && depth == 0) {
            shape->exprEnd = i;
            return CutAttributes(t.substr(i + 1), shape, error);
        }
    }
    return 1;
}

// Named outputs: the MA shortcut, names from the expression, numbered unnamed outputs.
void NameOutput(HHExpressionsLine* line, int counter) {
    HHExpressions_Output& out = line->Output;
    HHExpressions_Node* root = line->pRoot.get();
    if (out.strName.GetBuffer()[0] == '$') out.nFlags = kOutputDollarName;
    // The shortcut applies to unnamed outputs and to names that start with "MA", which are then
    // replaced. MA(CLOSE,5) becomes "MA5", and so does "MAX1:MA(CLOSE,5)".
    bool maName = out.strName.GetLength() == 0 || std::strncmp(out.strName.GetBuffer(), "MA", 2) == 0;
    if (root->nKind == HHExpressions_Node::kCall && root->strName == "MA" && maName && root->nChildren >= 2) {
        const HHExpressions_Node& period = root->pChildren[1];
        if (period.nKind == HHExpressions_Node::kNumber) {
            char name[64];
            std::snprintf(name, sizeof name, "MA%1.0f", period.dValue);
            out.strName = name;
        } else {
            out.strName.Format("%c%MA%c%d", 0x1D, 0x1D, counter);
            out.strFormat = period.strName.GetLength() > 0 ? period.strName : period.strText;
        }
    } else if (out.strName.GetLength() == 0 && root->nChildren == 0) {
        // An expression without children, such as a bare name, lends its own name to the output.
        // If that name is empty too, the numbered fallback below takes over.
        out.strName = root->strName;
        out.cNamedFromExpression = 1;
    }
    if (out.strName.GetLength() == 0) out.strName.Format("%c未命名%d%c", 0x1D, counter, 0x1D);
}

// Attribute parts of an output: plug-in modifier pairs, or display attributes.
int ApplyAttributes(HHExpressionsLine* line, const std::vector<std::string>& parts,
                    HHExpressions_ErrInfo* error) {
    HHExpressions_Node* root = line->pRoot.get();
    // Parts become modifier pairs just when the plug-in's key is found, has a modifier and lists
    // modifier words. Otherwise they fall through to the display attributes below.
    if (line->nPluginID != 0 && !parts.empty()) {
        const HHExpressionsKey* key = FindKeyById(line->nPluginID);
        if (key != nullptr && key->pModifier != nullptr && key->strModifierKeys.GetLength() > 0) {
            auto names = std::make_unique<ZCString[]>(parts.size());
            auto values = std::make_unique<ZCString[]>(parts.size());
            for (size_t i = 0; i < parts.size(); ++i) {
                char name[kModifierName];
                char value[kModifierValue];
                SplitCallText(parts[i].c_str(), name, sizeof name, value, sizeof value);
                if (strcasecmp(name, "LEGEND") != 0 &&
                    !CheckModifierName(name, key->strModifierKeys.GetBuffer(), error)) {
                    return 0;
                }
                names[i] = name;
                values[i] = value;
            }
            // The arrays are handed to the node after the loop has accepted each part, so a
            // refused modifier leaves the node's modifiers as they were. The count must match the
            // length of both arrays.
            root->nModifiers = static_cast<int32_t>(parts.size());
            root->pModifierNames = std::move(names);
            root->pModifierValues = std::move(values);
            return 1;
        }
        // The ID leads to no key, so it is cleared and the line goes on as an ordinary output.
        if (key == nullptr) line->nPluginID = 0;
    }
    for (const std::string& part : parts) {
        if (CompileOutputAttributes(part.c_str(), &line->Output, nullptr, error) <= 0) return 0;
    }
    return 1;
}

// Rules that depend on the key the root calls.
int ApplyKeyRules(originalData* input, HHExpressionsLine* line, const std::vector<std::string>& parts,
                  HHExpressions_ErrInfo* error) {
    HHExpressions_Node* root = line->pRoot.get();
    HHExpressions_Output& out = line->Output;
    if (root->nKind != HHExpressions_Node::kCall) return 1;
    if (IsDrawingKey(root->nID)) {
        // An unnamed drawing leaves the output kind, so CompileDirective stops after these rules.
        // A named one remains an output and goes on to naming and attributes.
        if (out.strName.GetLength() == 0) {
            out.nKind = kStatementDrawing;
            line->nKind = kStatementDrawing;
        }
        out.nFlags = kOutputDrawing;
        root->nKind = HHExpressions_Node::kPluginOutput;
        // Room for the attributes was made behind the arguments when the call was compiled.
        int reserved = static_cast<int>(parts.size());
        // The reserved places are part of nChildren. With three arguments and two attribute parts
        // it is 5, so arguments is 3 and the attributes go to children 3 and 4.
        int arguments = root->nChildren >= reserved ? root->nChildren - reserved : 0;
        // A call without arguments may have no child array yet, so it is allocated here before the
        // loop writes to it.
        if (root->nChildren == 0 && reserved > 0) root->AllocChildren(reserved);
        for (int k = 0; k < reserved; ++k) {
            HHExpressions_Node* child = &root->pChildren[arguments + k];
            child->nKind = HHExpressions_Node::kKeywordConstant;
            child->strText = parts[static_cast<size_t>(k)].c_str();
            if (CompileOutputAttributes(parts[static_cast<size_t>(k)].c_str(), &out, child, error) <= 0)
                return 0;
        }
        root->nChildren = arguments + reserved;
    } else if (root->nExtraChildren > 0) {
        // Room was reserved because the text began with a drawing call, but the root turned out to
        // be another call. The unused places are taken off the count so they are not read as
        // arguments.
        root->nChildren -= root->nExtraChildren;
    }
    if (root->nID == kSetMidValueId && input != nullptr) input->bMidValue = true;
    // A first argument that carries an ID is refused, and the statement fails with the root's text
    // as the reported code.
    if (root->nID == kMarkUpId && root->nChildren >= 1 && root->pChildren[0].nID != 0) {
        root->pChildren[0].nKind = HHExpressions_Node::kNumber;
        if (error != nullptr) {
            error->strError = "markup函数的第一个参数必须是价格";
            error->strCode = root->strText;
        }
        return 0;
    }
    return 1;
}

// Splits at the first comma: "ABC, My name, x" gives the ID "ABC" and the name "My name, x".
// Without a comma the whole text is the ID and the old name is cleared. Longer texts are cut to 31
// and 47 bytes.
void SetFormulaName(originalData* input, const std::string& text) {
    if (input == nullptr) return;
    analysis_LineProperty& prop = input->Prop;
    size_t comma = text.find(',');
    if (comma == std::string::npos) {
        CopyText(prop.chID, Trim(text), 31);
        CopyText(prop.chName, "");
    } else {
        CopyText(prop.chID, Trim(text.substr(0, comma)), 31);
        CopyText(prop.chName, Trim(text.substr(comma + 1)), 47);
    }
}

}  // namespace

// Returns 0 when the statement is refused. The line's node tree is replaced on entry, so an
// earlier tree is gone even if compilation then fails. The input, parameters, error and counter
// pointers may each be null for an ordinary expression as far as this function's own use of them
// goes.
int CompileDirective(originalData* input, HHExpressionsLine* line, tagParameter* parameters,
                     HHExpressions_ErrInfo* error, int* outputCounter) {
    if (line == nullptr) return 0;
    line->pRoot = std::make_unique<HHExpressions_Node>();
    line->nNodes = 0;
    HHExpressions_Node* root = line->pRoot.get();
    HHExpressions_Output& out = line->Output;
    out.nKind = kStatementOutput;
    out.cPrecision = -1;
    std::string text = line->pszText ? line->pszText.get() : "";

    if (line->nKind == HHExpressionsLine::kIf) {
        std::string upper = Upper(Trim(text));
        root->strText = upper.c_str();
        out.nKind = kStatementIf;
        root->nKind = HHExpressions_Node::kIf;
        ++line->nNodes;
        SplitContext context;
        context.input = input;
        context.parameters = parameters;
        context.error = error;
        context.outputCounter = outputCounter;
        // The callback lets the IF compiler send the statements of its branches back through this
        // function. The context also passes on the same counter pointer, so numbering can continue
        // across branches.
        context.compileDirective = CompileDirective;
        int result = CompileIfStatement(context, line, upper.c_str(), root);
        line->nNodes += 2;
        return result;
    }
    // BREAK and EXIT carry no expression and show nothing. The splitter marks a statement so when
    // the word is followed by more text before the ";": that text would never run, so a missing ";"
    // is refused rather than the next statement dropped.
    const std::string word = Upper(Trim(text));
    if (line->nKind == HHExpressionsLine::kBreak || line->nKind == HHExpressionsLine::kExit) {
        const char* keyword = line->nKind == HHExpressionsLine::kBreak ? "BREAK" : "EXIT";
        if (word != keyword) {
            if (error != nullptr) {
                error->strError.Format("语法错误，%s 后缺少“;”:【%s】", keyword, Trim(text).c_str());
                error->strCode = Trim(text).c_str();
            }
            return 0;
        }
        out.nKind = kStatementNone;
        return 1;
    }
    // The same two words can arrive in a line not yet marked as BREAK or EXIT. The line kind is
    // set here so that both routes end in the same state.
    if (word == "BREAK" || word == "EXIT") {
        line->nKind = word == "BREAK" ? HHExpressionsLine::kBreak : HHExpressionsLine::kExit;
        out.nKind = kStatementNone;
        return 1;
    }

    StatementShape shape;
    if (!ScanStatement(text, &shape, error)) return 0;
    // Writes the blanks that replaced tabs and line breaks back to the line. The scan keeps the
    // length, so the copy fits and the old terminator stays in place.
    if (line->pszText) std::memcpy(line->pszText.get(), text.c_str(), text.size());
    if (shape.hasName) out.strName = shape.name.c_str();
    out.nKind = shape.kind;
    line->nKind = shape.kind;
    // Keeps the start from passing the end, which would make the unsigned length below wrap
    // around.
    size_t start = std::min(shape.exprStart, shape.exprEnd);
    std::string expression = text.substr(start, shape.exprEnd - start);
    root->strText = StripOuterParentheses(expression.c_str(), static_cast<int>(expression.size()));
    std::string body = root->strText.GetBuffer();

    switch (shape.kind) {
        case kStatementInput:
            // The caller's table comes first; the property's own parameters serve when none is
            // passed.
            if (parameters == nullptr && input != nullptr) parameters = input->Prop.params;
            return ParseInputDeclaration(body.c_str(), parameters, error) > 0 ? 1 : 0;
        case kStatementReadSdb:
            return ParseReadSdb(body.c_str(), input, error) > 0 ? 1 : 0;
        case kStatementFormulaName:
            SetFormulaName(input, body);
            return 1;
        case kStatementFormulaType:
            if (input != nullptr) CopyText(input->Prop.id_type, body, 31);
            return 1;
        case kStatementScaleX:
            if (input == nullptr) return 1;
            ParseScaleXOptions(body.c_str(), input);
            // The order matters: the options are parsed into input first, and the check then reads
            // the order-by field from it.
            return CheckNameDefined(input, input->chScaleXOrderByField, body.c_str(), error) > 0 ? 1 : 0;
        case kStatementScaleY:
            ParseScaleYOptions(body.c_str(), input);
            return 1;
        case kStatementChartStyle:
            ParseChartStyleOptions(body.c_str(), input);
            return 1;
        case kStatementTitleBox:
            ParseTitleBoxOptions(body.c_str(), input);
            return 1;
        case kStatementStatBox:
            ParseStatBoxOptions(body.c_str(), input);
            return 1;
        case kStatementTopEdge:
        case kStatementBottomEdge:
            SetDisplayEdge(body.c_str(), input, shape.kind);
            return 1;
        case kStatementVariable:
            // Accepted without action, because the names and values of such a statement are read
            // by CompileVariableDeclaration, which is not called from here.
            return 1;
        default:
            break;
    }

    // Nothing but blanks, as in "A:", is a valid statement that shows nothing. Root, output and
    // line are all marked so, and the compiler is not called.
    if (Trim(body).empty()) {
        root->nKind = kStatementNone;
        out.nKind = kStatementNone;
        line->nKind = kStatementNone;
        return 1;
    }
    // The number of attribute parts must be on the root before CompileExpression runs, since that
    // is when the places behind the arguments are made. ApplyKeyRules fills them afterwards.
    const HHExpressionsKey* called = CalledKey(body);
    if (called != nullptr && IsDrawingKey(called->nID))
        root->nExtraChildren = static_cast<int32_t>(shape.parts.size());
    if (CompileExpression(input, line, body.c_str(), root, 0, error) <= 0) return 0;
    // The text may begin with a drawing call and still have another root, as when a call is
    // followed by "+1". The reservation then has no meaning and is cleared.
    if (root->nKind != HHExpressions_Node::kCall) root->nExtraChildren = 0;
    if (!ApplyKeyRules(input, line, shape.parts, error)) return 0;
    // Definitions, assignments and unnamed drawings are finished here, so they neither use up an
    // output number nor receive a generated name.
    if (out.nKind != kStatementOutput) return 1;

    // Counted before the test below, so an unnamed call that is then hidden still takes a number
    // and the next unnamed output skips it.
    int counter = outputCounter != nullptr ? ++*outputCounter : 0;
    if (out.strName.GetLength() == 0 && root->nKind == HHExpressions_Node::kCall &&
        root->nID == kSetMinItemsId) {
        out.nKind = kStatementNone;
        line->nKind = kStatementNone;
        return 1;
    }
    NameOutput(line, counter);
    // The colour is reset before the attributes are applied; the other way round would wipe a
    // colour they had set.
    out.crColor = kNoColour;
    return ApplyAttributes(line, shape.parts, error);
}

// Stores one value and returns its type code: "5" gives 0 and an integer, "0.5" gives 1 and a
// floating-point number, "'abc'" gives 3 and a text. The first quote, point, comma or ")" decides.
// Null arguments also return 0, with nothing stored.
int ParseParamValue(analysis_ParamUnion* slot, const char* text) {
    if (slot == nullptr || text == nullptr) return 0;
    const char* p = text;
    while (*p != 0 && *p != ',' && *p != ')' && *p != '\'' && *p != '.') ++p;
    if (*p == '\'') {
        const char* close = std::strchr(p + 1, '\'');
        // Without a closing quote the rest of the text is taken. The copy is limited to one byte
        // less than the field, which was zeroed first, so it stays terminated.
        size_t length = close != nullptr ? static_cast<size_t>(close - p - 1) : std::strlen(p + 1);
        std::memset(slot->s_code, 0, sizeof slot->s_code);
        std::memcpy(slot->s_code, p + 1, std::min(length, sizeof slot->s_code - 1));
        return 3;
    }
    if (*p == '.') {
        slot->f_param = std::strtod(text, nullptr);
        return 1;
    }
    slot->l_param = std::strtoll(text, nullptr, 10);
    return 0;
}

// Reads declarations such as "N(5,1,100,1,'days'),M(10,1,200)" in a loop, one name with its
// parentheses per round. Fields are value, minimum, maximum, step and remark. Entries stored
// before a syntax error stay in the table, and a null table means the text is just checked.
int ParseInputDeclaration(const char* text, tagParameter* parameters, HHExpressions_ErrInfo* error) {
    if (text == nullptr) return 1;
    std::string t = text;
    size_t next = 0;
    while (next < t.size()) {
        // The next "(" outside quoted texts.
        size_t open = std::string::npos;
        bool quoted = false;
        for (size_t i = next; i < t.size(); ++i) {
            if (t[i] == '\'') quoted = !quoted;
            if (!quoted && t[i] == '(') {
                open = i;
                break;
            }
        }
        if (open == std::string::npos) break;
        // The name must touch its parenthesis: "N (5)" is refused because the blank before "(" is
        // a delimiter, as is a "(" with no name at all.
        if (open == 0 || IsDelimiterStatementCompiler(t[open - 1])) return SyntaxErrorStatementCompiler(error, t.substr(open));
        size_t nameStart = next;
        while (nameStart < open && !IsWordCharStatementCompiler(t[nameStart])) ++nameStart;
        std::string name = Upper(Trim(t.substr(nameStart, open - nameStart)));

        // The fields up to the closing parenthesis.
        std::vector<std::pair<size_t, std::string>> fields;
        // close keeps the text length as the sign that no closing parenthesis was found; the check
        // after the loop depends on it.
        size_t fieldStart = open + 1, close = t.size();
        int depth = 0;
        quoted = false;
        for (size_t i = open + 1; i < t.size(); ++i) {
            char c = t[i];
            if (c == '\'') quoted = !quoted;
            if (quoted) continue;
            if (c == '(') ++depth;
            if ((c == ',' && depth == 0) || (c == ')' && depth == 0)) {
                fields.emplace_back(fieldStart, t.substr(fieldStart, i - fieldStart));
                fieldStart = i + 1;
                if (c == ')') {
                    close = i;
                    break;
                }
            } else if (c == ')') {
                --depth;
            }
        }
        if (close == t.size()) return SyntaxErrorStatementCompiler(error, t.substr(open));
        for (size_t k = 0; k < fields.size(); ++k) {
            // Just the last field may be empty, and not when it is also the first: "N(5,)" passes,
            // while "N()", "N(,5)" and "N(5,,9)" are refused.
            bool empty = Trim(fields[k].second).empty();
            if (empty && (k + 1 < fields.size() || k == 0))
                return SyntaxErrorStatementCompiler(error, t.substr(fields[k].first));
        }

        tagParameter* slot = nullptr;
        // An existing parameter of the same name is looked for through the whole table before a
        // free entry is taken, so declaring a name again updates its entry instead of adding a
        // second one.
        for (int s = 0; parameters != nullptr && s < 16 && slot == nullptr; ++s) {
            std::string existing(parameters[s].szName,
                                 strnlen(parameters[s].szName, sizeof parameters[s].szName));
            if (Upper(Trim(existing)) == name) slot = &parameters[s];
        }
        // Takes the first unnamed entry. If the 16 entries are used up, the declaration is checked
        // but stored nowhere, and parsing goes on.
        for (int s = 0; parameters != nullptr && s < 16 && slot == nullptr; ++s) {
            if (Trim(std::string(parameters[s].szName, strnlen(parameters[s].szName, 31))).empty()) {
                slot = &parameters[s];
            }
        }
        if (slot != nullptr) {
            CopyText(slot->szName, name, kParameterText);
            slot->cType = static_cast<char>(ParseParamValue(&slot->value, fields[0].second.c_str()));
            // Numbers carry the remark in the fifth field, after minimum, maximum and step. A text
            // has none of these, so its remark is the second field, as in "S('abc','remark')".
            size_t remark = 4;
            if (slot->cType == 3) {
                remark = 1;
            } else {
                // A field that is left out keeps what the entry held before, which matters when a
                // parameter is declared again with fewer fields.
                if (fields.size() > 1) ParseParamValue(&slot->minValue, fields[1].second.c_str());
                if (fields.size() > 2) ParseParamValue(&slot->maxValue, fields[2].second.c_str());
                if (fields.size() > 3) slot->dStep = std::atoi(fields[3].second.c_str());
            }
            if (fields.size() > remark) {
                const std::string& f = fields[remark].second;
                size_t q1 = f.find('\''), q2 = q1 == std::string::npos ? q1 : f.find('\'', q1 + 1);
                std::string r = q2 == std::string::npos ? std::string() : f.substr(q1 + 1, q2 - q1 - 1);
                CopyText(slot->szRemark, r, kParameterText);
            }
        }
        next = close + 1;
    }
    return 1;
}

// Returns the index of the variable, new or already present with the same kind. A name that
// belongs to a key or data field, or to a variable of the other kind, gives -1; a full table gives
// kVariableTableFull, which callers must tell apart.
int AddVariable(const originalData* input, int kind, const char* name, HHExpressions_Variable* variables,
                int* variableCount) {
    if (name == nullptr || variables == nullptr || variableCount == nullptr) return -1;
    ZCString n(name);
    n.Trim();
    n.MakeUpper();
    if (FindKeyByName(n.GetBuffer(), true) != nullptr || FindDataField(n.GetBuffer(), input) != nullptr)
        return -1;
    for (int i = 0; i < *variableCount; ++i) {
        if (variables[i].strName == n) return variables[i].nKind == kind ? i : -1;
    }
    if (*variableCount >= kMaxVariables) return kVariableTableFull;
    int index = (*variableCount)++;
    HHExpressions_Variable& v = variables[index];
    v.nKind = kind;
    // The flag bit sits above the index, so entry 3 gets the ID 0x40000003 and the index can be
    // read back from the low bits.
    v.nID = index | 0x40000000;
    v.strName = n;
    return index;
}

// Reads what follows the first colon: "VARIABLE:A=1,B='x'" adds the number A and the text B.
// Without a colon nothing is declared and the result is still 1. Variables added before an error
// remain in the table. Declaring a name again with the same kind overwrites its value.
int CompileVariableDeclaration(originalData* input, const char* text, HHExpressions_Variable* variables,
                               int* variableCount, HHExpressions_ErrInfo* error) {
    if (text == nullptr) return 1;
    std::string t = text;
    size_t pos = t.find(':');
    pos = pos == std::string::npos ? t.size() : pos + 1;
    while (pos < t.size()) {
        size_t eq = t.find('=', pos);
        if (eq == std::string::npos) break;
        if (eq == pos || IsDelimiterStatementCompiler(t[eq - 1])) return SyntaxErrorStatementCompiler(error, t.substr(eq));
        size_t nameStart = pos;
        while (nameStart < eq && !IsWordCharStatementCompiler(t[nameStart])) ++nameStart;
        std::string name = Upper(Trim(t.substr(nameStart, eq - nameStart)));
        size_t valueStart = eq + 1;
        size_t comma = t.find(',', valueStart);
        size_t valueEnd = comma == std::string::npos ? t.size() : comma;
        std::string value = t.substr(valueStart, valueEnd - valueStart);
        if (Trim(value).empty()) {
            // "A=,B=2" is an error, but an empty value at the very end just stops the loop, and
            // that last name is not declared.
            if (comma != std::string::npos) return SyntaxErrorStatementCompiler(error, t.substr(valueStart));
            break;
        }
        size_t quotes = 0;
        for (char c : value) quotes += c == '\'';
        // Two quotes make a text and none a number. The value was cut at the first comma without
        // regard to quotes, so 'a,b' arrives here with a single quote and is refused: a text value
        // cannot contain a comma.
        if (quotes == 1 || quotes >= 3) {
            if (error != nullptr) {
                error->strError.Format("申明变量“%s”的引号不匹配!", name.c_str());
                error->strCode = t.substr(valueStart).c_str();
            }
            return 0;
        }
        int kind = quotes == 2 ? HHExpressions_Variable::kText : HHExpressions_Variable::kNumber;
        int index = AddVariable(input, kind, name.c_str(), variables, variableCount);
        if (index < 0) {
            if (error != nullptr) {
                if (index == kVariableTableFull) {
                    error->strError.Format("变量太多, 最多%d个!", kMaxVariables);
                } else {
                    error->strError.Format("变量 %s 已经定义!", name.c_str());
                }
                error->strCode = text;
            }
            return 0;
        }
        HHExpressions_Variable& v = variables[index];
        if (kind == HHExpressions_Variable::kText) {
            size_t q1 = value.find('\''), q2 = value.find('\'', q1 + 1);
            v.strText = value.substr(q1 + 1, q2 - q1 - 1).c_str();
        } else {
            v.dValue = std::strtod(Trim(value).c_str(), nullptr);
        }
        pos = valueEnd + 1;
    }
    return 1;
}

// Adds a data set from text of the form name:=SDB(...) followed by ScaleX(...) and an optional
// ScaleXSync(...). A missing SDB or ScaleX is an error, whereas a missing ScaleXSync leaves an
// empty field.
int ParseReadSdb(const char* text, originalData* input, HHExpressions_ErrInfo* error) {
    if (text == nullptr || input == nullptr) return 0;
    std::string t = text;
    size_t define = t.find(":=");
    if (define == std::string::npos) return SyntaxErrorStatementCompiler(error, t);
    std::string name = Trim(t.substr(0, define));
    std::string rest = t.substr(define + 2);

    std::string query, scaleX, scaleXSync;
    int sdbEnd = GetOptionArg("SDB", rest.c_str(), &query);
    if (sdbEnd < 0) {
        if (error != nullptr) {
            error->strError.Format("语法错误:【%s】, 缺少SDB定义", rest.c_str());
            error->strCode = rest.c_str();
        }
        return 0;
    }
    std::string afterSdb = rest.substr(static_cast<size_t>(sdbEnd) + 1);
    int scaleXEnd = GetOptionArg("ScaleX", afterSdb.c_str(), &scaleX);
    if (scaleXEnd < 0) {
        if (error != nullptr) {
            error->strError.Format("语法错误:【%s】, 缺少ScaleX定义", t.c_str());
            error->strCode = t.c_str();
        }
        return 0;
    }
    GetOptionArg("ScaleXSync", afterSdb.c_str() + scaleXEnd + 1, &scaleXSync);
    // Longer names would be cut into each other's; refuse them.
    for (const std::string* part : {&name, &scaleX, &scaleXSync}) {
        if (part->size() > kDataSetText) return SyntaxErrorStatementCompiler(error, *part);
    }

    // An identical data set counts as success without a second entry, so compiling the same
    // formula again does not lengthen the list. Case is ignored throughout, the query included.
    for (int i = 0; i < input->nSDBSqlItems; ++i) {
        const formulaSDBSql& set = input->pSDBSql[i];
        if (strcasecmp(set.chName, name.c_str()) == 0 && strcasecmp(set.chScaleX, scaleX.c_str()) == 0 &&
            strcasecmp(set.chScaleXSync, scaleXSync.c_str()) == 0 && set.table.pchSql != nullptr &&
            strcasecmp(set.table.pchSql, query.c_str()) == 0) {
            return 1;
        }
    }
    // The larger array is allocated before the old one is released, so a failed allocation leaves
    // the existing list intact.
    int count = input->nSDBSqlItems;
    auto* sets =
        static_cast<formulaSDBSql*>(std::calloc(static_cast<size_t>(count) + 1, sizeof(formulaSDBSql)));
    if (sets == nullptr) return 0;
    // A shallow copy: the query strings now belong to the new array, so just the old array itself
    // is freed. The array must come from malloc or calloc, as free releases it here.
    if (count > 0) std::memcpy(sets, input->pSDBSql, static_cast<size_t>(count) * sizeof(formulaSDBSql));
    std::free(input->pSDBSql);
    formulaSDBSql& added = sets[count];
    CopyText(added.chName, name);
    CopyText(added.chScaleX, scaleX);
    CopyText(added.chScaleXSync, scaleXSync);
    // The entry owns its own copy of the query, since the local string ends with this function.
    added.table.pchSql = strdup(query.c_str());
    input->pSDBSql = sets;
    input->nSDBSqlItems = count + 1;
    return 1;
}

bool CheckModifierName(const char* name, const char* modifierList, HHExpressions_ErrInfo* error) {
    if (name == nullptr || modifierList == nullptr || *name == 0) return true;
    const char* found = std::strstr(modifierList, name);
    if (found == nullptr) return true;
    char after = found[std::strlen(name)];
    bool startsWord = found == modifierList || found[-1] == ' ' || found[-1] == ';';
    bool endsWord = after == 0 || after == ';' || after == ' ';
    if (startsWord && endsWord) return true;
    if (error != nullptr) error->strError.Format("没有关键字 %s", name);
    return false;
}

}  // namespace formula
