#include "platform/ZqMessageBoxes.h"

#include "foundation/ZqErrorReport.h"

#include <QMessageBox>

void ZqQtMessageBoxes::show(QWidget* parent, Kind kind, const QString& title, const QString& text)
{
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
