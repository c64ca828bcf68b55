#pragma once

#include <QString>
#include <QStringList>

// The message for folders or files that the desktop could not open: why,
// then each path, so that the user can open it another way. Whether a path
// is missing, a folder or a file is asked of the file system; a missing path
// is called a folder or a file as the command expected.
QString ZqDesktopOpenFailureText(const QStringList& paths, bool foldersExpected);

// A web or mail address that nothing on this desktop could open.
QString ZqDesktopOpenAddressFailureText(const QString& address);

// The desktop's opener started for target (a path or an address) and ended
// with status (xdg-open's: 2 not found, 3 no program for it, 4 the program
// failed; -1 killed).
QString ZqDesktopOpenerFailedText(const QString& target, int status);
