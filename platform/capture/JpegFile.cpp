/*
 * Turns images into JPEG bytes in memory, then puts them on disk through a temporary file and a
 * rename, so a half-written picture never stands under its final name. Both writers encode first,
 * so a picture that cannot be encoded leaves the disk untouched.
 */
#include "platform/capture/JpegFile.h"

#include "foundation/ZqAtomicFile.h"
#include "foundation/ZqFileIo.h"
#include "foundation/qt/ZqPathText.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace orvanta::capture {

bool JpegFile::encode(const QImage& image, QByteArray& out, int quality)
{
    if (image.isNull())
        return false;
    // A null image returns before this, so it leaves the caller's bytes as they were.
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // JPEG has no alpha; frames come as RGB32 already.
    return writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image);
}

bool JpegFile::writeReplacing(const QString& path, const QImage& image, QString* error)
{
    QByteArray bytes;
    if (path.isEmpty() || !encode(image, bytes)) {
        if (error)
            *error = QStringLiteral("the picture could not be encoded");
        return false;
    }
    if (ZQ_WriteFileAtomic(ZqPathFromQString(path), bytes.toStdString()))
        return true;
    if (error)
        *error = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

QString JpegFile::writeNumbered(const QString& folder, const QString& prefix, int minDigits, int& counter,
                                const QImage& image, QString* error)
{
    // Code 0 stands for an encoding failure; any other value is an errno.
    const auto fail = [error](int err) {
        if (error)
            *error = err ? QString::fromLocal8Bit(std::strerror(err))
                         : QStringLiteral("the picture could not be encoded");
        return QString();
    };
    QByteArray bytes;
    if (!encode(image, bytes))
        return fail(0);
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    // Reads counter afresh on each call. With minDigits 4, counter 7 gives 0007 and 12345 stays
    // 12345, since the width only pads.
    const auto numbered = [&] {
        return dir.filePath(
            prefix + QStringLiteral("%1.jpg").arg(counter, std::max(1, minDigits), 10, QLatin1Char('0')));
    };
    std::string tmp;
    // The temporary file lies in the target folder because a rename cannot cross file systems.
    const int fd = ZqCreateTemporaryBeside(ZqPathFromQString(numbered()), tmp);
    if (fd < 0)
        return fail(errno);
    bool ok =
        ZqWriteAll(fd, bytes.constData(), static_cast<std::size_t>(bytes.size())) && ZqSyncFile(fd) == 0;
    // Taken before the close, which may change errno. A failing close is reported only if nothing
    // failed earlier, so the first cause is kept.
    int err = ok ? 0 : errno;
    if (ZqCloseFile(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // With 0007 and 0008 taken and counter at 7, the third try returns 0009 and leaves counter at
    // 10. If all 100000 tries meet taken names, ok is still true and the result is EEXIST.
    for (int tries = 0; ok && tries < 100000; ++tries, ++counter) {
        const QString name = numbered();
        // A taken number is skipped, never replaced.
        if (ZqRenameNoReplace(tmp, ZqPathFromQString(name))) {
            ++counter;
            return name;
        }
        if (errno != EEXIST) {
            ok = false;
            err = errno;
        }
    }
    ::unlink(tmp.c_str());
    return fail(ok ? EEXIST : err);
}

} // namespace orvanta::capture
