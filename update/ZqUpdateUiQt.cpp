/*
 * Connects the update check to Qt: the message box blocks until dismissed, whereas the result
 * dialog returns at once.
 */
#include "update/ZqUpdateUiQt.h"

#include "update/ZqUpdateResultDialog.h"

#include <QMessageBox>

void ZqUpdateUiQt::showInformation(QWidget* owner, const std::string& title, const std::string& text)
{
    QMessageBox box(QMessageBox::Information, ZqUpdateResultDialog::displayText(title),
                    ZqUpdateResultDialog::displayText(text), QMessageBox::Ok, owner);
    // Keeps Qt from rendering markup found in the text.
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

void ZqUpdateUiQt::showResultDialog(QWidget* owner, const ZqUpdateResultTexts& texts)
{
    ZqUpdateResultDialog::showFor(owner, texts);
}
