#pragma once

#include <QWidget>

// The on-screen keyboard: created at start-up and never shown.
class TKeyboardForm : public QWidget {
    Q_OBJECT

public:
    explicit TKeyboardForm(QWidget* parent = nullptr);
    ~TKeyboardForm() override;
};
