/*
 * Compiles formula texts and compares the resulting node trees, node counts and error messages
 * with expected values. Many tests go through Compile, which calls CompileSubExpression with fresh
 * output objects, and then through Dump, which flattens a tree into a string that a table row can
 * state. Input supplies a small chart table where names have to resolve to columns. Other tests
 * call the IF compiler, the name lookups and the parenthesis helpers directly. Extension functions
 * and the attribute compiler are shared state, so the tests that install them remove them again
 * before checking the compiled result.
 */
#include "formula/ExpressionCompiler.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "formula/HHExpressionsKey.h"
#include "formula/Operators.h"
#include "formula/originalData.h"

namespace {

// A chart input with the usual price columns.
struct Input {
    // The members point at each other: data refers to table and table to fields. A copied Input
    // would still point into the one it was copied from, so tests keep it as a local and pass its
    // address.
    connection::DBTableField fields[4]{};
    formula::tableData table;
    formula::originalData data;
    Input() {
        const char* names[] = {"CLOSE", "OPEN", "HIGH", "MATCH"};
        for (int i = 0; i < 4; ++i) std::strcpy(fields[i].name, names[i]);
        table.nTbFields = 4;
        table.pTbField = fields;
        table.nTbTotalRows = 10;
        data.pSdbData = &table;
    }
};

// Writes a tree as one line. A call becomes name(arguments), a node with operands becomes (operand
// code operand), and a leaf becomes its number, its quoted text or name:kind. A+B gives "(A:25 1
// B:25)" when neither name is a column.
std::string Dump(const formula::HHExpressions_Node& n) {
    char number[64];
    // Calls are tested first because their arguments are children too and would otherwise print as
    // operands. A call without arguments still prints its brackets, as in "BARPOS()".
    if (n.nKind == formula::HHExpressions_Node::kCall) {
        std::string out = std::string(n.strName.GetBuffer()) + "(";
        for (int i = 0; i < n.nChildren; ++i) out += (i ? "," : "") + Dump(n.pChildren[i]);
        return out + ")";
    }
    if (n.nChildren > 0) {
        std::string out = "(";
        for (int i = 0; i < n.nChildren; ++i) {
            out += Dump(n.pChildren[i]);
            // pOperators[i] stands between child i and child i+1, so the last child has no
            // operator to print here.
            if (i + 1 < n.nChildren) out += " " + std::to_string(n.pOperators[i]) + " ";
        }
        // The entry after the last operand has to be 0. Any other value adds " !", which no
        // expected tree contains, so the comparison fails.
        if (n.pOperators[n.nChildren - 1] != 0) out += " !";
        return out + ")";
    }
    if (n.nKind == formula::HHExpressions_Node::kNumber) {
        // %g drops trailing zeros, so 5.0 prints as "5" and 2.5 as "2.5", the way the tables write
        // them.
        std::snprintf(number, sizeof number, "%g", n.dValue);
        return number;
    }
    if (n.nKind == formula::HHExpressions_Node::kText)
        return "'" + std::string(n.strTextValue.GetBuffer()) + "'";
    return std::string(n.strName.GetBuffer()) + ":" + std::to_string(n.nKind);
}

// Keeps the outputs of one compilation together, so a test can still read the tree, the line data
// and the message after Compile has returned.
struct Compiled {
    int result = 0;
    formula::HHExpressionsLine line;
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
};

// Without an input there are no chart columns to look in, so a name such as CLOSE stays
// kUnresolved; key words and functions are still recognised.
std::unique_ptr<Compiled> Compile(const char* text, formula::originalData* input = nullptr) {
    auto c = std::make_unique<Compiled>();
    // The length is in bytes, so a name in Chinese characters counts each byte of its encoding.
    c->result = formula::CompileSubExpression(input, &c->line, &c->node, text,
                                              static_cast<int>(std::strlen(text)), &c->error);
    return c;
}

}  // namespace

