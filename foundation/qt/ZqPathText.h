#pragma once

#include <QString>
#include <QUrl>

#include <string>

// File names are bytes. A name that is not valid UTF-8 keeps each stray byte
// through a QString as a lone surrogate (U+DC80..U+DCFF), so a name that was
// listed, shown and handed back still names the same file; valid UTF-8
// converts as QString::fromStdString and toStdString do.
QString ZqPathToQString(const std::string& path);
std::string ZqPathFromQString(const QString& path);

// A "file:" address of a path and back, byte for byte (a drag out of the
// program and a drop into it).
QUrl ZqPathToFileUrl(const std::string& path);
std::string ZqPathFromFileUrl(const QUrl& url);
