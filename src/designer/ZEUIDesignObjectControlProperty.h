// The inspector's pages for designed standard controls: the button (push, check and radio entries),
// the text field and the segmented control. Every edit goes straight into the live control. Main
// thread only.
#pragma once

#include <memory>

#include "designer/ZEUIDesignObjectView.h"

namespace platform {
class Button;
class ComboBox;
class SegmentedControl;
class TextField;
}  // namespace platform

namespace xbase {
class ZEUIColorWell;
}

namespace designer {

class ZEUIDesignObjectButtonProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    ZEUIDesignObjectButtonProperty();

    // Loads every row but "Type" and "Font", which show what was last chosen on this page.
    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    // A font below 5 points leaves the title as it is.
    void changeFont() override;
    bool acceptsFirstResponder() const override { return true; }

    // The button type each "Type" item stands for (the last two items are older names).
    static long buttonTypeForItem(int64_t item);
    // Alignment segments: Left, Center, Right, and the segment an alignment code shows.
    static long alignmentForSegment(int64_t segment);
    static int64_t segmentForAlignment(long alignment);

    std::shared_ptr<platform::Button> buttonObject() const { return buttonObject_.lock(); }

  private:
    std::weak_ptr<platform::Button> buttonObject_;
};

class ZEUIDesignObjectTextFieldProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    ZEUIDesignObjectTextFieldProperty();

    void setObject(const Packet& packet) override;
    Row doSetProperty(const std::shared_ptr<platform::Object>& sender) override;
    void changeFont() override;
    bool acceptsFirstResponder() const override { return true; }
};

// Plain controls of its own (not rows): style and mode pop-ups act on the designed control; the
// alignment, background style, colour and font controls are shown without effect.
class ZEUIDesignObjectSegmentProperty : public ZEUIDesignObjectView {
    HX_OBJECT(ZEUIDesignObjectView)

    void setClass(const platform::Class* viewClass, const platform::Class* propertyClass) override;
    void setObject(const Packet& packet) override;
    void doPopupButton(const std::shared_ptr<platform::Object>& sender);

    std::shared_ptr<platform::SegmentedControl> segmentObject() const { return segmentObject_.lock(); }
    const std::shared_ptr<platform::ComboBox>& objSetStyle() const { return objSetStyle_; }
    const std::shared_ptr<platform::ComboBox>& objSetBezelStyle() const { return objSetBezelStyle_; }
    const std::shared_ptr<platform::SegmentedControl>& objAlignment() const { return objAlignment_; }
    const std::shared_ptr<platform::ComboBox>& objBackgroundStyle() const { return objBackgroundStyle_; }

  private:
    std::weak_ptr<platform::SegmentedControl> segmentObject_;
    std::shared_ptr<platform::TextField> objStyleLabel_, objBezelLabel_, objAlignmentLabel_,
        objBackgroundStyleLabel_, objForegroundLabel_, objBackgroundLabel_, objFontLabel_;
    std::shared_ptr<platform::ComboBox> objSetStyle_, objSetBezelStyle_, objBackgroundStyle_;
    std::shared_ptr<platform::SegmentedControl> objAlignment_;
    std::shared_ptr<xbase::ZEUIColorWell> objForeground_, objBackground_;
    std::shared_ptr<platform::Button> objFont_;
};

}  // namespace designer
