/*
 * Feeds short directive strings to the chart parsers and checks what comes back as a return value,
 * in an output structure or in fields of the chart's originalData. The lower-level parsers for
 * colours, value lists, fonts and option arguments come first, then the option strings for axes,
 * chart style, title box and statistics box, where the same colour and font forms turn up again.
 * Results of ParseValueList and SplitList belong to the caller and go back through FreeValueList
 * and FreeList.
 */
#include "formula/ChartDirectives.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formula/HHExpressionsKey.h"
#include "formula/OutputAttributes.h"
#include "tests/formula/FormulaFixture.h"

using formula_test::ChartInput;

TEST(ParseColorLiteral, EveryForm) {
    formula::InitExpressionsKeys();
    struct Case {
        const char* text;
        int64_t colour;
    };
    // Plain colours are packed as alpha, blue, green, red from the top byte down, so the digits
    // ff0000 become 0xFF0000FF. A fourth pair of digits is the alpha: 00ff0080 gives 0x8000FF00.
    // RGB ignores a fourth number, RGBA without one gets alpha 1, and a component keeps its low
    // byte, so 300 becomes 0x2C. An unknown word gives -1, but COLORALPHA around an unknown colour
    // gives 0.
    const Case cases[] = {
        {"COLORff0000", 0xFF0000FF},
        {"COLOR00ff0080", 0x8000FF00},
        {"colorred", 0xFF0000FF},
        {"COLORVIEWTEXT", static_cast<int64_t>(0x8000140000000000ull)},
        {"XYZ", -1},
        {"RGB(255,0,0)", 0xFF0000FF},
        {"RGB(255,0,0,10)", 0xFF0000FF},
        {"RGBA(255,0,0)", 0x010000FF},
        {"RGBA(1,2,3,128)", 0x80030201},
        {"COLORRGB(0,0,300)", 0xFF2C0000},
        {"COLORALPHA(COLORRED,16)", 0x100000FF},
        {"COLORALPHA(NOPE,16)", 0},
        {"COLORzz0000", 0xFF000000},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(formula::ParseColorLiteral(c.text, 47), c.colour) << c.text;
    }
    // A theme colour keeps its bits and takes the alpha above them.
    EXPECT_EQ(formula::SetColorAlpha(static_cast<int64_t>(0x8000140000000000ull), 0x1FF),
              static_cast<int64_t>(0xA0FF140000000000ull));
}

TEST(CompileOutputAttributes, OutputFieldsAndNodeKinds) {
    formula::InitExpressionsKeys();
    struct Case {
        const char* text;
        int nodeKind;
        double nodeValue;
    };
    // Sizes are held between limits rather than refused: FONTSIZE200 yields 125 and FONTSIZE2
    // yields 8.
    const Case cases[] = {
        {"colorred", 60, 0xFF0000FF},
        {"COLORSTICK", 75, 7},
        {"LINETHICK3", 61, 3},
        {"PRECIS3", 63, 3},
        {"FONTSIZE200", 68, 125},
        {"FONTSIZE2", 68, 8},
        {"FONT4", 67, 4},
        {"SHIFT2", 64, 2},
        {"COLORBACK(COLORRED)", 72, 0xFF0000FF},
        {"NOLOCATE", 76, 8},
        {"FIXEDPOS", 71, 0},
        {"SPLITLINE", 77, 1},
        {"DRAWNULL", 20, 0},  // a bare-word key: the key's kind, value untouched
    };
    for (const Case& c : cases) {
        // Fresh structures for each attribute, so a field left by one case can't make the next one
        // pass.
        formula::HHExpressions_Output out;
        formula::HHExpressions_Node node;
        formula::HHExpressions_ErrInfo error;
        ASSERT_EQ(formula::CompileOutputAttributes(c.text, &out, &node, &error), 1) << c.text;
        EXPECT_EQ(node.nKind, c.nodeKind) << c.text;
        EXPECT_EQ(node.dValue, c.nodeValue) << c.text;
    }

    formula::HHExpressions_Output out;
    formula::HHExpressions_ErrInfo error;
    // All six attributes go into the same output, so each call must add to what is there: the
    // three flags end up combined in nFlags. The node pointer may be null.
    for (const char* a : {"LINEDASH", "NOLINE", "PRECISION3", "SHOWMAX", "FIRSTVALUE:close", "FIXED"}) {
        ASSERT_EQ(formula::CompileOutputAttributes(a, &out, nullptr, &error), 1) << a;
    }
    EXPECT_EQ(out.cLineStyle, 1);
    EXPECT_EQ(out.cDrawFlags, formula::kDrawNoLine);
    EXPECT_EQ(out.cPrecision, 3);
    EXPECT_EQ(out.nFlags, formula::kOutputShowMax | formula::kOutputFirstValue | formula::kOutputFixed);
    EXPECT_STREQ(out.strFirstValue.GetBuffer(), "CLOSE");

    formula::HHExpressions_Output format;
    // The quoted first argument becomes the format without its quotes, and what follows becomes
    // the name. Further arguments are joined without the comma, so B,C below gives BC.
    formula::CompileOutputAttributes("FORMAT('收盘=',CLOSE)", &format, nullptr, &error);
    EXPECT_STREQ(format.strFormat.GetBuffer(), "收盘=");
    EXPECT_STREQ(format.strFormatName.GetBuffer(), "CLOSE");
    EXPECT_EQ(format.cPrecision, -1);
    formula::HHExpressions_Output joined;
    formula::CompileOutputAttributes("FORMAT('A',B,C)", &joined, nullptr, &error);
    EXPECT_STREQ(joined.strFormatName.GetBuffer(), "BC");
}

