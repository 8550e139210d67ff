/*
 * Compiles whole formula texts and checks the object code, the chart data filled in on the way and
 * the errors reported. CompileText goes through HHFormulaInterface and returns a holder that frees
 * the results, while the error table calls CompileFormula with its own engine so it can look at
 * the error record directly. Objects are read either at fixed byte offsets or through
 * ObjectReader, which splits them into variables, lines and records. Messages, offsets and record
 * kinds are compared literally, so a change to the wording or the object layout has to be made
 * here too.
 */
#include "formula/CompileFormula.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "formula/CHHExpressionsEngine.h"
#include "formula/HHFormulaInterface.h"
#include "tests/formula/FormulaFixture.h"

using formula_test::ChartInput;
using formula_test::I32;
using formula_test::ObjectReader;

namespace {

// Owns the object and the two strings in info, and releases them with free. The length starts at
// -1, so a 0 after a failure shows that the compiler wrote it. CompileText returns it through a
// unique_ptr because a copy would free the same buffers twice.
struct CompiledFormula {
    uint8_t* object = nullptr;
    int32_t length = -1;
    formula::XFormulaCompileInformatiom info;
    std::string error;
    ~CompiledFormula() {
        std::free(object);
        std::free(info.pchError);
        std::free(info.pchCode);
    }
};

std::unique_ptr<CompiledFormula> CompileText(const char* text, ChartInput* input) {
    auto c = std::make_unique<CompiledFormula>();
    formula::HHFormulaInterface facade;
    // Compiling also writes to input->data, such as the parameters and chart settings, so tests
    // look at the input as well as at the object.
    c->object = facade.Compiler(text, &input->data, &c->length, &c->info);
    // Copied into a string because the facade is gone once this function returns.
    c->error = facade.getErrInfo();
    return c;
}

// The whole formulas users write most, including the editor's examples.
const char* const kCorpus[] = {
    "MA5:MA(CLOSE,5);MA10:MA(CLOSE,10);MA20:MA(CLOSE,20);",
    "INPUT:N(12,2,200,1);EMA1:EMA(CLOSE,N);",
    "INPUT:SHORT(12,2,200,2), LONG(26,2,200,2), MID(9,2,200,2);\n"
    "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,MID);\nMACD:(DIF-DEA)*2,COLORSTICK;",
    "INPUT:N(9,1,100,1), M1(3,1,100,1), M2(3,1,100,1);\n"
    "RSV:=(CLOSE-LLV(LOW,N))/(HHV(HIGH,N)-LLV(LOW,N))*100;\nK:SMA(RSV,M1,1);\nD:SMA(K,M2,1);\nJ:3*K-2*D;",
    "INPUT:N1(6,2,100,1);\nLC:=REF(CLOSE,1);\n"
    "RSI1:SMA(MAX(CLOSE-LC,0),N1,1)/SMA(ABS(CLOSE-LC),N1,1)*100;",
    "INPUT:N(20,5,100,1), "
    "P(2,1,10,1);\nMID:MA(CLOSE,N);\nUPPER:MID+P*STD(CLOSE,N);\nLOWER:MID-P*STD(CLOSE,N);",
    "VOLUME,VOLSTICK;\nMAVOL1:MA(VOLUME,5);\nSTICKLINE(CLOSE>OPEN,0,VOLUME,0.8,1),COLORRED;\n"
    "STICKLINE(CLOSE<=OPEN,0,VOLUME,0.8,0),COLORCYAN;",
    "DRAWTEXT(CROSS(MA(CLOSE,5),MA(CLOSE,10)),LOW,'B'),COLORRED;\n"
    "DRAWTEXT(CROSS(MA(CLOSE,10),MA(CLOSE,5)),HIGH,'S'),COLORGREEN;",
    "X:=-MA(CLOSE,5);\nY:-ABS(X),COLORRED,LINETHICK2;",
    "DIFF:-CLOSE+REF(CLOSE,1);\nNEG:2*-(HIGH-LOW)/CLOSE;",
    "IF CLOSE>OPEN THEN\n  BEGIN UP:=1; END\nELSE\n  BEGIN UP:=0; END\nEND;\nA:UP;",
};

}  // namespace

