#pragma once

#include <QDialog>

// The quantity picker; its widgets arrive with its own work.
class TQuantityForm : public QDialog {
    Q_OBJECT

public:
    explicit TQuantityForm(QWidget* parent = nullptr);
    ~TQuantityForm() override;
};
