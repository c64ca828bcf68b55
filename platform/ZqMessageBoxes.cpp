#include "platform/ZqMessageBoxes.h"

#include "foundation/ZqErrorReport.h"
#include "platform/ZqSessionEnd.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QThread>

void ZqQtMessageBoxes::show(QWidget* parent, Kind kind, const QString& title, const QString& text)
{
    // Also where no box is seen (offscreen, the session's log), and the
    // only word once the session ends: nobody is there to press OK.
    ZqSessionEnd::report(title, text);
    if (ZqSessionEnd::requested())
        return;
    QMessageBox box(parent);
    box.setTextFormat(Qt::PlainText);
    box.setIcon(kind == Error     ? QMessageBox::Critical
                : kind == Warning ? QMessageBox::Warning
                                  : QMessageBox::Information);
    box.setWindowTitle(title);
    box.setText(text);
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

void ZqInstallErrorReporter()
{
    ZQ_SetErrorReporter([](const std::string& text, const std::string& caption) {
        const auto show = [title = QString::fromStdString(caption), message = QString::fromStdString(text)] {
            ZqQtMessageBoxes().show(nullptr, ZqMessageBoxes::Error, title, message);
        };
        // A worker that reports (one making a folder on a slow drive) hands
        // the box to the GUI thread and goes on.
        QCoreApplication* app = QCoreApplication::instance();
        if (app && QThread::currentThread() != app->thread())
            QMetaObject::invokeMethod(app, show, Qt::QueuedConnection);
        else
            show();
    });
}