TEST(CompileFormula, ExamplesAndCommonIndicatorsCompile) {
    int count = 0;
    const formula::FormulaExample* examples = formula::HHFormulaInterface::getExamples(&count);
    // The number of built-in examples is fixed here, so adding one means changing this count.
    ASSERT_EQ(count, 11);
    for (int i = 0; i < count; ++i) {
        // Each formula gets its own input, since a compile leaves settings behind in the chart
        // data.
        ChartInput input;
        auto c = CompileText(examples[i].formula, &input);
        EXPECT_NE(c->object, nullptr) << examples[i].name << ": " << c->error << " line " << c->info.nLine;
        // An object must hold more than its head.
        EXPECT_GT(c->length, formula::kObjectHeadSize) << examples[i].name;
    }
    for (const char* formula : kCorpus) {
        ChartInput input;
        auto c = CompileText(formula, &input);
        EXPECT_NE(c->object, nullptr) << formula << ": " << c->error << " line " << c->info.nLine;
    }
}

TEST(CompileFormula, ErrorsWithLineAndPosition) {
    struct Case {
        const char* formula;
        const char* message;
        int line, pos;
    };
    const Case cases[] = {
        {"", "没有有效代码行", 0, 0},
        {" ; ;", "没有有效代码行", 0, 0},
        {"BEGIN A:=1;", "Begin ... End 不匹配！", -1, 0},
        {"A:=1;\nB:XYZ(1);", "函数“XYZ”没有定义!", 1, 6},
        {"A:CLOSE;\nB:N;", "变量“N”没有定义!", 1, 9},
        {"A:=(1+2;", "括号不匹配, 缺括号 ')'!", 0, 0},
        {"A:CLOSE,XYZ;", "“XYZ”是没有定义的语法!", 0, 0},
        {"A:CLOSE, FORMAT('(',X);", "语法错误，括号不匹配:【 FORMAT('(',X)】", 0, 0},
        {"DRAWTEXT(CLOSE>0,LOW,'B'),FONT0;", "“FONT0”没有定义的语法!", 0, 0},
        {"X:=1;\n\nY = 1;", "“Y”没有定义!", 2, 7},
        {"CLOSE:=1;", "变量 CLOSE 已经定义!", 0, 0},
        {"A B:CLOSE;", "语法错误:【A B:CLOSE】", 0, 0},
        {"MARKUP(1,2);", "markup函数的第一个参数必须是价格", 0, 0},
        {"INPUT:N (12,1,100);", "语法错误:【(12,1,100)】", 0, 0},
        {"VARIABLE:X='A''B';", "申明变量“X”的引号不匹配!", 0, 0},
        {"VARIABLE:CLOSE=1;", "变量 CLOSE 已经定义!", 0, 0},
        {"READSDB:S1:=XYZ('a');", "语法错误:【XYZ('a')】, 缺少SDB定义", 0, 0},
        {"READSDB:S1:=SDB('select a from b');", "语法错误:【S1:=SDB('select a from b')】, 缺少ScaleX定义", 0,
         0},
        {"A:CLOSE;SCALEX:TIME, OrderBy(NOPE);", "变量 NOPE 没有定义!", 0, 8},
        {"IF A>B X:=1; END;", "没有关键字 THEN", 0, 0},
        {"A:CLOSE;\nFOR I=1 TO 5;", "暂时不支持 For 循环语法!", 1, 9},
        {"A:MA(CLOSE);", "函数 MA 应该有 2 个参数!", 0, 0},
        {"A:ISLASTBAR;", "函数 ISLASTBAR 应该有 1 个参数!", 0, 0},  // a function written bare
        // A BREAK or EXIT without its ";" would swallow the next statement.
        {"A:CLOSE;\nEXIT\nX:=1;", "语法错误，EXIT 后缺少“;”:【EXIT\nX:=1】", 2, 9},
        {"BREAK\nB:OPEN;", "语法错误，BREAK 后缺少“;”:【BREAK\nB:OPEN】", 1, 0},
    };
    // Parentheses nested deeper than the compiler follows are refused before compiling, IF included.
    const std::string deep = "A:" + std::string(33, '(') + "CLOSE" + std::string(33, ')') + ";";
    const std::string deepIf =
        "IF " + std::string(33, '(') + "CLOSE" + std::string(33, ')') + " THEN\nA:=1;\nEND;";
    for (const std::string& text : {deep, deepIf}) {
        ChartInput input;
        // The engine is used without the facade so that its error record can be read as the
        // compiler left it.
        formula::CHHExpressionsEngine engine;
        EXPECT_FALSE(formula::CompileFormula(&engine, &input.data, text.c_str(), &input.data.Prop)) << text;
        EXPECT_STREQ(engine.m_ErrInfo.strError.GetBuffer(), "表达式嵌套太深, 最多32层!") << text;
    }
    // The limit is inclusive: 32 levels compile and 33 don't.
    const std::string fits = "A:" + std::string(32, '(') + "CLOSE" + std::string(32, ')') + ";";
    ChartInput fitsInput;
    formula::CHHExpressionsEngine fitsEngine;
    EXPECT_TRUE(formula::CompileFormula(&fitsEngine, &fitsInput.data, fits.c_str(), &fitsInput.data.Prop))
        << fitsEngine.m_ErrInfo.strError.GetBuffer();

    for (const Case& c : cases) {
        ChartInput input;
        formula::CHHExpressionsEngine engine;
        EXPECT_FALSE(formula::CompileFormula(&engine, &input.data, c.formula, &input.data.Prop)) << c.formula;
        EXPECT_STREQ(engine.m_ErrInfo.strError.GetBuffer(), c.message) << c.formula;
        EXPECT_EQ(engine.m_ErrInfo.nLine, c.line) << c.formula;
        // A line of -1 means the error belongs to no single line, so no position is compared for
        // it.
        if (c.line >= 0) {
            EXPECT_EQ(engine.m_ErrInfo.nPos, c.pos) << c.formula;
        }
        // A failed compile must leave neither an object nor a length behind in the engine.
        EXPECT_EQ(engine.m_pObjectCode, nullptr) << c.formula;
        EXPECT_EQ(engine.m_nObjectLen, 0) << c.formula;
    }
}

