/*
 * Draws a level in dB as a coloured bar along the longer side of the widget. The setters store a
 * value and request a repaint; paintEvent derives the bar's length and colour from it.
 */
#include "platform/capture/AudioLevelMeter.h"

#include <QPainter>

#include <algorithm>

namespace orvanta::capture {

AudioLevelMeter::AudioLevelMeter(QWidget* parent)
    : QWidget(parent), m_background(palette().color(QPalette::Button))
{
    setMinimumSize(6, 20);
}

void AudioLevelMeter::setBackgroundColour(const QColor& colour)
{
    m_background = colour;
    update();
}

double AudioLevelMeter::fraction(double db)
{
    return std::clamp((db + 60.0) / 60.0, 0.0, 1.0);
}

void AudioLevelMeter::setLevelDb(double db)
{
    if (db == m_db)
        return;
    m_db = db;
    update();
}

void AudioLevelMeter::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_background);
    const bool vertical = height() >= width();
    const int length = vertical ? height() : width();
    // Adding 0.5 rounds to the nearest pixel: -30 dB on a length of 25 gives 12.5, so 13 are lit.
    const int lit = static_cast<int>(fraction(m_db) * length + 0.5);
    if (lit <= 0)
        return;
    // Both limits are exclusive: exactly -3 is yellow, exactly -12 green.
    const QColor colour = m_db > -3    ? QColor(220, 30, 30)
                          : m_db > -12 ? QColor(230, 200, 30)
                                       : QColor(40, 190, 60);
    const QRect bar = vertical ? QRect(0, height() - lit, width(), lit) : QRect(0, 0, lit, height());
    p.fillRect(bar, colour);
}

} // namespace orvanta::capture
