/*
 * Draws one button of a bar by hand: face, then picture, then caption. The look chosen at
 * construction decides the face and which picture counts. Enter and leave events keep the hover
 * flag and ask for a repaint; pressed, checked and enabled are read from QAbstractButton at paint
 * time. Setting pictures or their place asks for no repaint, so a button already on screen shows
 * them at its next one.
 */
#include "app/buttons/TZqBarButton.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

TZqBarButton::TZqBarButton(Look look, QWidget* parent) : QAbstractButton(parent), ButtonLook(look)
{
    setAttribute(Qt::WA_Hover);
    // Without focus, a click on the bar leaves the keyboard with the widget that had it.
    setFocusPolicy(Qt::NoFocus);
    // Shape buttons paint no face, so what lies behind must show through around the picture.
    if (look == Look::Shape)
        setAttribute(Qt::WA_TranslucentBackground);
}

void TZqBarButton::SetShapePictures(const QPixmap& down, const QPixmap& hot, const QPixmap& disabled)
{
    PictureDown = down;
    PictureHot = hot;
    PictureDisabled = disabled;
}

const QPixmap& TZqBarButton::CurrentPicture() const
{
    if (ButtonLook != Look::Shape)
        return Picture;
    // Disabled beats pressed, pressed beats hovered. A state whose picture is null falls through
    // to the next test: a disabled button with no disabled picture and Hot still set shows the
    // hovered one. The plain picture ends the chain.
    if (!isEnabled() && !PictureDisabled.isNull())
        return PictureDisabled;
    if (isDown() && !PictureDown.isNull())
        return PictureDown;
    if (Hot && !PictureHot.isNull())
        return PictureHot;
    return Picture;
}

QSize TZqBarButton::sizeHint() const
{
    // The present size is the hint, so a layout keeps what was set; an empty one falls back to 100
    // by 30.
    return size().isValid() && !size().isEmpty() ? size() : QSize(100, 30);
}

void TZqBarButton::enterEvent(QEnterEvent* event)
{
    Hot = true;
    update();
    QAbstractButton::enterEvent(event);
}

void TZqBarButton::leaveEvent(QEvent* event)
{
    Hot = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void TZqBarButton::PaintFace(QPainter& p, const QRectF& r) const
{
    const bool down = isDown() || isChecked();
    const bool enabled = isEnabled();
    QColor top, bottom, border;
    qreal radius = 3;
    switch (ButtonLook) {
    case Look::Glow:
        top = Hot && enabled ? QColor(255, 244, 214) : QColor(250, 250, 252);
        bottom = Hot && enabled ? QColor(255, 214, 140) : QColor(222, 226, 234);
        border = Hot && enabled ? QColor(230, 170, 60) : QColor(150, 156, 170);
        break;
    case Look::Glass:
        top = Hot && enabled ? QColor(214, 236, 255) : QColor(200, 224, 248);
        bottom = Hot && enabled ? QColor(140, 186, 236) : QColor(126, 168, 220);
        border = QColor(70, 110, 165);
        radius = 5;
        break;
    case Look::Smooth:
        top = QColor(246, 246, 246);
        bottom = QColor(200, 204, 210);
        border = QColor(160, 164, 172);
        // Rounds by a quarter of the shorter side: 100 by 40 gives a radius of 10.
        radius = qMin(r.height(), r.width()) / 4;
        break;
    case Look::Shape:
        return;
    }
    if (down)
        std::swap(top, bottom);
    if (!enabled) {
        top = top.lighter(115);
        bottom = bottom.lighter(115);
    }
    QLinearGradient fill(r.topLeft(), r.bottomLeft());
    fill.setColorAt(0, top);
    fill.setColorAt(1, bottom);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // The half-pixel inset puts the 1-pixel border on pixel centres, which keeps it sharp under
    // antialiasing and inside the widget.
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    if (ButtonLook == Look::Glass) {
        // The glossy upper half.
        QRectF gloss = r.adjusted(2, 2, -2, -r.height() / 2);
        QLinearGradient shine(gloss.topLeft(), gloss.bottomLeft());
        shine.setColorAt(0, QColor(255, 255, 255, down ? 60 : 150));
        shine.setColorAt(1, QColor(255, 255, 255, 20));
        p.setPen(Qt::NoPen);
        p.setBrush(shine);
        p.drawRoundedRect(gloss, radius - 1, radius - 1);
    }
}

void TZqBarButton::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    PaintFace(p, r);

    const QPixmap& picture = CurrentPicture();
    QString caption = text();
    caption.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    const QFontMetrics fm(font());
    QRect area = rect().adjusted(4, 3, -4, -3);
    QRect textArea = area;
    if (!picture.isNull()) {
        const QSize ps = picture.deviceIndependentSize().toSize();
        QRect pr(QPoint(0, 0), ps);
        const int textHeight =
            caption.isEmpty() ? 0 : fm.boundingRect(area, Qt::TextWordWrap, caption).height();
        switch (Place) {
        case PicturePlace::Left:
            pr.moveTopLeft(QPoint(area.left(), area.center().y() - ps.height() / 2));
            textArea.setLeft(pr.right() + 4);
            break;
        case PicturePlace::Bottom:
            pr.moveTopLeft(
                QPoint(area.center().x() - ps.width() / 2,
                       qMax(area.top(), (area.height() - ps.height() - textHeight) / 2 + textHeight)));
            textArea.setBottom(pr.top() - 1);
            break;
        case PicturePlace::Center:
            pr.moveCenter(area.center());
            break;
        case PicturePlace::Top:
            // For a button 60 high the area starts at 3 and is 54 high; a 32-high picture with
            // 14-high text goes to 3 + (54 - 32 - 14) / 2 = 7, and the text starts at 39.
            pr.moveTopLeft(QPoint(area.center().x() - ps.width() / 2,
                                  area.top() + qMax(0, (area.height() - ps.height() - textHeight) / 2)));
            textArea.setTop(pr.bottom() + 1);
            break;
        }
        // Shape buttons can bring their own disabled picture; the others fade the plain one, and
        // the opacity is set back before the caption.
        if (!isEnabled() && ButtonLook != Look::Shape)
            p.setOpacity(0.45);
        p.drawPixmap(pr.topLeft(), picture);
        p.setOpacity(1);
    }
    if (caption.isEmpty())
        return;
    QColor colour = palette().color(foregroundRole());
    if (!isEnabled())
        colour.setAlpha(110);
    p.setPen(colour);
    int flags = Qt::AlignCenter;
    if (WordWrap || caption.contains(QLatin1Char('\n')))
        flags |= Qt::TextWordWrap;
    p.drawText(textArea, flags, caption);
}
