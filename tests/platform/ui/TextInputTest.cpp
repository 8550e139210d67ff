#include <gtest/gtest.h>

#include "tests/platform/graphics/GoldenImage.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "platform/ui/SecureTextField.h"
#include "platform/ui/TextView.h"

namespace platform::testing {
namespace {

struct LoggingTextDelegate : TextDelegate {
    std::vector<std::string> log;
    std::vector<std::string> swallow;  // commands answered here
    bool allowEnd = true;
    void textDidBeginEditing(TextEditingView&) override { log.push_back("begin"); }
    void textDidChange(TextEditingView& v) override { log.push_back("change:" + v.stringValue()); }
    bool textShouldEndEditing(TextEditingView&) override { return allowEnd; }
    void textDidEndEditing(TextEditingView&, TextMovement m) override {
        log.push_back("end:" + std::to_string(static_cast<int>(m)));
    }
    bool doCommandBySelector(TextEditingView&, const std::string& s) override {
        if (std::find(swallow.begin(), swallow.end(), s) == swallow.end()) return false;
        log.push_back("command:" + s);
        return true;
    }
};

class TextInputTest : public HeadlessTest {
protected:
    void SetUp() override {
        HeadlessTest::SetUp();
        window = makeWindow();
        holder = std::make_shared<RecordingView>("holder", Rect(0, 0, 400, 300), &passedUp);
        window->contentView()->addSubview(holder);
        field = std::make_shared<TextField>(Rect(20, 20, 200, 24));
        other = std::make_shared<TextField>(Rect(20, 60, 200, 24));
        holder->addSubview(field);
        holder->addSubview(other);
        delegate = std::make_shared<LoggingTextDelegate>();
        field->setDelegate(delegate);
        backend->click(*window, {30, 30});
    }
    void key(uint16_t code, uint32_t mods = 0) { backend->keyDown(*window, code, mods); }

    std::shared_ptr<Window> window;
    std::shared_ptr<RecordingView> holder;
    std::shared_ptr<TextField> field, other;
    std::shared_ptr<LoggingTextDelegate> delegate;
    std::vector<std::string> passedUp;
};

TEST_F(TextInputTest, PinyinCompositionCommitsChineseAsOneUndoStep) {
    ASSERT_EQ(window->firstResponder(), field);
    EXPECT_TRUE(backend->textInputActive());
    backend->typeText(*window, "A");
    for (const char* step : {"z", "zh", "zhong", "zhong'w", "zhong'wen"}) backend->compose(*window, step, 9);
    EXPECT_TRUE(field->hasMarkedText());
    EXPECT_EQ(field->stringValue(), "Azhong'wen");
    // Keys belong to the input method while it composes.
    key(kVK_LeftArrow);
    EXPECT_EQ(field->selectedRange().location, 10u);
    backend->typeText(*window, "中文");
    EXPECT_FALSE(field->hasMarkedText());
    EXPECT_EQ(field->stringValue(), "A中文");
    EXPECT_EQ(field->selectedRange(), (TextRange{7, 0}));
    // The candidate list sits at the caret.
    EXPECT_NEAR(backend->textInputRect().x(), field->firstRectForCaret().x(), 0.5);
    EXPECT_GT(backend->textInputRect().x(), 30);
    key(kVK_ANSI_Z, kModifierCommand);
    EXPECT_EQ(field->stringValue(), "A");
    key(kVK_ANSI_Z, kModifierCommand | kModifierShift);
    EXPECT_EQ(field->stringValue(), "A中文");
    // An abandoned composition leaves nothing behind.
    backend->compose(*window, "pin", 3);
    backend->compose(*window, "", 0);
    EXPECT_EQ(field->stringValue(), "A中文");
    EXPECT_EQ(delegate->log.front(), "begin");
    EXPECT_EQ(std::count(delegate->log.begin(), delegate->log.end(), "begin"), 1);
}

TEST_F(TextInputTest, CommandsReachTheDelegateFirst) {
    backend->typeText(*window, "abc");
    delegate->swallow = {"moveUp:", "moveDown:", "insertNewline:"};
    key(kVK_LeftArrow);
    EXPECT_EQ(field->selectedRange().location, 2u);
    key(kVK_UpArrow);
    key(kVK_Return);
    EXPECT_EQ(field->selectedRange().location, 2u);
    EXPECT_EQ(delegate->log.back(), "command:insertNewline:");
    // Without the delegate: Return ends editing, sends the action and selects the text.
    int actions = 0;
    field->setHandler([&](Control&) { ++actions; });
    delegate->swallow.clear();
    key(kVK_Return);
    EXPECT_EQ(actions, 1);
    EXPECT_EQ(delegate->log.back(), "end:16");
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 3}));
    // Escape is nobody's here: it goes up the responder chain.
    key(kVK_Escape);
    EXPECT_EQ(passedUp.back(), "holder:keyDown");
    // Tab moves the focus on.
    key(kVK_Tab);
    EXPECT_EQ(window->firstResponder(), other);
}

