#pragma once

#include "app/subject/TQuantityPicker.h"

#include <QDialog>
#include <QPointer>

#include <functional>

class QFrame;
class QLabel;
class QPushButton;

// The quantity picker: asks the subject how many copies they want (1 to 5)
// or CANCEL. Opened modally above the subject window (ShowFormWithPopupParent).
class TQuantityForm : public QDialog {
    Q_OBJECT

public:
    explicit TQuantityForm(QWidget* parent = nullptr);
    ~TQuantityForm() override;

    // 1..5, -1 for CANCEL, 0 before the first answer.
    int ChosenQuantity() const { return m_picker.ChosenQuantity(); }

    void QuantityButtonPush(QPushButton* sender);
    void ButtonCancelClick();

    // The click sound of the main window (optional).
    std::function<void()> PlayClickSound;
    // The window to centre on when the popup parent is hidden.
    QPointer<QWidget> FallbackParent;

    QFrame* PanelBorder = nullptr;
    QFrame* SmoothPanel = nullptr;
    QLabel* MainTextLabel = nullptr;
    QPushButton* ButtonQuantity[5] = {};
    QPushButton* ButtonCancel = nullptr;

    void done(int result) override;
    void setVisible(bool visible) override;

private:
    void FormShow();

    TQuantityPicker m_picker;
};
