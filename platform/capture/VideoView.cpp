/*
 * Shows one image at a time, scaled by the aspect mode and centred on black. Setters store their
 * value and ask for a repaint, and paintEvent draws from the stored state, so several images set
 * before a repaint cost one drawing.
 */
#include "platform/capture/VideoView.h"

#include <QKeyEvent>
#include <QPainter>

namespace orvanta::capture {

VideoView::VideoView(QWidget* parent) : QWidget(parent)
{
    // Qt no longer clears the background, so paintEvent must fill the whole widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(16, 16);
}

void VideoView::setAspectMode(AspectMode mode)
{
    if (m_mode == mode)
        return;
    m_mode = mode;
    update();
}

void VideoView::setActive(bool active)
{
    if (m_active == active)
        return;
    m_active = active;
    update();
}

void VideoView::setImage(const QImage& image)
{
    m_image = image;
    // An inactive view still keeps the image; setActive(true) repaints and shows it.
    if (m_active)
        update();
}

void VideoView::clear()
{
    m_image = QImage();
    update();
}

QRect VideoView::targetRect(QSize imageSize, const QRect& area, AspectMode mode)
{
    if (imageSize.isEmpty() || area.isEmpty())
        return {};
    QSize size = imageSize;
    switch (mode) {
    case AspectMode::Stretch:
        return area;
    case AspectMode::NoResize:
        break;
    case AspectMode::Box:
        size.scale(area.size(), Qt::KeepAspectRatio);
        break;
    case AspectMode::PanScan:
        // A 640x480 frame in a 1920x1080 area becomes 1920x1440 here, but 1440x1080 with Box.
        size.scale(area.size(), Qt::KeepAspectRatioByExpanding);
        break;
    }
    QRect r(QPoint(0, 0), size);
    r.moveCenter(area.center());
    return r;
}

void VideoView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (!m_active || m_image.isNull())
        return;
    const QRect target = targetRect(m_image.size(), rect(), m_mode);
    p.setClipRect(rect());
    // Smoothing is left off when the frame is drawn at its own size.
    p.setRenderHint(QPainter::SmoothPixmapTransform, target.size() != m_image.size());
    p.drawImage(target, m_image);
}

void VideoView::keyPressEvent(QKeyEvent* event)
{
    Q_EMIT keyPressed(event->key());
    QWidget::keyPressEvent(event);
}

} // namespace orvanta::capture
