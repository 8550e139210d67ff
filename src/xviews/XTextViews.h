// The query-bound edit and text view of designed dock panels (page tag "textview"): each owns one main
// query whose {key} placeholders its key/value entries fill, and shows the answer as text: the edit the
// first row run together, the text view the whole table. Both take the view base for everything they do
// not do themselves, so an x-action routed to them is handled like any other view's. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "xbase/XView.h"

namespace platform {
class ScrollView;
class TextField;
class TextView;
class TextEditingView;
}  // namespace platform

namespace xviews {

// Colour integers: red in the low byte, alpha in the high one.
struct XTextViewColor {
    int64_t foreground, background, borderColor;
    bool operator==(const XTextViewColor&) const = default;
};
// Light colours for schemes 0 and 10, dark ones for every other number; new views copy them.
void setTextViewColorScheme(int64_t scheme);
XTextViewColor& applicationTextViewColor();

// What the edit and the text view share: the entries, the query text, colours and alignment of the
// control they show their text in.
class XTextViewBase : public xbase::XView {
    HX_OBJECT(xbase::XView)

    static constexpr const char* kQueryText =
        "qselect date, time, match, volume from {dbName}.{tbName}/{tbCycle} fixed '{ZelkCode}' where "
        "_date>20150101";

    void doQuery(const data::ZEQueryModel&) override {}
    void doTimerRefresh() override {}
    // The alignment from styleMask & 0xF00: 0 left, 0x100 right, 0x200 centred, others unchanged.
    void setTextAlignment();
    virtual void setTextForeground(int64_t color) = 0;
    virtual void setTextBackground(int64_t color) = 0;
    // The text control the answer shows in.
    virtual platform::TextEditingView& textControl() const = 0;
    std::string text() const;
    // Off: no fill behind the text, whatever the background colour.
    bool drawsBackground() const { return drawsBackground_; }
    void setDrawsBackground(bool on);

    bool useSystemColorScheme = true;
    int64_t styleMask = 0;
    XTextViewColor textviewColor;

  protected:
    XTextViewBase();
    // Takes the answer in when it is the main query's; false for any other query.
    bool takeAnswer(const data::ZEQueryModel& query);
    // Applies the scheme's foreground and background where they differ from the stored ones.
    void followScheme();
    void strokeBorder();
    bool drawsBackground_ = true;
};

class XEdit : public XTextViewBase {
    HX_OBJECT(XTextViewBase)
    XEdit();
    ~XEdit() override;

    void initSql() override;
    void doReceive(const data::ZEQueryModel& query) override;
    // The command's value goes into the entry its target names (case matters); the query goes again.
    void doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) override;
    // The first key/value receive entry whose key equals the key exactly takes the value; no query.
    void setParameteValue(const Text& value, const Text& key);
    void closeQuery();
    void setTextForeground(int64_t color) override;
    void setTextBackground(int64_t color) override;
    platform::TextEditingView& textControl() const override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirtyRect) override;
    const std::shared_ptr<platform::TextField>& field() const { return field_; }

  private:
    std::shared_ptr<platform::TextField> field_;
};

class XTextView : public XTextViewBase {
    HX_OBJECT(XTextViewBase)
    XTextView();

    void initSql() override;
    void doReceive(const data::ZEQueryModel& query) override;
    // Sends the query again; the command's value is not taken.
    void doCommand(const std::shared_ptr<xbase::ZEUICommandPacket>& command) override;
    void setTextForeground(int64_t color) override;
    void setTextBackground(int64_t color) override;
    platform::TextEditingView& textControl() const override;
    void setFrame(const platform::Rect& frame) override;
    using platform::View::setFrame;
    void drawRect(const platform::Rect& dirtyRect) override;
    const std::shared_ptr<platform::ScrollView>& scrollView() const { return scroll_; }
    const std::shared_ptr<platform::TextView>& documentView() const { return document_; }

    // 0 no border line, 2 (bezel) the border line in the border colour.
    int64_t borderType = 2;

  private:
    void applyColors();
    void fitDocument();
    std::shared_ptr<platform::ScrollView> scroll_;
    std::shared_ptr<platform::TextView> document_;
};

}  // namespace xviews
