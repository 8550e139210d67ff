// The machine-facts view of the Help menu: six hardware facts, one per line, read once when it is made.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/View.h"

namespace platform {
class Panel;
}

namespace frame {

class ZEUIDeviceView : public platform::View {
    HX_OBJECT(platform::View)

    static constexpr double kLineStep = 20;
    static constexpr double kLineHeight = 16;
    static constexpr double kInset = 4;

    explicit ZEUIDeviceView(const platform::Rect& frame = {});
    bool isFlipped() const override { return true; }
    void drawRect(const platform::Rect& dirty) override;
    const std::vector<std::string>& deviceInfo() const { return deviceInfo_; }
    // The place of line i.
    platform::Rect lineRect(size_t i) const;

    // A small panel showing the facts (the Help menu's item).
    static std::shared_ptr<platform::Panel> showPanel();

  private:
    std::vector<std::string> deviceInfo_;
};

}  // namespace frame
