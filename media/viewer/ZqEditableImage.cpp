/*
 * Keeps a reduced copy of a picture for display together with the rectangle of the file's pixels
 * it stands for. Load checks the size in the header and decodes the first copy; Crop maps a
 * display rectangle to file pixels and decodes that part afresh. FullResolution decodes the
 * current rectangle unscaled. All three go through Decode, which opens the file again by its path,
 * so the file must still be there after loading.
 */
#include "media/viewer/ZqEditableImage.h"

#include "media/ThumbnailDecoder.h"
#include "media/viewer/ZqPictureSource.h"

#include <QImageIOHandler>
#include <QImageReader>

namespace {

void SetError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// The quarter-turn bit is also set in the 270-degree and the mirrored quarter-turn values, so this
// one test covers each orientation that swaps width and height.
bool Turned(QImageIOHandler::Transformations t)
{
    return t.testFlag(QImageIOHandler::TransformationRotate90);
}

} // namespace

bool ZqEditableImage::Load(const QString& path, QSize bound, QString* error)
{
    // Cleared first, so that each early return leaves an empty picture.
    Clear();
    ZqPictureSource file;
    if (!file.Open(path, error))
        return false;
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    QSize size = reader.size();
    if (!size.isValid()) {
        SetError(error, reader.errorString());
        return false;
    }
    // A header can claim any size; no real picture is this large.
    if (qint64(size.width()) * size.height() > ThumbnailDecoder::MaxPixels) {
        SetError(error, QStringLiteral("the picture claims to be %1 x %2 pixels, too large to show")
                            .arg(size.width())
                            .arg(size.height()));
        return false;
    }
    // The reader reports the size as stored, before orientation: a 4000 x 3000 file with a quarter
    // turn is shown as 3000 x 4000.
    if (Turned(reader.transformation()))
        size.transpose();
    // Set before decoding because Decode reads m_path and m_sourceSize; a failure clears them
    // again.
    m_path = path;
    m_bound = bound;
    m_sourceSize = size;
    m_sourceRect = QRect(QPoint(0, 0), size);
    m_display = Decode(m_sourceRect, bound, DisplayAllocationLimitMB, error);
    if (m_display.isNull()) {
        Clear();
        return false;
    }
    return true;
}

void ZqEditableImage::Clear()
{
    m_path.clear();
    m_bound = QSize();
    m_sourceSize = QSize();
    m_sourceRect = QRect();
    m_display = QImage();
}

QImage ZqEditableImage::Decode(const QRect& sourceRect, QSize bound, int limitMB, QString* error) const
{
    ZqPictureSource file;
    if (!file.Open(m_path, error))
        return QImage();
    QImageReader reader(&file);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(limitMB);
    const bool whole = sourceRect == QRect(QPoint(0, 0), m_sourceSize);
    QSize target = sourceRect.size();
    // Scaling can round a side down to 0: 10000 x 3 within 1920 x 1080 would become 1920 x 0, so
    // each side is kept at 1 or more.
    if (bound.isValid() && (target.width() > bound.width() || target.height() > bound.height()))
        target = target.scaled(bound, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    const bool plain = reader.transformation() == QImageIOHandler::TransformationNone;
    QImage image;
    // sourceRect is in oriented pixels while the reader clips before orienting, so clipping while
    // reading is limited to pictures without a transformation.
    if (plain && (whole || reader.supportsOption(QImageIOHandler::ClipRect))) {
        // The decoder cuts and scales while it reads (JPEG scales in the DCT).
        if (!whole)
            reader.setClipRect(sourceRect);
        if (target != sourceRect.size())
            reader.setScaledSize(target);
        image = reader.read();
    } else {
        // Rotated pictures, and formats that cannot cut while reading.
        if (whole && target != sourceRect.size())
            reader.setScaledSize(Turned(reader.transformation()) ? target.transposed() : target);
        image = reader.read();
        // Here a crop is cut from the whole decoded picture, which must therefore fit within
        // limitMB even when the crop is small.
        if (!image.isNull() && !whole)
            image = image.copy(sourceRect);
        if (!image.isNull() && image.size() != target)
            image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    if (image.isNull())
        SetError(error, reader.errorString());
    return image;
}

QRect ZqEditableImage::SourceRectOf(const QRect& displayRect) const
{
    if (m_display.isNull())
        return QRect();
    const QRect shown = displayRect.normalized().intersected(m_display.rect());
    if (shown.isEmpty())
        return QRect();
    // At 4000 file pixels shown as 1000, sx is 4: x 10 and width 25 give left 40 and right 140,
    // stored as 139 because QRect's second corner is inclusive. Adding the origin of m_sourceRect
    // makes repeated crops land correctly in the file.
    const double sx = double(m_sourceRect.width()) / m_display.width();
    const double sy = double(m_sourceRect.height()) / m_display.height();
    const int left = m_sourceRect.x() + int(shown.x() * sx);
    const int top = m_sourceRect.y() + int(shown.y() * sy);
    const int right = m_sourceRect.x() + int((shown.x() + shown.width()) * sx + 0.5);
    const int bottom = m_sourceRect.y() + int((shown.y() + shown.height()) * sy + 0.5);
    return QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)).intersected(m_sourceRect);
}

bool ZqEditableImage::Crop(const QRect& displayRect, QString* error)
{
    const QRect source = SourceRectOf(displayRect);
    if (source.isEmpty())
        return false;
    // Decoding the part anew brings back detail that the reduced copy lacks. The members change
    // after success, so a failed crop leaves the picture as it was.
    QImage shown = Decode(source, m_bound, DisplayAllocationLimitMB, error);
    if (shown.isNull())
        return false;
    m_sourceRect = source;
    m_display = shown;
    return true;
}

QImage ZqEditableImage::FullResolution(QString* error) const
{
    if (m_path.isEmpty()) {
        SetError(error, QStringLiteral("no picture"));
        return QImage();
    }
    // The invalid bound turns scaling off, hence the larger memory limit.
    return Decode(m_sourceRect, QSize(), FullAllocationLimitMB, error);
}
