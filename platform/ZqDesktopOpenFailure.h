#pragma once

#include <QString>
#include <QStringList>

// The message for folders or files that the desktop could not open: why,
// then each path, so that the user can open it another way. Whether a path
// is missing, a folder or a file is asked of the file system; a missing path
// is called a folder or a file as the command expected.
QString ZqDesktopOpenFailureText(const QStringList& paths, bool foldersExpected);