TEST(CompileExpression, PrecedenceAssociativityAndAtoms) {
    Input input;
    struct Case {
        const char* text;
        const char* tree;
    };
    // Operator codes in the trees: 1 to 4 are + - * /, 5 is >, 6 <, 7 =, 8 >=, 9 <=, 10 <>, 11 AND
    // and 12 OR. Operators of one level share a flat node read from left to right: "1-2-3" gives
    // "(1 2 2 2 3)", which is 1, code 2, 2, code 2, 3. A minus before a name becomes a factor of
    // -1, so "-X" gives "(-1 3 X:25)", while "-5" is simply a negative number.
    const Case cases[] = {
        {"A AND B OR C", "((A:25 11 B:25) 12 C:25)"},
        {"A OR B AND C", "(A:25 12 (B:25 11 C:25))"},
        {"a and b", "(a:25 11 b:25)"},  // names keep their case until they are bound
        {"A>B=C", "(A:25 5 B:25 7 C:25)"},
        {"A<=B", "(A:25 9 B:25)"},
        {"A<>B", "(A:25 10 B:25)"},
        {"A!=B", "(A:25 10 B:25)"},
        {"A==B", "(A:25 7 B:25)"},
        {"A>=B", "(A:25 8 B:25)"},
        {"A<B", "(A:25 6 B:25)"},
        {"A!B", "(A:25 0 B:25)"},
        {"1+2*3", "(1 1 (2 3 3))"},
        {"1-2-3", "(1 2 2 2 3)"},
        {"8/4*2", "(8 4 4 3 2)"},
        {"A+B>C AND D", "(((A:25 1 B:25) 5 C:25) 11 D:25)"},
        {"(A+B)*C", "((A:25 1 B:25) 3 C:25)"},
        {"((A))", "A:25"},
        {"-5", "-5"},
        {"+2.5", "2.5"},
        {"-X", "(-1 3 X:25)"},
        {"-MA(CLOSE,5)", "(-1 3 MA(CLOSE:22,5))"},  // a negated call with a comma inside
        {"MAX(-MA(CLOSE,5),0)", "MAX((-1 3 MA(CLOSE:22,5)),0)"},
        {"+X", "X:25"},
        {"2*-3", "(2 3 -3)"},
        {"A*-3+B", "((A:25 3 -3) 1 B:25)"},
        // A sign before a name or a bracket negates that operand alone.
        {"-X*Y", "(-1 3 X:25 3 Y:25)"},
        {"-X+Y", "((-1 3 X:25) 1 Y:25)"},
        {"A*-B", "(A:25 3 -1 3 B:25)"},
        {"A+-B", "(A:25 1 (-1 3 B:25))"},
        {"A-+B", "(A:25 2 B:25)"},
        {"-(A-B)*2", "(-1 3 (A:25 2 B:25) 3 2)"},
        {"A>-B", "(A:25 5 (-1 3 B:25))"},
        {"-MA(CLOSE,5)+OPEN", "((-1 3 MA(CLOSE:22,5)) 1 OPEN:22)"},
        {"--X", "(-1 3 -1 3 X:25)"},
        {"--5", "(-1 3 -5)"},
        {"'ABC'", "'ABC'"},
        {"'A B,C'", "'A B,C'"},
        {"CLOSE", "CLOSE:22"},
        {"close+open", "(close:22 1 open:22)"},
        {"Key", "Key:22"},
        {"COLORRED", "COLORRED:20"},
        {"LINETHICK2", "LINETHICK2:61"},
        // Attribute words only in their exact forms; other names are left to the variables.
        {"SHIFT3", "SHIFT3:64"},
        {"COLORFF0000", "COLORFF0000:60"},
        {"SHIFTX", "SHIFTX:25"},
        {"COLORDIFF", "COLORDIFF:25"},
        {"LINETHICKA", "LINETHICKA:25"},
        {"FORMATX", "FORMATX:25"},
        {"收盘价", "收盘价:25"},
        {"-收盘价", "(-1 3 收盘价:25)"},
        {"MA(CLOSE,5)", "MA(CLOSE:22,5)"},
        {"MA(CLOSE,5)XYZ", "MA(CLOSE:22,5)"},
        {"ma(close+1, (5))", "ma((close:22 1 1),5)"},
        {"IFF(A>B,MAX(A,B),'X,Y')", "IFF((A:25 5 B:25),MAX(A:25,B:25),'X,Y')"},
        {"BARPOS()", "BARPOS()"},
        {"BARPOS", "BARPOS()"},  // a function without arguments, written bare
        {"DATACOUNT", "DATACOUNT()"},
        {"MA(C,5)>REF(C,1) AND VOL>0", "((MA(C:25,5) 5 REF(C:25,1)) 11 (VOL:25 5 0))"},
    };
    for (const Case& c : cases) {
        auto r = Compile(c.text, &input.data);
        EXPECT_EQ(r->result, 1) << c.text << ": " << r->error.strError.GetBuffer();
        EXPECT_EQ(Dump(r->node), c.tree) << c.text;
    }
}

