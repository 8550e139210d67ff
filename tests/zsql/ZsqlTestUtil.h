// Helpers that show parse trees compactly in test expectations.
#pragma once

#include <memory>
#include <string>

#include "zsql/lexer.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace zsql_test {

struct StatementDeleter {
    void operator()(splitter_s* s) const { splitter_free(s); }
};
using Statement = std::unique_ptr<splitter_s, StatementDeleter>;

inline Statement Parse(const std::string& text) {
    return Statement(splitter_create(text.c_str()));
}

// Literal: its text ("_" when empty); Keyword: its name; BinaryExpr: the operator; others: the type
// name; children in brackets.
inline std::string Shape(const splitter_node* n) {
    if (n == nullptr) return "NULL";
    std::string out;
    if (n->type == kNodeLiteral) {
        out = n->literal && n->literal->length ? n->literal->text : "_";
    } else if (n->type == kNodeKeyword) {
        out = KeywordName(n->value);
    } else if (n->type == kNodeBinaryExpr || n->type == kNodeUnaryExpr) {
        out = OperatorName(n->value);
    } else {
        out = NodeTypeName(n->type);
    }
    if (n->child) {
        out += "(";
        for (const splitter_node* c = n->child; c; c = c->next) {
            if (c != n->child) out += ", ";
            out += Shape(c);
        }
        out += ")";
    }
    return out;
}

// The root's clause types in order.
inline std::string Clauses(const splitter_node* root) {
    std::string out;
    for (const splitter_node* c = root ? root->child : nullptr; c; c = c->next) {
        if (!out.empty()) out += " ";
        out += NodeTypeName(c->type);
    }
    return out;
}

// The error text without its "@source:line" suffix.
inline std::string ErrorMessage(const splitter_s* s) {
    const char* e = splitter_error_text(s);
    if (e == nullptr) return "<none>";
    std::string text = e;
    size_t at = text.rfind('@');
    return at == std::string::npos ? text : text.substr(0, at);
}

// Parses into a fresh statement and returns the error message ("<ok>" on success).
inline std::string ParseError(const std::string& text) {
    Statement s(splitter_new());
    if (splitter_parse(s.get(), text.c_str()) == 0) return "<ok>";
    return ErrorMessage(s.get());
}

inline std::string Print(const std::string& text, int mode = 0) {
    Statement s = Parse(text);
    if (!s) return "<parse failed>";
    const char* printed = splitter_to_text(s.get(), mode);
    return printed ? printed : "<NULL>";
}

}  // namespace zsql_test