TEST(CompileFormula, HeadAndChartSettings) {
    ChartInput input;
    // Settings already in the chart data are carried into the object: this name is found at offset
    // 56 and the 12 below at offset 744.
    std::strcpy(input.data.chScaleXFieldname, "DATE");
    input.data.nScaleXExtendItems = 12;
    auto plain = CompileText("A:CLOSE", &input);
    auto terminated = CompileText("A:CLOSE;", &input);
    ASSERT_NE(plain->object, nullptr) << plain->error;
    ASSERT_EQ(plain->length, terminated->length);
    // Comparing every byte also requires that nothing in the object varies between two compiles of
    // the same code, such as unfilled padding.
    EXPECT_EQ(std::memcmp(plain->object, terminated->object, static_cast<size_t>(plain->length)), 0);

    // Integers are stored with the low byte first: the bytes 98 03 00 00 at offset 20 are 920, the
    // same number as at offset 40.
    const uint8_t head[] = {0x01, 0x00, 0x00, 0x00, 0x05, 0xC9, 0x07, 0x00, 0x83, 0xDC,
                            0x29, 0x29, 0xDB, 0xAE, 0x0A, 0x00, 0x7C, 0xF8, 0x0E, 0x00,
                            0x98, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    const uint8_t* b = plain->object;
    EXPECT_EQ(std::memcmp(b, head, sizeof head), 0);
    // The length at offset 28 covers only what follows the 920 bytes of the head.
    EXPECT_EQ(I32(b + 28), plain->length - 920);
    EXPECT_EQ(I32(b + 40), 920);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 56), "DATE");
    // Settings that were not given hold -1, which is 0xFF in the one-byte fields.
    EXPECT_EQ(b[312], 0xFF);
    EXPECT_EQ(b[313], 0xFF);
    EXPECT_EQ(I32(b + 332), -1);  // chart box
    EXPECT_EQ(I32(b + 336), 1);   // graph separator
    EXPECT_EQ(b[344], 0xFF);
    EXPECT_EQ(I32(b + 736), -1);
    EXPECT_EQ(I32(b + 744), 12);
    EXPECT_EQ(I32(b + 748), -1);
    EXPECT_EQ(I32(b + 752), -1);
    EXPECT_EQ(I32(b + 756), -1);

    // Attached before compiling because the StatBox directive needs a box to fill.
    input.data.pScaleStatBox = &input.statBox;
    auto styled = CompileText(
        "ScaleY:Font('Courier', 10), TopEdge(20), Scale(MaxPrecision);ChartStyle:TimeRange(1);"
        "TitleBox:Title('T');StatBox:Size(230, 148);SetMidValue(OPEN);TOPEDGE:5;A:CLOSE;",
        &input);
    ASSERT_NE(styled->object, nullptr) << styled->error;
    b = styled->object;
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 610), "");
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 673), "Courier");
    EXPECT_EQ(I32(b + 740), 10);
    EXPECT_EQ(I32(b + 752), 5);  // the later TOPEDGE wins
    EXPECT_EQ(I32(b + 760), 8);
    EXPECT_EQ(b[314], 1);
    // The separator was 1 in the plain object above. Once a ChartStyle directive is present
    // without a separator of its own, it is -1.
    EXPECT_EQ(I32(b + 336), -1);
    EXPECT_EQ(I32(b + 340), 1);
    EXPECT_STREQ(reinterpret_cast<const char*>(b + 416), "T");
    EXPECT_EQ(formula_test::I64(b + 584), 128);
    EXPECT_EQ(I32(b + 912), 230);
    EXPECT_EQ(I32(b + 916), 148);
}

