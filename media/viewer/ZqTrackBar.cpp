/*
 * Draws the selected range as a translucent band and lets QSlider paint itself on top. The setters
 * only store their value and request a repaint; limits are applied while painting, so the
 * selection may be set before the slider's range.
 */
#include "media/viewer/ZqTrackBar.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOptionSlider>

ZqTrackBar::ZqTrackBar(QWidget* parent) : QSlider(Qt::Horizontal, parent)
{
    setMinimum(1);
    setPageStep(1);
    setTickPosition(QSlider::NoTicks);
}

void ZqTrackBar::SetSelStart(int value)
{
    m_selStart = value;
    update();
}

void ZqTrackBar::SetSelEnd(int value)
{
    m_selEnd = value;
    update();
}

void ZqTrackBar::SetShowSelRange(bool show)
{
    m_showSelRange = show;
    update();
}

void ZqTrackBar::paintEvent(QPaintEvent* event)
{
    if (m_showSelRange && maximum() > minimum()) {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRect groove =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
        const QRect handle =
            style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        // The handle's centre travels only this far, half a handle in from each end of the groove.
        // With a groove of 200 at x 0, a handle of 10 and values 1 to 101, value 51 lands at 5 +
        // 95 = 100.
        const int span = groove.width() - handle.width();
        auto x = [&](int v) {
            return groove.x() + handle.width() / 2 +
                   QStyle::sliderPositionFromValue(minimum(), maximum(), v, span, option.upsideDown);
        };
        const int left = x(std::max(m_selStart, minimum()));
        const int right = x(std::min(m_selEnd, maximum()));
        // The painter has to end with this block, before QSlider opens its own on the same widget.
        QPainter painter(this);
        QColor band = palette().color(QPalette::Highlight);
        band.setAlpha(140);
        painter.fillRect(QRect(QPoint(left, groove.top()), QPoint(right, groove.bottom())), band);
    }
    QSlider::paintEvent(event);
}
