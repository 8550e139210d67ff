// The push, toggle, radio and check button of pages (alias "button"), with pictures or named icons
// per state, a drop-down menu arrow, a close sub-button and the toolbar's function buttons. The host
// toolbar listens through ZEButtonParentDelegate.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/ZEButtonParentDelegate.h"
#include "platform/graphics/BezierPath.h"
#include "widgets/ZEImage.h"
#include "widgets/ZEUIView.h"

namespace platform {
class MenuItem;
}

namespace controls {

using OptColor = std::optional<platform::Color>;

// The strip of a selection line: 0 left, 1 top, 2 right, 3 bottom, `width` thick; any other position
// the whole rectangle.
platform::Rect verLineRect(const platform::Rect& r, int64_t position, double width);

class ZEUIButton : public widgets::ZEUIView {
    HX_OBJECT(widgets::ZEUIView)
    using Text = std::optional<std::string>;

    ZEUIButton();
    ~ZEUIButton() override;

    // Picture list: comma-separated, in the state order normal, hover, selected, disabled, pushed. A
    // part with a file extension is a picture file, one without is a named icon.
    const Text& image() const { return image_; }
    void setImage(const Text& list);
    bool isLocalImage() const { return isLocalImage_; }
    void setIsLocalImage(bool on);
    const Text& title() const { return title_; }
    void setTitle(const Text& title);
    // Up to four integers "left,up,right,down"; each given one sets its padding.
    const Text& paddings() const { return paddings_; }
    void setPaddings(const Text& text);
    bool isSelected() const { return selected_; }
    // Kept only for toggle, radio and check types; always redraws.
    void setSelected(bool on);
    void setEnabled(bool on);
    bool isEnabled() const { return enabled; }
    void setFrame(const platform::Rect& frame) override;

    // Target and action: the action is the target's method of that name, called with the button.
    void addTarget(const std::shared_ptr<platform::Object>& target, const std::string& action);
    std::shared_ptr<platform::Object> target() const { return target_.lock(); }
    const std::string& action() const { return action_; }
    std::shared_ptr<ZEButtonParentDelegate> buttonDelegate() const { return buttonDelegate_.lock(); }
    void setButtonDelegate(const std::shared_ptr<ZEButtonParentDelegate>& d) { buttonDelegate_ = d; }

    // Page properties.
    platform::Rect rcImage, rcTitle, rcClose, rcMenuButton;
    uint64_t imagePosition = 0;
    uint64_t alignment = 2;
    int64_t type = 1;  // 0 push, 1 toggle, 2 radio, 3 check
    uint64_t bezelStyle = 2;
    bool showClose = false;
    OptColor verLineColor;
    int64_t verLineWidth = 0;
    int64_t verLinePos = 0;
    int64_t funcationButtonType = 0;
    int64_t itemWidth = -1, itemHeight = -1;
    bool directvertical = false;
    Text close;
    uint64_t imageScale = 0;
    bool needHoverColor = false;
    bool bmousedown = false;
    OptColor hoverbackcolor, hoverforecolor, selectbackcolor, pushdownbackcolor, pushdownforecolor,
        selectforecolor;
    bool menuchangetitle = false;
    int64_t paddingLeft = 4, paddingUp = 1, paddingRight = 4, paddingDown = 1;
    platform::Size imageSize;
    Text menutButtonType = std::string("none");
    Text ownerButtonData;
    Text closeButtonLoaction = std::string("trailing");
    OptColor funBtnNormalbackcolor, funBtnNormalforecolor, funBtnHoverbackcolor, funBtnHoverforecolor,
        funBtnSelectbackcolor, funBtnSelectforecolor, funBtnDisablebackcolor, funBtnDisableforecolor,
        funMoreBtnNormalbackcolor, funMoreBtnNormalforecolor, crBtnNormalbackcolor, crBtnNormalforecolor,
        crBtnSelectbackcolor, crBtnSelectforecolor, closeBtnNormalbackcolor, closeBtnNormalforecolor,
        closeBtnHoverbackcolor, closeBtnHoverforecolor;

    // Internal state.
    bool isHovered() const { return hovered_; }
    void setHovered(bool on) { hovered_ = on; }
    bool highlightCloseButton = false;
    bool needDrawCloseButton = false;
    const std::shared_ptr<widgets::ZEImage>& imagePicture() const { return imagePicture_; }
    const std::vector<std::shared_ptr<widgets::ZEImage>>& allImages() const { return allImages_; }
    const std::vector<std::string>& allIcons() const { return allIcons_; }
    platform::Point mouseDownPoint;

    // Events and the click road.
    void mouseDown(const platform::Event& e) override;
    void mouseUp(const platform::Event& e) override;
    void mouseEntered(const platform::Event& e) override;
    void mouseExited(const platform::Event& e) override;
    void mouseMoved(const platform::Event& e) override;
    void mouseDragged(const platform::Event& e) override;
    virtual void doMouseAction(const platform::Event& e);
    // Runs the click script only (toolbars replay a click with it).
    void doClickAction();
    void menuUpdateUI(const std::shared_ptr<platform::MenuItem>& item) override;
    void menuClickItem(const std::shared_ptr<platform::MenuItem>& item) override;
    void menuClickItemForJs(const Text& title, const Text& data, const Text& script);
    // The user-action log's text for the event; none for events it does not record.
    std::optional<std::string> userActionRecord(const platform::Event& e);
    using widgets::ZEUIView::userActionRecord;
    void updateButtonStatusWhenAnimation();
    void onInitialize() override;
    void viewDidSetFrameStyle() override;
    void viewDidHide() override;

    // Drawing and layout; subclasses replace single steps.
    void drawRect(const platform::Rect& dirtyRect) override;
    virtual void getBackAndForeColor(OptColor& back, OptColor& fore) const;
    void getFunBtnColors(OptColor& base, OptColor& back, OptColor& fore) const;
    virtual void drawVerLine(const OptColor& color);
    virtual void drawImage();
    virtual void drawText(const OptColor& color);
    virtual void drawMenuButton(const OptColor& color);
    virtual void drawCloseButton(const OptColor& back);
    void flashLayout() override;
    virtual platform::Size calcSize();
    platform::Size calcImageSize() const;
    platform::Size calcTextSize() const;
    platform::Size calcImageLayoutSize() const;
    bool needMenuIcon() const;
    double menutButtonWidth() const { return needMenuIcon() ? 12 : 0; }
    platform::Rect slideRect() const { return frame(); }
    platform::Rect lineSlideRect() const;
    platform::BezierPath getBezierPath() const;
    platform::Rect getButtonCellRect() const;
    // Inside the view-based toolbar, which decides selection and sizes its items.
    bool inToolBar() const;

    // The font the title is drawn in ("Helvetica Neue" 14 without one).
    platform::Font titleFont() const;

  private:
    void reloadCurrentImage();
    platform::Rect verLineCut(const platform::Rect& r) const;

    Text image_, title_, paddings_;
    bool isLocalImage_ = false;
    bool selected_ = false;
    bool hovered_ = false;
    std::weak_ptr<platform::Object> target_;
    std::string action_;
    std::weak_ptr<ZEButtonParentDelegate> buttonDelegate_;
    std::shared_ptr<widgets::ZEImage> imagePicture_ = std::make_shared<widgets::ZEImage>();
    std::vector<std::shared_ptr<widgets::ZEImage>> allImages_;
    std::vector<std::string> allIcons_;
};

}  // namespace controls