TEST(CompileExpression, KeywordConstantsCarryTheirValues) {
    auto red = Compile("colorred");
    EXPECT_EQ(red->node.nKind, formula::HHExpressions_Node::kKeywordConstant);
    EXPECT_EQ(red->node.nResultType, formula::HHExpressions_Node::kResultNumber);
    // Key identifiers have their top bit set, so they are compared as unsigned values; a signed
    // 32-bit view of the same bits is negative.
    EXPECT_EQ(static_cast<uint32_t>(red->node.nID), 0x80001448u);
    // The literal is unsigned, so the expected value is the positive 4278190335 and not a negative
    // number.
    EXPECT_EQ(red->node.dValue, static_cast<double>(0xFF0000FF));

    auto null = Compile("DRAWNULL");
    EXPECT_EQ(null->node.dValue, formula::kInvalidValue);

    auto theme = Compile("COLORUP");
    // Here the 64-bit pattern is read as signed before it becomes a double, so the expected value
    // is negative. Its set bits all lie in the top 24, so the double holds it exactly.
    EXPECT_EQ(theme->node.dValue, static_cast<double>(static_cast<int64_t>(0x80001D0000000000ull)));

    auto control = Compile("AND");  // a bare word of another key type
    EXPECT_EQ(control->node.nKind, formula::HHExpressions_Node::kDataField);
    EXPECT_EQ(static_cast<uint32_t>(control->node.nID), 0x8000151Au);
}

TEST(CompileExpression, CallsCountArgumentsAndNodes) {
    auto ma = Compile("MA(CLOSE,5)");
    ASSERT_EQ(ma->result, 1);
    EXPECT_EQ(static_cast<uint32_t>(ma->node.nID), 0x80000510u);
    EXPECT_STREQ(ma->node.strText.GetBuffer(), "(CLOSE,5)");
    EXPECT_EQ(ma->node.pChildren[0].nKind, formula::HHExpressions_Node::kUnresolved);
    EXPECT_EQ(ma->line.nPluginID, 0);
    // One for the call, one for its argument list, one per argument.
    EXPECT_EQ(ma->line.nNodes, 4);

    formula::HHExpressionsLine line;
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
    // Has to be set before compiling, because the compiler reads it to reserve room after the
    // arguments.
    node.nExtraChildren = 2;  // attribute slots of a drawing output
    ASSERT_EQ(formula::CompileSubExpression(nullptr, &line, &node, "DRAWTEXT(1,2,'A')", 17, &error), 1);
    // Three arguments plus the two reserved slots.
    EXPECT_EQ(node.nChildren, 5);
    // By the count used for MA, three arguments alone would give 1 + 1 + 3 = 5. The two reserved
    // slots are counted as well, which makes 7.
    EXPECT_EQ(line.nNodes, 1 + 3 + 3);
}

TEST(CompileExpression, ExtensionCallTakesAnyArgumentsAndMarksTheLine) {
    // The unary plus turns the lambda into a plain function pointer.
    static auto calc = +[]() {};
    // Starts from an empty table, so an entry left by another test cannot affect the registration.
    formula::RemoveExtensionFunctions();
    ASSERT_TRUE(formula::RegisterExtensionFunction("LinesStack", 52, calc, nullptr, nullptr, nullptr, nullptr,
                                                   "", "", ""));
    // The name was registered in mixed case and is looked up in capitals.
    const formula::HHExpressionsKey* key = formula::FindKeyByName("LINESSTACK", true);
    ASSERT_NE(key, nullptr);
    auto r = Compile("LINESSTACK(A,B,C,D,E)");
    // The identifier is copied while the key's table entry still exists; key must not be read
    // after the removal below.
    int32_t id = key->nID;
    formula::RemoveExtensionFunctions();  // the table is the process's: leave it as it was found
    ASSERT_EQ(r->result, 1) << r->error.strError.GetBuffer();
    EXPECT_EQ(r->node.nChildren, 5);
    // A built-in call such as MA leaves nPluginID at 0; an extension call stores its own
    // identifier there.
    EXPECT_EQ(r->line.nPluginID, id);
}