TEST_F(TextInputTest, SelectionCopyPasteAndTheLengthLimit) {
    backend->typeText(*window, "hello world");
    key(kVK_LeftArrow, kModifierShift);
    key(kVK_LeftArrow, kModifierShift);
    EXPECT_EQ(field->storage().selectedText(), "ld");
    key(kVK_ANSI_A, kModifierCommand);
    key(kVK_ANSI_C, kModifierCommand);
    EXPECT_EQ(Application::shared().backend().clipboardText(), "hello world");
    other->setMaximumLength(6);
    window->makeFirstResponder(other);
    key(kVK_ANSI_V, kModifierCommand);
    EXPECT_EQ(other->stringValue(), "hello ");
    // Text another program put on the clipboard pastes too.
    other->setStringValue("");
    Application::shared().backend().setClipboardText("外部");
    key(kVK_ANSI_V, kModifierCommand);
    EXPECT_EQ(other->stringValue(), "外部");
    // A secure field never gives its text away.
    auto secret = std::make_shared<SecureTextField>(Rect(20, 100, 200, 24));
    holder->addSubview(secret);
    window->makeFirstResponder(secret);
    backend->typeText(*window, "pw");
    key(kVK_ANSI_A, kModifierCommand);
    key(kVK_ANSI_C, kModifierCommand);
    EXPECT_EQ(Application::shared().backend().clipboardText(), "外部");
}

// The clipboard keys of Linux as well as Ctrl+C/X/V, and nothing else.
TEST(EditCommandForKey, TheClipboardKeys) {
    const struct {
        uint16_t key;
        uint32_t modifiers;
        const char* command;
    } cases[] = {
        {kVK_ANSI_C, kModifierCommand, "copy:"},       {kVK_Help, kModifierCommand, "copy:"},
        {kVK_ANSI_X, kModifierCommand, "cut:"},        {kVK_ForwardDelete, kModifierShift, "cut:"},
        {kVK_ANSI_V, kModifierCommand, "paste:"},      {kVK_Help, kModifierShift, "paste:"},
        {kVK_ANSI_C, 0, ""},                           {kVK_ANSI_V, kModifierShift, ""},
        {kVK_ANSI_V, kModifierCommand | kModifierShift, ""}, {kVK_Help, kModifierOption, ""},
        {kVK_ForwardDelete, 0, ""},                    {kVK_ANSI_A, kModifierCommand, ""},
    };
    for (const auto& c : cases) {
        const Event e = Event::key(EventType::kKeyDown, c.key, c.modifiers);
        EXPECT_STREQ(editCommandForKey(e), c.command) << c.key << " with " << c.modifiers;
    }
    EXPECT_STREQ(editCommandForKey(Event::key(EventType::kKeyUp, kVK_ANSI_C, kModifierCommand)), "");
}

