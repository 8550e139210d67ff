/*
 * Compiles short formula texts and checks what the compiler leaves behind: the kind, name and
 * drawing attributes of each statement, the declared parameters and variables, and the SQL data
 * sets. Each text goes through a helper that compiles in its constructor, so a test must assert
 * success before it reads any line. One compile fills two places, the engine's statement lines and
 * the chart input's properties, and their indexes need not agree.
 */
#include "formula/StatementCompiler.h"

#include <gtest/gtest.h>

#include <string>

#include "formula/CHHExpressionsEngine.h"
#include "formula/CompileFormula.h"
#include "tests/formula/FormulaFixture.h"

using formula_test::ChartInput;

namespace {

// Keeps the chart input and the engine together because the compile writes to both. The properties
// passed to the compiler are the input's own, so tests read them back from there.
struct CompiledStatement {
    ChartInput input;
    formula::CHHExpressionsEngine engine;
    bool ok = false;
    explicit CompiledStatement(const char* text) {
        ok = formula::CompileFormula(&engine, &input.data, text, &input.data.Prop);
    }
    // Counts statements from zero in text order, with definitions and input declarations included.
    // The index is not checked.
    const formula::HHExpressionsLine& Line(int i) const { return engine.m_pExpLine[i]; }
    std::string Error() const { return engine.m_ErrInfo.strError.GetBuffer(); }
};

}  // namespace

TEST(CompileDirective, StatementKindsAndOutputNames) {
    struct Case {
        const char* statement;
        int kind;
        const char* name;
        int namedFromExpression;
    };
    // The expected name is not always the label: MA10:MA(CLOSE,5) becomes MA5, after the period in
    // the call, while M5 is kept. An unlabelled expression gets a numbered name between \x1D
    // bytes.
    const Case cases[] = {
        {"MA5:MA(CLOSE,5)", formula::kStatementOutput, "MA5", 0},
        {"MA(CLOSE,5)", formula::kStatementOutput, "MA5", 0},
        {"MA10:MA(CLOSE,5)", formula::kStatementOutput, "MA5", 0},
        {"M5:MA(CLOSE,5)", formula::kStatementOutput, "M5", 0},
        {"CLOSE", formula::kStatementOutput, "CLOSE", 1},
        {"(CLOSE+OPEN)/2", formula::kStatementOutput, "\x1D未命名1\x1D", 0},
        {"A:=CLOSE", formula::kStatementDefinition, "A", 0},
        {"input : N(1)", formula::kStatementInput, "input", 0},
        {"STICKLINE(CLOSE>OPEN,OPEN,CLOSE,3,1),COLORRED", formula::kStatementDrawing, "", 0},
        {"SETMINITEMS(100)", formula::kStatementNone, "", 0},
        {"A==CLOSE", formula::kStatementOutput, "\x1D未命名1\x1D", 0},  // comparisons, not assignments
        {"A!=CLOSE", formula::kStatementOutput, "\x1D未命名1\x1D", 0},
        {"MAX(CLOSE,OPEN)=1", formula::kStatementOutput, "\x1D未命名1\x1D", 0},
        {"A:", formula::kStatementNone, "A", 0},
    };
    for (const Case& c : cases) {
        // A is defined first so that the comparisons have their operand.
        std::string text = std::string("A:=1;") + c.statement + ";";
        // A fresh engine for each case restarts the numbering of unnamed outputs, so the number is
        // 1 each time.
        CompiledStatement r(text.c_str());
        ASSERT_TRUE(r.ok) << c.statement << ": " << r.Error();
        const formula::HHExpressionsLine& line = r.Line(1);
        EXPECT_EQ(line.Output.nKind, c.kind) << c.statement;
        EXPECT_EQ(line.nKind, c.kind) << c.statement;
        EXPECT_STREQ(line.Output.strName.GetBuffer(), c.name) << c.statement;
        EXPECT_EQ(line.Output.cNamedFromExpression, c.namedFromExpression) << c.statement;
    }

    CompiledStatement ma("INPUT:N(5,1,100);MA(CLOSE,N);");
    ASSERT_TRUE(ma.ok) << ma.Error();
    // The literal is split because a hex escape takes in all hex digits that follow; \x1D1 would
    // be read as one escape.
    EXPECT_STREQ(ma.Line(1).Output.strName.GetBuffer(),
                 "\x1D%MA\x1D"
                 "1");
    EXPECT_STREQ(ma.Line(1).Output.strFormat.GetBuffer(), "N");
    // The title binds the line to its parameter.
    EXPECT_EQ(ma.input.data.Prop.lines[0].cBoundParam, 1);
    // The period shows as a %ld placeholder, not as the default 5, because it comes from the
    // parameter N.
    EXPECT_STREQ(ma.input.data.Prop.lines[0].szCode, "MA(%ld)=%4.2f");

    CompiledStatement drawing("STICKLINE(CLOSE>OPEN,OPEN,CLOSE,3,1),COLORRED,LINETHICK2;$X:CLOSE;");
    ASSERT_TRUE(drawing.ok) << drawing.Error();
    const formula::HHExpressionsLine& stick = drawing.Line(0);
    EXPECT_EQ(stick.Output.nFlags, 0x60008000u);
    ASSERT_EQ(stick.pRoot->nChildren, 7);  // five arguments and two attributes
    // Attributes follow the arguments as further children: 0 to 4 are arguments, 5 is the colour
    // and 6 the line thickness.
    EXPECT_EQ(stick.pRoot->pChildren[5].nKind, 60);
    EXPECT_EQ(stick.pRoot->pChildren[6].nKind, 61);
    EXPECT_EQ(stick.Output.crColor, 0xFF0000FFu);
    EXPECT_EQ(drawing.Line(1).Output.nFlags, 0x8000u);

    CompiledStatement mid("SETMIDVALUE(OPEN);FORMULANAME:PSY,心理线;FORMULATYPE:main;");
    ASSERT_TRUE(mid.ok) << mid.Error();
    EXPECT_TRUE(mid.input.data.bMidValue);
    EXPECT_STREQ(mid.input.data.Prop.chID, "PSY");
    EXPECT_STREQ(mid.input.data.Prop.chName, "心理线");
    EXPECT_STREQ(mid.input.data.Prop.id_type, "main");
}

