// The query text of a dictionary query: its terms printed back to ZSQL text, as the statement's
// own printer writes it.
#include "zsql/dictionary.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "zsql/codec.h"
#include "zsql/dictionary_internal.h"
#include "zsql/splitter_internal.h"

namespace zsql::termdict {

namespace {

// Tells whether a term can be left out of the text. A keyword prints its name and a target without
// children prints *, so neither counts as empty; a literal is judged by its text. A false answer
// is no promise of output: a term whose children print nothing still counts as filled.
bool TermEmpty(const Term* t) {
    if (t == nullptr) return true;
    if (t->type == kNodeLiteral) return t->literal == nullptr || t->literal->length == 0;
    if (t->type == kNodeKeyword || t->type == kNodeTarget) return false;
    if (t->child_count == 0) return true;
    if (t->type == kNodeWhere) {
        for (int32_t i = 0; i < t->child_count; ++i) {
            if (t->children[i]->child_count) return false;
        }
        return true;
    }
    return false;
}

// Appends the text of a term tree to out. Statement writes the leading word and hands the root to
// Clauses, Clauses calls Print for the children, and Print recurses by node type, going through
// Expr for expressions and back to Statement for a nested select. The terms are only read. A
// printer serves one text, since nothing here clears out.
class TermPrinter {
  public:
    std::string out;

    // The statement kind picks the leading word, and the root's value tells QSELECT from SELECT
    // and QMINIMAP from MINIMAP. An unlisted kind prints nothing.
    void Statement(const Term* root, int32_t kind) {
        switch (kind) {
            case kStatementShowDatabases:
            case kStatementShowTables:
            case kStatementShowFields:
            case kStatementShowHierarchy:
                out += root->type == kNodeShowDatabases ? "SHOW DATABASES"
                       : root->type == kNodeShowTables  ? "SHOW TABLES"
                       : root->type == kNodeShowFields  ? "SHOW FIELDS"
                                                        : "SHOW HIERARCHY";
                break;
            case kStatementSelect:
            case kStatementSelectTree:
                out += root->value == kTokenQSelect ? "QSELECT" : "SELECT";
                break;
            case kStatementMiniMap:
                out += root->value == kTokenQMiniMap ? "QMINIMAP" : "MINIMAP";
                break;
            case kStatementTree:
                out += "TREE";
                break;
            case kStatementUpdate:
            case kStatementUpdateMove:
                out += "UPDATE";
                break;
            case kStatementAppend:
                out += "APPEND";
                break;
            case kStatementReflash:
                out += "REFLASH";
                break;
            case kStatementClear:
                out += "CLEAR";
                break;
            case kStatementDelete:
                out += "DELETE";
                break;
            case kStatementCTree:
                out += "CTREE";
                break;
            case kStatementConst:
                // This kind has no leading word: the children alone are the text, so it returns
                // before Clauses would print them again.
                Joined(root, " ", true);
                return;
            default:
                return;
        }
        Clauses(root);
    }

  private:
    // Puts one space in front of each clause. The space is written before it is known whether the
    // clause prints anything, so if out has not grown past it the string is cut back to mark;
    // otherwise two spaces would meet.
    void Clauses(const Term* root) {
        for (int32_t i = 0; i < root->child_count; ++i) {
            const Term* c = root->children[i];
            if (TermEmpty(c)) continue;
            const size_t mark = out.size();
            out += ' ';
            const size_t after = out.size();
            Print(c);
            if (out.size() == after) out.resize(mark);
        }
    }

    // Separators go between printed children, tracked by first and not by i because leading
    // children may be skipped. Without skip_empty an empty child still gets its separator: a, an
    // empty literal and b joined with / give a//b.
    void Joined(const Term* t, const char* separator, bool skip_empty = false, int32_t from = 0) {
        bool first = true;
        for (int32_t i = from; i < t->child_count; ++i) {
            if (skip_empty && TermEmpty(t->children[i])) continue;
            if (!first) out += separator;
            Print(t->children[i]);
            first = false;
        }
    }

    // Gives null for a child the term does not have. Print, Expr, Literal and TermEmpty take null
    // as nothing to print, so optional children can be asked for unchecked.
    const Term* Child(const Term* t, int32_t i) { return i < t->child_count ? t->children[i] : nullptr; }

    void Literal(const Term* t) {
        if (t && t->type == kNodeLiteral && t->literal) out.append(t->literal->text, t->literal->length);
    }

