#pragma once

#include <QString>

class QWidget;

// Reads the options dialog's controls by name, whatever widget kind holds the
// setting; a missing control gives the fallback.
class CaptureOptionValues {
public:
    explicit CaptureOptionValues(const QWidget* dialog) : m_dialog(dialog) {}

    // Check boxes and checkable group boxes.
    bool Checked(const char* name, bool fallback = false) const;
    // The item index of a list.
    int Index(const char* name, int fallback = 0) const;
    // Spin boxes, sliders and number fields.
    int Number(const char* name, int fallback = 0) const;
    void SetNumber(const char* name, int value) const;
    // The text of a list, edit or path field.
    QString Text(const char* name) const;

private:
    const QWidget* m_dialog;
};
