/*
 * Encodes the picture completely in memory and only then hands the bytes to the atomic file write,
 * so a failed encoding never touches the path. The path's suffix selects the format.
 */
#include "media/viewer/ZqPictureWriter.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/qt/ZqPathText.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageWriter>

#include <cerrno>
#include <cstring>

bool ZqPictureWriter::Write(const QImage& picture, const QString& path, QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (picture.isNull())
        return fail(QStringLiteral("no picture"));
    QByteArray format = QFileInfo(path).suffix().toLower().toLatin1();
    // One name for both spellings, so that the quality setting below applies to "a.JPG" as well.
    if (format == "jpg")
        format = "jpeg";
    // Also stops a path without a suffix, whose format is empty.
    if (!QImageWriter::supportedImageFormats().contains(format))
        return fail(QStringLiteral("pictures cannot be written as \"%1\"").arg(QString::fromLatin1(format)));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (format == "jpeg")
        writer.setQuality(JpegQuality);
    if (!writer.write(picture))
        return fail(writer.errorString());
    buffer.close();
    if (!ZQ_WriteFileAtomic(ZqPathFromQString(path), bytes.toStdString()))
        return fail(QString::fromLocal8Bit(std::strerror(errno)));
    return true;
}