TEST(CompileOutputAttributes, RefusalsNameTheAttribute) {
    formula::HHExpressions_Node node;
    formula::HHExpressions_ErrInfo error;
    // A known word with a number that isn't accepted and an unknown word get different messages.
    // Here the output pointer is null.
    EXPECT_EQ(formula::CompileOutputAttributes("FONT0", nullptr, &node, &error), 0);
    EXPECT_STREQ(error.strError.GetBuffer(), "“FONT0”没有定义的语法!");
    EXPECT_EQ(formula::CompileOutputAttributes("noSuchWord", nullptr, &node, &error), 0);
    // The message shows the word in upper case, while strCode keeps the spelling of the source.
    EXPECT_STREQ(error.strError.GetBuffer(), "“NOSUCHWORD”是没有定义的语法!");
    EXPECT_STREQ(error.strCode.GetBuffer(), "noSuchWord");
    // The quoted word is cut to 63 characters, so 80 letters in give 63 in the message.
    std::string longWord(80, 'Q');
    formula::CompileOutputAttributes(longWord.c_str(), nullptr, &node, &error);
    EXPECT_EQ(std::string(error.strError.GetBuffer()), "“" + std::string(63, 'Q') + "”是没有定义的语法!");
}

TEST(ParseValueList, PlainListsAndRamps) {
    formula::InitExpressionsKeys();
    int count = 0, form = -1;
    // A leading number doesn't always start a ramp: this text stays a plain list of two entries,
    // with -1 for the 2 because it names no colour. The text with 4 and one colour further down is
    // refused instead.
    int64_t* plain = formula::ParseValueList("2, COLORRED", &count, &form);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(form, 0);
    EXPECT_EQ(plain[0], -1);
    EXPECT_EQ(plain[1], 0xFF0000FF);
    formula::FreeValueList(plain);

    // For a ramp the leading number is the count of entries produced, and the first and last
    // entries are exactly the given colours.
    int64_t* ramp = formula::ParseValueList("16, COLORRED, COLORBLUE", &count, &form);
    ASSERT_EQ(count, 16);
    EXPECT_EQ(form, 1);
    EXPECT_EQ(ramp[0], 0xFF0000FF);
    EXPECT_EQ(ramp[15], 0xFFFF0000);
    EXPECT_GT(ramp[8] & 0xFF0000, 0);  // blue rises across the ramp
    formula::FreeValueList(ramp);

    // The last stop at 0.5: the rest of the ramp holds the last colour, never stale memory.
    int64_t* half = formula::ParseValueList("10, COLORRED, COLORBLUE, 0.5", &count, &form);
    ASSERT_EQ(count, 10);
    // Half of 10 entries is 5, so the last colour is reached at index 4.
    EXPECT_EQ(half[4], 0xFFFF0000);
    for (int i = 5; i < 10; ++i) EXPECT_EQ(half[i], 0xFFFF0000) << i;
    formula::FreeValueList(half);

    EXPECT_EQ(formula::ParseValueList("4, COLORRED", &count, &form), nullptr);  // a ramp needs two colours
    int64_t* zero = formula::ParseValueList("zero, 3, COLORRED, COLORBLUE", &count, &form);
    EXPECT_EQ(form, 2);
    formula::FreeValueList(zero);
}

