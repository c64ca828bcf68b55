#pragma once

#include "app/settings/ZqFontRecord.h"

#include <QPushButton>

// A button whose own font is a setting: it keeps every field of the stored
// font record (also those Qt fonts lack) and shows itself in that font.
class ZqFontButton : public QPushButton {
    Q_OBJECT
public:
    explicit ZqFontButton(const QString& text = {}, QWidget* parent = nullptr);

    const ZqFontRecord& FontRecord() const { return m_record; }
    void SetFontRecord(const ZqFontRecord& record);

    // The font and colour to draw the setting with.
    QFont SettingFont() const { return m_record.ToQFont(); }
    QColor SettingColor() const { return m_record.ToQColor(); }

Q_SIGNALS:
    void FontRecordChanged();

private:
    ZqFontRecord m_record;
};
