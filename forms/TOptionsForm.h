#pragma once

#include <QDialog>

// The program's options dialog. It is non-modal: the main window shows it and
// is told of the outcome through a result callback.
class TOptionsForm : public QDialog {
    Q_OBJECT

public:
    explicit TOptionsForm(QWidget* parent = nullptr);
    ~TOptionsForm() override;
};