TEST(ParseFontSpec, NameAndSize) {
    formula::FontSpec font;
    // The return value is the number of items found. A missing size reads as 12, and a size of 4
    // is raised to 6.
    EXPECT_EQ(formula::ParseFontSpec("Helvetica", &font), 1);
    EXPECT_STREQ(font.name, "Helvetica");
    EXPECT_EQ(font.size, 12);
    EXPECT_EQ(formula::ParseFontSpec(" 'Helvetica' , 4", &font), 2);
    EXPECT_STREQ(font.name, "Helvetica");
    EXPECT_EQ(font.size, 6);

    int count = 0;
    char** items = formula::SplitList("a, 'b c' ,d", &count);
    ASSERT_EQ(count, 3);
    EXPECT_STREQ(items[1], "b c");
    formula::FreeList(items);
}

TEST(GetOptionArg, FirstOccurrenceAndQuotes) {
    std::string arg;
    // The result is the index of the closing parenthesis, here 25. Blanks after the opening one
    // are dropped, but the blank before the closing one stays.
    EXPECT_EQ(formula::GetOptionArg("Font", "X, Font( 'Helvetica', 12 )", &arg), 25);
    EXPECT_EQ(arg, "'Helvetica', 12 ");
    // An argument that is one quoted text loses its quotes and the blanks outside them, while
    // blanks inside the quotes are kept.
    EXPECT_GE(formula::GetOptionArg("Begin", "Begin( '  YYYY' )", &arg), 0);
    EXPECT_EQ(arg, "  YYYY");
    EXPECT_EQ(formula::GetOptionArg("Width", "OrderBy(Width), Extend(3), Width(5)", &arg), 24);
    EXPECT_EQ(arg, "3");  // found inside another option's argument, as written
    // The inner pair closes but the outer one doesn't, so the call fails. It also empties arg,
    // which still held "3" from the call before.
    EXPECT_EQ(formula::GetOptionArg("Size", "Size(1, (2)", &arg), -1);
    EXPECT_EQ(arg, "");
    EXPECT_EQ(formula::GetOptionArg("Zoom", "Width(1)", &arg), -1);
}

TEST(ChartDirectives, ScaleXAndScaleY) {
    ChartInput input;
    formula::originalData& d = input.data;
    // A value the parser wouldn't produce for DESC, so the 1 checked below must have been written
    // by it.
    d.chScaleXDescending = 7;
    formula::ParseScaleXOptions(
        "TIME, Norm(TimeScale,_Date), Extend(255), RightMargin(5), Width(Auto), "
        "OrderBy(volume, DESC), Zooming(0), Moving(1), Font('Helvetica', 6)",
        &d);
    EXPECT_STREQ(d.chScaleXFieldname, "TIME");
    EXPECT_STREQ(d.chScaleXNorm, "TimeScale");
    EXPECT_STREQ(d.chScaleXSplit, "_Date");
    EXPECT_EQ(d.nScaleXExtendItems, 255);
    EXPECT_EQ(d.nScaleXRightMargin, 5);
    EXPECT_EQ(d.ScaleYMaxMin.nScaleWidth, 0);
    EXPECT_STREQ(d.chScaleXOrderByField, "VOLUME");
    EXPECT_EQ(d.chScaleXDescending, 1);
    EXPECT_EQ(d.chScaleXZooming, 0);
    EXPECT_EQ(d.chScaleXMoving, 1);
    EXPECT_STREQ(d.chScaleXFont, "Helvetica");
    EXPECT_EQ(d.nScaleXFontSize, 8);

    // A Font without a size leaves -1 here, not the 12 that ParseFontSpec reports when called
    // alone.
    d.nScaleXFontSize = -1;
    formula::ParseScaleXOptions("TIME, Norm(TimeScale, _Date), Font('Courier')", &d);
    EXPECT_STREQ(d.chScaleXSplit, "_Date");
    // Options absent from the second text don't keep their earlier values: the order field is
    // emptied and the right margin returns to -1.
    EXPECT_STREQ(d.chScaleXOrderByField, "");
    EXPECT_EQ(d.nScaleXRightMargin, -1);
    EXPECT_EQ(d.nScaleXFontSize, -1);

    struct Flags {
        const char* text;
        int32_t flags;
    };
    // The 9 is 8 for MaxPrecision plus 1 for TopAlign. BottomAlign is worth 2 by itself but adds
    // nothing when TopAlign is also given.
    for (Flags f : {Flags{"Scale(MaxPrecision, TopAlign, BottomAlign)", 9}, Flags{"Scale(BottomAlign)", 2}}) {
        d.ScaleYMaxMin.nFlags = 0;
        formula::ParseScaleYOptions(f.text, &d);
        EXPECT_EQ(d.ScaleYMaxMin.nFlags, f.flags) << f.text;
    }
    // The field names don't follow the options: TopEdge fills nEdgeY, BottomEdge fills nEdgeX, and
    // Height goes to nScaleWidth.
    formula::ParseScaleYOptions("TopEdge(20), BottomEdge(3), Height(40)", &d);
    EXPECT_EQ(d.ScaleYMaxMin.nEdgeY, 20);
    EXPECT_EQ(d.ScaleYMaxMin.nEdgeX, 3);
    EXPECT_EQ(d.ScaleYMaxMin.nScaleWidth, 40);
    formula::SetDisplayEdge("7", &d, formula::HHKeyId(0x80006009u));
    EXPECT_EQ(d.ScaleYMaxMin.nEdgeX, 7);
}