TEST(CompileDirective, Declarations) {
    // For N the values are default, minimum, maximum and step. The text parameter S has only a
    // default and a remark.
    CompiledStatement input("INPUT:N(12,1,100,1),S('abc','label'),R(0.5,0.1,2.5,0.5,'比例');A:N+R;");
    ASSERT_TRUE(input.ok) << input.Error();
    const formula::analysis_LineProperty& prop = input.input.data.Prop;
    ASSERT_EQ(prop.n_Params, 3);
    EXPECT_STREQ(prop.params[0].szName, "N");
    EXPECT_EQ(prop.params[0].cType, 0);
    EXPECT_EQ(prop.params[0].value.l_param, 12);
    EXPECT_EQ(prop.params[0].minValue.l_param, 1);
    EXPECT_EQ(prop.params[0].maxValue.l_param, 100);
    EXPECT_EQ(prop.params[0].dStep, 1);
    EXPECT_EQ(prop.params[1].cType, 3);
    EXPECT_STREQ(prop.params[1].value.s_code, "abc");
    EXPECT_STREQ(prop.params[1].szRemark, "label");
    EXPECT_EQ(prop.params[2].cType, 1);
    EXPECT_EQ(prop.params[2].value.f_param, 0.5);
    EXPECT_EQ(prop.params[2].dStep, 0);  // the step is read as an integer
    EXPECT_STREQ(prop.params[2].szRemark, "比例");

    CompiledStatement variables("VARIABLE:X=1,X=2,S='AB';A:X;");
    ASSERT_TRUE(variables.ok) << variables.Error();
    // Declaring X again overwrites its value in the same slot, so S lands at index 1, not 2.
    EXPECT_STREQ(variables.engine.m_pVar[0].strName.GetBuffer(), "X");
    EXPECT_EQ(variables.engine.m_pVar[0].dValue, 2);
    EXPECT_EQ(variables.engine.m_pVar[1].nKind, formula::HHExpressions_Variable::kText);
    EXPECT_STREQ(variables.engine.m_pVar[1].strText.GetBuffer(), "AB");

    const char* sdb = "READSDB:S1:=SDB('select Close from T'), ScaleX('Date');";
    std::string twice = std::string(sdb) + sdb +
                        "READSDB:S2:=SDB('select Open from T'), ScaleX('Date'), "
                        "ScaleXSync('Time');A:S1.Close+S2.Open;";
    CompiledStatement sets(twice.c_str());
    ASSERT_TRUE(sets.ok) << sets.Error();
    // Three READSDB statements give two data sets, because the repeated S1 statement adds no
    // second entry.
    ASSERT_EQ(sets.input.data.nSDBSqlItems, 2);
    EXPECT_STREQ(sets.input.data.pSDBSql[0].chName, "S1");
    EXPECT_STREQ(sets.input.data.pSDBSql[1].chScaleXSync, "Time");
    EXPECT_STREQ(sets.input.data.pSDBSql[1].table.pchSql, "select Open from T");
    // A new compile releases the data sets of the last one.
    ASSERT_TRUE(formula::CompileFormula(&sets.engine, &sets.input.data, "A:CLOSE;", &sets.input.data.Prop));
    EXPECT_EQ(sets.input.data.nSDBSqlItems, 0);
    EXPECT_EQ(sets.input.data.pSDBSql, nullptr);
}

TEST(CompileDirective, ModifierNames) {
    formula::HHExpressions_ErrInfo error;
    EXPECT_TRUE(formula::CheckModifierName("COLOR", "COLOR;WIDTH", &error));
    EXPECT_TRUE(formula::CheckModifierName("WIDTH", "COLOR WIDTH", &error));
    // A true result does not mean the name was found: OTHER is not in the list and still passes,
    // while COL, the start of COLOR, is refused.
    EXPECT_TRUE(formula::CheckModifierName("OTHER", "COLOR;WIDTH", &error));
    EXPECT_FALSE(formula::CheckModifierName("COL", "COLOR;WIDTH", &error));
    EXPECT_STREQ(error.strError.GetBuffer(), "没有关键字 COL");
}
