// Sheets: windows attached to the top of their parent, document-modal.
#include <cmath>

#include "platform/ui/Window.h"

namespace platform {

void Window::beginSheet(const std::shared_ptr<Window>& sheet, std::function<void(int)> handler) {
    if (!sheet || sheet.get() == this || sheet_) return;
    sheet_ = sheet;
    sheetHandler_ = std::move(handler);
    sheet->sheetParent_ = std::static_pointer_cast<Window>(shared_from_this());
    // Centred under the top edge of the parent's content.
    sheet->setFrameOrigin({std::round(frame_.midX() - sheet->frame().width() / 2), frame_.y()});
    addChildWindow(sheet);
    sheet->makeKeyAndOrderFront();
}

void Window::endSheet(const std::shared_ptr<Window>& sheet, int returnCode) {
    if (!sheet || sheet != sheet_) return;
    auto handler = std::move(sheetHandler_);
    sheetHandler_ = nullptr;
    sheet_.reset();
    sheet->sheetParent_.reset();
    removeChildWindow(sheet);
    sheet->orderOut();
    if (isVisible() && canBecomeKeyWindow()) makeKeyWindow();
    if (handler) handler(returnCode);
}

}  // namespace platform
