/*
 * Keeps a button's look in step with its font record. ShowReadably derives the font, text colour,
 * swatch and caption from the record; it runs at construction, when the record changes and after
 * font or palette events. As it sets font and palette itself, m_adjusting stops the events this
 * raises from starting it again.
 */
#include "app/options/TOptionsFontButton.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPixmap>

#include <cstdlib>

namespace {

constexpr int kLargestShownPixels = 16;

} // namespace

TOptionsFontButton::TOptionsFontButton(const QString& caption, QWidget* parent)
    : ZqFontButton(caption, parent), m_caption(caption)
{
    connect(this, &ZqFontButton::FontRecordChanged, this, &TOptionsFontButton::ShowReadably);
    ShowReadably();
}

QString TOptionsFontButton::Describe(const ZqFontRecord& record)
{
    // The sign of the height is dropped, so -37 and 37 both read "37 px".
    QStringList parts{QString::fromStdString(record.Name),
                      QStringLiteral("%1 px").arg(std::abs(record.Height))};
    if (record.Styles & ZqFontRecord::fsBold)
        parts << QStringLiteral("bold");
    if (record.Styles & ZqFontRecord::fsItalic)
        parts << QStringLiteral("italic");
    if (record.Styles & ZqFontRecord::fsUnderline)
        parts << QStringLiteral("underline");
    if (record.Styles & ZqFontRecord::fsStrikeOut)
        parts << QStringLiteral("strike-out");
    return parts.join(QStringLiteral(", "));
}

void TOptionsFontButton::changeEvent(QEvent* event)
{
    ZqFontButton::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange)
        ShowReadably();
}

void TOptionsFontButton::ShowReadably()
{
    if (m_adjusting)
        return;
    m_adjusting = true;
    QFont shown = SettingFont();
    // pixelSize() is -1 for a font set in points; QFontInfo then gives the real size. A 200 pixel
    // font is drawn at 16, a 12 pixel one stays.
    const int pixels = shown.pixelSize() > 0 ? shown.pixelSize() : QFontInfo(shown).pixelSize();
    if (pixels > kLargestShownPixels)
        shown.setPixelSize(kLargestShownPixels);
    setFont(shown);
    QPalette pal = palette();
    pal.setColor(QPalette::ButtonText, QApplication::palette(this).color(QPalette::ButtonText));
    setPalette(pal);

    QPixmap swatch(16, 16);
    const QColor color = SettingColor();
    swatch.fill(color.isValid() ? color : Qt::transparent);
    QPainter painter(&swatch);
    painter.setPen(Qt::gray);
    // A one-pixel pen draws past the rectangle's right and bottom, so it is shrunk to keep the
    // frame inside the swatch.
    painter.drawRect(swatch.rect().adjusted(0, 0, -1, -1));
    painter.end();
    setIcon(QIcon(swatch));
    setText(QStringLiteral("%1 (%2)").arg(m_caption.trimmed(), Describe(FontRecord())));
    m_adjusting = false;
}
