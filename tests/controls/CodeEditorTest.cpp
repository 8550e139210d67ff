// The code editor view: typing, commands, colours after edits, paragraphs and the gutter.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "controls/XDevEditView.h"
#include "platform/Text.h"
#include "platform/graphics/Bitmap.h"
#include "platform/graphics/GraphicsContext.h"
#include "platform/ui/Event.h"
#include "platform/ui/KeyCodes.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/Window.h"

namespace controls {
namespace {

using platform::Color;
using platform::Event;
using platform::EventType;

// Each test gets a fresh window with the editor filling it and the text view holding the focus.
// key() hands its event straight to the text view, so these tests do not depend on how the window
// routes keys.
class CodeEditor : public ::testing::Test {
  protected:
    void SetUp() override {
        window = platform::Window::create({100, 100, 500, 300});
        window->makeKeyAndOrderFront();
        editor = XDevEditView::initWithFormulaKey(true, true, true);
        window->contentView()->addSubview(editor);
        editor->setFrame({0, 0, 500, 300});
        text = editor->textView();
        window->makeFirstResponder(text);
    }
    void TearDown() override { window->close(); }
    void key(uint16_t code, uint32_t modifiers = 0) { text->keyDown(Event::key(EventType::kKeyDown, code, modifiers)); }
    // Paragraphs the view keeps must be exactly the text's lines.
    void expectParagraphsMatchText() {
        const std::string& s = text->string();
        // Text without a newline, even empty text, is one paragraph, and a trailing newline opens
        // another empty one: "a\n" counts as two.
        size_t lines = 1;
        for (char c : s) lines += c == '\n';
        // A failed assertion here leaves only this helper; the calling test carries on with its
        // next statement.
        ASSERT_EQ(text->paragraphCount(), lines);
        size_t start = 0;
        for (size_t i = 0; i < lines; ++i) {
            // start is the first byte of line i. For "select a\nfrom b" the loop checks that byte
            // 0 belongs to paragraph 0 and byte 9 to paragraph 1.
            EXPECT_EQ(text->paragraphAt(start), i);
            start = s.find('\n', start);
            if (start == std::string::npos) break;
            ++start;
        }
    }
    std::shared_ptr<platform::Window> window;
    std::shared_ptr<XDevEditView> editor;
    std::shared_ptr<XDevTextView> text;
};

const Color kZsqlColour = Color::fromRGB255(180, 77, 167), kStringColour = Color::fromRGB255(24, 110, 109);

TEST_F(CodeEditor, TypingColoursTheEditedParagraph) {
    text->insertText("select a\nfrom b");
    EXPECT_EQ(text->colorAt(0), kZsqlColour);
    text->setSelectedRange({9, 0});
    // Typed at byte 9, the start of the second paragraph, this puts the opening quote at 13 and
    // pushes "from b" to 19. The checks look at the o at 14, the typed blank at 18 and the old b
    // at 24.
    text->insertText("x = \"open ");
    EXPECT_EQ(text->colorAt(14), kStringColour);  // an unclosed string runs to its paragraph's end
    EXPECT_EQ(text->colorAt(18), kStringColour);
    EXPECT_EQ(text->colorAt(24), kStringColour);
    EXPECT_EQ(text->colorAt(0), kZsqlColour);
    key(platform::kVK_Return);
    text->insertText("SELECT ");
    expectParagraphsMatchText();
    // The search is case-sensitive, so it skips the lower-case "select" of the first paragraph and
    // finds the word just typed.
    EXPECT_EQ(text->colorAt(text->string().find("SELECT")), kZsqlColour);
}

TEST_F(CodeEditor, CommandsCutCopyPasteAndNoUndo) {
    text->insertText("abc def");
    key(platform::kVK_ANSI_A, platform::kModifierCommand);
    // The cut empties the view and fills the pasteboard that both pastes below read. The caret
    // ends up behind the first paste, so the second is appended.
    key(platform::kVK_ANSI_X, platform::kModifierCommand);
    EXPECT_EQ(text->string(), "");
    EXPECT_EQ(platform::Pasteboard::general().stringForType(), "abc def");
    key(platform::kVK_ANSI_V, platform::kModifierCommand);
    key(platform::kVK_ANSI_V, platform::kModifierCommand);
    EXPECT_EQ(text->string(), "abc defabc def");
    // Command-Z must leave the text exactly as the two pastes made it.
    key(platform::kVK_ANSI_Z, platform::kModifierCommand);
    EXPECT_EQ(text->string(), "abc defabc def");
    // Deleting the character before the caret moves it back by one.
    text->setSelectedRange({3, 0});
    key(platform::kVK_Delete);
    EXPECT_EQ(text->string(), "ab defabc def");
    EXPECT_EQ(text->selectedRange(), (platform::TextRange{2, 0}));
}

TEST_F(CodeEditor, AnEditInTheLastLineKeepsOneEmptyParagraphAfterIt) {
    text->setString("select a\nfrom b\n");
    // Byte 13 is the blank after "from", so the delete takes the m at 12. The text ends in a
    // newline, so three paragraphs must remain, the last one empty.
    text->setSelectedRange({13, 0});
    key(platform::kVK_Delete);
    EXPECT_EQ(text->string(), "select a\nfro b\n");
    expectParagraphsMatchText();
}

TEST_F(CodeEditor, ChineseArrivesThroughTheInputMethod) {
    // The composition is provisional text: committing the characters replaces "zhong" instead of
    // adding to it, so none of its letters may remain.
    text->setMarkedText("zhong", 5);
    EXPECT_TRUE(text->hasMarkedText());
    text->insertText("中文");
    EXPECT_FALSE(text->hasMarkedText());
    EXPECT_EQ(text->string(), "中文");
    expectParagraphsMatchText();
}

TEST_F(CodeEditor, RandomBytesPastedAreRepairedAndRangesStayValid) {
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // Five mebibytes of random bytes hold a newline about once in 256, which makes some twenty
    // thousand paragraphs to keep in step.
    std::string bytes(5 << 20, '\0');
    for (char& c : bytes) c = static_cast<char>(random());
    text->insertText("select\n");
    text->insertText(bytes);
    EXPECT_TRUE(platform::isValidUtf8(text->string()));
    expectParagraphsMatchText();
    // Repair can change the length, so the selection is compared with the text the view now holds,
    // not with the pasted bytes.
    EXPECT_LE(text->selectedRange().end(), text->string().size());
    // Edits in the middle keep the paragraphs in step.
    text->setSelectedRange({text->string().size() / 2, 0});
    // The middle offset is not aligned to a character and may fall inside one. The delete that
    // follows takes back the last newline inserted here, so paragraphs are both split and joined.
    text->insertText("\n\nfrom\n");
    key(platform::kVK_Delete);
    expectParagraphsMatchText();
}

TEST_F(CodeEditor, TheGutterNumbersParagraphsOnceEvenWhenTheyWrap) {
    // The long line has no blank to break at, so it has to wrap inside the word.
    std::string longLine(400, 'x');
    text->setString("select a\n" + longLine + "\nfrom b\n");
    // The second paragraph starts at byte 9, so this puts the caret inside the long one.
    text->setSelectedRange({12, 0});
    platform::Bitmap bitmap(500, 300);
    {
        platform::GraphicsContext ctx(bitmap);
        window->contentView()->displayRectIgnoringOpacity(window->contentView()->bounds(), ctx);
    }
    std::filesystem::create_directories(HX_TEST_OUTPUT_DIR);
    ASSERT_TRUE(bitmap.writePNG(std::filesystem::path(HX_TEST_OUTPUT_DIR) / "code-editor.png"));
    // The wrapped second paragraph is taller than one line, and the third starts below all of it.
    EXPECT_GT(text->paragraphHeight(1), 2 * text->paragraphHeight(0));
    EXPECT_DOUBLE_EQ(text->paragraphTop(2), text->paragraphTop(1) + text->paragraphHeight(1));
    EXPECT_EQ(text->caretParagraph(), 1u);
    // The caret paragraph's gutter band is orange over its whole height.
    const auto ruler = editor->rulerView();
    // The probe sits three points above the paragraph's lower edge, on its last wrapped line, so a
    // band drawn beside the first line only would miss it. Converting to window coordinates gives
    // bitmap pixels, as the bitmap has the window's size.
    const platform::Point inGutter = ruler->convertPointToView({3, text->paragraphTop(1) + text->paragraphHeight(1) - 3}, nullptr);
    const Color band = bitmap.colorAt(int(inGutter.x), int(inGutter.y));
    // Orange is tested by its strong red and weak blue, which leaves room for small differences in
    // shade.
    EXPECT_GT(band.red(), 0.9);
    EXPECT_LT(band.blue(), 0.2);
}

}  // namespace
}  // namespace controls