TEST(CompileExpression, DataAndQuotedReferences) {
    auto plain = Compile("\"SZ000001$CLOSE\"");
    ASSERT_EQ(plain->result, 1);
    EXPECT_EQ(static_cast<uint32_t>(plain->node.nID), 0x800015FFu);
    // Cuts off the function's name and compares only the arguments. Without a "#" part the period
    // arguments are -1 and 0.
    EXPECT_EQ(Dump(plain->node).substr(Dump(plain->node).find('(')), "('SZ000001',-1,0,0)");
    // The fourth argument prints as the number 0, yet its strText carries the whole reference,
    // quotes included.
    EXPECT_STREQ(plain->node.pChildren[3].strText.GetBuffer(), "\"SZ000001$CLOSE\"");
    // The call and its four arguments. No node is added for an argument list, unlike in a call
    // written out in the text.
    EXPECT_EQ(plain->line.nNodes, 5);

    auto period = Compile("\"SZ000001$close#day3\"");
    ASSERT_EQ(period->result, 1);
    // The part after "#" is split into a period code and a count: "day3" gives 13 and 3, and
    // "MIN5" below gives 2 and 5. Letter case does not matter.
    EXPECT_EQ(period->node.pChildren[1].dValue, 13);
    EXPECT_EQ(period->node.pChildren[2].dValue, 3);

    auto quoted = Compile("\"SZ000001.CLOSE#MIN5\"");
    ASSERT_EQ(quoted->result, 1) << quoted->error.strError.GetBuffer();
    // A dot instead of "$" leads to a different function, whose fourth argument is the field name.
    EXPECT_EQ(static_cast<uint32_t>(quoted->node.nID), 0x80001500u);
    ASSERT_EQ(quoted->node.nChildren, 4);
    // In this form the text value includes its single quotes, whereas the "$" form above stores
    // the bare code and Dump adds the quotes.
    EXPECT_STREQ(quoted->node.pChildren[0].strTextValue.GetBuffer(), "'SZ000001'");
    EXPECT_EQ(quoted->node.pChildren[1].dValue, 2);
    EXPECT_EQ(quoted->node.pChildren[2].dValue, 5);
    EXPECT_STREQ(quoted->node.pChildren[3].strTextValue.GetBuffer(), "CLOSE");
}

