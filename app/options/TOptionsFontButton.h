#pragma once

#include "app/settings/ZqFontButton.h"

// The font buttons of the options dialog. The stored font can be far too big
// for a dialog (the giant timer's is 200 pixels) or white, so the button
// draws its caption in a readable size and colour, names the font and shows
// its colour as a swatch. The setting itself is the font record, unchanged.
class TOptionsFontButton : public ZqFontButton {
    Q_OBJECT
public:
    explicit TOptionsFontButton(const QString& caption, QWidget* parent = nullptr);

    // "Tahoma, 37 px, bold".
    static QString Describe(const ZqFontRecord& record);

protected:
    void changeEvent(QEvent* event) override;

private:
    void ShowReadably();

    QString m_caption;
    bool m_adjusting = false;
};
