#pragma once

#include <QDialog>
#include <QPointer>

#include <atomic>
#include <functional>

class QLabel;
class QPushButton;

// A small busy window with Cancel, shown while the update check downloads on
// a thread of its own; the window's event loop keeps running meanwhile.
class ZqUpdateProgressDialog : public QDialog {
    Q_OBJECT
public:
    using Work = std::function<void(const std::atomic<bool>& cancel)>;

    explicit ZqUpdateProgressDialog(QWidget* parent = nullptr);

    // Runs work on another thread and waits for it with the events handled;
    // the window shows only when caption is not empty. Cancel sets the flag
    // that work must watch. False when cancelled, or when a check is running
    // already (work is not run then).
    static bool Run(QWidget* owner, const QString& caption, const QString& text, const Work& work);
    static ZqUpdateProgressDialog* current();

    QPushButton* cancelButton() const { return m_cancel; }

private:
    QLabel* m_text = nullptr;
    QPushButton* m_cancel = nullptr;

    static QPointer<ZqUpdateProgressDialog> s_current;
    static bool s_running;
};