TEST(CompileExpression, EveryErrorWithItsMessageAndCode) {
    struct Case {
        const char* text;
        const char* message;  // "" : failure without a message of its own
        const char* code;     // null: not checked
    };
    // The code is the part at fault, not always the whole text: "A**B" reports "**B", from the
    // operator that lacks an operand, and "1+MA(CLOSE,5" reports only the call. A missing operand,
    // as in "A+", leaves the brackets of the message empty.
    const Case cases[] = {
        {"*A", "语法错误:【*A】", "*A"},
        {"A**B", "语法错误:【**B】", "**B"},
        {"A+", "语法错误:【】", ""},
        {"A+()", "语法错误:【()】", "()"},
        {"A B", "语法错误:【A B】", "A B"},
        {"A,B", "语法错误:【A,B】", "A,B"},
        {"5A", "语法错误:【5A】", "5A"},
        {"A AND(B)", "语法错误:【A AND(B)】", nullptr},
        {"MA (CLOSE,5)", "语法错误:【MA (CLOSE,5)】", "MA (CLOSE,5)"},
        {"MA(CLOSE,5", "函数定义错误: MA", "MA(CLOSE,5"},
        {"1+MA(CLOSE,5", "函数定义错误: MA", "MA(CLOSE,5"},
        {"XYZ(1)", "函数“XYZ”没有定义!", "XYZ(1)"},
        {"MA(CLOSE)", "函数 MA 应该有 2 个参数!", "MA(CLOSE)"},
        {"MA()", "函数 MA 应该有 2 个参数!", "MA()"},
        {"MA(CLOSE,)", "函数“MA”语法错误!", "MA(CLOSE,)"},
        {"MA(,5)", "语法错误:【】", ""},
        {"ABS(A B)", "语法错误:【A B】", "A B"},
    };
    for (const Case& c : cases) {
        auto r = Compile(c.text);
        EXPECT_EQ(r->result, 0) << c.text;
        EXPECT_STREQ(r->error.strError.GetBuffer(), c.message) << c.text;
        if (c.code != nullptr) {
            EXPECT_STREQ(r->error.strCode.GetBuffer(), c.code) << c.text;
        }
    }

    formula::HHExpressionsLine line;
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
    // Name and argument list are passed separately, and 3 is the length of "(1)". An unknown name
    // that starts with a carriage return gets an extra hint in the message, since that character
    // is hard to see.
    EXPECT_EQ(formula::CheckFunctionCall(nullptr, &line, "\rXYZ", "(1)", 3, &node, &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "函数“\rXYZ”没有定义!函数名前不应该有回车字符'\\r'!");
    // A reference has to name its data after the code. The error object is the one used above, so
    // the new message must replace the old one.
    EXPECT_EQ(formula::CompileDataReference(&line, "\"SZ000001\"", 10, &node, &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "必须指明引用什么数据, 例如: \"SZ000001$CLOSE\"");
}

TEST(CompileExpression, DeepNestingIsRefusedNotOverflowed) {
    std::string text;
    // Each "A+(" makes the bracket an operand of a sum, so it cannot be stripped as an outer pair
    // and costs a level of its own. A thousand levels must end in an error rather than exhaust the
    // stack.
    for (int i = 0; i < 1000; ++i) text += "A+(";
    text += "B";
    text += std::string(1000, ')');
    auto r = Compile(text.c_str());
    EXPECT_EQ(r->result, 0);
    // rfind with position 0 matches only at the start, so this tests the beginning of the message
    // and leaves its ending open.
    EXPECT_EQ(std::string(r->error.strError.GetBuffer()).rfind("表达式嵌套太深", 0), 0u);

    std::string fine = "((((((((((((((((((((A))))))))))))))))))))";  // unwrapped, not nested
    EXPECT_EQ(Compile(fine.c_str())->result, 1);
}

// Every level reads the text of the level above where it stands: a long operand keeps all of its
// text (equal leaves are told apart by it), an expression with operands keeps a cut of its text
// for messages, so that nested texts are not held once per level.
TEST(CompileExpression, LongTextsKeptWholeOnlyByLeaves) {
    // The literal is 303 bytes with its quotes. The "y" at its end would be missing if the text
    // had been cut.
    const std::string quoted = "'" + std::string(300, 'x') + "y'";
    const std::string sum = "ABS(" + quoted + "+" + quoted + ")";
    auto r = Compile(("(" + sum + ")*2").c_str());
    ASSERT_EQ(r->result, 1) << r->error.strError.GetBuffer();
    const std::string top = r->node.strText.GetBuffer();
    // 200 bytes of text plus the three bytes that "…" takes in UTF-8.
    EXPECT_LE(top.size(), 203u);
    // Only the first 190 bytes are compared, so the exact place of the cut below the limit is left
    // open.
    EXPECT_EQ(top.rfind(("(" + sum).substr(0, 190), 0), 0u);
    EXPECT_EQ(top.substr(top.size() - 3), "…");
    const formula::HHExpressions_Node& call = r->node.pChildren[0];
    ASSERT_EQ(call.nKind, formula::HHExpressions_Node::kCall);
    // The path is the product's first operand, ABS, then its only argument, the sum, then the
    // sum's second literal.
    const formula::HHExpressions_Node& operand = call.pChildren[0].pChildren[1];
    EXPECT_EQ(operand.nChildren, 0);
    EXPECT_STREQ(operand.strText.GetBuffer(), quoted.c_str());
    EXPECT_EQ(std::string(operand.strTextValue.GetBuffer()), quoted.substr(1, quoted.size() - 2));
}

// A long expression (where the compiler finds each parenthesis' partner once for the whole text) compiles
// to the same tree, or fails with the same message, as when each level reads its part again.
TEST(CompileExpression, LongTextsCompileAsTheirPartsDo) {
    auto nest = [](std::string body, int depth) {
        for (int i = 0; i < depth; ++i) body = "ABS(" + body + ")";
        return body;
    };
    std::string sum = "MAX(ABS(-(HIGH-OPEN)),MA(CLOSE,5))*2-(CLOSE+OPEN)/3";
    while (sum.size() < 20000) sum += "+MAX(ABS(-(HIGH-OPEN)),MA(CLOSE,5))*2-(CLOSE+OPEN)/3>1 AND -CLOSE<(OPEN)";
    // Some of these texts are broken on purpose deep inside: an unclosed MA call, a stray closing
    // bracket and an empty last argument. Both ways of compiling must report the same fault for
    // them.
    const std::string cases[] = {
        nest(sum, 30),
        "-(" + nest(sum, 3) + ")+MA(" + nest(sum, 2) + ",5)",
        nest(sum + "+MA(CLOSE,5", 4),
        nest(sum + ")+1", 2),
        nest(sum + "+MA(CLOSE,)", 5),
        nest("MA(" + sum + ",(CLOSE),((2)))", 3),
    };
    Input in;
    for (const std::string& text : cases) {
        // The texts are at least 20000 bytes long, so a failure shows only the last 40.
        SCOPED_TRACE(text.substr(text.size() - 40));
        auto whole = std::make_unique<Compiled>();
        // This entry takes the whole null-terminated text; Compile below enters at the level that
        // handles a part given by its length.
        whole->result =
            formula::CompileExpression(&in.data, &whole->line, text.c_str(), &whole->node, 0, &whole->error);
        auto parts = Compile(text.c_str(), &in.data);
        // Stops the test on a difference, because the trees can be compared only if both sides
        // succeeded.
        ASSERT_EQ(whole->result, parts->result);
        EXPECT_STREQ(whole->error.strError.GetBuffer(), parts->error.strError.GetBuffer());
        EXPECT_STREQ(whole->error.strCode.GetBuffer(), parts->error.strCode.GetBuffer());
        if (whole->result) {
            EXPECT_EQ(Dump(whole->node), Dump(parts->node));
            EXPECT_EQ(whole->line.nNodes, parts->line.nNodes);
        }
    }
}

namespace {
// Plays the part of an attribute compiler. It accepts LINETHICK, whose nine letters are skipped to
// read the number, so "LINETHICK3" gives 3. Anything else is refused with a message, which lets
// the test see whether that message leaks out.
int FakeAttributes(const char* text, formula::HHExpressions_Output*, formula::HHExpressions_Node* node,
                   formula::HHExpressions_ErrInfo* error) {
    if (std::strncmp(text, "LINETHICK", 9) == 0) {
        node->nKind = 61;
        node->dValue = std::atoi(text + 9);
        return 1;
    }
    error->strError = "refused";
    return 0;
}
}  // namespace

TEST(CompileExpression, DisplayAttributesThroughTheInstalledCompiler) {
    formula::SetOutputAttributeCompiler(FakeAttributes);
    auto thick = Compile("LINETHICK3");
    auto other = Compile("XYZ");
    // Uninstalled before the checks, so later tests do not compile through the fake.
    formula::SetOutputAttributeCompiler(nullptr);
    EXPECT_EQ(thick->node.nKind, 61);
    EXPECT_EQ(thick->node.dValue, 3);
    EXPECT_EQ(other->result, 1);
    // A refusal is not a failure of the expression: the word falls back to an ordinary name still
    // to be resolved.
    EXPECT_EQ(other->node.nKind, formula::HHExpressions_Node::kUnresolved);
    EXPECT_STREQ(other->error.strError.GetBuffer(), "");  // a refusal leaves no message behind
}

TEST(CompileIfStatement, ConditionAndBranches) {
    struct Case {
        const char* text;
        int thenLines, elseLines;
        // First statement of each branch, without its semicolon or surrounding braces; firstElse
        // is null when there is no ELSE branch.
        const char* firstThen;
        const char* firstElse;
    };
    const Case cases[] = {
        {"IF C>0 THEN X:=1; ELSE X:=2; END", 1, 1, "X:=1", "X:=2"},
        {"IF C>0 THEN X:=1; Y:=2; END", 2, 0, "X:=1", nullptr},  // up to END, not the first statement
        {"IF C>0 THEN X:=1; ELSE X:=2; Y:=3; END", 1, 2, "X:=1", "X:=2"},
        {"IF C>0 THEN {  X:=1; Y:=2; } END", 2, 0, "X:=1", nullptr},
        {"IF C>0 THEN X:=1 ELSE {Y:=2; Z:=3;} END", 1, 2, "X:=1", "Y:=2"},
        {"IF (C>0) THEN\nX:=1;\nEND;", 1, 0, "X:=1", nullptr},
    };
    for (const Case& c : cases) {
        formula::HHExpressionsLine line;
        formula::HHExpressions_Node node;
        formula::HHExpressions_ErrInfo error;
        formula::SplitContext context;
        // CompileIfStatement takes no error argument of its own; messages come back through the
        // context.
        context.error = &error;
        ASSERT_EQ(formula::CompileIfStatement(context, &line, c.text, &node), 1)
            << c.text << error.strError.GetBuffer();
        EXPECT_EQ(node.nID, 40);
        // Only the condition is a child of the node. The branches are kept as separate statement
        // lists in pFirstLines and pSecondLines.
        ASSERT_EQ(node.nChildren, 1);
        EXPECT_EQ(node.pChildren[0].nChildren, 2) << c.text;  // C>0
        // Has to stop on a wrong count, since the next check reads element 0 of the list.
        ASSERT_EQ(node.nFirstLines, c.thenLines) << c.text;
        EXPECT_STREQ(node.pFirstLines[0].pszText.get(), c.firstThen) << c.text;
        ASSERT_EQ(node.nSecondLines, c.elseLines) << c.text;
        if (c.firstElse) {
            EXPECT_STREQ(node.pSecondLines[0].pszText.get(), c.firstElse) << c.text;
        }
    }

    formula::HHExpressionsLine line;
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
    formula::SplitContext context;
    context.error = &error;
    // The same node and error object serve all three failing calls, so each call has to leave its
    // own message in place of the previous one.
    EXPECT_EQ(formula::CompileIfStatement(context, &line, "IF C>0 X:=1; END", &node), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "缺少关键字“THEN”");
    EXPECT_EQ(formula::CompileIfStatement(context, &line, "IF THEN X:=1; END", &node), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "语法错误:【IF THEN X:=1; END】");
    // An unclosed brace is reported as a missing END, although the text does contain that word.
    EXPECT_EQ(formula::CompileIfStatement(context, &line, "IF C THEN {X:=1; END", &node), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "缺少关键字“END”");
}

TEST(ExpressionNames, VariablesMaShortcutAndDefinedNames) {
    formula::HHExpressions_Variable vars[3];
    vars[0].strName = "ABC";
    // The literal is split because a hex escape takes as many hex digits as follow: "\x1D3" would
    // be read as a single escape. Joining the pieces happens after the escapes are read. The
    // stored name is a marked form of MA with its number, which "ma3" must find.
    vars[1].strName =
        "\x1D%MA\x1D"
        "3";
    vars[2].strName = "MA5";
    // The high bit is set so the lookup can be seen changing the entry: 0x40000002 has become 2
    // once MA5 is found.
    vars[2].nID = 0x40000002;

    formula::ZCString lower("abc");
    EXPECT_EQ(formula::FindVariableByName(lower, vars, 3), &vars[0]);
    EXPECT_STREQ(lower.GetBuffer(), "ABC");  // upper-cased in place
    formula::ZCString ma3("ma3");
    EXPECT_EQ(formula::FindVariableByName(ma3, vars, 3), &vars[1]);
    EXPECT_EQ(vars[1].nID, 1);
    formula::ZCString ma5("MA5");
    EXPECT_EQ(formula::FindVariableByName(ma5, vars, 3), &vars[2]);
    EXPECT_EQ(vars[2].nID, 2);
    // Starts with "MA" but has no number after it, so the shortcut must not match.
    formula::ZCString missing("MAX");
    EXPECT_EQ(formula::FindVariableByName(missing, vars, 3), nullptr);

    Input input;
    formula::HHExpressions_ErrInfo error;
    // An empty name counts as defined, so an optional setting left blank raises no error.
    EXPECT_EQ(formula::CheckNameDefined(&input.data, "", "x", &error), 1);
    EXPECT_EQ(formula::CheckNameDefined(&input.data, "close", "x", &error), 1);
    // The third argument is only the text to blame: it comes back unchanged in strCode.
    EXPECT_EQ(formula::CheckNameDefined(&input.data, "VOLUME", "ScaleX: T", &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "变量 VOLUME 没有定义!");
    EXPECT_STREQ(error.strCode.GetBuffer(), "ScaleX: T");
}

TEST(ExpressionNames, ReadSdbFieldsAreDataNames) {
    Input input;
    formula::formulaSDBSql set;
    std::strcpy(set.chName, "S1");
    std::strcpy(set.chScaleX, "Date");
    // The field names come from this select list. The set keeps a pointer to the text, so the
    // array must stay alive during the lookups.
    char sql[] = "select _date, match from quote/day fixed '600000.SH'";
    set.table.pchSql = sql;
    input.data.pSDBSql = &set;
    input.data.nSDBSqlItems = 1;
    // Set name and field are joined by a dot, and both match in either letter case.
    EXPECT_NE(formula::FindDataField("s1.MATCH", &input.data), nullptr);
    EXPECT_NE(formula::FindDataField("S1._date", &input.data), nullptr);
    // A name has to match in full: part of a field, an unknown set, and an empty set or field name
    // all find nothing.
    EXPECT_EQ(formula::FindDataField("S1.mat", &input.data), nullptr);
    EXPECT_EQ(formula::FindDataField("S2.match", &input.data), nullptr);
    EXPECT_EQ(formula::FindDataField(".match", &input.data), nullptr);
    EXPECT_EQ(formula::FindDataField("S1.", &input.data), nullptr);
    // The dotted name stays one leaf of the tree. The Compiled object is a temporary, but it lives
    // until the end of the full expression, so Dump can still read it.
    EXPECT_EQ(Dump(Compile("S1.MATCH*2", &input.data)->node), "(S1.MATCH:22 3 2)");
}

TEST(ExpressionHelpers, ParenthesesAndCallText) {
    // The result is an index from 0. The inner pair closes at 4, so the outer one is matched at 6.
    EXPECT_EQ(formula::FindMatchingParen("(a(b)c)d", 8), 6);
    EXPECT_EQ(formula::FindMatchingParen("(a(b)", 5), -1);
    EXPECT_EQ(formula::FindMatchingParen("(a)b)", 2), -1);  // bounded by the length
    // Spaces and outer pairs are removed in turn until neither is left.
    EXPECT_STREQ(formula::StripOuterParentheses(" ( (A) ) ", 9).GetBuffer(), "A");
    // The text starts and ends with brackets, but the first one closes at index 2, so they are not
    // a pair and must stay.
    EXPECT_STREQ(formula::StripOuterParentheses("(A)+(B)", 7).GetBuffer(), "(A)+(B)");

    char name[64], args[160];
    // Both layers of brackets are removed from the arguments.
    formula::SplitCallText("LEGEND((a,b))", name, 64, args, 160);
    EXPECT_STREQ(name, "LEGEND");
    EXPECT_STREQ(args, "a,b");
    formula::SplitCallText("RADIUS", name, 64, args, 160);
    EXPECT_STREQ(name, "RADIUS");
    EXPECT_STREQ(args, "");
    // A name of 70 letters does not fit the 64-byte buffer and comes back empty instead of cut, so
    // it cannot be mistaken for a shorter name.
    formula::SplitCallText((std::string(70, 'N') + "(1)").c_str(), name, 64, args, 160);
    EXPECT_STREQ(name, "");
    // Arguments that do not fit are dropped in the same way, while the name that does fit is kept.
    formula::SplitCallText(("X(" + std::string(200, '1') + ")").c_str(), name, 64, args, 160);
    EXPECT_STREQ(name, "X");
    EXPECT_STREQ(args, "");
}