    // Brackets where the parser would otherwise read the expression differently.
    enum Place { kTop, kAndOperand, kPredicate, kOperand };
    // The same expression needs brackets in one place and not in another. An OR inside an AND is
    // written a AND (b OR c), while an AND inside an OR stays bare because AND binds tighter.
    static bool NeedsBrackets(const Term* t, Place place) {
        const bool and_or = t->type == kNodeBinaryExpr && (t->value == kTokenAnd || t->value == kTokenOr);
        switch (place) {
            case kTop:
                return false;
            case kAndOperand:
                return t->type == kNodeBinaryExpr && t->value == kTokenOr;
            // Used below NOT and for the parts of a range: NOT (a AND b) keeps its brackets, NOT a
            // = 1 needs none.
            case kPredicate:
                return and_or || t->type == kNodeUnaryExpr;
            // Operands of a comparison, IN or BETWEEN: an expression there is bracketed, as in (a
            // = 1) = b.
            case kOperand:
                return t->type == kNodeBinaryExpr || t->type == kNodeUnaryExpr;
        }
        return false;
    }

    // Adds the brackets around what ExprBody writes. A nested expression has to come through here
    // with its place, because Print treats an expression as outermost and gives it no brackets.
    void Expr(const Term* t, Place place) {
        if (t == nullptr) return;
        const bool bracket = NeedsBrackets(t, place);
        if (bracket) out += '(';
        ExprBody(t);
        if (bracket) out += ')';
    }

    void ExprBody(const Term* t) {
        if (t->type == kNodeUnaryExpr) {
            out += "NOT ";
            Expr(Child(t, 0), kPredicate);
            return;
        }
        // Everything that is not an expression goes to Print. Print sends unary and binary
        // expressions back through Expr, so both have to be handled in this method, or the two
        // would call each other without end.
        if (t->type != kNodeBinaryExpr) {
            Print(t);
            return;
        }
        switch (t->value) {
            case kTokenAnd:
            case kTokenOr:
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += t->value == kTokenAnd ? " AND " : " OR ";
                    Expr(t->children[i], t->value == kTokenAnd ? kAndOperand : kTop);
                }
                return;
            // The AND written here belongs to BETWEEN, as in x BETWEEN 1 AND 5, so a bound that is
            // itself an expression has to be bracketed.
            case kTokenBetween:
                Expr(Child(t, 0), kOperand);
                out += " BETWEEN ";
                Expr(Child(t, 1), kOperand);
                out += " AND ";
                Expr(Child(t, 2), kOperand);
                return;
            case kTokenIn: {
                Expr(Child(t, 0), kOperand);
                out += " IN ";
                // A list prints without brackets of its own, so they are added here, giving a IN
                // (1, 2); a query index stands bare after IN.
                const Term* right = Child(t, 1);
                if (right && right->type == kNodeQueryIndex) {
                    Print(right);
                } else {
                    out += '(';
                    Print(right);
                    out += ')';
                }
                return;
            }
            default:
                Expr(Child(t, 0), kOperand);
                out += ' ';
                out += OperatorName(t->value);
                out += ' ';
                Expr(Child(t, 1), kOperand);
                return;
        }
    }

    // Child 0 is the database slot even when it is empty, so the path proper starts at child 1.
    // Database d with children a and b gives d.a/b; an empty database leaves a/b. An alias follows
    // after a space and a list goes in brackets; neither is a path step, so first stays as it was.
    void Path(const Term* t) {
        const Term* database = Child(t, 0);
        if (database == nullptr) return;
        if (!TermEmpty(database)) {
            Literal(database);
            if (t->child_count > 1) out += '.';
        }
        bool first = true;
        for (int32_t i = 1; i < t->child_count; ++i) {
            const Term* c = t->children[i];
            if (c->type == kNodeAlias) {
                out += ' ';
                Print(c);
            } else if (c->type == kNodeList) {
                out += '(';
                Print(c);
                out += ')';
            } else {
                if (!first) out += '/';
                Print(c);
                first = false;
            }
        }
    }

    // Sorts the children by type, then writes them in a fixed order: path, AS name, keyword,
    // nested items in brackets, for example d.a AS x (d.b, d.c). The scan stops at the first
    // nested item and from there on each child is printed as one, so a path, name or keyword has
    // to come before them.
    void HierarchyItem(const Term* t) {
        const Term* hierarchy = nullptr;
        const Term* literal = nullptr;
        const Term* keyword = nullptr;
        int32_t nested = -1;
        for (int32_t i = 0; i < t->child_count; ++i) {
            const Term* c = t->children[i];
            if (c->type == kNodeMultiHierarchy) {
                nested = i;
                break;
            }
            if (c->type == kNodeHierarchy) hierarchy = c;
            if (c->type == kNodeLiteral) literal = c;
            if (c->type == kNodeKeyword) keyword = c;
        }
        if (hierarchy) Path(hierarchy);
        if (literal) {
            out += " AS ";
            Literal(literal);
        }
        if (keyword) {
            out += ' ';
            Print(keyword);
        }
        if (nested >= 0) {
            out += " (";
            for (int32_t i = nested; i < t->child_count; ++i) {
                if (i != nested) out += ", ";
                HierarchyItem(t->children[i]);
            }
            out += ')';
        }
    }

