/*
 * Holds one colour and redraws the icon and text from it. Clicks and outside callers both change
 * it through setActiveColor, which signals real changes alone.
 */
#include "forms/options/TColorPickCombo.h"

#include <QColorDialog>
#include <QPainter>
#include <QPixmap>

TColorPickCombo::TColorPickCombo(QWidget* parent)
    : QToolButton(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(32, 14));
    connect(this, &QToolButton::clicked, this, &TColorPickCombo::chooseColour);
    updateSwatch();
}

void TColorPickCombo::setActiveColor(const QColor& color)
{
    if (color == m_color)
        return;
    m_color = color;
    updateSwatch();
    Q_EMIT activeColorChanged(m_color);
}

void TColorPickCombo::chooseColour()
{
    const QColor chosen = QColorDialog::getColor(m_color, this, tr("Choose a colour"));
    // A cancelled dialog returns an invalid colour, and the current one stays.
    if (chosen.isValid())
        setActiveColor(chosen);
}

void TColorPickCombo::updateSwatch()
{
    QPixmap swatch(iconSize());
    swatch.fill(m_color);
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    // The outline reaches one pixel beyond the given size, so 32 by 14 is drawn as 31 by 13.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setText(m_color.name());
}
