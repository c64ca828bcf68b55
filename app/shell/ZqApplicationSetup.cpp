#include "app/shell/ZqApplicationSetup.h"

#include "app/ApplicationInfo.h"

#include <QApplication>
#include <QIcon>

#include <clocale>

void ZQ_ConfigureApplication(QApplication& app)
{
    // Qt takes the user's locale for the C library; numbers in files stay "C".
    std::setlocale(LC_NUMERIC, "C");
    const QString name = ApplicationInfo::Instance().Name;
    QApplication::setApplicationName(name);
    QApplication::setApplicationDisplayName(name);
    QApplication::setDesktopFileName(QStringLiteral("org.orvanta.Orvanta"));
    const QIcon icon(QApplication::applicationDirPath() + QStringLiteral("/Etc/orvanta.png"));
    if (!icon.isNull())
        QApplication::setWindowIcon(icon);
    app.setQuitOnLastWindowClosed(false);
}