    // Writes one term by its type. It adds no leading space, and a list comes out without
    // brackets; the caller supplies both.
    void Print(const Term* t) {
        if (t == nullptr) return;
        switch (t->type) {
            case kNodeKeyword:
                out += KeywordName(t->value);
                return;
            case kNodeLiteral:
                Literal(t);
                return;
            case kNodeSelect:
                Statement(t, kStatementSelect);
                return;
            case kNodeTree:
                out += "TREE";
                Clauses(t);
                return;
            // A space follows the first child and commas separate the rest: a, b, c and d print as
            // a b,c,d.
            case kNodeExpandedItems:
                if (t->child_count == 0) return;
                Print(t->children[0]);
                for (int32_t i = 1; i < t->child_count; ++i) {
                    out += i == 1 ? " " : ",";
                    Print(t->children[i]);
                }
                return;
            case kNodeSet:
                out += "SET ";
                Joined(t, ",");
                return;
            case kNodeSetItem:
                Print(Child(t, 0));
                out += '=';
                Print(Child(t, 1));
                return;
            // Three children print as MOVE a, b to c and two as MOVE a to c, with brackets around
            // the first of two if it is a list. The lower-case word still reads back as the
            // keyword, because LookupKeyword ignores case.
            case kNodeMove:
                out += "MOVE ";
                if (t->child_count == 3) {
                    Print(t->children[0]);
                    out += ", ";
                    Print(t->children[1]);
                    out += " to ";
                    Print(t->children[2]);
                } else if (t->child_count == 2) {
                    const bool list = t->children[0]->type == kNodeList;
                    if (list) out += '(';
                    Print(t->children[0]);
                    if (list) out += ')';
                    out += " to ";
                    Print(t->children[1]);
                }
                return;
            case kNodeSearch:
            case kNodeLang:
            case kNodeCache:
            case kNodeLeaf:
                out += t->type == kNodeSearch  ? "SEARCH "
                       : t->type == kNodeLang  ? "LANG "
                       : t->type == kNodeCache ? "CACHE "
                                               : "LEAF ";
                Print(Child(t, 0));
                return;
            // An item has three slots, qualifier, name and alias, and the outer two may be empty:
            // t.a AS x, b. No items at all print as *, which is why TermEmpty does not call a
            // target empty.
            case kNodeTarget:
                if (t->child_count == 0) {
                    out += '*';
                    return;
                }
                for (int32_t i = 0; i < t->child_count; ++i) {
                    const Term* item = t->children[i];
                    if (i) out += ", ";
                    if (!TermEmpty(Child(item, 0))) {
                        Literal(Child(item, 0));
                        out += '.';
                    }
                    Literal(Child(item, 1));
                    if (!TermEmpty(Child(item, 2))) {
                        out += " AS ";
                        Literal(Child(item, 2));
                    }
                }
                return;
            case kNodeRange:
            case kNodeColumnRange:
                // A TREE's ROWS form holds its number alone; name it so that the text parses back.
                if (t->type == kNodeRange && t->child_count && t->children[0]->type == kNodeLiteral)
                    out += "ROWS ";
                // Parts are separated by spaces alone, so one that is an AND, OR or NOT is
                // bracketed to keep it in one piece.
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += ' ';
                    Expr(t->children[i], kPredicate);
                }
                return;
            case kNodeOrder:
                out += "ORDER BY ";
                for (int32_t i = 0; i < t->child_count; ++i) {
                    const Term* item = t->children[i];
                    if (i) out += ", ";
                    Print(Child(item, 0));
                    if (item->child_count > 1) {
                        out += ' ';
                        Print(item->children[1]);
                    }
                }
                return;
            case kNodeFrom:
            case kNodeUnion:
            case kNodeJoin: {
                if (t->child_count == 0) return;
                // A value other than 0 is a token kind and names the word itself; with 0 the node
                // type decides.
                out += t->value                ? KeywordName(t->value)
                       : t->type == kNodeUnion ? "UNION"
                       : t->type == kNodeJoin  ? "JOIN"
                                               : "FROM";
                out += ' ';
                // The first child's type decides how all of them are printed, so a list must not
                // mix the two kinds.
                const uint32_t first = t->children[0]->type;
                if (first != kNodeMultiHierarchy && first != kNodeHierarchy) return;
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += ", ";
                    if (first == kNodeMultiHierarchy) {
                        HierarchyItem(t->children[i]);
                    } else {
                        Path(t->children[i]);
                    }
                }
                return;
            }
            case kNodeHierarchy:
                Path(t);
                return;
            case kNodeMultiHierarchy:
                HierarchyItem(t);
                return;
            case kNodeCollect:
            case kNodeUnionCollect: {
                out += t->type == kNodeCollect ? "COLLECT" : "UNION_COLLECT";
                if (t->child_count == 0) return;
                // A query index or literal in front gives the bare form, with empty children
                // dropped; anything else is bracketed, as in COLLECT (a b).
                const uint32_t first = t->children[0]->type;
                if (first == kNodeQueryIndex || first == kNodeLiteral) {
                    out += ' ';
                    Joined(t, " ", true);
                } else {
                    out += " (";
                    Joined(t, " ");
                    out += ')';
                }
                return;
            }
            // Conditions without children are skipped, and first keeps the commas right: with the
            // second of three empty, the text is WHERE a, c. The TermEmpty check comes before the
            // word so that no lone WHERE is written.
            case kNodeWhere: {
                if (TermEmpty(t)) return;
                out += "WHERE ";
                bool first = true;
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (t->children[i]->child_count == 0) continue;
                    if (!first) out += ", ";
                    Print(t->children[i]);
                    first = false;
                }
                return;
            }
            case kNodeCondition:
            case kNodeHisCondition:
                Expr(Child(t, 0), kTop);
                return;
            case kNodeQueryIndex:
                Print(Child(t, 0));
                return;
            case kNodeFixed:
            case kNodeLocate:
                out += t->type == kNodeFixed ? "FIXED " : "LOCATE ";
                Joined(t, "/");
                return;
            case kNodeKeyOffset:
                out += "OFFSET ";
                Print(Child(t, 0));
                if (t->value == kTokenCycle) out += " CYCLE";
                return;
            // Follows the rule of the IN operator: a query index stands bare, the rest is
            // bracketed.
            case kNodeDomain: {
                const Term* c = Child(t, 0);
                if (c && c->type == kNodeQueryIndex) {
                    out += "IN ";
                    Print(c);
                } else {
                    out += "IN (";
                    Print(c);
                    out += ')';
                }
                return;
            }
            case kNodeLatency:
                out += "LATENCY(";
                Print(Child(t, 0));
                if (t->child_count > 1) {
                    out += ' ';
                    Print(t->children[1]);
                }
                out += ')';
                return;
            case kNodePath:
                Joined(t, "/");
                return;
            case kNodeColumn:
            case kNodeVariable:
                for (int32_t i = 0; i < t->child_count; ++i) {
                    if (i) out += '.';
                    Literal(t->children[i]);
                }
                return;
            case kNodeList:
                Joined(t, ", ");
                return;
            case kNodeBinaryExpr:
            case kNodeUnaryExpr:
                Expr(t, kTop);
                return;
            case kNodeOption:
                out += "OPTION(";
                Joined(t, ", ");
                out += ')';
                return;
            case kNodeOptionItem:
                Print(Child(t, 0));
                if (t->child_count > 1) {
                    out += " = ";
                    Print(t->children[1]);
                }
                return;
            // When the arguments print nothing, the opening word is taken back as well, and
            // Clauses then removes its space, so the whole clause vanishes.
            case kNodeRPC: {
                const size_t mark = out.size();
                out += "RPC(";
                const size_t inner = out.size();
                Joined(t, ", ");
                if (out.size() == inner) {
                    out.resize(mark);
                } else {
                    out += ')';
                }
                return;
            }
            case kNodeOn:
                out += "ON ";
                Expr(Child(t, 0), kTop);
                return;
            case kNodeAlias:
                out += "AS ";
                Print(Child(t, 0));
                return;
            default:
                out += NodeTypeName(t->type);
                return;
        }
    }
};

}  // namespace

// Returns a malloc'ed text that the caller frees. The result is null, with length 0, when the id
// is not a query, the query has no root, its kind is not printed or memory runs out. The length
// counts the NUL: TREE alone gives 5.
char* QueryText(const Dictionary* d, int32_t id, int32_t* length) {
    if (length) *length = 0;
    const Term* q = TermById(d, id);
    if (q == nullptr || q->type != 0 || q->child_count == 0) return nullptr;
    // The range test leans on the order of the statement enum: a kind added between the two ends
    // is let through unless it is excluded here by name.
    if (q->value < kStatementShowDatabases || q->value > kStatementCTree || q->value == kStatementInsert)
        return nullptr;
    TermPrinter printer;
    printer.Statement(q->children[0], q->value);
    char* text = static_cast<char*>(std::malloc(printer.out.size() + 1));
    if (text == nullptr) return nullptr;
    std::memcpy(text, printer.out.c_str(), printer.out.size() + 1);
    if (length) *length = static_cast<int32_t>(printer.out.size() + 1);
    return text;
}

}  // namespace zsql::termdict
