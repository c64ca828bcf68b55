#pragma once

#include <QWidget>

// The on-screen keyboard; its widgets arrive with its own work.
class TKeyboardForm : public QWidget {
    Q_OBJECT

public:
    explicit TKeyboardForm(QWidget* parent = nullptr);
    ~TKeyboardForm() override;
};
