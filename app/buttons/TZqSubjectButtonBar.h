#pragma once

#include "app/buttons/TZqButtonVector.h"
#include "forms/TOverlayButtonBar.h"

// The subject window's bar: a button bar built into the container the window
// gives it, its buttons placed with "x" and "y" on the window itself.
class TZqSubjectButtonBar : public TOverlayButtonBar {
public:
    TZqButtonVector Bar;

    void SetButtonSize(int width, int height, int margin) override;
    void SetButtonDefinitions(const QString& text) override;
    void RecreateButtons(QWidget* container) override;
    void ResizeContainer() override { Bar.ResizeContainer(nullptr); }
    bool UpdateButtonStates() override { return Bar.UpdateButtonStates() > 0; }
    void SuspendHotKeys() override { Bar.SuspendHotKeys(); }
    void ResumeHotKeys() override { Bar.ResumeHotKeys(); }
};