TEST(CompileFormula, SectionsFieldByField) {
    ChartInput input;
    // Three parameters, one of them a text, and three assigned names take the first six places in
    // the variable table.
    auto c = CompileText(
        "INPUT:SHORT(12,2,200,2,'长周期'), LONG(26,2,200,2), P('x');\n"
        "DIF:EMA(CLOSE,SHORT)-EMA(CLOSE,LONG);\nDEA:EMA(DIF,9),COLORRED,PRECISION3;\nS:='T';",
        &input);
    ASSERT_NE(c->object, nullptr) << c->error;
    ObjectReader object(c->object, c->length);

    // Parameters first, then the assigned names, then the shared call results.
    ASSERT_GE(object.variables.size(), 6u);
    EXPECT_EQ(object.variables[0].name, "SHORT");
    EXPECT_EQ(object.variables[0].value, 12);
    EXPECT_EQ(object.variables[2].name, "P");
    EXPECT_EQ(object.variables[2].text, "x");
    EXPECT_FALSE(object.variables[3].hasText);
    EXPECT_EQ(object.variables[3].name, "DIF");
    EXPECT_EQ(object.variables[3].kind, 25);
    EXPECT_EQ(object.Variable("S")->kind, 25);
    // Whatever follows the parameters and names is a shared call result, kind 90.
    for (size_t i = 6; i < object.variables.size(); ++i) EXPECT_EQ(object.variables[i].kind, 90);

    ASSERT_EQ(object.lines.size(), 4u);
    EXPECT_EQ(object.lines[0].kind, 1);  // INPUT: a head only
    EXPECT_EQ(object.lines[0].size, 0);
    EXPECT_EQ(object.lines[0].nodes, 0);
    const formula_test::ObjectLine& dif = object.lines[1];
    EXPECT_EQ(dif.kind, 18);
    // The target is an index into the variable table, where DIF follows SHORT, LONG and P.
    EXPECT_EQ(dif.target, 3);
    // An operator or call stands before its operands: one record for the subtraction, then for
    // each EMA the call, its CLOSE and its parameter, which makes 1 + 3 + 3 = 7.
    ASSERT_EQ(dif.records.size(), 7u);
    EXPECT_EQ(dif.records[0].kind, 0);
    EXPECT_EQ(dif.records[0].count, 2);
    EXPECT_EQ(dif.records[0].data, (std::vector<uint8_t>{0, 2, 0}));  // operator codes after a zero byte
    EXPECT_EQ(dif.records[1].kind, 34);
    EXPECT_EQ(static_cast<uint32_t>(dif.records[1].id), 0x80000515u);
    EXPECT_EQ(dif.records[2].kind, 22);
    EXPECT_STREQ(reinterpret_cast<const char*>(dif.records[2].data.data()), "CLOSE");
    EXPECT_EQ(dif.records[3].kind, 1);  // the parameter's variable, by its index
    EXPECT_EQ(dif.records[3].id, 0);
    const formula_test::ObjectLine& text = object.lines[3];
    ASSERT_EQ(text.records.size(), 1u);
    EXPECT_EQ(text.records[0].kind, 33);
    EXPECT_EQ(text.records[0].data, (std::vector<uint8_t>{'T', 0}));

    // Offset 48 of the head holds the place of the output section, counted from the start of the
    // object. Offset 52 does the same for the SDB section.
    const uint8_t* prop = c->object + I32(c->object + 48);
    EXPECT_EQ(I32(prop), 20);
    // Only DEA sets a precision, yet the 3 is stored for the whole section, while DIF keeps two
    // decimals in its own format below.
    EXPECT_EQ(prop[5], 3);  // the largest precision
    // Two output lines and three parameters. S is assigned with := and makes no output line.
    EXPECT_EQ(I32(prop + 12), 2);
    EXPECT_EQ(I32(prop + 16), 3);
    // Line entries start after a 20-byte head and take 152 bytes each, with the name first, the
    // format at 32 and the colour at 136.
    EXPECT_STREQ(reinterpret_cast<const char*>(prop + 20), "DIF");
    EXPECT_STREQ(reinterpret_cast<const char*>(prop + 20 + 32), "DIF=%4.2f");
    EXPECT_STREQ(reinterpret_cast<const char*>(prop + 20 + 152), "DEA");
    EXPECT_EQ(formula_test::I64(prop + 20 + 152 + 136), 0xFF0000FF);
    // DIF names no colour and gets this default, which uses the upper half of the 64 bits, unlike
    // the explicit red of DEA.
    EXPECT_EQ(formula_test::I64(prop + 20 + 136), static_cast<int64_t>(0xC000290000000000ull));
    // Parameters follow directly after the two line entries, each with its name first and its
    // description 31 bytes further on.
    EXPECT_STREQ(reinterpret_cast<const char*>(prop + 20 + 2 * 152), "SHORT");
    EXPECT_STREQ(reinterpret_cast<const char*>(prop + 20 + 2 * 152 + 31), "长周期");

    const uint8_t* sdb = c->object + I32(c->object + 52);
    // With no SDB statement the section is just its 8-byte head with a count of 0. It is the last
    // one, so it must end exactly where the object does.
    EXPECT_EQ(I32(sdb), 8);
    EXPECT_EQ(I32(sdb + 4), 0);
    EXPECT_EQ(sdb + 8, c->object + c->length);
}

