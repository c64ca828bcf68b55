/*
 * Beeps through QApplication after logging the reason under its own category.
 */
#include "platform/ZqBeeper.h"

#include <QApplication>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcBeep, "orvanta.beep")

void ZqSystemBeeper::beep(const QString& reason)
{
    qCDebug(lcBeep) << "beep:" << reason;
    QApplication::beep();
}
