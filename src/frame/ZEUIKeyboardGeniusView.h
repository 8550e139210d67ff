// The list of the code-search panel: the typed code, pinyin initials or name asks the data server's
// code search for a window of matching securities and commands; recently browsed codes that agree
// with the best answer move up and show in the recent colour; an empty answer shows the recent codes.
// It is its own text-input client (input-method composition shows grey until committed) and draws its
// code column itself (badge and code). Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>

#include "platform/graphics/AttributedString.h"
#include "platform/graphics/KeptPictures.h"
#include "platform/ui/TextInputClient.h"
#include "platform/ui/TextStorage.h"
#include "xviews/XListView.h"

namespace data { class ZEDataProvider; }

namespace frame {
class ZEUIKeyboardGeniusStatusView;

}  // namespace frame

namespace platform {
class GraphicsContext;
class Window;
}

namespace frame {

class ZEUIKeyboardGeniusView : public xviews::XListView,
                               public xviews::XListViewDelegate,
                               public platform::TextInputClient {
    HX_OBJECT(xviews::XListView)

    static constexpr double kMinFont = 9, kMaxFont = 48;
    static constexpr size_t kMaxInputBytes = 255;
    // A box with corners of 2 points, filled and outlined (colours 0xAABBGGRR), as badges and the
    // title-bar field draw theirs.
    static void drawRoundedBox(platform::GraphicsContext& ctx, const platform::Rect& box, uint32_t fill,
                               uint32_t border);

    ZEUIKeyboardGeniusView();
    bool isFlipped() const override { return true; }
    void initSql() override;

    // Starts a search for a main window (the text is appended to any input still held).
    void setInputChar(const std::string& text, const std::shared_ptr<platform::Window>& target,
                      const std::shared_ptr<platform::View>& firstResponder,
                      const std::shared_ptr<ZEUIKeyboardGeniusStatusView>& statusView);
    void inputChar(const std::string& text);
    void deleteInput();
    // Opens the cursor row: a security's quote page or a command's address.
    void enterInput();
    // Enter: opens the cursor row once the search for the current input is answered (at once when it
    // is). Typing, Escape, the panel hiding or losing the keys, and a failed search drop the choice.
    void enterWhenAnswered();
    bool enterHeld() const { return enterHeld_; }
    void dropHeldEnter() { enterHeld_ = false; }
    void escapeInput();
    void clearContent();
    void querySQL() override;
    void doReceive(const data::ZEQueryModel& query) override;
    void queryAwaitedAnswer(const std::shared_ptr<connection::SDBQueryDataPacket>& query) override;
    void doQueryFail() override { dropHeldEnter(); }
    void combineRecent();

    std::shared_ptr<ZEUIKeyboardGeniusStatusView> statusView() const { return statusView_.lock(); }
    std::string stringValue() const { return storage_.string(); }
    void setStringValue(const std::string& text);
    // The text last searched (at most 255 bytes, cut on a character boundary).
    const std::string& inputSave() const { return chInputSave_; }
    double pointFontSize() const { return pointFontSize_; }
    int64_t recentRows() const { return recentRows_; }
    const platform::Rect& rectClose() const { return rectClose_; }
    double inputBandHeight() const { return listTopInset; }
    void doChangeKeyMode(int64_t mode);
    // The address the cursor row opens (empty for none) and whether it is a command.
    std::string addressForCursorRow(bool* command, std::string* stroke);

    // The code column.
    bool drawOwnerCell(int64_t row, int64_t column, const platform::Rect& rect, int64_t flags, int64_t type,
                       const std::string& title) override;

    // Text input.
    void insertText(const std::string& text) override;
    void setMarkedText(const std::string& text, int cursor) override;
    void unmarkText() override;
    bool hasMarkedText() const override { return storage_.markedRange().has_value(); }
    platform::Rect firstRectForCaret() const override;
    const platform::TextStorage& storage() const { return storage_; }

    bool acceptsFirstResponder() const override { return true; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(const platform::Event& e) override;
    // Paste appends the clipboard's first line to the input and searches it; copy copies the cursor row.
    bool performEditCommand(std::string_view command) override;
    void mouseDown(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void rightMouseUp(const platform::Event& e) override;
    void drawRect(const platform::Rect& dirtyRect) override;

  private:
    void initFont();
    void setCodeColumnWidth();
    void textChanged();
    void startSearch();
    // The statement for the current input went to the engine and its answer came.
    bool searchAnswered();
    // The typed text changed: the input band (or the title-bar field) is drawn again, the rows are not.
    void inputDidChange();
    // Builds and commits the search for the current row window; the commit's result.
    int64_t commitSearch();
    void resetPosition();
    void hidePanel(bool focusTarget);
    void drawAutoSizeText(const std::string& text, const platform::Rect& rect, uint32_t color);
    platform::AttributedString inputLine() const;

    double pointFontSize_ = 15;
    double lineHeight_ = 19;
    platform::TextStorage storage_;
    std::string chInputSave_;
    std::weak_ptr<platform::Window> targetWindow_;
    std::weak_ptr<platform::View> firstResponderView_;
    std::weak_ptr<ZEUIKeyboardGeniusStatusView> statusView_;
    std::shared_ptr<data::ZEDataProvider> recentFunc_, recentCode_;
    int64_t recentRows_ = 0;
    int64_t closeButtonStatus_ = 0;
    platform::Rect rectClose_, rectInput_, rectSave_;
    bool isTrackWindow_ = false;
    bool enterHeld_ = false;
    double measuredFontSize_ = 0, w18_ = 0;
    platform::TextAttributes cellAttrs_, badgeAttrs_;  // of measuredFontSize_
    platform::Size badgeSize_;
    platform::KeptPictures badges_;
    std::unordered_map<std::string, platform::Size> badgeTextSizes_;
    platform::Point pointDown_;
    platform::Rect rectDown_;
};

}  // namespace frame