TEST(CompileFormula, EqualCallsAreComputedOnce) {
    ChartInput input;
    // The second call differs only in letter case and must still be recognised as equal to the
    // first.
    auto c = CompileText("A:MA(CLOSE,5);B:ma(close,5)+1;C:MA(CLOSE,6);", &input);
    ASSERT_NE(c->object, nullptr) << c->error;
    ObjectReader object(c->object, c->length);
    const formula_test::ObjectRecord& first = object.lines[0].records[0];
    EXPECT_EQ(first.kind, 34);
    ASSERT_GT(first.callNumber, 0);
    const formula_test::ObjectRecord& reuse = object.lines[1].records[1];
    EXPECT_EQ(reuse.kind, 90);
    // The reuse record names the result by the number given to the first call, and the same number
    // marks the single result variable counted below.
    EXPECT_EQ(reuse.id, first.callNumber);
    EXPECT_EQ(reuse.callNumber, first.callNumber);
    // Operator, reused result and the constant 1. Written out in full, the line would take five
    // records.
    EXPECT_EQ(object.lines[1].records.size(), 3u);        // the call's arguments are dropped
    EXPECT_EQ(object.lines[2].records[0].callNumber, 0);  // used once: not shared
    int results = 0;
    for (const auto& v : object.variables) results += v.kind == 90 && v.id == first.callNumber;
    EXPECT_EQ(results, 1);

    // Two IF statements with the same condition keep both their branches.
    ChartInput twice;
    auto ifs = CompileText(
        "X:=0;Y:=0;IF CLOSE>OPEN THEN\nX:=1;\nEND;\nIF CLOSE>OPEN THEN\nY:=2;\nEND;\nA:X+Y;", &twice);
    ASSERT_NE(ifs->object, nullptr) << ifs->error;
    ObjectReader branches(ifs->object, ifs->length);
    for (int l : {2, 3}) {
        const auto& records = branches.lines[static_cast<size_t>(l)].records;
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records[0].kind, 40) << l;
        EXPECT_EQ(records.back().kind, 40) << l;
        EXPECT_EQ(records[records.size() - 2].count, 1) << l;  // one THEN line
    }
}

namespace {
// The log hook is a plain function without a context pointer, so the text has to be collected in a
// global. Clear it before each check, because the hook only appends.
std::string g_logged;
void CaptureLog(const char* line) {
    g_logged += line;
}
}  // namespace

