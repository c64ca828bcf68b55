/*
 * Sets the process-wide Qt properties and tells from the environment and the arguments whether a
 * window system can be expected.
 */
#include "app/shell/ZqApplicationSetup.h"

#include "app/ApplicationInfo.h"

#include <QApplication>
#include <QIcon>

#include <clocale>
#include <cstring>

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

bool ZQ_HasWindowSystem(int argc, char** argv)
{
    // An empty variable counts as unset. The value of a set one is not tried out, so a DISPLAY
    // naming no running server still gives true.
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"}) {
        if (!qEnvironmentVariableIsEmpty(name))
            return true;
    }
    for (int i = 1; i < argc; ++i) {
        // The length 10 includes the equals sign, so "-platform=offscreen" matches and
        // "-platformtheme" does not.
        if (std::strcmp(argv[i], "-platform") == 0 || std::strncmp(argv[i], "-platform=", 10) == 0)
            return true;
    }
    return false;
}
