// The X selections the terminal shares with other programs: CLIPBOARD (copy and paste) and PRIMARY
// (the text selected last, pasted with the middle button). One display connection of its own, apart
// from SDL's, watched by the main run loop: it owns a selection while the terminal's copy is the
// newest and serves it to whoever asks, incrementally when it is large; it reads another program's
// text within a deadline and a size bound, and only text (an image on the clipboard reads as none).
// libX11 is opened when first needed (the process has it mapped already when SDL runs on X11).
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace platform {

class X11Selections {
  public:
    enum class Selection { kClipboard, kPrimary };

    // How long a read waits for the owner's first answer and then for each further piece of a large
    // transfer, and the most text a read takes (the rest of a longer text is cut off).
    static constexpr int kAnswerWaitMs = 1000;
    static constexpr int kReadWaitMs = 5000;
    static constexpr size_t kMostBytes = size_t{32} << 20;

    // A connection to the display (null: $DISPLAY); none when libX11 or the display cannot be opened
    // (why says it).
    static std::unique_ptr<X11Selections> open(const char* display, std::string* why = nullptr);
    ~X11Selections();
    X11Selections(const X11Selections&) = delete;
    X11Selections& operator=(const X11Selections&) = delete;

    // Makes the text the selection's and owns it (none: owns it empty, answering no request); false
    // when the display would not give it.
    bool setText(Selection which, std::optional<std::string> text);
    // The selection's text: ours while we own it, else the owner's as UTF-8 (invalid bytes replaced),
    // none when there is no owner, the owner has no text or does not answer in time.
    std::optional<std::string> text(Selection which);
    bool owns(Selection which) const;
    // Serves the requests that have come in (the run loop does this on its own).
    void dispatch();
    bool hasQueuedEvents() const;

    struct State;

  private:
    explicit X11Selections(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

}  // namespace platform
