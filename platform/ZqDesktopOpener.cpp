/*
 * Passes paths and addresses alike to ZqShellOpen as UTF-8 text; any result but ZQ_SHELL_OPEN_OK
 * counts as failure.
 */
#include "platform/ZqDesktopOpener.h"

#include "foundation/Zqutils_win.h"
#include "platform/ZqShellOpen.h"

bool ZqQtDesktopOpener::openFile(const QString& path)
{
    return ZqShellOpen(path.toStdString(), {}, std::string()) == ZQ_SHELL_OPEN_OK;
}

bool ZqQtDesktopOpener::openUrl(const QString& address)
{
    return ZqShellOpen(address.toStdString(), {}, std::string()) == ZQ_SHELL_OPEN_OK;
}