// Ctrl+Insert, Shift+Delete and Shift+Insert in a field; a selection is the primary selection and the
// middle button pastes it where it is pressed; a paste is cut to what the view takes before it is
// laid out, has no NUL nor broken UTF-8, and an image on the clipboard pastes nothing.
TEST_F(TextInputTest, ClipboardKeysPrimarySelectionAndPasteBounds) {
    WindowBackend& system = Application::shared().backend();
    backend->typeText(*window, "hello world");
    key(kVK_ANSI_A, kModifierCommand);
    EXPECT_EQ(system.selectionText(), "hello world");
    key(kVK_Help, kModifierCommand);
    EXPECT_EQ(system.clipboardText(), "hello world");
    system.setClipboardText("x");
    key(kVK_ForwardDelete, kModifierShift);
    EXPECT_EQ(field->stringValue(), "");
    EXPECT_EQ(system.clipboardText(), "hello world");
    key(kVK_Help, kModifierShift);
    EXPECT_EQ(field->stringValue(), "hello world");
    // A word selected with the mouse: its release makes it the primary selection.
    field->setStringValue("alpha beta");
    backend->click(*window, {24, 30}, 0, 2);
    EXPECT_EQ(system.selectionText(), "alpha");
    // The middle button: the primary selection goes in where it is pressed, nothing else changes.
    other->setStringValue("ab");
    system.setSelectionText("中");
    Event middle = Event::mouse(EventType::kOtherMouseDown, other->convertPointToView({other->bounds().maxX() - 2, 12}, nullptr));
    middle.buttonNumber = 2;
    backend->post(*window, middle);
    EXPECT_EQ(window->firstResponder(), other);
    EXPECT_EQ(other->stringValue(), "ab中");
    EXPECT_EQ(system.selectionText(), "中");

    // Ten megabytes into a field without a limit: a line's worth, its breaks made blanks.
    other->setStringValue("");
    std::string huge(size_t{10} << 20, 'y');
    huge[3] = '\n';
    system.setClipboardText(huge);
    key(kVK_ANSI_V, kModifierCommand);
    EXPECT_EQ(other->stringValue().size(), TextEditingView::kFieldPasteLimit);
    EXPECT_EQ(other->stringValue().substr(0, 5), "yyy y");
    // An image on the clipboard is no text: nothing changes.
    system.setClipboardText(std::nullopt);
    key(kVK_ANSI_V, kModifierCommand);
    EXPECT_EQ(other->stringValue().size(), TextEditingView::kFieldPasteLimit);
    // Bytes from outside arrive as UTF-8 without NULs.
    other->setStringValue("");
    system.setClipboardText(std::string("a\0b\xff", 4));
    key(kVK_ANSI_V, kModifierCommand);
    EXPECT_EQ(other->stringValue(), "ab\xef\xbf\xbd");
    // A text view takes a long document, still bounded.
    auto view = std::make_shared<TextView>(Rect(20, 140, 300, 100));
    holder->addSubview(view);
    window->makeFirstResponder(view);
    for (size_t i = 7; i < huge.size(); i += 8) huge[i] = ' ';
    system.setClipboardText(huge);
    key(kVK_Help, kModifierShift);
    EXPECT_EQ(view->stringValue().size(), TextEditingView::kTextPasteLimit);
    EXPECT_EQ(view->stringValue()[3], '\n');
}

// A view that takes a clipboard key without a text field's own keys gets it from the window along
// the responder chain; one that does not passes it on.
TEST_F(TextInputTest, ClipboardKeysReachTheResponderChain) {
    struct Copier : View {
        using View::View;
        std::vector<std::string> commands;
        bool acceptsFirstResponder() const override { return true; }
        bool performEditCommand(std::string_view command) override {
            commands.emplace_back(command);
            return command == "copy:";
        }
    };
    auto copier = std::make_shared<Copier>(Rect(20, 200, 50, 20));
    holder->addSubview(copier);
    window->makeFirstResponder(copier);
    key(kVK_ANSI_C, kModifierCommand);
    key(kVK_Help, kModifierShift);
    key(kVK_ANSI_C);
    EXPECT_EQ(copier->commands, (std::vector<std::string>{"copy:", "paste:"}));
}

