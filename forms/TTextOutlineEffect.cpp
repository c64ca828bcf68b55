/*
 * Paints a widget's rendered text over eight shifted, single-coloured copies of itself, which form
 * the outline. draw() takes the source as a pixmap, picks a contrasting colour from the parent
 * widget's palette and keeps the composed result until the source pixmap or that colour changes.
 */
#include "forms/TTextOutlineEffect.h"

#include <QPainter>
#include <QPixmap>
#include <QWidget>

TTextOutlineEffect::TTextOutlineEffect(QObject* parent) : QGraphicsEffect(parent)
{
}

QColor TTextOutlineEffect::OutlineFor(const QColor& text)
{
    // Perceived lightness (ITU-R BT.601 weights).
    const int lightness = (299 * text.red() + 587 * text.green() + 114 * text.blue()) / 1000;
    // Yellow (255, 255, 0) gives 225 and so a black outline; navy (0, 0, 128) gives 14 and a white
    // one.
    return lightness >= 128 ? QColor(Qt::black) : QColor(Qt::white);
}

QRectF TTextOutlineEffect::boundingRectFor(const QRectF& rect) const
{
    // The room added here is what the padded source pixmap in draw() relies on; without it the
    // outline would be cut off at the text's edges.
    return rect.adjusted(-Width, -Width, Width, Width);
}

void TTextOutlineEffect::draw(QPainter* painter)
{
    QPoint offset;
    const QPixmap text =
        sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::PadToEffectiveBoundingRect);
    if (text.isNull())
        return;
    QColor colour = Qt::white;
    // Only a parent that is a widget supplies the text colour. With another parent, or none, the
    // text counts as white and gets a black outline.
    if (auto* widget = qobject_cast<QWidget*>(parent()))
        colour = widget->palette().color(widget->foregroundRole());
    const QColor outlineColour = OutlineFor(colour);

    // The labels lie over the live video and repaint with every frame: the
    // outlined text is composed once per text.
    if (text.cacheKey() != m_textKey || outlineColour != m_outlineColour) {
        QPixmap shape(text.size());
        shape.setDevicePixelRatio(text.devicePixelRatio());
        shape.fill(Qt::transparent);
        {
            QPainter p(&shape);
            p.drawPixmap(0, 0, text);
            // SourceIn keeps the alpha of the text already drawn and replaces its colour, which
            // turns the text into a flat silhouette. The inner scope ends this painter before
            // shape is itself drawn.
            p.setCompositionMode(QPainter::CompositionMode_SourceIn);
            p.fillRect(shape.rect(), outlineColour);
        }
        m_composed = QPixmap(text.size());
        m_composed.setDevicePixelRatio(text.devicePixelRatio());
        m_composed.fill(Qt::transparent);
        QPainter p(&m_composed);
        const QPoint ring[] = {{-Width, -Width}, {0, -Width},     {Width, -Width}, {-Width, 0},
                               {Width, 0},       {-Width, Width}, {0, Width},      {Width, Width}};
        for (const QPoint& at : ring)
            p.drawPixmap(at, shape);
        p.drawPixmap(0, 0, text);
        m_textKey = text.cacheKey();
        m_outlineColour = outlineColour;
    }
    const QTransform restore = painter->worldTransform();
    // The pixmap and its offset are in device coordinates, so the painter's own transform would
    // otherwise be applied twice.
    painter->setWorldTransform(QTransform());
    painter->drawPixmap(offset, m_composed);
    painter->setWorldTransform(restore);
}
