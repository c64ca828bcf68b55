/*
 * Draws a status text on one line, cut to the panel's width, and keeps the tool tip in step with
 * what is cut. The tool tip depends on text, width and font, so a change of any of these
 * recomputes it.
 */
#include "app/shell/ZqStatusPanel.h"

#include <QEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

constexpr int Margin = 3;

} // namespace

ZqStatusPanel::ZqStatusPanel(QWidget* parent) : QWidget(parent)
{
    // Ignored lets the layout give the panel any width, whatever sizeHint() says.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ZqStatusPanel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(text);
    updateToolTip();
    update();
}

QString ZqStatusPanel::oneLine() const
{
    // A run of breaks with the blanks around it becomes two spaces, so "a \r\n\r\n b" reads "a
    // b".
    static const QRegularExpression breaks(QStringLiteral("\\s*[\\r\\n]+\\s*"));
    return m_text.trimmed().replace(breaks, QStringLiteral("  "));
}

QString ZqStatusPanel::shownText() const
{
    // A panel narrower than both margins would give a negative width, hence the floor of 0.
    return fontMetrics().elidedText(oneLine(), Qt::ElideMiddle, qMax(0, width() - 2 * Margin));
}

QSize ZqStatusPanel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(oneLine()) + 2 * Margin, fontMetrics().height() + 2};
}

QSize ZqStatusPanel::minimumSizeHint() const
{
    // A long text never widens the window; it is cut instead.
    return {0, fontMetrics().height() + 2};
}

void ZqStatusPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
    painter.drawText(rect().adjusted(Margin, 0, -Margin, 0),
                     Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, shownText());
}

void ZqStatusPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateToolTip();
}

void ZqStatusPanel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        // Both size hints come from the font metrics, so the layout has to ask again.
        updateGeometry();
        updateToolTip();
    }
}

void ZqStatusPanel::updateToolTip()
{
    const QString line = oneLine();
    // The second comparison gives a text with folded line breaks its tool tip even when it fits.
    const bool whole = shownText() == line && line == m_text;
    setToolTip(whole ? QString() : m_text);
}
