#include "forms/TOverlayPicture.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

TOverlayPicture::TOverlayPicture(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("AdvPictureOverlay"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

bool TOverlayPicture::LoadFromFile(const QString& path)
{
    // Only regular files: a named pipe or a device would block the reader.
    if (!QFileInfo(path).isFile())
        return false;
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // A picture far beyond any screen is refused rather than decoded.
    const QSize size = reader.size();
    if (size.isValid() && qint64(size.width()) * size.height() > 100LL * 1000 * 1000)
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
