// Helpers that show parse trees compactly in test expectations.
#pragma once

#include <memory>
#include <string>

#include "zsql/lexer.h"
#include "zsql/node.h"
#include "zsql/splitter.h"

namespace zsql_test {

struct StatementDeleter {
    void operator()(zsql::splitter_s* s) const { zsql::splitter_free(s); }
};
using Statement = std::unique_ptr<zsql::splitter_s, StatementDeleter>;

inline Statement Parse(const std::string& text) {
    return Statement(zsql::splitter_create(text.c_str()));
}

// Literal: its text ("_" when empty); Keyword: its name; BinaryExpr: the operator; others: the type
// name; children in brackets.
inline std::string Shape(const zsql::splitter_node* n) {
    if (n == nullptr) return "NULL";
    std::string out;
    if (n->type == zsql::kNodeLiteral) {
        out = n->literal && n->literal->length ? n->literal->text : "_";
    } else if (n->type == zsql::kNodeKeyword) {
        out = zsql::KeywordName(n->value);
    } else if (n->type == zsql::kNodeBinaryExpr || n->type == zsql::kNodeUnaryExpr) {
        out = zsql::OperatorName(n->value);
    } else {
        out = zsql::NodeTypeName(n->type);
    }
    if (n->child) {
        out += "(";
        for (const zsql::splitter_node* c = n->child; c; c = c->next) {
            if (c != n->child) out += ", ";
            out += Shape(c);
        }
        out += ")";
    }
    return out;
}

// The root's clause types in order.
inline std::string Clauses(const zsql::splitter_node* root) {
    std::string out;
    for (const zsql::splitter_node* c = root ? root->child : nullptr; c; c = c->next) {
        if (!out.empty()) out += " ";
        out += zsql::NodeTypeName(c->type);
    }
    return out;
}

// The error text without its "@source:line" suffix.
inline std::string ErrorMessage(const zsql::splitter_s* s) {
    const char* e = zsql::splitter_error_text(s);
    if (e == nullptr) return "<none>";
    std::string text = e;
    size_t at = text.rfind('@');
    return at == std::string::npos ? text : text.substr(0, at);
}

// Parses into a fresh statement and returns the error message ("<ok>" on success).
inline std::string ParseError(const std::string& text) {
    Statement s(zsql::splitter_new());
    if (zsql::splitter_parse(s.get(), text.c_str()) == 0) return "<ok>";
    return ErrorMessage(s.get());
}

inline std::string Print(const std::string& text, int mode = 0) {
    Statement s = Parse(text);
    if (!s) return "<parse failed>";
    const char* printed = zsql::splitter_to_text(s.get(), mode);
    return printed ? printed : "<NULL>";
}

}  // namespace zsql_test
