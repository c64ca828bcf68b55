#include "platform/capture/JpegFile.h"

#include "foundation/ZqAtomicFile.h"

#include <QBuffer>
#include <QDir>
#include <QImageWriter>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace orvanta::capture {

bool JpegFile::encode(const QImage& image, QByteArray& out, int quality)
{
    if (image.isNull())
        return false;
    out.clear();
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(quality);
    // JPEG has no alpha; frames come as RGB32 already.
    return writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image);
}

bool JpegFile::writeReplacing(const QString& path, const QImage& image)
{
    QByteArray bytes;
    if (path.isEmpty() || !encode(image, bytes))
        return false;
    return ZQ_WriteFileAtomic(path.toStdString(), bytes.toStdString());
}

QString JpegFile::writeNumbered(const QString& folder, const QString& prefix, int minDigits, int& counter,
                                const QImage& image)
{
    QByteArray bytes;
    if (!encode(image, bytes))
        return {};
    QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    QTemporaryFile temp(dir.filePath(QStringLiteral(".orvanta-burst-XXXXXX")));
    if (!temp.open() || temp.write(bytes) != bytes.size() || !temp.flush())
        return {};
    ::fsync(temp.handle());
    const QByteArray tempName = QFile::encodeName(temp.fileName());
    for (int tries = 0; tries < 100000; ++tries, ++counter) {
        const QString name = dir.filePath(
            prefix + QStringLiteral("%1.jpg").arg(counter, std::max(1, minDigits), 10, QLatin1Char('0')));
        const QByteArray target = QFile::encodeName(name);
        // Both refuse an existing name, so a taken number is skipped, never replaced.
        int rc = ::renameat2(AT_FDCWD, tempName.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE);
        if (rc != 0 && (errno == EINVAL || errno == ENOSYS))
            rc = ::link(tempName.constData(), target.constData());
        if (rc == 0) {
            ++counter;
            return name;
        }
        if (errno != EEXIST)
            return {};
    }
    return {};
}

} // namespace orvanta::capture
