/*
 * Holds a font and a colour and shows them in the button's caption and text colour. The setters
 * and the chooser each store first, then refresh the text, then emit fontChosen, so listeners read
 * the new state.
 */
#include "forms/options/TFontButton.h"

#include <QColorDialog>
#include <QFontDialog>

TFontButton::TFontButton(const QString& caption, QWidget* parent)
    : QPushButton(parent)
    , m_caption(caption)
{
    updateText();
}

void TFontButton::setChosenFont(const QFont& font)
{
    m_font = font;
    updateText();
    Q_EMIT fontChosen();
}

void TFontButton::setFontColor(const QColor& color)
{
    m_color = color;
    updateText();
    Q_EMIT fontChosen();
}

bool TFontButton::chooseFont()
{
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, m_font, this, m_caption.trimmed());
    if (!ok)
        return false;
    // Cancelling this second dialog rejects just the colour; the font picked before it is still
    // taken.
    const QColor color = QColorDialog::getColor(m_color, this, tr("Font colour"));
    // Set directly, not through the setters, so that fontChosen goes out once for both values.
    m_font = font;
    if (color.isValid())
        m_color = color;
    updateText();
    Q_EMIT fontChosen();
    return true;
}

QString TFontButton::describe(const QFont& font)
{
    // Qt reports a pixel size of -1 for a font set in points.
    QString size = font.pixelSize() > 0 ? QStringLiteral("%1 px").arg(font.pixelSize())
                                        : QStringLiteral("%1 pt").arg(font.pointSizeF());
    QStringList parts{font.family(), size};
    if (font.bold())
        parts << QStringLiteral("bold");
    if (font.italic())
        parts << QStringLiteral("italic");
    if (font.underline())
        parts << QStringLiteral("underline");
    if (font.strikeOut())
        parts << QStringLiteral("strike-out");
    return parts.join(QStringLiteral(", "));
}

void TFontButton::updateText()
{
    setText(QStringLiteral("%1 (%2)").arg(m_caption.trimmed(), describe(m_font)));
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, m_color);
    setPalette(pal);
}
