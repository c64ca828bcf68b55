#pragma once

#include <QWidget>

// The subject window; its widgets arrive with its own work.
class TOverlayForm : public QWidget {
    Q_OBJECT

public:
    explicit TOverlayForm(QWidget* parent = nullptr);
    ~TOverlayForm() override;
};
