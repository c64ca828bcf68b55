#pragma once

#include <QColor>
#include <QFont>
#include <QPushButton>

// A button that holds a font setting (face, size, style and colour). It shows
// its caption with a short description of the font rather than drawing in
// the font itself, which may be far too large for a dialog.
class TFontButton : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QFont chosenFont READ chosenFont WRITE setChosenFont NOTIFY fontChosen)
    Q_PROPERTY(QColor fontColor READ fontColor WRITE setFontColor NOTIFY fontChosen)

public:
    explicit TFontButton(const QString& caption, QWidget* parent = nullptr);

    QFont chosenFont() const { return m_font; }
    void setChosenFont(const QFont& font);
    QColor fontColor() const { return m_color; }
    void setFontColor(const QColor& color);

    // Opens the font chooser on the current font; true when the user chose one.
    bool chooseFont();

    // "Tahoma, 37 px, bold" and the like.
    static QString describe(const QFont& font);

Q_SIGNALS:
    void fontChosen();

private:
    void updateText();

    QString m_caption;
    QFont m_font;
    QColor m_color = Qt::black;
};
