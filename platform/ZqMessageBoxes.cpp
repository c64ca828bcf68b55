#include "platform/ZqMessageBoxes.h"

#include "foundation/ZqErrorReport.h"
#include "platform/ZqSessionEnd.h"

#include <QMessageBox>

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
        ZqQtMessageBoxes().show(nullptr, ZqMessageBoxes::Error, QString::fromStdString(caption),
                                QString::fromStdString(text));
    });
}