TEST_F(TextInputTest, MouseSetsTheCaretAndSelectsWords) {
    field->setStringValue("alpha beta");
    backend->click(*window, {22, 30});
    EXPECT_EQ(field->selectedRange(), (TextRange{0, 0}));
    backend->click(*window, {200, 30});
    EXPECT_EQ(field->selectedRange(), (TextRange{10, 0}));
    backend->click(*window, {200, 30}, 0, 2);
    EXPECT_EQ(field->storage().selectedText(), "beta");
    backend->mouseDown(*window, {22, 30});
    backend->mouseDragged(*window, {200, 30});
    backend->mouseUp(*window, {200, 30});
    EXPECT_EQ(field->storage().selectedText(), "alpha beta");
}

TEST_F(TextInputTest, EndingEditingAsksTheDelegate) {
    backend->typeText(*window, "x");
    delegate->allowEnd = false;
    EXPECT_FALSE(window->makeFirstResponder(other));
    EXPECT_EQ(window->firstResponder(), field);
    delegate->allowEnd = true;
    EXPECT_TRUE(window->makeFirstResponder(other));
    EXPECT_EQ(delegate->log.back(), "end:0");
}

TEST_F(TextInputTest, TextViewInsertsNewlinesAndMovesBetweenLines) {
    auto view = std::make_shared<TextView>(Rect(20, 120, 300, 100));
    holder->addSubview(view);
    window->makeFirstResponder(view);
    backend->typeText(*window, "first");
    key(kVK_Return);
    backend->typeText(*window, "second");
    EXPECT_EQ(view->string(), "first\nsecond");
    key(kVK_UpArrow);
    EXPECT_LT(view->selectedRange().location, 6u);
    key(kVK_DownArrow);
    EXPECT_GT(view->selectedRange().location, 6u);
    key(kVK_Tab);
    EXPECT_EQ(window->firstResponder(), view);
}

TEST_F(TextInputTest, FieldsLookAsExpected) {
    field->setStringValue("选中 selected");
    field->setSelectedRange({0, 6});
    other->setPlaceholderString("代码/拼音/名称");
    auto secret = std::make_shared<SecureTextField>(Rect(20, 100, 200, 24));
    secret->setStringValue("secret");
    holder->addSubview(secret);
    window->displayIfNeeded();
    EXPECT_TRUE(matchesGolden(window->backingBitmap(), HX_PLATFORM_TESTS_DIR "/ui/golden", "text-fields"));
}

TEST_F(TextInputTest, ALabelShowsItsTextFromTheStartWhateverItsFirstSize) {
    auto label = TextField::labelWithString("x");
    label->setStringValue("上证指数 3,050.12");  // set while the label is still narrow
    label->setFrame(Rect(0, 0, 200, 24));
    window->contentView()->addSubview(label);
    window->display();
    // Ink in the first characters' place, not only at the end.
    EXPECT_GT(inkPixels(window->backingBitmap(), 0, 0, 40, 24, Color::fromRGB255(236, 236, 236).toInt()), 30);
}

}  // namespace
}  // namespace platform::testing

namespace platform {
namespace {

// UTF-16 indices count a character outside the basic plane as two units.
TEST(TextStorageTest, MapsUtf16IndicesToByteOffsets) {
    const std::string text = "a\xE4\xB8\xAD\xF0\x9F\x98\x80" "b";  // a 中 😀 b
    EXPECT_EQ(TextStorage::utf16Length(text), 5u);
    struct Case {
        size_t utf16, bytes;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 4}, {3, 4} /* inside the pair */, {4, 8}, {5, 9}, {9, 9}};
    for (const auto& c : cases) EXPECT_EQ(TextStorage::byteOffset(text, c.utf16), c.bytes) << c.utf16;
    EXPECT_EQ(TextStorage::utf16Index(text, 8), 4u);
    EXPECT_EQ(TextStorage::utf16Index(text, 100), 5u);
    TextStorage storage;
    storage.setString(text);
    EXPECT_EQ(storage.byteRange({2, 2}), (TextRange{4, 4}));
    EXPECT_EQ(storage.utf16Range({1, 7}), (TextRange{1, 3}));
}

}  // namespace
}  // namespace platform
