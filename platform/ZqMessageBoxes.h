#pragma once

#include <QString>

class QWidget;

// Message boxes with an OK button; texts are always shown as plain text. The
// text also goes to stderr, and only there once the session ends.
class ZqMessageBoxes {
public:
    enum Kind { Information, Warning, Error };
    virtual ~ZqMessageBoxes() = default;
    virtual void show(QWidget* parent, Kind kind, const QString& title, const QString& text) = 0;
};

class ZqQtMessageBoxes : public ZqMessageBoxes {
public:
    void show(QWidget* parent, Kind kind, const QString& title, const QString& text) override;
};

// Sends the errors that the foundation reports (a folder that cannot be
// created, say) to a modal error box; called once at start-up.
void ZqInstallErrorReporter();
