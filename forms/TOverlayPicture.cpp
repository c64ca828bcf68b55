/*
 * Loads a picture file into memory and paints it across the widget in one of three fits.
 * LoadFromFile replaces the held image only once the checks and the decode have succeeded, so a
 * failed load leaves the old picture showing. SetPosition and a successful load both just store
 * and call update(); painting then uses whatever image and position are current.
 */
#include "forms/TOverlayPicture.h"

#include "foundation/ZqFileIo.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

namespace {

constexpr qint64 kMaxFileBytes = 256LL * 1024 * 1024;
constexpr qint64 kMaxPixels = 100LL * 1000 * 1000;

} // namespace

TOverlayPicture::TOverlayPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AdvPictureOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool TOverlayPicture::LoadFromFile(const QString& path)
{
    // Read through the regular-file opener (never blocks on a pipe or a
    // device); a file far beyond any picture is refused before it is read.
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return false;
    std::string bytes;
    if (!ZqReadWholeFile(path.toStdString(), bytes))
        return false;
    QByteArray encoded = QByteArray::fromStdString(bytes);
    QBuffer buffer(&encoded);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    // Checked from the header before decoding, because a small file can unpack to a huge image:
    // 12000 x 9000 is 108 million pixels and is refused. The qint64 cast keeps the product from
    // overflowing int. A format that reports no size goes on to the decode.
    if (size.isValid() && qint64(size.width()) * size.height() > kMaxPixels)
        return false;
    QImage image = reader.read();
    if (image.isNull() || image.width() <= 0)
        return false;
    m_image = std::move(image);
    update();
    return true;
}

void TOverlayPicture::SetPosition(Position position)
{
    m_position = position;
    update();
}

void TOverlayPicture::paintEvent(QPaintEvent*)
{
    if (m_image.isNull())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    switch (m_position) {
    case Tiled:
        p.drawTiledPixmap(rect(), QPixmap::fromImage(m_image));
        break;
    case StretchedWithAspect: {
        // A 400 x 300 image in a 1000 x 600 widget becomes 800 x 600, leaving 100 pixels free on
        // each side.
        QSize s = m_image.size().scaled(size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), s);
        target.moveCenter(rect().center());
        p.drawImage(target, m_image);
        break;
    }
    case Stretched:
        p.drawImage(rect(), m_image);
        break;
    }
}
