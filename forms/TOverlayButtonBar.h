#pragma once

#include <QString>

class QWidget;

// The subject window's button bar as the window drives it. The bar builds its
// buttons into the container it is given and sizes the container to them.
class TOverlayButtonBar {
public:
    virtual ~TOverlayButtonBar() = default;
    virtual void SetButtonSize(int width, int height, int margin) = 0;
    virtual void SetButtonDefinitions(const QString& text) = 0;
    virtual void RecreateButtons(QWidget* container) = 0;
    // The container takes the size of the buttons.
    virtual void ResizeContainer() = 0;
    // Visible and enabled state of every button; true when one is shown.
    virtual bool UpdateButtonStates() = 0;
    virtual void SuspendHotKeys() = 0;
    virtual void ResumeHotKeys() = 0;
};
