/*
 * Stores a font record, shows the button in its font and valid text colour, and signals only when
 * the record differs.
 */
#include "app/settings/ZqFontButton.h"

ZqFontButton::ZqFontButton(const QString& text, QWidget* parent) : QPushButton(text, parent)
{
    SetFontRecord(m_record);
}

void ZqFontButton::SetFontRecord(const ZqFontRecord& record)
{
    // Compared before the assignment, which would otherwise hide the difference.
    const bool changed = !(record == m_record);
    m_record = record;
    setFont(m_record.ToQFont());
    const QColor color = m_record.ToQColor();
    if (color.isValid()) {
        QPalette pal = palette();
        pal.setColor(QPalette::ButtonText, color);
        setPalette(pal);
    }
    if (changed)
        Q_EMIT FontRecordChanged();
}
