#pragma once

#include <QColor>
#include <QToolButton>

// A colour chooser: shows the colour as a swatch and opens the colour dialog
// when clicked.
class TColorPickCombo : public QToolButton {
    Q_OBJECT
    Q_PROPERTY(QColor activeColor READ activeColor WRITE setActiveColor NOTIFY activeColorChanged USER true)

public:
    explicit TColorPickCombo(QWidget* parent = nullptr);

    QColor activeColor() const { return m_color; }
    void setActiveColor(const QColor& color);

Q_SIGNALS:
    void activeColorChanged(const QColor& color);

private:
    void chooseColour();
    void updateSwatch();

    QColor m_color = Qt::white;
};
