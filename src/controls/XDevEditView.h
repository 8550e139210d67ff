// The code editor for formula text and ZSQL: a text view over the platform's text storage that lays
// out and colours its text paragraph by paragraph (long texts stay quick: an edit restyles only the
// paragraphs it touched, drawing lays out only what is visible), a gutter in the scroll view's ruler
// slot numbering paragraphs and marking the caret's, and the container that builds both.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/XDevTokens.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/TextStorage.h"
#include "platform/ui/View.h"

namespace controls {

class XDevRulerView;

class XDevTextView : public platform::View, public platform::TextInputClient {
    HX_OBJECT(platform::View)
  public:
    static constexpr double kInset = 4;

    XDevTextView();

    XDevSyntax& syntax() { return syntax_; }
    const XDevFonts& fonts() const { return fonts_; }
    // Replaces the text (no undo step) and styles it anew.
    void setString(const std::string& text);
    const std::string& string() const { return storage_.string(); }
    platform::TextRange selectedRange() const { return storage_.selectedRange(); }
    void setSelectedRange(platform::TextRange r);
    // Restyles every paragraph (after the token list changed).
    void restyleAll();

    // Paragraphs: byte ranges of the text (each with its line break), numbered from 0.
    size_t paragraphCount() const { return paras_.size(); }
    size_t paragraphAt(size_t byte) const;
    size_t caretParagraph() const { return paragraphAt(storage_.caret()); }
    // The top and height of a paragraph in the view, as laid out so far.
    double paragraphTop(size_t i) const;
    double paragraphHeight(size_t i) const;
    // The colour that wins at a byte of the text, for tests and tools.
    std::optional<platform::Color> colorAt(size_t byte);

    void setRuler(const std::shared_ptr<XDevRulerView>& ruler) { ruler_ = ruler; }

    // Editing commands by selector ("copy:", "deleteBackward:", ...); undo and redo do nothing.
    bool performCommand(const std::string& selector);

    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text, int cursor) override;
    void unmarkText() override;
    bool hasMarkedText() const override { return storage_.markedRange().has_value(); }
    platform::Rect firstRectForCaret() const override;

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    void keyDown(const platform::Event& e) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirty) override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

  private:
    struct Paragraph {
        size_t start = 0, length = 0;  // bytes, line break included
        double height = 0;             // 0 until laid out at the current width
        std::optional<platform::AttributedString> text;  // styled, built on demand
    };
    // Re-reads the paragraphs between two byte offsets of the new text after an edit that kept
    // `prefix` bytes at the front and `suffix` at the back.
    void textChangedFrom(const std::string& before);
    void splitInto(std::vector<Paragraph>& out, size_t from, size_t to) const;
    const platform::AttributedString& styled(size_t i);
    double layoutWidth() const;
    double heightOf(size_t i);
    void relayoutFrame();
    size_t indexAtPoint(const platform::Point& p);
    void afterEdit(const std::string& before);
    void scrollCaretToVisible();

    platform::TextStorage storage_;
    XDevSyntax syntax_;
    XDevFonts fonts_;
    platform::Color textColor_ = platform::Color::blackColor();
    std::vector<Paragraph> paras_;
    std::vector<double> tops_;  // prefix sums of heights, rebuilt when stale
    bool topsStale_ = true;
    std::weak_ptr<XDevRulerView> ruler_;
};

// The gutter: paragraph numbers right-aligned at each paragraph's first line, the caret paragraph's
// number in white on an orange band.
class XDevRulerView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    static constexpr double kThickness = 30;
    void setTextView(const std::shared_ptr<XDevTextView>& view) { textView_ = view; }
    void drawRect(const platform::Rect& dirty) override;

  private:
    std::weak_ptr<XDevTextView> textView_;
};

class XDevEditView : public platform::View {
    HX_OBJECT(platform::View)
  public:
    // The plain editor (also what a dock tab makes by class name): line numbers, no keywords.
    static std::shared_ptr<XDevEditView> create();
    static std::shared_ptr<XDevEditView> initWithFormulaKey(bool formulaKeys, bool zsqlKeys, bool lineNumbers);
    // Builds the text view, scroll view and gutter once; a view made by class name builds the plain
    // editor when it first gets a frame.
    void build(bool formulaKeys, bool zsqlKeys, bool lineNumbers);

    void setString(const std::string& text);
    std::string getString() const;
    void insertText(const std::string& text);
    bool becomeFirstResponder() override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;

    const std::shared_ptr<XDevTextView>& textView() const { return textView_; }
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scrollView_; }
    const std::shared_ptr<XDevRulerView>& rulerView() const { return ruler_; }

  private:
    std::shared_ptr<XDevTextView> textView_;
    std::shared_ptr<platform::ScrollView> scrollView_;
    std::shared_ptr<XDevRulerView> ruler_;
};

}  // namespace controls