TEST(HHFormulaInterface, CompileResultsAndErrors) {
    // Typographic quotes and ellipses are apostrophes to the compiler.
    ChartInput a, b;
    auto curly = CompileText("T:=‘x’;A:CLOSE;", &a);
    auto plain = CompileText("T:='x';A:CLOSE;", &b);
    ASSERT_NE(curly->object, nullptr) << curly->error;
    ASSERT_EQ(curly->length, plain->length);
    EXPECT_EQ(std::memcmp(curly->object, plain->object, static_cast<size_t>(curly->length)), 0);
    EXPECT_EQ(a.data.nDrawFlag, formula::kDrawFlagAllowed);
    // Each typographic mark becomes exactly one apostrophe, the ellipsis included, so the closing
    // quote and the ellipsis give two.
    EXPECT_EQ(formula::FoldTypographicPunctuation("a“b”…"), "a'b''");

    // Without data rows the error is the generic one and nothing is logged.
    formula::HHFormulaInterface::SetSystemLog(CaptureLog);
    g_logged.clear();
    ChartInput empty(0);
    // This text is faulty as well, but the lack of data is reported first, without any code or
    // line.
    auto noData = CompileText("A:\nXYZ;", &empty);
    EXPECT_EQ(noData->object, nullptr);
    EXPECT_EQ(noData->length, 0);
    EXPECT_STREQ(noData->info.pchError, "编译失败, 因为没有数据!");
    EXPECT_EQ(noData->info.pchCode, nullptr);
    EXPECT_EQ(noData->info.nLine, 0);
    EXPECT_TRUE(g_logged.empty());

    ChartInput rows;
    auto failed = CompileText("A:CLOSE;\nB:XYZ;", &rows);
    EXPECT_EQ(failed->object, nullptr);
    EXPECT_STREQ(failed->info.pchError, "变量“XYZ”没有定义!");
    EXPECT_STREQ(failed->info.pchCode, "XYZ");
    EXPECT_EQ(failed->info.nLine, 1);
    EXPECT_EQ(failed->info.nPos, 9);
    EXPECT_EQ(g_logged, "公式错误：第2行，变量“XYZ”没有定义!\r\n\"A:CLOSE;\nB:XYZ;\"");
    // A long formula (and a message quoting it) is logged by its first 200 bytes and its length;
    // the caller still gets the whole code.
    const std::string longFormula = "A:'" + std::string(5000, 'x') + "' Z;";
    g_logged.clear();
    auto tooLong = CompileText(longFormula.c_str(), &rows);
    EXPECT_EQ(tooLong->object, nullptr);
    EXPECT_EQ(g_logged.rfind("公式错误：第1行，", 0), 0u) << g_logged;
    // The message quotes the formula too, so the limit only holds if both the message and the code
    // are shortened.
    EXPECT_LT(g_logged.size(), 600u);
    EXPECT_NE(g_logged.find("语法错误:【'xxx"), std::string::npos) << g_logged;
    EXPECT_NE(g_logged.find("\"" + longFormula.substr(0, 200) + "…(共" + std::to_string(longFormula.size()) +
                            "字节)\""),
              std::string::npos)
        << g_logged;
    EXPECT_GT(std::strlen(tooLong->info.pchCode), 5000u);
    // The hook is static and would stay in place for later tests, so it is removed here.
    formula::HHFormulaInterface::SetSystemLog(nullptr);

    formula::HHFormulaInterface facade;
    int32_t length = 7;
    EXPECT_EQ(facade.Compiler(nullptr, &rows.data, &length, nullptr), nullptr);
    // A null formula leaves the caller's length alone, unlike a failed compile, which sets it to
    // 0.
    EXPECT_EQ(length, 7);
    EXPECT_EQ(facade.Run(nullptr, 0, &rows.data, false), 0);
    formula::HHFormulaInterface::releaseOrgData(&rows.data);  // nothing to release: no failure

    // Key lookup is case-sensitive here, although formulas accept function names in either case.
    EXPECT_EQ(formula::HHFormulaInterface::getKeyRemark("ma"), std::nullopt);
    auto remark = formula::HHFormulaInterface::getKeyRemark("MA");
    ASSERT_TRUE(remark.has_value());
    EXPECT_EQ(remark->rfind("\t🏠 含义\n简单移动平均。\n\t💻 用法\nMA(X,N);", 0), 0u);
    EXPECT_EQ(formula::HHFormulaInterface::getUsage("MA"), std::optional<std::string>("MA(X,N)"));
}

