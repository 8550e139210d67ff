// Prints a parsed statement back as normalised ZSQL: keywords in upper case, names, numbers and strings
// exactly as written, the printer's own spacing.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "zsql/codec.h"
#include "zsql/splitter_internal.h"

namespace zsql {

namespace {

// Resolved references nested deeper than this are printed as their $$n text (a resolver that hands
// back a statement referring to itself must not recurse forever).
constexpr int32_t kMaxResolveDepth = 32;

inline void Put(textbuf* b, const char* text) {
    textbuf_append_str(b, text);
}
// Writes nothing for null or for a node of another type, so callers can pass an optional child
// without a test.
inline void PutLiteral(textbuf* b, const splitter_node* node) {
    if (node && node->type == kNodeLiteral && node->literal) {
        textbuf_append(b, node->literal->text, static_cast<size_t>(node->literal->length));
    }
}
// Bit 0 of mode selects the server form, in which PrintNode leaves out LATENCY, the outer row
// range and the value of limit_days. Null options mean the plain form.
inline bool ServerForm(const splitter_print_options* o) {
    return o && (o->mode & 1);
}

// Prints each child with PrintNode, separated by `separator`.
void PutChildren(textbuf* b, const splitter_node* first, const char* separator, splitter_print_options* o) {
    for (const splitter_node* c = first; c; c = c->next) {
        // The separator is written before the child is printed, so a child that yields no text
        // still leaves its separator behind.
        if (c != first) Put(b, separator);
        PrintNode(b, c, o);
    }
}

// Where an expression stands decides which sub-expressions need brackets to parse back the same.
enum class ExprPlace {
    kTop,         // a whole condition, or inside brackets
    kAndOperand,  // operand of AND: an OR must be bracketed
    kPredicate,   // operand of NOT, a row-range predicate: AND, OR and NOT must be bracketed
    kOperand,     // operand of a comparison: any compound expression must be bracketed
};

bool IsAndOr(const splitter_node* n) {
    return n->type == kNodeBinaryExpr && (n->value == kTokenAnd || n->value == kTokenOr);
}

// Brackets depend on the place as well as on the node: an OR below an AND prints as (a OR b) AND
// c, while an AND below an OR stays bare because AND binds tighter.
bool NeedsBrackets(const splitter_node* n, ExprPlace place) {
    switch (place) {
        case ExprPlace::kTop:
            return false;
        case ExprPlace::kAndOperand:
            return n->type == kNodeBinaryExpr && n->value == kTokenOr;
        case ExprPlace::kPredicate:
            // Comparisons stay bare here: NOT a = 1 needs no brackets, but NOT (a = 1 OR b = 2)
            // does.
            return IsAndOr(n) || n->type == kNodeUnaryExpr;
        case ExprPlace::kOperand:
            return n->type == kNodeBinaryExpr || n->type == kNodeUnaryExpr;
    }
    return false;
}

void PrintExpr(textbuf* b, const splitter_node* n, splitter_print_options* o, ExprPlace place);

// Prints the expression without outer brackets, which are left to PrintExpr. A leaf goes to
// PrintNode, and PrintNode hands expressions back through PrintExpr, so the two recurse into each
// other.
void PrintExprBody(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    if (n->type == kNodeUnaryExpr) {
        if (n->value == kTokenNot) {
            Put(b, "NOT ");
            if (n->child) PrintExpr(b, n->child, o, ExprPlace::kPredicate);
        }
        return;
    }
    if (n->type != kNodeBinaryExpr) {
        PrintNode(b, n, o);
        return;
    }
    const splitter_node* left = n->child;
    switch (n->value) {
        case '<':
        case '=':
        case '>':
        case kTokenGreaterEqual:
        case kTokenLessEqual:
        case kTokenNotEqual:
        case kTokenNotLess:
        case kTokenNotGreater:
        case kTokenLike:
            if (left == nullptr) return;
            PrintExpr(b, left, o, ExprPlace::kOperand);
            Put(b, " ");
            Put(b, OperatorName(n->value));
            Put(b, " ");
            // The right operand is the second child. If it is missing, the operator and its blank
            // have already been written.
            if (left->next) PrintExpr(b, left->next, o, ExprPlace::kOperand);
            return;
        case kTokenAnd:
        case kTokenOr: {
            const char* separator = n->value == kTokenAnd ? " AND " : " OR ";
            // Operands of OR count as kTop, so an AND or a nested OR goes in without brackets. AND
            // and OR nodes may hold more than two children: three under AND print as a AND b AND
            // c.
            ExprPlace place = n->value == kTokenAnd ? ExprPlace::kAndOperand : ExprPlace::kTop;
            for (const splitter_node* c = left; c; c = c->next) {
                if (c != left) Put(b, separator);
                PrintExpr(b, c, o, place);
            }
            return;
        }
        case kTokenBetween:
            if (left == nullptr) return;
            PrintExpr(b, left, o, ExprPlace::kOperand);
            Put(b, " BETWEEN ");
            // The bounds are the second and third child: x, 1 and 5 print as x BETWEEN 1 AND 5. As
            // kOperand, a bound that is itself an AND gets brackets and cannot be confused with
            // the AND written here.
            if (left->next) {
                PrintExpr(b, left->next, o, ExprPlace::kOperand);
                Put(b, " AND ");
                if (left->next->next) PrintExpr(b, left->next->next, o, ExprPlace::kOperand);
            }
            return;
        case kTokenIn: {
            if (left == nullptr) return;
            PrintExpr(b, left, o, ExprPlace::kOperand);
            Put(b, " IN ");
            const splitter_node* right = left->next;
            // A reference on the right keeps its own text, without brackets and without asking the
            // resolver, because its literal is written directly. Other right sides are bracketed
            // here since a List prints bare.
            if (right && right->type == kNodeQueryIndex) {
                PutLiteral(b, right->child);
            } else {
                Put(b, "(");
                PrintNode(b, right, o);
                Put(b, ")");
            }
            return;
        }
        default:
            return;
    }
}

void PrintExpr(textbuf* b, const splitter_node* n, splitter_print_options* o, ExprPlace place) {
    if (NeedsBrackets(n, place)) {
        Put(b, "(");
        PrintExprBody(b, n, o);
        Put(b, ")");
    } else {
        PrintExprBody(b, n, o);
    }
}

// A nonzero value is the token kind of the keyword to print; with 0 the node type picks the
// default, so a From without value prints FROM.
const char* TableKeyword(const splitter_node* n) {
    if (n->value) return KeywordName(n->value);
    switch (n->type) {
        case kNodeUnion:
            return "UNION";
        case kNodeJoin:
            return "JOIN";
        default:
            return "FROM";
    }
}

// Serves SELECT, TREE and CTREE nodes nested inside another statement. The outermost statement
// gets its keyword from PrintStatement.
void PrintSelectLike(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    if (n->type == kNodeTree) {
        Put(b, "TREE");
    } else if (n->type == kNodeCTree) {
        Put(b, "CTREE");
    } else {
        Put(b, n->value == kTokenQSelect ? "QSELECT" : "SELECT");
    }
    PrintClauses(n, b, o);
}

// The first child is reserved for the database and may be an empty literal, so the path starts at
// the second child. Children db, a and b print as db.a/b; with an empty database the result is
// a/b.
void PrintHierarchy(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    const splitter_node* database = n->child;
    if (database == nullptr) return;
    const splitter_node* c = database->next;
    if (!node_is_empty(database)) {
        PutLiteral(b, database);
        // The dot is written only when something follows, so a database alone prints as its bare
        // name.
        if (c) Put(b, ".");
    }
    bool first_part = true;
    for (; c; c = c->next) {
        if (c->type == kNodeLiteral) {
            if (!first_part) Put(b, "/");
            PutLiteral(b, c);
            // A list leaves this flag alone, so a part after a list still gets its slash: a, the
            // list x, y and then b print as a(x, y)/b.
            first_part = false;
        } else if (c->type == kNodeList) {
            Put(b, "(");
            PutChildren(b, c->child, ", ", o);
            Put(b, ")");
        } else if (c->type == kNodeAlias) {
            Put(b, " ");
            PrintNode(b, c, o);
        }
    }
}

// Nested nodes are printed last, whatever their position among the children: hierarchy h, literal
// t and nested m1 and m2 give h AS t (m1, m2).
void PrintMultiHierarchy(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    const splitter_node* nested = nullptr;
    for (const splitter_node* c = n->child; c; c = c->next) {
        switch (c->type) {
            case kNodeHierarchy:
                PrintHierarchy(b, c, o);
                break;
            case kNodeLiteral:
                Put(b, " AS ");
                PutLiteral(b, c);
                break;
            case kNodeKeyword:
                Put(b, " ");
                Put(b, KeywordName(c->value));
                break;
            case kNodeMultiHierarchy:
                // Remembering the first nested node is enough, since the loop below reaches the
                // later ones through next.
                if (nested == nullptr) nested = c;
                break;
            default:
                break;
        }
    }
    if (nested) {
        Put(b, " (");
        bool first = true;
        for (const splitter_node* c = nested; c; c = c->next) {
            // Siblings of other types after the first nested node were already printed by the loop
            // above.
            if (c->type != kNodeMultiHierarchy) continue;
            if (!first) Put(b, ", ");
            PrintMultiHierarchy(b, c, o);
            first = false;
        }
        Put(b, ")");
    }
}

// An item has fixed places for qualifier, name and alias, where an empty literal marks an unused
// place. Qualifier t, name x and alias y print as t.x AS y; with an empty qualifier the dot goes
// too.
void PrintTarget(textbuf* b, const splitter_node* n) {
    if (n->child == nullptr) {
        Put(b, "*");
        return;
    }
    for (const splitter_node* item = n->child; item; item = item->next) {
        if (item != n->child) Put(b, ", ");
        const splitter_node* qualifier = item->child;
        const splitter_node* name = qualifier ? qualifier->next : nullptr;
        const splitter_node* alias = name ? name->next : nullptr;
        if (!node_is_empty(qualifier)) {
            PutLiteral(b, qualifier);
            Put(b, ".");
        }
        PutLiteral(b, name);
        if (!node_is_empty(alias)) {
            Put(b, " AS ");
            PutLiteral(b, alias);
        }
    }
}

// The caller must have checked that n has a child. The first child decides the form: a reference,
// a lone literal, a literal with further parts joined by blanks, or something else that is
// bracketed unless body_only is set.
void PrintCollectBody(textbuf* b, const splitter_node* n, splitter_print_options* o, bool body_only) {
    const splitter_node* c = n->child;
    if (c->type == kNodeQueryIndex) {
        PrintNode(b, c, o);
    } else if (c->type == kNodeLiteral && c->next == nullptr) {
        PutLiteral(b, c);
    } else if (c->type == kNodeLiteral) {
        bool first = true;
        for (; c; c = c->next) {
            // Empty places add no blank, and first stays set until a part has been printed, so the
            // text cannot start with one.
            if (node_is_empty(c)) continue;
            if (!first) Put(b, " ");
            PrintNode(b, c, o);
            first = false;
        }
    } else if (body_only) {
        PrintNode(b, c, o);
    } else {
        Put(b, "(");
        PrintNode(b, c, o);
        Put(b, ")");
    }
}

void PrintWhereBody(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    bool first = true;
    for (const splitter_node* c = n->child; c; c = c->next) {
        // A condition without an expression is skipped together with its comma: if the first is
        // empty, the second prints without a leading ", ".
        if (c->child == nullptr) continue;
        if (!first) Put(b, ", ");
        PrintNode(b, c, o);
        first = false;
    }
}

void PrintOptionItems(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    PutChildren(b, n->child, ", ", o);
}

void PrintLatencyBody(textbuf* b, const splitter_node* n) {
    PutLiteral(b, n->child);
    if (n->child && n->child->next) {
        Put(b, " ");
        PutLiteral(b, n->child->next);
    }
}

void PrintKeyOffsetBody(textbuf* b, const splitter_node* n) {
    PutLiteral(b, n->child);
    // CYCLE is held in value and not as a child, so it must be printed from here.
    if (n->value == kTokenCycle) Put(b, " CYCLE");
}

void PrintDomainChild(textbuf* b, const splitter_node* child, splitter_print_options* o, bool bracket) {
    // A reference gets no brackets here because PrintQueryIndex adds its own when it prints a
    // resolved statement that needs them.
    if (child->type == kNodeQueryIndex || !bracket) {
        PrintNode(b, child, o);
        return;
    }
    Put(b, "(");
    PrintNode(b, child, o);
    Put(b, ")");
}

// The number of children picks the form: three print as a, b to c, two as a to c. Other counts
// print nothing after the keyword.
void PrintMoveBody(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    const int count = node_child_count(n);
    const splitter_node* first = n->child;
    if (count == 3) {
        PrintNode(b, first, o);
        Put(b, ", ");
        PrintNode(b, first->next, o);
        Put(b, " to ");
        PrintNode(b, first->next->next, o);
    } else if (count == 2) {
        // PrintNode writes a List without brackets, so they are added here to keep the moved items
        // together before "to".
        if (first->type == kNodeList) {
            Put(b, "(");
            PutChildren(b, first->child, ", ", o);
            Put(b, ")");
        } else {
            PrintNode(b, first, o);
        }
        Put(b, " to ");
        PrintNode(b, first->next, o);
    }
}

// Resolving needs a nonzero mode, a resolver and a depth below the limit, so references met at
// depths 0 to 31 can be expanded. Otherwise, or when the resolver returns null, the reference
// prints as its own text.
void PrintQueryIndex(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    if (o && o->mode != 0 && o->resolver && o->depth < kMaxResolveDepth) {
        // This value goes to the resolver when the reference has no literal text. Otherwise the
        // leading dollar signs are skipped and the number is read: $$3 gives 3.
        int index = 100000;
        if (const char* text = node_literal_text(n->child)) {
            while (*text == '$') ++text;
            index = std::atoi(text);
        }
        splitter_s* resolved = o->resolver(o->resolver_data, index);
        if (resolved) {
            // The raised depth bounds the nesting and tells PrintNode that a range or limit_days
            // belongs to a resolved statement, where the server form keeps it. It must be lowered
            // again before returning, since the options are shared with the text that follows.
            ++o->depth;
            // A constant is put in place bare; other statement kinds need brackets to stand inside
            // the surrounding text.
            const bool bracket = resolved->kind != kStatementConst;
            if (bracket) Put(b, "(");
            PrintStatement(resolved, b, o);
            if (bracket) Put(b, ")");
            --o->depth;
            return;
        }
    }
    PutLiteral(b, n->child);
}

}  // namespace

// Central dispatch of the printer. Null is accepted, so cases may pass a missing child on. Clauses
// that have nothing to say return without writing, and PrintClauses then takes back the blank it
// put before them.
void PrintNode(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    if (n == nullptr) return;
    switch (n->type) {
        case kNodeKeyword:
            Put(b, KeywordName(n->value));
            return;
        case kNodeSelect:
        case kNodeTree:
        case kNodeCTree:
            PrintSelectLike(b, n, o);
            return;
        case kNodeTarget:
            PrintTarget(b, n);
            return;
        case kNodeRange:
            // Depth is raised by PrintQueryIndex alone, so the range of a resolved statement is
            // still printed in the server form.
            if (ServerForm(o) && o->depth == 0) return;  // the statement's own row window
            [[fallthrough]];
        case kNodeColumnRange:
            // The ROWS form of a TREE holds its number alone; name it so that it parses back.
            if (n->type == kNodeRange && n->child && n->child->type == kNodeLiteral) Put(b, "ROWS ");
            for (const splitter_node* c = n->child; c; c = c->next) {
                if (c != n->child) Put(b, " ");
                // Predicates are separated by blanks alone, so AND, OR and NOT get brackets to
                // show where one ends. Comparisons stay bare.
                if (c->type == kNodeBinaryExpr || c->type == kNodeUnaryExpr) {
                    PrintExpr(b, c, o, ExprPlace::kPredicate);
                } else {
                    PrintNode(b, c, o);
                }
            }
            return;
        case kNodeFrom:
        case kNodeUnion:
        case kNodeJoin:
            if (n->child == nullptr) return;
            Put(b, TableKeyword(n));
            Put(b, " ");
            PutChildren(b, n->child, ", ", o);
            return;
        case kNodeHierarchy:
            PrintHierarchy(b, n, o);
            return;
        case kNodeMultiHierarchy:
            PrintMultiHierarchy(b, n, o);
            return;
        case kNodeAlias:
            Put(b, "AS ");
            PutLiteral(b, n->child);
            return;
        case kNodeOn:
            Put(b, "ON ");
            PrintNode(b, n->child, o);
            return;
        case kNodeFixed:
            Put(b, "FIXED ");
            PutChildren(b, n->child, "/", o);
            return;
        case kNodeLocate:
            Put(b, "LOCATE ");
            PutChildren(b, n->child, "/", o);
            return;
        case kNodeKeyOffset:
            if (n->child == nullptr) return;
            Put(b, "OFFSET ");
            PrintKeyOffsetBody(b, n);
            return;
        case kNodeDomain:
            if (n->child == nullptr) return;
            Put(b, "IN ");
            PrintDomainChild(b, n->child, o, true);
            return;
        case kNodeSearch:
            if (n->child == nullptr) return;
            Put(b, "SEARCH ");
            PrintNode(b, n->child, o);
            return;
        case kNodeRPC: {
            // Remembers the length before and after the opening text. If the children add nothing,
            // the length is cut back to mark, so no "RPC()" is left over.
            const size_t mark = b->length;
            Put(b, "RPC(");
            const size_t inner = b->length;
            PutChildren(b, n->child, ", ", o);
            if (b->length == inner) {
                b->length = mark;
            } else {
                Put(b, ")");
            }
            return;
        }
        case kNodeCollect:
        case kNodeUnionCollect:
            if (n->child == nullptr) return;
            Put(b, n->type == kNodeCollect ? "COLLECT " : "UNION_COLLECT ");
            PrintCollectBody(b, n, o, false);
            return;
        case kNodeWhere: {
            bool any = false;
            // Conditions may be present but hold no expression. Without this test such a clause
            // would print a bare WHERE.
            for (const splitter_node* c = n->child; c; c = c->next) any = any || c->child != nullptr;
            if (!any) return;
            Put(b, "WHERE ");
            PrintWhereBody(b, n, o);
            return;
        }
        case kNodeCondition:
        case kNodeHisCondition:
            PrintNode(b, n->child, o);
            return;
        case kNodeOrder:
            if (n->child == nullptr) return;
            Put(b, "ORDER BY ");
            PutChildren(b, n->child, ", ", o);
            return;
        case kNodeOrderItem:
            PutLiteral(b, n->child);
            if (n->child && n->child->next) {
                Put(b, " ");
                PrintNode(b, n->child->next, o);
            }
            return;
        case kNodeLang:
        case kNodeCache:
        case kNodeLeaf:
            if (n->child == nullptr) return;
            Put(b, n->type == kNodeLang ? "LANG " : n->type == kNodeCache ? "CACHE " : "LEAF ");
            PrintNode(b, n->child, o);
            return;
        case kNodeLatency:
            // LATENCY is left out of the server form at any depth, unlike the row range, which is
            // dropped at depth 0 alone.
            if (ServerForm(o) || n->child == nullptr) return;
            Put(b, "LATENCY(");
            PrintLatencyBody(b, n);
            Put(b, ")");
            return;
        case kNodeOption: {
            // Same cut-back as for RPC: an option list that prints nothing takes its "OPTION("
            // with it.
            const size_t mark = b->length;
            Put(b, "OPTION(");
            const size_t inner = b->length;
            PrintOptionItems(b, n, o);
            if (b->length == inner) {
                b->length = mark;
            } else {
                Put(b, ")");
            }
            return;
        }
        case kNodeOptionItem: {
            const splitter_node* name = n->child;
            if (name == nullptr) return;
            // In the server form the outer statement keeps the name limit_days but loses its
            // value. The type test must come before the literal is read.
            if (ServerForm(o) && o->depth == 0 && name->type == kNodeLiteral &&
                StrICmp(name->literal->text, "limit_days") == 0) {
                Put(b, "limit_days");
                return;
            }
            PutLiteral(b, name);
            if (name->next) {
                Put(b, " = ");
                PrintNode(b, name->next, o);
            }
            return;
        }
        // A blank follows the first child and commas separate the rest: children a, b, c and d
        // print as a b,c,d.
        case kNodeExpandedItems: {
            const splitter_node* c = n->child;
            if (c == nullptr) return;
            PrintNode(b, c, o);
            if (c->next) {
                Put(b, " ");
                PrintNode(b, c->next, o);
                for (const splitter_node* more = c->next->next; more; more = more->next) {
                    Put(b, ",");
                    PrintNode(b, more, o);
                }
            }
            return;
        }
        case kNodePath:
            PutChildren(b, n->child, "/", o);
            return;
        case kNodeSet:
            Put(b, "SET ");
            PutChildren(b, n->child, ",", o);
            return;
        case kNodeSetItem: {
            const splitter_node* name = n->child;
            if (name == nullptr) return;
            PutLiteral(b, name);
            // The parameter list hangs below the name literal, not beside it, because the name's
            // sibling is the value. Name n with parameters a and b and value 5 prints as n(a|b)=5.
            if (name->child && name->child->type == kNodeList) {
                Put(b, "(");
                PutChildren(b, name->child->child, "|", o);
                Put(b, ")");
            }
            Put(b, "=");
            PrintNode(b, name->next, o);
            return;
        }
        case kNodeMove:
            Put(b, "MOVE ");
            PrintMoveBody(b, n, o);
            return;
        case kNodeTo:
            Put(b, "TO ");
            PrintNode(b, n->child, o);
            return;
        case kNodeColumn:
            PutChildren(b, n->child, ".", o);
            return;
        case kNodeList:
            PutChildren(b, n->child, ", ", o);
            return;
        case kNodeLiteral:
            PutLiteral(b, n);
            return;
        case kNodeVariable:
            PutChildren(b, n->child, ".", o);
            return;
        case kNodeBinaryExpr:
        case kNodeUnaryExpr:
            // kTop adds no outer brackets, so callers for whom the expression is an operand use
            // PrintExpr with the right place instead.
            PrintExpr(b, n, o, ExprPlace::kTop);
            return;
        case kNodeQueryIndex:
            PrintQueryIndex(b, n, o);
            return;
        default:
            // Types without a case print their type name: a Rows node gives "Rows".
            Put(b, NodeTypeName(n->type));
            return;
    }
}

// Writes the clauses in child order, each after one blank. The caller has already written the
// statement's keyword, which is why the first clause gets a blank as well.
void PrintClauses(const splitter_node* root, textbuf* b, splitter_print_options* o) {
    if (root == nullptr) return;
    for (const splitter_node* c = root->child; c; c = c->next) {
        if (node_is_empty(c)) continue;
        const size_t mark = b->length;
        Put(b, " ");
        const size_t after_blank = b->length;
        PrintNode(b, c, o);
        // Takes the blank back when the clause printed nothing, as LATENCY does in the server
        // form. After "SELECT" mark is 6 and after_blank 7; a length still at 7 returns to 6.
        if (b->length == after_blank) b->length = mark;
    }
}

// The statement kind chooses the leading keyword and the root's value tells QSELECT and QMINIMAP
// from the plain forms. Also called by PrintQueryIndex for resolved statements, so it appends to
// the buffer and must not reset it.
void PrintStatement(splitter_s* s, textbuf* b, splitter_print_options* o) {
    const splitter_node* root = s->root;
    if (root == nullptr) return;
    switch (s->kind) {
        case kStatementShowDatabases:
        case kStatementShowTables:
        case kStatementShowFields:
        case kStatementShowHierarchy:
            Put(b, "SHOW ");
            Put(b, root->type == kNodeShowDatabases ? "DATABASES"
                   : root->type == kNodeShowTables  ? "TABLES"
                   : root->type == kNodeShowFields  ? "FIELDS"
                                                    : "HIERARCHY");
            PrintClauses(root, b, o);
            return;
        case kStatementSelect:
        case kStatementSelectTree:
            Put(b, root->value == kTokenQSelect ? "QSELECT" : "SELECT");
            PrintClauses(root, b, o);
            return;
        case kStatementMiniMap:
            Put(b, root->value == kTokenQMiniMap ? "QMINIMAP" : "MINIMAP");
            PrintClauses(root, b, o);
            return;
        case kStatementTree:
            Put(b, "TREE");
            PrintClauses(root, b, o);
            return;
        case kStatementUpdate:
        case kStatementUpdateMove:
            Put(b, "UPDATE");
            PrintClauses(root, b, o);
            return;
        case kStatementAppend:
        case kStatementReflash:
        case kStatementClear:
        case kStatementDelete:
        case kStatementInsert:
            Put(b, s->kind == kStatementAppend    ? "APPEND"
                   : s->kind == kStatementReflash ? "REFLASH"
                   : s->kind == kStatementClear   ? "CLEAR"
                   : s->kind == kStatementDelete  ? "DELETE"
                                                  : "INSERT");
            PrintClauses(root, b, o);
            return;
        // A constant has no keyword, so PrintClauses would leave a leading blank. This loop puts
        // blanks between the parts instead.
        case kStatementConst: {
            bool first = true;
            for (const splitter_node* c = root->child; c; c = c->next) {
                if (node_is_empty(c)) continue;
                if (!first) Put(b, " ");
                PrintNode(b, c, o);
                first = false;
            }
            return;
        }
        case kStatementCTree:
            Put(b, "CTREE");
            PrintClauses(root, b, o);
            return;
        default:
            return;  // fragments print as an empty text
    }
}

// Prints a clause without its keyword, for splitter_clause_text. The body helpers are shared with
// PrintNode, so a change to them shows in both outputs. A null clause or a type not listed adds
// nothing.
void PrintClauseBody(textbuf* b, const splitter_node* n, splitter_print_options* o) {
    if (n == nullptr) return;
    switch (n->type) {
        case kNodeSet:
            PutChildren(b, n->child, ",", o);
            return;
        case kNodeMove:
            PrintMoveBody(b, n, o);
            return;
        case kNodeOrder:
            PutChildren(b, n->child, ", ", o);
            return;
        case kNodeFixed:
        case kNodeLocate:
            PutChildren(b, n->child, "/", o);
            return;
        case kNodeLang:
        case kNodeCache:
        case kNodeLeaf:
            PrintNode(b, n->child, o);
            return;
        case kNodeFrom:
        case kNodeUnion:
        case kNodeJoin:
            PutChildren(b, n->child, ", ", o);
            return;
        case kNodeCollect:
        case kNodeUnionCollect:
            // Passing true drops the brackets that the full COLLECT clause puts around a nested
            // statement.
            if (n->child) PrintCollectBody(b, n, o, true);
            return;
        case kNodeWhere:
            PrintWhereBody(b, n, o);
            return;
        case kNodeKeyOffset:
            if (n->child) PrintKeyOffsetBody(b, n);
            return;
        case kNodeDomain:
            if (n->child) PrintDomainChild(b, n->child, o, false);
            return;
        case kNodeLatency:
            if (n->child) PrintLatencyBody(b, n);
            return;
        case kNodeOption:
            PrintOptionItems(b, n, o);
            return;
        case kNodeList:
            // Unlike in PrintNode, a List gets brackets here and its commas have no blank: a and b
            // print as (a,b).
            Put(b, "(");
            PutChildren(b, n->child, ",", o);
            Put(b, ")");
            return;
        case kNodeTo:
            PutLiteral(b, n->child);
            return;
        case kNodeRange: {
            splitter_print_options plain = o ? *o : splitter_print_options{};
            // Clearing bit 0 makes PrintNode print the range it would skip in the server form.
            // Other bits stay, so mode 3 becomes 2, and the caller's options are untouched because
            // this is a copy.
            plain.mode &= ~1;
            PrintNode(b, n, &plain);
            return;
        }
        case kNodeTarget:
        case kNodeCondition:
        case kNodeHisCondition:
        case kNodeHierarchy:
        case kNodeMultiHierarchy:
        case kNodeColumnRange:
        case kNodeOn:
            PrintNode(b, n, o);
            return;
        default:
            return;
    }
}

// Returns null without a statement or root, or when the statement carries an error. The text lives
// in the arena of the top statement: it must not be freed by the caller and lasts as long as that
// arena.
const char* splitter_to_text_with(splitter_print_options* options) {
    if (options == nullptr) return nullptr;
    splitter_s* s = options->statement;
    if (s == nullptr || s->error || s->root == nullptr) return nullptr;
    textbuf b;
    textbuf_init(&b);
    PrintStatement(s, &b, options);
    // The copy has to be made before textbuf_free releases the working buffer.
    const char* text = arena_strdup(splitter_top(s)->arena, textbuf_cstr(&b));
    textbuf_free(&b);
    return text;
}

const char* splitter_to_text(splitter_s* statement, int32_t mode) {
    // No resolver is set, so references print as their own text whatever the mode.
    splitter_print_options options{statement, mode, nullptr, nullptr, 0};
    return splitter_to_text_with(&options);
}

// The result comes from malloc and belongs to the caller, who must free it, unlike the arena text
// of splitter_to_text. It is null when that allocation fails; a clause that is not found adds
// nothing to the text.
char* splitter_clause_text(splitter_s* statement, uint32_t type) {
    const splitter_node* clause =
        statement ? splitter_find_clause(statement->root, type, nullptr, 1) : nullptr;
    textbuf b;
    textbuf_init(&b);
    splitter_print_options options{statement, 0, nullptr, nullptr, 0};
    PrintClauseBody(&b, clause, &options);
    const char* text = textbuf_cstr(&b);
    char* copy = static_cast<char*>(std::malloc(std::strlen(text) + 1));
    if (copy) std::strcpy(copy, text);
    textbuf_free(&b);
    return copy;
}

namespace {
// Siblings are handled by the loop and children by recursion, so stack use grows with the depth of
// the tree and not with the length of a list.
void DumpNode(const splitter_node* n, int indent) {
    for (; n; n = n->next) {
        // The width argument pads an empty string, giving two blanks per level: a node at level 3
        // is indented by 6.
        std::printf("%*s<%s>", indent * 2, "", NodeTypeName(n->type));
        if (n->type == kNodeLiteral && n->literal) std::printf(" %s", n->literal->text);
        if (n->type == kNodeKeyword) std::printf(" %s", KeywordName(n->value));
        if (n->type == kNodeBinaryExpr) std::printf(" %s", OperatorName(n->value));
        std::printf("\n");
        DumpNode(n->child, indent + 1);
    }
}
}  // namespace

void splitter_print_tree(splitter_s* statement) {
    if (statement == nullptr) {
        std::printf("ERROR: <NULL>\n");
        return;
    }
    if (statement->error) {
        std::printf("ERROR: %s\n", statement->error);
        return;
    }
    DumpNode(statement->root, 0);
    if (statement->sub_count > 0) {
        std::printf("variables:\n");
        // Sub-statements are dumped by the same function, so one that carries an error prints its
        // error line and the loop goes on with the next.
        for (int i = 0; i < statement->sub_count; ++i) splitter_print_tree(statement->subs[i]);
    }
}

}  // namespace zsql