TEST(ChartDirectives, ChartStyleTitleBoxAndStatBox) {
    ChartInput input;
    formula::originalData& d = input.data;
    // Auto is stored differently by each directive: -2 for the size here, 0 for the X scale's
    // Width, and -1 for the title box's Position. Options not given, such as the separator and the
    // box, read -1.
    formula::ParseChartStyleOptions(
        "SwitchXY(1), Size(Auto, auto), Scale(Left, bottom), Title(1, 'Helvetica', 2), RightEdge(20)", &d);
    EXPECT_EQ(d.chScaleSetXYSwitching, 1);
    EXPECT_EQ(d.nScaleSetWidth, -2);
    EXPECT_EQ(d.nScaleSetHeigth, -2);
    EXPECT_EQ(d.chScaleSetLeft, 1);
    EXPECT_EQ(d.chScaleSetBottom, 1);
    EXPECT_EQ(d.chScaleSetRight, 0);
    EXPECT_EQ(d.bChartTitle, 1);
    EXPECT_STREQ(d.chChartTitleFont, "Helvetica");
    EXPECT_EQ(d.nChartTitleFontSize, 8);
    EXPECT_EQ(d.nChartRightEdge, 20);
    EXPECT_EQ(d.nChartGraphSeparator, -1);
    EXPECT_EQ(d.nChartBox, -1);

    formula::ParseTitleBoxOptions("Size(120, 230), Position(Auto), Show(2), Border(COLORRED)", &d);
    EXPECT_EQ(d.TitleBox.width, 120);
    EXPECT_EQ(d.TitleBox.height, 230);
    EXPECT_EQ(d.TitleBox.nPosition, -1);
    EXPECT_EQ(d.TitleBox.nShow, 2);
    EXPECT_EQ(d.TitleBox.foreground, formula::kColourViewText);
    EXPECT_EQ(d.TitleBox.borderColor, 0xFF0000FF);

    EXPECT_EQ(formula::ParseStatBoxOptions("Size(1,2)", &d), -1);  // the chart has no statistics box
    // The statistics box is a separate structure that must be attached before its options can be
    // parsed.
    d.pScaleStatBox = &input.statBox;
    // MarkColor takes the fill first and the border second. With no Size in this text the width is
    // 320.
    EXPECT_EQ(formula::ParseStatBoxOptions(
                  "Begin('YYYY/MM/DD'), Count('  (%d天)'), MarkColor(Colorff000044, Colorff0000ff)", &d),
              1);
    EXPECT_STREQ(input.statBox.chBegin, "YYYY/MM/DD");
    EXPECT_STREQ(input.statBox.chCount, "  (%d天)");
    EXPECT_EQ(input.statBox.markFillColor, 0x440000FF);
    EXPECT_EQ(input.statBox.markBoderColor, 0xFF0000FF);
    EXPECT_EQ(input.statBox.borderColor, formula::kColourViewBorder);
    EXPECT_EQ(input.statBox.width, 320);
}