namespace {

// The first record of a line is the root of its expression, because operators and calls are stored
// before their operands. The reference stays valid only as long as the object, and at() throws on
// a missing line or record instead of reading past the end.
const formula_test::ObjectRecord& Root(const ObjectReader& object, size_t line) {
    return object.lines.at(line).records.at(0);
}

// The THEN and ELSE line counts of an IF line's blocks.
std::pair<int, int> BranchLines(const ObjectReader& object, size_t line) {
    // Two counts share one number, each in 16 bits. Records whose count is exactly 1 are skipped,
    // then the THEN count is taken from the low half of the first one left and the ELSE count from
    // the high half of the second: 0x00020001 has 1 in its low half and 2 in its high half. The
    // pair of -1 can't match any expected result.
    std::vector<int> counts;
    for (const auto& r : object.lines.at(line).records) {
        if (r.kind == 40 && r.count != 1) counts.push_back(r.count);
    }
    if (counts.size() < 2) return {-1, -1};
    return {counts[0] & 0xFFFF, (counts[1] >> 16) & 0xFFFF};
}

// Returns -1 if the name is missing, so a comparison with a record's index then fails.
int VariableIndex(const ObjectReader& object, const char* name) {
    for (size_t i = 0; i < object.variables.size(); ++i) {
        if (object.variables[i].name == name) return static_cast<int>(i);
    }
    return -1;
}

// Reads a fixed-size field that may be filled to its last byte without a terminating zero.
std::string Fixed(const char* field, size_t size) {
    return std::string(field, strnlen(field, size));
}

}  // namespace

