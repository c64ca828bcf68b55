#pragma once

#include "update/ZqUpdateEnvironment.h"

// The update check's real user interface: a message box and the result dialog.
class ZqUpdateUiQt : public ZqUpdateUi {
public:
    void showInformation(QWidget* owner, const std::string& title, const std::string& text) override;
    void showResultDialog(QWidget* owner, const ZqUpdateResultTexts& texts) override;
};
