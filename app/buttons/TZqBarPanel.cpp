/*
 * Paints a see-through box with its picture in the middle and the caption over it along the top;
 * both setters ask for a repaint.
 */
#include "app/buttons/TZqBarPanel.h"

#include <QPainter>

TZqBarPanel::TZqBarPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TZqBarPanel::SetCaption(const QString& caption)
{
    CaptionText = caption;
    update();
}

void TZqBarPanel::SetPicture(const QPixmap& picture)
{
    Fill = picture;
    update();
}

void TZqBarPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    if (!Fill.isNull()) {
        const QSize ps = Fill.deviceIndependentSize().toSize();
        // A picture larger than the panel gets a negative offset and is cut evenly on both sides.
        p.drawPixmap((width() - ps.width()) / 2, (height() - ps.height()) / 2, Fill);
    }
    if (!CaptionText.isEmpty()) {
        p.setPen(palette().color(foregroundRole()));
        p.drawText(QRect(0, 0, width(), fontMetrics().height() + 8), Qt::AlignCenter, CaptionText);
    }
}