// Compiles that once lost code or gave silently wrong results.
TEST(CompileFormula, SoundBehaviours) {
    // Longer than any of the font fields checked below, so each of them has to cut it.
    const std::string longFont(70, 'F');
    struct Case {
        std::string text;
        std::function<void(const ObjectReader&, const formula::originalData&)> check;
    };
    const Case cases[] = {
        // An IF without ELSE keeps every statement of its THEN branch, up to END.
        {"X:=0;Y:=0;IF CLOSE>OPEN THEN X:=1; Y:=2;\nEND;A:X+Y;",
         [](const ObjectReader& o, const formula::originalData&) {
             // Both assignments belong to the THEN branch, and there is no ELSE.
             EXPECT_EQ(BranchLines(o, 2), std::make_pair(2, 0));
         }},
        {"X:=0;Y:=0;IF CLOSE>OPEN THEN X:=1; ELSE X:=2; Y:=3;\nEND;A:X+Y;",
         [](const ObjectReader& o, const formula::originalData&) {
             EXPECT_EQ(BranchLines(o, 2), std::make_pair(1, 2));
         }},
        // A redefined variable is read anew: B is OPEN+1, not A's CLOSE+1.
        {"X:=CLOSE;A:X+1;X:=OPEN;B:X+1;",
         [](const ObjectReader& o, const formula::originalData&) {
             EXPECT_EQ(Root(o, 3).kind, 0);
             EXPECT_EQ(Root(o, 1).callNumber, 0);
         }},
        // A call made in a branch is not reused outside it, nor one from outside inside it.
        {"Y:=0;IF CLOSE>OPEN THEN Y:=MA(CLOSE,5);\nEND;B:MA(CLOSE,5);",
         [](const ObjectReader& o, const formula::originalData&) { EXPECT_EQ(Root(o, 2).kind, 34); }},
        {"A:MA(CLOSE,5);Y:=0;IF CLOSE>OPEN THEN Y:=MA(CLOSE,5);\nEND;",
         [](const ObjectReader& o, const formula::originalData&) { EXPECT_EQ(Root(o, 0).callNumber, 0); }},
        // Still shared where nothing stands between the uses.
        {"A:MA(CLOSE,5);B:MA(CLOSE,5)+1;",
         [](const ObjectReader& o, const formula::originalData&) {
             EXPECT_EQ(o.lines[1].records.at(1).kind, 90);
         }},
        // Variables whose names begin with attribute words are the variables.
        {"SHIFTX:=CLOSE*2;COLORDIFF:=1;SHIFT1:=3;A:SHIFTX+COLORDIFF+SHIFT1;",
         [](const ObjectReader& o, const formula::originalData&) {
             const auto& records = o.lines[3].records;
             // One operator record covers both additions, followed by the three variables in the
             // order written.
             ASSERT_EQ(records.size(), 4u);
             EXPECT_EQ(records[1].kind, 25);
             EXPECT_EQ(records[1].id, VariableIndex(o, "SHIFTX"));
             EXPECT_EQ(records[2].id, VariableIndex(o, "COLORDIFF"));
             EXPECT_EQ(records[3].id, VariableIndex(o, "SHIFT1"));
         }},
        // Functions without arguments written bare.
        {"A:DATE;B:YEAR+1;C:BARPOS;D:CURRENTDATE;E:DATACOUNT;",
         [](const ObjectReader& o, const formula::originalData&) {
             EXPECT_EQ(Root(o, 0).kind, 34);
             // A bare name compiles to a call with no arguments, not to a variable.
             EXPECT_EQ(Root(o, 0).count, 0);
             EXPECT_EQ(o.lines[1].records.at(1).kind, 34);
         }},
        // Lines without nodes carry no records and no output line.
        {"A:CLOSE;\nBREAK;\nEXIT;\nB:;C:OPEN;",
         [](const ObjectReader& o, const formula::originalData& d) {
             for (size_t l : {1, 2, 3}) {
                 EXPECT_EQ(o.lines[l].nodes, 0) << l;
                 EXPECT_TRUE(o.lines[l].records.empty()) << l;
             }
             ASSERT_EQ(d.Prop.n_Lines, 2);
             EXPECT_EQ(Fixed(d.Prop.lines[1].szName, 32), "C");
         }},
        // Parameters are written back by their declared types.
        {"INPUT:N(1.5,0,10,1),S('abc'),M(5,1,100,1);A:CLOSE*N+M;",
         [](const ObjectReader& o, const formula::originalData& d) {
             // The type decides which member of value is filled: 1.5 is type 1 in f_param, the
             // quoted text is type 3 in s_code, and 5 is type 0 in l_param.
             EXPECT_EQ(d.Paramete[0].cType, 1);
             EXPECT_EQ(d.Paramete[0].value.f_param, 1.5);
             EXPECT_EQ(d.Paramete[1].cType, 3);
             EXPECT_EQ(Fixed(d.Paramete[1].value.s_code, 32), "abc");
             EXPECT_EQ(d.Paramete[2].cType, 0);
             EXPECT_EQ(d.Paramete[2].value.l_param, 5);
             EXPECT_EQ(o.Variable("N")->kind, 23);
             EXPECT_EQ(o.Variable("S")->kind, 24);
         }},
        // Long font names are cut; the size after them stays.
        {"ScaleX:TIME, Font('" + longFont + "', 14);ScaleY:Font('" + longFont +
             "', 15);ChartStyle:Title(1, '" + longFont + "', 16);TitleBox:Font('" + longFont +
             "', 17);A:CLOSE;",
         [&longFont](const ObjectReader&, const formula::originalData& d) {
             // A 64-byte field keeps 63 letters and the closing zero. The chart title's field is
             // one byte shorter and keeps 62.
             EXPECT_EQ(Fixed(d.chScaleXFont, 64), longFont.substr(0, 63));
             EXPECT_EQ(d.nScaleXFontSize, 14);
             EXPECT_EQ(Fixed(d.chScaleYFont, 64), longFont.substr(0, 63));
             EXPECT_EQ(d.nScaleYFontSize, 15);
             EXPECT_EQ(Fixed(d.chChartTitleFont, 63), longFont.substr(0, 62));
             EXPECT_EQ(d.nChartTitleFontSize, 16);
             EXPECT_EQ(Fixed(d.TitleBox.chFontname, 64), longFont.substr(0, 63));
             EXPECT_EQ(d.TitleBox.fontSize, 17);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ChartInput input;
        auto compiled = CompileText(c.text.c_str(), &input);
        ASSERT_NE(compiled->object, nullptr) << compiled->error;
        ObjectReader object(compiled->object, compiled->length);
        // Checked first, because the lines and records are only worth examining if the reader got
        // through the whole object.
        ASSERT_TRUE(object.walked);
        c.check(object, input.data);
        // Released only after the check, which still reads the input's data.
        formula::HHFormulaInterface::releaseOrgData(&input.data);
    }

    // The rest of a THEN branch is compiled and checked too.
    ChartInput input;
    // The unknown function is the second statement of the branch, so the error proves that
    // compiling goes on past the first one.
    auto undefined = CompileText("X:=0;IF CLOSE>OPEN THEN X:=1; NOSUCH(1);\nEND;A:X;", &input);
    EXPECT_EQ(undefined->object, nullptr);
    EXPECT_STREQ(undefined->info.pchError, "函数“NOSUCH”没有定义!");
}

TEST(CompileFormula, EveryObjectWalksAsTheRunReadsIt) {
    for (const char* text : kCorpus) {
        ChartInput input;
        auto compiled = CompileText(text, &input);
        ASSERT_NE(compiled->object, nullptr) << text << compiled->error;
        // Beyond compiling, each object must be readable from start to end, so a wrong size or
        // count in any section makes this fail.
        EXPECT_TRUE(ObjectReader(compiled->object, compiled->length).walked) << text;
        formula::HHFormulaInterface::releaseOrgData(&input.data);
    }
}
