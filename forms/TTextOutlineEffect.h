#pragma once

#include <QColor>
#include <QGraphicsEffect>
#include <QPixmap>

// Draws a text widget with a thin outline in the colour that contrasts with
// its text, so that the subject reads it over any picture or background.
class TTextOutlineEffect : public QGraphicsEffect {
    Q_OBJECT

public:
    explicit TTextOutlineEffect(QObject* parent = nullptr);

    // Black round light text, white round dark text.
    static QColor OutlineFor(const QColor& text);

    QRectF boundingRectFor(const QRectF& rect) const override;

protected:
    void draw(QPainter* painter) override;

private:
    static constexpr int Width = 2;
    qint64 m_textKey = 0;
    QColor m_outlineColour;
    QPixmap m_composed;
};
